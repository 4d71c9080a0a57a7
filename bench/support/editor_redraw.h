// An effect's editor in its shell on a headless host window, drawn with the built
// module's pack, and its full redraws against a plain fill of the same pixels.
// The module hooks come from the effect's library, as in the module.
#pragma once
#include <benchmark/benchmark.h>

#include <memory>

#include "halyard/CKeystone_HalyardPlugin.h"
#include "insertfx/CFXEditorWrapper.h"
#include "module_pack.h"
#include "plain_fill.h"
#include "private_home.h"
#include "velum/CFrame.h"
#include "velum/EditorSnapshot.h"

namespace qor_bench {

struct OpenEditor {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
    std::unique_ptr<Velum::EditorSnapshot> window;

    OpenEditor(const char* home, const char* moduleFile) {
        usePrivateHome(home);
        if (!*moduleFile || !getPluginName() || !registerModulePack(moduleFile)) return;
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
    Velum::CFrame* frame() const { return window->frame(); }
    void redraw() const {
        frame()->setDirty(true);
        frame()->idle();
        benchmark::ClobberMemory();
    }
};

inline void plainFillOfEditor(benchmark::State& s, const char* home, const char* moduleFile) {
    OpenEditor e(home, moduleFile);
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    plainFills(s, e.frame()->getCanvas()->getImage());
}

// Each pass calls before (e) and then redraws the whole window.
template <class Before>
void fullRedraws(benchmark::State& s, const char* home, const char* moduleFile, Before before) {
    OpenEditor e(home, moduleFile);
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    for (auto _ : s) {
        before(e);
        e.redraw();
    }
}

}  // namespace qor_bench
