// The effect: hooks and table, value texts, the speed controls and their
// mirroring, tempo, the modulation routes, the follower, play and transport,
// the time offset and envelope lengths, long and bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "effects/mouthform/MouthformParameters.h"
#include "halyard/CInsertFX.h"
#include "mouthform_fixture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/parameter_rows.h"

namespace mouthform_test {
namespace {

TEST_F(MouthformTest, HooksAndTableRows) {
    EXPECT_STREQ(getPluginName(), "QOR Mouthform");
    EXPECT_EQ(getPluginUniqueID(), 0x516D666D);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Mouthform");
    EXPECT_EQ(fx->getParameterCount(), 29);
    EXPECT_EQ(fx->getSubBlockSize(), 44);
    EXPECT_EQ(fx->getLatency(), 0);
    qor_test::expectParameterTable(*fx, "tests/effects/mouthform/parameter_table.txt");
    EXPECT_NEAR(20.0 * std::log10(double(kBoostMin)), -12.0, 1e-5);
    EXPECT_NEAR(20.0 * std::log10(double(kBoostMax)), 12.0, 1e-5);
}

TEST_F(MouthformTest, ValueTexts) {
    auto fx = makeEffect();
    struct Case {
        int32_t row;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {kFollowerArea, 100.0f, "all"},     {kFollowerArea, 100.5f, "100.50"}, {kFollowerArea, 1500.0f, "1500.0"},
        {kFollowerArea, 12000.0f, "12000"}, {kSpeed, 0.005f, "off"},           {kSpeed, 2.5f, "2.50Hz"},
        {kSpeedSynced, 0.0f, "off"},        {kSpeedSynced, 0.5f, "off"},       {kSpeedSynced, 1.0f, "1/4"},
        {kSpeedSynced, 8.0f, "32/1"},       {kSpeedSynced, 9.0f, "1/4D"},      {kSpeedSynced, 17.0f, "1/4T"},
        {kSpeedSynced, 24.0f, "32/1T"},     {kEnv1ToMix, 0.5f, "+50%"},        {kEnv2ToFormant, -0.25f, "-25%"},
        {kFollowerToRobotize, 0.0f, "0%"},  {kEnv1ToSpeed, 0.5f, "100%"},      {kFollowerToSpeed, 0.25f, "50%"},
        {kTimeOffset, 3.0f, "+3 x 16th"},   {kTimeOffset, -2.0f, "-2 x 16th"}, {kTimeOffset, 0.0f, "0 x 16th"},
    };
    for (const Case& c : cases) {
        char text[Halyard::kDisplayTextSize] = {};
        fx->getParameter(c.row)->formatValue(c.value, text, 0);
        EXPECT_STREQ(text, c.text) << c.row << " " << c.value;
    }
}

TEST_F(MouthformTest, SpeedControlsShareOneKnobPosition) {
    auto fx = makeEffect();
    // Fresh: Sync on, Speed Synced "off", no vowel movement.
    EXPECT_TRUE(fx->isSyncOn());
    EXPECT_EQ(value(*fx, kSpeedSynced), 0.0f);
    EXPECT_EQ(fx->getEffectiveSpeed(), 0.0f);
    EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModSpeed), 0.0f);

    set(*fx, kSpeedSynced, 1.0f);
    EXPECT_EQ(fx->getEffectiveSpeed(), 2.0f);
    EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModSpeed), 2.0f);
    EXPECT_NEAR(fx->getParameter(kSpeed)->getNormalizedValue(), 1.0f / 24.0f, 1e-5f);
    EXPECT_EQ(fx->getParameterValue(kSpeed), value(*fx, kSpeed));

    // Sync off: Speed takes the knob; a value below 0.01 counts as 0.
    set(*fx, kSpeedSync, 0.0f);
    EXPECT_FALSE(fx->isSyncOn());
    set(*fx, kSpeed, 0.005f);
    EXPECT_EQ(fx->getParameterValue(kSpeed), 0.0f);
    EXPECT_EQ(fx->getEffectiveSpeed(), 0.0f);
    set(*fx, kSpeed, 3.0f);
    EXPECT_EQ(fx->getEffectiveSpeed(), 3.0f);

    // The knob at Speed Synced position 9 ("1/4D"): Sync on applies the dotted quarter at once.
    fx->getParameter(kSpeed)->setNormalized(9.0f / 24.0f);
    set(*fx, kSpeedSync, 1.0f);
    EXPECT_NEAR(value(*fx, kSpeedSynced), 9.0f, 1e-4f);
    EXPECT_DOUBLE_EQ(double(fx->getEffectiveSpeed()), double(float(44100.0 / 33075.0)));
}

TEST_F(MouthformTest, SyncDivisionsSixteenthsAndTempo) {
    EXPECT_EQ(syncDivisionToHz(0, 120.0f, 44100.0f), 2.0);
    EXPECT_NEAR(1.0 / syncDivisionToHz(23, 120.0f, 44100.0f), 42.667, 1e-3);
    EXPECT_EQ(syncDivisionToHz(8, 120.0f, 44100.0f), 44100.0 / 33075.0);
    // Tempo 0 and a division shorter than a sample give 0 Hz; a sixteenth is then 1 sample.
    EXPECT_EQ(syncDivisionToHz(0, 0.0f, 44100.0f), 0.0);
    EXPECT_EQ(syncDivisionToHz(0, 120.0f, 1.0f), 0.0);
    EXPECT_EQ(syncDivisionToHz(0, std::numeric_limits<float>::quiet_NaN(), 44100.0f), 0.0);
    EXPECT_EQ(sixteenthInSamples(120.0f, 44100.0f), 5512.5);
    EXPECT_EQ(sixteenthInSamples(0.0f, 44100.0f), 1.0);
    EXPECT_EQ(sixteenthInSamples(-3.0f, 44100.0f), 1.0);

    auto fx = makeEffect();
    set(*fx, kSpeedSynced, 1.0f);
    struct Case {
        float bpm, tempo;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Case c : {Case{0.0f, 120.0f}, Case{nan, 120.0f}, Case{-5.0f, 120.0f}, Case{inf, 120.0f},
                         Case{60.0f, 60.0f}, Case{5000.0f, 999.0f}, Case{10.0f, 20.0f}}) {
        fx->setTempo(c.bpm);
        EXPECT_EQ(fx->getTempo(), c.tempo) << c.bpm;
    }
    // A synced cycle keeps its note length when the tempo moves.
    fx->setTempo(60.0f);
    EXPECT_EQ(fx->getEffectiveSpeed(), 1.0f);
}

TEST_F(MouthformTest, TempoChangesKeepTheEnvelopesMusicalLength) {
    auto fx = makeEffect();
    const double before = fx->envelope(0).getPoint(0)->timeMs;
    EXPECT_EQ(before, 1000.0);  // two quarters at 120 BPM
    fx->setTempo(60.0f);
    EXPECT_DOUBLE_EQ(fx->envelope(0).getPoint(0)->timeMs, 2000.0);
    EXPECT_DOUBLE_EQ(fx->envelope(1).getPoint(0)->timeMs, 2000.0);
    EXPECT_EQ(fx->envelope(0).getPoint(0)->flags, 1);
}

// One block with the host stopped and Play on: the envelopes run on.
void block(CFXMouthform& fx, float level = 0.0f, const Halyard::TransportInfo* transport = nullptr) {
    run(fx, constant(CFXMouthform::kSubBlock, level), CFXMouthform::kSubBlock, transport);
}

TEST_F(MouthformTest, RoutesPushTheirDestinationsTowardTheEnds) {
    auto fx = makeEffect();
    constantEnvelope(*fx, 0, 1.0f);
    set(*fx, kMix, 0.5f);
    for (const float amount : {1.0f, -1.0f}) {
        set(*fx, kEnv1ToMix, amount);
        block(*fx);
        EXPECT_EQ(fx->dsp().getWetGain(), amount > 0.0f ? 1.0f : 0.0f) << amount;
        EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), amount);
    }
    set(*fx, kEnv1ToMix, 0.0f);
    set(*fx, kFormant, 0.5f);
    set(*fx, kEnv1ToFormant, 0.5f);
    set(*fx, kOffset, 0.2f);
    set(*fx, kEnv1ToOffset, -0.5f);
    block(*fx);
    EXPECT_FLOAT_EQ(fx->dsp().getFormant(), 0.75f);
    EXPECT_FLOAT_EQ(fx->dsp().getRightOffset(), 0.1f * 0.5f);

    // Vowel: 0.5 (shown 100 %) puts the vowel half a cycle ahead.
    set(*fx, kEnv1ToSpeed, 0.5f);
    block(*fx);
    EXPECT_EQ(fx->dsp().getVowelOffset(), 0.5f);
    EXPECT_EQ(fx->dsp().getLastPosition(0), 0.0f);
    set(*fx, kEnv1ToSpeed, 0.0f);
    block(*fx);
    EXPECT_EQ(fx->dsp().getLastPosition(0), 1.0f);

    // Three sources add up and are held to -1..1.
    constantEnvelope(*fx, 1, 1.0f);
    set(*fx, kEnv1ToMix, 0.8f);
    set(*fx, kEnv2ToMix, 0.8f);
    block(*fx);
    EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 1.0f);
}

TEST_F(MouthformTest, FollowerDrivesRobotizeAndItsAreaFiltersTheDetector) {
    auto fx = makeEffect();
    set(*fx, kFollowerAttack, 1.0f);
    set(*fx, kFollowerToRobotize, -0.5f);
    // Levels above 1 are held at 1.
    for (int k = 0; k < 200; ++k) block(*fx, 2.0f);
    EXPECT_NEAR(fx->getFollowerLevel(), 1.0f, 1e-5f);
    EXPECT_NEAR(fx->dsp().getRobotize(), 26050.0f, 0.5f);

    // Half-way to the target in the attack time: 10 ms is 441 samples.
    auto half = makeEffect();
    set(*half, kFollowerAttack, 10.0f);
    EXPECT_FLOAT_EQ(half->getAttackCoefficient(), std::exp(-std::log(2.0f) / 441.0f));
    run(*half, constant(441, 0.8f), 441);
    EXPECT_NEAR(half->getFollowerLevel(), 0.4f, 1e-4f);

    // A steady level passes the detector with Area "all"; a band-pass above it takes it away.
    for (const float area : {100.0f, 2000.0f}) {
        auto f = makeEffect();
        set(*f, kFollowerArea, area);
        set(*f, kFollowerBoost, kBoostMin);
        for (int k = 0; k < 400; ++k) block(*f, 0.8f);
        if (area == 100.0f)
            EXPECT_NEAR(f->getFollowerLevel(), 0.8f * kBoostMin, 1e-4f);
        else
            EXPECT_LT(f->getFollowerLevel(), 0.01f);
    }
}

TEST_F(MouthformTest, StoppedWithPlayOffTheSourcesGiveNothingWhileTheVowelMoves) {
    auto fx = makeEffect();
    constantEnvelope(*fx, 0, 1.0f);
    set(*fx, kEnv1ToMix, 1.0f);
    set(*fx, kFollowerToFormant, 1.0f);
    set(*fx, kSpeedSync, 0.0f);
    set(*fx, kSpeed, 2.0f);
    fx->setPlay(false);
    fx->reset();
    float phase = fx->dsp().getPhase(0);
    for (int k = 0; k < 5; ++k) {
        block(*fx, 0.9f);
        EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 0.0f);
        EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModFormant), 0.0f);
        EXPECT_EQ(fx->getFollowerLevel(), 0.0f);
        EXPECT_GT(fx->dsp().getPhase(0), phase);
        phase = fx->dsp().getPhase(0);
    }
    // Play on, still stopped: the envelopes and the follower run.
    fx->setPlay(true);
    block(*fx, 0.9f);
    EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 1.0f);
    EXPECT_GT(fx->getFollowerLevel(), 0.0f);
}

TEST_F(MouthformTest, ResetRewindsTheEnvelopes) {
    auto fx = makeEffect();
    for (int k = 0; k < 200; ++k) block(*fx);
    int32_t point = -1;
    float fraction = 0.0f;
    fx->envelope(1).getPosition(&point, &fraction);
    EXPECT_GT(fraction, 0.0f);
    fx->reset();
    for (int32_t n = 0; n < 2; ++n) {
        fx->envelope(n).getPosition(&point, &fraction);
        EXPECT_EQ(point, 0);
        EXPECT_EQ(fraction, 0.0f);
    }
}

TEST_F(MouthformTest, PlayingHostPlacesTheEnvelopesAndTheSyncedVowel) {
    auto fx = makeEffect();
    set(*fx, kSpeedSynced, 2.0f);  // "1/2": 44100 samples, 1 Hz
    // The default ramp lasts two quarters: 44100 samples at 120 BPM.
    // The first block places the vowel at the speed it had; from the next on at 1 Hz.
    Halyard::TransportInfo t = playingAt(33031.0);
    block(*fx, 0.0f, &t);
    t = playingAt(33075.0);
    block(*fx, 0.0f, &t);
    EXPECT_NEAR(fx->dsp().getPhase(0), (33075.0 + 44) / 44100.0, 1e-5);
    int32_t point = -1;
    float fraction = 0.0f;
    fx->envelope(0).getPosition(&point, &fraction);
    EXPECT_NEAR(fraction, (33075.0 + 44.0) / 44100.0, 1e-4);

    // Time Offset +4 at 120 BPM: 22050 samples ahead.
    fx->setEnvelopeLength(0, 4);
    set(*fx, kTimeOffset, 4.0f);
    t = playingAt(0.0);
    block(*fx, 0.0f, &t);
    EXPECT_EQ(fx->getEnvelopeOffset(), 22050.0);
    fx->envelope(0).getPosition(&point, &fraction);
    EXPECT_NEAR(fraction, (22050.0 + 44.0) / (16 * 22050.0), 1e-4);
}

TEST_F(MouthformTest, EnvelopeLengthsStretchThePointsAndSetTheTimeOffsetRange) {
    auto fx = makeEffect();
    Halyard::ParameterProperty* offset = fx->getParameter(kTimeOffset);
    EXPECT_EQ(offset->getMin(), -4.0f);
    set(*fx, kTimeOffset, -3.0f);
    fx->setEnvelopeLength(1, 4);
    EXPECT_EQ(offset->getMin(), -32.0f);
    EXPECT_EQ(offset->getMax(), 32.0f);
    EXPECT_EQ(offset->getValue(), -3.0f);
    EXPECT_EQ(fx->getParameterValue(kTimeOffset), -3.0f);

    fx->setEnvelopeLength(0, 2);
    const double bar = fx->envelope(0).getPoint(0)->timeMs;
    EXPECT_DOUBLE_EQ(bar, 2000.0);
    fx->setEnvelopeLength(0, 5);
    EXPECT_DOUBLE_EQ(fx->envelope(0).getPoint(0)->timeMs, 8.0 * bar);
    EXPECT_EQ(fx->getEnvelopeLengthIndex(0), 5);
    EXPECT_STREQ(fx->getEnvelopeLengthEntry(fx->getEnvelopeLengthIndex(0)).name, "8 Bars");
    EXPECT_EQ(offset->getMax(), 64.0f);
    set(*fx, kTimeOffset, 40.0f);
    // Shorter again: the value is held in the new range.
    fx->setEnvelopeLength(0, 0);
    fx->setEnvelopeLength(1, 0);
    EXPECT_EQ(offset->getMax(), 2.0f);
    EXPECT_EQ(offset->getValue(), 2.0f);
    EXPECT_EQ(fx->getEnvelopeLengthIndex(7), fx->getEnvelopeLengthIndex(1));
    EXPECT_EQ(fx->getEnvelopeLengthEntry(9).quarters, 32);
}

TEST_F(MouthformTest, LongCallsRunInPiecesOfTheWorkBufferAndBadInputReadsAsZero) {
    const Stereo x = noise(3000);
    auto whole = makeEffect(44100.0f, 64);
    auto pieces = makeEffect(44100.0f, 64);
    for (auto* fx : {whole.get(), pieces.get()}) {
        set(*fx, kSpeedSynced, 3.0f);
        set(*fx, kFollowerToFormant, 0.7f);
        set(*fx, kFollowerArea, 900.0f);
    }
    const Stereo a = run(*whole, x, 1024);
    const Stereo b = run(*pieces, x, 64);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);

    Stereo bad = noise(500);
    bad.l[10] = std::numeric_limits<float>::quiet_NaN();
    bad.r[20] = std::numeric_limits<float>::infinity();
    const Stereo y = run(*whole, bad, 44);
    EXPECT_TRUE(allFinite(y));
    EXPECT_TRUE(allFinite(run(*whole, noise(500), 44)));
    EXPECT_TRUE(std::isfinite(whole->getFollowerLevel()));
}

TEST_F(MouthformTest, BlocksAllocateNothingAndBypassPassesTheInput) {
    auto fx = makeEffect(48000.0f, 512);
    set(*fx, kEnv1ToFormant, 0.5f);
    set(*fx, kEnv2ToRobotize, -0.5f);
    set(*fx, kFollowerToMix, 0.5f);
    set(*fx, kFollowerArea, 2000.0f);
    set(*fx, kSpeedSynced, 4.0f);
    const Stereo x = noise(20000);
    Stereo y(x.size());
    Halyard::TransportInfo t = playingAt(0.0);
    long allocations = 0;
    for (size_t at = 0; at + 4096 <= x.size(); at += 4096) {
        // Host-thread calls between blocks; only the blocks are counted.
        fx->setBlockSize(int32_t(256 + at / 8));
        set(*fx, kFollowerAttack, float(1 + at % 7));
        qor_test::CountAllocations counter;
        for (size_t i = at; i < at + 4096; i += 44) {
            const int32_t n = int32_t(std::min<size_t>(44, at + 4096 - i));
            const StereoBuffers in{const_cast<float*>(x.l.data()) + i, const_cast<float*>(x.r.data()) + i};
            StereoBuffers out{y.l.data() + i, y.r.data() + i};
            t.samplePosition = double(i);
            fx->process(in, out, (at / 4096) % 2 ? &t : nullptr, n);
        }
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    fx->setBypass(true);
    const Stereo bypassed = run(*fx, x, 300);
    EXPECT_EQ(bypassed.l, x.l);
    EXPECT_EQ(bypassed.r, x.r);
}

// A state whose first envelope moves the formant, loaded again before each
// pair of blocks: one at a fixed spot of a playing transport, then one without
// a transport that takes what the first gave out. The filters grow pair after
// pair; they start again before the output leaves +100 dBFS, where they used
// to reach 1e38 and then NaN.
TEST_F(MouthformTest, FiltersPumpedBlockAfterBlockStartAgainBeforeTheyOverflow) {
    std::ifstream file(std::string(QOR_SOURCE_DIR) + "/tests/effects/mouthform/vowel_pumped_state.bin",
                       std::ios::binary);
    const std::vector<char> state{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(state.empty());
    auto fx = makeEffect(48000.0f, 128);
    ASSERT_TRUE(fx->setChunk(state.data(), int32_t(state.size())));
    ASSERT_FLOAT_EQ(value(*fx, kEnv1ToFormant), 0.6f);
    Halyard::TransportInfo looping;
    looping.playing = true;
    looping.samplePosition = 1e6;
    const Halyard::TransportInfo* const transports[] = {&looping, nullptr};
    float peak = 0.0f;
    bool sounds = false;
    for (int k = 0; k < 1200; ++k) {
        ASSERT_TRUE(fx->setChunk(state.data(), int32_t(state.size())));
        // The second block takes what the first gave out.
        Stereo x = constant(300, 0.25f);
        x.r.assign(300, -0.25f);
        StereoBuffers io{x.l.data(), x.r.data()};
        for (const Halyard::TransportInfo* t : transports) {
            fx->process(io, io, t, 300);
            for (size_t i = 0; i < x.size(); ++i) {
                peak = std::max({peak, std::fabs(x.l[i]), std::fabs(x.r[i])});
                sounds = sounds || x.l[i] != 0.0f;
            }
        }
        ASSERT_LE(peak, 1e5f) << "block pair " << k;
    }
    EXPECT_TRUE(sounds);
}

}  // namespace
}  // namespace mouthform_test
