// The Blurwarp editor view on a headless frame: its layout, the shared images, band
// enabling from the split frequency with the veils, the analyser feed and the editor
// opened, drawn and closed while another thread processes audio.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allocation_switches.h"

#include "effects/blurwarp/CFXBlurwarpControls.h"
#include "effects/blurwarp/CFXBlurwarpEditor.h"
#include "effects/shared/CEQDisplay.h"
#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "tests/effects/blurwarp/blurwarp_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/Velum_AnimKnob.h"

namespace blurwarp_test {
namespace {

using Blurwarp::CFXBlurwarpEditor;
using shell_test::pictures;
using Velum::CPoint;
using Velum::CRect;
using View = CFXBlurwarpEditor::CView;

// The effect's window: 700 x 440, the editor at its origin, read-out kept.
struct EditorWindow : control_test::ReadoutWindow {
    EditorWindow() : ReadoutWindow(CRect(0, 0, 700, 440)) {}
};

// Gives each test small pictures of known size, effects and windows to open their editors in.
// newEffect keeps the effect alive for the whole test, openEditor shows its editor in a window of
// its own, and tests then change parameters with set or click through the frame and read the views
// back. draw renders one editor into target_, which is reused, so pixels needed later must be read
// before the next draw.
class EditorTest : public BlurwarpTest {
protected:
    void SetUp() override {
        BlurwarpTest::SetUp();
        // Made here and not with the fixture, because the home directory must be set up first;
        // TearDown drops it before the home goes.
        served_.emplace();
        // The height is the frame height times the number of frames, here 128 of 25 pixels. Views
        // take their size from one frame, so the rectangles in the layout test depend on these
        // numbers.
        add("DialFilmstrip.png", 25, 25 * 128);
        add("ButtonPrePost.png", 29, 36);
        add("ButtonSolo.png", 29, 36);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 60, 600);
        target_->setSize(700, 440);
    }
    void TearDown() override {
        // Windows go before effects: their frames still show editors on which the effects hold a
        // reference.
        windows_.clear();
        effects_.clear();
        // target_ is reference counted and starts with the one reference released here; it must
        // not be deleted directly.
        target_->forget();
        served_.reset();
        BlurwarpTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }

    // The vector holds pointers, so the reference returned stays valid when more effects are
    // added.
    CFXBlurwarp& newEffect(float rate = 44100.0f) { return *effects_.emplace_back(makeEffect(rate)); }
    static CFXBlurwarpEditor* editorOf(CFXBlurwarp& fx) { return static_cast<CFXBlurwarpEditor*>(fx.createEditor()); }
    // The effect's editor on a frame of its own, open as the shell leaves it.
    CFXBlurwarpEditor* openEditor(CFXBlurwarp& fx) {
        CFXBlurwarpEditor* editor = editorOf(fx);
        auto& window = windows_.emplace_back(std::make_unique<EditorWindow>());
        shell_test::openEditorIn(window->frame, editor, CRect(0, 0, 700, 440));
        return editor;
    }
    EditorWindow& window(size_t i = 0) { return *windows_.at(i); }
    Velum::CDrawContext* draw(CFXBlurwarpEditor* editor) { return shell_test::drawAlone(target_, editor); }
    // A click through the frame, as the window delivers it.
    void click(CPoint p, size_t w = 0) {
        window(w).frame->onMouseDown(p, Velum::kLButton);
        // No button is held any more at the release, hence 0.
        window(w).frame->onMouseUp(p, 0);
    }

    std::optional<shell_test::ServedPictures> served_;
    std::vector<std::unique_ptr<CFXBlurwarp>> effects_;
    std::vector<std::unique_ptr<EditorWindow>> windows_;
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

TEST_F(EditorTest, ChildrenLieWhereTheLayoutPutsThem) {
    CFXBlurwarpEditor* editor = editorOf(newEffect());
    // Film-strip frames: 25 x 25 for "DialFilmstrip.png", 40 x 40 for "NormalDial.png" here.
    const shell_test::ChildRect expected[] = {
        {"SplitFreq", CRect(322, 102, 347, 127)},
        {"SplitFreq text", CRect(319, 129, 379, 143)},
        {"SplitMode", CRect(348, 104, 377, 122)},
        {"B1Transpose", CRect(213, 82, 253, 122)},
        {"B1Transpose text", CRect(144, 96, 204, 110)},
        {"B1Fine", CRect(261, 93, 286, 118)},
        {"B1Volume", CRect(141, 135, 166, 160)},
        {"B1Solo", CRect(203, 138, 232, 156)},
        {"B2Transpose", CRect(442, 82, 482, 122)},
        {"B2Transpose text", CRect(493, 96, 553, 110)},
        {"B2Fine", CRect(416, 93, 441, 118)},
        {"B2Volume", CRect(535, 135, 560, 160)},
        {"B2Solo", CRect(465, 138, 494, 156)},
        {"EQ display", CRect(135.5, 160.5, 563.5, 325.5)},
        {"FFTSize", CRect(179, 331, 219, 371)},
        {"FFTSize text", CRect(170, 383, 230, 397)},
        {"FFTOversample", CRect(249, 331, 289, 371)},
        {"FFTOversample text", CRect(240, 383, 300, 397)},
        {"VibratoRate", CRect(328, 331, 368, 371)},
        {"VibratoRate text", CRect(319, 383, 379, 397)},
        {"VibratoAmount", CRect(398, 331, 438, 371)},
        {"VibratoAmount text", CRect(389, 383, 449, 397)},
        {"Mix", CRect(476, 331, 516, 371)},
        {"Mix text", CRect(467, 383, 527, 397)},
    };
    // Ends the test if the list does not match, since the code below picks views by index and
    // casts them without a check.
    ASSERT_NO_FATAL_FAILURE(shell_test::expectChildRects(editor, expected));

    // Positions in the list above: each band has five views in the same order, transpose, its
    // text, fine, volume and solo. The lower band starts at 3 and the upper at 8.
    const int lower[] = {3, 4, 5, 6, 7}, upper[] = {8, 9, 10, 11, 12};
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(editor->getLowerBandView(slot), editor->getView(lower[slot])) << slot;
        EXPECT_EQ(editor->getUpperBandView(slot), editor->getView(upper[slot])) << slot;
    }
    // Slots past the fifth must answer null and not a neighbour's view.
    for (int slot = 5; slot < CFXBlurwarpEditor::kBandViewSlots; ++slot)
        EXPECT_EQ(editor->getLowerBandView(slot), nullptr);
    EXPECT_EQ(editor->getView(13), editor->getEQDisplay());
    // For knobs only: the cast is unchecked, so the index must belong to one.
    auto strip = [&](int i) { return static_cast<Velum::Velum_AnimKnob*>(editor->getView(i))->getBackground(); };
    EXPECT_EQ(strip(0), Blurwarp::gDialFilmstripImage);
    EXPECT_EQ(strip(3), Velum::gNormalDialImage);
    EXPECT_EQ(strip(5), Blurwarp::gDialFilmstripImage);
    EXPECT_EQ(strip(14), Velum::gNormalDialImage);
    EXPECT_NE(dynamic_cast<Blurwarp::CFXBlurwarpTextEdit*>(editor->getView(4)), nullptr);
    EXPECT_NE(dynamic_cast<Blurwarp::CFXBlurwarpActionButton*>(editor->getView(7)), nullptr);
    // The veil lies inside the button's rectangle (203, 138, 232, 156), 1.5 in from the left and
    // right and 2.5 from the top and bottom.
    EXPECT_EQ(static_cast<Blurwarp::CFXBlurwarpActionButton*>(editor->getView(7))->getVeilRect(),
              CRect(204.5, 140.5, 230.5, 153.5));
    EXPECT_EQ(static_cast<Velum::Velum_TextEdit*>(editor->getView(4))->getEditFontSize(), 12);
    // The display follows the split and shows the two EQ bands.
    Velum::CEQDisplay* display = editor->getEQDisplay();
    EXPECT_EQ(display->getBandCount(), 2);
    EXPECT_EQ(display->getBandEntry(1).gain->getId(), std::string("EQ2Gain"));
    EXPECT_EQ(display->getAnalyser()->getFollowedParameter()->getId(), std::string("SplitFreq"));
    EXPECT_TRUE(editor->isTypeOf("CFXBlurwarpEditor"));
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(editor->isTypeOf("CViewContainer"));
    EXPECT_STREQ(editor->getClassName(), "CFXBlurwarpEditor");
}

TEST_F(EditorTest, TwoInstancesDecodeEachImageOnceAndTheLastEditorEmptiesTheSlots) {
    // Every call of the lambda makes a separate effect; the table pairs each shared image slot
    // with the picture that fills it.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&Blurwarp::gDialFilmstripImage, "DialFilmstrip.png"},
                                                          {&Blurwarp::gButtonPrePostImage, "ButtonPrePost.png"},
                                                          {&Blurwarp::gButtonSoloImage, "ButtonSolo.png"}});
}

TEST_F(EditorTest, TheSplitFrequencyEnablesTheBandsWithEmptyRangesDisabled) {
    CFXBlurwarp& fx = newEffect();
    CFXBlurwarpEditor* editor = openEditor(fx);
    struct Case {
        float split;
        bool lower, upper;
    };
    // At 0 nothing lies below the split and at 22050 nothing above it, so that band is disabled. 1
    // and 22049 are just inside the ends and must leave both enabled. Going from 0 to 22050 flips
    // both bands at once.
    for (const Case& c : {Case{0, false, true}, Case{22050, true, false}, Case{1000, true, true}, Case{1, true, true},
                          Case{22049, true, true}}) {
        set(fx, Blurwarp::kSplitFrequency, c.split);
        for (int slot = 0; slot < 5; ++slot) {
            EXPECT_EQ(editor->getLowerBandView(slot)->getEnabled(), c.lower) << c.split << " slot " << slot;
            EXPECT_EQ(editor->getUpperBandView(slot)->getEnabled(), c.upper) << c.split << " slot " << slot;
        }
        // Views that belong to neither band, such as the split controls, the EQ display and the
        // mix, stay enabled at every split.
        for (int i : {0, 1, 2, 13, 14, 15, 22, 23})
            EXPECT_TRUE(editor->getView(i)->getEnabled()) << c.split << " " << i;
    }
}

TEST_F(EditorTest, DisabledValueTextsAndSoloButtonsDrawTheirVeil) {
    CFXBlurwarp& fx = newEffect();
    CFXBlurwarpEditor* editor = openEditor(fx);
    const CRect text = editor->getLowerBandView(CFXBlurwarpEditor::kTransposeText)->getViewSize();
    const CRect solo = editor->getLowerBandView(CFXBlurwarpEditor::kSoloButton)->getViewSize();
    // Points near the edge of the views, chosen so that the enabled text view leaves its pixel
    // empty, as the alpha of 0 below confirms.
    const CPoint inText(text.left + 3, text.top + 2), inSolo(solo.left + 6, solo.top + 9);
    set(fx, Blurwarp::kSplitFrequency, 1000);
    Velum::CDrawContext* context = draw(editor);
    // Read before the second draw, which paints over the same bitmap.
    const Velum::CColor textOn = context->getPixel(inText.x, inText.y), soloOn = context->getPixel(inSolo.x, inSolo.y);
    set(fx, Blurwarp::kSplitFrequency, 0);
    context = draw(editor);
    const Velum::CColor textOff = context->getPixel(inText.x, inText.y),
                        soloOff = context->getPixel(inSolo.x, inSolo.y);
    EXPECT_EQ(textOn.alpha, 0);
    // The few steps below 120 leave room for rounding.
    EXPECT_GE(textOff.alpha, 110);  // the black veil of alpha 120 over nothing
    EXPECT_EQ(textOff.red, 0);
    EXPECT_GT(soloOn.red, 0);
    // Black at alpha 120 keeps 1 - 120 / 255, about 0.53 of the red, which is under the limit of
    // two thirds.
    EXPECT_LT(soloOff.red, soloOn.red * 2 / 3);  // darkened
    // The upper band's views are not veiled.
    const CRect upperText = editor->getUpperBandView(CFXBlurwarpEditor::kTransposeText)->getViewSize();
    EXPECT_EQ(context->getPixel(upperText.left + 3, upperText.top + 2).alpha, 0);
}

TEST_F(EditorTest, AClickOnADisabledSoloButtonChangesNothing) {
    CFXBlurwarp& fx = newEffect();
    CFXBlurwarpEditor* editor = openEditor(fx);
    const CPoint lowerSolo = editor->getLowerBandView(CFXBlurwarpEditor::kSoloButton)->getViewSize().getCenter();
    set(fx, Blurwarp::kSplitFrequency, 0);
    // Drops what opening the editor and setting the split may have logged, so the log below holds
    // only what the click causes.
    window().log.clear();
    click(lowerSolo);
    EXPECT_EQ(value(fx, Blurwarp::kLowerSolo), 0.0f);
    EXPECT_TRUE(window().log.empty());
    set(fx, Blurwarp::kSplitFrequency, 1000);
    // The same point works once the band is enabled, which shows that the first click did hit the
    // button and was refused.
    click(lowerSolo);
    EXPECT_EQ(value(fx, Blurwarp::kLowerSolo), 1.0f);
    EXPECT_FALSE(window().log.empty());
}

TEST_F(EditorTest, TheAnalyserGetsTheOutputAndItsRateAndMarksTheDisplayAtIdle) {
    CFXBlurwarp& fx = newEffect(96000.0f);
    CFXBlurwarpEditor* editor = openEditor(fx);
    Velum::CEQDisplay* display = editor->getEQDisplay();
    EXPECT_EQ(display->getAnalyser()->sampleRate.load(), 96000.0f);  // taken when the editor opened
    // Changed while the editor is open, so the effect has to pass the new rate on by itself.
    fx.setSampleRate(48000.0f);
    EXPECT_EQ(display->getAnalyser()->sampleRate.load(), 48000.0f);
    draw(editor);
    // Cleared by hand, so a dirty display further down can only come from the steps that follow.
    display->setDirty(false);

    run(fx, noise(4096), 512);  // one analyser frame of output
    EXPECT_TRUE(display->getAnalyser()->isFramePending());
    EXPECT_FALSE(display->isDirty()) << "the audio thread only raises a flag";
    // idle takes up the pending frame and marks the display. The second idle below finds no new
    // frame and must leave it clean, or the display would be redrawn at every tick.
    editor->idle();
    EXPECT_TRUE(display->isDirty());
    display->setDirty(false);
    editor->idle();
    EXPECT_FALSE(display->isDirty());

    // Closed, the editor is not fed.
    editor->clearOpened();
    draw(editor);
    // Twice the length that completed a frame above, so an analyser still being fed would have one
    // pending.
    run(fx, noise(8192), 512);
    EXPECT_FALSE(display->getAnalyser()->isFramePending());
}

TEST_F(EditorTest, FeedingTheAnalyserAllocatesNothing) {
    CFXBlurwarpEditor* editor = openEditor(newEffect());
    const std::vector<float> left = noise(512, 3), right = noise(512, 4);
    // StereoBuffers holds plain float pointers, so the const has to be cast away. The vectors are
    // const objects, so the callee may only read through them.
    StereoBuffers block{const_cast<float*>(left.data()), const_cast<float*>(right.data())};
    // Counting starts after the editor and the noise exist, so only the pushes are measured.
    qor_test::CountAllocations count;
    // 64 x 512 = 32768 samples, eight analyser frames, so the completion of a frame is covered as
    // well as plain filling.
    for (int b = 0; b < 64; ++b) editor->pushAnalyserSamples(block, 512);
    EXPECT_EQ(count.count(), 0);
}

// Audio runs on one thread while the GUI opens, draws and closes the editor.
TEST_F(EditorTest, OpeningDrawingAndClosingWhileAudioRuns) {
    CFXBlurwarp& fx = newEffect();
    // Created before the audio thread starts; the rounds below open and close this one editor
    // again and again.
    CFXBlurwarpEditor* editor = editorOf(fx);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        const std::vector<float> in = noise(512, 9);
        std::vector<float> l(512), r(512);
        while (!stop.load()) {
            // process overwrites its buffers, so they are refilled each time; otherwise the effect
            // would be fed its own output.
            l = in, r = in;
            StereoBuffers b{l.data(), r.data()};
            fx.process(b, b, nullptr, 512);
            blocks.fetch_add(1);
        }
    });
    // Nothing in this loop may leave the test early, as an ASSERT would: destroying the audio
    // thread while it is still joinable ends the whole program.
    for (int round = 0; round < 100; ++round) {
        EditorWindow w;
        editor->setViewSize(CRect(0, 0, 700, 440), false);
        w.frame->addView(editor);
        // Balances the reference that removeView with true gives up, so the effect's editor
        // survives the frame of this round.
        editor->remember();
        editor->editorOpened();
        for (int tick = 0; tick < 3; ++tick) {
            editor->idle();
            draw(editor);
        }
        // Closing comes before removal, so the audio thread stops feeding an editor that is about
        // to leave its frame.
        editor->clearOpened();
        w.frame->removeView(editor, true);
    }
    // Must come before the join, which would otherwise wait forever.
    stop = true;
    audio.join();
    // Makes sure audio really ran beside the GUI work; without a single block the test would prove
    // nothing.
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(editor->getNbReference(), 1);  // the effect's, as before the first opening
}

}  // namespace
}  // namespace blurwarp_test
