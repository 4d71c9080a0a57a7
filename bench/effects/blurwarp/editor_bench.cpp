// The Blurwarp editor's analyser feed on the audio thread: 512-frame stereo blocks
// handed to an open editor, against copying the block's two channels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "effects/blurwarp/CFXBlurwarpEditor.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 512;

// Copies 2 * 2048 bytes per iteration, from noise made with the same arguments as in the analyser
// run.
void BM_CopyTwoChannels(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, 1, 7, 0.5f);
    for (auto _ : s) {
        std::memcpy(b.outL.data(), b.left.data(), sizeof(float) * kBlock);
        std::memcpy(b.outR.data(), b.right.data(), sizeof(float) * kBlock);
        benchmark::ClobberMemory();
    }
}

void BM_PushAnalyserSamples(benchmark::State& s) {
    // Called before the effect and its editor are created; keep it first.
    qor_bench::usePrivateHome("blurwarp_editor_bench");
    auto fx = std::make_unique<Blurwarp::CFXBlurwarp>();
    // The cast is unchecked and relies on this effect creating its own editor class.
    auto* editor = static_cast<Blurwarp::CFXBlurwarpEditor*>(fx->createEditor());
    editor->editorOpened();
    qor_bench::NoiseBlocks b(kBlock, 1, 7, 0.5f);
    // Fetched once, outside the timed loop, so just the push is measured.
    const StereoBuffers out = b.in(0);
    for (auto _ : s) {
        editor->pushAnalyserSamples(out, kBlock);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_CopyTwoChannels);
BENCHMARK(BM_PushAnalyserSamples);
// Allows the push six times the cost of the plain copy.
QOR_RATIO("BM_PushAnalyserSamples", "BM_CopyTwoChannels", 6.0);
