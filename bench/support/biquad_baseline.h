// The baseline of the effect benchmarks: one RBJ biquad at 48 kHz over the
// same noise blocks, a block per iteration.
#pragma once
#include <benchmark/benchmark.h>

#include "dsp/RbjBiquad.h"
#include "noise_blocks.h"

namespace qor_bench {

inline void runBiquadBaseline(benchmark::State& s, NoiseBlocks& noise) {
    RbjBiquad biquad;
    biquad.setSampleRate(48000);
    biquad.setFrequency(2000.0f);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        biquad.process(noise.in(block), out, noise.frames);
        block = noise.next(block);
        benchmark::ClobberMemory();
    }
}

}  // namespace qor_bench
