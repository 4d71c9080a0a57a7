// The engine at 44100 Hz: unity at 0 dB range, the follower's timing, the two
// solos, the side-chain source, the band's order rule, retuning and rates.
#include <cmath>

#include "sibilcut_fixture.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;

// Drives the engine directly, with no effect or host around it, and checks its sound and inner
// state against calculated values. Most tests set parameters, feed noise or tones through
// runEngine in blocks, then read the output, the getters or the trace, which gives the gain
// follower's position for each frame. The band-limited detection signal moves a detector, the
// detector's level against the threshold drives the follower, and the follower decides how much of
// the range is applied to the band. Feeding the side-chain separately lets a test move the
// detector without touching the sound it measures. The rate given to the tone and level helpers
// has to match the engine's.
constexpr double kRate = 44100.0;

// Band-limited noise on the side-chain while [from, to), nothing else.
StereoSignal burst(size_t n, size_t from, size_t to, float amplitude = 0.5f, uint32_t seed = 3) {
    // The signal keeps its full length n, so frame numbers in the burst, the main input and the
    // trace agree. The default seed differs from those used for the main input, which keeps the
    // two noises unrelated.
    return gated(qor_test::stereoNoise(n, amplitude, seed), from, to);
}

// The range is left at its default here, so the test also pins that default to 0 dB. In the last
// row the input of at most 0.9, lowered by 24 dB, stays near 0.06 and never comes close to the
// threshold of 1.
TEST(SibilcutEngine, ZeroRangeReturnsTheInputWhateverTheDetectionDoes) {
    struct Case {
        const char* what;
        bool sidechain;
        float detectionGain, threshold;
    };
    const Case cases[] = {
        {"input detects, loud", false, kGainPlus24dB, kGainMinus96dB},
        {"side-chain detects, loud", true, kGainPlus24dB, kGainMinus96dB},
        {"nothing above threshold", false, kGainMinus24dB, 1.0f},
    };
    const StereoSignal x = qor_test::stereoNoise(20000, 0.9f, 11);
    const StereoSignal side = burst(20000, 3000, 15000);
    for (const Case& c : cases) {
        auto engine = makeEngine();
        engine->setParameter(kSidechain, c.sidechain ? 1.0f : 0.0f);
        engine->setParameter(kDetectionGain, c.detectionGain);
        engine->setParameter(kThreshold, c.threshold);
        engine->reset();
        const EngineRun run = runEngine(*engine, x, &side, 512);
        for (size_t i = 0; i < x.size(); ++i) {
            // For samples of ordinary size 1e-20 is far below one float step, so this asks for
            // equality. It leaves room just for a minute residue where the input is close to zero.
            ASSERT_NEAR(run.out.l[i], x.l[i], 1e-20) << c.what << " " << i;
            ASSERT_NEAR(run.out.r[i], x.r[i], 1e-20) << c.what << " " << i;
        }
        // In the loud rows the follower must really have opened, or unity gain would be no
        // achievement.
        if (c.threshold < 1.0f) {
            EXPECT_GT(*std::max_element(run.trace.begin(), run.trace.end()), 0.99f) << c.what;
        }
    }
}

TEST(SibilcutEngine, FollowerRisesAndFallsAtTheSpeedsHalfLives) {
    // Speed 0.8: 5.8 ms up (255.8 frames), 18 ms down (793.8 frames).
    auto engine = makeEngine();
    // The main input is silence, so the trace answers to the side-chain burst alone.
    engine->setParameter(kSidechain, 1.0f);
    engine->setParameter(kThreshold, 0.01f);
    engine->reset();
    const StereoSignal x(30000);
    const StereoSignal side = burst(30000, 1000, 12000);
    const EngineRun run = runEngine(*engine, x, &side, 512);
    const auto& t = run.trace;

    size_t start = 0;
    while (start < t.size() && t[start] == 0.0f) ++start;
    // The burst begins at frame 1000, so an earlier movement would mean the follower started
    // without a signal, and one after 1009 that the detector is slow.
    ASSERT_GE(start, 1000u);
    ASSERT_LT(start, 1010u) << "the detector answers at once";
    size_t half = start;
    while (t[half] < 0.5f) ++half;
    // The follower closes a fixed share of its distance to 1 on each frame, so it passes 0.5 after
    // one half-life: 5.8 ms times 44.1 frames is 255.8.
    EXPECT_NEAR(double(half - start), 255.8, 2.0);
    // Frame 11000 is some 39 half-lives after the start, so the rise is complete before the fall
    // is measured.
    EXPECT_GT(t[11000], 0.999f);

    // The fall: from the first frame that drops, each 18 ms halves what is left.
    size_t fall = 12000;
    while (fall + 1 < t.size() && !(t[fall + 1] < t[fall])) ++fall;
    // The drop comes some time after the burst ends, as the detector must first sink below the
    // threshold. This guard keeps the reads at 794 and 1588 frames past it inside the trace.
    ASSERT_LT(fall + 1600, t.size());
    // Ratios to the starting value are used, so it does not matter how close to 1 the fall began.
    // 794 frames are one half-life of 18 ms and 1588 are two, giving a half and a quarter.
    EXPECT_NEAR(t[fall + 794] / t[fall], 0.5, 0.003);
    EXPECT_NEAR(t[fall + 1588] / t[fall], 0.25, 0.003);
    // The detector's attack has a half-life of 1 ms, 44.1 frames, and the coefficient is the share
    // moved per frame, about 0.0156. The match is exact, so a change in how the engine rounds this
    // formula shows up here.
    EXPECT_EQ(engine->getDetectorAttack(), float(1.0 - std::pow(2.0, -1.0 / 44.1)));
}

TEST(SibilcutEngine, ProcessingSoloIsSilentExceptAboveThresholdAndTheHoldAfter) {
    auto engine = makeEngine(44100.0f, 64);
    engine->setParameter(kSidechain, 1.0f);
    engine->setParameter(kThreshold, 0.01f);
    engine->setParameter(kProcessingSolo, 1.0f);
    engine->reset();
    // 50 ms at 44100 Hz.
    EXPECT_EQ(engine->getHoldLength(), 2205);
    const size_t n = 24000;
    const StereoSignal x = qor_test::stereoNoise(n, 0.5f, 5);
    const StereoSignal side = burst(n, 8000, 12000);
    // Frame by frame, to see the detector against the threshold at every frame.
    StereoSignal out(n);
    long lastAbove = -1, firstAbove = -1;
    // Blocks of one frame make the detector's level readable after each sample; inside a longer
    // block just the last level would be seen.
    for (size_t i = 0; i < n; ++i) {
        const StereoBuffers in{const_cast<float*>(&x.l[i]), const_cast<float*>(&x.r[i])};
        const StereoBuffers sc{const_cast<float*>(&side.l[i]), const_cast<float*>(&side.r[i])};
        StereoBuffers o{&out.l[i], &out.r[i]};
        engine->processBlock(in, sc, o, 1, nullptr, nullptr);
        // Must be the same number as the threshold set above, since these two indexes mark where
        // the engine itself should open and start its hold.
        if (engine->getDetectorLevel() > 0.01f) {
            lastAbove = long(i);
            if (firstAbove < 0) firstAbove = long(i);
        }
    }
    ASSERT_GE(firstAbove, 8000);
    ASSERT_GT(lastAbove, 12000) << "the detector's release";
    long lastSound = -1;
    // The first hold length after the reset is left out, so sound there is not judged. After it,
    // silence is required until the detector first rises above the threshold.
    for (size_t i = 2205; i < n; ++i) {
        const bool sound = out.l[i] != 0.0f || out.r[i] != 0.0f;
        if (long(i) < firstAbove) {
            ASSERT_FALSE(sound) << i;
        }
        if (sound) lastSound = long(i);
    }
    // The hold of 2205 frames counts the last frame above the threshold, so the last sound comes
    // 2204 frames after it.
    EXPECT_NEAR(double(lastSound - lastAbove), 2204.0, 1.0);
    // While it sounds, it is the (processed) input, not the detection signal.
    EXPECT_NEAR(out.l[size_t(firstAbove) + 100], x.l[size_t(firstAbove) + 100], 1e-6);
}

// Runs once with the detection signal taken from the main input and once from the side-chain,
// expecting the same band either way.
TEST(SibilcutEngine, DetectionSoloGivesTheBandLimitedSignalOnBothChannels) {
    for (bool sidechain : {false, true}) {
        auto engine = makeEngine();
        engine->setParameter(kSidechain, sidechain ? 1.0f : 0.0f);
        engine->setParameter(kDetectionSolo, 1.0f);
        // Unity detection gain, so the level of the tone in the band can be compared directly with
        // the 0.25 it was made with.
        engine->setParameter(kDetectionGain, 1.0f);
        engine->setParameter(kLowFrequency, 5000.0f);
        engine->setParameter(kHighFrequency, 11000.0f);
        engine->reset();
        const size_t n = 44100;
        // 7.5 kHz lies in the band (5 .. 11 kHz), 1 kHz and 16 kHz far outside; the
        // right channel carries only 7.5 kHz.
        StereoSignal source =
            plus(plus(tone(n, 7500, kRate, 0.25f), tone(n, 1000, kRate, 0.25f)), tone(n, 16000, kRate, 0.25f));
        source.r = tone(n, 7500, kRate, 0.25f).r;
        // With the side-chain on, the main input is a 500 Hz tone found nowhere in the source, so
        // a trace of it in the output would betray a leak.
        const StereoSignal main = sidechain ? tone(n, 500, kRate, 0.5f) : source;
        const EngineRun run = runEngine(*engine, main, &source, 512);
        // Measures from half a second on, when the band has had time to settle on its new edges.
        // The window ends at frame 38434, inside the signal.
        const size_t from = 22050, length = 16384;
        for (const std::vector<float>* ch : {&run.out.l, &run.out.r})
            EXPECT_NEAR(levelDb(*ch, from, length, 7500, kRate), 20.0 * std::log10(0.25), 1.0) << sidechain;
        // Both unwanted tones enter at about -12 dB, so -55 dB asks the band filter to take off at
        // least 43 dB.
        EXPECT_LT(levelDb(run.out.l, from, length, 1000, kRate), -55.0) << sidechain;
        EXPECT_LT(levelDb(run.out.l, from, length, 16000, kRate), -55.0) << sidechain;
        EXPECT_LT(levelDb(run.out.l, from, length, 500, kRate), -90.0) << "nothing of the main input " << sidechain;
        EXPECT_LT(levelDb(run.out.r, from, length, 1000, kRate), -90.0) << "each channel its own " << sidechain;
    }
}

// The main input is loud and the threshold is at -96 dB, so the follower would open at once if the
// engine fell back on the main input. A trace of exact zeros shows that it does not.
TEST(SibilcutEngine, SidechainOnWithoutItsBufferStartsNoGainChange) {
    auto engine = makeEngine();
    engine->setParameter(kSidechain, 1.0f);
    engine->setParameter(kThreshold, kGainMinus96dB);
    engine->setParameter(kRange, kGainMinus24dB);
    engine->reset();
    const StereoSignal x = qor_test::stereoNoise(10000, 0.9f, 2);
    const EngineRun run = runEngine(*engine, x, nullptr, 512, true);
    EXPECT_EQ(*std::max_element(run.trace.begin(), run.trace.end()), 0.0f);
    EXPECT_EQ(engine->getGainChange(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(run.out.l[i], x.l[i], 1e-20) << i;
}

TEST(SibilcutEngine, RangeCutsAndBoostsTheBandWhileTheDetectorIsAbove) {
    struct Case {
        float range;  // linear
        double expectedDb;
    };
    // The second range is 10^0.3, about 1.995, which is 6 dB up.
    for (const Case& c : {Case{Sibilcut::kGainMinus24dB, -24.0}, Case{std::pow(10.0f, 0.3f), 6.0}}) {
        auto engine = makeEngine();
        engine->setParameter(kRange, c.range);
        // Lies between the quiet tone of 0.01 and the loud one of 0.31. The 500 Hz tone of 0.2 is
        // above it too, but the detection band keeps it out.
        engine->setParameter(kThreshold, 0.05f);
        engine->setParameter(kProcessWidth, 0.1f);
        engine->reset();
        const size_t n = 3 * 44100;
        // A quiet 7 kHz tone always, and for the middle second a loud one that
        // the detector hears; a 500 Hz tone far from the band throughout.
        const StereoSignal quiet = plus(tone(n, 7000, kRate, 0.01f), tone(n, 500, kRate, 0.2f));
        const StereoSignal x = plus(quiet, gated(tone(n, 7000, kRate, 0.3f), 44100, 88200));
        const EngineRun run = runEngine(*engine, x, nullptr, 512);
        // The centre has glided to 7 kHz by the middle second.
        EXPECT_NEAR(engine->getCentre(), 7000.0f, 1.0f);
        // The window starts half a second into the loud part and ends before it does. Both 7 kHz
        // tones are in phase and add to 0.31, so subtracting that level leaves the gain applied to
        // the band.
        const double during = levelDb(run.out.l, 66150, 16384, 7000, kRate) - 20.0 * std::log10(0.31);
        EXPECT_NEAR(during, c.expectedDb, 0.5) << c.range;
        EXPECT_NEAR(levelDb(run.out.l, 66150, 16384, 500, kRate), 20.0 * std::log10(0.2), 0.1) << c.range;
        // Starts nearly half a second after the loud tone stopped, long enough for the follower to
        // fall back, and compares with the quiet tone alone.
        const double after = levelDb(run.out.l, 110000, 16384, 7000, kRate) - 20.0 * std::log10(0.01);
        EXPECT_NEAR(after, 0.0, 0.1) << "below the threshold the band is left alone";
    }
}

TEST(SibilcutEngine, BandEdgesKeepTheirOrderAndLimits) {
    struct Case {
        float low, high;  // set in this order
        float lowTarget, highTarget;
    };
    // The low edge is held to at least 4000 and the high edge to at most 12000, and the edge set
    // last yields to the other. In the last row the low edge is set while the high one is still
    // 8000, so it stops there and stays there when the high edge then goes up to 12000.
    const Case cases[] = {
        {6000, 8000, 6000, 8000}, {9000, 8000, 8000, 8000}, {6000, 13000, 6000, 12000},
        {3000, 5000, 4000, 5000}, {7000, 5000, 7000, 7000}, {12000, 12000, 8000, 12000},
    };
    for (const Case& c : cases) {
        auto engine = makeEngine();
        engine->setParameter(kLowFrequency, c.low);
        engine->setParameter(kHighFrequency, c.high);
        EXPECT_EQ(engine->getLowTarget(), c.lowTarget) << c.low << " " << c.high;
        EXPECT_EQ(engine->getHighTarget(), c.highTarget) << c.low << " " << c.high;
    }
}

TEST(SibilcutEngine, ParametersMapToTheirSettings) {
    auto engine = makeEngine();
    engine->setParameter(kRange, 0.5f);
    EXPECT_FLOAT_EQ(engine->getRange(), 20.0f * std::log10(0.5f));
    engine->setParameter(kSpeed, 1.0f);
    // Here the coefficient is the share kept per frame, unlike the detector's attack. At full
    // speed the half-lives are 1 ms up and 10 ms down.
    EXPECT_EQ(engine->getGainAttack(), float(std::pow(2.0, -1.0 / 44.1)));
    EXPECT_EQ(engine->getGainRelease(), float(std::pow(2.0, -1.0 / 441.0)));
    engine->setParameter(kSpeed, 0.01f);
    // The half-lives fall in a straight line with the speed: 25 - 24 * 0.01 = 24.76 ms up and 50 -
    // 40 * 0.01 = 49.6 ms down. The same lines give the 5.8 and 18 ms at speed 0.8.
    EXPECT_NEAR(engine->getGainAttack(), std::pow(2.0, -1.0 / (24.76 * 44.1)), 1e-7);
    EXPECT_NEAR(engine->getGainRelease(), std::pow(2.0, -1.0 / (49.6 * 44.1)), 1e-7);
    engine->setParameter(kDetectionSolo, 1.0f);
    // The solo set last wins in the engine too, so the exclusion does not depend on the effect.
    engine->setParameter(kProcessingSolo, 1.0f);
    EXPECT_FALSE(engine->isDetectionSolo());
    engine->setParameter(kDetectionSolo, 1.0f);
    EXPECT_FALSE(engine->isProcessingSolo());
    // Outside the rows and damaged values change nothing.
    engine->setParameter(kParameterCount, 1.0f);
    engine->setParameter(kRange, std::nanf(""));
    engine->setParameter(kThreshold, INFINITY);
    EXPECT_FLOAT_EQ(engine->getRange(), 20.0f * std::log10(0.5f));
    // A NaN or infinity that had slipped into a setting would spread into the samples, so a run
    // afterwards catches what the getters do not show.
    const StereoSignal x = qor_test::stereoNoise(2048, 0.5f, 8);
    const EngineRun run = runEngine(*engine, x, nullptr, 512);
    for (float v : run.out.l) ASSERT_TRUE(std::isfinite(v));
}

TEST(SibilcutEngine, WidthRetunesAtTheNextBlockAndShortBlocksNever) {
    auto engine = makeEngine();
    // One frame is enough to take in the pending width, so the values stored next are settled and
    // later differences come from this test's own edits.
    runEngine(*engine, StereoSignal(1), nullptr, 1);  // the width the effect set at start
    const float centreBefore = engine->getCentre();
    const float bandwidthBefore = engine->processingFilter().q;
    // Blocks of the retune interval (44 frames) never reach a retune.
    ASSERT_EQ(engine->getRetuneInterval(), 44);
    // A hundred blocks of 44 frames pass without a retune, so the frames of separate blocks are
    // not added up; a block has to be longer than the interval.
    const StereoSignal x = qor_test::stereoNoise(4400, 0.5f, 9);
    runEngine(*engine, x, nullptr, 44);
    EXPECT_EQ(engine->getCentre(), centreBefore);
    EXPECT_EQ(engine->getLowCurrent(), 6000.0f);

    // The caller's thread only stores the width; the filter changes in the next block.
    engine->setParameter(kProcessWidth, 1.0f);
    EXPECT_EQ(engine->processingFilter().q, bandwidthBefore);
    EXPECT_EQ(engine->getProcessingWidth(), 1.0f);
    // Ten frames are fewer than the retune interval, so this change is due to the stored width.
    // The centre is still below 7000, the middle of the band, and therefore moves up.
    runEngine(*engine, StereoSignal(10), nullptr, 10);
    EXPECT_EQ(engine->processingFilter().q, 4.1f);
    EXPECT_GT(engine->getCentre(), centreBefore) << "one retune step";
}

TEST(SibilcutEngine, BypassCopiesAndLeavesTheFollowersAlone) {
    auto engine = makeEngine();
    engine->setParameter(kThreshold, kGainMinus96dB);
    engine->setParameter(kRange, kGainMinus24dB);
    const StereoSignal x = qor_test::stereoNoise(4096, 0.5f, 10);
    runEngine(*engine, x, nullptr, 512);
    const float follower = engine->getGainFollower(), level = engine->getDetectorLevel();
    const float change = engine->getGainChange();
    // The follower has to be well away from zero, or finding it unchanged later would say little.
    ASSERT_GT(follower, 0.5f);
    engine->setBypass(true);
    const EngineRun run = runEngine(*engine, x, nullptr, 512);
    EXPECT_EQ(run.out.l, x.l);
    EXPECT_EQ(run.out.r, x.r);
    // The state is frozen, neither advanced nor cleared, so the engine would resume from here.
    // Clearing it on a bypass is left to the effect.
    EXPECT_EQ(engine->getGainFollower(), follower);
    EXPECT_EQ(engine->getDetectorLevel(), level);
    EXPECT_EQ(engine->getGainChange(), change);
}

TEST(SibilcutEngine, RateChangeKeepsTheDetectorAndMovesHoldAndRetune) {
    auto engine = makeEngine();
    const float attack = engine->getDetectorAttack(), release = engine->getDetectorRelease();
    struct Case {
        float rate;
        int hold, retune;
    };
    // The hold is 50 ms and the retune interval 1 ms, both cut to whole frames: at 22050 Hz,
    // 1102.5 becomes 1102 and 22.05 becomes 22.
    for (const Case& c : {Case{48000.0f, 2400, 48}, Case{96000.0f, 4800, 96}, Case{22050.0f, 1102, 22}}) {
        engine->setSampleRate(c.rate);
        EXPECT_EQ(engine->getHoldLength(), c.hold) << c.rate;
        EXPECT_EQ(engine->getRetuneInterval(), c.retune) << c.rate;
        // The detector's coefficients stay those of 44100 Hz, so its times shrink as the rate
        // grows: the 44.1 frame attack lasts 1 ms at 44100 Hz but about 0.46 ms at 96000 Hz.
        EXPECT_EQ(engine->getDetectorAttack(), attack);
        EXPECT_EQ(engine->getDetectorRelease(), release);
        EXPECT_EQ(engine->processingFilter().sampleRate, float(int(c.rate)));
    }
    // Absurd rates are refused or held; the counts stay sane.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        engine->setSampleRate(bad);
        // 1102 belongs to 22050 Hz, the last good rate, which shows that a refused rate leaves the
        // old one in force.
        EXPECT_EQ(engine->getHoldLength(), 1102) << bad;
    }
    // 50 ms at this rate would be 5e10 frames, more than a 32-bit integer holds, so the engine has
    // to limit the rate before it converts to a count.
    engine->setSampleRate(1e12f);
    EXPECT_GT(engine->getHoldLength(), 0);
    EXPECT_GT(engine->getRetuneInterval(), 0);
}

TEST(SibilcutEngine, LongBlocksRunInSlicesOfTheDetectionBuffer) {
    auto reference = makeEngine(44100.0f, 256);
    auto sliced = makeEngine(44100.0f, 256);
    for (libFXSibilcut* e : {reference.get(), sliced.get()}) {
        e->setParameter(kThreshold, 0.05f);
        e->setParameter(kRange, kGainMinus24dB);
        e->reset();
    }
    const StereoSignal x = qor_test::stereoNoise(4096, 0.7f, 12);
    const EngineRun a = runEngine(*reference, x, nullptr, 256);
    // Both engines start alike, and the single block of 4096 must be cut into sixteen slices of
    // 256. Trace and sound then match bit for bit, as no state may depend on where the host ends a
    // block.
    const EngineRun b = runEngine(*sliced, x, nullptr, 4096);
    EXPECT_EQ(b.trace, a.trace);
    EXPECT_EQ(b.out.l, a.out.l);
    // No detection buffer at all: the input passes.
    sliced->setMaxBlockSize(0);
    // The low threshold and the 24 dB cut are still set, so an output equal to the input shows
    // that processing was skipped.
    const EngineRun c = runEngine(*sliced, x, nullptr, 512);
    EXPECT_EQ(c.out.l, x.l);
}

}  // namespace
}  // namespace sibilcut_test
