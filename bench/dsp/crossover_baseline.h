// The crossover bank alone over one stereo block: the baseline of the
// benchmarks of effects built on it.
#pragma once
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/Crossover.h"

inline void runCrossoverBaseline(benchmark::State& s, CrossoverBank& bank, const std::vector<float>& left,
                                 const std::vector<float>& right) {
    const size_t frames = left.size();
    std::vector<std::vector<float>> channels(8, std::vector<float>(frames));
    float* p[8];
    for (int k = 0; k < 8; ++k) p[k] = channels[size_t(k)].data();
    for (auto _ : s) {
        std::copy(left.begin(), left.end(), p[0]);
        std::copy(right.begin(), right.end(), p[1]);
        bank.process(p, int(frames));
        benchmark::ClobberMemory();
    }
}
