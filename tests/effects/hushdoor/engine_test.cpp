// The gate alone: the opening, hold and closing ramps to the sample, De-Click,
// the two shape bends, the floor, the detector source, the start of playback,
// bypass and the steps the timing gives.
#include <cmath>

#include "hushdoor_fixture.h"

namespace hushdoor_test {
namespace {

using namespace Hushdoor;

TEST(HushdoorGate, OneSampleAboveTheThresholdOpensHoldsAndCloses) {
    auto gate = makeEngine({{kThreshold, 0.5f}});
    ASSERT_TRUE(gate->getDeClick());
    const GateRun run = runEngine(*gate, clicks(4000, {0}), nullptr, 512);
    // 4 samples up (0.1 ms of De-Click at 44.1 kHz), the ramp going on below the threshold.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(run.gain[size_t(i)], 0.25f * float(i + 1)) << i;
    EXPECT_FLOAT_EQ(run.out.l[0], 0.25f);
    // int(44100 x 32 x 0.001) = 1411 samples at 1 after the ramp's last one.
    for (size_t i = 4; i < 4 + 1411; ++i) ASSERT_EQ(run.gain[i], 1.0f) << i;
    // Then 1102 samples down to the floor.
    constexpr size_t kClosing = 4 + 1411;
    EXPECT_NEAR(run.gain[kClosing], 1.0f - 1.0f / 1102.0f, 1e-6);
    for (size_t i = kClosing + 1; i < kClosing + 1102; ++i) ASSERT_LT(run.gain[i], run.gain[i - 1]) << i;
    EXPECT_GT(run.gain[kClosing + 1100], 0.5f / 1102.0f);
    EXPECT_NEAR(run.gain[kClosing + 1101], 0.0f, 1e-5);
    for (size_t i = kClosing + 1102; i < run.gain.size(); ++i) ASSERT_LT(run.gain[i], 1e-12f) << i;
}

TEST(HushdoorGate, WithoutDeClickAZeroAttackOpensInOneSample) {
    auto gate = makeEngine({{kThreshold, 0.5f}});
    gate->setDeClick(false);
    gate->setParameter(kAttack, 0.0f);  // steps are recomputed with the new flag
    const GateRun run = runEngine(*gate, clicks(64, {3}));
    EXPECT_LT(run.gain[2], 1e-12f);
    EXPECT_EQ(run.gain[3], 1.0f);
    EXPECT_EQ(run.out.l[3], 1.0f);
}

TEST(HushdoorGate, TheShapesBendTheRampsHalfWay) {
    // Opening: 4 samples from the floor 0.2 (Attack 0.1 ms, no De-Click); the
    // third frame lies half-way (C = 0.5).
    auto opening = makeEngine({{kThreshold, 0.5f}, {kMix, 0.2f}, {kAttackShape, 1.0f}});
    opening->setDeClick(false);
    opening->setParameter(kAttack, 0.1f);
    const GateRun up = runEngine(*opening, constant(8, 1.0f));
    EXPECT_NEAR(up.gain[2], 0.2f + 0.8f * 10.5f / 11.0f, 1e-5);
    EXPECT_EQ(up.gain[4], 1.0f);

    // Closing: Release 1 ms is 44 samples; 22 samples in, C = 0.5 and the bend
    // of ReleaseShape -1 leaves the gain about 5 % above the floor.
    auto closing = makeEngine({{kThreshold, 0.5f}, {kRelease, 1.0f}, {kReleaseShape, -1.0f}});
    closing->setDeClick(false);
    closing->setParameter(kAttack, 0.0f);
    const GateRun down = runEngine(*closing, clicks(2000, {0}));
    constexpr size_t kClosing = 1 + 1411;
    EXPECT_EQ(down.gain[kClosing - 1], 1.0f);
    EXPECT_NEAR(down.gain[kClosing + 21], 1.0f - 21.0f * 0.5f / 11.0f, 1e-4);
}

TEST(HushdoorGate, MixIsTheFloorAndMixOnePassesTheSignal) {
    const StereoSignal x = qor_test::stereoNoise(4096, 0.5f, 7);
    auto open = makeEngine({{kThreshold, 1.0f}, {kMix, 1.0f}});
    const GateRun passed = runEngine(*open, x, nullptr, 300);
    EXPECT_EQ(passed.out.l, x.l);
    EXPECT_EQ(passed.out.r, x.r);

    auto shut = makeEngine({{kThreshold, 1.0f}, {kMix, 0.3f}});
    const GateRun floored = runEngine(*shut, x);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(floored.out.l[i], 0.3f * x.l[i], 1e-6) << i;
}

TEST(HushdoorGate, AQuietSignalAboveTheLowestThresholdKeepsTheGateOpen) {
    auto gate = makeEngine();
    StereoSignal x(44100);
    for (size_t i = 0; i < x.size(); ++i)
        x.l[i] = x.r[i] = 0.01f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    const GateRun run = runEngine(*gate, x);
    for (size_t i = 5; i < x.size(); ++i) ASSERT_EQ(run.gain[i], 1.0f) << i;
}

TEST(HushdoorGate, TheDetectorReadsTheSidechainOnlyWhenAskedAndGiven) {
    enum class Side { kNone, kSilent, kLoud };
    struct Case {
        const char* what;
        float main;
        Side side;
        bool sidechain;
        bool opens;
    };
    const Case cases[] = {
        {"side-chain on, silent side-chain", 0.8f, Side::kSilent, true, false},
        {"side-chain on, no side-chain pair", 0.8f, Side::kNone, true, true},
        {"side-chain off, silent side-chain", 0.8f, Side::kSilent, false, true},
        {"side-chain on, loud side-chain over a quiet input", 0.3f, Side::kLoud, true, true},
        {"side-chain off, loud side-chain over a quiet input", 0.3f, Side::kLoud, false, false},
    };
    for (const Case& c : cases) {
        auto gate = makeEngine({{kThreshold, 0.5f}, {kSidechain, c.sidechain ? 1.0f : 0.0f}});
        const StereoSignal side = constant(256, c.side == Side::kLoud ? 1.0f : 0.0f);
        const GateRun run = runEngine(*gate, constant(256, c.main), c.side == Side::kNone ? nullptr : &side);
        if (c.opens) {
            EXPECT_EQ(run.gain.back(), 1.0f) << c.what;
            EXPECT_EQ(run.out.l.back(), c.main) << c.what;
        } else {
            EXPECT_LT(run.gain.back(), 1e-12f) << c.what;
            EXPECT_LT(std::fabs(run.out.l.back()), 1e-12f) << c.what;
        }
    }
}

TEST(HushdoorGate, PressingPlayClosesTheGate) {
    auto gate = makeEngine({{kThreshold, 0.5f}, {kMix, 0.25f}});
    const GateRun before = runEngine(*gate, constant(64, 1.0f));
    ASSERT_EQ(before.gain.back(), 1.0f);
    // Silence while playing starts: closed from the first frame, not held.
    const GateRun played = runEngine(*gate, constant(64, 0.0f), nullptr, 64, true);
    EXPECT_NEAR(played.gain[0], 0.25f, 1e-6);
    EXPECT_NEAR(played.gain.back(), 0.25f, 1e-6);
    // Playing on opens as usual; only the start of playback resets.
    const GateRun on = runEngine(*gate, constant(64, 1.0f), nullptr, 64, true);
    EXPECT_EQ(on.gain.back(), 1.0f);
    const GateRun still = runEngine(*gate, constant(64, 0.0f), nullptr, 64, true);
    EXPECT_EQ(still.gain.back(), 1.0f) << "holding";
}

TEST(HushdoorGate, StepsFollowTheTimingAndTheFloor) {
    libFXHushdoor fresh;
    // 0.1 ms of De-Click is 4 samples at 44.1 kHz; a release of 0 ms one sample.
    EXPECT_EQ(fresh.getAttackStep(), 0.25f);
    EXPECT_EQ(fresh.getReleaseStep(), 1.0f);

    auto gate = makeEngine({{kMix, 0.5f}, {kAttack, 10.0f}, {kRelease, 500.0f}}, 48000.0f);
    EXPECT_FLOAT_EQ(gate->getAttackStep(), 0.5f / float(int(10.1f * 48000.0f * 0.001)));
    EXPECT_FLOAT_EQ(gate->getReleaseStep(), 0.5f / 24000.0f);
    // A new rate reaches the steps at their next recomputation only.
    gate->setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(gate->getReleaseStep(), 0.5f / 24000.0f);
    gate->setParameter(kRelease, 500.0f);
    EXPECT_FLOAT_EQ(gate->getReleaseStep(), 0.5f / 48000.0f);
}

TEST(HushdoorGate, BypassCopiesTheInputAndLeavesTheGainOutput) {
    auto gate = makeEngine({{kThreshold, 1.0f}});
    gate->setBypass(true);
    const StereoSignal x = qor_test::stereoNoise(256, 0.5f, 3);
    const GateRun run = runEngine(*gate, x);
    EXPECT_EQ(run.out.l, x.l);
    EXPECT_EQ(run.out.r, x.r);
    for (float g : run.gain) ASSERT_EQ(g, -1.0f);
}

TEST(HushdoorGate, ValuesThatAreNotFiniteLeaveTheSettingsAsTheyWere) {
    auto gate = makeEngine({{kThreshold, 0.5f}, {kMix, 0.25f}});
    for (int32_t row = 0; row < kParameterCount; ++row)
        for (float bad : {std::nanf(""), INFINITY, -INFINITY}) gate->setParameter(row, bad);
    gate->reset();
    EXPECT_EQ(gate->getThreshold(), 0.5f);
    EXPECT_EQ(gate->getFloor(), 0.25f);
    EXPECT_FLOAT_EQ(gate->getAttackStep(), 0.75f / 4.0f);
    const GateRun run = runEngine(*gate, qor_test::stereoNoise(4096, 1.0f, 9));
    for (size_t i = 0; i < run.out.size(); ++i)
        ASSERT_TRUE(std::isfinite(run.out.l[i]) && std::isfinite(run.gain[i])) << i;
}

TEST(HushdoorGate, ResetMovesTheSmoothedValuesButKeepsTheGateState) {
    auto gate = makeEngine({{kThreshold, 0.5f}});
    runEngine(*gate, constant(64, 1.0f));
    ASSERT_EQ(gate->getGain(), 1.0f);
    gate->setParameter(kThreshold, 0.25f);
    gate->setParameter(kMix, 0.4f);
    gate->reset();
    EXPECT_EQ(gate->getThreshold(), 0.25f);
    EXPECT_EQ(gate->getFloor(), 0.4f);
    EXPECT_EQ(gate->getGain(), 1.0f);
}

}  // namespace
}  // namespace hushdoor_test
