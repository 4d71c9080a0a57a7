// The Prismatic editor's full redraw on its curve page, shell included, with the
// analyser taking a new spectrum on every pass, against a plain fill of the same
// pixels; and the editor's per-block count against the effect's own 44-frame block.
#include "editor_redraw.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "noise_blocks.h"
#include "ratio.h"

namespace {

constexpr const char* kHome = "prismatic_editor_bench";
constexpr int kBlock = 44;
constexpr int kBlocks = 64;

Prismatic::CFXPrismatic1* effectOf(qor_bench::OpenEditor& e) {
    return static_cast<Prismatic::CFXPrismatic1*>(e.plugin->getEffect());
}

void BM_PlainFill(benchmark::State& s) { qor_bench::plainFillOfEditor(s, kHome, PRISMATIC_MODULE); }

void BM_FullRedrawAnalyserLive(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, kBlocks, 5, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    qor_bench::fullRedraws(s, kHome, PRISMATIC_MODULE, [&](qor_bench::OpenEditor& e) {
        Prismatic::CFXPrismatic1* fx = effectOf(e);
        // A block through the effect marks a refresh due; the idle takes the spectrum.
        fx->process(b.in(block), out, nullptr, kBlock);
        block = b.next(block);
        fx->editor()->idle();
    });
}

void BM_EffectProcess44(benchmark::State& s) {
    qor_bench::OpenEditor e(kHome, PRISMATIC_MODULE);
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Prismatic::CFXPrismatic1* fx = effectOf(e);
    qor_bench::NoiseBlocks b(kBlock, kBlocks, 5, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        fx->process(b.in(block), out, nullptr, kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_AudioProcessed44(benchmark::State& s) {
    qor_bench::OpenEditor e(kHome, PRISMATIC_MODULE);
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Prismatic::CFXPrismatic1Editor* editor = effectOf(e)->editor();
    for (auto _ : s) {
        editor->audioProcessed(kBlock);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedrawAnalyserLive)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EffectProcess44)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AudioProcessed44)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedrawAnalyserLive", "BM_PlainFill", 30.0);
QOR_RATIO("BM_AudioProcessed44", "BM_EffectProcess44", 0.01);
