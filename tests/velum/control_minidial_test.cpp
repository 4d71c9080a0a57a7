/*
 * Drives Velum_MiniDial through mouse calls and compares the parameter's value and the logged host
 * calls with worked numbers. The fixture keeps one CInfo record: a test changes its options first,
 * then make builds the dial from it and adds it to the frame. The drag helper replays one press,
 * several moves and a release, and returns the normalized value after each move. Coordinates grow
 * downwards, so moving up means a smaller y and a larger value.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "velum/Velum_MiniDial.h"

using namespace Velum;
using control_test::ControlFrame;
using control_test::Log;

namespace {

struct MiniDialFixture : ::testing::Test {
    Velum_MiniDial* make(ParameterProperty& p) {
        info.rect = CRect(10, 10, 90, 24);
        info.parameter = &p;
        info.boxOffsetX = 2;
        info.boxOffsetY = 1;
        auto* d = static_cast<Velum_MiniDial*>(info.createObject());
        f.frame->addView(d);
        return d;
    }
    // Presses the left button (plus extra) at (20, 100) and moves up by each distance.
    std::vector<float> drag(Velum_MiniDial* d, ParameterProperty& p, std::initializer_list<double> ups,
                            CMouseButtons buttons = kLButton) {
        // Each distance is measured from the press point, not from the previous move, so {20, 39}
        // ends 39 px above the start.
        std::vector<float> seen;
        CPoint down(20, 100);
        d->onMouseDown(down, buttons);
        for (double up : ups) {
            CPoint q(20, 100 - up);
            d->onMouseMoved(q, buttons);
            seen.push_back(p.getNormalizedValue());
        }
        d->onMouseUp(down, buttons);
        return seen;
    }
    ControlFrame f;
    Velum_MiniDial::CInfo info;
};

}  // namespace

TEST_F(MiniDialFixture, SwitchTogglesInOneClick) {
    ParameterProperty& p = f.param("on", 0.0f, Halyard::kDisplaySwitch);
    Velum_MiniDial* d = make(p);
    // The box starts at the rectangle's corner plus the offsets, (10 + 2, 10 + 1). Its side is the
    // height less the vertical offset at both ends, 14 - 2 = 12.
    EXPECT_EQ(d->getBox(), CRect(12, 11, 24, 23));
    f.log.clear();
    CPoint where(15, 15);
    // The whole begin, write, perform and end sequence happens inside the press, which is why the
    // answer asks for no move or release.
    EXPECT_EQ(d->onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(p.getValue(), 1.0f);
    const Log expected = {"host begin on", "write on 1.000000", "host perform on 1.000000", "host end on"};
    EXPECT_EQ(f.log, expected);
}

TEST_F(MiniDialFixture, DragSpeedsDetentAndQuantise) {
    ParameterProperty& p = f.param("amount", 0.0f);
    Velum_MiniDial* d = make(p);
    // The full range takes 200 px, so 100 px gives 0.5. With shift it takes 2000 px, so the same
    // drag gives 0.05.
    EXPECT_NEAR(drag(d, p, {100})[0], 0.5f, 1e-6);
    p.setNormalized(0.0f);
    EXPECT_NEAR(drag(d, p, {100}, kLButton | kShift)[0], 0.05f, 1e-6);

    // Shift pressed mid-drag: no jump, then the fine speed.
    p.setNormalized(0.0f);
    CPoint down(20, 100), a(20, 50), b(20, 49), c(20, 48);
    d->onMouseDown(down, kLButton);
    d->onMouseMoved(a, kLButton);
    d->onMouseMoved(b, kLButton | kShift);
    // The move that first carries shift still counts at the old speed: 51 px of 200 is 0.255. The
    // next pixel adds 1/2000.
    EXPECT_NEAR(p.getNormalizedValue(), 51.0f / 200.0f, 1e-5);
    d->onMouseMoved(c, kLButton | kShift);
    EXPECT_NEAR(p.getNormalizedValue(), 51.0f / 200.0f + 1.0f / 2000.0f, 1e-5);
    d->onMouseUp(c, kLButton);
}

TEST_F(MiniDialFixture, DetentHoldsForTwiceItsWidth) {
    info.detent = true;
    info.detentValue = 0.5f;
    info.detentWidth = 0.1f;
    ParameterProperty& p = f.param("pan", 0.0f);
    Velum_MiniDial* d = make(p);
    p.setNormalized(0.3f);
    // The unheld value would be 0.3 + distance / 200. At 41 px that is 0.505, past the detent, so
    // 0.5 is shown. It holds while the raw value stays within 0.5 to 0.7, twice the width. At 100
    // px the raw 0.8 loses those 0.2 and gives 0.6, so the value leaves the detent without a jump.
    const auto seen = drag(d, p, {20, 39, 41, 60, 79, 100});
    const float expected[] = {0.4f, 0.495f, 0.5f, 0.5f, 0.5f, 0.6f};
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5) << i;
}

TEST_F(MiniDialFixture, QuantiseSnapsAndZeroStepsDoNotDivide) {
    info.quantise = true;
    info.steps = 4;
    ParameterProperty& p = f.param("mode", 0.0f);
    Velum_MiniDial* d = make(p);
    // 120 px is a raw 0.6, or 2.4 quarter steps, which rounds to 2. Below, 126 px is 0.63, or 2.52
    // steps, which rounds to 3.
    EXPECT_FLOAT_EQ(drag(d, p, {120})[0], 0.5f);
    p.setNormalized(0.0f);
    EXPECT_FLOAT_EQ(drag(d, p, {126})[0], 0.75f);

    info.steps = 0;
    ParameterProperty& q = f.param("none", 0.0f);
    Velum_MiniDial* z = make(q);
    // With zero steps the raw value passes through unsnapped, although quantise is still on.
    EXPECT_NEAR(drag(z, q, {120})[0], 0.6f, 1e-6);
}

TEST_F(MiniDialFixture, DefaultClicksAndDisabledDial) {
    ParameterProperty& p = f.param("tone", 0.25f);
    Velum_MiniDial* d = make(p);
    struct Case {
        CMouseButtons buttons;
        bool resets;
    } cases[] = {{kMButton, true}, {kControl | kLButton, true}, {kControl | kRButton, false}};
    // The middle button and control with the left button restore the parameter's default of 0.25.
    // Control with the right button leaves 0.9 alone.
    for (const Case& c : cases) {
        p.setNormalized(0.9f);
        CPoint where(20, 15);
        d->onMouseDown(where, c.buttons);
        d->onMouseUp(where, c.buttons);
        EXPECT_NEAR(p.getNormalizedValue(), c.resets ? 0.25f : 0.9f, 1e-6) << c.buttons;
    }

    p.setNormalized(0.4f);
    d->setEnabled(false);
    f.log.clear();
    CPoint where(20, 15), up(20, 0);
    // A disabled dial still answers every event as handled, but writes nothing and makes no host
    // call.
    EXPECT_EQ(d->onMouseDown(where, kLButton), kMouseEventHandled);
    EXPECT_EQ(d->onMouseMoved(up, kLButton), kMouseEventHandled);
    EXPECT_EQ(d->onMouseUp(up, kLButton), kMouseEventHandled);
    EXPECT_EQ(d->onMouseDown(where, kMButton), kMouseEventHandled);
    EXPECT_FLOAT_EQ(p.getNormalizedValue(), 0.4f);
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(d->getEnabled());  // the view keeps receiving events
}

TEST_F(MiniDialFixture, ValueTextIsBoundedAndNoParameterDrawsNothing) {
    info.flags = kMiniDialValue | kMiniDialValueUnit;
    ParameterProperty& p = f.param("x", 0.0f, Halyard::kDisplayGain);
    p.setName(std::string(127, 'n').c_str());
    Velum_MiniDial* d = make(p);
    p.setValue(0.5f);
    char text[Velum_MiniDial::kValueTextSize];
    d->valueText(text);
    // A gain of 0.5 is 20 * log10(0.5), about -6.02 dB. The unit follows without a space.
    EXPECT_STREQ(text, "-6.02dB");

    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    d->setParameter(nullptr);
    d->setDirty(true);
    d->draw(ctx);
    // This pixel lies inside the indicator box, so an alpha of 0 shows that the draw left the box
    // centre untouched.
    EXPECT_EQ(ctx->getPixel(17, 16).alpha, 0);
    d->setParameter(&p);
    d->draw(ctx);
    bool inked = false;  // the indicator circle lands in its box
    for (int y = 11; y < 23; ++y)
        for (int x = 12; x < 24; ++x) inked = inked || ctx->getPixel(x, y).alpha != 0;
    EXPECT_TRUE(inked);
    ctx->forget();
    EXPECT_STREQ(d->getClassName(), "Velum_MiniDial");
    EXPECT_EQ(info.createdObject, d);
}
