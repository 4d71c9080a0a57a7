// The shell's frame: what a control sends as its read-out lands in the label.
#include <gtest/gtest.h>

#include "insertfx/CReadoutFrame.h"
#include "velum/CControl.h"
#include "velum/CDrawContext.h"
#include "velum/CParamDisplay.h"
#include "velum/canvas/AggCanvas.h"

#include <vector>

using namespace Velum;

namespace {

struct PlainControl : CControl {
    PlainControl() : CControl(CRect(10, 10, 50, 30), nullptr, 0, nullptr) {}
    void draw(CDrawContext*) override {}
    CView* newCopy() const override { return new PlainControl; }
};

}  // namespace

TEST(ReadoutFrame, ControlReadoutReachesTheLabel) {
    CTextLabel label(CRect(179, 268, 478, 289), "", nullptr, 0);
    auto* frame = new CReadoutFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
    frame->setReadoutLabel(&label);
    auto* control = new PlainControl;
    frame->addView(control);

    frame->setReadoutText("Input Gain: -3.0 dB");
    EXPECT_STREQ(label.getText(), "Input Gain: -3.0 dB");
    // Leaving the control clears the read-out.
    CPoint p(20, 20);
    control->onMouseExited(p, 0);
    EXPECT_STREQ(label.getText(), "");

    // Without a label the text goes nowhere and nothing else changes.
    frame->setReadoutLabel(nullptr);
    frame->setReadoutText("lost");
    EXPECT_STREQ(label.getText(), "");
    frame->removeAll(true);
    frame->forget();
}

TEST(ReadoutFrame, DrawsItsTextWithFlipModeTwo) {
    std::vector<uint8_t> pixels(size_t(700) * 300 * 4, 0);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 700, 300, 700 * 4);
    canvas.setTextFlip(0);
    CDrawContext context{CDrawContext::NoTarget{}};
    context.setCanvas(&canvas);
    auto* frame = new CReadoutFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
    frame->draw(&context);
    EXPECT_EQ(canvas.getTextFlip(), 2);
    frame->forget();
}
