/*
 * Builds Velum_Label controls from a filled-in CInfo record and directly through the constructor,
 * then checks what they show. A bound parameter supplies the text, so its name replaces the text
 * given in the record or constructor. Without a parameter the given text stays. A ControlFrame
 * supplies the parameters, and the frame that holds the first label.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "velum/Velum_Label.h"

using namespace Velum;
using control_test::ControlFrame;

TEST(VelumLabel, ShowsTheParameterNameAndFollowsIt) {
    ControlFrame f;
    ParameterProperty& p = f.param("Drive", 0.0f);
    ParameterProperty& hide = f.param("hide", 0.0f, Halyard::kDisplaySwitch);
    Velum_Label::CInfo info;
    info.size = CRect(0, 0, 60, 12);
    info.text = "unused";
    info.parameter = &p;
    info.visibilityParameter = &hide;  // a label does not follow it
    info.enableParameter = &hide;
    info.fontSize = 11;
    info.horiAlign = 2;
    auto* label = static_cast<Velum_Label*>(info.createObject());
    f.frame->addView(label);
    EXPECT_STREQ(label->getText(), "Drive");
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->getEnabled());
    EXPECT_EQ(label->getFontSize(), 11);
    EXPECT_EQ(label->getHoriAlign(), 2);
    EXPECT_TRUE(label->getTransparency());

    // Clearing the flag first makes the later isDirty check prove that the parameter change asked
    // for a redraw.
    label->setDirty(false);
    p.setName("Drive amount");
    p.setValue(0.5f);  // any change tells the listeners
    EXPECT_STREQ(label->getText(), "Drive amount");
    EXPECT_TRUE(label->isDirty());
    hide.setNormalized(0.0f);
    EXPECT_TRUE(label->isVisible());

    EXPECT_EQ(info.createdObject, label);
    EXPECT_FALSE(label->getMouseEnabled());  // the record's default
    EXPECT_TRUE(label->isTypeOf("CTextLabel"));
    EXPECT_STREQ(label->getClassName(), "Velum_Label");
}

TEST(VelumLabel, RecordsAndUnboundLabels) {
    Velum_Label::CInfo info;
    EXPECT_EQ(info.marker, 110);
    EXPECT_FALSE(info.mouseEnabled);
    EXPECT_EQ(info.fontSize, 9);
    EXPECT_EQ(info.maxLength, 200);
    info.size = CRect(0, 0, 60, 12);
    info.text = "Plain";
    info.mouseEnabled = true;
    CView* first = info.createObject();
    // Each call builds a separate label, while createdObject keeps just the latest one.
    CView* second = info.createObject();
    EXPECT_EQ(info.createdObject, second);
    auto* label = static_cast<Velum_Label*>(second);
    EXPECT_STREQ(label->getText(), "Plain");
    EXPECT_TRUE(label->getMouseEnabled());
    // These two labels were never added to a frame, so the test releases them itself.
    first->forget();
    second->forget();

    ControlFrame f;
    ParameterProperty& p = f.param("Tone", 0.0f);
    auto* direct = new Velum_Label(CRect(0, 0, 40, 10), "x", nullptr, 0, &p);
    EXPECT_STREQ(direct->getText(), "Tone");
    EXPECT_EQ(direct->getHoriAlign(), 0);
    // The constructor path starts at font size 10, not at the record's default of 9.
    EXPECT_EQ(direct->getFontSize(), 10);
    direct->forget();
    EXPECT_EQ(p.getListenerCount(), 1);  // only the write logger is left
}
