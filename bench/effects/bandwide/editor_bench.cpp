// The Bandwide editor's full redraw, shell included, against a plain fill of the
// same pixels: at rest, and during a gain drag that moves the band display on
// every pass.
#include "editor_redraw.h"
#include "effects/bandwide/CFXBandwide.h"
#include "effects/bandwide/CFXBandwideEditor.h"
#include "effects/bandwide/CMBDisplay.h"
#include "ratio.h"

namespace {

constexpr const char* kHome = "bandwide_editor_bench";

void BM_PlainFill(benchmark::State& s) { qor_bench::plainFillOfEditor(s, kHome, BANDWIDE_MODULE); }

void BM_FullRedraw(benchmark::State& s) {
    qor_bench::fullRedraws(s, kHome, BANDWIDE_MODULE, [](qor_bench::OpenEditor&) {});
}

void BM_FullRedrawDuringGainDrag(benchmark::State& s) {
    Velum::CMBDisplay* display = nullptr;
    double y = 150.0;
    qor_bench::fullRedraws(s, kHome, BANDWIDE_MODULE, [&](qor_bench::OpenEditor& e) {
        if (!display) {
            auto* fx = static_cast<Bandwide::CFXBandwide*>(e.plugin->getEffect());
            display = fx->editor()->getBandDisplay();
            Velum::CPoint press(160, y);
            display->onMouseDown(press, Velum::kLButton);
        }
        y = y > 220.0 ? 120.0 : y + 3.0;
        Velum::CPoint at(160, y);
        display->onMouseMoved(at, Velum::kLButton);
    });
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedrawDuringGainDrag)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedraw", "BM_PlainFill", 25.0);
QOR_RATIO("BM_FullRedrawDuringGainDrag", "BM_PlainFill", 25.0);
