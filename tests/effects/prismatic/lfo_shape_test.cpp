// The LFO shape preview: the wave's height and offset, the fixed sequence of the
// random shapes, the phase offset, what redraws it, and views of any width.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/prismatic/CLFOShapeDisplay.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "prismatic_fixture.h"
#include "widget_fixture.h"

namespace prismatic_test {
namespace {

using Prismatic::CLFOShapeDisplay;
using Velum::CRect;

// Shape parameter values used here, counted from 0. The two random shapes are the last of the 17.
constexpr float kSine = 0, kSquare = 10, kRndSqr = 15, kRndTri = 16;

class ShapeTest : public WidgetTest {
protected:
    ShapeTest() {
        view = new CLFOShapeDisplay(CRect(17, 3, 203, 77.5), &fx, 0);  // 186 wide as on the panel
        frame->addView(view);
    }
    // Returns one y per drawn column. The buffer is cut to the count computeWave() reports, 184
    // for the view 186 wide, which is the width less 2.
    std::vector<float> wave() {
        std::vector<float> ys(500);
        ys.resize(size_t(view->computeWave(ys.data(), 500)));
        return ys;
    }
    void shape(float v) { set(fx, Prismatic::kLFO1Shape, v); }

    CLFOShapeDisplay* view;
    const float cy = 40.5f;
    // (77.5 - 4 - 3) / 2 = 35.25, so a full swing around cy runs from y 5.25 to 75.75.
    const float amplitude = (77.5f - 4.0f - 3.0f) / 2.0f;
};

TEST_F(ShapeTest, OffsetScalesAndLiftsTheWave) {
    shape(kSquare);
    struct Case {
        float offset, top, bottom;
    };
    // An offset of 1 halves the wave and lifts it into the upper half, y 5.25 to 40.5, and -1 puts
    // it in the lower half, 40.5 to 75.75.
    const Case cases[] = {
        {0.0f, cy - amplitude, cy + amplitude}, {1.0f, cy - amplitude, cy}, {-1.0f, cy, cy + amplitude}};
    for (const Case& c : cases) {
        set(fx, Prismatic::kLFO1Offset, c.offset);
        const auto ys = wave();
        ASSERT_EQ(ys.size(), 184u);
        // Y grows downwards, so the smallest y is the top of the wave.
        EXPECT_FLOAT_EQ(*std::min_element(ys.begin(), ys.end()), c.top) << c.offset;
        EXPECT_FLOAT_EQ(*std::max_element(ys.begin(), ys.end()), c.bottom) << c.offset;
    }
}

TEST_F(ShapeTest, RandomShapesDrawTheFixedSequence) {
    shape(kRndSqr);
    const auto steps = wave();
    // A second call must give the same columns, so no new random values are drawn.
    EXPECT_EQ(wave(), steps);
    // Each step is 186 / 10 = 18 columns wide. Columns 0 to 17 show entry 1 of the sequence and
    // the last column, 183, shows entry 11.
    const int s = 186 / 10;
    for (int i = 0; i < 184; ++i) {
        const int p = std::min(1 + i / s, 11);
        ASSERT_FLOAT_EQ(steps[i], cy - CLFOShapeDisplay::kSequence[p] * amplitude) << i;
    }
    shape(kRndTri);
    const auto ramps = wave();
    EXPECT_EQ(wave(), ramps);
    EXPECT_FLOAT_EQ(ramps[0], cy);  // from 0 towards 0.8
    EXPECT_FLOAT_EQ(ramps[9], cy - 0.4f * amplitude);
    EXPECT_FLOAT_EQ(ramps[s], cy - 0.8f * amplitude);
    // Halfway along the second ramp, from 0.8 down to -0.5, the level is 0.15.
    EXPECT_FLOAT_EQ(ramps[s + 9], cy - 0.15f * amplitude);
}

// A quarter of 184 columns is 46. An offset of 0.25 moves the wave 46 columns to the right, the
// same as reading 138 ahead, and -0.25 moves it 46 to the left.
TEST_F(ShapeTest, PhaseOffsetShiftsTheCycle) {
    shape(kSine);
    const auto straight = wave();
    set(fx, Prismatic::kLFO1PhaseOffset, 0.25f);
    const auto shifted = wave();
    for (int i = 0; i < 184; ++i)
        ASSERT_NEAR(shifted[i], straight[(i + 138) % 184], 0.2f) << i;  // a column is up to 1.2 px
    set(fx, Prismatic::kLFO1PhaseOffset, -0.25f);
    const auto back = wave();
    for (int i = 0; i < 184; ++i)
        ASSERT_NEAR(back[i], straight[(i + 46) % 184], 0.2f) << i;  // a column is up to 1.2 px
}

TEST_F(ShapeTest, OnlyItsThreeParametersRedrawIt) {
    auto* target = new Velum::CBitmap();
    target->setSize(700, 466);
    Velum::CDrawContext* context = target->getDrawContext();
    // The first draw clears the dirty flag, so whatever sets it later is one of the changes below.
    view->draw(context);
    EXPECT_NE(context->getPixel(18, 40).alpha, 0);  // the wave's fill
    EXPECT_FALSE(view->isDirty());
    for (int32_t row : {Prismatic::kLFO1Speed, Prismatic::kLFO2Shape, Prismatic::kLFO1Enable}) {
        set(fx, row, 1.0f);
        EXPECT_FALSE(view->isDirty()) << row;
    }
    for (int32_t row : {Prismatic::kLFO1Shape, Prismatic::kLFO1Offset, Prismatic::kLFO1PhaseOffset}) {
        set(fx, row, 0.5f);
        EXPECT_TRUE(view->isDirty()) << row;
        // Drawn again after each change, so that every parameter has to set the flag by itself.
        view->draw(context);
    }
    target->forget();
}

TEST_F(ShapeTest, TablesHoldAtAnyWidth) {
    // Width 1 is too narrow for ten steps of even one column, and 2000 has more columns than the
    // buffer of 500 holds.
    for (double width : {1.0, 19.0, 90.0, 500.0, 2000.0}) {
        CLFOShapeDisplay narrow(CRect(0, 0, width, 40), &fx, 1);
        // Goes past both edges on purpose: a column outside the view must still give a value of
        // the sequence or 0.
        for (int i = -1; i < int(width) + 3; ++i) {
            const float v = narrow.getStep(i);
            ASSERT_TRUE(std::find(std::begin(CLFOShapeDisplay::kSequence), std::end(CLFOShapeDisplay::kSequence), v) !=
                            std::end(CLFOShapeDisplay::kSequence) ||
                        v == 0.0f)
                << width << " " << i;
        }
        std::vector<float> ys(500);
        set(fx, Prismatic::kLFO2Shape, kRndTri);
        EXPECT_LE(narrow.computeWave(ys.data(), 500), std::max(0, int(width) - 2)) << width;
    }
}

}  // namespace
}  // namespace prismatic_test
