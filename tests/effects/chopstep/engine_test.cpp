// The gate engine: speed table, timing and smoothing coefficients, the level
// of a step (gate length, decay, the 5 ms ramp, links, shuffle), width, mix,
// the restart countdown and locating.
#include <cmath>
#include <cstring>
#include <limits>

#include "chopstep_fixture.h"

namespace chopstep_test {
namespace {

// Triplets last 2/3 and dotted steps 3/2 of the plain speed, so 1/128T is 1/192 and 1/16D is 3/32
// of a whole note. Names and indices map both ways; an index outside the table gives empty text,
// while an unknown or null name falls back to index 0, which is 1/128.
TEST(GateSpeeds, NamesFractionsAndLookUp) {
    struct Case {
        int32_t index;
        const char* name;
        double fraction;
    };
    const Case cases[] = {
        {kSpeed1_128, "1/128", 1.0 / 128},   {kSpeed1_32, "1/32", 1.0 / 32},   {kSpeed1_1, "1/1", 1.0},
        {kSpeed1_128T, "1/128T", 1.0 / 192}, {kSpeed1_4T, "1/4T", 1.0 / 6},    {kSpeed1_1T, "1/1T", 2.0 / 3},
        {kSpeed1_128D, "1/128D", 3.0 / 256}, {kSpeed1_16D, "1/16D", 3.0 / 32}, {kSpeed1_1D, "1/1D", 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(speedName(c.index), c.name);
        EXPECT_EQ(speedFraction(c.index), c.fraction) << c.name;
        EXPECT_EQ(speedIndexFromName(c.name), c.index);
    }
    EXPECT_STREQ(speedName(kSpeedCount), "");
    EXPECT_STREQ(speedName(-1), "");
    EXPECT_EQ(speedIndexFromName("1/16t"), kSpeed1_16T) << "case is ignored";
    EXPECT_EQ(speedIndexFromName("1/3"), 0);
    EXPECT_EQ(speedIndexFromName(""), 0);
    EXPECT_EQ(speedIndexFromName(nullptr), 0);
}

// Both speeds shuffle the same musical moment, the second sixteenth of each eighth: step 1 at 1/16
// and step 2 at 1/32 both begin a sixteenth after step 0. The triplet and dotted forms of 1/16 are
// not shuffled.
TEST(GateSpeeds, ShuffledStepsAtTheTwoShuffleSpeeds) {
    for (int32_t step = 0; step < 32; ++step) {
        EXPECT_EQ(isShuffledStep(step, kSpeed1_32), step % 4 == 2) << step;
        EXPECT_EQ(isShuffledStep(step, kSpeed1_16), step % 2 == 1) << step;
        for (int32_t speed : {kSpeed1_64, kSpeed1_8, kSpeed1_16T, kSpeed1_16D})
            EXPECT_FALSE(isShuffledStep(step, speed));
    }
}

TEST(GateEngine, StartsAsBuilt) {
    CGateEngine e;
    EXPECT_FALSE(e.running);
    EXPECT_FALSE(e.started);
    EXPECT_EQ(e.restartCountdown, -1);
    EXPECT_EQ(int32_t(e.stepCount), 32);
    EXPECT_EQ(int32_t(e.speedIndex), kSpeed1_64);
    // A whole note at 120 BPM and 44100 Hz is 2 s or 88200 samples, so a 1/64 step is 1378.125
    // samples; lengths stay fractional.
    EXPECT_EQ(e.getStepLength(), 88200.0 / 64);
    EXPECT_FLOAT_EQ(e.contourCoefficient, 0.0005f);
    EXPECT_EQ(e.gainL, 1.0f) << "primed at step 0 of a pattern of sounding steps";
    EXPECT_EQ(e.lastGainR, 1.0f);
    EXPECT_EQ(e.meterL, 0.0f);
    EXPECT_EQ(e.getStep(kLane2, 127), (GateStep{1, 1.0f, 1.0f, 0, 1.0f}));
}

TEST(GateEngine, TimingFollowsRateTempoAndSpeed) {
    CGateEngine e;
    e.setSpeed(kSpeed1_16);
    EXPECT_EQ(e.getStepLength(), 0.0625 * 88200.0);
    EXPECT_DOUBLE_EQ(double(e.rampFraction), 0.005 * 44100.0 / 5512.5);
    e.tempo = 90.0f;
    e.setSampleRate(96000.0f);
    // 0.0625 of a whole note of 2.6667 s at 96000 Hz is 16000 samples. The tempo is assigned
    // before setSampleRate so that the length read here takes in both.
    EXPECT_DOUBLE_EQ(e.getStepLength(), 0.0625 * 60.0 / 90.0 * 4.0 * 96000.0);
    EXPECT_DOUBLE_EQ(double(e.phaseIncrement), 1.0 / e.getStepLength());
    e.setSampleRate(0.0f);
    EXPECT_EQ(e.getStepLength(), 1.0) << "a step of 0 samples is taken as 1";
}

TEST(GateEngine, ContourAndFollowerCoefficientsFollowTheRate) {
    struct Case {
        float rate, contour, coefficient, attack, release;
    };
    // At contour 0 the coefficient scales inversely with the rate, which keeps the smoothing time
    // the same in seconds: twice the rate halves 0.0005, a quarter of it gives 0.002. Attack and
    // release keep their 44100 Hz values at 88200, rise at 11025 and reach 1 at 1000 Hz.
    const Case cases[] = {
        {44100.0f, 0.0f, 0.0005f, 0.3f, 0.03f},  {44100.0f, 1.0f, 1.0f, 0.3f, 0.03f},
        {88200.0f, 0.0f, 0.00025f, 0.3f, 0.03f}, {11025.0f, 0.0f, 0.002f, 0.4f, 0.12f},
        {1000.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        CGateEngine e;
        e.setSampleRate(c.rate);
        e.setContour(c.contour);
        EXPECT_FLOAT_EQ(e.contourCoefficient, c.coefficient) << c.rate << " " << c.contour;
        EXPECT_FLOAT_EQ(e.attackCoefficient, c.attack) << c.rate;
        EXPECT_FLOAT_EQ(e.releaseCoefficient, c.release) << c.rate;
    }
    CGateEngine half;
    half.setContour(0.5f);
    // c1 is 1/12 and its fourth power about 0.00005, so half travel gives roughly 0.00055, barely
    // above contour 0; most of the change comes in the upper half.
    const float c1 = 1.0f - 0.5f * 11.0f / 6.0f;
    EXPECT_FLOAT_EQ(half.contourCoefficient, c1 * c1 * c1 * c1 * 0.9995f + 0.0005f);
}

TEST(GateEngine, MixZeroPassesTheSignalBitForBit) {
    CGateEngine e;
    setAllSteps(e, 0);
    e.mix = 0.0f;
    // The engine must be started here, since before the first start samples pass whatever Mix is.
    e.locate(0.0, true);
    const std::vector<float> in = qor_test::whiteNoise(4096, 5);
    std::vector<float> l = in, r = in;
    e.process(l.data(), r.data(), 4096);
    EXPECT_EQ(l, in);
    EXPECT_EQ(r, in);
}

TEST(GateEngine, EveryStepOffSilencesOnceTheContourSettles) {
    CGateEngine e;  // primed open
    setAllSteps(e, 0);
    // With false the gain stays at the 1 it was built with and has to fall. At 0.0005 per sample
    // about 0.95 is left after 100 samples and far less than 1e-6 after 44100.
    e.locate(0.0, false);
    const std::vector<float> g = gains(e, 44100);
    EXPECT_GT(g[100], 0.5f) << "contour 0 closes slowly";
    EXPECT_LT(std::fabs(g.back()), 1e-6f);
}

TEST(GateEngine, WidthGivesBothChannelsTheLouderLaneInStereoOnly) {
    struct Case {
        int32_t mode;
        float width, left, right;
    };
    // In stereo a channel gets its own level plus (1 - width) times the distance to the louder
    // lane: 0.2 + 0.5 * 0.8 = 0.6. In mono both channels follow lane 1, so the 0.2 in lane 2 goes
    // unheard.
    const Case cases[] = {
        {kModeStereo, 0.0f, 1.0f, 1.0f}, {kModeStereo, 0.5f, 1.0f, 0.6f}, {kModeStereo, 1.0f, 1.0f, 0.2f},
        {kModeMono, 1.0f, 1.0f, 1.0f},   {kModeMono, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        InstantEngine g;
        g.e.mode = c.mode;
        g.e.width = c.width;
        g.e.setStep(kLane2, 3, GateStep{1, 0.2f, 1.0f, 0, 0.2f});
        float right = 0.0f;
        EXPECT_NEAR(g.gainAt(3, 0.5, &right), c.left, 1e-6) << c.mode << " " << c.width;
        EXPECT_NEAR(right, c.right, 1e-6) << c.mode << " " << c.width;
    }
}

TEST(GateEngine, FullGateCrossFadesAdjacentStepsOverFiveMilliseconds) {
    InstantEngine g(4);
    setAllSteps(g.e, 0);
    g.e.setStep(kLane1, 0, GateStep{1, 1.0f, 1.0f, 0, 1.0f});
    g.e.setStep(kLane1, 1, GateStep{1, 0.25f, 1.0f, 0, 0.25f});
    // 5 ms of a 5512.5-sample step: the last 4 %.
    ASSERT_DOUBLE_EQ(double(g.e.rampFraction), 0.04);
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.5), 1.0f);
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.95), 1.0f);
    // The ramp runs from 0.96 to 1, so 0.98 is its middle: (1 + 0.25) / 2 = 0.625.
    EXPECT_NEAR(g.gainAt(0, 0.98), 0.625f, 1e-4);
    EXPECT_NEAR(g.gainAt(0, 0.99999), 0.25f, 1e-3);
    EXPECT_FLOAT_EQ(g.gainAt(1, 0.5), 0.25f);
    EXPECT_NEAR(g.gainAt(1, 0.99999), 0.0f, 1e-3) << "the step after is silent";

    // Any shorter gate ramps to silence and stays closed past the open part.
    g.e.updateGate(0.5f);  // open for 0.75 of the step
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.5), 1.0f);
    // The ramp shrinks with the open part: 0.04 * 0.75 = 0.03 of the step, from 0.72 to 0.75, with
    // 0.735 in its middle.
    EXPECT_NEAR(g.gainAt(0, 0.735), 0.5f, 1e-3);
    EXPECT_EQ(g.gainAt(0, 0.8), 0.0f);
}

TEST(GateEngine, DecayFadesQuadraticallyOverTheEndOfTheOpenPart) {
    InstantEngine g(4);
    g.e.decay = 0.5f;
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.25), 1.0f);
    EXPECT_NEAR(g.gainAt(0, 0.75), 0.25f, 1e-5) << "half way through the fade: (1/2)^2";
    g.e.updateGate(0.0f);  // open for half the step
    // The fade is measured against the open part, so 0.375 in a step that is open for 0.5 is again
    // three quarters through and gives the same 0.25.
    EXPECT_NEAR(g.gainAt(0, 0.375), 0.25f, 1e-5);
    EXPECT_EQ(g.gainAt(0, 0.6), 0.0f);
}

TEST(GateEngine, LinkedStepsStayOpenAtTheRunLevelButTheLastStepCloses) {
    InstantEngine g(4);
    g.e.updateGate(0.5f);
    // The fourth field ties a step to the next and the last one is the level played: steps 0 and 1
    // sound at 0.6, not at their own 0.9 and 0.3. The engine takes that level as given and does
    // not work it out from the run.
    g.e.setStep(kLane1, 0, GateStep{1, 0.9f, 1.0f, 1, 0.6f});
    g.e.setStep(kLane1, 1, GateStep{1, 0.3f, 1.0f, 0, 0.6f});
    g.e.setStep(kLane1, 2, GateStep{1, 0.8f, 1.0f, 0, 0.8f});
    g.e.setStep(kLane1, 3, GateStep{1, 0.7f, 1.0f, 1, 0.5f});
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.2), 0.6f);
    EXPECT_FLOAT_EQ(g.gainAt(0, 0.9), 0.6f) << "open across the boundary";
    EXPECT_FLOAT_EQ(g.gainAt(1, 0.5), 0.6f) << "the run's level continues";
    EXPECT_EQ(g.gainAt(1, 0.9), 0.0f) << "the run's last step closes";
    EXPECT_FLOAT_EQ(g.gainAt(2, 0.5), 0.8f);
    EXPECT_FLOAT_EQ(g.gainAt(3, 0.5), 0.5f);
    EXPECT_EQ(g.gainAt(3, 0.9), 0.0f) << "the pattern's last step is shaped although linked to step 0";

    // A tie into a silent step is no tie.
    g.e.setStep(kLane1, 2, GateStep{1, 0.8f, 1.0f, 1, 0.8f});
    g.e.setStep(kLane1, 3, GateStep{0, 0.7f, 1.0f, 0, 0.7f});
    EXPECT_FLOAT_EQ(g.gainAt(2, 0.5), 0.8f);
    EXPECT_EQ(g.gainAt(2, 0.9), 0.0f);
}

TEST(GateEngine, ShuffleDelaysTheShuffledStepsOnly) {
    struct Case {
        int32_t speed;
        float shuffle;
        int32_t step;
        double delay;  // fraction of the step
    };
    // Full shuffle delays by 3/8 of a 1/16 step or 3/4 of a 1/32 step, the same 3/128 of a whole
    // note; 0.4 scales these to 0.15 and 0.3.
    const Case cases[] = {
        {kSpeed1_16, 1.0f, 1, 0.375}, {kSpeed1_16, 0.4f, 3, 0.15}, {kSpeed1_16, 1.0f, 2, 0.0},
        {kSpeed1_32, 1.0f, 2, 0.75},  {kSpeed1_32, 0.4f, 6, 0.3},  {kSpeed1_32, 1.0f, 1, 0.0},
        {kSpeed1_32, 1.0f, 3, 0.0},   {kSpeed1_8, 1.0f, 1, 0.0},   {kSpeed1_16T, 1.0f, 1, 0.0},
    };
    for (const Case& c : cases) {
        InstantEngine g(16, c.speed);
        g.e.setShuffle(c.shuffle);
        EXPECT_EQ(g.e.locate((c.step + 0.5) * g.e.getStepLength(), true), c.delay > 0.0) << c.speed << " " << c.step;
        EXPECT_NEAR(double(g.e.shuffleDelayL), c.delay, 1e-6) << c.speed << " " << c.step;
        // Without a delay the point 0.02 earlier would have a negative phase, outside the step.
        if (c.delay > 0.0) {
            EXPECT_EQ(g.gainAt(c.step, c.delay - 0.02), 0.0f) << c.speed << " " << c.step;
        }
        EXPECT_FLOAT_EQ(g.gainAt(c.step, c.delay + 0.02), 1.0f) << c.speed << " " << c.step;
    }
}

TEST(GateEngine, ShuffleDelayIsSetOnEnteringAStepUnlessTheRunContinues) {
    InstantEngine g(16, kSpeed1_16);
    g.e.setShuffle(1.0f);
    g.e.locate(0.0, true);
    const int32_t step = int32_t(g.e.getStepLength());
    // 5512 + 100 samples land about 0.02 into step 1, well before its delay of 0.375 runs out.
    std::vector<float> gl = gains(g.e, step + 100);
    EXPECT_EQ(g.e.currentStep, 1);
    EXPECT_FLOAT_EQ(g.e.shuffleDelayL, 0.375f);
    EXPECT_EQ(gl.back(), 0.0f) << "step 1 has not begun";

    g.e.setStep(kLane1, 0, GateStep{1, 1.0f, 1.0f, 1, 1.0f});
    // Locating back to the start makes the engine enter step 1 again, which is when the delay is
    // decided.
    g.e.locate(0.0, true);
    gl = gains(g.e, step + 100);
    EXPECT_EQ(g.e.shuffleDelayL, 0.0f) << "tied from step 0";
    EXPECT_EQ(gl.back(), 1.0f);
}

TEST(GateEngine, BeforeTheFirstStartSamplesPassAndThePatternWaits) {
    CGateEngine e;
    setAllSteps(e, 0);
    const std::vector<float> in = qor_test::whiteNoise(1000, 8);
    std::vector<float> l = in, r = in;
    e.process(l.data(), r.data(), 1000);
    EXPECT_EQ(l, in);
    EXPECT_EQ(e.phase, 0.0);
    EXPECT_EQ(e.currentStep, 0);
    EXPECT_FALSE(e.started);
}

TEST(GateEngine, RunningRestartsAtTheSecondSampleAndADelayLater) {
    CGateEngine e;
    setAllSteps(e, 0);
    e.setContour(1.0f);
    e.setRunning(true);
    float l[3] = {1, 1, 1}, r[3] = {1, 1, 1};
    // The first sample passes untouched and the restart falls on the next one. Contour 1 lets the
    // gain drop at once, so the second sample already shows it.
    e.process(l, r, 1);
    EXPECT_FALSE(e.started);
    EXPECT_EQ(l[0], 1.0f);
    e.process(l + 1, r + 1, 2);
    EXPECT_TRUE(e.started);
    EXPECT_EQ(e.restartCountdown, -1);
    EXPECT_EQ(l[1], 0.0f) << "gated from the restart on";

    // Step 5 is a marker: it must survive the three samples of the delay and give way to step 0 on
    // the fourth.
    e.currentStep = 5;
    e.setRestartDelay(3);
    std::vector<float> g = gains(e, 3);
    EXPECT_EQ(e.currentStep, 5);
    g = gains(e, 1);
    EXPECT_EQ(e.currentStep, 0) << "restarted at step 0";
    e.setRunning(false);
    e.setRestartDelay(3);
    EXPECT_EQ(e.restartCountdown, -1) << "no restart while not running";
}

TEST(GateEngine, StepsAdvanceAndWrapOverTheStepsInUse) {
    InstantEngine g(3, kSpeed1_128);
    // 3.5 steps over a pattern of 3 end in the middle of step 0. A step here is 689.0625 samples,
    // so the count is rounded up.
    const int32_t n = int32_t(std::ceil(g.e.getStepLength() * 3.5));
    gains(g.e, n);
    EXPECT_EQ(g.e.currentStep, 0);
    EXPECT_GT(g.e.phase, 0.45);
    g.e.stepCount = 2;
    g.e.currentStep = 1;
    // From about the middle of step 1, one step's worth of samples crosses one boundary, and with
    // 2 steps in use that leads to step 0.
    gains(g.e, int32_t(g.e.getStepLength()) + 1);
    EXPECT_EQ(g.e.currentStep, 0);
}

TEST(GateEngine, LocateWrapsAnyPositionIntoThePattern) {
    InstantEngine g(16, kSpeed1_16);
    const double step = g.e.getStepLength();
    struct Case {
        double position;
        int32_t step;
        double phase;
    };
    // Positions are taken modulo the 16 steps, negative ones included: 21.5 becomes 5.5 and -33.75
    // becomes 14.25. A position that is not finite counts as 0.
    const Case cases[] = {
        {3.25 * step, 3, 0.25},
        {(16 + 5.5) * step, 5, 0.5},
        {-0.5 * step, 15, 0.5},
        {-33.75 * step, 14, 0.25},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
        {std::numeric_limits<double>::infinity(), 0, 0.0},
    };
    for (const Case& c : cases) {
        // Both fields get values that locate has to overwrite, so a missing start or a restart
        // left pending would show.
        g.e.started = false;
        g.e.restartCountdown = 7;
        g.e.locate(c.position, false);
        EXPECT_EQ(g.e.currentStep, c.step) << c.position;
        EXPECT_NEAR(g.e.phase, c.phase, 1e-9) << c.position;
        EXPECT_TRUE(g.e.started);
        EXPECT_EQ(g.e.restartCountdown, -1);
    }
    // At this size a double has no step fraction left, so just the range of the index is checked.
    g.e.locate(1e300, true);
    EXPECT_GE(g.e.currentStep, 0);
    EXPECT_LT(g.e.currentStep, 16);
}

TEST(GateEngine, MirrorCopiesLaneOneInMonoOnly) {
    CGateEngine e;
    const GateStep odd{1, 0.4f, 0.5f, 1, 0.3f};
    e.setStep(kLane1, 9, odd);
    e.mode = kModeStereo;
    e.mirrorLanes();
    EXPECT_EQ(e.getStep(kLane2, 9), GateStep{});
    e.mode = kModeMono;
    e.mirrorLanes();
    EXPECT_EQ(e.getStep(kLane2, 9), odd);
}

TEST(GateEngine, ThePlayPositionReportsStartStepAndPhase) {
    InstantEngine g(16, kSpeed1_16);
    g.e.locate(2.5 * g.e.getStepLength(), false);
    // Each start value differs from the expected result, so an output that is not written would be
    // noticed.
    bool active = false;
    int32_t step = -1;
    float phase = -1.0f;
    EXPECT_FLOAT_EQ(g.e.getPlayPosition(active, step, phase), 0.5f);
    EXPECT_TRUE(active);
    EXPECT_EQ(step, 2);
    EXPECT_FLOAT_EQ(phase, 0.5f);
    EXPECT_FALSE(staticGateEngine().running);
    EXPECT_EQ(&staticGateEngine(), &staticGateEngine());
}

}  // namespace
}  // namespace chopstep_test
