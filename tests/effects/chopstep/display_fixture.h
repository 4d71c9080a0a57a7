// The pattern display of an effect's editor on a headless frame that keeps its read-out
// and cursor, with the points of its columns, and a canvas to draw it on.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "chopstep_fixture.h"
#include "effects/chopstep/CChopstepDisplay.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"

namespace chopstep_test {

using Velum::CPoint;
using Velum::CRect;

class DisplayFrame : public control_test::ReadoutFrame {
public:
    using ReadoutFrame::ReadoutFrame;
    void setCursor(int32_t type) override { cursor = type; }
    int32_t cursor = -1;
};

// The display's place in the editor: its inner area is 411 x 131 from (145, 180).
inline const CRect kDisplayRect(140, 170, 561, 321);

class ChopstepDisplayTest : public ChopstepEffectTest {
protected:
    void SetUp() override {
        ChopstepEffectTest::SetUp();
        fx_ = makeEffect();
        frame_ = new DisplayFrame(CRect(0, 0, 700, 480), host_.handle, &editor_);
        editor_.frame = frame_;
        // The effect's editor view, placed as the shell places it.
        editorView_ = static_cast<CFXChopstepEditor*>(fx_->createEditor());
        editorView_->setViewSize(CRect(0, 0, 700, 480), false);
        frame_->addView(editorView_);
        editorView_->remember();  // the frame releases its children
        display_ = editorView_->getDisplay();
    }
    void TearDown() override {
        velum_test::releaseFrame(frame_);
        fx_.reset();
        ChopstepEffectTest::TearDown();
    }

    CGateEngine& engine() { return engineOf(*fx_); }
    const StepCell& cell(int32_t lane, int32_t k) { return display_->cell(lane * kMaxSteps + k); }
    // The centre of column k at a height in lane (0 top .. 1 bottom of the lane).
    CPoint at(int32_t k, double height, int32_t lane = kLane1) {
        const CRect& inner = display_->getInnerRect();
        const double x = inner.left + (k + 0.5) * display_->getPitch();
        const bool stereo = display_->getMode() == kModeStereo;
        const double laneHeight = stereo ? (inner.getHeight() - 1.0) / 2.0 : inner.getHeight();
        const double top = lane == kLane2 && stereo ? inner.top + 1.0 + laneHeight : inner.top;
        return CPoint(x, top + height * laneHeight);
    }
    Velum::CMouseEventResult down(CPoint p, int32_t buttons = Velum::kLButton) {
        return display_->onMouseDown(p, buttons);
    }
    void move(CPoint p, int32_t buttons = Velum::kLButton) { display_->onMouseMoved(p, buttons); }
    void up(CPoint p) { display_->onMouseUp(p, Velum::kLButton); }
    void hover(CPoint p) { display_->onMouseMoved(p, 0); }

    std::unique_ptr<CFXChopstep> fx_;
    control_test::Log log_;
    velum_test::HostWindow host_;
    control_test::HostEditor editor_{log_};
    DisplayFrame* frame_ = nullptr;
    CFXChopstepEditor* editorView_ = nullptr;
    CChopstepDisplay* display_ = nullptr;
};

// A canvas the size of the editor, drawn on through a context.
struct EditorCanvas {
    EditorCanvas() : pixels(700 * 480 * 4, 0), context(Velum::CDrawContext::NoTarget{}) {
        canvas.bindPixels(pixels.data(), 700, 480, 700 * 4);
        context.setCanvas(&canvas);
    }
    // Blue, green, red, alpha of a pixel.
    const uint8_t* pixel(int x, int y) const { return &pixels[(size_t(y) * 700 + size_t(x)) * 4]; }
    std::vector<uint8_t> pixels;
    CAggCanvas canvas;
    Velum::CDrawContext context;
};

}  // namespace chopstep_test
