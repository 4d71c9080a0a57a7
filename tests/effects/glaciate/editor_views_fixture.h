// The Glaciate editor open on a headless frame, with helpers for its side panels,
// modulation strips, time read-out and reset button, and an image that records
// what is drawn from it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "effects/glaciate/editor/CGlaciateResetButton.h"
#include "effects/glaciate/editor/CMainDisplay.h"
#include "effects/glaciate/editor/CModView.h"
#include "effects/glaciate/editor/CSideView.h"
#include "effects/glaciate/editor/CTimeDisplay.h"
#include "tests/effects/glaciate/editor_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CTimerObject.h"
#include "win32/menu.h"

namespace glaciate_h3_test {

using Velum::CPoint;
using Velum::CRect;

// A picture loaded from a PNG file whose alpha-blended draws are logged instead of painted.
class LoggingBitmap : public Velum::CBitmap {
public:
    struct Blend {
        CRect rect;
        CPoint offset;
        int alpha;
    };
    explicit LoggingBitmap(const std::string& path) : CBitmap(path.c_str(), true) {}
    void drawAlphaBlend(Velum::CDrawContext*, const CRect& rect, const CPoint& offset, uint8_t alpha) override {
        blends.push_back({rect, offset, alpha});
    }
    std::vector<Blend> blends;
};

class EditorViewsTest : public glaciate_view_test::GlaciateEditorTest {
protected:
    void SetUp() override {
        GlaciateEditorTest::SetUp();
        qor_platform::resetMenus();
    }
    void TearDown() override {
        qor_platform::resetMenus();
        GlaciateEditorTest::TearDown();
        // Unregistered time displays leave entries that only a timer tick would free.
        Velum::clearTimerClients(true);
    }

    // An effect at the rate with its editor open; the Time page is shown.
    Glaciate::CFXGlaciateEditor* open(float rate = 44100.0f) {
        fx_ = &newEffect(rate);
        editor_ = openEditor(*fx_);
        return editor_;
    }
    Velum::CMainDisplay* display() const { return editor_->getMainDisplay(); }
    // The envelope's page selected, its panel or strip returned.
    Velum::CSideView* panel(int envelope) {
        display()->selectTab(envelope + 1);
        return display()->getSidePanel(envelope);
    }
    Velum::CModView* strip(int envelope) {
        display()->selectTab(envelope + 1);
        return display()->getModulationStrip(envelope);
    }
    Halyard::ParameterProperty* parameter(int index) { return fx_->getParameter(index); }
    std::string readout() { return frameOf()->readout; }

    // Mouse events in the coordinates of the view's parent, as its container hands them on.
    template <class View>
    static void down(View* view, CPoint p, Velum::CMouseButtons buttons = Velum::kLButton) {
        EXPECT_EQ(view->onMouseDown(p, buttons), Velum::kMouseEventHandled);
    }
    template <class View>
    static void move(View* view, CPoint p, Velum::CMouseButtons buttons = 0) {
        EXPECT_EQ(view->onMouseMoved(p, buttons), Velum::kMouseEventHandled);
    }
    template <class View>
    static void up(View* view, CPoint p, Velum::CMouseButtons buttons = Velum::kLButton) {
        EXPECT_EQ(view->onMouseUp(p, buttons), Velum::kMouseEventHandled);
    }

    // Runs host blocks of silence until fewer than `framesLeft` engine frames of the record
    // ring lie before the read point; the read point must fall behind by then.
    void runUntilLeft(int framesLeft, int block = 1024) {
        Halyard::TransportInfo transport;
        Glaciate::libFXGlaciate* engine = fx_->engine();
        for (int guard = 0; guard < 100000; ++guard) {
            const int left = engine->getRecordLength() - std::abs(engine->getReadOffset());
            if (left < framesLeft) return;
            ASSERT_TRUE(runBlock(*fx_, transport, block));
        }
        FAIL() << "the read point did not fall behind";
    }

    Glaciate::CFXGlaciate* fx_ = nullptr;
    Glaciate::CFXGlaciateEditor* editor_ = nullptr;
};

}  // namespace glaciate_h3_test
