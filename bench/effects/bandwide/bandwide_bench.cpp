// The band-split processor at 48 kHz in 512-frame stereo blocks, four bands at
// 96 dB/oct: steady against the crossover bank alone on the same blocks, and
// with split 1 switching between 200 and 2000 Hz every 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/bandwide/BandwideParameters.h"
#include "effects/bandwide/CBandwide.h"
#include "bench/dsp/crossover_baseline.h"
#include "ratio.h"

namespace {
using namespace Bandwide;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
constexpr int kSwitchFrames = 4800;  // 100 ms
// An index into kSlopeValues, not a slope. The processor gets the index as its parameter, the bare
// bank gets the value looked up with it, so both run the same slope.
constexpr int kSteepest = 3;         // 96 dB/oct

// With splits at 250, 4000 and 8000 Hz, the 440 and 3300 Hz tones fall in the second band and the
// 7100 Hz tone in the third.
struct Block {
    std::vector<float> l, r;
    Block() : l(kBlock), r(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            l[i] = 0.5f *
                   float(std::sin(2.0 * M_PI * 440.0 * i / kRate) + 0.3 * std::sin(2.0 * M_PI * 7100.0 * i / kRate));
            r[i] = 0.5f * float(std::sin(2.0 * M_PI * 3300.0 * i / kRate));
        }
    }
};

// Sets rate and block size first, then the parameters, and resets last. The split frequencies and
// slope must stay equal to those of the crossover baseline for the ratio to compare like with
// like.
std::unique_ptr<libFX::CBandwide> makeProcessor() {
    auto p = std::make_unique<libFX::CBandwide>(kSlopeValues, kSlopeCount);
    p->setSampleRate(kRate);
    p->setMaxBlockSize(kBlock);
    p->setParameter(kSplitFreq1, 250.0f);
    p->setParameter(kSplitFreq2, 4000.0f);
    p->setParameter(kSplitFreq3, 8000.0f);
    p->setParameter(kBandCount, 4.0f);
    p->setParameter(kSlope, float(kSteepest));
    p->setParameter(kStLevel2, 1.5f);
    p->setParameter(kMix, 0.8f);
    p->reset();
    return p;
}

void BM_CrossoverBankFourBands(benchmark::State& s) {
    CrossoverBank bank;
    bank.setSampleRate(kRate);
    // Level and index place each split: 4000 Hz at level 0, then 250 and 8000 Hz at level 1 as
    // index 0 and 1. Three splits make four bands.
    const int level[3] = {1, 0, 1}, index[3] = {0, 0, 1};
    const double hz[3] = {250.0, 4000.0, 8000.0};
    for (int k = 0; k < 3; ++k) {
        bank.setSplitSlope(kSlopeValues[kSteepest], level[k], index[k]);
        bank.setSplitFrequency(hz[k], level[k], index[k]);
    }
    bank.reset();
    Block block;
    runCrossoverBaseline(s, bank, block.l, block.r);
}

void BM_BandwideSteady(benchmark::State& s) {
    auto p = makeProcessor();
    Block block, out;
    const StereoBuffers in{block.l.data(), block.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    // Four untimed blocks, 2048 frames, keep the first passes after the reset out of the
    // measurement.
    for (int i = 0; i < 4; ++i) p->process(in, o, kBlock);
    for (auto _ : s) {
        p->process(in, o, kBlock);
        benchmark::ClobberMemory();
    }
}

void BM_BandwideSwitchingSplit(benchmark::State& s) {
    auto p = makeProcessor();
    Block block, out;
    const StereoBuffers in{block.l.data(), block.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    int untilSwitch = kSwitchFrames;
    bool high = false;
    for (auto _ : s) {
        p->process(in, o, kBlock);
        untilSwitch -= kBlock;
        // Switches happen only between blocks. Ten blocks bring the counter to 4800 - 5120 = -320,
        // and adding 4800 leaves 4480, so the next switch comes after nine. Carrying the overshoot
        // keeps the average at 100 ms.
        if (untilSwitch <= 0) {
            untilSwitch += kSwitchFrames;
            high = !high;
            // Takes effect from the next block. Both values stay below split 2 at 4000 Hz, so the
            // order of the splits holds.
            p->setParameter(kSplitFreq1, high ? 2000.0f : 200.0f);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_CrossoverBankFourBands);
BENCHMARK(BM_BandwideSteady);
BENCHMARK(BM_BandwideSwitchingSplit);
QOR_RATIO("BM_BandwideSteady", "BM_CrossoverBankFourBands", 1.5);
QOR_RATIO("BM_BandwideSwitchingSplit", "BM_BandwideSteady", 4.0);
}  // namespace
