// The Sibilcut engine at 48 kHz in 512-frame blocks with the gain follower
// moving all the time, against its four band filters alone on the same block;
// and the editor's display feed of such a block against the engine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/CutoffTableFilter.h"
#include "effects/sibilcut/CFXSibilcut.h"
#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "effects/sibilcut/libFXSibilcut.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

using namespace Sibilcut;

// Sets up noise, filters, engine and editor outside the timed loops, so that an iteration costs
// one block and the step to the next. The three benchmarks take their input from the same kind of
// SwellingNoise. The engine gets its settings from makeEngine, while the display benchmark builds
// a whole effect and opens its editor. Each loop ends in ClobberMemory, which keeps the compiler
// from dropping writes to buffers that nothing reads afterwards.
constexpr int kBlock = 512;
constexpr int kBlocks = 16;
constexpr float kRate = 48000.0f;

// Noise that swells and fades every 1024 frames, so that the detector keeps
// crossing the threshold and the follower never rests.
struct SwellingNoise : qor_bench::NoiseBlocks {
    SwellingNoise() : NoiseBlocks(kBlock, kBlocks, 11, 0.8f) {
        for (size_t i = 0; i < left.size(); ++i) {
            // The swell stays between 0 and 1: it is 0.5 at sample 0, 1 at 256, 0.5 at 512 and 0
            // at 768. One swell thus spans two blocks' worth of samples.
            const float swell = 0.5f + 0.5f * float(std::sin(double(i) * 2.0 * M_PI / 1024.0));
            left[i] *= swell;
            right[i] *= swell;
        }
    }
};

std::unique_ptr<libFX::libFXSibilcut> makeEngine() {
    auto engine = std::make_unique<libFX::libFXSibilcut>();
    engine->setMaxBlockSize(kBlock);
    engine->setSampleRate(kRate);
    // Defaults go in first, because the three settings below would be overwritten if this loop ran
    // after them.
    for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kSibilcutParameters[i].defaultValue);
    engine->setParameter(kThreshold, 0.05f);
    engine->setParameter(kRange, kGainMinus24dB);
    engine->setParameter(kSpeed, 1.0f);
    engine->reset();
    return engine;
}

void BM_BandFilters(benchmark::State& s) {
    CutoffTableFilter* filters[4];
    // Owns the filters. The vector may move its pointers as it grows, but the filters stay where
    // they are, so the raw pointers in the array remain valid.
    std::vector<std::unique_ptr<CutoffTableFilter>> owned;
    for (int k = 0; k < 4; ++k) {
        owned.push_back(std::make_unique<CutoffTableFilter>(libFX::libFXSibilcut::kBandFilterOrder));
        filters[k] = owned.back().get();
        filters[k]->setSampleRate(kRate);
        // Filters 0 and 1 get type 0 at 8000 Hz, filters 2 and 3 type 1 at 6000 Hz. Left runs
        // through 0 then 2, right through 1 then 3.
        filters[k]->setType(k < 2 ? 0 : 1);
        filters[k]->setSlope(libFX::libFXSibilcut::kBandSlope);
        filters[k]->setCutoff(k < 2 ? 8000.0 : 6000.0);
    }
    SwellingNoise b;
    int block = 0;
    for (auto _ : s) {
        const StereoBuffers in = b.in(block);
        filters[0]->process(in.left, b.outL.data(), kBlock);
        filters[1]->process(in.right, b.outR.data(), kBlock);
        // The second stage works in place on what the first stage wrote, so it has to come after
        // it.
        filters[2]->process(b.outL.data(), b.outL.data(), kBlock);
        filters[3]->process(b.outR.data(), b.outR.data(), kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_ProcessBlock(benchmark::State& s) {
    auto engine = makeEngine();
    SwellingNoise b;
    std::vector<float> trace(kBlock);
    int block = 0;
    for (auto _ : s) {
        const StereoBuffers in = b.in(block);
        StereoBuffers out = b.out();
        engine->processBlock(in, in, out, kBlock, trace.data(), nullptr);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_PushDisplaySamples(benchmark::State& s) {
    qor_bench::usePrivateHome("sibilcut_bench");
    auto fx = std::make_unique<CFXSibilcut>();
    fx->setSampleRate(kRate);
    fx->setBlockSize(kBlock);
    auto* editor = static_cast<CFXSibilcutEditor*>(fx->createEditor());
    editor->editorOpened();
    SwellingNoise b;
    // No engine runs here, so a constant trace of one value per frame stands for the one it would
    // deliver.
    std::vector<float> trace(kBlock, 0.5f);
    int block = 0;
    for (auto _ : s) {
        const StereoBuffers in = b.in(block);
        StereoBuffers out = b.out();
        float* detection[2] = {in.left, in.right};
        editor->pushDisplaySamples(in, out, detection, trace.data(), kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

}  // namespace

BENCHMARK(BM_BandFilters);
BENCHMARK(BM_ProcessBlock);
BENCHMARK(BM_PushDisplaySamples);
// The names are plain strings: renaming a benchmark function means changing them here too, and the
// compiler won't notice a mismatch.
QOR_RATIO("BM_ProcessBlock", "BM_BandFilters", 3.0);
QOR_RATIO("BM_PushDisplaySamples", "BM_ProcessBlock", 0.25);
