// The Blurwarp effect at its defaults at 48 kHz in 512-frame blocks, against its
// FFT engine alone (512/8, no frame callback) on as many internal frames.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "effects/shared/libFXFFTEffect.h"
#include "effect_blocks.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 64;
// 512 frames at 48 kHz on the 44.1 kHz timeline.
constexpr int kInternalFrames = kBlock * 44100 / 48000;

void BM_FFTEngine(benchmark::State& s) {
    libFX::libFXFFTEffect engine(512, 8, kBlock);
    qor_bench::NoiseBlocks b(kInternalFrames, kBlocks, 3, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        engine.process(b.in(block), out, kInternalFrames);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_BlurwarpProcess(benchmark::State& s) {
    qor_bench::usePrivateHome("blurwarp_bench");
    auto fx = std::make_unique<Blurwarp::CFXBlurwarp>();
    qor_bench::processEffectBlocks(s, *fx, 48000.0f, kBlock, 3);
}

}  // namespace

BENCHMARK(BM_FFTEngine);
BENCHMARK(BM_BlurwarpProcess);
QOR_RATIO("BM_BlurwarpProcess", "BM_FFTEngine", 8.0);
