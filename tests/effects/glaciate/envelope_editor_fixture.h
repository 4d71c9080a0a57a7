// A Glaciate effect with one of its envelope editors mounted in a headless frame
// that records read-outs, and scripted envelope-menu choices.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/editor/EnvelopeClipboard.h"
#include "tests/effects/glaciate/effect_fixture.h"
#include "tests/velum/envelope_display_fixture.h"
#include "tests/velum/tracked_menus.h"
#include "win32/menu.h"

namespace glaciate_editor_test {

using envelope_test::RecordingFrame;
using Velum::CPoint;
using Velum::CRect;

// Positions of the envelope menu's entries, separators counted.
enum MenuEntry : int { kMenuCopy = 0, kMenuPaste = 1, kMenuFlip = 3, kMenuReverse = 4, kMenuReset = 6 };

class EditorTest : public glaciate_test::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        qor_platform::resetMenus();
        Glaciate::envelopeClipboard().kind = Glaciate::EnvelopeClipboard::kEmpty;
        fx = makeEffect();
        frame = new RecordingFrame(CRect(0, 0, 1200, 400), host.handle, &editor);
    }
    void TearDown() override {
        velum_test::releaseFrame(frame);
        qor_platform::resetMenus();
        EffectTest::TearDown();
    }

    // Adds the view to the frame, which then owns it.
    template <class View>
    View* mount(View* view) {
        frame->addView(view);
        return view;
    }

    static std::vector<std::string> lastMenu() { return velum_test::lastMenuTitles(); }

    static Velum::CMouseEventResult press(Velum::CView* view, double x, double y, int32_t buttons) {
        CPoint p(x, y);
        return view->onMouseDown(p, buttons);
    }
    static Velum::CMouseEventResult move(Velum::CView* view, double x, double y, int32_t buttons) {
        CPoint p(x, y);
        return view->onMouseMoved(p, buttons);
    }
    static Velum::CMouseEventResult release(Velum::CView* view, double x, double y, int32_t buttons = 0) {
        CPoint p(x, y);
        return view->onMouseUp(p, buttons);
    }
    // A right click with a scripted menu choice (an entry position, or -1 to dismiss).
    static void menuClick(Velum::CView* view, double x, double y, int entry) {
        if (entry < 0)
            qor_platform::scriptMenuDismiss();
        else
            qor_platform::scriptMenuChoice(UINT(entry));
        press(view, x, y, Velum::kRButton);
    }

    std::unique_ptr<Glaciate::CFXGlaciate> fx;
    velum_test::HostWindow host;
    velum_test::LoggingEditor editor;
    RecordingFrame* frame = nullptr;
};

}  // namespace glaciate_editor_test
