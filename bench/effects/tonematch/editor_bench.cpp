// The Tonematch editor's costs. A full redraw of the whole editor window (shell
// included, every trace on, a recorded current and a factory target) against a
// plain fill of the same pixels, with the built module's pack; and the three
// curves of one frame (input, output, delta) handed to the editor on the audio
// thread, against copying them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "effects/tonematch/TonematchSnapshot.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "insertfx/CFXEditorWrapper.h"
#include "module_pack.h"
#include "plain_fill.h"
#include "private_home.h"
#include "ratio.h"
#include "velum/CFrame.h"
#include "velum/EditorSnapshot.h"

namespace {

using Tonematch::kCurveSize;

void privateHome() { qor_bench::usePrivateHome("tonematch_editor_bench"); }

// A plug-in object running the effect, its shell open on a headless window.
struct OpenEditor {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
    std::unique_ptr<Velum::EditorSnapshot> window;

    OpenEditor() {
        privateHome();
        if (!*TONEMATCH_MODULE || !qor_bench::registerModulePack(TONEMATCH_MODULE)) return;
        plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        plugin->setSampleRate(44100.0f);
        auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin->getEditor());
        if (!shell) return;
        Tonematch::prepareEditorSnapshot(*plugin->getEffect());
        window = std::make_unique<Velum::EditorSnapshot>(shell);
    }
    ~OpenEditor() {
        window.reset();
        plugin.reset();
    }
    bool ok() const { return window && window->ok(); }
};

void BM_PlainFill(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("no Tonematch module built");
    qor_bench::plainFills(s, e.window->frame()->getCanvas()->getImage());
}

void BM_FullRedraw(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("no Tonematch module built");
    auto* editor = static_cast<Tonematch::CFXTonematchEditor*>(e.plugin->getEffect()->createEditor());
    editor->setDisplayButtonStates(7);
    Velum::CFrame* frame = e.window->frame();
    for (auto _ : s) {
        frame->setDirty(true);
        frame->idle();
        benchmark::ClobberMemory();
    }
}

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
    privateHome();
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

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CopyThreeCurves);
BENCHMARK(BM_SetCurvesOfOneFrame);
QOR_RATIO("BM_FullRedraw", "BM_PlainFill", 25.0);
QOR_RATIO("BM_SetCurvesOfOneFrame", "BM_CopyThreeCurves", 1.5);
