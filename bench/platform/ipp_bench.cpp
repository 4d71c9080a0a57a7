// Vector stand-ins over one 512-float block, against memcpy of the same block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ipps.h"
#include "ratio.h"

namespace {
constexpr int kLen = 512;

// Each benchmark makes its own Block before its loop, so allocation and filling are not timed.
struct Block {
    std::vector<float> a = std::vector<float>(kLen, 0.5f), b = std::vector<float>(kLen, 0.25f),
                       d = std::vector<float>(kLen);
};

void BM_Memcpy(benchmark::State& s) {
    Block k;
    for (auto _ : s) {
        // memcpy counts bytes, here 512 * 4 = 2048, while the ipps calls below take the number of
        // floats.
        std::memcpy(k.d.data(), k.a.data(), kLen * sizeof(float));
        benchmark::ClobberMemory();
    }
}
void BM_Copy(benchmark::State& s) {
    Block k;
    for (auto _ : s) {
        ippsCopy_32f(k.a.data(), k.d.data(), kLen);
        benchmark::ClobberMemory();
    }
}
void BM_Add(benchmark::State& s) {
    Block k;
    for (auto _ : s) {
        ippsAdd_32f(k.a.data(), k.b.data(), k.d.data(), kLen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Copy);
BENCHMARK(BM_Add);
// The add has the same limit as the copy although it reads two arrays instead of one.
QOR_RATIO("BM_Copy", "BM_Memcpy", 2.0);
QOR_RATIO("BM_Add", "BM_Memcpy", 2.0);
}  // namespace
