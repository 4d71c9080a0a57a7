// The Tonematch editor while another thread hands it curves: directly, and from
// the effect's own audio processing while the editor opens, draws and closes.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/tonematch/CFFTBandView.h"
#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchControls.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "tests/support/wait_for.h"

namespace tonematch_view_test {
namespace {

using namespace Tonematch;

// Plays the GUI thread on the test's own thread while a second std::thread feeds curves in, first
// by calling setCurve directly and then through the effect's process. The two sides talk through
// atomics: a counter shows the GUI side how far the other thread has come, and in the second test
// a flag tells that thread to end. Both tests join the audio thread before their final checks, so
// those read values that no longer change.
std::vector<float> flat(float level) { return std::vector<float>(size_t(kCurveSize), level); }

class EditorThreadTest : public EditorTest {};

TEST_F(EditorThreadTest, ASecondThreadHandsOverCurvesWhileTheEditorDraws) {
    CFXTonematch& fx = newEffect();
    set(fx, kFingerprintMix, 1.0f);
    set(fx, kBoostRange, 96.0f);
    CFXTonematchEditor* editor = openEditor(fx);
    Velum::CFrame* frame = frameOf();
    constexpr int kFrames = 200;
    std::atomic<int> sent{0};
    std::thread audio([&] {
        std::vector<float> curve = flat(0.0f);
        for (int i = 1; i <= kFrames; ++i) {
            std::fill(curve.begin(), curve.end(), float(i % 40) - 20.0f);
            editor->setCurve(curve.data(), kSlotInput);
            editor->setCurve(curve.data(), kSlotOutput);
            // Delta and current grow by 0.25 a pass, from 0.25 to 50, without repeating, so a
            // stale hand-over cannot pass for the last one.
            std::fill(curve.begin(), curve.end(), float(i) * 0.25f);
            editor->setCurve(curve.data(), kSlotDelta);
            editor->setCurve(curve.data(), kSlotCurrent);
            // Stored after the four hand-overs with release order; the acquire load below that
            // reads 200 therefore also sees everything the last pass did.
            sent.store(i, std::memory_order_release);
        }
    });
    while (sent.load(std::memory_order_acquire) < kFrames) {
        editor->idle();
        frame->idle();
    }
    audio.join();
    // The loop can end after an idle that ran before the last hand-over, so one more round is
    // needed to take up the final curves.
    editor->idle();
    frame->idle();
    // 200 * 0.25 = 50, exact in a float. Mix 1 leaves it unscaled and the range of 96 does not cut
    // it, so shown and applied curves both hold 50.
    const float last = float(kFrames) * 0.25f;
    EXPECT_EQ(editor->getMagnitudeView()->shownCurve(CMagnitudeView::kDelta)[1000], last);
    EXPECT_EQ(editor->getMagnitudeView()->appliedCurve()[1000], last);
    EXPECT_EQ(editor->getCurrentBandView()->getLevel(0, 0), last);
}

TEST_F(EditorThreadTest, EditorOpensDrawsAndClosesWhileTheEffectProcessesAudio) {
    CFXTonematch& fx = newEffect(48000.0f, 512);
    set(fx, kFingerprintMix, 1.0f);
    set(fx, kBoostRange, 24.0f);
    fx.loadTargetFingerprint(writeFingerprint("Target", -6.0f).c_str());
    CFXTonematchEditor* editor = editorOf(fx);
    CActionButtonWithReadoutText* recordButton = editor->getButton(CFXTonematchEditor::kRecordTag);
    recordButton->setValue(1.0f);
    editor->valueChanged(recordButton);
    // An ASSERT leaves the test at once, so it stands before the thread starts: destroying a
    // std::thread that was not joined ends the program. The checks after the start are EXPECTs.
    ASSERT_TRUE(fx.isRecording());

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        const std::vector<float> signal = tonematch_test::noise(512 * 64, 5);
        std::vector<float> l(512), r(512), outL(512), outR(512);
        // The signal is 64 blocks of 512, so the position wraps to 0 exactly at its end and no
        // copy runs past it.
        for (size_t at = 0; running.load(); at = (at + 512) % signal.size()) {
            std::copy_n(signal.begin() + long(at), 512, l.begin());
            std::copy_n(signal.begin() + long(at), 512, r.begin());
            StereoBuffers in{l.data(), r.data()}, out{outL.data(), outR.data()};
            fx.process(in, out, nullptr, 512);
            for (float v : outL) finite = finite.load() && std::isfinite(v);
            // Counted after process returns, so a count the GUI side sees stands for a finished
            // block.
            ++blocks;
        }
    });
    // The audio thread has run past a few FFT frames.
    auto audioRuns = [&] { return qor_test::waitForMore(blocks, 8); };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Each round has a new window but the same editor, which is taken out of the frame before
        // the window leaves scope.
        EditorWindow window;
        shell_test::openEditorIn(window.frame, editor, Velum::CRect(0, 0, 700, 480));
        for (int i = 0; i < 6; ++i) {
            editor->idle();
            window.frame->idle();
            EXPECT_TRUE(audioRuns());
        }
        // The GUI thread's own writers beside the audio thread's.
        if (round == 1) set(fx, kNumBands, 3.0f);  // ends the recording on the audio thread
        if (round == 2) fx.restoreFlatFingerprint();
        editor->setDisplayButtonStates(round);
        editor->idle();
        window.frame->idle();
        editor->clearOpened();
        window.frame->removeView(editor, true);
        EXPECT_TRUE(audioRuns());
    }
    running.store(false);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_FALSE(fx.isRecording());
    EXPECT_TRUE(fx.currentHasData());
    editor->idle();
    EXPECT_EQ(recordButton->getValue(), 0.0f) << "the effect's own stop reached the button";
    EXPECT_FALSE(editor->getCurrentBandView()->isEmpty());
}

}  // namespace
}  // namespace tonematch_view_test
