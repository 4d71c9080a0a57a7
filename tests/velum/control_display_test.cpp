/*
 * Checks the texts and the drawing of CParamDisplay, of Velum_ParamDisplay, which follows a
 * parameter, and of CTextLabel. Texts are read back through a caller's buffer. Drawing goes into a
 * context with its own bitmap, whose pixels are then read. Since glyph shapes depend on the font,
 * the text drawing test compares the first and last rows that carry ink, with a tolerance of a
 * pixel or two, and not exact images.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CParamDisplay.h"
#include "velum/Velum_ParamDisplay.h"

using namespace Velum;
using control_test::ControlFrame;

namespace {

// A context drawing into its own 1000 x 1000 bitmap, cleared to zero.
struct DisplayDraw : ::testing::Test {
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    ~DisplayDraw() override { ctx->forget(); }

    bool inked(int x, int y) const {
        const CColor c = ctx->getPixel(x, y);
        // A cleared canvas is zero in all four channels, so any other value means something was
        // drawn there.
        return c.alpha != 0 || c.red != 0 || c.green != 0 || c.blue != 0;
    }
    // First and last inked row inside the columns [x0, x1) and rows [y0, y1); -1 when none.
    std::pair<int, int> inkRows(int x0, int y0, int x1, int y1) const {
        int first = -1, last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inked(x, y)) {
                    if (first < 0) first = y;
                    last = y;
                    // Leaves the column loop alone: one inked pixel settles the row, and the
                    // search goes on with the next.
                    break;
                }
        return {first, last};
    }
    // The bitmap keeps earlier drawing, so a test that draws more than once has to wipe it in
    // between.
    void clear() { ctx->getCanvas()->clearToColor(0, 0, 0, 0); }
};

// The user pointer must be a zero-terminated string, which is appended to three times the value.
void threeTimes(float value, char* text, void* user) {
    std::snprintf(text, 256, "%g%s", value * 3, static_cast<const char*>(user));
}
// Gets no buffer size, so the text has to fit the caller's kTextSize buffer.
void plain(float, char* text) { std::strcpy(text, "plain"); }

}  // namespace

TEST(ParamDisplayText, DefaultFormatAndConverters) {
    auto* d = new CParamDisplay(CRect(0, 0, 50, 20), nullptr, 0);
    char text[CParamDisplay::kTextSize];
    struct Case {
        float value;
        const char* expected;
    } cases[] = {{0.5f, "0.50"}, {3.0f, "3.00"}, {-0.125f, "-0.12"}};
    // -0.125 is exact in binary and lies midway between two texts; the expected one ends in the
    // even digit, -0.12.
    for (const Case& c : cases) {
        d->setValue(c.value);
        d->valueText(text);
        EXPECT_STREQ(text, c.expected);
    }
    d->setStringConvert(plain);
    d->valueText(text);
    EXPECT_STREQ(text, "plain");
    static char suffix[] = "x";
    d->setStringConvertWithUser(threeTimes, suffix);  // takes precedence
    // 2.0 times 3 with the suffix "x" gives "6x", which shows that the user pointer reached the
    // converter although plain is still set.
    d->setValue(2.0f);
    d->valueText(text);
    EXPECT_STREQ(text, "6x");
    d->forget();
}

TEST_F(DisplayDraw, NoDrawStyleDrawsNothingAndStartsClean) {
    auto* hidden = new CParamDisplay(CRect(10, 10, 60, 30), nullptr, kParamDisplayNoDraw);
    auto* shown = new CParamDisplay(CRect(10, 10, 60, 30), nullptr, 0);
    // A display that never draws would otherwise ask for a redraw it cannot satisfy.
    EXPECT_FALSE(hidden->isDirty());
    EXPECT_TRUE(shown->isDirty());
    hidden->draw(ctx);
    EXPECT_EQ(inkRows(0, 0, 100, 100).first, -1);
    shown->draw(ctx);
    EXPECT_NEAR(inkRows(0, 0, 100, 100).first, 10, 1);  // the frame line straddles the edge
    EXPECT_FALSE(shown->isDirty());
    hidden->forget();
    shown->forget();
}

TEST_F(DisplayDraw, FrameAndBevelStyles) {
    const CColor back(0, 0, 255, 255);
    const CColor edge(255, 0, 0, 255);
    struct Case {
        int32_t style;
        bool redTop;     // top edge row carries the frame colour
        // The third case sets both bevel bits and expects the sunken look, with the frame colour
        // at the lower right. The raised bevel alone puts it at the top left.
        bool redBottom;  // bottom-right carries it
    } cases[] = {{0, true, true},
                 {kParamDisplayNoFrame | kParamDisplayNoText, false, false},
                 {kParamDisplaySunkenBevel | kParamDisplayRaisedBevel | kParamDisplayNoText, false, true},
                 {kParamDisplayRaisedBevel | kParamDisplayNoText, true, false}};
    for (const Case& c : cases) {
        // The cases share one context, so red left by the case before would be found again.
        clear();
        auto* d = new CParamDisplay(CRect(10, 10, 60, 30), nullptr, c.style);
        d->setBackColor(back);
        d->setFrameColor(edge);
        d->draw(ctx);
        // Lines straddle pixel edges: look one pixel either side of the edge.
        auto red = [&](int x, int y, int dx, int dy) {
            // The fill has no red, so red here comes from the frame colour. The limit of 100 also
            // accepts a line that is spread over two pixels and gives each about half its
            // strength.
            for (int i = -1; i <= 1; ++i)
                if (ctx->getPixel(x + i * dx, y + i * dy).red > 100) return true;
            return false;
        };
        EXPECT_EQ(red(30, 10, 0, 1), c.redTop) << c.style;
        // The right edge at x 60 stands for the lower-right pair; the samples are taken at x 58 to
        // 60.
        EXPECT_EQ(red(59, 20, 1, 0), c.redBottom) << c.style;
        EXPECT_GT(ctx->getPixel(30, 20).blue, 200) << c.style;  // the fill
        d->forget();
    }
}

TEST(ParamDisplayBound, ValueAndUnitTextsFollowTheParameter) {
    ControlFrame f;
    ParameterProperty& p = f.param("Out", 0.0f, Halyard::kDisplayGain);
    // Leaves room for a gain above 1: 20 * log10(0.5) is -6.02 dB and 20 * log10(2) is +6.02 dB.
    p.setMax(2.0f);
    p.setValue(0.5f);
    auto* d = new Velum_ParamDisplay(CRect(0, 0, 80, 40), nullptr, 0);
    f.frame->addView(d);
    char text[256];
    d->setParameter(&p);
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, "-6.02dB");
    p.setValue(2.0f);
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, "+6.02dB");
    EXPECT_TRUE(d->isDirty());

    d->setTwoLine(true);
    // Written again after the switch, so the text is asked for with the new setting in force. The
    // unit then leaves the value text.
    p.setValue(0.5f);
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, "-6.02");
    d->setTwoLine(false);
    d->setShowUnit(false);
    d->setShowDecimals(false);
    p.setValue(0.5f);
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, "-6");

    ParameterProperty& t = f.param("Name", 0.0f, Halyard::kDisplayText);
    // The percent sign and the bytes outside ASCII must arrive as they are, so the text may not be
    // used as a format string.
    char preset[] = "My \x01\xfe preset 100%";
    t.userData = preset;
    d->setParameter(&t);
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, preset);
    EXPECT_EQ(p.getListenerCount(), 1);  // the old parameter was left
    std::string longText(1000, 'q');
    t.userData = longText.data();
    // The value does not matter for a text parameter; the write tells the display to fetch the new
    // text. Of the 1000 characters, 255 fit the buffer beside the terminator.
    t.setValue(0.0f);
    d->copyValueText(text, 256);
    EXPECT_EQ(std::string(text), std::string(255, 'q'));
}

TEST_F(DisplayDraw, TwoLineDrawsValueHalfAFontHigherAndUnitHalfLower) {
    ControlFrame f;
    ParameterProperty& p = f.param("Out", 0.0f, Halyard::kDisplayDecibels);
    p.setMin(-60.0f);
    p.setValue(-6.0f);
    auto* d = new Velum_ParamDisplay(CRect(100, 100, 300, 200), nullptr, 0);
    // Keeps the background and frame out of the picture, so the inked rows belong to the text.
    d->setTransparency(true);
    d->setFont(getDefaultFontDesc(), 20);
    d->setParameter(&p);
    d->draw(ctx);
    const auto single = inkRows(100, 100, 300, 200);
    // Fails early if nothing was drawn (-1) or if ink touches the top edge, since either would
    // make the comparison below meaningless.
    ASSERT_GT(single.first, 100);

    clear();
    d->setTwoLine(true);
    p.setValue(-6.0f);
    d->draw(ctx);
    const auto both = inkRows(100, 100, 300, 200);
    // Half of the font size 20 is 10, so the value line moves up by 10 rows and the unit line down
    // by 10.
    EXPECT_NEAR(both.first, single.first - 10, 1);
    EXPECT_NEAR(both.second, single.second + 10, 2);
    // Nothing between the two lines' ink where a single line would sit.
    const int middle = (single.first + single.second) / 2;
    EXPECT_EQ(inkRows(100, middle, 300, middle + 1).first, -1);
    d->forget();
}

TEST(TextLabel, GrowsToTwiceALongerText) {
    auto* label = new CTextLabel(CRect(0, 0, 50, 20), "short", nullptr, 0);
    // The capacity counts characters without the terminator: 255 fit as they are, as the next text
    // shows.
    EXPECT_EQ(label->getCapacity(), 255);
    EXPECT_STREQ(label->getText(), "short");
    label->setText(std::string(255, 'a').c_str());
    EXPECT_EQ(label->getCapacity(), 255);
    label->setText(std::string(300, 'b').c_str());
    // A text of 300 does not fit 255, so room is made for 2 * 300 = 600. The 600 characters that
    // follow fill it exactly without growing it again.
    EXPECT_EQ(label->getCapacity(), 600);
    label->setText(std::string(600, 'c').c_str());
    EXPECT_EQ(label->getCapacity(), 600);
    EXPECT_EQ(std::string(label->getText()), std::string(600, 'c'));
    // Null leaves the text as it was.
    label->setText(nullptr);
    EXPECT_EQ(std::strlen(label->getText()), 600u);

    auto* copy = static_cast<CTextLabel*>(label->newCopy());
    label->forget();
    // Read after the original is gone, so the copy must own its text and not share the buffer.
    EXPECT_EQ(std::string(copy->getText()), std::string(600, 'c'));
    EXPECT_TRUE(copy->isTypeOf("CParamDisplay"));
    EXPECT_STREQ(copy->getClassName(), "CTextLabel");
    copy->forget();
}

TEST(ParamDisplayBound, BuiltFromALabelRecord) {
    ControlFrame f;
    ParameterProperty& p = f.param("Out", 0.0f, Halyard::kDisplayGain);
    ParameterProperty& show = f.param("show", 0.0f, Halyard::kDisplaySwitch);
    p.setMax(2.0f);
    // Set before the display is built, so the first text has to come from the parameter's current
    // value.
    p.setValue(0.5f);
    Velum_Label::CInfo info;
    info.size = CRect(0, 0, 60, 30);
    info.parameter = &p;
    // This parameter stands at 0, which hides the display until it is set to 1 below.
    info.visibilityParameter = &show;
    info.twoLine = true;
    info.fontSize = 14;
    info.horiAlign = 0;
    auto* d = new Velum_ParamDisplay(info);
    f.frame->addView(d);
    char text[256];
    d->copyValueText(text, 256);
    EXPECT_STREQ(text, "-6.02");   // the unit goes on the second line
    EXPECT_FALSE(d->isVisible());  // the display follows the visibility parameter
    show.setNormalized(1.0f);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->getMouseEnabled());
    // A display built from a record takes no mouse input: it is switched off for the mouse and its
    // area is empty too.
    EXPECT_TRUE(d->getMouseableArea().isEmpty());
    EXPECT_EQ(d->getFontSize(), 14);
    EXPECT_EQ(d->getHoriAlign(), 0);
    EXPECT_TRUE(d->getTransparency());
}
