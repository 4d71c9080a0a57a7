// The multiband distortion with its glides settled against the three-band
// crossover bank at order 1 on the same 512-frame stereo blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/groovewear/libFXMBDistortion.h"
#include "bench/dsp/crossover_baseline.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 512;
// Both benchmarks use these two frequencies, so the bank and the distortion divide the spectrum at
// the same points.
constexpr double kLowSplit = 4726.3, kMainSplit = 6616.8;

// The sines are computed for 44.1 kHz. The 440 Hz on the left falls below both splits, while the
// 6100 Hz on the right lies between 4726.3 and 6616.8 and so exercises the middle band.
struct Block {
    std::vector<float> l, r;
    Block() : l(kBlock), r(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            l[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
            r[i] = 0.5f * float(std::sin(2.0 * M_PI * 6100.0 * i / 44100.0));
        }
    }
};

void BM_CrossoverBankThreeBands(benchmark::State& s) {
    CrossoverBank bank;
    bank.setSplitSlope(12, 0, 0);
    bank.setSplitSlope(12, 1, 0);
    // Split 0 takes the higher frequency and split 1 the lower.
    bank.setSplitFrequency(kMainSplit, 0, 0);
    bank.setSplitFrequency(kLowSplit, 1, 0);
    bank.setSplitActive(0, 1, 1);
    bank.reset();
    Block block;
    runCrossoverBaseline(s, bank, block.l, block.r);
}

void BM_MultibandDistortionSettled(benchmark::State& s) {
    using MB = libFX::libFXMBDistortion;
    MB fx;
    fx.setParameter(MB::kLowSplit, float(kLowSplit));
    fx.setParameter(MB::kHighSplit, float(kMainSplit));
    const float drives[3] = {0.0f, 0.34f, 0.255f}, gains[3] = {0.0f, 2.7f, -15.8f};
    for (int k = 0; k < 3; ++k) {
        // Adding k to the first band's row works only while the three drive rows, and likewise the
        // three gain rows, stay consecutive.
        fx.setParameter(MB::kDrive0 + k, drives[k]);
        fx.setParameter(MB::kGain0 + k, gains[k]);
    }
    fx.setParameter(MB::kMix, 0.7f);
    fx.reset();
    Block block, out;
    const StereoBuffers in{block.l.data(), block.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    // Eight untimed blocks, 4096 frames or about 93 ms at 44.1 kHz, let the glides finish so that
    // the loop times settled processing alone.
    for (int i = 0; i < 8; ++i) fx.process(in, o, kBlock);
    for (auto _ : s) {
        fx.process(in, o, kBlock);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_CrossoverBankThreeBands);
BENCHMARK(BM_MultibandDistortionSettled);
QOR_RATIO("BM_MultibandDistortionSettled", "BM_CrossoverBankThreeBands", 3.0);
}  // namespace
