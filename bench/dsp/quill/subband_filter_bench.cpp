// Per-sample step of the elliptic sub-band filter (glide, denormal offset,
// cascade) while it redesigns every sample, against the same step at rest.
#include <benchmark/benchmark.h>

#include "dsp/quill/EllipticSubBandFilter.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 64;

double runBlock(quill::EllipticSubBandFilter& f, double x) {
    double acc = 0.0;
    for (int i = 0; i < kBlock; ++i) {
        f.glideSubDivision();
        acc += f.processSample(x + quill::EllipticSubBandFilter::kDenormalOffset);
        x = -x * 0.999;
    }
    return acc;
}

// The target flips between 1.2 and 2 every 64 samples: the glide never settles
// within a block, so every sample redesigns the six stages.
void BM_SubBandGlide(benchmark::State& state) {
    quill::EllipticSubBandFilter f;
    f.setSubDivision(2.0);
    bool high = false;
    for (auto _ : state) {
        f.setTargetSubDivision(high ? 2.0 : 1.2);
        high = !high;
        benchmark::DoNotOptimize(runBlock(f, 0.5));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SubBandGlide);

void BM_SubBandSteady(benchmark::State& state) {
    quill::EllipticSubBandFilter f;
    f.setSubDivision(2.0);
    f.setTargetSubDivision(2.0);
    for (auto _ : state) benchmark::DoNotOptimize(runBlock(f, 0.5));
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SubBandSteady);

}  // namespace

QOR_RATIO("BM_SubBandGlide", "BM_SubBandSteady", 15.0);
