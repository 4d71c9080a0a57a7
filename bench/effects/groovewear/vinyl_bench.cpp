// The vinyl engine at 48 kHz on 512-frame stereo noise blocks, at the
// defaults and with every source and stage on, against the multiband
// distortion alone on the same blocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "effects/groovewear/libFXMBDistortion.h"
#include "effects/groovewear/libFXVinylSimulator.h"
#include "noise_blocks.h"
#include "ratio.h"

namespace {

using namespace Groovewear;
using libFX::libFXVinylSimulator;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// Works for either class, since all it needs is process(in, out, frames). The fixed seed gives
// every benchmark here the same noise. Sixteen untimed blocks, two rounds of the eight and about
// 171 ms, come first, and the timed loop carries on from the block index they reach.
template <class Fx>
void runBlocks(benchmark::State& s, Fx& fx) {
    qor_bench::NoiseBlocks blocks(kBlock, 8, 12345u, 0.4f);
    StereoBuffers out = blocks.out();
    int b = 0;
    for (int i = 0; i < 16; ++i, b = blocks.next(b)) fx.process(blocks.in(b), out, kBlock);
    for (auto _ : s) {
        fx.process(blocks.in(b), out, kBlock);
        b = blocks.next(b);
        benchmark::ClobberMemory();
    }
}

// Only bands 1 and 2 get a drive and a gain here; band 0 keeps what the object starts with.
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

// Builds an engine ready to run: samples, then the default of every parameter, then the louder
// settings if asked for, and last the rate, block size and reset. The overrides must follow the
// defaults or they would be lost. The engine is handed the addresses of the samples, so the array
// should outlive it.
std::unique_ptr<libFXVinylSimulator> engineWith(bool everything, libFX::CWavSample* samples) {
    auto e = std::make_unique<libFXVinylSimulator>();
    for (int slot = 0; slot < kSoundSlotCount; ++slot) e->setSample(&samples[slot], slot, true, false);
    // The index serves both as parameter number and as table position, so the table must stay in
    // parameter order.
    for (int i = 0; i < kParameterCount; ++i) e->setParameter(i, kGroovewearParameters[size_t(i)].defaultValue);
    if (everything) {
        // The noise amount and the age are set to 0.5, the other ten rows to 0.8.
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

// The samples are static, so they outlast every engine built on them.
libFX::CWavSample* sounds() {
    static libFX::CWavSample samples[kSoundSlotCount];
    // The comma expression runs loadSounds and then yields true, whatever loadSounds returns. As
    // the initialiser of a function-level static it runs on the first call only, so the later
    // benchmark reuses the loaded samples.
    static const bool loaded = (loadSounds(moduleSoundPacks(), samples), true);
    (void)loaded;
    return samples;
}

void BM_VinylDefaults48k(benchmark::State& s) {
    // Loading and setup happen here, before runBlocks starts timing.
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
