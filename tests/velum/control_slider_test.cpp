/*
 * Checks CDualSlider, which edits two parameters with two handles over a segmented fill strip. The
 * fixture binds parameters at 0.25 and 0.75 and draws once, so each test starts from a slider that
 * has already been drawn. The tests then cover the strip geometry, the eased movement after a
 * change from outside, the limits of a drag and the combined readout text. Easing advances once
 * per draw, so the tests call draw repeatedly until the slider is no longer dirty.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CDualSlider.h"

using namespace Velum;
using control_test::ControlFrame;
using control_test::Log;

namespace {

// The editor layout: fill area 201..498 with 4 px segments and 3 px margins (72 segments),
// handle track 208..496, a 10 x 12 handle.
struct SliderFixture : ::testing::Test {
    SliderFixture() {
        fill = control_test::makeBitmap(home, 297, 18);
        handle = control_test::makeBitmap(home, 10, 12);
        a.setNormalized(0.25f);
        b.setNormalized(0.75f);
        slider = new CDualSlider(CRect(196, 389, 507, 428), CRect(201, 390, 498, 408), CRect(208, 394, 496, 429), 4, 3,
                                 3, &a, &b, fill, handle);
        f.frame->addView(slider);
        ctx = new CDrawContext(nullptr, nullptr, nullptr);
        slider->draw(ctx);
    }
    // The frame lets go of the slider before the test gives up its own references to the two
    // bitmaps the slider draws with.
    ~SliderFixture() override {
        ctx->forget();
        f.frame->removeAll(true);
        fill->forget();
        handle->forget();
    }
    double centre(const CRect& r) const { return (r.left + r.right) / 2; }

    qor_test::TempHome home;
    ControlFrame f;
    ParameterProperty& a = f.param("Low", 0.0f);
    ParameterProperty& b = f.param("High", 0.0f);
    CBitmap* fill = nullptr;
    CBitmap* handle = nullptr;
    CDualSlider* slider = nullptr;
    CDrawContext* ctx = nullptr;
};

}  // namespace

TEST_F(SliderFixture, StripEndsFadeWithTheFraction) {
    EXPECT_EQ(slider->getSegmentCount(), 72);
    struct Case {
        float a, b;
        int32_t u, o, alphaA, alphaB, lowerLeft, upperRight;
    } cases[] = {
        {0.25f, 0.75f, 18, 54, 255, 255, 276, 423},
        {0.26f, 0.75f, 18, 54, 72, 255, 276, 423},
        {0.0f, 1.0f, 0, 72, 255, 255, 201, 498},  // the ends take in both margins
    };
    for (const Case& c : cases) {
        // At 0.25 the lower end is segment 0.25 * 72 = 18, which starts at 201 + 3 + 18 * 4 = 276.
        // At 0.26 the product is 18.72, so the segment stays 18 and the leftover 0.72 takes its
        // alpha down to 72 of 255. The upper end at 0.75 leaves 18 segments above it: 498 - 3 - 18
        // * 4 = 423.
        const CDualSlider::Strip s = slider->stripFor(c.a, c.b);
        EXPECT_EQ(s.lowerSegment, c.u) << c.a;
        EXPECT_EQ(s.upperSegment, c.o) << c.b;
        EXPECT_EQ(s.parts[0].alpha, c.alphaA) << c.a;
        EXPECT_EQ(s.parts[2].alpha, c.alphaB) << c.b;
        EXPECT_EQ(s.parts[0].left, c.lowerLeft) << c.a;
        EXPECT_EQ(s.parts[2].right, c.upperRight) << c.b;
        // The part bounds are inclusive, so neighbouring parts meet without sharing a pixel
        // column.
        EXPECT_EQ(s.parts[1].left, s.parts[0].right + 1);
        EXPECT_EQ(s.parts[1].right, s.parts[2].left - 1);
    }
    // A above B leaves a middle part of negative width, which draw skips.
    const CDualSlider::Strip crossed = slider->stripFor(0.8f, 0.2f);
    EXPECT_LT(crossed.parts[1].right, crossed.parts[1].left);
    a.setNormalized(0.8f);
    b.setNormalized(0.2f);
    // The count limit ends the loop even if the slider never settles, so a fault fails the next
    // check instead of hanging the run.
    for (int i = 0; i < 20 && slider->isDirty(); ++i) slider->draw(ctx);
    EXPECT_FLOAT_EQ(slider->getShownA(), 0.8f);
}

TEST_F(SliderFixture, OutsideChangeEasesByHalves) {
    a.setNormalized(0.0f);
    b.setNormalized(1.0f);
    for (int i = 0; i < 30 && slider->isDirty(); ++i) slider->draw(ctx);
    ASSERT_FLOAT_EQ(slider->getShownA(), 0.0f);
    // Each draw covers half of the remaining distance from 0 to 1: 0.5, 0.75, 0.875, 0.9375.
    a.setNormalized(1.0f);
    const float expected[] = {0.5f, 0.75f, 0.875f, 0.9375f};
    for (float e : expected) {
        slider->draw(ctx);
        EXPECT_NEAR(slider->getShownA(), e, 1e-6);
        EXPECT_TRUE(slider->isDirty());
    }
    int redraws = 0;
    while (slider->isDirty() && redraws < 30) {
        slider->draw(ctx);
        ++redraws;
    }
    EXPECT_FLOAT_EQ(slider->getShownA(), 1.0f);
    // Halving alone would still leave more than 0.0001 after nine further draws, so reaching 1
    // this soon needs a final snap to the target.
    EXPECT_LT(redraws, 10);
}

TEST_F(SliderFixture, DragStopsBeforeTheOtherHandleAndOpensNoGesture) {
    f.log.clear();
    CPoint grab(centre(slider->getHandleRectA()), 400);
    ASSERT_EQ(slider->onMouseDown(grab, kLButton), kMouseEventHandled);
    EXPECT_TRUE(f.log.empty());  // the down point itself writes nothing
    CPoint far(480, 400);
    slider->onMouseMoved(far, kLButton);
    slider->onMouseUp(far, kLButton);
    slider->draw(ctx);
    // The pointer went to 480, beyond the second handle, yet the first one stops with its centre
    // 15 px short of the other's.
    EXPECT_NEAR(centre(slider->getHandleRectB()) - centre(slider->getHandleRectA()), 15.0, 1e-3);
    // Each entry must begin with a write to Low. A host begin, perform or end would fail here, and
    // so would a write to High.
    for (const std::string& entry : f.log) EXPECT_EQ(entry.rfind("write Low", 0), 0u) << entry;
    EXPECT_FALSE(f.log.empty());

    CPoint nowhere(300, 420);
    EXPECT_EQ(slider->onMouseDown(nowhere, kLButton), kMouseEventNotHandled);
}

TEST_F(SliderFixture, PairReadoutIsBounded) {
    a.setName(std::string(127, 'a').c_str());
    b.setName(std::string(127, 'b').c_str());
    slider->updateReadout();
    // Uncut, the text would be two names of 127 characters, two values of 6 and 7 characters of
    // separators, 273 in all.
    EXPECT_EQ(f.frame->readout.size(), 255u);
    EXPECT_EQ(f.frame->readout.substr(0, 5), "aaaaa");
    slider->setEnabled(false);
    a.setName("Low");
    b.setName("High");
    slider->updateReadout();  // also while disabled
    EXPECT_EQ(f.frame->readout, "Low: 25.00% / High: 75.00%");
}
