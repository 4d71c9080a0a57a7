/*
 * Checks how CKnob turns points, drags and arrow keys into values, and how CAnimKnob picks an
 * image of its strip from the value. The default sweep starts at 225 degrees with 0, runs
 * clockwise over the top and ends at -45 degrees with 1, which leaves a dead zone of 90 degrees at
 * the bottom. Mouse events take frame points, while valueFromPoint() takes points local to the
 * knob, so the fixture has a helper for either kind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "control_fixture.h"
#include "velum/CKnob.h"

using namespace Velum;
using control_test::ControlFrame;

namespace {

// A 100 x 100 knob at (20, 20) with the default angles.
struct KnobFixture : ::testing::Test {
    KnobFixture() : knob(new CKnob(CRect(20, 20, 120, 120), &f.listener, 1, nullptr, nullptr, CPoint())) {
        f.frame->addView(knob);
    }
    // A frame point at the given angle (degrees) and distance from the knob's centre.
    static CPoint at(double degrees, double distance = 40.0) {
        const double a = degrees * M_PI / 180.0;
        // The knob's centre is at (70, 70). Screen y grows downwards, so the sine is subtracted:
        // 90 degrees gives (70, 30), above the centre.
        return CPoint(70.0 + std::cos(a) * distance, 70.0 - std::sin(a) * distance);
    }
    float valueAt(CPoint p) {
        CPoint local(p.x - 20, p.y - 20);
        return knob->valueFromPoint(local);
    }
    // Has to stay ahead of knob: members are initialised in order of declaration, and the knob is
    // built with this frame's listener.
    ControlFrame f;
    CKnob* knob;
};

}  // namespace

TEST_F(KnobFixture, AnglesMapToValuesAndDeadZoneSnaps) {
    // The value is the clockwise angle from 225 degrees divided by 270: 180 degrees gives 45 / 270
    // = 1/6 and 0 degrees gives 225 / 270 = 5/6. In the dead zone the nearer end wins, with the
    // border at -90 degrees: -80 gives 1 and 260 gives 0.
    struct Case {
        double degrees;
        float expected;
    } cases[] = {{90.0, 0.5f},  {225.0, 0.0f}, {-45.0, 1.0f}, {180.0, 1.0f / 6.0f}, {0.0, 5.0f / 6.0f},
                 {-80.0, 1.0f}, {-60.0, 1.0f}, {260.0, 0.0f}, {240.0, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(valueAt(at(c.degrees)), c.expected, 1e-4) << c.degrees;

    // valueToPoint is the inverse inside the sweep.
    knob->setValue(0.5f);
    CPoint p;
    knob->valueToPoint(p);
    // The point is local to the knob: its centre of 50 plus half a pixel, not the frame
    // coordinates that at() returns.
    EXPECT_NEAR(p.x, 50.5, 1e-3);
    EXPECT_NEAR(p.y, 0.5 + 50 - 47, 1e-3);  // radius 50, inset 3
}

TEST_F(KnobFixture, DefaultAnglesAreTheCorrectlyRoundedValues) {
    EXPECT_EQ(knob->getStartAngle(), 3.92699075f);  // 5 pi / 4, not the float product one step above
    // A negative range means clockwise; this is the 270 degree sweep, 3 pi / 2. The comparison is
    // exact because a value one float step away must fail.
    EXPECT_EQ(knob->getRangeAngle(), -4.71238899f);
}

TEST_F(KnobFixture, ClockwiseAndCounterClockwiseSweeps) {
    knob->setStartAngle(float(M_PI) * 1.25f);
    knob->setRangeAngle(float(M_PI) * 1.5f);  // counter-clockwise through the bottom
    // The angle is now counted counter-clockwise from 225 degrees: 270 is 45 / 270 = 1/6, and -45,
    // the same as 315, is 90 / 270 = 1/3.
    EXPECT_NEAR(valueAt(at(270.0)), 1.0f / 6.0f, 1e-4);
    EXPECT_NEAR(valueAt(at(-45.0)), 1.0f / 3.0f, 1e-4);
    // 100 degrees is reached after passing 360, so it counts as 460 - 225 = 235 of 270.
    EXPECT_NEAR(valueAt(at(100.0)), 235.0f / 270.0f, 1e-4);
    EXPECT_NEAR(valueAt(at(150.0)), 1.0f, 1e-4);  // dead zone beside the maximum end (135 degrees)
    EXPECT_NEAR(valueAt(at(200.0)), 0.0f, 1e-4);  // dead zone beside the minimum end
}

TEST_F(KnobFixture, CircularDragDoesNotJumpAcrossTheDeadZone) {
    CPoint down = at(-40.0);
    knob->onMouseDown(down, kLButton);
    // -40 degrees is 265 of the 270 degrees, about 0.98.
    const float nearMax = knob->getValue();
    EXPECT_GT(nearMax, 0.95f);
    // The path crosses the middle of the dead zone. A fresh click at 230 degrees would give 0, but
    // a drag that came from the maximum must stay at 1.
    for (double d : {-70.0, -90.0, -100.0, -120.0, 230.0}) {
        CPoint p = at(d);
        knob->onMouseMoved(p, kLButton);
        EXPECT_FLOAT_EQ(knob->getValue(), 1.0f) << d;
    }
    CPoint up = at(230.0);
    knob->onMouseUp(up, kLButton);

    // And the reverse from near min.
    CPoint low = at(220.0);
    knob->onMouseDown(low, kLButton);
    EXPECT_LT(knob->getValue(), 0.05f);
    CPoint past = at(-50.0);
    knob->onMouseMoved(past, kLButton);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
}

TEST_F(KnobFixture, LinearDragSpeedsAndShiftWithoutJump) {
    struct Case {
        CMouseButtons buttons;
        // The travel for the whole range: 200 pixels with Alt, ten times as many with Shift added.
        double pixels;
    } cases[] = {{kAlt | kLButton, 200.0}, {kAlt | kLButton | kShift, 2000.0}};
    for (const Case& c : cases) {
        knob->setValue(0.0f);
        CPoint down(70, 70);
        knob->onMouseDown(down, c.buttons);
        CPoint half(70, 70 - c.pixels / 2);
        knob->onMouseMoved(half, c.buttons);
        EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
        // Both directions add up: half the travel to the right and half upwards make the full
        // range.
        CPoint full(70 + c.pixels / 2, 70 - c.pixels / 2);  // right counts as up
        knob->onMouseMoved(full, c.buttons);
        EXPECT_NEAR(knob->getValue(), 1.0f, 1e-5);
        knob->onMouseUp(full, c.buttons);
    }

    knob->setValue(0.0f);
    CPoint down(70, 70);
    knob->onMouseDown(down, kAlt | kLButton);
    CPoint p1(70, -30);  // 100 px up: 0.5
    knob->onMouseMoved(p1, kAlt | kLButton);
    // Shift pressed: the speed changes from the next pixel on, the value never jumps.
    const struct Step {
        double x;
        CMouseButtons buttons;
        float expected;
    } steps[] = {{71, kAlt | kLButton | kShift, 101.0f / 200.0f},
                 {72, kAlt | kLButton | kShift, 101.0f / 200.0f + 1.0f / 2000.0f},
                 {73, kAlt | kLButton, 101.0f / 200.0f + 2.0f / 2000.0f},
                 {74, kAlt | kLButton, 101.0f / 200.0f + 2.0f / 2000.0f + 1.0f / 200.0f}};
    for (const Step& s : steps) {
        CPoint p(s.x, -30);
        knob->onMouseMoved(p, s.buttons);
        EXPECT_NEAR(knob->getValue(), s.expected, 1e-5) << s.x;
    }
}

TEST_F(KnobFixture, ArrowKeysActOnlyWithFocus) {
    knob->setValue(0.5f);
    CKeyCode right;
    right.virt = VKEY_RIGHT;
    // -1 means the key was not used, so without focus it is left for others and the value stays.
    EXPECT_EQ(knob->onKeyDown(right), -1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    f.frame->setFocusView(knob);
    struct Case {
        uint8_t virt;
        uint8_t modifier;
        float expected;
    } cases[] = {{VKEY_RIGHT, MODIFIER_SHIFT, 0.51f},
                 {VKEY_UP, 0, 0.61f},
                 {VKEY_LEFT, 0, 0.51f},
                 {VKEY_DOWN, MODIFIER_SHIFT, 0.50f}};
    for (const Case& c : cases) {
        CKeyCode key;
        key.virt = c.virt;
        key.modifier = c.modifier;
        EXPECT_EQ(knob->onKeyDown(key), 1);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-6);
    }
    CKeyCode other;
    other.virt = VKEY_HOME;
    EXPECT_EQ(knob->onKeyDown(other), -1);
}

TEST_F(KnobFixture, DefaultClickIsOneGestureAndWantsNoMoves) {
    knob->setDefaultValue(0.3f);
    knob->setValue(0.9f);
    f.log.clear();
    CPoint where(70, 70);
    // The reset is finished on the press, so the return value tells the caller not to send moves
    // or a release for this click.
    EXPECT_EQ(knob->onMouseDown(where, kMButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
    EXPECT_EQ(f.log.front(), "listener begin");
    EXPECT_EQ(f.log.back(), "listener end");
}

TEST(AnimKnob, StripImageFollowsValue) {
    qor_test::TempHome home;
    CBitmap* strip = control_test::makeBitmap(home, 4, 65 * 10);
    ASSERT_TRUE(strip->isLoaded());
    auto* knob = new CAnimKnob(CRect(0, 0, 4, 10), nullptr, 0, strip, CPoint());
    EXPECT_EQ(knob->getNumberOfImages(), 65);
    struct Case {
        double value;
        double offset;
    } cases[] = {{0.0, 0.0}, {0.5, 320.0}, {0.999, 630.0}, {1.0, 640.0}, {-0.2, 0.0}};
    // The image is the whole part of value * 64, not of value * 65: 0.999 gives 63.9, so image 63
    // at offset 630, while 65 would already give the last image. The last one is reached at 1.0,
    // and values below 0 use the first.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(knob->stripOffset(c.value), c.offset) << c.value;

    knob->setHeightOfOneImage(5.0);
    // The count follows from the strip: 650 / 5 = 130.
    EXPECT_EQ(knob->getNumberOfImages(), 130);
    knob->setHeightOfOneImage(0.0);  // kept: no division by zero
    EXPECT_EQ(knob->getNumberOfImages(), 130);
    knob->setHeightOfOneImage(1e-9);  // far beyond 16 bits
    // The quotient is about 6.5e11; the test asks for a count inside the 16-bit range and leaves
    // open which one.
    EXPECT_GE(knob->getNumberOfImages(), -32768);
    EXPECT_LE(knob->getNumberOfImages(), 32767);

    // A knob of zero height and one without a strip leave the count at zero and draw from the top.
    auto* flat = new CAnimKnob(CRect(0, 0, 4, 0), nullptr, 0, strip, CPoint());
    auto* bare = new CAnimKnob(CRect(0, 0, 4, 10), nullptr, 0, nullptr, CPoint());
    EXPECT_EQ(flat->getNumberOfImages(), 0);
    EXPECT_EQ(bare->getNumberOfImages(), 0);
    // With no images to choose from, the offset is 0 whatever the value.
    EXPECT_DOUBLE_EQ(bare->stripOffset(0.7), 0.0);
    flat->forget();
    bare->forget();
    knob->forget();
    strip->forget();
}

TEST(AnimKnob, CleanWhileHandlePointIsUnchangedAndCopiesHoldStrip) {
    qor_test::TempHome home;
    CBitmap* strip = control_test::makeBitmap(home, 4, 40);
    auto* knob = new CAnimKnob(CRect(0, 0, 4, 10), nullptr, 0, strip, CPoint());
    EXPECT_TRUE(knob->isTypeOf("CAnimKnob"));
    EXPECT_TRUE(knob->isTypeOf("CKnob"));
    EXPECT_STREQ(knob->getClassName(), "CAnimKnob");
    knob->setValue(0.25f);
    knob->setDirty(false);
    CPoint p;
    knob->valueToPoint(p);
    // Drawing stores the handle point, after which the same value is clean.
    ControlFrame f;
    // Any context will do here; the strip's own saves creating another.
    CDrawContext* context = strip->getDrawContext();
    knob->draw(context);
    EXPECT_FALSE(knob->isDirty());
    knob->setValue(0.75f);
    EXPECT_TRUE(knob->isDirty());

    auto* copy = static_cast<CAnimKnob*>(knob->newCopy());
    // The strip is 40 high and the knob 10, which makes 4 images; the copy must carry this count
    // along with the value.
    EXPECT_EQ(copy->getNumberOfImages(), 4);
    EXPECT_FLOAT_EQ(copy->getValue(), 0.75f);
    knob->forget();
    strip->forget();  // the copy still holds the strip
    // Both the original knob and the test have given up their references, so the bitmap is alive
    // through the copy's alone.
    EXPECT_EQ(copy->getBackground()->getHeight(), 40.0);
    copy->forget();
}
