// The low-band mono DSP at 48 kHz in 512-frame stereo blocks at 96 dB/oct with
// its split settled, against both channels' splits alone on the same blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/Crossover.h"
#include "effects/centerlock/CenterlockParameters.h"
#include "effects/centerlock/libFXCenterlock.h"
#include "ratio.h"

namespace {
using namespace Centerlock;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
constexpr int kSteepest = 3;  // 96 dB/oct

// Each channel mixes one tone below the 150 Hz split (55 or 82 Hz) with one above it (3100 or 4400
// Hz), so both bands carry signal and the lows differ between left and right. The peak stays
// within 0.5 * 1.3 = 0.65.
struct Block {
    std::vector<float> l, r;
    Block() : l(kBlock), r(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            l[i] =
                0.5f * float(std::sin(2.0 * M_PI * 55.0 * i / kRate) + 0.3 * std::sin(2.0 * M_PI * 3100.0 * i / kRate));
            r[i] =
                0.5f * float(std::sin(2.0 * M_PI * 82.0 * i / kRate) - 0.3 * std::sin(2.0 * M_PI * 4400.0 * i / kRate));
        }
    }
};

void BM_SplitBothChannels(benchmark::State& s) {
    CrossoverPair pair;
    for (CrossoverSplit* split : {&pair.left, &pair.right}) {
        split->setSampleRate(kRate);
        split->setSlope(kSlopeTable[kSteepest]);
        split->setFrequency(150.0);
        split->reset();
    }
    Block block;
    // Left fills the first 512 entries and right the next 512, so sample 0 of the right channel
    // lands at index 512.
    std::vector<float> low(2 * kBlock), high(2 * kBlock);
    for (auto _ : s) {
        for (int i = 0; i < kBlock; ++i) {
            crossover_frame::split(pair.left, block.l[size_t(i)], low[size_t(i)], high[size_t(i)]);
            crossover_frame::split(pair.right, block.r[size_t(i)], low[size_t(kBlock + i)], high[size_t(kBlock + i)]);
        }
        benchmark::ClobberMemory();
    }
}

void BM_CenterlockSettled(benchmark::State& s) {
    libFXCenterlock dsp;
    dsp.setSampleRate(kRate);
    dsp.setMaxBlockSize(kBlock);
    dsp.setParameter(kMix, 1.0f);
    dsp.setParameter(kSplitFreq, 150.0f);
    dsp.setParameter(kSlope, float(kSteepest));
    dsp.setParameter(kStereoLevel, 1.3f);
    dsp.reset();
    Block block, out;
    const StereoBuffers in{block.l.data(), block.r.data()};
    // The output has buffers of its own, so each pass reads the same unprocessed tones.
    StereoBuffers o{out.l.data(), out.r.data()};
    // Four untimed blocks, 2048 frames or about 43 ms, run first so that the loop times the steady
    // state only.
    for (int i = 0; i < 4; ++i) dsp.process(in, o, kBlock);
    for (auto _ : s) {
        dsp.process(in, o, kBlock);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SplitBothChannels);
BENCHMARK(BM_CenterlockSettled);
// The bound is on time: the DSP may take 1.5 times as long as the bare splits.
QOR_RATIO("BM_CenterlockSettled", "BM_SplitBothChannels", 1.5);
}  // namespace
