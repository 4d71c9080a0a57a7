// The Sibilcut editor view on a headless frame: its layout and controls, the
// shared images, the zoom properties, the display feed, and the editor opened,
// drawn and closed while another thread processes audio.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display_fixture.h"
#include "effects/sibilcut/CDetectionDisplay.h"
#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "effects/sibilcut/CProcessingDisplay.h"
#include "effects/sibilcut/SibilcutResources.h"
#include "sibilcut_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CControl.h"
#include "velum/CDrawContext.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_MiniDial.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;
using shell_test::pictures;
using Velum::CPoint;
using Velum::CRect;

// Effects are made with small served pictures in place of the module's images, and their editors
// are examined either alone or opened in a headless window. The pictures have to be in place
// before an editor is created, as their frame sizes decide how large the knobs are. An editor
// belongs to its effect, which keeps one reference through opening and closing. Windows are
// therefore taken down first, then effects, then the bitmap and the pictures. Parameters, audio
// blocks and hand-made timer ticks drive the editor, and the tests watch its controls, its two
// displays and their flags.
class SibilcutEditorTest : public SibilcutEffectTest {
protected:
    void SetUp() override {
        SibilcutEffectTest::SetUp();
        // Held in an optional so that it starts after the base fixture is set up and can end
        // before that is taken down.
        served_.emplace();
        for (const ModuleKit::ImageEntry& image : kModule.images) add(image.name, image.width, image.height);
        // A strip of 65 frames, 40 x 40 each, stacked downwards. The 40 pixel knobs in the layout
        // test get their size from it.
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 60, 600);
        target_->setSize(kBackgroundWidth, kBackgroundHeight);
    }
    void TearDown() override {
        // The frames may still hold editors whose controls point into the effects, so the windows
        // have to go before the effects.
        windows_.clear();
        effects_.clear();
        target_->forget();
        served_.reset();
        SibilcutEffectTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }

    // The effects sit behind unique_ptr, so a returned reference stays valid when the vector grows
    // with a second effect.
    CFXSibilcut& newEffect(float rate = 44100.0f) { return *effects_.emplace_back(makeEffect(rate)); }
    // Tests call this and then openEditor for the same effect, and go on using the first pointer.
    // This relies on createEditor handing out the editor that already exists.
    static CFXSibilcutEditor* editorOf(CFXSibilcut& fx) { return static_cast<CFXSibilcutEditor*>(fx.createEditor()); }
    // The window is kept in the fixture, so the editor stays open after this returns and until
    // TearDown.
    CFXSibilcutEditor* openEditor(CFXSibilcut& fx) {
        CFXSibilcutEditor* editor = editorOf(fx);
        auto& window = windows_.emplace_back(std::make_unique<DisplayWindow>(CRect(0, 0, 700, 392)));
        shell_test::openEditorIn(window->frame, editor, CRect(0, 0, 700, 392));
        return editor;
    }
    Velum::CDrawContext* draw(CFXSibilcutEditor* editor) { return shell_test::drawAlone(target_, editor); }

    std::optional<shell_test::ServedPictures> served_;
    std::vector<std::unique_ptr<CFXSibilcut>> effects_;
    std::vector<std::unique_ptr<DisplayWindow>> windows_;
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

// The order of the table is the order of the children, and the rest of the test finds them by that
// index: 5 and 7 are the displays, 6 and 16 the solo buttons, 17 and 18 the zoom dials.
TEST_F(SibilcutEditorTest, ChildrenLieWhereTheLayoutPutsThem) {
    CFXSibilcutEditor* editor = editorOf(newEffect());
    // Strip frames: 15 x 15 "MiniDial.png", 25 x 25 "DialFilmstrip.png", 40 x 40 "NormalDial.png" here.
    const shell_test::ChildRect expected[] = {
        {"DetectionGain", CRect(285, 91, 300, 106)},
        {"LowFrequency", CRect(323, 88, 348, 113)},
        {"LowFrequency text", CRect(350, 91, 410, 105)},
        {"HighFrequency", CRect(419, 88, 444, 113)},
        {"HighFrequency text", CRect(446, 91, 506, 105)},
        {"detection display", CRect(139, 125, 559, 164)},
        {"DetectionSolo", CRect(525, 84, 557, 113)},
        {"processing display", CRect(139, 178, 559, 317)},
        {"Threshold", CRect(287, 326, 327, 366)},
        {"Threshold text", CRect(278, 378, 338, 392)},
        {"Range", CRect(359, 326, 399, 366)},
        {"Range text", CRect(350, 378, 410, 392)},
        {"ProcessWidth", CRect(431, 326, 471, 366)},
        {"ProcessWidth text", CRect(422, 378, 482, 392)},
        {"Speed", CRect(503, 326, 543, 366)},
        {"Speed text", CRect(494, 378, 554, 392)},
        {"ProcessingSolo", CRect(251, 332, 283, 361)},
        {"zoom X", CRect(430, 178, 490, 198)},
        {"zoom Y", CRect(488, 178, 548, 198)},
    };
    // Stops here on a mismatch, because the casts below rely on the children being at their
    // expected indices.
    ASSERT_NO_FATAL_FAILURE(shell_test::expectChildRects(editor, expected));
    EXPECT_EQ(editor->getView(5), editor->getDetectionDisplay());
    EXPECT_EQ(editor->getView(7), editor->getProcessingDisplay());
    // Shows that the editor puts the divider at 105: 139 + 105 - 14.5 = 229.5.
    EXPECT_EQ(editor->getProcessingDisplay()->getDividerX1(), 229.5);
    auto strip = [&](int i) { return static_cast<Velum::Velum_AnimKnob*>(editor->getView(i))->getBackground(); };
    EXPECT_EQ(strip(0), gMiniDialImage);
    EXPECT_EQ(strip(1), gDialFilmstripImage);
    EXPECT_EQ(strip(3), gDialFilmstripImage);
    EXPECT_EQ(strip(8), Velum::gNormalDialImage);
    for (int i : {6, 16}) {
        auto* button = dynamic_cast<Velum::Velum_ActionButton*>(editor->getView(i));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(button->getBackground(), gOnOffButtonImage);
        CRect area;
        const CRect& r = button->getViewSize();
        // The button takes clicks only in the inner part of its picture, 8 pixels in from each
        // side. The 32 x 29 button at 525, 84 leaves 16 x 13 pixels from 533, 92.
        EXPECT_EQ(button->getMouseableArea(area), CRect(r.left + 8, r.top + 8, r.right - 8, r.bottom - 8)) << i;
    }
    // The dials lie on top of the processing display, so they come after it in the child list.
    // Their parameters belong to the editor and not to the effect.
    for (int i : {17, 18}) {
        auto* dial = dynamic_cast<Velum::Velum_MiniDial*>(editor->getView(i));
        ASSERT_NE(dial, nullptr) << i;
        EXPECT_EQ(dial->getTag(), i == 17 ? CFXSibilcutEditor::kZoomXCode : CFXSibilcutEditor::kZoomYCode);
        EXPECT_EQ(dial->getParameter(), i == 17 ? &editor->zoomX() : &editor->zoomY());
        EXPECT_TRUE(dial->isVisible());
    }
    EXPECT_TRUE(editor->isTypeOf("CFXSibilcutEditor"));
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(editor->isTypeOf("CViewContainer"));
    EXPECT_TRUE(editor->isTypeOf("CView"));
    EXPECT_FALSE(editor->isTypeOf("CFXBlurwarpEditor"));
    EXPECT_STREQ(editor->getClassName(), "CFXSibilcutEditor");
}

// Catches a parameter left without a control as well as one that got two. The zoom dials do have a
// parameter, but it matches none of the effect's rows and so is not counted.
TEST_F(SibilcutEditorTest, EveryParameterButTheSidechainHasExactlyOneControl) {
    CFXSibilcut& fx = newEffect();
    CFXSibilcutEditor* editor = editorOf(fx);
    std::map<int32_t, int> controls;
    for (int64_t i = 0; i < editor->getNbViews(); ++i) {
        auto* control = dynamic_cast<Velum::CControl*>(editor->getView(i));
        if (!control || !control->getParameter()) continue;
        // Value texts show the parameter their knob sets.
        if (dynamic_cast<Velum::Velum_TextEdit*>(control)) continue;
        for (int32_t row = 0; row < kParameterCount; ++row)
            if (control->getParameter() == fx.getParameter(row)) ++controls[row];
    }
    EXPECT_EQ(controls.count(kSidechain), 0u);
    // A row that was never counted is created here as 0 and so fails the comparison.
    for (int32_t row = 1; row < kParameterCount; ++row) EXPECT_EQ(controls[row], 1) << row;
}

TEST_F(SibilcutEditorTest, TheZoomPropertiesSteerTheProcessingDisplay) {
    CFXSibilcut& fx = newEffect();
    CFXSibilcutEditor* editor = editorOf(fx);
    CProcessingDisplay* display = editor->getProcessingDisplay();
    EXPECT_FLOAT_EQ(display->getTimeWindow(), 1285.0f) << "a fresh editor";
    EXPECT_EQ(display->getVerticalZoom(), 1.0f);
    EXPECT_FLOAT_EQ(display->history().getTimeWindow(), 1285.0f);
    EXPECT_STREQ(editor->zoomX().getId(), "ZM_X");
    EXPECT_STREQ(editor->zoomX().getName(), "Zoom Scope X");
    EXPECT_EQ(editor->zoomX().getSkew(), -10.0f);
    EXPECT_EQ(editor->zoomY().getSkew(), 100.0f);
    EXPECT_EQ(editor->zoomX().hostIndex, -1) << "no host parameter";
    // The X zoom runs backwards: a value of 1 is the closest view with 100 ms, and 0 the widest
    // with 8000 ms.
    editor->zoomX().setValue(1.0f);
    EXPECT_FLOAT_EQ(display->getTimeWindow(), 100.0f);
    editor->zoomX().setValue(0.0f);
    EXPECT_FLOAT_EQ(display->getTimeWindow(), 8000.0f);
    editor->zoomY().setValue(1.0f);
    EXPECT_FLOAT_EQ(display->getVerticalZoom(), 1000.0f);
    EXPECT_EQ(fx.getParameter(kThreshold)->getSkew(), 0.0f);
    // Not stored: a chunk carries none of it, and every new editor starts afresh.
    const void* data = nullptr;
    uint32_t size = 0;
    // The chunk is taken while both zooms are away from their start values. If it carried them,
    // the other editor would open with 8000 ms and a vertical zoom of 1000.
    fx.getChunk(&data, &size);
    CFXSibilcut& other = newEffect();
    other.setChunk(data, int32_t(size));
    EXPECT_FLOAT_EQ(editorOf(other)->getProcessingDisplay()->getTimeWindow(), 1285.0f);
    EXPECT_EQ(other.editor()->getProcessingDisplay()->getVerticalZoom(), 1.0f);
}

// The image slots are global, so all instances share them. They must be filled once, stay filled
// while any editor is left, and be empty after the last one.
TEST_F(SibilcutEditorTest, TwoInstancesDecodeEachImageOnceAndTheLastEditorEmptiesTheSlots) {
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gOnOffButtonImage, "OnOff_Button.png"},
                                                          {&gDialFilmstripImage, "DialFilmstrip.png"},
                                                          {&gMiniDialImage, "MiniDial.png"}});
}

TEST_F(SibilcutEditorTest, TheProcessingDisplayHearsTheOutputUnderDetectionSolo) {
    CFXSibilcut& fx = newEffect();
    CFXSibilcutEditor* editor = openEditor(fx);
    CProcessingDisplay* display = editor->getProcessingDisplay();
    draw(editor);  // sizes the history
    // 1000 ms are 44100 samples, about 158 for each of the roughly 279 columns. A push of 2048
    // samples thus fills about a dozen columns, and the newest one holds nothing but the new
    // signal.
    display->history().setTimeWindow(1000.0f);
    std::vector<float> quiet(2048, 0.0f), loud(2048, 0.5f), gain(2048, 0.0f), detection(2048, 0.25f);
    float* copy[2] = {detection.data(), detection.data()};
    const StereoBuffers in{quiet.data(), quiet.data()}, out{loud.data(), loud.data()};
    // The history scrolls to the left, so the latest samples are in the last column.
    auto newest = [&] {
        return display->history().liveColumn(CScrollingWaveRenderer::kMaximum0)[display->history().getWidth() - 1];
    };
    // Input, output and detection copy have different levels, 0, 0.5 and 0.25, so the value in the
    // newest column tells which one was passed on.
    editor->pushDisplaySamples(in, out, copy, gain.data(), 2048);
    EXPECT_EQ(newest(), 0.0f) << "the input";
    set(fx, kDetectionSolo, 1.0f);
    editor->pushDisplaySamples(in, out, copy, gain.data(), 2048);
    EXPECT_EQ(newest(), 0.5f) << "the output";
    // The detection display gets its copy with and without solo: two pushes of 2048 samples are
    // four buffers of 1024, which brings the position back to 0.
    EXPECT_EQ(editor->getDetectionDisplay()->getCapturePosition(), 0) << "four analyses of the detection copy";
    // A constant signal lies in bin 0 with its full amplitude, here about 20.4 dB.
    EXPECT_NEAR(editor->getDetectionDisplay()->analysedLevels()[0], 20.0 * std::log10(0.25 * 0.42) + 40.0, 0.1);
}

TEST_F(SibilcutEditorTest, TheEffectFeedsTheDisplaysOnlyWhileTheEditorIsOpen) {
    CFXSibilcut& fx = newEffect();
    CFXSibilcutEditor* editor = editorOf(fx);
    const StereoSignal x = qor_test::stereoNoise(2048, 0.5f, 3);
    StereoSignal out(2048);
    auto run = [&] {
        const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
        StereoBuffers o{out.l.data(), out.r.data()};
        fx.processSidechain(in, in, o, nullptr, 2048);
    };
    auto tick = [&] {
        editor->getProcessingDisplay()->timerFired(25);
        editor->getDetectionDisplay()->timerFired(25);
    };
    // Uses up the redraw requests from construction, so that a flag found after the run would have
    // to come from the audio.
    tick();
    run();
    EXPECT_FALSE(editor->getProcessingDisplay()->isRedrawPending());
    EXPECT_FALSE(editor->getDetectionDisplay()->isRedrawPending());
    openEditor(fx);
    tick();
    // Opening and ticking leave the view marked. The mark is cleared so that the check after the
    // run can show that processing did not set it.
    editor->getProcessingDisplay()->setDirty(false);
    run();
    EXPECT_TRUE(editor->getProcessingDisplay()->isRedrawPending());
    EXPECT_TRUE(editor->getDetectionDisplay()->isRedrawPending());
    EXPECT_FALSE(editor->getProcessingDisplay()->isDirty()) << "the audio thread only raises a flag";
    // The tick, on the GUI thread, turns the flag into a dirty view.
    editor->getProcessingDisplay()->timerFired(25);
    EXPECT_TRUE(editor->getProcessingDisplay()->isDirty());
}

// Audio runs on one thread while the GUI opens, draws and closes the editor.
TEST_F(SibilcutEditorTest, OpeningDrawingAndClosingWhileAudioRuns) {
    CFXSibilcut& fx = newEffect();
    CFXSibilcutEditor* editor = editorOf(fx);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Nothing before the join may leave the test early: a std::thread destroyed while still
    // joinable ends the whole program. That is why the loop below has no ASSERT.
    std::thread audio([&] {
        const StereoSignal x = qor_test::stereoNoise(512, 0.5f, 9);
        StereoSignal out(512);
        while (!stop.load()) {
            const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
            StereoBuffers o{out.l.data(), out.r.data()};
            fx.processSidechain(in, in, o, nullptr, 512);
            blocks.fetch_add(1);
        }
    });
    // The same editor is opened again in a new window each round, so it also has to come through
    // repeated closing with nothing left from the round before.
    for (int round = 0; round < 40; ++round) {
        DisplayWindow w(CRect(0, 0, 700, 392));
        editor->setViewSize(CRect(0, 0, 700, 392), false);
        w.frame->addView(editor);
        // Balances removeView below, which drops a reference. Without it the first round would use
        // up the effect's own reference and the editor would be gone in the second.
        editor->remember();
        editor->editorOpened();
        for (int tick = 0; tick < 3; ++tick) {
            editor->getProcessingDisplay()->timerFired(25);
            editor->getDetectionDisplay()->timerFired(25);
            set(fx, kHighFrequency, 8000.0f + 100.0f * float(tick));
            draw(editor);
        }
        // Ends the opened state before the view is taken out, so the audio thread's feed is shut
        // off while the displays are still in place.
        editor->clearOpened();
        w.frame->removeView(editor, true);
    }
    stop = true;
    // After the join the audio thread no longer uses the effect, and the fixture can take it down.
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(editor->getNbReference(), 1);  // the effect's, as before the first opening
}

}  // namespace
}  // namespace sibilcut_test
