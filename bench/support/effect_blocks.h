// An effect's process over stereo noise blocks, one block a pass, after the
// host's block size and rate are set.
#pragma once
#include <benchmark/benchmark.h>

#include "halyard/CInsertFX.h"
#include "noise_blocks.h"

namespace qor_bench {
inline void processEffectBlocks(benchmark::State& s, CInsertFX& fx, float rate, int frames, uint32_t seed) {
    fx.setBlockSize(frames);
    fx.setSampleRate(rate);
    NoiseBlocks b(frames, 64, seed, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        fx.process(b.in(block), out, nullptr, frames);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}
}  // namespace qor_bench
