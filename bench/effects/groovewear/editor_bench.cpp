// The Groovewear editor's full redraw, shell included, against a plain fill of
// the same pixels.
#include "editor_redraw.h"
#include "ratio.h"

namespace {

constexpr const char* kHome = "groovewear_editor_bench";

void BM_PlainFill(benchmark::State& s) { qor_bench::plainFillOfEditor(s, kHome, GROOVEWEAR_MODULE); }

void BM_FullRedraw(benchmark::State& s) {
    qor_bench::fullRedraws(s, kHome, GROOVEWEAR_MODULE, [](qor_bench::OpenEditor&) {});
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedraw", "BM_PlainFill", 25.0);
