/*
 * Checks how the step envelopes move the engine's controls once it is frozen, and how many frames
 * pass before each control takes the new value. A test typically enables one envelope slot, fills
 * its steps with a fixed level, sets the amount for one target, freezes, and runs silence for an
 * exact number of frames. The result is read from the engine's inner parts and not from its audio,
 * so the frame counts are part of what is tested. The reducer's mapping, ping-pong playback and
 * the amount formula are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dsp/libFXBitcrusher.h"
#include "engine_fixture.h"
#include "glaciate_test_util.h"

using Glaciate::libFXGlaciate;
using glaciate_test::EngineTest;
using glaciate_test::run;
using glaciate_test::runSilence;

namespace {

// Every step of a slot at one level.
void fillSteps(libFXGlaciate& e, int slot, float level) {
    BlockTable* t = e.getStepTable(slot);
    for (unsigned i = 0; i < t->count(); ++i) t->entry(i)->level = level;
}

// Leaves only `slot` enabled (all default to step mode, 16 looping steps).
void onlySlot(libFXGlaciate& e, int slot) {
    for (int s = 0; s < Glaciate::kEnvelopeCount; ++s)
        e.setParameter(Glaciate::envelopeRow(s, Glaciate::kEnvEnable), s == slot ? 1.0f : 0.0f);
}

// One modulation target: which slot drives it, at which step level and amount, and the value read
// before and after its delay has passed.
struct DelayCase {
    const char* name;
    int slot;
    float level;
    int amountIndex;
    float amount;
    int delay;  // frames until the change is heard
    std::function<double(const libFXGlaciate&)> observe;
    double before, after;
};

TEST_F(EngineTest, EachTargetChangesAfterItsControlDelay) {
    using E = libFXGlaciate;
    // The first two rows use the same slot and amount but look at two places. 36 semitones are
    // three octaves, so the grain ratio becomes 8, and the spectral side follows later, after 7807
    // frames instead of 4096.
    const DelayCase cases[] = {
        {"grain pitch", 1, 1.0f, 23, 1.0f, 4096, [](const E& e) { return e.freezingBuffer().pitchRatioD; }, 1.0, 8.0},
        {"spectral pitch", 1, 1.0f, 23, 1.0f, 7807, [](const E& e) { return e.transposeDelay().semitones; }, 0.0, 36.0},
        {"speed", 0, 0.0f, 16, 1.0f, 4090, [](const E& e) { return e.freezingBuffer().rate; }, 1.0, 0.0},
        {"grain size", 2, 1.0f, 30, 1.0f, 2048, [](const E& e) { return e.freezingBuffer().grainSizeTarget; }, 2048.0,
         4096.0},
        {"overlap", 3, 1.0f, 42, -1.0f, 2048, [](const E& e) { return e.freezingBuffer().overlap; }, 1.0, 0.0},
        {"spectral mix", 4, 1.0f, 52, 1.0f, 7807, [](const E& e) { return e.delayedControl(E::kDelaySpectralMix); },
         0.0, 1.0},
        {"hold", 2, 1.0f, 34, 1.0f, 4096, [](const E& e) { return e.phaseVocoder()->getHoldFactor(); }, 1.0, 0.0},
        {"high-pass", 5, 1.0f, 64, 1.0f, 7708, [](const E& e) { return e.filterBank().highpassTarget; }, 0.0, 22050.0},
        {"low-pass", 4, 1.0f, 54, -1.0f, 7708, [](const E& e) { return e.filterBank().lowpassTarget; }, 22050.0, 0.0},
        {"volume", 3, 1.0f, 43, -1.0f, 7708, [](const E& e) { return e.delayedControl(E::kDelayVolume); }, 1.0, 0.0},
        {"reducer", 5, 1.0f, 67, -1.0f, 7807, [](const E& e) { return e.delayedControl(E::kDelayReducer); }, 1.0, 0.0},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so that no delay line carries values over from the one
        // before.
        auto e = makeEngine();
        onlySlot(*e, c.slot);
        fillSteps(*e, c.slot, c.level);
        e->setParameter(c.amountIndex, c.amount);
        // 8000 frames exceed the longest delay in the table, 7807.
        runSilence(*e, 8000);  // not frozen: the delays fill with the base values
        ASSERT_NEAR(c.observe(*e), c.before, 1e-5);
        e->setParameter(Glaciate::kFreeze, 1.0f);
        // Pins the delay to the frame: after c.delay frames the old value must still be there, and
        // one frame more must bring the new one.
        runSilence(*e, c.delay);
        EXPECT_NEAR(c.observe(*e), c.before, 1e-5);
        runSilence(*e, 1);
        // The tolerance scales with the value, so 22050 is allowed to be off by about 0.22 and 0
        // by only 1e-5.
        EXPECT_NEAR(c.observe(*e), c.after, 1e-5 * (1.0 + std::fabs(c.after)));
    }
}

TEST_F(EngineTest, ReducerEndsMapToTheCrusherSettings) {
    libFX::libFXBitcrusher reference;
    // The reducer maps to bits 0.5 + 0.5 * r and rate 39100 * r + 5000, so 0 gives 0.5 and 5000,
    // and 1 gives 1.0 and 44100.
    reference.setParameter(libFX::libFXBitcrusher::kBits, 0.5f);
    reference.setParameter(libFX::libFXBitcrusher::kRate, 5000.0f);
    engine->setParameter(Glaciate::kReducer, 0.0f);
    engine->reset();
    // One frame more than the reducer's delay of 7807, so its setting has just reached the
    // crusher.
    runSilence(*engine, 7808);
    EXPECT_EQ(engine->bitcrusher().getLevels(), reference.getLevels());
    EXPECT_EQ(engine->bitcrusher().getStep(), reference.getStep());
    EXPECT_NEAR(engine->bitcrusher().getLevels(), 34.0f, 0.2f);

    // At reducer 1 the crusher hands its input through unchanged.
    libFX::libFXBitcrusher open;
    open.setParameter(libFX::libFXBitcrusher::kBits, 0.5f + 0.5f * 1.0f);
    open.setParameter(libFX::libFXBitcrusher::kRate, 39100.0f * 1.0f + 5000.0f);
    auto in = glaciate_test::noise(2000, 3);
    std::vector<float> l = in, r = in;
    StereoBuffers b{l.data(), r.data()};
    open.process(b, b, 2000);
    EXPECT_EQ(l, in);
}

TEST_F(EngineTest, PingPongStepsPlayForwardThenBackward) {
    onlySlot(*engine, 2);
    engine->setParameter(Glaciate::kMisc1PingPong, 1.0f);  // ping-pong
    BlockTable* t = engine->getStepTable(2);
    // A step lasts as long as one call below, so each call moves on by exactly one step.
    t->stepLength = 100.0;
    engine->setParameter(Glaciate::kFreeze, 1.0f);
    std::vector<int> steps;
    for (int i = 0; i < 32; ++i) {
        runSilence(*engine, 100);  // one step per call, read at the call's last sub-block
        steps.push_back(int(engine->getStepPosition(2)));
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(steps[i], i) << i;
    // Backward: position 16 - m for m in the second cycle.
    for (int i = 16; i < 32; ++i) EXPECT_EQ(steps[i], 31 - i) << i;
}

TEST_F(EngineTest, ModulationMapsAmountsInTheNormalisedRange) {
    // Volume 1 of 0..2 sits at 0.5: +0.5 moves half the room up, -0.5 half the way down.
    struct Case {
        float amount, expected;
    };
    // With x = 0.5 as the normalised base, a positive amount a gives x + a * (1 - x) and a
    // negative one x + a * x. So 0.5 gives 0.75, which is volume 1.5, and -0.5 gives 0.25, which
    // is 0.5. An amount of 2 would reach 1.5 and is held at 1, hence volume 2.
    for (const Case& c : {Case{0.5f, 1.5f}, Case{-0.5f, 0.5f}, Case{1.0f, 2.0f}, Case{2.0f, 2.0f}}) {
        auto e = makeEngine();
        onlySlot(*e, 2);
        fillSteps(*e, 2, 1.0f);
        e->setParameter(Glaciate::kMisc1Volume, c.amount);
        e->setParameter(Glaciate::kFreeze, 1.0f);
        // The volume's delay of 7708 frames plus the one in which the change appears.
        runSilence(*e, 7709);
        EXPECT_FLOAT_EQ(e->delayedControl(libFXGlaciate::kDelayVolume), c.expected) << c.amount;
    }
    // Without a range table the base itself moves.
    auto bare = makeEngine();
    // The same formula now works on the raw value: 0.5 + 0.5 * (1 - 0.5) = 0.75. Within the range
    // 0 to 2 the same settings would have given 1.25.
    bare->parameterRanges = nullptr;
    onlySlot(*bare, 2);
    fillSteps(*bare, 2, 1.0f);
    bare->setParameter(Glaciate::kVolume, 0.5f);
    bare->setParameter(Glaciate::kMisc1Volume, 0.5f);
    bare->setParameter(Glaciate::kFreeze, 1.0f);
    runSilence(*bare, 7709);
    EXPECT_FLOAT_EQ(bare->delayedControl(libFXGlaciate::kDelayVolume), 0.75f);
}

}  // namespace
