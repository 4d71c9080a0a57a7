// The Blurwarp editor in its shell on a headless window, with the built
// module's pack: a full redraw of the window with a new analyser frame pending
// each time, against a plain fill of the same pixels.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "effects/blurwarp/CFXBlurwarpEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "insertfx/CFXEditorWrapper.h"
#include "module_pack.h"
#include "plain_fill.h"
#include "private_home.h"
#include "ratio.h"
#include "velum/CFrame.h"
#include "velum/EditorSnapshot.h"

namespace {

// A plug-in object running the effect, its shell open on a headless host window.
struct OpenEditor {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
    std::unique_ptr<Velum::EditorSnapshot> window;

    OpenEditor() {
        qor_bench::usePrivateHome("blurwarp_redraw_bench");
        // The module hooks come from the effect's library, as in the module.
        if (!getPluginName()) return;
        if (!qor_bench::registerModulePack(BLURWARP_MODULE)) return;
        plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        plugin->setSampleRate(44100.0f);
        auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin->getEditor());
        if (shell) window = std::make_unique<Velum::EditorSnapshot>(shell);
    }
    ~OpenEditor() {
        window.reset();
        plugin.reset();
    }
    bool ok() const { return window && window->ok(); }
    Blurwarp::CFXBlurwarpEditor* editor() const {
        return static_cast<Blurwarp::CFXBlurwarp*>(plugin->getEffect())->editor();
    }
};

void BM_PlainFill(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    qor_bench::plainFills(s, e.window->frame()->getCanvas()->getImage());
}

// Each pass hands the analyser a whole frame of a sweeping tone, then redraws everything.
void BM_FullRedrawWithAnalyserFrame(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Blurwarp::CFXBlurwarpEditor* editor = e.editor();
    if (!editor) return s.SkipWithError("no Blurwarp editor");
    constexpr int kFrame = 4096;
    std::vector<float> left(kFrame), right(kFrame);
    double hz = 200.0;
    Velum::CFrame* frame = e.window->frame();
    for (auto _ : s) {
        for (int i = 0; i < kFrame; ++i) left[size_t(i)] = right[size_t(i)] = 0.5f * float(std::sin(hz * i * 1.4e-4));
        hz = hz > 8000.0 ? 200.0 : hz * 1.1;
        editor->pushAnalyserSamples(StereoBuffers{left.data(), right.data()}, kFrame);
        frame->setDirty(true);
        frame->idle();
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedrawWithAnalyserFrame)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedrawWithAnalyserFrame", "BM_PlainFill", 25.0);
