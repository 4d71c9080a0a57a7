// The Tonematch editor's curve hand-over on the audio thread: the three curves of
// one frame (input, output, delta) given to the editor, against copying them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "private_home.h"
#include "ratio.h"

namespace {

using Tonematch::kCurveSize;

struct Curves {
    std::vector<float> from[3], to[3];
    Curves() {
        for (int c = 0; c < 3; ++c) {
            from[c].assign(size_t(kCurveSize), -20.0f - float(c));
            to[c].assign(size_t(kCurveSize), 0.0f);
        }
    }
};

void BM_CopyThreeCurves(benchmark::State& s) {
    Curves curves;
    for (auto _ : s) {
        for (int c = 0; c < 3; ++c) std::memcpy(curves.to[c].data(), curves.from[c].data(), sizeof(float) * kCurveSize);
        benchmark::ClobberMemory();
    }
}

void BM_SetCurvesOfOneFrame(benchmark::State& s) {
    qor_bench::usePrivateHome("tonematch_editor_bench");
    auto fx = std::make_unique<Tonematch::CFXTonematch>();
    auto* editor = static_cast<Tonematch::CFXTonematchEditor*>(fx->createEditor());
    editor->editorOpened();
    Curves curves;
    for (auto _ : s) {
        editor->setCurve(curves.from[0].data(), Tonematch::kSlotInput);
        editor->setCurve(curves.from[1].data(), Tonematch::kSlotOutput);
        editor->setCurve(curves.from[2].data(), Tonematch::kSlotDelta);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_CopyThreeCurves);
BENCHMARK(BM_SetCurvesOfOneFrame);
QOR_RATIO("BM_SetCurvesOfOneFrame", "BM_CopyThreeCurves", 1.5);
