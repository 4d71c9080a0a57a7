// The Prismatic effect at 48 kHz in 1 ms slices (FFT 2048, modulators on,
// slope 0.5, sweep moving), against its FFT engine alone with an empty frame
// callback on as much audio at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/shared/libFXFFTEffect.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

// 48 frames at 48 kHz and 44 frames at 44.1 kHz both last about 1 ms, so one pass of either
// benchmark covers practically the same stretch of audio.
constexpr int kSlice = 48;
constexpr int kInternalSlice = 44;
constexpr int kBlocks = 64;

// Leaves each frame untouched, so the baseline pays for the engine's own work and the callback's
// call, with no spectral processing.
void emptyFrame(libFX::FFTFrame*, void*) {}

void BM_FFTEngineEmptyCallback(benchmark::State& s) {
    // The FFT size matches the setFFTSize call in the other benchmark; keep the two equal or the
    // ratio compares different transforms.
    libFX::libFXFFTEffect engine(2048, 4, kInternalSlice);
    engine.setFrameCallback(&emptyFrame, nullptr);
    qor_bench::NoiseBlocks b(kInternalSlice, kBlocks, 5, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        engine.process(b.in(block), out, kInternalSlice);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_PrismaticProcess(benchmark::State& s) {
    using namespace Prismatic;
    qor_bench::usePrivateHome("prismatic_bench");
    auto fx = std::make_unique<CFXPrismatic1>();
    // Block size, sample rate and FFT size are all set before any parameter is changed and before
    // the first block.
    fx->setBlockSize(kSlice);
    fx->setSampleRate(48000.0f);
    fx->setFFTSize(2048);
    for (int32_t row : {kLFO1Enable, kLFO2Enable, kEnv1Enable, kEnv2Enable, kEnv3Enable, kEnv4Enable, kMorphEnable})
        fx->getParameter(row)->setValue(1.0f);
    fx->getParameter(kLFO1LPF)->setValue(0.4f);
    fx->getParameter(kLFO2HPF)->setValue(0.3f);
    fx->getParameter(kEnv1MorphX)->setValue(0.5f);
    // Gives every curve the same slope, so none is left at its default.
    for (int c = 0; c < kCurveCount; ++c) fx->getParameter(curveRow(c, kCurveSlope))->setValue(0.5f);
    // Written straight into the edit state, unlike the settings above, which go through
    // parameters.
    fx->getCurveEditState()->morphMix = 1;
    qor_bench::NoiseBlocks b(kSlice, kBlocks, 5, 0.5f);
    StereoBuffers out = b.out();
    Halyard::TransportInfo t;
    t.tempo = 120.0f;
    t.playing = true;
    int block = 0;
    // Counts passes from 1, as it is incremented before the test. The first 39 passes leave the
    // sweep alone, pass 40 sets 0.4, pass 80 sets -0.4, and so on in turn.
    long count = 0;
    for (auto _ : s) {
        // The sweep keeps moving: a new target every 40 ms.
        if (++count % 40 == 0) fx->getParameter(kSweep1)->setValue((count / 40) % 2 ? 0.4f : -0.4f);
        fx->process(b.in(block), out, &t, kSlice);
        // Advanced after the call, so the effect is told where the slice begins.
        t.samplePosition += kSlice;
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

}  // namespace

BENCHMARK(BM_FFTEngineEmptyCallback);
BENCHMARK(BM_PrismaticProcess);
QOR_RATIO("BM_PrismaticProcess", "BM_FFTEngineEmptyCallback", 2.5);
