// The signal chain: the bend of one sample, the dry path, oversampling and its
// latency, the tone filter's targets and glide, silence, and the settings.
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "curvebend_fixture.h"

namespace curvebend_test {
namespace {

using namespace Curvebend;
using libFX::ShaperPolarity;

// Drives the engine directly, without the effect around it. Each test makes an engine, changes it
// through setParameter() or its curve objects, and then reads an accessor, calls bend() for a
// single sample, or sends whole blocks through runEngine(). Tests that draw a curve call
// rebuildTables() before they read bend() or a table. A filter setting moves the targets at once,
// while the cutoffs follow as blocks run or jump there on reset(). An oversampling choice is read
// back only after a block has run.
constexpr int kPos = libFXCurvebend::kPositive;
constexpr int kNeg = libFXCurvebend::kNegative;

// The falling line sends small inputs high and full scale almost to zero, so a sample that is bent
// cannot be mistaken for one that is passed or clamped.
TEST(CurvebendEngineBendTest, FullScaleFloorAndBeyond) {
    auto engine = makeEngine();
    engine->setParameter(kLinkCurves, 0.0f);
    setCurve(*engine->getCurve(kPos), 1.0f, {{1000.0, 0.0f}});
    engine->rebuildTables();
    const float* t = engine->getTable(kPos);
    // Exactly 1.0 still reads the last entry, here about 0.00009. The next check steps just above
    // it and gets 1.0, so the output jumps at that boundary.
    EXPECT_EQ(engine->bend(1.0f), t[libFXCurvebend::kLastEntry]);
    EXPECT_EQ(engine->bend(1.0001f), 1.0f);
    EXPECT_EQ(engine->bend(7.0f), 1.0f);
    EXPECT_EQ(engine->bend(-1.0001f), -1.0f);
    // At the floor the sample is bent; just below it passes.
    const float floor = kGainMinus60dB;
    // A floor of 0.001 starts the table at entry int(31999 x 0.001) = 31. The warp reads the curve
    // about 0.0096 of the way along, the falling line gives 0.9904 there, and the way back out of
    // the warped square makes that about 0.90.
    EXPECT_NEAR(engine->bend(floor), 0.90f, 0.005f);
    EXPECT_EQ(engine->bend(std::nextafter(floor, 0.0f)), std::nextafter(floor, 0.0f));
    EXPECT_EQ(engine->bend(-0.0005f), -0.0005f);
    EXPECT_EQ(engine->bend(0.0f), 0.0f);
    // NaN compares false with the floor and with full scale alike. Only a finite result is asked
    // for, not a particular entry.
    EXPECT_TRUE(std::isfinite(engine->bend(std::nanf("")))) << "a NaN reads a table entry";
}

TEST(CurvebendEngineBendTest, LinkedNegativesReadThePositiveTableMirrored) {
    auto engine = makeEngine();
    setCurve(*engine->getCurve(kPos), 0.0f, {{200.0, 0.8f}, {800.0, 1.0f}});
    engine->setParameter(kNoisePositive, 0.01f);
    // The negative floor is set far above the positive one. The probes 0.01 and 0.05 lie between
    // the two, so they would pass unbent if a linked negative sample still used its own floor.
    engine->setParameter(kNoiseNegative, 0.2f);
    engine->setParameter(kLinkCurves, 1.0f);
    engine->rebuildTables();
    for (float a : {0.01f, 0.05f, 0.3f, 0.7f, 1.0f}) EXPECT_EQ(engine->bend(-a), -engine->bend(a)) << a;
    EXPECT_EQ(engine->bend(-0.005f), -0.005f) << "the positive floor";
    // Guards the mirror check above: with an identity table it would hold without showing
    // anything.
    EXPECT_NE(engine->bend(0.3f), 0.3f);
}

// The two links treat a negative value written while they are on differently: the smoothing link
// records it as the negative half's own, the noise link does not. In both cases the write also
// reaches the positive half.
TEST(CurvebendEngineSettingsTest, LinksShareAndRestoreTheirValues) {
    auto engine = makeEngine();
    const ShaperPolarity& p = engine->polarity(kPos);
    const ShaperPolarity& n = engine->polarity(kNeg);
    engine->setParameter(kSmoothNegative, 0.2f);
    engine->setParameter(kSmoothLink, 1.0f);
    EXPECT_EQ(n.smoothing.load(), p.smoothing.load());
    engine->setParameter(kSmoothPositive, 0.7f);
    EXPECT_EQ(n.smoothing.load(), 0.7f);
    // The 0.2 set before linking is kept aside while the positive value is in use.
    EXPECT_EQ(n.ownSmoothing.load(), 0.2f);
    engine->setParameter(kSmoothNegative, 0.4f);  // with the link on it becomes its own value too
    engine->setParameter(kSmoothLink, 0.0f);
    EXPECT_EQ(n.smoothing.load(), 0.4f);
    // The positive half has no earlier value to return to: 0.7 was overwritten through the link
    // and stays 0.4.
    EXPECT_EQ(p.smoothing.load(), 0.4f);

    engine->setParameter(kNoiseNegative, 0.01f);
    engine->setParameter(kNoiseLink, 1.0f);
    EXPECT_EQ(n.noiseFloor.load(), kGainMinus60dB);
    engine->setParameter(kNoiseNegative, 0.1f);  // with the link on it is not kept as its own
    EXPECT_EQ(p.noiseFloor.load(), 0.1f);
    engine->setParameter(kNoiseLink, 0.0f);
    // Unlinking brings back the 0.01 from before the link, while the positive half keeps the 0.1
    // written through it.
    EXPECT_EQ(n.noiseFloor.load(), 0.01f);
    EXPECT_EQ(p.noiseFloor.load(), 0.1f);
}

TEST(CurvebendEngineFilterTest, FilterSetsTheTargetsOfBothHalves) {
    auto engine = makeEngine();
    struct Case {
        float x;
        float low, high;
    };
    // Below zero the setting pulls the low-pass down and leaves the high-pass at 20 Hz; above zero
    // it raises the high-pass and leaves the low-pass at 22050 Hz. The travel is strongly curved:
    // at half way the target is 20 + 22030 / 32 = 708.4375 Hz.
    const Case cases[] = {{0.0f, 22050.0f, 20.0f},   {-1.0f, 20.0f, 20.0f},       {1.0f, 22050.0f, 22050.0f},
                          {-0.5f, 708.4375f, 20.0f}, {0.5f, 22050.0f, 708.4375f}, {0.1f, 22050.0f, 98.68571f}};
    for (const Case& c : cases) {
        engine->setParameter(kFilter, c.x);
        // Single precision: the cancellation near y = 1 costs a few mHz.
        EXPECT_NEAR(engine->getLowpassTarget(), c.low, 0.01) << c.x;
        EXPECT_NEAR(engine->getHighpassTarget(), c.high, 0.01) << c.x;
    }
    engine->setParameter(kFilter, 0.0f);
    // Without the reset the cutoffs would still have to glide to the targets, and the lanes could
    // not be compared exactly.
    engine->reset();
    EXPECT_EQ(engine->getLowpassCutoff(), 22050.0f);
    EXPECT_EQ(engine->lowpassLane().cutoff, 22000.0) << "the lanes' upper limit";
    EXPECT_EQ(engine->highpassLane().cutoff, 20.0);
    EXPECT_EQ(engine->lowpassLane().order, 2);
}

TEST(CurvebendEngineFilterTest, GlideMovesAShareOfTheDistancePerMillisecondAndStopsWithin1Hz) {
    auto engine = makeEngine(44100.0f, 441);
    engine->setParameter(kFilter, -0.5f);
    const float target = engine->getLowpassTarget();
    const std::vector<float> silence(441, 0.0f);
    // The first gliding frame moves at once, then one step per 44 frames.
    double expected = 22050.0;
    int steps = 0;
    for (int block = 0; block < 10; ++block) {
        runEngine(*engine, silence, silence, 441);
        // Steps fall on frames 0, 44, 88 and so on, counted across block borders. After the first
        // 441 frames that makes 1 + 440 / 44 = 11 steps.
        const int until = 1 + (441 * (block + 1) - 1) / 44;
        // Each step covers 1.85 % of what is left: the first goes from 22050 down by 21341.56 x
        // 0.0185 = 394.8 to about 21655.2 Hz. Rounding to float after each step keeps the model
        // close to a cutoff held in single precision.
        for (; steps < until; ++steps) expected = float(expected + (double(target) - expected) * 0.0185);
        EXPECT_NEAR(engine->getLowpassCutoff(), expected, 1e-3 * expected) << block;
    }
    EXPECT_EQ(engine->getHighpassCutoff(), 20.0f);
    // Another 44100 frames are ample: the distance shrinks below 1 Hz after about 534 steps, or
    // some 23500 frames.
    for (int block = 0; block < 100; ++block) runEngine(*engine, silence, silence, 441);
    const float left = engine->getLowpassCutoff() - target;
    EXPECT_GT(left, 0.0f) << "no snap onto the target";
    EXPECT_LE(left, 1.0f);
    engine->reset();
    EXPECT_EQ(engine->getLowpassCutoff(), target);
}

TEST(CurvebendEngineChainTest, OversamplingChoicesGiveTheirFactorsAtTheNextBlock) {
    auto engine = makeEngine();
    const std::vector<float> x = noise(64, 3);
    const int factors[] = {1, 2, 4, 8, 16};
    for (int choice = 0; choice < 5; ++choice) {
        engine->setParameter(kOversampling, float(choice));
        runEngine(*engine, x, x, 64);
        EXPECT_EQ(engine->getOversamplingFactor(), factors[choice]) << choice;
    }
    // The setting is rounded to the nearest choice. Truncating 1.96 would select choice 1 and a
    // factor of 2.
    engine->setParameter(kOversampling, 1.96f);
    runEngine(*engine, x, x, 64);
    EXPECT_EQ(engine->getOversamplingFactor(), 4);
}

// Noise through the engine at its defaults, apart from the choice; the lag
// measured and the latency the engine reports.
std::pair<int, int> measuredLag(float rate, int choice, int block) {
    auto engine = makeEngine(rate, block);
    engine->setParameter(kOversampling, float(choice));
    const std::vector<float> in = noise(12000, 11, 0.3f);
    const std::vector<float> out = runEngine(*engine, in, in, block);
    // The latency is read after the run, once the engine has taken up the oversampling choice.
    return {peakLag(in, out, 40), engine->getLatency()};
}

TEST(CurvebendEngineChainTest, NoiseLinesUpAtTheReportedLatencyInEveryMode) {
    for (float rate : {44100.0f, 48000.0f}) {
        // Without oversampling the lag must match to the frame; the oversampled modes below may
        // measure one frame off, though they report the same 8.
        EXPECT_EQ(measuredLag(rate, 0, 512), std::make_pair(8, 8)) << rate;
        for (int choice = 1; choice < 5; ++choice) {
            const auto [lag, latency] = measuredLag(rate, choice, 512);
            EXPECT_EQ(latency, 8);
            EXPECT_NEAR(lag, 8, 1) << rate << " " << choice;
        }
    }
    // Other rates: the converters' round trip and, where the low-pass at rest
    // lies well below half the rate, its delay; the same in every mode.
    for (float rate : {22050.0f, 32000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        // 333 does not divide the 12000 frames, so block borders fall at uneven places in the
        // signal.
        for (int choice = 0; choice < 5; ++choice) {
            const auto [lag, latency] = measuredLag(rate, choice, 333);
            EXPECT_NEAR(lag, latency, 1) << rate << " " << choice;
        }
    }
    EXPECT_EQ(libFXCurvebend::restingFilterDelay(96000.0f), 2);
    EXPECT_EQ(libFXCurvebend::restingFilterDelay(48000.0f), 0);
    auto engine = makeEngine(96000.0f);
    EXPECT_EQ(engine->converterDelay(), 12);
    // The sum of both parts: 12 frames for the converters and 2 for the resting filter.
    EXPECT_EQ(engine->getLatency(), 14);
}

// The resting delay, which engines share for the last few rates, is the one
// first answered for each rate however many other rates come between and on
// whatever thread it is asked for.
TEST(CurvebendEngineChainTest, RestingDelayIsTheSameOnEveryThreadAndAfterOtherRates) {
    const float rates[] = {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
    std::vector<int> first;
    for (float rate : rates) first.push_back(libFXCurvebend::restingFilterDelay(rate));
    EXPECT_EQ(first[5], 2);
    EXPECT_EQ(first[3], 0);
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // A stride of 3 over eight rates visits all of them in every eight calls. The
                // offset t makes the threads ask for different rates at the same count.
                const size_t k = size_t(i * 3 + t) % std::size(rates);
                if (libFXCurvebend::restingFilterDelay(rates[k]) != first[k]) ++differing;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0);
}

TEST(CurvebendEngineChainTest, DryMixIsFlatInMagnitudeButNotTheUntouchedInput) {
    for (int choice : {0, 2}) {
        auto engine = makeEngine(44100.0f, 256);
        engine->setParameter(kOversampling, float(choice));
        engine->setParameter(kMix, 0.0f);
        engine->setParameter(kFilter, 0.5f);  // a high-pass at 708 Hz on the wet signal
        // With the high-pass, the gain and the falling curve, the wet signal differs greatly from
        // the input, so any of it leaking into the dry mix would show in the level.
        engine->setParameter(kPreGain, kGainPlus12dB);
        setCurve(*engine->getCurve(kPos), 1.0f, {{1000.0, 0.0f}});
        engine->rebuildTables();
        engine->reset();
        // Whole periods in the measured 8192 samples.
        for (double hz : {19 * 44100.0 / 8192, 130 * 44100.0 / 8192, 557 * 44100.0 / 8192}) {
            // The first 8192 samples let the filters settle; the comparison below begins after
            // them.
            const std::vector<float> in = sine(16384, hz, 44100.0, 0.25f);
            const std::vector<float> out = runEngine(*engine, in, in, 256);
            const double gain = rms(out, 8192) / rms(in, 8192);
            EXPECT_NEAR(20.0 * std::log10(gain), 0.0, choice == 0 ? 0.01 : 0.2) << choice << " " << hz;
            double difference = 0.0;
            // Comparing with the input 8 samples earlier takes out the latency, so a pure delay
            // would leave no difference.
            for (size_t i = 8192; i < in.size(); ++i)
                difference = std::max(difference, double(std::fabs(out[i] - in[i - 8])));
            EXPECT_GT(difference, 0.01) << "the all-pass companions shift the phase " << hz;
        }
    }
}

TEST(CurvebendEngineChainTest, SilenceDetectionFollowsTheInput) {
    auto engine = makeEngine(44100.0f, 512);
    engine->setParameter(kOversampling, 0.0f);
    engine->setSilenceHold(1000);
    // The level is tiny but not zero, so silence has to be judged by a threshold.
    std::vector<float> quiet(512, 1e-11f);
    // Four blocks give 2048 quiet frames against a hold of 1000.
    for (int i = 0; i < 4; ++i) runEngine(*engine, quiet, quiet, 512);
    EXPECT_FALSE(engine->isActive());
    // A single loud frame in the middle of a block is enough to wake the engine within that same
    // block.
    quiet[300] = 0.5f;
    runEngine(*engine, quiet, quiet, 512);
    EXPECT_TRUE(engine->isActive());
}

TEST(CurvebendEngineChainTest, BypassAndBlocksLongerThanARunPassEveryFrame) {
    auto engine = makeEngine(48000.0f, 8192);
    const std::vector<float> in = noise(8192, 5, 0.2f);
    std::vector<float> right;
    const std::vector<float> out = runEngine(*engine, in, in, 8192, &right);
    EXPECT_NEAR(peakLag(in, out, 40), 8, 1);
    // Equal inputs must give identical channels, which fails if one channel's state leaks into the
    // other.
    EXPECT_EQ(out, right);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    engine->setBypass(true);
    // The engine's own bypass returns the input exactly and undelayed, although the engine reports
    // a latency.
    EXPECT_EQ(runEngine(*engine, in, in, 8192), in);
}

}  // namespace
}  // namespace curvebend_test
