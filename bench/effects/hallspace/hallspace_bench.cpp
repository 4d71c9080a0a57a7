// The Hallspace reverb engine over 512-frame stereo noise at its defaults, in
// both modulation modes, against one biquad over the same block; and the
// effect at 48 kHz against the engine fed the same audio at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dsp/RbjBiquad.h"
#include "effects/hallspace/CFXHallspace.h"
#include "effects/hallspace/CHallspaceEngine.h"
#include "effect_blocks.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 64;
// 512 frames at 48 kHz on the 44.1 kHz timeline.
constexpr int kInternalFrames = kBlock * 44100 / 48000;

void BM_Biquad(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, kBlocks, 5, 0.5f);
    RbjBiquad biquad;
    biquad.setSampleRate(44100);
    biquad.setFrequency(2000.0f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        biquad.process(b.in(block), out, kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

// The engine runs in place: each pass copies its block into the output first.
void engineBlocks(benchmark::State& s, int frames, int type) {
    qor_bench::NoiseBlocks b(frames, kBlocks, 5, 0.5f);
    auto engine = std::make_unique<Hallspace::CHallspaceEngine>();
    engine->setModulationType(type);
    int block = 0;
    for (auto _ : s) {
        const StereoBuffers in = b.in(block);
        std::copy_n(in.left, frames, b.outL.data());
        std::copy_n(in.right, frames, b.outR.data());
        engine->process(b.outL.data(), b.outR.data(), frames);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_EngineModeA(benchmark::State& s) { engineBlocks(s, kBlock, 0); }
void BM_EngineModeB(benchmark::State& s) { engineBlocks(s, kBlock, 1); }
// Mode B, as the effect at its defaults.
void BM_EngineInternalBlock(benchmark::State& s) { engineBlocks(s, kInternalFrames, 1); }

void BM_HallspaceProcess(benchmark::State& s) {
    qor_bench::usePrivateHome("hallspace_bench");
    auto fx = std::make_unique<Hallspace::CFXHallspace>();
    qor_bench::processEffectBlocks(s, *fx, 48000.0f, kBlock, 5);
}

}  // namespace

BENCHMARK(BM_Biquad);
BENCHMARK(BM_EngineModeA);
BENCHMARK(BM_EngineModeB);
BENCHMARK(BM_EngineInternalBlock);
BENCHMARK(BM_HallspaceProcess);
QOR_RATIO("BM_EngineModeA", "BM_Biquad", 30.0);
QOR_RATIO("BM_EngineModeB", "BM_Biquad", 30.0);
QOR_RATIO("BM_HallspaceProcess", "BM_EngineInternalBlock", 1.3);
