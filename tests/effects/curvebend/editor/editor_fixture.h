// Curvebend effects with their editors on headless frames: the module's
// pictures served from memory, a frame that keeps its cursor and read-out,
// the stand-in clock for the animator, and views drawn into a context of
// their own.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "effects/curvebend/CFXCurvebendDisplay.h"
#include "effects/curvebend/CFXCurvebendEditor.h"
#include "effects/curvebend/CFXCurvebendEnvelope.h"
#include "effects/curvebend/CurvebendWidgets.h"
#include "tests/effects/curvebend/curvebend_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "tests/velum/draw_canvas.h"
#include "velum/CDrawContext.h"
#include "velum/CTimerObject.h"
#include "win32/menu.h"

namespace curvebend_view_test {

using Velum::CPoint;
using Velum::CRect;

inline const CRect kEditorRect(0, 0, 700, 470);

class TestFrame : public control_test::ReadoutFrame {
public:
    using ReadoutFrame::ReadoutFrame;
    void setCursor(int32_t type) override { cursor = type; }
    int32_t cursor = -1;
};

struct EditorWindow {
    EditorWindow() : editor(log), frame(new TestFrame(kEditorRect, host.handle, &editor)) { editor.frame = frame; }
    ~EditorWindow() { velum_test::releaseFrame(frame); }
    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor editor;
    TestFrame* frame;
};

using Canvas = velum_test::DrawCanvas;

inline DWORD gClock = 1000;

class EditorTest : public curvebend_test::CurvebendEffectTest {
protected:
    void SetUp() override {
        CurvebendEffectTest::SetUp();
        qor_platform::resetMenus();
        gClock = 1000;
        qor_platform::setTimerClock([] { return gClock; });
        served_.emplace();
        add("OnOff_Button.png", 32, 58);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 120, 120 * 128);
    }
    void TearDown() override {
        window_.reset();
        effect_.reset();
        Velum::clearTimerClients(true);
        qor_platform::setTimerClock(nullptr);
        served_.reset();
        qor_platform::resetMenus();
        CurvebendEffectTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    // The effect's editor on a frame of its own, open as the shell leaves it.
    Velum::CFXCurvebendEditor* open() {
        if (!effect_) effect_ = makeEffect();
        auto* editor = static_cast<Velum::CFXCurvebendEditor*>(effect_->createEditor());
        window_.emplace();
        shell_test::openEditorIn(window_->frame, editor, kEditorRect);
        return editor;
    }
    Velum::CFXCurvebendDisplay* display() { return open()->getDisplay(); }
    // Advances the stand-in clock in 2 ms timer steps.
    static void advance(int ms) {
        for (int t = 0; t < ms; t += 2) {
            gClock += 2;
            Velum::timerProc(nullptr, WM_TIMER, 0, 0);
        }
    }
    // A left click at the view's centre, pressed and released.
    static void click(Velum::CView* view, int32_t buttons = Velum::kLButton) {
        CPoint at = view->getViewSize().getCenter();
        view->onMouseDown(at, buttons);
        view->onMouseUp(at, buttons);
    }
    TestFrame* frame() { return window_->frame; }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<curvebend_test::CFXCurvebend> effect_;
    std::optional<EditorWindow> window_;
};

}  // namespace curvebend_view_test
