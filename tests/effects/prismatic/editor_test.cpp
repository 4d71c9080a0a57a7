// The Prismatic editor on a headless frame: the main bar's buttons and what they
// show, the animation and glow of the bar and the morph-mix button, the morph
// and recorder buttons, the FFT-size row, the refresh from the audio thread, the
// preset message, the shared images and editors opened while other threads work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/prismatic/CEnvelopeDisplay.h"
#include "effects/prismatic/CEnvelopeDisplayContainer.h"
#include "effects/prismatic/CFFTEditor.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/CLFODisplay.h"
#include "effects/prismatic/CMorphController.h"
#include "effects/prismatic/CPrismaticMainBar.h"
#include "effects/prismatic/PrismaticResources.h"
#include "prismatic_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "velum/CBitmap.h"
#include "velum/COptionMenu.h"
#include "velum/CTimerObject.h"
#include "velum/Velum_AnimKnob.h"
#include "widget_fixture.h"
#include "win32/menu.h"

namespace prismatic_test {
namespace {

using Velum::CPoint;
using Velum::CRect;

// The module's six pictures at the sizes its pack holds.
const editor_test::Picture kPictures[] = {
    {"DialFilmstrip.png", 40, 40 * 128}, {"ButtonbarDisplay.png", 250, 150},       {"ButtonRecord.png", 46, 52},
    {"ButtonOnOffSymbol.png", 46, 52},   {"ButtonbarDisplayOverlay.png", 250, 25}, {"ButtonXYController.png", 46, 52},
};
// Holds the addresses of the global image pointers, so a test sees what a slot holds at that
// moment: an image while an editor lives, null once the last editor is gone. The order is that of
// kPictures.
Velum::CBitmap** const kSlots[] = {&gDialFilmstripImage,     &gButtonbarDisplayImage,        &gButtonRecordImage,
                                   &gButtonOnOffSymbolImage, &gButtonbarDisplayOverlayImage, &gButtonXYControllerImage};

// A picture whose alpha-blended draws are logged, with the context's draw mode.
class LoggingBitmap : public Velum::CBitmap {
public:
    // One logged draw. alpha is an int because gtest prints a uint8_t as a character, and mode is
    // the context's draw mode at the moment of the call, before the caller can change it back.
    struct Blend {
        CRect rect;
        CPoint offset;
        int alpha;
        int32_t mode;
    };
    // The size of ButtonbarDisplay.png: 250 wide and, at 25 pixels an image, six images high.
    LoggingBitmap() : CBitmap(250, 150) {}
    // Logs and does not call the base class, so no pixel is drawn. The tests index blends by call
    // order, which is why they clear it before the redraw they examine.
    void drawAlphaBlend(Velum::CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha) override {
        blends.push_back({rect, offset, alpha, context->getDrawMode()});
    }
    std::vector<Blend> blends;
};

// Keeps one effect and at most one editor. Tests that call openEditor() get an editor in a window
// and an empty message log; the others build effect_ and editor_ themselves, and TearDown()
// releases whatever editor_ still points to.
class PrismaticEditorTest : public editor_test::EditorFixture<CFXPrismatic1> {
protected:
    // The pictures are served before a test can create an editor, because creating the first
    // editor is what reads them.
    void SetUp() override {
        EditorFixture::SetUp();
        serve({kPictures[0], kPictures[1], kPictures[2], kPictures[3], kPictures[4], kPictures[5]}, 700, 466);
    }
    // The fixture's own reference to the editor goes first, then the base class takes down the
    // rest, and the timer clients are cleared last. editor_ is null when closeEditor() has already
    // run, so the reference is not given back twice.
    void TearDown() override {
        if (editor_) editor_->forget();
        editor_ = nullptr;
        EditorFixture::TearDown();
        Velum::clearTimerClients(true);
    }
    // The editor in a window whose first view logs the frame's messages.
    CFXPrismatic1Editor* openEditor() {
        // An effect that already exists is kept, so closing and reopening shows the same effect
        // again with its state.
        if (!effect_) effect_ = std::make_unique<CFXPrismatic1>();
        editor_ = static_cast<CFXPrismatic1Editor*>(effect_->createEditor());
        // This extra reference keeps editor_ valid when the window goes away. closeEditor() or
        // TearDown() must give it back.
        editor_->remember();
        window_.emplace(size_);
        frame()->addView(new MessageLog(messages_));
        shell_test::openEditorIn(frame(), editor_, size_);
        // Messages sent while the editor opens are dropped, so a test sees only those it causes
        // itself.
        messages_.clear();
        return editor_;
    }
    // The window is destroyed while the fixture still holds its reference, so editor_ stays valid
    // up to the forget() that follows.
    void closeEditor() {
        editor_->clearOpened();
        window_.reset();
        editor_->forget();
        editor_ = nullptr;
    }
    // A click at the centre of main-bar button k (0..5), in editor coordinates.
    void clickBar(int k) { press(editor_->getMainBar(), 151 + 5 + 40 * k + 20, 307 + 13); }
    // Returns the index of the curve whose controls are visible, or -1 if there is none. It also
    // fails the running test if a curve shows only some of its seven views or if two curves show
    // at once; in that second case it returns the later one.
    int visibleCurve() const {
        int shown = -1;
        for (int c = 0; c < kCurveCount; ++c) {
            const auto& v = editor_->getCurveViews(c);
            int visible = 0;
            for (Velum::CView* view : {v.hpKnob, v.hpText, v.lpKnob, v.lpText, v.sweepKnob, v.sweepText, v.slopeDial})
                visible += view->isVisible();
            EXPECT_TRUE(visible == 0 || visible == 7) << "curve " << c << " shows " << visible << " of 7 views";
            if (visible) {
                EXPECT_EQ(shown, -1) << "two curves shown";
                shown = c;
            }
        }
        return shown;
    }
    // "1" per button that is on, "0" per button that is off.
    std::string barState() const {
        // Button 0 is the leftmost character, so "001010" means that buttons 2 and 4 are on: curve
        // 2 with the envelope page open.
        std::string on;
        for (int k = 0; k < CPrismaticMainBar::kButtons; ++k) on += editor_->getMainBar()->isOn(k) ? '1' : '0';
        return on;
    }
    // EXPECT_EQ on two const char* compares addresses, not text, so tests match the very constant
    // that was sent. Null stands for no message since the last clear.
    const char* lastMessage() const { return messages_.empty() ? nullptr : messages_.back(); }

    CFXPrismatic1Editor* editor_ = nullptr;
    std::vector<const char*> messages_;
};

// Checks positions in editor coordinates and that each curve's controls are bound to the effect's
// own parameter objects. The bar takes clicks in a smaller area than it draws: it starts at (151,
// 307), its mouseable area 5 pixels further in at (156, 312).
TEST_F(PrismaticEditorTest, BuildsItsViewsInPlace) {
    CFXPrismatic1Editor* editor = openEditor();
    EXPECT_EQ(editor->getFFTEditor()->getViewSize(), CRect(140, 66, 560, 295));
    EXPECT_EQ(editor->getMainBar()->getViewSize(), CRect(151, 307, 401, 332));
    EXPECT_EQ(editor->getMainBar()->getMouseableArea(), CRect(156, 312, 395, 324));
    EXPECT_EQ(editor->getMainBar()->getTag(), kMainBarTag);
    EXPECT_EQ(editor->getRecordButton()->getMouseableArea(), CRect(478, 401, 517, 413));
    EXPECT_EQ(editor->getMorphLFOButton()->getParameter(), effect_->getParameter(kMorphEnable));
    EXPECT_EQ(editor->getMorphPad()->getViewSize(), CRect(475, 307, 560, 392));
    for (int c = 0; c < kCurveCount; ++c) {
        const auto& v = editor->getCurveViews(c);
        EXPECT_EQ(static_cast<Velum::CControl*>(v.hpKnob)->getParameter(),
                  effect_->getParameter(curveRow(c, kCurveHPFrequency)));
        EXPECT_EQ(static_cast<Velum::CControl*>(v.lpKnob)->getParameter(),
                  effect_->getParameter(curveRow(c, kCurveLPFrequency)));
        EXPECT_EQ(v.sweepText->getViewSize(), CRect(308, 384, 368, 398));
        EXPECT_EQ(v.slopeDial->getViewSize(), CRect(215, 343, 255, 383)) << "one 40 x 40 frame of 128";
        EXPECT_EQ(static_cast<Velum::CControl*>(v.slopeDial)->getParameter(),
                  effect_->getParameter(curveRow(c, kCurveSlope)));
    }
    Velum::COptionMenu* speed = editor->getMorphSpeedMenu();
    // 33 entries at 11 per column fill three columns. The last entry's tag is 32, its index in the
    // note value list.
    ASSERT_EQ(speed->getEntryCount(), 33);
    EXPECT_EQ(speed->getItemsPerColumn(), 11);
    EXPECT_STREQ(speed->getEntry(0)->getTitle(), prismaticNoteValues()[0].text);
    EXPECT_EQ(speed->getEntry(32)->getTag(), 32);
    // A null last argument makes no knob and returns null.
    EXPECT_EQ(editor->addDialKnob(0, 0, nullptr), nullptr);
}

// Buttons 0 to 3 exclude one another and choose the curve; buttons 4 and 5 open the envelope and
// LFO pages, exclude one another and close on a second click.
TEST_F(PrismaticEditorTest, MainBarSelectsCurvesAndPages) {
    CFXPrismatic1Editor* editor = openEditor();
    struct Step {
        int click;  // button 0..5; -1 a click between the hit rectangles
        const char* on;
        // While either page is open the FFT editor is hidden and its active index is 5. Closing
        // the page brings the index back to the curve's.
        int eqMode, shownCurve, fftPage;
        bool envelopes, lfos;
    };
    // The steps build on one another, so their order matters. The fifth row clicks button 5 while
    // the LFO page is open: the page closes and the active index goes from 5 back to curve 1.
    const Step steps[] = {
        {2, "001000", 2, 2, 2, false, false}, {4, "001010", 2, 2, 5, true, false},
        {5, "001001", 2, 2, 5, false, true},  {1, "010001", 1, 1, 5, false, true},  // curve buttons keep the pages
        {5, "010000", 1, 1, 1, false, false}, {4, "010010", 1, 1, 5, true, false},
        {4, "010000", 1, 1, 1, false, false}, {3, "000100", 3, 3, 3, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "button " << s.click);
        messages_.clear();
        clickBar(s.click);
        EXPECT_EQ(barState(), s.on);
        EXPECT_EQ(effect_->getEQMode(), s.eqMode);
        EXPECT_EQ(visibleCurve(), s.shownCurve);
        EXPECT_EQ(editor->getFFTEditor()->getActiveIndex(), s.fftPage);
        EXPECT_EQ(editor->getFFTEditor()->isVisible(), s.fftPage < 4);
        EXPECT_EQ(editor->getEnvelopePage()->isVisible(), s.envelopes);
        EXPECT_EQ(editor->getLFOPanel()->isVisible(), s.lfos);
        // The last message names the curve even when a page button was clicked, so a click on
        // button 4 with curve 2 on ends with the message for curve 2.
        EXPECT_EQ(lastMessage(), kOnActiveFFTChangedTo[s.eqMode]);
    }

    // Between two hit rectangles, above and below them: nothing changes, nobody hears.
    messages_.clear();
    // Buttons are 39 wide at a pitch of 40: button 0 ends at 195 and button 1 starts at 196, so x
    // = 195.5 hits neither. The other two points, at y = 310 and y = 330, miss the rows from 312
    // to 324.
    for (const CPoint& p : {CPoint(151 + 44.5, 320), CPoint(200, 307 + 3), CPoint(200, 307 + 23)}) {
        press(editor->getMainBar(), p.x, p.y);
        EXPECT_EQ(barState(), steps[7].on);
    }
    EXPECT_TRUE(messages_.empty());

    // No curve button on: as for curve 1.
    for (int c = 0; c < 4; ++c) editor->getMainBar()->setOn(c, false);
    // The buttons were switched off without a click, so the test calls valueChanged() itself to
    // make the editor read the bar.
    editor->valueChanged(editor->getMainBar());
    EXPECT_EQ(effect_->getEQMode(), 0);
    EXPECT_EQ(visibleCurve(), 0);
    EXPECT_EQ(editor->getFFTEditor()->getActiveIndex(), 0);
    EXPECT_EQ(lastMessage(), kOnActiveFFTChangedTo[0]);
}

// Does not use openEditor(), because that would already open the editor in a window. The curve
// controls are checked between creation and opening, when all are visible; opening applies the bar
// and leaves only the curve of the effect's EQ mode.
TEST_F(PrismaticEditorTest, AllCurvesShowUntilTheBarIsFirstApplied) {
    effect_ = std::make_unique<CFXPrismatic1>();
    editor_ = static_cast<CFXPrismatic1Editor*>(effect_->createEditor());
    editor_->remember();
    for (int c = 0; c < kCurveCount; ++c) EXPECT_TRUE(editor_->getCurveViews(c).slopeDial->isVisible()) << c;
    window_.emplace(size_);
    shell_test::openEditorIn(frame(), editor_, size_);
    EXPECT_EQ(visibleCurve(), effect_->getEQMode());
}

// The bar on its own, its background and overlay logged.
class MainBarDrawTest : public PrismaticEditorTest {
protected:
    // Puts a logging bitmap into the global overlay slot, since the bar reads its overlay from
    // there, while the background is handed over in the info.
    void SetUp() override {
        PrismaticEditorTest::SetUp();
        background_ = new LoggingBitmap;
        overlay_ = new LoggingBitmap;
        // What the slot held before, which may be null since no editor is opened here, goes back
        // in TearDown().
        savedOverlay_ = gButtonbarDisplayOverlayImage;
        gButtonbarDisplayOverlayImage = overlay_;
        Velum::Velum_ButtonBar::CInfo info;
        info.size = CRect(151, 307, 401, 332);
        info.bitmap = background_;
        info.buttonCount = 6;
        info.heightOfOneImage = 25;
        info.fade = true;
        bar_ = new CPrismaticMainBar(info);
        bar_->setMouseableArea(CRect(156, 312, 395, 324));
        target_->setSize(700, 466);
    }
    // The bar goes before the pictures it draws from, and the slot gets its old value back before
    // overlay_ is released, so the global does not keep a pointer to a bitmap given back.
    void TearDown() override {
        bar_->forget();
        gButtonbarDisplayOverlayImage = savedOverlay_;
        overlay_->forget();
        background_->forget();
        PrismaticEditorTest::TearDown();
    }
    // Redraws until the bar stops asking; each redraw's fade level of button k.
    std::vector<int> redrawsOf(int k) {
        std::vector<int> levels;
        // Marking the bar dirty forces at least one draw. A draw moves the fade one step and
        // leaves the bar dirty while a button is still fading.
        bar_->setDirty(true);
        // The limit of 20 stops a bar that keeps asking for redraws from hanging the test; a full
        // fade takes six.
        while (bar_->isDirty() && levels.size() < 20) {
            draw(bar_);
            levels.push_back(bar_->button(k).fade);
        }
        return levels;
    }

    LoggingBitmap* background_ = nullptr;
    LoggingBitmap* overlay_ = nullptr;
    Velum::CBitmap* savedOverlay_ = nullptr;
    CPrismaticMainBar* bar_ = nullptr;
};

// Each redraw moves the fade by 50 and stops at the ends: 250 + 50 is held at 255, and on the way
// down 5 - 50 is held at 0. Both directions therefore take six redraws.
TEST_F(MainBarDrawTest, ButtonsFadeInAndOutInSixRedrawsAndThenRest) {
    bar_->press(1);
    const std::vector<int> lit = {50, 100, 150, 200, 250, 255};
    EXPECT_EQ(redrawsOf(1), lit);
    EXPECT_EQ(bar_->button(0).fade, 0) << "curve 1 went dark alongside: 205, 155, 105, 55, 5, 0";
    EXPECT_FALSE(bar_->isDirty());

    // The first redraw of button 1: the off picture unraised at full alpha, then the on picture.
    background_->blends.clear();
    // Sets the fade back without touching the on state, so a single draw shows the first step of
    // lighting up.
    bar_->button(1).fade = 0;
    draw(bar_);
    // An assertion rather than an expectation, because the lines below index blends up to 2.
    ASSERT_GE(background_->blends.size(), 3u);
    const auto& off = background_->blends[1];  // after button 0's one off picture
    EXPECT_EQ(off.rect, CRect(151 + 45, 312, 151 + 84, 328));
    EXPECT_EQ(off.offset, CPoint(45, 5));
    EXPECT_EQ(off.alpha, 255);
    const auto& on = background_->blends[2];
    // The source lies one image of 25 pixels below the off picture: 5 + 25 = 30. The alpha of 50
    // is the fade after this redraw's step.
    EXPECT_EQ(on.offset, CPoint(45, 30));
    EXPECT_EQ(on.alpha, 50);

    // The single draw left button 1 at 50, so the fade is run to its end before the way down is
    // measured.
    redrawsOf(1);
    ASSERT_EQ(bar_->button(1).fade, 255);
    bar_->press(1);  // stays on
    const std::vector<int> dark = {205, 155, 105, 55, 5, 0};
    bar_->press(0);
    EXPECT_EQ(redrawsOf(1), dark);

    // A lit button sinks by 4 (f / 255)^2 pixels.
    background_->blends.clear();
    draw(bar_);
    // At fade 0 the bottom edge is 328, as for the off picture above. At 255 the shift is the full
    // 4 pixels, giving 324; at 128 it would be only about 1 pixel.
    EXPECT_EQ(background_->blends[0].rect, CRect(156, 312, 195, 324)) << "fade 255: 4 pixels up";
}

// Only buttons with a glow above 0 draw from the overlay, hence two blends for six buttons. Button
// 2 starts at 156 + 2 * 40 = 236, and its source offset moves by the same 80 pixels, from 5 to 85.
TEST_F(MainBarDrawTest, GlowIsDrawnAdditivelyFromTheOverlay) {
    bar_->setGlow(0, 128);
    bar_->setGlow(2, 96);
    draw(bar_);
    ASSERT_EQ(overlay_->blends.size(), 2u);
    EXPECT_EQ(overlay_->blends[0].rect, CRect(156, 312, 194, 324));
    EXPECT_EQ(overlay_->blends[0].offset, CPoint(5, 5));
    EXPECT_EQ(overlay_->blends[0].alpha, 128);
    EXPECT_EQ(overlay_->blends[0].mode, 4);
    EXPECT_EQ(overlay_->blends[1].rect, CRect(236, 312, 274, 324));
    EXPECT_EQ(overlay_->blends[1].offset, CPoint(85, 5));
    EXPECT_EQ(overlay_->blends[1].alpha, 96);
    EXPECT_EQ(overlay_->blends[1].mode, 4);
    // Draw mode 4 is set for the glow only. The context must be back in mode 3 afterwards, or
    // whatever is drawn next would be added to the picture too.
    EXPECT_EQ(target_->getDrawContext()->getDrawMode(), 3);
    for (const auto& b : background_->blends) EXPECT_NE(b.mode, 4);

    overlay_->blends.clear();
    // The slot is read at draw time and not remembered by the bar, so setting it to null works on
    // a bar that already exists.
    gButtonbarDisplayOverlayImage = nullptr;
    draw(bar_);
    gButtonbarDisplayOverlayImage = overlay_;
    EXPECT_TRUE(overlay_->blends.empty()) << "no overlay loaded, no glow";
}

// Lighting adds 40 a redraw: six steps reach 240 and the seventh is held at 255. Fading takes off
// 20: twelve steps leave 15 and the thirteenth is held at 0.
TEST_F(MainBarDrawTest, MorphMixButtonLightsInSevenRedrawsAndFadesInThirteen) {
    CSimpleButton* button =
        new CSimpleButton(CRect(122, 305, 168, 331), nullptr, kMorphMixTag, background_, 26, true, 1.0f);
    auto redraws = [&] {
        std::vector<int> levels;
        button->setDirty(true);
        while (button->isDirty() && levels.size() < 20) {
            draw(button);
            levels.push_back(button->getFadeLevel());
        }
        return levels;
    };
    button->setValue(1.0f);
    EXPECT_EQ(redraws(), (std::vector<int>{40, 80, 120, 160, 200, 240, 255}));
    // Drops the draws made while lighting up, so that indexes 0 and 1 below belong to the first
    // fading redraw.
    background_->blends.clear();
    button->setValue(0.0f);
    const std::vector<int> out = redraws();
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out.front(), 235);
    EXPECT_EQ(out.back(), 0);
    // Fade 235 sinks the face by 7 x 235 / 255 pixels; the on picture lies one image below.
    ASSERT_GE(background_->blends.size(), 2u);
    // 7 * 235 / 255 is about 6.45, so the bottom edge lies near 324.55. The shift is linear in the
    // fade, unlike the squared one of the main bar.
    EXPECT_DOUBLE_EQ(background_->blends[0].rect.bottom, 331 - 7.0 * 235 / 255);
    // The off picture gets the remainder, 255 - 235 = 20, so the two pictures cross-fade. The main
    // bar instead keeps its off picture at full alpha.
    EXPECT_EQ(background_->blends[0].alpha, 20);
    EXPECT_EQ(background_->blends[1].offset, CPoint(0, 26));
    EXPECT_EQ(background_->blends[1].alpha, 235);
    button->forget();
}

// With morphing on, a curve's glow follows its weight, 0.5 giving 96; with morphing off, the one
// active curve gets 128 and the others 0.
TEST_F(PrismaticEditorTest, GlowFollowsTheMorphWeights) {
    CFXPrismatic1Editor* editor = openEditor();
    set(*effect_, kMorphRotate, 1.0f);  // no turn
    set(*effect_, kMorphPosX, 0.5f);
    set(*effect_, kMorphPosY, 0.0f);
    effect_->setMorphActive(true);
    // The weights are worked out while audio runs, and the processed samples also make a refresh
    // due. Only idle() then carries the weights to the bar, so both calls are needed, in this
    // order.
    run(*effect_, Stereo(4096), 512);
    editor->idle();
    const int expected[4] = {96, 0, 0, 96};  // weights 0.5, 0, 0, 0.5
    for (int k = 0; k < 4; ++k) EXPECT_EQ(editor->getMainBar()->getGlow(k), expected[k]) << k;

    effect_->setMorphActive(false);
    effect_->setEQMode(2);
    run(*effect_, Stereo(4096), 512);
    editor->idle();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(editor->getMainBar()->getGlow(k), k == 2 ? 128 : 0) << k;
}

// Starting a recording switches the morph LFO off, and the host hears of it as a begin and end
// pair. If the LFO is already off there is no change and so no gesture. The readout names what the
// next click would do, not the present state.
TEST_F(PrismaticEditorTest, RecorderAndMorphButtonsReportAndReadOut) {
    CFXPrismatic1Editor* editor = openEditor();
    Halyard::ParameterProperty* lfo = effect_->getParameter(kMorphEnable);
    lfo->setValue(1.0f);
    // Clears what switching the LFO on has logged, so the log holds only what the click causes.
    log().clear();
    CPrismaticRecordButton* record = editor->getRecordButton();
    press(record, 490, 400);
    EXPECT_EQ(lfo->getValue(), 0.0f);
    const control_test::Log gesture = {"host begin MorphEnable", "host end MorphEnable"};
    EXPECT_EQ(log(), gesture);
    EXPECT_TRUE(editor->getRecorder().isRecording());
    EXPECT_EQ(frame()->readout, "stop record");

    log().clear();
    press(record, 490, 400);
    EXPECT_FALSE(editor->getRecorder().isRecording());
    EXPECT_TRUE(log().empty()) << "the morph LFO is off: no gesture";
    EXPECT_EQ(frame()->readout, "start record");

    // Recording while the morph LFO is off starts without a gesture.
    press(record, 490, 400);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(editor->getRecorder().isRecording());
    press(record, 490, 400);

    CSimpleButton* mix = editor->getMorphMixButton();
    // Both values are worked out before the first pass, so the second is the state from before the
    // loop. The first press flips morphing and the second puts it back, which covers both
    // directions whatever the default is.
    for (bool on : {!effect_->isMorphActive(), effect_->isMorphActive()}) {
        SCOPED_TRACE(on);
        messages_.clear();
        press(mix, 140, 315);
        EXPECT_EQ(effect_->isMorphActive(), on);
        EXPECT_EQ(lastMessage(), on ? kOnMorphMixEnabled : kOnMorphMixDisabled);
        // While morphing is on the button offers to disable it, so text and state look opposite.
        EXPECT_EQ(frame()->readout, on ? "Disable Morph Mix" : "Enable Morph Mix");
    }
}

TEST_F(PrismaticEditorTest, FFTSizePageSwitchesTheEffect) {
    CFXPrismatic1Editor* editor = openEditor();
    ASSERT_EQ(editor->getAdditionalSysPageViewCount(), 1);
    auto* page = static_cast<CPrismatic_FFTSize_Syspage*>(editor->createAdditionalSysPageView(0));
    auto* second = editor->createAdditionalSysPageView(0);
    EXPECT_NE(second, page) << "a new page for every system-page build";
    // This page is not added to a view, so the test has to give up its reference itself. The other
    // page is handed to the frame.
    second->forget();
    frame()->addView(page);
    EXPECT_EQ(page->getViewSize(), CRect(175, 146, 525, 167));
    EXPECT_EQ(page->getValueBox(), CRect(255, 148, 335, 163));
    std::vector<std::string> titles;
    for (Velum::CMenuItem* item : page->getMenu()->getItems()) titles.push_back(item->getTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"1024", "2048", "4096"}));
    EXPECT_STREQ(page->getCurrentText(), fftSizeName(fftSizeToIndex(effect_->getFFTSize())));

    qor_platform::resetMenus();
    // The choice has to be scripted before the press, because the menu runs inside it. Choice 2 is
    // the third entry, 4096.
    qor_platform::scriptMenuChoice(2);
    press(page, 300, 155);
    EXPECT_EQ(effect_->getFFTSize(), 4096);
    EXPECT_EQ(page->getCurrent(), 2);
    EXPECT_STREQ(page->getCurrentText(), "4096");
    EXPECT_TRUE(page->getMenu()->isEntryChecked(2));
    EXPECT_FALSE(page->getMenu()->isEntryChecked(0));

    qor_platform::resetMenus();
    qor_platform::scriptMenuDismiss();
    press(page, 300, 155);
    EXPECT_EQ(effect_->getFFTSize(), 4096) << "no choice, no change";

    // The box keeps the look of the last move after the mouse leaves.
    for (const CPoint& last : {CPoint(300, 155), CPoint(200, 155)}) {
        // x = 300 lies in the value box, which spans 255 to 335, while x = 200 is still in the row
        // but left of the box. The exit point (600, 10) lies outside the row altogether, and the
        // fill must still follow the last move.
        move(page, last.x, last.y);
        CPoint out(600, 10);
        page->onMouseExited(out, 0);
        EXPECT_EQ(page->isBoxFilled(), last.x == 300);
    }

    // A chunk load's preset message re-reads the size.
    effect_->setFFTSize(1024);
    // The size was set on the effect directly, which the page does not notice by itself; the
    // message makes it read the size again.
    page->notify(nullptr, kNotifyPresetChanged);
    EXPECT_STREQ(page->getCurrentText(), "1024");
}

// A size the effect takes on another thread reaches the analyser at the next idle;
// until then the analyser folds in no spectrum of the new size.
TEST_F(PrismaticEditorTest, AnalyserTakesNoSpectrumOfAnotherSize) {
    openEditor();
    CFFTBackgroundDraw* analyser = editor_->getFFTEditor()->getAnalyser();
    ASSERT_EQ(analyser->getFFTSize(), effect_->getFFTSize());
    Stereo tone(8192);
    for (size_t i = 0; i < tone.size(); ++i) tone.l[i] = tone.r[i] = 0.5f * float(std::sin(0.2 * double(i)));
    // Picks a size that surely differs from the present one: 4096 becomes 1024, and 1024 or 2048
    // becomes 4096.
    effect_->setFFTSize(effect_->getFFTSize() == 4096 ? 1024 : 4096);
    run(*effect_, tone, 256);
    // Guards the test's premise: if the analyser already had the new size here, unchanged
    // magnitudes would prove nothing.
    ASSERT_NE(analyser->getFFTSize(), effect_->getFFTSize());
    const float* m = analyser->getMagnitudes();
    // A copy, since m points into the analyser's own array. The whole capacity is compared, so a
    // write beyond the bins in use would show as well.
    const std::vector<float> before(m, m + analyser->getCapacity());
    analyser->update();
    EXPECT_EQ(std::vector<float>(m, m + analyser->getCapacity()), before);

    // idle() brings the analyser to the effect's size. The spectrum left by the earlier run then
    // fits, and the next update() takes it in without more audio.
    editor_->idle();
    ASSERT_EQ(analyser->getFFTSize(), effect_->getFFTSize());
    analyser->update();
    // Fetched again because the change of size may have moved the array.
    m = analyser->getMagnitudes();
    float peak = 0.0f;
    for (int i = 0; i < analyser->getCapacity(); ++i) peak = std::max(peak, m[i]);
    EXPECT_GT(peak, 0.0f);
}

// A millisecond is the sample rate over 1000, cut to a whole number: 44 samples at 44100 Hz. Whole
// milliseconds make a refresh due and the remainder stays in the count: 30 + 30 = 60 leaves 16,
// and 512 = 11 * 44 + 28 leaves 28.
TEST_F(PrismaticEditorTest, AudioCountsMillisecondsIntoARefreshAtTheNextIdle) {
    CFXPrismatic1Editor* editor = openEditor();
    struct Case {
        float rate;
        std::vector<int32_t> blocks;
        bool due;
        int32_t count;
    };
    const Case cases[] = {
        {44100.0f, {43}, false, 43},    {44100.0f, {44}, true, 0},
        {44100.0f, {30, 30}, true, 16}, {44100.0f, {512}, true, 28},
        {48000.0f, {47}, false, 47},    {500.0f, {1}, true, 0},  // under one sample per millisecond: every sample
        {500.0f, {7}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blocks.size() << " blocks");
        effect_->setSampleRate(c.rate);
        // Takes up any refresh still due from the case before, so that isRefreshDue() below speaks
        // for this case alone.
        editor->idle();
        ASSERT_FALSE(editor->isRefreshDue());
        // Start from an empty count.
        while (editor->getSampleCount() != 0) {
            // Single samples carry the count up to the end of the millisecond, where it wraps to
            // 0. The idle() after each one clears the refresh that the wrap makes due.
            editor->audioProcessed(1);
            editor->idle();
        }
        for (int32_t frames : c.blocks) editor->audioProcessed(frames);
        EXPECT_EQ(editor->isRefreshDue(), c.due);
        EXPECT_EQ(editor->getSampleCount(), c.count);
    }
}

TEST_F(PrismaticEditorTest, IdleSkipsWhileTheEditorLockIsBusy) {
    CFXPrismatic1Editor* editor = openEditor();
    effect_->setEQMode(1);
    run(*effect_, Stereo(1024), 512);  // weights (0, 1, 0, 0)
    // Leaves a message for the next idle(), so the test can see whether a skipped idle() loses it.
    editor->post(CFXPrismatic1Editor::kPresetChanged);
    std::atomic<bool> held{false}, done{false};
    // A second thread takes the lock and keeps it until done is set. The test waits for held
    // first, so idle() is sure to meet a busy lock.
    std::thread other([&] {
        editor->getEditorLock().enter();
        held = true;
        while (!done) std::this_thread::yield();
        editor->getEditorLock().leave();
    });
    while (!held) std::this_thread::yield();
    messages_.clear();
    // Must return at once: done is set only further down, so an idle() that waited for the lock
    // would hang the test.
    editor->idle();
    EXPECT_TRUE(editor->isRefreshDue());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(editor->getMainBar()->getGlow(1), 0);
    done = true;
    other.join();

    // With the lock free, the work put off earlier is done in full: the refresh is taken up, the
    // glow of curve 1 reaches 128 and the posted message goes out ahead of any other.
    editor->idle();
    EXPECT_FALSE(editor->isRefreshDue());
    EXPECT_EQ(editor->getMainBar()->getGlow(1), 128);
    EXPECT_EQ(messages_.front(), kNotifyPresetChanged);
}

TEST_F(PrismaticEditorTest, RefreshMovesThePlayPositionOfTheShownEnvelope) {
    CFXPrismatic1Editor* editor = openEditor();
    // Opens the envelope page, since the refresh is tested on the envelope display that is shown.
    clickBar(4);
    DSP::CNPointEnvelope& model = effect_->getEnvelopeModulator(0)->envelope;
    model.insertPoint(-1, EnvelopePoint(200, 0.5f, 0.0f));
    model.setSampleRate(44100.0f);
    // 44100 * 0.3 = 13230. The model is then asked for the segment and fraction this falls in, so
    // the test does not work them out a second time.
    model.setPosition(44100.0 * 0.3);
    int index = -1;
    float fraction = -1.0f;
    model.getPosition(&index, &fraction);
    CEnvelopeDisplay* display = editor->getEnvelopePage()->getDisplay(0);
    ASSERT_NE(display, nullptr);
    const int32_t before = display->getPlaySegment();
    // The display must not already stand at the target segment, or the check after the refresh
    // would pass without any move.
    ASSERT_NE(before, index);
    editor->idle();
    EXPECT_EQ(display->getPlaySegment(), before) << "no refresh due";
    // 44 samples are one whole millisecond at 44100 Hz, just enough to make a refresh due.
    editor->audioProcessed(44);
    editor->idle();
    EXPECT_EQ(display->getPlaySegment(), index);
    EXPECT_FLOAT_EQ(display->getPlayFraction(), fraction);
}

TEST_F(PrismaticEditorTest, PresetMessageTakesMorphAndCurveFromTheEffectAndKeepsThePages) {
    CFXPrismatic1Editor* editor = openEditor();
    clickBar(4);  // envelope page
    // Curve and morph state are changed on the effect behind the editor's back, so the bar still
    // shows the old curve until the message arrives.
    effect_->setEQMode(3);
    effect_->setMorphActive(!effect_->isMorphActive());
    const bool morph = effect_->isMorphActive();
    messages_.clear();
    frame()->notify(nullptr, kNotifyPresetChanged);
    // Curve button 3 comes from the effect, while button 4 stays on from the click: the open page
    // belongs to the editor and not to the preset.
    EXPECT_EQ(barState(), "000110");
    EXPECT_EQ(editor->getMorphMixButton()->getValue(), morph ? 1.0f : 0.0f);
    EXPECT_EQ(visibleCurve(), 3);
    EXPECT_EQ(editor->getFFTEditor()->getActiveIndex(), 5);
    EXPECT_TRUE(editor->getEnvelopePage()->isVisible());
    // Taking the state over must not write the bar's old curve back into the effect.
    EXPECT_EQ(effect_->getEQMode(), 3);
    EXPECT_TRUE(editor->getMainBar()->isDirty());
}

TEST_F(PrismaticEditorTest, EditorsShareTheSixImages) {
    CFXPrismatic1 a, b;
    auto* first = static_cast<CFXPrismatic1Editor*>(a.createEditor());
    auto* second = static_cast<CFXPrismatic1Editor*>(b.createEditor());
    // One read per picture although two editors exist, so the second editor uses the images the
    // first one loaded.
    for (const editor_test::Picture& p : kPictures) EXPECT_EQ(shell_test::reads()[p.name], 1) << p.name;
    for (Velum::CBitmap** slot : kSlots) ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(first->getMainBar()->getBackground(), gButtonbarDisplayImage);
    EXPECT_EQ(second->getMainBar()->getBackground(), gButtonbarDisplayImage);
    EXPECT_EQ(first->getRecordButton()->getBackground(), second->getRecordButton()->getBackground());
}

// The inner scope destroys both effects and their editors with them, which empties the slots. The
// next editor must load afresh, so the read count of each picture goes from 1 to 2.
TEST_F(PrismaticEditorTest, LastEditorEmptiesTheSlotsAndTheNextLoadsAgain) {
    {
        CFXPrismatic1 a, b;
        a.createEditor();
        b.createEditor();
    }
    for (Velum::CBitmap** slot : kSlots) EXPECT_EQ(*slot, nullptr);
    CFXPrismatic1 c;
    c.createEditor();
    for (const editor_test::Picture& p : kPictures) EXPECT_EQ(shell_test::reads()[p.name], 2) << p.name;
    for (Velum::CBitmap** slot : kSlots) EXPECT_NE(*slot, nullptr);
}

TEST_F(PrismaticEditorTest, CopyIsAnEditorOfItsOwn) {
    CFXPrismatic1Editor* editor = openEditor();
    // Puts the editor in a state other than the default, so that the copy can be seen to carry it
    // over.
    clickBar(5);
    // The filmstrip's reference count is taken before copying. The copy raises it, and releasing
    // the copy must bring it back to this number, or an image reference has leaked.
    const int32_t references = gDialFilmstripImage->getNbReference();
    auto* copy = static_cast<CFXPrismatic1Editor*>(editor->newCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "CFXPrismatic1Editor");
    EXPECT_TRUE(copy->isTypeOf("CFXGenericEditor"));
    EXPECT_NE(copy->getMainBar(), editor->getMainBar());
    EXPECT_TRUE(copy->isChild(copy->getMainBar()));
    EXPECT_TRUE(copy->getMainBar()->isOn(5));
    EXPECT_EQ(copy->getViewSize(), editor->getViewSize());
    EXPECT_GT(gDialFilmstripImage->getNbReference(), references);
    copy->forget();
    EXPECT_EQ(gDialFilmstripImage->getNbReference(), references);
}

// The setting counts buttons from 1, so 6 means button 5, the LFO page. Values outside 1 to 6,
// fractions and unknown names are refused. It is given to the effect before the editor is created,
// and the editor opens in that state.
TEST_F(PrismaticEditorTest, SnapshotSettingOpensOnTheButtonItNames) {
    const auto take = kModule.snapshotSetting;
    ASSERT_NE(take, nullptr);
    effect_ = std::make_unique<CFXPrismatic1>();
    const std::pair<const char*, float> refused[] = {
        {"MainBarButton", 0.0f}, {"MainBarButton", 7.0f}, {"MainBarButton", 2.5f}, {"Page", 1.0f}};
    for (const auto& [name, value] : refused) EXPECT_FALSE(take(*effect_, name, value)) << name << " " << value;
    EXPECT_TRUE(take(*effect_, "MainBarButton", 6.0f));
    editor_ = static_cast<CFXPrismatic1Editor*>(effect_->createEditor());
    editor_->remember();
    window_.emplace(size_);
    shell_test::openEditorIn(frame(), editor_, size_);
    EXPECT_EQ(barState(), "100001");
    EXPECT_TRUE(editor_->getLFOPanel()->isVisible());
    EXPECT_FALSE(editor_->getFFTEditor()->isVisible());
}

// Opening, closing and reopening while a host thread loads chunks and an audio
// thread processes; the editor keeps following the main bar. Every load replaces
// the point list of the envelope the editor shows and hovers over.
TEST_F(PrismaticEditorTest, ReopensWhileHostAndAudioThreadsRun) {
    openEditor();
    // The reference stays good through the loads, because they replace the points inside this
    // envelope and not the envelope itself.
    libFX::libFXPingPongEnvelope& model = effect_->getEnvelopeModulator(0)->envelope;
    model.insertPoint(0, EnvelopePoint(250.0, 0.8f, 0.0f, 0));
    model.insertPoint(1, EnvelopePoint(250.0, 0.2f, 2.0f, 0));
    // The chunk is taken after both points are inserted, so each load puts the same envelope back
    // and the point count at the end is known.
    const Bytes chunk = chunkOf(*effect_);
    ASSERT_TRUE(load(*effect_, chunk));
    std::atomic<bool> stop{false};
    // The audio and host threads run until stop is set. All work on views stays on the test's own
    // thread.
    std::thread audio([&] {
        Stereo x(256);
        for (size_t i = 0; i < x.size(); ++i) x.l[i] = x.r[i] = float(i % 32) / 32.0f - 0.5f;
        while (!stop) run(*effect_, x, 64);
    });
    std::thread host([&] {
        while (!stop) load(*effect_, chunk);
    });
    for (int i = 0; i < 40; ++i) {
        // Reopens at rounds 0, 8, 16, 24 and 32, while both threads keep working on the effect.
        if (i % 8 == 0) {
            closeEditor();
            openEditor();
        }
        frame()->idle();
        editor_->idle();
        clickBar(i % 6);
        draw(editor_);
        CEnvelopeDisplay* envelope = editor_->getEnvelopePage()->getDisplay(0);
        // The handle centres are copied out first, so the loop below does not walk the display's
        // own list while move() and draw() run on the display.
        std::vector<CPoint> handles;
        for (const Velum::CEnvelopePoint& p : envelope->getPoints()) handles.push_back(p.handleRect.getCenter());
        for (const CPoint& at : handles) {
            move(envelope, at.x, at.y);
            draw(envelope);
        }
    }
    // Both threads use locals of this test by reference, so they must be joined before it returns.
    // Joining also comes before the final checks, so that the model no longer changes under them.
    stop = true;
    audio.join();
    host.join();
    editor_->idle();
    EXPECT_EQ(visibleCurve(), effect_->getEQMode());
    // The display holds one point more than the model counts.
    EXPECT_EQ(editor_->getEnvelopePage()->getDisplay(0)->getPoints().size(), size_t(1 + model.getNumPoints()));
}

}  // namespace
}  // namespace prismatic_test
