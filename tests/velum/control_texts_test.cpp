/*
 * Feeds over-long names, units and texts to several controls and checks that each result is cut to
 * a fixed length. One gain parameter and one text parameter are bound in turn to a bare control, a
 * parameter display, a mini dial and a dual slider. The lengths are read back from the readout or
 * from a buffer the test passes in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control_fixture.h"
#include "velum/CDualSlider.h"
#include "velum/CParamDisplay.h"
#include "velum/Velum_ParamDisplay.h"
#include "velum/Velum_MiniDial.h"

using namespace Velum;
using control_test::ControlFrame;

namespace {

class BareControl : public CControl {
public:
    using CControl::CControl;
    void draw(CDrawContext*) override {}
    CView* newCopy() const override { return nullptr; }
};

}  // namespace

// The longest texts a parameter can hold reach every control text cut at its capacity.
TEST(ControlTexts, LongestNameUnitAndTextAreCutAtCapacity) {
    ControlFrame f;
    ParameterProperty& p = f.param("p", 0.0f, Halyard::kDisplayGain);
    p.setName(std::string(128, 'N').c_str());
    p.getUnitString()->assign(std::string(64, 'U').c_str());
    p.setMax(2.0f);
    p.setValue(0.5f);
    // One character of the 128 is dropped when the name is set.
    ASSERT_EQ(std::strlen(p.getName()), 127u);

    auto* control = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
    f.frame->addView(control);
    control->setParameter(&p);
    control->updateReadout();
    EXPECT_EQ(std::strlen(control->getReadoutText()), 127u);

    auto* display = new Velum_ParamDisplay(CRect(0, 0, 10, 10), nullptr, 0);
    f.frame->addView(display);
    display->setParameter(&p);
    // Larger than the 255 characters expected below, so the cut comes from the display and not
    // from this buffer's size.
    char text[300];
    display->copyValueText(text, sizeof text);
    EXPECT_LT(std::strlen(text), 256u);
    EXPECT_EQ(std::string(text).substr(0, 5), "-6.02");

    Velum_MiniDial::CInfo info;
    info.rect = CRect(0, 0, 10, 10);
    info.parameter = &p;
    info.flags = kMiniDialValue | kMiniDialValueUnit;
    auto* dial = static_cast<Velum_MiniDial*>(info.createObject());
    f.frame->addView(dial);
    char dialText[Velum_MiniDial::kValueTextSize];
    dial->valueText(dialText);
    EXPECT_LT(std::strlen(dialText), 256u);

    // Binding the same parameter to both handles puts its longest name into the pair readout
    // twice.
    auto* slider = new CDualSlider(CRect(0, 0, 100, 40), CRect(0, 0, 90, 10), CRect(5, 5, 85, 30), 4, 3, 3, &p, &p,
                                   nullptr, nullptr);
    f.frame->addView(slider);
    slider->updateReadout();
    EXPECT_EQ(f.frame->readout.size(), 255u);

    ParameterProperty& t = f.param("t", 0.0f, Halyard::kDisplayText);
    std::string thousand(1000, 'T');
    // The parameter gets a bare pointer, so the string must stay alive and unchanged while the
    // controls format it.
    t.userData = thousand.data();
    control->setParameter(&t);
    control->updateReadout();
    EXPECT_EQ(std::strlen(control->getReadoutText()), 127u);
    display->setParameter(&t);
    display->copyValueText(text, sizeof text);
    EXPECT_EQ(std::strlen(text), 255u);
}
