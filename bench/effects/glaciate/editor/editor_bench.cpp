// The Glaciate editor in its shell on a headless window, with the built module's
// pack. A full redraw of the window against a plain fill of the same pixels, and
// the editor's per-block hand-over (44 engine frames, editor open, the Time page's
// curve editor shown) against the engine's process of the same block.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/CFXGlaciateEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ResourcePack.h"
#include "insertfx/CFXEditorWrapper.h"
#include "ratio.h"
#include "velum/CFrame.h"
#include "velum/EditorSnapshot.h"

namespace {

// The effect reads and writes its registry value and presets: keep them out of the user's home.
void privateHome() {
    static std::string root;
    if (!root.empty()) return;
    root = "/tmp/glaciate_editor_bench_XXXXXX";
    if (mkdtemp(root.data())) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
    }
}

// The module's pack (the one holding the artwork) as this program's "RESOURCE2".
bool registerModulePack() {
    static std::vector<uint8_t> file;
    if (!file.empty()) return true;
    std::ifstream in(GLACIATE_MODULE, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
    for (size_t at = 0; at + sizeof kMagic <= file.size(); ++at) {
        if (std::memcmp(&file[at], kMagic, sizeof kMagic) != 0) continue;
        CResourcePack pack(&file[at], int32_t(file.size() - at));
        bool artwork = false;
        for (int32_t i = 0; pack.isValid() && i < pack.getCount() && !artwork; ++i)
            artwork = std::strcmp(pack.getEntry(i)->name, "Background.png") == 0;
        if (artwork)
            return qor_platform::registerModuleResource(reinterpret_cast<const void*>(&registerModulePack),
                                                        "RESOURCE2", RT_RCDATA, &file[at], DWORD(file.size() - at));
    }
    return false;
}

// A plug-in object running the Glaciate effect, its shell open on a host window.
struct OpenEditor {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
    CFXEditorWrapper* shell = nullptr;
    std::unique_ptr<Velum::EditorSnapshot> window;

    OpenEditor() {
        privateHome();
        // The module hooks come from the effect's library, as in the module.
        if (!getPluginName()) return;
        if (!registerModulePack()) return;
        plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        plugin->setBlockSize(44);
        plugin->setSampleRate(44100.0f);
        shell = dynamic_cast<CFXEditorWrapper*>(plugin->getEditor());
        if (shell) window = std::make_unique<Velum::EditorSnapshot>(shell);
    }
    ~OpenEditor() {
        window.reset();
        plugin.reset();
    }
    bool ok() const { return window && window->ok(); }
    Glaciate::CFXGlaciate* effect() const { return static_cast<Glaciate::CFXGlaciate*>(plugin->getEffect()); }
};

void BM_PlainFill(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    const CanvasImage& image = e.window->frame()->getCanvas()->getImage();
    uint32_t colour = 0xFF2D3149;
    for (auto _ : s) {
        for (uint32_t y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.firstRow + ptrdiff_t(y) * image.stride);
            std::fill_n(row, image.width, colour);
        }
        benchmark::ClobberMemory();
        colour ^= 1;
    }
}

void BM_FullRedraw(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Velum::CFrame* frame = e.window->frame();
    for (auto _ : s) {
        frame->setDirty(true);
        frame->idle();
        benchmark::ClobberMemory();
    }
}

struct Block {
    std::vector<float> inL = std::vector<float>(44), inR = std::vector<float>(44);
    std::vector<float> outL = std::vector<float>(44), outR = std::vector<float>(44);
    Block() {
        uint32_t seed = 1;
        for (size_t i = 0; i < inL.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            inL[i] = float(seed >> 8) / 8388608.0f - 1.0f;
            inR[i] = -0.5f * inL[i];
        }
    }
};

void BM_EngineBlock44(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Block b;
    Glaciate::libFXGlaciate* engine = e.effect()->engine();
    const StereoBuffers in{b.inL.data(), b.inR.data()};
    StereoBuffers out{b.outL.data(), b.outR.data()};
    for (auto _ : s) {
        engine->process(in, out, 44);
        benchmark::ClobberMemory();
    }
}

void BM_AudioProcessed44(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    Glaciate::CFXGlaciate* fx = e.effect();
    fx->getParameter(11)->setValue(0.0f);  // the Time page shows its curve editor
    Glaciate::CFXGlaciateEditor* editor = fx->editor();
    if (!editor || !editor->isOpened()) return s.SkipWithError("no open editor");
    for (auto _ : s) {
        editor->audioProcessed(44);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EngineBlock44)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AudioProcessed44)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedraw", "BM_PlainFill", 25.0);
QOR_RATIO("BM_AudioProcessed44", "BM_EngineBlock44", 0.02);
