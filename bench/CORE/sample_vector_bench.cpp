// The sample-vector wrappers over one 512-float block, against memcpy of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CORE/CoreSampleVector.h"
#include "ratio.h"

namespace {
constexpr int kLen = 512;

// Inputs a and b stay within ±0.5 and ±0.25; d is the destination that the harness keeps alive.
struct Block {
    std::vector<float> a, b, d;
    Block() : a(kLen), b(kLen), d(kLen) {
        for (int i = 0; i < kLen; ++i) {
            a[i] = 0.5f * std::sin(0.01f * i);
            b[i] = 0.25f * std::cos(0.03f * i);
        }
    }
};

// Builds the block before timing starts, then runs op once per iteration on the same data. Taking
// the lambda by its own type lets the compiler inline it, so little but the wrapper call is timed.
template <typename Op>
void run(benchmark::State& s, Op op) {
    Block k;
    for (auto _ : s) {
        op(k);
        // Letting d's address escape, then clobbering memory, makes the compiler treat the stores
        // into d as observed; otherwise it could drop them as dead.
        benchmark::DoNotOptimize(k.d.data());
        benchmark::ClobberMemory();
    }
}

// The baseline moves 512 * 4 = 2048 bytes per iteration.
void BM_Memcpy(benchmark::State& s) {
    run(s, [](Block& k) { std::memcpy(k.d.data(), k.a.data(), kLen * sizeof(float)); });
}
void BM_VectorOpA(benchmark::State& s) {
    run(s, [](Block& k) { vectorOpA(k.a.data(), k.d.data(), kLen); });
}
void BM_ClearFloats(benchmark::State& s) {
    run(s, [](Block& k) { clearFloats(k.d.data(), kLen); });
}
void BM_VectorFill(benchmark::State& s) {
    run(s, [](Block& k) { vectorFill(0.125f, k.d.data(), kLen); });
}
void BM_VectorMultiplyConstant(benchmark::State& s) {
    run(s, [](Block& k) { vectorMultiplyConstant(k.a.data(), 0.7f, k.d.data(), kLen); });
}
void BM_VectorBinaryOpA(benchmark::State& s) {
    run(s, [](Block& k) { vectorBinaryOpA(k.a.data(), k.b.data(), k.d.data(), kLen); });
}
void BM_VectorBinaryOpB(benchmark::State& s) {
    run(s, [](Block& k) { vectorBinaryOpB(k.a.data(), k.b.data(), k.d.data(), kLen); });
}
void BM_VectorOpC(benchmark::State& s) {
    run(s, [](Block& k) { vectorOpC(k.a.data(), k.b.data(), k.d.data(), kLen); });
}
void BM_GetPeakLevel(benchmark::State& s) {
    run(s, [](Block& k) {
        float peak = 0.0f;
        getPeakLevel(k.a.data(), kLen, &peak);
        // The peak is a lone scalar, so it is stored in d, the array that the harness marks as
        // observed.
        k.d[0] = peak;
    });
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_VectorOpA);
BENCHMARK(BM_ClearFloats);
BENCHMARK(BM_VectorFill);
BENCHMARK(BM_VectorMultiplyConstant);
BENCHMARK(BM_VectorBinaryOpA);
BENCHMARK(BM_VectorBinaryOpB);
BENCHMARK(BM_VectorOpC);
BENCHMARK(BM_GetPeakLevel);
// Names are plain strings that must match the registered functions, so renaming a benchmark means
// changing its line here too. The last number is the limit in multiples of the baseline.
QOR_RATIO("BM_VectorOpA", "BM_Memcpy", 2.0);
QOR_RATIO("BM_ClearFloats", "BM_Memcpy", 2.0);
QOR_RATIO("BM_VectorFill", "BM_Memcpy", 2.0);
QOR_RATIO("BM_VectorMultiplyConstant", "BM_Memcpy", 2.0);
QOR_RATIO("BM_VectorBinaryOpA", "BM_Memcpy", 2.0);
QOR_RATIO("BM_VectorBinaryOpB", "BM_Memcpy", 2.0);
QOR_RATIO("BM_VectorOpC", "BM_Memcpy", 2.0);
QOR_RATIO("BM_GetPeakLevel", "BM_Memcpy", 4.0);
}  // namespace
