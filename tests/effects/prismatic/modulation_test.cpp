// The modulators: the delay ring, sums of envelopes and LFOs, the LFO offset,
// the morph path, and tempo reaching them before a block's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "prismatic_fixture.h"

namespace prismatic_test {
namespace {

// push() takes a block's value and its frame count, and returns what was in force one ring length
// before the block's last frame. After a full ring of 1.0, a single frame of 0.5 still returns
// 1.0, and 0.5 comes out once length frames of it have gone in.
TEST(PrismaticModulation, DelayGivesTheValueOfLengthSamplesEarlier) {
    for (int32_t length : {3456, 3072, 2560}) {
        ModulationDelay d;
        d.setLength(length);
        EXPECT_EQ(d.push(1.0f, length), 0.0f) << length;
        EXPECT_EQ(d.push(0.5f, 1), 1.0f) << length;
        EXPECT_EQ(d.push(0.5f, length - 1), 1.0f) << length;
        EXPECT_EQ(d.push(0.5f, 1), 0.5f) << length;
        // A block longer than the ring, then the next block reads its value.
        EXPECT_EQ(d.push(2.0f, length + 300), 2.0f) << length;
        // length - 1 frames of 3.0 leave one cell of 2.0 to be read. The next single frame returns
        // that cell, and the one after returns 3.0.
        EXPECT_EQ(d.push(3.0f, length - 1), 2.0f) << length;
        EXPECT_EQ(d.push(3.0f, 1), 2.0f) << length;
        EXPECT_EQ(d.push(3.0f, 1), 3.0f) << length;
    }
    ModulationDelay d;
    d.push(2.0f, 10);
    const int32_t index = d.index;
    // A block of no frames hands back its input and leaves the index where it was.
    EXPECT_EQ(d.push(3.0f, 0), 3.0f);
    EXPECT_EQ(d.index, index);
    // With a length of 0 there is nothing to delay, so the value passes straight through.
    d.setLength(0);
    EXPECT_EQ(d.push(4.0f, 100), 4.0f);
}

TEST(PrismaticModulation, DelayReadsCellsNoBlockWroteAsZeroThroughLengthChanges) {
    // A ring of zeros, written and read a cell at a time.
    struct Plain {
        std::vector<float> ring = std::vector<float>(size_t(kModulationDelayCapacity), 0.0f);
        int32_t index = 0, length = kModulationDelayCapacity;
        float push(float value, int32_t frames) {
            if (length <= 0 || frames <= 0) return value;
            // Read before the loop writes: this is the cell the block's last frame is about to
            // overwrite. With length 4, index 0 and 3 frames it is cell 2. A block longer than the
            // ring would read back its own value.
            const float out = frames <= length ? ring[size_t((index + frames - 1) % length)] : value;
            for (int32_t k = 0; k < frames; ++k) {
                ring[size_t(index)] = value;
                index = (index + 1) % length;
            }
            return out;
        }
    };
    // The fixed seed repeats the same sequence in every run, so a failing round and step can be
    // found again.
    std::mt19937 g(5);
    for (int round = 0; round < 20; ++round) {
        ModulationDelay d;
        Plain want;
        for (int step = 0; step < 200; ++step) {
            if (g() % 9 == 0) {
                const int32_t length = int32_t(g() % 5000);
                d.setLength(length);
                // A new length keeps the ring's contents and restarts the index only if it now
                // lies outside. Shortening and then lengthening therefore brings old cells back,
                // and the real ring must agree on those too.
                want.length = std::clamp(length, int32_t(0), kModulationDelayCapacity);
                if (want.index >= want.length) want.index = 0;
            }
            // Most blocks are short, and about one in eleven may reach 5999 frames to overrun the
            // ring. Zero frames can occur as well.
            const int32_t frames = g() % 11 == 0 ? int32_t(g() % 6000) : int32_t(g() % 600);
            // Differs at each step and is never 0, so a wrong result shows which block was read,
            // and 0 stands for a cell not yet written.
            const float value = float(step + 1);
            ASSERT_EQ(d.push(value, frames), want.push(value, frames)) << round << " " << step;
            ASSERT_EQ(d.index, want.index) << round << " " << step;
        }
    }
}

TEST(PrismaticModulation, AllOffGivesZeroSumsAndZeroFramesTouchNoRing) {
    CFXPrismatic1 fx;
    set(fx, kEnv1LPF, 1.0f);
    set(fx, kLFO2Sweep, 1.0f);
    // Target amounts are set but the modulators are off, so no sum may move away from 0.
    fx.runModulators(1000.0, true, 512);
    for (int32_t t = 0; t < kTargetCount; ++t) {
        EXPECT_EQ(fx.getGlobalSums()[t], 0.0f) << t;
        for (int32_t c = 0; c < kCurveCount; ++c) EXPECT_EQ(fx.getCurveSums(c)[t], 0.0f) << t;
    }
    set(fx, kEnv1Enable, 1.0f);
    // Taken with the envelope enabled, so the block of zero frames is what must keep the index
    // still.
    const int32_t index = fx.getEnvelopeModulator(0)->delay.index;
    fx.runModulators(0.0, false, 0);
    EXPECT_EQ(fx.getEnvelopeModulator(0)->delay.index, index);
}

// Runs enough blocks to pass the modulation delay.
void settle(CFXPrismatic1& fx, int32_t blocks = 40) {
    // 40 blocks of 128 make 5120 frames, more than the longest delay of 3456 tried above.
    for (int32_t i = 0; i < blocks; ++i) fx.runModulators(double(i) * 128.0, false, 128);
}

TEST(PrismaticModulation, TwoEnvelopesOnOneCurveClampTheSum) {
    CFXPrismatic1 fx;
    for (int32_t e : {0, 1}) {
        EnvelopeModulator& m = *fx.getEnvelopeModulator(e);
        DSP::EnvelopePointList points;
        // The start and the end point both have the value 1, so the envelope is constant and the
        // playing position does not matter.
        points.setStartValue(1.0f);
        points.append(EnvelopePoint(1000.0, 1.0f, 0.0f));
        m.envelope.swapPoints(points);
        set(fx, envelopeRow(e, kEnvEnableOffset), 1.0f);
        set(fx, envelopeRow(e, kTargetLPF), 1.0f);
        set(fx, envelopeRow(e, kTargetHPF), 0.25f);
    }
    settle(fx);
    EXPECT_FLOAT_EQ(fx.getEnvelopeModulator(0)->currentValue, 1.0f);
    // Two envelopes at full amount add up to 2 and are held to 1, while the HPF amounts give 0.25
    // + 0.25 = 0.5 with no clamping.
    EXPECT_EQ(fx.getCurveSums(0)[kTargetLPF], 1.0f);
    EXPECT_EQ(fx.getGlobalSums()[kTargetLPF], 1.0f);
    EXPECT_FLOAT_EQ(fx.getCurveSums(3)[kTargetHPF], 0.5f);
    // Unlinked from curve 2, only the other envelope reaches it.
    fx.getEnvelopeModulator(0)->links[1] = false;
    // One block is enough here, because the delay already holds the settled value and only the
    // link has changed.
    settle(fx, 1);
    EXPECT_FLOAT_EQ(fx.getCurveSums(1)[kTargetHPF], 0.25f);
}

TEST(PrismaticModulation, LFOOffsetMovesTheBipolarWaveIntoOneHalf) {
    struct Case {
        float offset, lo, hi;
    };
    for (const Case& c : {Case{1.0f, 0.0f, 1.0f}, Case{-1.0f, -1.0f, 0.0f}, Case{0.0f, -1.0f, 1.0f}}) {
        CFXPrismatic1 fx;
        fx.setFFTSize(4096);
        set(fx, kLFO1Sync, 0.0f);
        set(fx, kLFO1Speed, 1.0f);  // 20 Hz
        set(fx, kLFO1Offset, c.offset);
        set(fx, kLFO1Enable, 1.0f);
        // Both start outside the range of -1 to 1, so the first value counted replaces them.
        float lo = 2.0f, hi = -2.0f;
        for (int32_t i = 0; i < 2000; ++i) {
            fx.runModulators(0.0, false, 32);
            const float v = fx.getLFOModulator(0)->currentValue;
            // The first 101 blocks are left out so that values from the start-up do not count as
            // extremes.
            if (i > 100) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        // The first pair of checks keeps the wave inside its half, and the second makes sure it
        // really reaches both ends.
        EXPECT_GE(lo, c.lo - 1e-6f) << c.offset;
        EXPECT_LE(hi, c.hi + 1e-6f) << c.offset;
        EXPECT_NEAR(lo, c.lo, 0.05f) << c.offset;
        EXPECT_NEAR(hi, c.hi, 0.05f) << c.offset;
    }
}

TEST(PrismaticModulation, MorphPathIsReadWithWrapFromTheLastPointToTheFirst) {
    std::vector<MorphPoint> path(kMorphPathPoints, MorphPoint{0.5f, 0.5f});
    path[0] = {0.0f, 1.0f};
    path[kMorphPathPoints - 1] = {1.0f, 0.0f};
    MorphWaveState state;
    state.path = path.data();
    // Two whole turns plus the point halfway between the last entry and the first. The phase must
    // fold back below 1, and the mean of (1, 0) and (0, 1) is (0.5, 0.5).
    state.phase = 2.0f + (float(kMorphPathPoints) - 0.5f) / float(kMorphPathPoints);
    EXPECT_EQ(morphPathWave(&state), 0.0f);
    EXPECT_LT(state.phase, 1.0f);
    EXPECT_NEAR(state.x, 0.5f, 1e-3f);
    EXPECT_NEAR(state.y, 0.5f, 1e-3f);

    CFXPrismatic1 fx;
    fx.setMorphPath(path.data());
    set(fx, kMorphEnable, 1.0f);
    fx.getCurveEditState()->morphMix = 1;
    // A single frame from the start of the path gives its first point, (0, 1). prepareCurves() has
    // to follow before the output and the weights are read, and in that corner curve 2 takes the
    // whole weight.
    fx.runModulators(0.0, false, 1);
    fx.prepareCurves();
    EXPECT_EQ(fx.getMorphOutputX(), 0.0f);
    EXPECT_EQ(fx.getMorphOutputY(), 1.0f);
    EXPECT_NEAR(fx.getMorphWeight(1), 1.0f, 1e-6f);
}

TEST(PrismaticModulation, BlockTempoReachesTheLFOsBeforeTheirStep) {
    CFXPrismatic1 fx;
    set(fx, kLFO1Enable, 1.0f);
    set(fx, kLFO1Speed, 0.7f);
    const Stereo x(44);
    // The tempo arrives with the block itself. At 60 BPM a speed of 0.7, a quarter note, runs at 1
    // Hz, so an LFO stepped with an older tempo would show another rate.
    run(fx, x, 44, 60.0f, true);
    const int32_t note = lfoSyncNoteIndex(0.7f);
    EXPECT_DOUBLE_EQ(fx.getLFOModulator(0)->lfo.getFrequency(), noteValueToRate(prismaticNoteValues(), note, 60.0));
    EXPECT_EQ(fx.getTempo(), 60.0f);
}

TEST(PrismaticModulation, EnvelopeSpeedAndOffsetReachTheEnvelopeAtTheNextStep) {
    CFXPrismatic1 fx;
    set(fx, kEnv4Enable, 1.0f);
    set(fx, kEnv4Speed, 99.0f);  // held to the last note value
    fx.runModulators(0.0, false, 16);
    // The last note value's length in bars times 4 gives beats, and the envelope keeps the
    // reciprocal.
    EXPECT_FLOAT_EQ(fx.getEnvelopeModulator(3)->envelope.invBeats,
                    1.0f / float(prismaticNoteValues().back().lengthInBars * 4.0));
    set(fx, kEnv4Offset, 1.0f);
    fx.runModulators(0.0, false, 16);
    // The full offset of 1.0 must come out as 2047 entries, and it is read after a further step
    // because that is when the envelope takes it over.
    EXPECT_EQ(fx.getEnvelopeModulator(3)->envelope.phaseOffsetEntries, 2047);
}

}  // namespace
}  // namespace prismatic_test
