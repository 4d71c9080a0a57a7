// The timed loop of the FFT benchmarks.
#pragma once
#include <benchmark/benchmark.h>

namespace fft_bench {
// Times `run`; the data is refilled, untimed, every 64 runs.
template <class Data, class Run>
void timeLoop(benchmark::State& s, Data& d, Run run) {
    int i = 0;
    for (auto _ : s) {
        run();
        benchmark::ClobberMemory();
        if (++i == 64) {
            s.PauseTiming();
            d.refill();
            i = 0;
            s.ResumeTiming();
        }
    }
}
}  // namespace fft_bench
