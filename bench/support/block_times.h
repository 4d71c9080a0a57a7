// Single blocks timed one by one, for benchmarks that weigh one block against
// the blocks around it. Register both with UseManualTime(): each pass reports
// the time it measured.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace qor_bench {

template <class Block>
double timeBlock(Block&& block) {
    const auto start = std::chrono::steady_clock::now();
    block();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each pass times `blocks` steady blocks and reports the 99th percentile of them.
template <class Block>
void steadyBlockPercentile99(benchmark::State& s, int blocks, Block block) {
    std::vector<double> times(static_cast<size_t>(blocks));
    for (auto _ : s) {
        for (double& t : times) t = timeBlock(block);
        const auto at = times.begin() + std::ptrdiff_t(size_t(blocks) * 99 / 100);
        std::nth_element(times.begin(), at, times.end());
        s.SetIterationTime(*at);
    }
}

// Each pass runs `before` untimed, then reports the time of one block.
template <class Before, class Block>
void blockAfter(benchmark::State& s, Before before, Block block) {
    for (auto _ : s) {
        before();
        s.SetIterationTime(timeBlock(block));
    }
}

}  // namespace qor_bench
