// The curve editors' costs on the panel's 419 x 195 view, each against the
// free-hand editor's full draw of the same view: the node magnitudes over 2048
// bins with the 4 default nodes and with 100 nodes, and the node editor's draw.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/prismatic/CFFTEditView.h"
#include "effects/prismatic/CFFTEdit_Free.h"
#include "ratio.h"
#include "tests/effects/prismatic/curve_host_fake.h"
#include "velum/CBitmap.h"

namespace {

// The same 419 x 195 as the bitmap in Drawing, which repeats the numbers; change both together.
const Velum::CRect kView(0, 0, 419, 195);

// Owns the fake host and the bitmap. The bitmap is given up through forget(), not delete.
struct Drawing {
    prismatic_test::FakeCurveHost fx{4096};
    Velum::CBitmap* target = new Velum::CBitmap();
    Drawing() { target->setSize(419, 195); }
    ~Drawing() { target->forget(); }
};

// Draws one editor type over and over into the same bitmap. The edit mode is chosen at compile
// time from Editor, and the curve is rendered once before the loop, so the timing covers clearing
// and drawing only.
template <class Editor>
void drawFull(benchmark::State& s) {
    Drawing d;
    d.fx.state.editMode[0] = std::is_same_v<Editor, Prismatic::CFFTEditView> ? Prismatic::kEditNodes : 0;
    d.fx.renderNodeCurve(0);
    auto* editor = new Editor(kView, &d.fx, 0);
    for (auto _ : s) {
        d.target->getDrawContext()->clear();
        editor->draw(d.target->getDrawContext());
    }
    // Released before d goes out of scope, while the host the editor points to still exists.
    editor->forget();
}

void BM_FreeEditorDraw(benchmark::State& s) { drawFull<Prismatic::CFFTEdit_Free>(s); }
void BM_NodeEditorDraw(benchmark::State& s) { drawFull<Prismatic::CFFTEditView>(s); }

void magnitudes(benchmark::State& s, int nodes) {
    Prismatic::CNodeEQCurve eq;
    eq.setDefaultNodes();
    // Tops the default nodes up to the requested count, so with 4 defaults a request for 4 adds
    // none. For i = 4 the call is addNode(1, 150, -8, 0.3).
    for (int i = eq.getCount(); i < nodes; ++i) eq.addNode(i % 3, 30.0f * float(i + 1), float(i % 25) - 12.0f, 0.3f);
    std::vector<float> values(2048);
    for (auto _ : s) {
        // The last argument is the bin spacing of a 4096-point FFT at 44.1 kHz, about 10.77 Hz, so
        // 2048 bins reach just under 22050 Hz.
        eq.computeMagnitudes(values.data(), 2048, 44100.0f / 4096.0f);
        benchmark::DoNotOptimize(values.data());
    }
}
void BM_NodeMagnitudes4(benchmark::State& s) { magnitudes(s, 4); }
void BM_NodeMagnitudes100(benchmark::State& s) { magnitudes(s, 100); }

}  // namespace

BENCHMARK(BM_FreeEditorDraw)->Repetitions(3);
BENCHMARK(BM_NodeEditorDraw)->Repetitions(3);
BENCHMARK(BM_NodeMagnitudes4)->Repetitions(3);
BENCHMARK(BM_NodeMagnitudes100)->Repetitions(3);
QOR_RATIO("BM_NodeMagnitudes4", "BM_FreeEditorDraw", 2.0);
QOR_RATIO("BM_NodeMagnitudes100", "BM_FreeEditorDraw", 40.0);
QOR_RATIO("BM_NodeEditorDraw", "BM_FreeEditorDraw", 3.0);
