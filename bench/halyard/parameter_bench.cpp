// Cost of a normalised parameter change with its notification, against calling
// the same listeners directly.
#include <benchmark/benchmark.h>

#include "halyard/ParameterProperty.h"
#include "ratio.h"

using namespace Halyard;

namespace {

struct Sink : ParameterChangeListener {
    float seen = 0.0f;
    // Out of line, so that both runs reach the same listener body through its
    // interface instead of a copy the compiler inlined into the baseline loop.
    __attribute__((noinline)) void parameterChanged(IPluginParameter* p) override {
        seen += static_cast<ParameterProperty*>(p)->getValue();
    }
};

struct Setup {
    ParameterProperty p;
    Sink a, b, c;
    Setup() {
        p.setMax(22050.0f);
        p.setSkew(30.0f);
        p.addListener(&a, false);
        p.addListener(&b, false);
        p.addListener(&c, false);
    }
};

void BM_ListenersDirect(benchmark::State& state) {
    Setup s;
    ParameterChangeListener* listeners[] = {&s.c, &s.b, &s.a};
    benchmark::DoNotOptimize(listeners);
    for (auto _ : state) {
        for (ParameterChangeListener* l : listeners) l->parameterChanged(&s.p);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.a.seen);
}
BENCHMARK(BM_ListenersDirect);

void BM_SetNormalizedSkew30(benchmark::State& state) {
    Setup s;
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.0001f;
        if (x > 1.0f) x = 0.0f;
        s.p.setNormalized(x);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.a.seen);
}
BENCHMARK(BM_SetNormalizedSkew30);

QOR_RATIO("BM_SetNormalizedSkew30", "BM_ListenersDirect", 2.0);

}  // namespace
