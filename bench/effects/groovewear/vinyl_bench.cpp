// The vinyl engine at 48 kHz on 512-frame stereo noise blocks, at the
// defaults and with every source and stage on, against the multiband
// distortion alone on the same blocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "effects/groovewear/libFXMBDistortion.h"
#include "effects/groovewear/libFXVinylSimulator.h"
#include "ratio.h"

namespace {

using namespace Groovewear;
using libFX::libFXVinylSimulator;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

struct NoiseBlock {
    std::vector<float> l, r, outL, outR;
    NoiseBlock() : l(kBlock), r(kBlock), outL(kBlock), outR(kBlock) {
        uint32_t seed = 12345u;
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            l[i] = 0.4f * (float(seed >> 8) / 8388608.0f - 1.0f);
            seed = seed * 1664525u + 1013904223u;
            r[i] = 0.4f * (float(seed >> 8) / 8388608.0f - 1.0f);
        }
    }
};

template <class Fx>
void runBlocks(benchmark::State& s, Fx& fx) {
    NoiseBlock b;
    const StereoBuffers in{b.l.data(), b.r.data()};
    StereoBuffers out{b.outL.data(), b.outR.data()};
    for (int i = 0; i < 16; ++i) fx.process(in, out, kBlock);
    for (auto _ : s) {
        fx.process(in, out, kBlock);
        benchmark::ClobberMemory();
    }
}

void BM_MultibandDistortionNoise48k(benchmark::State& s) {
    using MB = libFX::libFXMBDistortion;
    MB fx;
    fx.setSampleRate(kRate);
    fx.setParameter(MB::kLowSplit, 4726.3f);
    fx.setParameter(MB::kHighSplit, 6616.8f);
    fx.setParameter(MB::kDrive1, 0.34f);
    fx.setParameter(MB::kDrive2, 0.255f);
    fx.setParameter(MB::kGain1, 2.7f);
    fx.setParameter(MB::kGain2, -15.8f);
    fx.setParameter(MB::kMix, 0.5f);
    fx.reset();
    runBlocks(s, fx);
}

std::unique_ptr<libFXVinylSimulator> engineWith(bool everything, libFX::CWavSample* samples) {
    auto e = std::make_unique<libFXVinylSimulator>();
    for (int slot = 0; slot < kSoundSlotCount; ++slot) e->setSample(&samples[slot], slot, true, false);
    for (int i = 0; i < kParameterCount; ++i) e->setParameter(i, kGroovewearParameters[size_t(i)].defaultValue);
    if (everything) {
        for (int row : {kInput, kHumAmount, kScratchAmount, kCrackleAmount, kTone, kHorn, kDistortion, kVintage,
                        kNoiseAmount, kEngine, kAge, kRumble})
            e->setParameter(row, row == kNoiseAmount || row == kAge ? 0.5f : 0.8f);
        e->setParameter(kCrackleLowCut, 300.0f);
        e->setParameter(kScratchLowCut, 200.0f);
        e->setParameter(kAutoOff, 0.0f);
    }
    e->setSampleRate(kRate);
    e->setMaxBlockSize(kBlock);
    e->reset();
    return e;
}

libFX::CWavSample* sounds() {
    static libFX::CWavSample samples[kSoundSlotCount];
    static const bool loaded = (loadSounds(moduleSoundPacks(), samples), true);
    (void)loaded;
    return samples;
}

void BM_VinylDefaults48k(benchmark::State& s) {
    auto e = engineWith(false, sounds());
    runBlocks(s, *e);
}

void BM_VinylEverySourceAndStage48k(benchmark::State& s) {
    auto e = engineWith(true, sounds());
    runBlocks(s, *e);
}

BENCHMARK(BM_MultibandDistortionNoise48k);
BENCHMARK(BM_VinylDefaults48k);
BENCHMARK(BM_VinylEverySourceAndStage48k);
QOR_RATIO("BM_VinylDefaults48k", "BM_MultibandDistortionNoise48k", 8.0);
QOR_RATIO("BM_VinylEverySourceAndStage48k", "BM_MultibandDistortionNoise48k", 20.0);
}  // namespace
