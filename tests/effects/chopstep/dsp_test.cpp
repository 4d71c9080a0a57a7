// The DSP object: parameter rows onto the engine, the tie to the host's
// position, transport start and stop, Free Run, and hostile host values.
#include <cmath>
#include <limits>

#include "chopstep_fixture.h"

namespace chopstep_test {
namespace {

// Sends short blocks through the DSP object and reads the result from the samples and from the
// engine's step, phase, gain and started flag. Leaving a single step sounding makes the output
// tell which step is playing, as a silent step turns a signal of ones into zeros. The DSP keeps
// its state from block to block, so a transport start or stop is the difference between two
// successive runs and their order matters. Unless a test changes it, a step is a 1/32 note, an
// eighth of a beat.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only step `on` of the 16 sounds.
void onlyStep(CGateEngine& e, int32_t on) {
    // Both lanes get the same pattern, so the result does not depend on the mode.
    setAllSteps(e, 0);
    e.setStep(kLane1, on, GateStep{});
    e.setStep(kLane2, on, GateStep{});
}

TEST(ChopstepDsp, RowsReachTheEngineRoundedAsWholeSteps) {
    auto dsp = makeDsp();
    const CGateEngine& e = dsp->getEngine();
    struct Case {
        int row;
        float value;
        int32_t expected;
    };
    // This is not rounding to the nearest: 15.97 stays at 15, and 15.98 is close enough to count
    // as 16. Negative offsets mirror it, with -1.97 going to -1 and -1.98 to -2.
    const Case whole[] = {
        {kSpeed, 2.98f, kSpeed1_16}, {kSpeed, 2.97f, kSpeed1_32}, {kLength, 15.98f, 16},
        {kLength, 15.97f, 15},       {kOffset, -1.98f, -2},       {kOffset, -1.97f, -1},
    };
    for (const Case& c : whole) {
        dsp->setParameter(c.row, c.value);
        const int32_t got = c.row == kSpeed    ? int32_t(e.speedIndex)
                            : c.row == kLength ? int32_t(e.stepCount)
                                               : dsp->getOffsetSteps();
        EXPECT_EQ(got, c.expected) << c.row << " " << c.value;
    }
    dsp->setParameter(kSpeed, kSpeed1_16);
    // 88200 samples are a whole note, two seconds at 120 BPM and 44100 Hz, so a sixteenth lasts
    // 5512.5. The length stays fractional, since rounding it would make the pattern drift from the
    // host.
    EXPECT_EQ(e.getStepLength(), 0.0625 * 88200.0) << "timing follows the speed";
    dsp->setParameter(kMode, 0.9f);
    EXPECT_EQ(int32_t(e.mode), kModeMono);
    dsp->setParameter(kMode, 1.0f);
    EXPECT_EQ(int32_t(e.mode), kModeStereo);
    dsp->setParameter(kGate, 0.5f);
    // The row's 0 to 1 is mapped to 0.5 + 0.5 x value, and the stored inverse has to change along
    // with it.
    EXPECT_FLOAT_EQ(e.gateLength, 0.75f);
    EXPECT_FLOAT_EQ(e.invGateLength, 1.0f / 0.75f);
    dsp->setParameter(kShuffle, 0.4f);
    // The row is scaled by 0.75: 0.4 gives 0.3.
    EXPECT_FLOAT_EQ(e.shuffleDelay, 0.3f);
    dsp->setParameter(kContour, 0.0f);
    // The coefficient stays above zero even at the bottom of the row.
    EXPECT_FLOAT_EQ(e.contourCoefficient, 0.0005f);
    // Free Run is on at 0.6, whereas the mode row above was still mono at 0.9.
    dsp->setParameter(kFreeRun, 0.6f);
    EXPECT_TRUE(dsp->isFreeRunning());
    dsp->setParameter(kMix, std::nanf(""));
    EXPECT_EQ(float(e.mix), 1.0f) << "a value that is not finite is ignored";
}

TEST(ChopstepDsp, StoppedWithoutFreeRunLeavesTheSignalExactly) {
    auto dsp = makeDsp();
    onlyStep(dsp->getEngine(), 3);
    const std::vector<float> in = qor_test::whiteNoise(2048, 2);
    const Halyard::TransportInfo stopped = playingAt(1.0, 120.0f, false);
    // Beat 1.0 is step 8, which is silent here, so gating would zero the block. The comparison is
    // exact because the samples must not be touched at all.
    EXPECT_EQ(runDsp(*dsp, in, &stopped), in);
    EXPECT_EQ(runDsp(*dsp, in, nullptr), in);
    EXPECT_FALSE(dsp->getEngine().started);
}

TEST(ChopstepDsp, PlayingFollowsTheHostPositionAndTheOffset) {
    const std::vector<float> ones(64, 1.0f);
    for (int32_t offset : {0, 1, -3}) {
        auto dsp = makeDsp();
        dsp->setParameter(kOffset, float(offset));
        // The offset names the step heard at position 0: 0, 1 and, for -3, step 13. Adding 16
        // first keeps the remainder from being negative.
        onlyStep(dsp->getEngine(), (16 + offset) % 16);
        const Halyard::TransportInfo atZero = playingAt(0.0);
        const std::vector<float> out = runDsp(*dsp, ones, &atZero);
        EXPECT_EQ(dsp->getEngine().currentStep, (16 + offset) % 16) << offset;
        EXPECT_EQ(out[10], 1.0f) << "step " << offset << " sounds at position 0";
    }
    // A 1/32 step is an eighth of a beat: beat 1.25 is step 10.
    auto dsp = makeDsp();
    // 1.25 beats are ten steps. The 4 beats added below are two full patterns of 2 beats and must
    // not change the step.
    onlyStep(dsp->getEngine(), 10);
    const Halyard::TransportInfo at = playingAt(1.25 + 4.0);
    EXPECT_EQ(runDsp(*dsp, ones, &at)[5], 1.0f);
    EXPECT_EQ(dsp->getEngine().currentStep, 10);
}

TEST(ChopstepDsp, LengthTwoAtASixteenthRepeatsEveryEighthNote) {
    auto dsp = makeDsp();
    dsp->setParameter(kSpeed, kSpeed1_16);
    dsp->setParameter(kLength, 2);
    for (double beat : {0.0, 0.5, 1.0, 3.5}) {
        // A sixteenth is a quarter of a beat and the pattern half a beat, so 0.3 beats past any of
        // these positions falls into the second step.
        const Halyard::TransportInfo t = playingAt(beat + 0.3);
        runDsp(*dsp, std::vector<float>(8, 1.0f), &t);
        EXPECT_EQ(dsp->getEngine().currentStep, 1) << beat;
    }
    // A shorter pattern while playing: the next block wraps into it.
    dsp->setParameter(kLength, 16);
    // 3.8 beats are 15.2 sixteenths: step 15 of 16, and 15 mod 4 = 3 once the length is 4.
    const Halyard::TransportInfo late = playingAt(3.8);
    runDsp(*dsp, std::vector<float>(8, 1.0f), &late);
    EXPECT_EQ(dsp->getEngine().currentStep, 15);
    dsp->setParameter(kLength, 4);
    runDsp(*dsp, std::vector<float>(8, 1.0f), &late);
    EXPECT_EQ(dsp->getEngine().currentStep, 3);
}

TEST(ChopstepDsp, TransportStopShowsTheLevelAtTheHostPositionAndStaysDry) {
    auto dsp = makeDsp();
    CGateEngine& e = dsp->getEngine();
    onlyStep(e, 4);
    e.setStep(kLane1, 5, GateStep{1, 0.5f, 1.0f, 0, 0.5f});
    const Halyard::TransportInfo playing = playingAt(0.0);
    // A playing block has to come first, so that the next one is a real stop and not a transport
    // that never ran.
    runDsp(*dsp, std::vector<float>(32, 1.0f), &playing);
    const Halyard::TransportInfo stopped = playingAt(0.5 + 0.03, 120.0f, false);  // inside step 4
    const std::vector<float> in = qor_test::whiteNoise(256, 3);
    EXPECT_EQ(runDsp(*dsp, in, &stopped), in);
    EXPECT_FALSE(e.started);
    EXPECT_EQ(e.lastGainL, 1.0f) << "the level of step 4";
    EXPECT_EQ(e.currentStep, 0);
    // The second stopped block is no longer a transition, but the shown level still follows the
    // host: 0.655 beats is step 5, at 0.5.
    const Halyard::TransportInfo stoppedLater = playingAt(0.625 + 0.03, 120.0f, false);
    runDsp(*dsp, in, &stoppedLater);
    EXPECT_EQ(e.gainL, 0.5f);
}

TEST(ChopstepDsp, FreeRunStartsOnItsOwnAndIgnoresTheTransport) {
    auto dsp = makeDsp();
    dsp->setParameter(kFreeRun, 1.0f);
    CGateEngine& e = dsp->getEngine();
    onlyStep(e, 1);
    std::vector<float> out = runDsp(*dsp, std::vector<float>(4, 1.0f), nullptr);
    // The first sample still passes dry. Step 0 is silent, so the zero at the third shows that the
    // gate has taken over.
    EXPECT_EQ(out[0], 1.0f) << "not started yet";
    EXPECT_EQ(out[2], 0.0f) << "restarted at step 0 at the second sample";
    EXPECT_TRUE(e.started);

    // Its own clock: transport start takes the host position once, stop is ignored.
    const int32_t block = 1000;
    runDsp(*dsp, std::vector<float>(size_t(block), 1.0f), nullptr);
    const double phase = e.phase;
    // The earlier blocks had no transport, so this one counts as a start: 0.27 beats lies in step
    // 2.
    const Halyard::TransportInfo start = playingAt(0.25 + 0.02);  // step 2
    runDsp(*dsp, std::vector<float>(8, 1.0f), &start);
    EXPECT_EQ(e.currentStep, 2) << "a start relocates";
    // Beat 3.0 would be step 8. Staying at 2 shows that the position is not followed while playing
    // goes on.
    const Halyard::TransportInfo still = playingAt(3.0);
    runDsp(*dsp, std::vector<float>(8, 1.0f), &still);
    EXPECT_EQ(e.currentStep, 2) << "then it runs on its own";
    const Halyard::TransportInfo stop = playingAt(3.0, 120.0f, false);
    runDsp(*dsp, std::vector<float>(8, 1.0f), &stop);
    EXPECT_TRUE(e.started);
    EXPECT_NE(e.phase, phase);
}

TEST(ChopstepDsp, ResetPrimesStepZeroAtTheNextBlock) {
    auto dsp = makeDsp();
    dsp->setParameter(kFreeRun, 1.0f);
    CGateEngine& e = dsp->getEngine();
    onlyStep(e, 0);
    // A step lasts 2756.25 samples, so 6000 of them end in step 2.
    runDsp(*dsp, std::vector<float>(6000, 1.0f), nullptr);
    ASSERT_EQ(e.currentStep, 2);
    dsp->reset();
    EXPECT_EQ(e.currentStep, 2) << "the audio thread's state is left to it";
    const std::vector<float> out = runDsp(*dsp, std::vector<float>(4, 1.0f), nullptr);
    EXPECT_EQ(e.currentStep, 0);
    // Step 2 is silent, so a 1 in the first sample means the restart was done before any output.
    EXPECT_EQ(out[0], 1.0f);
}

TEST(ChopstepDsp, HostileTempiAndPositionsGiveFiniteSound) {
    auto dsp = makeDsp(48000.0f);
    dsp->setParameter(kSpeed, kSpeed1_128);
    dsp->setParameter(kShuffle, 1.0f);
    dsp->setParameter(kContour, 0.3f);
    const std::vector<float> in = qor_test::whiteNoise(512, 4);
    for (float tempo : {0.0f, -10.0f, std::nanf(""), 1e9f, INFINITY, 5.0f, 140.0f}) {
        dsp->setTempo(tempo);
        // The same object runs through all combinations, so a value that is not finite would also
        // spoil later blocks if it got stuck in the state.
        for (double quarters : {0.0, kNaN, -1e9, 1e300, std::numeric_limits<double>::infinity()}) {
            const Halyard::TransportInfo t = playingAt(quarters, tempo);
            for (float v : runDsp(*dsp, in, &t)) ASSERT_TRUE(std::isfinite(v)) << tempo << " " << quarters;
            EXPECT_GE(dsp->getEngine().currentStep, 0);
            EXPECT_LT(dsp->getEngine().currentStep, 16);
        }
    }
    struct Case {
        float set, kept;
    };
    // The order matters, because rejected values must leave the 90 set first. Zero, negative and
    // NaN are ignored, while positive tempi outside the range are held to 20 or 999.
    for (const Case c : {Case{90.0f, 90.0f}, Case{0.0f, 90.0f}, Case{std::nanf(""), 90.0f}, Case{-4.0f, 90.0f},
                         Case{1e9f, 999.0f}, Case{5.0f, 20.0f}}) {
        dsp->setTempo(c.set);
        EXPECT_EQ(dsp->getTempo(), c.kept) << c.set;
        // The engine keeps a tempo of its own, which must match that of the DSP.
        EXPECT_EQ(float(dsp->getEngine().tempo), c.kept) << c.set;
    }
    for (float rate : {0.0f, -48000.0f, std::nanf("")}) {
        dsp->setSampleRate(rate);
        EXPECT_EQ(dsp->getSampleRate(), 48000.0f) << rate;
    }
}

TEST(ChopstepDsp, ItsOwnBypassCopiesTheInput) {
    auto dsp = makeDsp();
    // Position 0 plays step 0, which is silent, so an output equal to the input can only come from
    // the bypass.
    onlyStep(dsp->getEngine(), 7);
    dsp->setBypass(true);
    const std::vector<float> in = qor_test::whiteNoise(300, 9);
    const Halyard::TransportInfo t = playingAt(0.0);
    EXPECT_EQ(runDsp(*dsp, in, &t), in);
}

}  // namespace
}  // namespace chopstep_test
