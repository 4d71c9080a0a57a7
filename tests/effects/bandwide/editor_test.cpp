// The editor on a headless frame: the band display's axes, drags, hover and
// colours, the enabling by band count, the solo and mute controls and their road
// to the effect, the shared images and a copy outliving its original.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/bandwide/CFXBandwide.h"
#include "effects/bandwide/CFXBandwideEditor.h"
#include "effects/bandwide/CMBDisplay.h"
#include "effects/bandwide/CSoloMuteControl.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/recording_context.h"
#include "velum/Velum_AnimKnob.h"

namespace bandwide_test {
namespace {

using namespace Bandwide;
using Velum::CColor;
using Velum::CMBDisplay;
using Velum::CPoint;
using Velum::CRect;
using Velum::CSoloMuteControl;
using Velum::kLButton;
using Velum::kMButton;
using Velum::kRButton;
using Velum::kShift;

// The base fixture supplies the effect, the headless frame, the mouse calls and the log of host
// calls. Parameters are set on the effect, as a host would, and the editor has to follow.
class BandwideEditorTest : public editor_test::EditorFixture<CFXBandwide> {
protected:
    // The images are put in place before a test opens the editor, which loads them.
    void SetUp() override {
        EditorFixture::SetUp();
        serve({{"MiniDial.png", 15, 15 * 65}, {"Solo.png", 27, 40}, {"Mute.png", 27, 40}}, 700, 452);
    }
    CFXBandwideEditor* open() { return EditorFixture::open<CFXBandwideEditor>(); }
    void set(int32_t row, float v) { effect_->getParameter(row)->setValue(v); }
    float value(int32_t row) { return effect_->getParameter(row)->getValue(); }
    // Reads the effect's state and not the controls' own flags, so a click is checked at the far
    // end of its road.
    void flags(bool* mute, bool* solo) { effect_->getSoloMute(mute, solo); }
    // A left click at the middle of band k's solo (or mute) hit rectangle.
    void click(CFXBandwideEditor* editor, int k, bool solo) {
        // The rectangle is asked of the control, so the click stays on target if the layout moves.
        CSoloMuteControl* c = editor->getSoloMuteControl(k);
        const CRect& r = solo ? c->getSoloHitRect() : c->getMuteHitRect();
        press(c, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(BandwideEditorTest, DisplayAxesOnTheEditorsWidth) {
    CMBDisplay* display = open()->getBandDisplay();
    // The pixel figures below rest on this rectangle, 417 wide and 121 high, so a different size
    // stops the test here.
    ASSERT_EQ(display->getViewSize(), CRect(141, 113, 558, 234));
    struct Case {
        float hz, offset;
    };
    // Frequencies beyond the axis, 10 and 30000 Hz, are held at its ends. The scale is neither
    // linear nor purely logarithmic: the middle is 2299 Hz, where a logarithmic axis would have
    // about 742.
    for (const Case c : {Case{25, 0}, Case{80, 39.1f}, Case{250, 85.3f}, Case{1000, 155.8f}, Case{4000, 249.3f},
                         Case{8000, 308.5f}, Case{18000, 392.8f}, Case{22050, 417}, Case{10, 0}, Case{30000, 417}})
        EXPECT_NEAR(display->frequencyToX(c.hz) - 141.0f, c.offset, 0.05f) << c.hz;
    EXPECT_NEAR(display->xToFrequency(141), 25.0f, 1e-3f);
    EXPECT_NEAR(display->xToFrequency(141 + 417 * 0.25f), 376.8f, 0.05f);
    EXPECT_NEAR(display->xToFrequency(141 + 417 * 0.5f), 2299.0f, 0.5f);
    EXPECT_NEAR(display->xToFrequency(558), 22050.0f, 0.5f);
    EXPECT_NEAR(display->xToFrequency(display->frequencyToX(1000)), 1000.0f, 0.05f);
    // +24 dB at the top, 0 in the middle, -24 at the bottom.
    EXPECT_EQ(display->gainToY(24), 113.0f);
    // 48 dB over 121 px make about 2.52 px per dB, with 0 dB at (113 + 234) / 2.
    EXPECT_EQ(display->gainToY(0), 173.5f);
    EXPECT_EQ(display->gainToY(-24), 234.0f);
}

TEST_F(BandwideEditorTest, BandBoxesFollowTheParameters) {
    CFXBandwideEditor* editor = open();
    CMBDisplay* display = editor->getBandDisplay();
    set(kBandCount, 0);
    // The parameter counts from zero, so 0 means one band and 3 means four.
    EXPECT_EQ(display->getBandCount(), 1);
    EXPECT_EQ(display->getBandRect(0), CRect(141, 173.5, 558, 234)) << "one band spans the width";
    set(kBandCount, 2);
    set(kGain2, 12);
    // A box reaches from its gain line down to the bottom, between its two splits. 12 dB lies a
    // quarter of the height above the middle: 173.5 - 30.25 = 143.25. The handle adds 2 px on
    // either side of that line.
    const CRect& band2 = display->getBandRect(1);
    EXPECT_FLOAT_EQ(band2.left, display->frequencyToX(value(kSplitFreq1)));
    EXPECT_FLOAT_EQ(band2.right, display->frequencyToX(value(kSplitFreq2)));
    EXPECT_FLOAT_EQ(band2.top, 143.25);
    EXPECT_EQ(display->getHandleRect(1), CRect(band2.left, 141.25, band2.right, 145.25));
    EXPECT_EQ(display->getBandRect(2).right, 558) << "the last band reaches the right edge";
}

TEST_F(BandwideEditorTest, GainDragSnapsNearZeroUnlessShiftIsHeld) {
    CFXBandwideEditor* editor = open();
    CMBDisplay* display = editor->getBandDisplay();
    set(kBandCount, 0);
    // Emptied so that the first entry left is the start of this drag.
    log().clear();
    // The press sets the gain under the pointer: 37 px below the top.
    EXPECT_EQ(press(display, 300, 150), Velum::kMouseEventHandled);
    // Zero lies 60.5 px below the top, so 37 px down gives 23.5 / 60.5 of 24 dB, about 9.3 dB.
    EXPECT_NEAR(value(kGain1), (60.5f - 37.0f) / 60.5f * 24.0f, 1e-4f);
    EXPECT_EQ(frame()->cursor, 3);
    // A search from the end limited to position 0 can match only at the start, so this tests the
    // beginning of the text and leaves the value open.
    EXPECT_EQ(frame()->readout.rfind("Gain B1: ", 0), 0u) << frame()->readout;
    move(display, 300, 170, kLButton);  // 0.79 dB: snapped
    EXPECT_EQ(value(kGain1), 0.0f);
    // Shift starts a fine stretch from the pointer: 500 px move 25 px.
    move(display, 300, 150, kLButton | kShift);
    // A twentieth of the movement counts: 500 px become 25, so the pointer acts as if 62 px below
    // the top. That is about -0.6 dB, close to zero and yet kept.
    move(display, 300, 650, kLButton | kShift);
    EXPECT_NEAR(value(kGain1), (60.5f - 62.0f) / 60.5f * 24.0f, 1e-4f) << "fine, not snapped";
    release(display, 300, 650);
    EXPECT_EQ(display->getActiveParameter(), nullptr);
    // The host needs the whole drag as one gesture: a begin, the changes between and an end.
    ASSERT_GE(log().size(), 3u);
    EXPECT_EQ(log().front(), "host begin Gain1");
    EXPECT_EQ(log()[1].rfind("host perform Gain1", 0), 0u);
    EXPECT_EQ(log().back(), "host end Gain1");
}

TEST_F(BandwideEditorTest, SplitsTakeAnyButtonGainsOnlyTheLeftAndTheMiddleResets) {
    CFXBandwideEditor* editor = open();
    CMBDisplay* display = editor->getBandDisplay();
    set(kBandCount, 1);
    set(kGain2, 6);
    // Cut to a whole pixel; the press 2 px beside it shows that the line can be grabbed without
    // hitting it exactly.
    const double splitX = std::trunc(display->frequencyToX(value(kSplitFreq1)));
    // A right click on the split line grabs it and a move drags it.
    EXPECT_EQ(press(display, splitX + 2, 200, kRButton), Velum::kMouseEventHandled);
    EXPECT_EQ(display->getDragMode(), CMBDisplay::kDragSplit);
    EXPECT_EQ(display->getActiveParameter(), effect_->getParameter(kSplitFreq1));
    EXPECT_EQ(frame()->cursor, 2);
    move(display, splitX + 40, 200, kRButton);
    // The split goes to the pointer itself; the 2 px by which the press missed the line are not
    // carried along.
    EXPECT_NEAR(value(kSplitFreq1), display->xToFrequency(splitX + 40), 1.0f);
    release(display, splitX + 40, 200);
    // Inside band 2, a right click grabs nothing and a middle click resets its gain.
    const CRect band2 = display->getBandRect(1);
    const double inside = (band2.left + band2.right) / 2;
    EXPECT_EQ(press(display, inside, 200, kRButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(value(kGain2), 6.0f);
    // The middle button resets the gain at once and starts no drag, so the press is reported as
    // not handled and no parameter stays active.
    EXPECT_EQ(press(display, inside, 200, kMButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(value(kGain2), 0.0f);
    EXPECT_EQ(display->getActiveParameter(), nullptr);
}

TEST_F(BandwideEditorTest, HoverSetsTheCursorAndTheReadout) {
    CFXBandwideEditor* editor = open();
    CMBDisplay* display = editor->getBandDisplay();
    set(kBandCount, 1);
    const double splitX = std::trunc(display->frequencyToX(value(kSplitFreq1)));
    // Index 0 is band 1, whose box holds the x of 150 used below.
    const CRect handle = display->getHandleRect(0);
    struct Case {
        double x, y;
        int32_t cursor;
        const char* readoutStart;
    };
    // Both edges of the handle belong to it; a point further down inside the box gives the plain
    // cursor and no text.
    for (const Case c : {Case{splitX + 3, 200, 2, "Split Frequency 1: "}, Case{150, handle.top, 3, "Gain B1: "},
                         Case{150, handle.bottom, 3, "Gain B1: "}, Case{150, 220, 0, ""}}) {
        // A text left over beforehand shows whether the move really rewrites the readout, even
        // when it should become empty.
        frame()->readout = "stale";
        EXPECT_EQ(move(display, c.x, c.y), Velum::kMouseEventHandled);
        EXPECT_EQ(frame()->cursor, c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(frame()->readout.rfind(c.readoutStart, 0), 0u) << frame()->readout;
        // Any text begins with an empty one, so the empty readout needs an exact comparison.
        if (!*c.readoutStart) {
            EXPECT_EQ(frame()->readout, "");
        }
    }
    frame()->readout = "stale";
    CPoint away(0, 0);
    display->onMouseExited(away, 0);
    EXPECT_EQ(frame()->readout, "");
}

TEST_F(BandwideEditorTest, MutedBandsFillBlack) {
    CMBDisplay* display = open()->getBandDisplay();
    set(kBandCount, 1);
    drawing_test::RecordingContext context;
    // The mutes are handed to paint directly, so the drawing is tested without the effect's solo
    // and mute logic.
    const bool muted[kBands] = {true, false, false, false};
    display->paint(context, muted);
    // Only the rectangles are counted; whatever else the display draws is left aside.
    std::vector<drawing_test::Primitive> boxes;
    for (const auto& p : context.drawn)
        if (p.op == "rect") boxes.push_back(p);
    ASSERT_EQ(boxes.size(), 2u) << "one box per band in use";
    EXPECT_EQ(boxes[0].fill, CColor(0, 0, 0, 100));
    EXPECT_EQ(boxes[0].style, Velum::kDrawFilled);
    // Band 2 in its own colour, premultiplied by its alpha 130.
    EXPECT_EQ(boxes[1].fill, CColor(162 * 130 / 255, 194 * 130 / 255, 161 * 130 / 255, 100));
    const CRect& b = display->getBandRect(0);
    // The edges are moved to pixel centres inside the box: a left edge at 141 is drawn at 141.5.
    EXPECT_EQ(boxes[0].rect, CRect(std::floor(b.left) + 0.5, std::floor(b.top) + 0.5, std::floor(b.right) - 0.5,
                                   std::floor(b.bottom) - 0.5));
}

TEST_F(BandwideEditorTest, EnablingFollowsTheBandCount) {
    CFXBandwideEditor* editor = open();
    struct Case {
        float bandCount;
        int enabledBands;
        bool slope;
    };
    // The counts go from one band to four and back to two, so the controls are seen switching on
    // as well as off. The slope menu is off with a single band, which has no split to shape.
    for (const Case c : {Case{0, 1, false}, Case{3, 4, true}, Case{1, 2, true}}) {
        set(kBandCount, c.bandCount);
        for (int k = 0; k < kBands; ++k) {
            const bool on = k < c.enabledBands;
            EXPECT_EQ(editor->getSideDial(k)->getEnabled(), on) << c.bandCount << " band " << k;
            EXPECT_EQ(editor->getMidDial(k)->getEnabled(), on) << c.bandCount << " band " << k;
            EXPECT_EQ(editor->getSideText(k)->getEnabled(), on) << c.bandCount << " band " << k;
            EXPECT_EQ(editor->getMidText(k)->getEnabled(), on) << c.bandCount << " band " << k;
            EXPECT_EQ(editor->getSoloMuteControl(k)->getEnabled(), on) << c.bandCount << " band " << k;
        }
        EXPECT_EQ(editor->getSlopeMenu()->getEnabled(), c.slope) << c.bandCount;
    }
    // Dials in the wrong order would still enable correctly, so the first side dial and the last
    // mid dial are checked against their parameters.
    EXPECT_EQ(editor->getSideDial(0)->getParameter(), effect_->getParameter(kStLevel1));
    EXPECT_EQ(editor->getMidDial(3)->getParameter(), effect_->getParameter(kMnLevel4));
    EXPECT_EQ(editor->getSideDial(2)->getViewSize().left, 400) << "bands 3 and 4: mid left of side";
    EXPECT_EQ(editor->getMidText(2)->getViewSize(), CRect(358, 392, 418, 406));
}

TEST_F(BandwideEditorTest, DisabledReadoutsDrawDimmed) {
    CFXBandwideEditor* editor = open();
    // Painting into a fresh recorder must give exactly one text. The checked access makes an empty
    // recording fail instead of reading past its end.
    auto drawnText = [](auto* view) {
        drawing_test::RecordingContext context;
        view->paint(context);
        EXPECT_EQ(context.drawn.size(), 1u);
        return context.drawn.at(0);
    };
    set(kStLevel4, 2.0f);
    set(kBandCount, 3);
    const auto enabled = drawnText(editor->getSideText(3));
    EXPECT_EQ(enabled.font, CColor(250, 200, 60, 225));
    EXPECT_EQ(enabled.fontSize, 12);
    EXPECT_TRUE(enabled.useFontColor);
    EXPECT_EQ(enabled.text, editor->getSideText(3)->getText());
    EXPECT_FALSE(enabled.text.empty());
    set(kBandCount, 0);
    // With one band left, band 4's text keeps its colour and only the alpha drops, from 225 to 85.
    EXPECT_EQ(drawnText(editor->getSideText(3)).font, CColor(250, 200, 60, 85));
    const auto slope = drawnText(editor->getSlopeMenu());
    EXPECT_EQ(slope.font, CColor(250, 200, 60, 85));
    // The dimmed menu still shows the name of the slope that is set.
    EXPECT_EQ(slope.text, kSlopeNames[int(value(kSlope))]);
}

TEST_F(BandwideEditorTest, SoloMuteHitRectanglesAndBorders) {
    CFXBandwideEditor* editor = open();
    CSoloMuteControl* band1 = editor->getSoloMuteControl(0);
    // Two areas of 21 by 14 px with a gap of 3 px between them, which belongs to neither.
    EXPECT_EQ(band1->getMuteHitRect(), CRect(183, 245, 204, 259));
    EXPECT_EQ(band1->getSoloHitRect(), CRect(207, 245, 228, 259));
    struct Case {
        double x, y;
        bool mute, solo;
    };
    // The first four points miss: left of both areas, in the gap, right of both and above them.
    // The last two are the mute's top left and the solo's bottom right corner, which still count.
    for (const Case c : {Case{181, 250, false, false}, Case{205, 250, false, false}, Case{230, 250, false, false},
                         Case{195, 243, false, false}, Case{183, 245, true, false}, Case{228, 259, false, true}}) {
        // Clicks toggle, so each case must start from a cleared state. A press that hits neither
        // area is handled all the same.
        effect_->clearSoloMute();
        EXPECT_EQ(press(band1, c.x, c.y), Velum::kMouseEventHandled) << c.x << "," << c.y;
        bool mute[kBands], solo[kBands];
        flags(mute, solo);
        EXPECT_EQ(mute[0] && !solo[0], c.mute) << c.x << "," << c.y;
        EXPECT_EQ(solo[0], c.solo) << c.x << "," << c.y;
    }
    move(band1, 190, 250);
    EXPECT_EQ(frame()->readout, "Mute Band");
    move(band1, 215, 250);
    EXPECT_EQ(frame()->readout, "Solo Band");
    move(band1, 205, 250);
    EXPECT_EQ(frame()->readout, "");
}

TEST_F(BandwideEditorTest, AChangeFadesOverThirteenRedraws) {
    CFXBandwideEditor* editor = open();
    CSoloMuteControl* c = editor->getSoloMuteControl(1);
    click(editor, 1, false);
    ASSERT_TRUE(c->muteOn);
    // Each redraw adds 20: twelve give 240, and the thirteenth would give 260 but is held at 255.
    // The control stays dirty meanwhile, which is what asks for the next redraw.
    for (int i = 0; i < 12; ++i) draw(c);
    EXPECT_EQ(c->getMuteAlpha(), 240);
    EXPECT_TRUE(c->isDirty());
    draw(c);
    EXPECT_EQ(c->getMuteAlpha(), 255);
    // One more redraw finds nothing left to fade and leaves the control clean.
    draw(c);
    EXPECT_FALSE(c->isDirty()) << "the fade is over";
}

TEST_F(BandwideEditorTest, SoloingABandMutesTheOthersAndReleasingRestores) {
    CFXBandwideEditor* editor = open();
    set(kBandCount, 3);
    // This mute comes before any solo, so it must be told apart from the mutes that a solo brings.
    click(editor, 3, false);  // the user's own mute of band 4
    click(editor, 1, true);
    bool mute[kBands], solo[kBands];
    flags(mute, solo);
    EXPECT_TRUE(solo[1]);
    for (int k : {0, 2, 3}) {
        EXPECT_TRUE(mute[k]) << k;
        EXPECT_TRUE(editor->getSoloMuteControl(k)->muteOn) << "the editor shows the effect's state " << k;
    }
    // Band 1 turns black in the display, band 2 keeps its colour.
    CMBDisplay* display = editor->getBandDisplay();
    // The state must also reach the picture: (160, 211) lies in band 1's box, and the second point
    // near the bottom of band 2's.
    Velum::CDrawContext* context = draw(display);
    const CColor muted = context->getPixel(160, 211);
    EXPECT_EQ(muted.red, 0);
    EXPECT_GT(muted.alpha, 0);
    const CRect band2 = display->getBandRect(1);
    EXPECT_GT(context->getPixel(std::floor((band2.left + band2.right) / 2) + 0.3, 228).green, 0);

    // Band 3's mute half while 2 is soloed solos 3 as well.
    click(editor, 2, false);
    flags(mute, solo);
    EXPECT_TRUE(solo[2]);
    EXPECT_FALSE(mute[2]);
    EXPECT_TRUE(editor->getSoloMuteControl(2)->soloOn);
    // The solos are released one by one; the user's mutes may return only with the last of them.
    click(editor, 2, true);
    click(editor, 1, true);  // the last solo goes: the user's mutes come back
    flags(mute, solo);
    for (int k = 0; k < kBands; ++k) {
        EXPECT_FALSE(solo[k]) << k;
        EXPECT_EQ(mute[k], k == 3) << k;
        EXPECT_EQ(editor->getSoloMuteControl(k)->muteOn, k == 3) << k;
    }
}

TEST_F(BandwideEditorTest, TheMenuClearsAllAndTheBandMenuClearsToo) {
    CFXBandwideEditor* editor = open();
    CSoloMuteControl* c = editor->getSoloMuteControl(0);
    click(editor, 0, true);
    click(editor, 2, false);
    bool mute[kBands], solo[kBands];
    // The answer has to be set before the press, because the menu opens and closes within it.
    qor_platform::scriptMenuDismiss();
    EXPECT_EQ(press(c, 200, 250, kRButton), Velum::kMouseEventHandled);
    flags(mute, solo);
    EXPECT_TRUE(solo[0]) << "a dismissed menu changes nothing";
    qor_platform::scriptMenuChoice(0);
    press(c, 200, 250, kRButton);
    const auto menus = qor_platform::trackedMenus();
    // Both right clicks opened a menu, the dismissed one included, so two are on record.
    ASSERT_EQ(menus.size(), 2u);
    ASSERT_EQ(menus.back().items.size(), 1u);
    EXPECT_EQ(menus.back().items[0].text, u"Unmute/Unsolo All");
    flags(mute, solo);
    for (int k = 0; k < kBands; ++k) {
        EXPECT_FALSE(mute[k] || solo[k]) << k;
        EXPECT_FALSE(editor->getSoloMuteControl(k)->soloOn || editor->getSoloMuteControl(k)->muteOn) << k;
    }
    // Any band-menu choice clears the state, even the count already set.
    click(editor, 1, true);
    // Choosing the count already in force changes no parameter, so the clearing has to come from
    // the menu choice itself.
    qor_platform::scriptMenuChoice(UINT(value(kBandCount)));
    press(editor->getBandMenu(), 280, 90);
    flags(mute, solo);
    EXPECT_FALSE(solo[1]);
    // A host change of the count only changes the enabling.
    click(editor, 0, true);
    set(kBandCount, 1);
    // The solo of band 1 survives, since this change came through the parameter and not the menu.
    flags(mute, solo);
    EXPECT_TRUE(solo[0]);
    EXPECT_FALSE(editor->getSoloMuteControl(3)->getEnabled());
}

TEST_F(BandwideEditorTest, ADisabledControlReleasesItsSoloAndShowsNeither) {
    CFXBandwideEditor* editor = open();
    // Soloed while its control is still enabled; the count then drops to one band with the solo
    // still standing.
    click(editor, 3, true);
    set(kBandCount, 0);
    CSoloMuteControl* c = editor->getSoloMuteControl(3);
    ASSERT_FALSE(c->getEnabled());
    // On a disabled control the click can still release the solo, which otherwise would keep band
    // 1 muted.
    click(editor, 3, true);
    bool mute[kBands], solo[kBands];
    flags(mute, solo);
    EXPECT_FALSE(solo[3]);
    EXPECT_FALSE(mute[0]) << "the released solo restores band 1";
    EXPECT_FALSE(c->soloOn);
    EXPECT_FALSE(c->muteOn);
}

TEST_F(BandwideEditorTest, TwoInstancesShareTheImages) {
    // The helper gets a maker of effects and, for each image, the shared pointer with the name of
    // its resource.
    shell_test::expectImagesSharedUntilTheLastEditorGoes(
        [] { return std::make_unique<CFXBandwide>(); },
        {{&gMiniDialImage, "MiniDial.png"}, {&gSoloImage, "Solo.png"}, {&gMuteImage, "Mute.png"}});
}

TEST_F(BandwideEditorTest, ACopyPointsAtItsOwnChildrenAndOutlivesItsOriginal) {
    CFXBandwideEditor* editor = open();
    const int references = gSoloImage->getNbReference();
    // The original here is itself a copy of the open editor, so it can be let go while the fixture
    // keeps its own.
    auto* original = static_cast<CFXBandwideEditor*>(editor->newCopy());
    ASSERT_NE(original, nullptr);
    auto* copy = static_cast<CFXBandwideEditor*>(original->newCopy());
    EXPECT_EQ(gSoloImage->getNbReference(), references + 2) << "each copy takes its own reference";
    EXPECT_STREQ(copy->getClassName(), "CFXBandwideEditor");
    EXPECT_EQ(copy->getViewSize(), editor->getViewSize());
    EXPECT_EQ(copy->getNbViews(), editor->getNbViews());
    for (int k = 0; k < kBands; ++k) {
        // The accessors must lead to new controls that are children of the copy; pointers carried
        // over from the original would dangle once it is gone.
        EXPECT_NE(copy->getSoloMuteControl(k), original->getSoloMuteControl(k));
        EXPECT_TRUE(copy->isChild(copy->getSoloMuteControl(k))) << k;
        EXPECT_TRUE(copy->isChild(copy->getSideText(k))) << k;
    }
    EXPECT_TRUE(copy->isChild(copy->getBandDisplay()));
    // Gives back just the one reference this editor took on the image.
    original->forget();
    EXPECT_EQ(gSoloImage->getNbReference(), references + 1);
    // The copy works on after its original went.
    set(kBandCount, 0);
    draw(copy);
    // The parameter change still reaches the copy: with one band, band 3's dial goes off.
    EXPECT_FALSE(copy->getSideDial(2)->getEnabled());
    copy->forget();
    EXPECT_EQ(gSoloImage->getNbReference(), references);
}

// A host thread loading chunks and moving the band count while the GUI draws.
TEST_F(BandwideEditorTest, ChunkLoadsOnAHostThreadDuringRedraws) {
    CFXBandwideEditor* editor = open();
    // The host's side steps through all four band counts while the GUI side draws and clicks, on
    // even rounds a solo and on odd ones a mute, also on bands switched off at that moment.
    whileAHostThreadLoadsChunks(
        200, [&](int i) { effect_->getParameter(kBandCount)->setValue(float(i % 4)); },
        [&](int i) {
            draw(editor);
            click(editor, i % 4, i % 2 == 0);
        });
    // Which count came last is left open, so it is read back: after one more draw, a count of n
    // must have bands 0 to n enabled and the rest off.
    draw(editor);
    const int n = int(value(kBandCount));
    for (int k = 0; k < kBands; ++k) EXPECT_EQ(editor->getSoloMuteControl(k)->getEnabled(), k <= n) << k;
}

}  // namespace
}  // namespace bandwide_test
