/*
 * Drives Velum_ActionButton through presses, releases and host changes, in toggle and momentary
 * mode, with a parameter or with a plain listener. The fixture's bitmap holds two 20 x 20 images
 * one above the other, and the buttons cover the size of one image. The gesture tests empty the
 * shared log just before a click and then compare it, so both the entries and their order count.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "velum/Velum_ActionButton.h"

using namespace Velum;
using control_test::ControlFrame;
using control_test::Log;

namespace {

// A 20 x 40 two-image bitmap; buttons at (10, 10).
struct ButtonFixture : ::testing::Test {
    ButtonFixture() { bitmap = control_test::makeBitmap(home, 20, 40); }
    // Runs before the members are destroyed, so this reference goes while the frame and its
    // buttons still exist.
    ~ButtonFixture() override { bitmap->forget(); }
    // The frame takes the button over, so tests must not call forget() on the returned pointer.
    Velum_ActionButton* bound(ParameterProperty& p, int32_t mode) {
        auto* b = new Velum_ActionButton(CRect(10, 10, 30, 30), &p, bitmap, 20, false, 1.0f);
        b->setMode(mode);
        f.frame->addView(b);
        return b;
    }
    qor_test::TempHome home;
    ControlFrame f;
    CBitmap* bitmap = nullptr;
    CPoint inside{15, 15};
};

}  // namespace

TEST_F(ButtonFixture, ToggleSendsPerformAroundTheWriteAndEndsAtRelease) {
    ParameterProperty& p = f.param("bypass", 0.0f, Halyard::kDisplaySwitch);
    Velum_ActionButton* b = bound(p, Velum_ActionButton::kToggle);
    f.log.clear();
    b->onMouseDown(inside, kLButton);
    // The host gets a perform with the old value 0 before the write and another with 1 after it.
    const Log pressed = {"host begin bypass", "host perform bypass 0.000000", "write bypass 1.000000",
                         "host perform bypass 1.000000"};
    EXPECT_EQ(f.log, pressed);
    EXPECT_TRUE(b->getState());
    b->onMouseUp(inside, kLButton);
    EXPECT_EQ(f.log.back(), "host end bypass");
    // The release adds the end of the gesture and nothing else; a toggle changes its value on the
    // press.
    EXPECT_EQ(f.log.size(), pressed.size() + 1);

    // A right click acts as a left one; a middle click does nothing.
    b->onMouseDown(inside, kRButton);
    b->onMouseUp(inside, kRButton);
    EXPECT_FALSE(b->getState());
    f.log.clear();
    b->onMouseDown(inside, kMButton);
    b->onMouseUp(inside, kMButton);
    EXPECT_FALSE(b->getState());
    EXPECT_EQ(f.log, Log{"host end bypass"});  // the release always ends the gesture

    // Clicks outside the image (here its bottom edge) are swallowed.
    f.log.clear();
    // The button spans y 10 to 30 with 30 excluded, so this point is just outside. The press is
    // reported as handled but starts no gesture.
    CPoint edge(15, 30);
    EXPECT_EQ(b->onMouseDown(edge, kLButton), kMouseEventHandled);
    EXPECT_TRUE(f.log.empty());
}

TEST_F(ButtonFixture, MomentaryWritesOneThenZero) {
    ParameterProperty& p = f.param("hold", 0.0f, Halyard::kDisplaySwitch);
    Velum_ActionButton* b = bound(p, Velum_ActionButton::kMomentary);
    // Adds a listener beside the parameter, so the log shows where its report falls among the host
    // calls.
    b->setListener(&f.listener);
    f.log.clear();
    b->onMouseDown(inside, kLButton);
    EXPECT_FLOAT_EQ(p.getValue(), 1.0f);
    EXPECT_FLOAT_EQ(b->getLevel(), 128.0f);
    f.log.clear();
    b->onMouseUp(inside, kLButton);
    // The parameter is written first, so the listener and the host both see 0 before the gesture
    // ends.
    const Log released = {"write hold 0.000000", "valueChanged 0.000000", "host perform hold 0.000000",
                          "host end hold"};
    EXPECT_EQ(f.log, released);
    EXPECT_FALSE(b->getState());
}

TEST_F(ButtonFixture, ListenerButtonWithoutParameter) {
    auto* b = new Velum_ActionButton(CRect(10, 10, 30, 30), &f.listener, 3, bitmap, 0, true, 1.0f);
    f.frame->addView(b);
    // An image height of 0 was passed, so it is derived from the 40 pixel bitmap: 40 / 2 = 20.
    EXPECT_EQ(b->getImageHeight(), 20);  // half the bitmap
    EXPECT_EQ(b->getImageRect(), CRect(10, 10, 30, 30));
    EXPECT_FLOAT_EQ(b->getLevel(), 255.0f);
    b->setMode(Velum_ActionButton::kMomentary);
    f.log.clear();
    b->onMouseDown(inside, kLButton);
    EXPECT_TRUE(b->getState());
    b->onMouseUp(inside, kLButton);
    EXPECT_FALSE(b->getState());
    // Without a parameter there are no host entries; the press and the release reach the listener
    // as 1 and 0.
    EXPECT_EQ(f.log, (Log{"valueChanged 1.000000", "valueChanged 0.000000"}));
}

TEST_F(ButtonFixture, HostChangesSetTheStateAndDrawPicksTheImage) {
    ParameterProperty& p = f.param("limit", 0.0f, Halyard::kDisplaySwitch);
    // Set before the button exists, so the button must pick up the current value and not wait for
    // a change.
    p.setValue(1.0f);
    Velum_ActionButton* b = bound(p, Velum_ActionButton::kToggle);
    EXPECT_TRUE(b->getState());
    p.setValue(0.0f);
    EXPECT_FALSE(b->getState());
    EXPECT_TRUE(b->isDirty());
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    b->draw(ctx);
    EXPECT_FALSE(b->isDirty());
    EXPECT_EQ(ctx->getPixel(15, 15).alpha, 255);
    // Drawing the whole bitmap from y 10 would reach y 50 and cover this point.
    EXPECT_EQ(ctx->getPixel(15, 35).alpha, 0);  // only one image is drawn
    ctx->forget();

    // The copy has a reference of its own and is released apart from the original, which the frame
    // keeps.
    auto* copy = static_cast<Velum_ActionButton*>(b->newCopy());
    EXPECT_EQ(copy->getImageRect(), b->getImageRect());
    EXPECT_TRUE(copy->isTypeOf("Velum_ActionButton"));
    copy->forget();
}
