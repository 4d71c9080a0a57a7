// The Glaciate editor in its shell on a headless window, with the built module's
// pack. A full redraw of the window against a plain fill of the same pixels, and
// the editor's per-block hand-over (44 engine frames, editor open, the Time page's
// curve editor shown) against the engine's process of the same block. On an X
// server of the program's own: the whole finished window sent to the server against
// a copy of the same pixels in memory, and what one idle tick after a dial changed
// sends against that dial's rectangle.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "insertfx/CFXEditorWrapper.h"
#include "module_pack.h"
#include "plain_fill.h"
#include "private_home.h"
#include "ratio.h"
#include "velum/CFrame.h"
#include "velum/CKnob.h"
#include "velum/EditorSnapshot.h"
#include "velum/IFrame.h"
#include "x11/display.h"
#include "x_session.h"

namespace {

void privateHome() { qor_bench::usePrivateHome("glaciate_editor_bench"); }

// A plug-in object running the Glaciate effect, its shell open on a host window.
struct OpenEditor {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
    CFXEditorWrapper* shell = nullptr;
    std::unique_ptr<Velum::EditorSnapshot> window;

    // Headless, or in a host's window on an X server.
    explicit OpenEditor(unsigned long xParent = 0) {
        privateHome();
        // The module hooks come from the effect's library, as in the module.
        if (!getPluginName()) return;
        if (!qor_bench::registerModulePack(GLACIATE_MODULE)) return;
        plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        plugin->setBlockSize(44);
        plugin->setSampleRate(44100.0f);
        shell = dynamic_cast<CFXEditorWrapper*>(plugin->getEditor());
        if (!shell) return;
        if (!xParent) {
            window = std::make_unique<Velum::EditorSnapshot>(shell);
            return;
        }
        shell->open(reinterpret_cast<void*>(xParent));
        onServer = qor_platform::nativeWindowId(frameWindow()) != 0;
        settle();
    }
    ~OpenEditor() {
        window.reset();
        if (onServer) shell->close();
        plugin.reset();
    }
    HWND frameWindow() const {
        Velum::CFrame* f = shell ? shell->getFrame() : nullptr;
        return f ? static_cast<HWND>(f->getPlatformFrame()->getWindowHandle()) : nullptr;
    }
    // Idle ticks until nothing is left to draw or send.
    void settle() {
        for (int i = 0; i < 200 && shell->getFrame(); ++i) {
            shell->idle();
            qor_platform::pumpNativeWindows();
            if (!shell->getFrame()->isDirty() && shell->getFrame()->getPendingRects().getCount() == 0) break;
        }
    }
    bool onServer = false;
    bool ok() const { return window && window->ok(); }
    Glaciate::CFXGlaciate* effect() const { return static_cast<Glaciate::CFXGlaciate*>(plugin->getEffect()); }
};

void BM_PlainFill(benchmark::State& s) {
    OpenEditor e;
    if (!e.ok()) return s.SkipWithError("the editor did not open");
    qor_bench::plainFills(s, e.window->frame()->getCanvas()->getImage());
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
    fx->getParameter(Glaciate::kTimeEnvMode)->setValue(0.0f);  // the Time page shows its curve editor
    Glaciate::CFXGlaciateEditor* editor = fx->editor();
    if (!editor || !editor->isOpened()) return s.SkipWithError("no open editor");
    for (auto _ : s) {
        editor->audioProcessed(44);
        benchmark::ClobberMemory();
    }
}

// The program's own X server with a host window of the editor's size; null without Xvfb.
struct XHost {
    qor_test::XServer server;
    std::unique_ptr<qor_test::XClient> client;
    Window window = 0;
    XHost() {
        if (!server.ok()) return;
        client = std::make_unique<qor_test::XClient>(server.display());
        if (client->ok()) window = client->createHostWindow(700, 470);
    }
};

XHost& xHost() {
    static XHost host;
    return host;
}

Velum::CKnob* firstKnob(Velum::CViewContainer* container) {
    for (int64_t i = 0; container && i < container->getNbViews(); ++i) {
        Velum::CView* v = container->getView(i);
        if (auto* knob = dynamic_cast<Velum::CKnob*>(v)) return knob;
        if (Velum::CKnob* inner = firstKnob(dynamic_cast<Velum::CViewContainer*>(v))) return inner;
    }
    return nullptr;
}

void BM_CopyWindowPixels(benchmark::State& s) {
    std::vector<uint8_t> from(700 * 470 * 4, 0x5A), to(from.size());
    for (auto _ : s) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
        from[0] ^= 1;
    }
}

void BM_PushWholeWindowX11(benchmark::State& s) {
    if (!xHost().window) return s.SkipWithError("no X server (Debian package xvfb)");
    OpenEditor e(xHost().window);
    if (!e.onServer) return s.SkipWithError("the editor is not on the server");
    if (!qor_x11::stats().sharedMemory) return s.SkipWithError("the server offers no shared memory");
    HWND window = e.frameWindow();
    for (auto _ : s) {
        InvalidateRect(window, nullptr, FALSE);
        qor_platform::pumpNativeWindows();
    }
}

// Pixel counts as manual times, so that the ratio compares what reaches the server.
void BM_DialRectangle(benchmark::State& s) {
    if (!xHost().window) return s.SkipWithError("no X server (Debian package xvfb)");
    OpenEditor e(xHost().window);
    Velum::CKnob* knob = firstKnob(e.shell ? e.shell->getFrame() : nullptr);
    if (!knob) return s.SkipWithError("no dial");
    const Velum::CRect& r = knob->getViewSize();
    for (auto _ : s) s.SetIterationTime(r.getWidth() * r.getHeight() * 1e-9);
}

void BM_DialTickSentX11(benchmark::State& s) {
    if (!xHost().window) return s.SkipWithError("no X server (Debian package xvfb)");
    OpenEditor e(xHost().window);
    Velum::CKnob* knob = e.onServer ? firstKnob(e.shell->getFrame()) : nullptr;
    if (!knob) return s.SkipWithError("no dial on the server");
    float value = 0.25f;
    for (auto _ : s) {
        e.settle();
        value = value == 0.25f ? 0.75f : 0.25f;
        knob->setValue(value);
        knob->setDirty(true);
        const uint64_t before = qor_x11::stats().pixelsSent;
        e.shell->idle();
        qor_platform::pumpNativeWindows();
        s.SetIterationTime(double(qor_x11::stats().pixelsSent - before) * 1e-9);
    }
}

}  // namespace

BENCHMARK(BM_CopyWindowPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushWholeWindowX11)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialRectangle)->UseManualTime()->Iterations(10);
BENCHMARK(BM_DialTickSentX11)->UseManualTime()->Iterations(50);
QOR_RATIO("BM_PushWholeWindowX11", "BM_CopyWindowPixels", 4.0);
QOR_RATIO("BM_DialTickSentX11/iterations:50/manual_time", "BM_DialRectangle/iterations:10/manual_time", 2.0001);

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EngineBlock44)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AudioProcessed44)->Unit(benchmark::kNanosecond);
QOR_RATIO("BM_FullRedraw", "BM_PlainFill", 25.0);
QOR_RATIO("BM_AudioProcessed44", "BM_EngineBlock44", 0.02);
