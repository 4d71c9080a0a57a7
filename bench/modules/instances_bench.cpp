// One module's plug-in object made, started and run for its first block: as
// the only instance in the program (what it shares with others is made anew
// each pass) and beside one already running, against a bare plug-in object
// with the same parameter table; and its editor opened the first time against
// a plain fill of its pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "editor_redraw.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"
#include "modules/kit/ModuleEntry.h"
#include "ratio.h"

namespace {

constexpr const char* kHome = QOR_BENCH_MODULE "_instances_bench";
constexpr int kFrames = 512;

// The module's parameter rows and nothing else: its output is its input.
class BareEffect : public CInsertFX {
public:
    explicit BareEffect(const std::vector<const Halyard::ParameterDescriptor*>& rows) : m_rows(rows) {
        for (const Halyard::ParameterDescriptor* row : m_rows) m_properties.addParameter(*row);
        m_modulation.assign(m_rows.size() + 1, 0.0f);
    }
    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) override {
        std::memcpy(out.left, in.left, sizeof(float) * size_t(frames));
        std::memcpy(out.right, in.right, sizeof(float) * size_t(frames));
    }
    int32_t getParameterCount() override { return int32_t(m_rows.size()); }
    float* getModulationAmount(int32_t index) override {
        return index >= 0 && size_t(index) < m_rows.size() ? &m_modulation[size_t(index)] : nullptr;
    }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t index) override {
        return index >= 0 && size_t(index) < m_rows.size() ? m_rows[size_t(index)] : nullptr;
    }
    const char* getEffectName() override { return "Bare"; }

private:
    std::vector<const Halyard::ParameterDescriptor*> m_rows;
    std::vector<float> m_modulation;
};

bool g_bare = false;

// The module's rows as its effect describes them, read once.
const std::vector<const Halyard::ParameterDescriptor*>& moduleRows() {
    static const std::vector<const Halyard::ParameterDescriptor*> rows = [] {
        std::vector<const Halyard::ParameterDescriptor*> r;
        std::unique_ptr<CInsertFX> fx(ModuleKit::thisModule().create());
        for (int32_t i = 0; fx && i < fx->getParameterCount(); ++i)
            if (const Halyard::ParameterDescriptor* row = fx->getParameterDescriptor(i)) r.push_back(row);
        return r;
    }();
    return rows;
}

struct Block {
    std::vector<float> l, r, outL, outR;
    Block() : l(kFrames), r(kFrames), outL(kFrames), outR(kFrames) {
        for (int i = 0; i < kFrames; ++i) l[i] = -(r[i] = 0.5f * float((i * 37) % 101) / 101.0f - 0.25f);
    }
};

// Made, started at 48 kHz and past one block (a side-chain input where the module takes one).
std::unique_ptr<CKeystone_HalyardPlugin> started(Halyard::HalyardCallback& callback, Block& b) {
    auto plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(kFrames);
    plugin->resume();
    float* inputs[4] = {b.l.data(), b.r.data(), b.l.data(), b.r.data()};
    float* outputs[2] = {b.outL.data(), b.outR.data()};
    Halyard::ProcessContext ctx(inputs, ModuleKit::thisModule().sidechain ? 2 : 1, outputs, 1, kFrames);
    ctx.transport.tempo = 120.0f;
    plugin->process(&ctx);
    benchmark::ClobberMemory();
    return plugin;
}

void startInstances(benchmark::State& s, bool bare, bool besideAnother) {
    qor_bench::usePrivateHome(kHome);
    moduleRows();
    Halyard::HalyardCallback callback;
    Block b;
    g_bare = false;
    std::unique_ptr<CKeystone_HalyardPlugin> running = besideAnother ? started(callback, b) : nullptr;
    g_bare = bare;
    for (auto _ : s) started(callback, b).reset();
    g_bare = false;
}

void BM_BarePlugin(benchmark::State& s) { startInstances(s, true, false); }
void BM_FirstInstance(benchmark::State& s) { startInstances(s, false, false); }
void BM_LaterInstance(benchmark::State& s) { startInstances(s, false, true); }

void BM_PlainFill(benchmark::State& s) { qor_bench::plainFillOfEditor(s, kHome, QOR_BENCH_MODULE_FILE); }

// Each pass a fresh plug-in object (not timed) whose editor opens on a headless window:
// as the only instance in the program (its pictures decode anew each pass) or beside
// one whose editor has been open (they are decoded already).
void firstEditorOpens(benchmark::State& s, bool besideAnother) {
    qor_bench::usePrivateHome(kHome);
    if (!qor_bench::registerModulePack(QOR_BENCH_MODULE_FILE)) return s.SkipWithError("no artwork in the module");
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> other;
    if (besideAnother) {
        other = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        other->setSampleRate(44100.0f);
        auto* shell = dynamic_cast<CFXEditorWrapper*>(other->getEditor());
        if (!shell || !Velum::EditorSnapshot(shell).ok()) return s.SkipWithError("the editor did not open");
    }
    for (auto _ : s) {
        s.PauseTiming();
        auto plugin = std::make_unique<CKeystone_HalyardPlugin>(&callback);
        plugin->setSampleRate(44100.0f);
        auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin->getEditor());
        s.ResumeTiming();
        auto window = shell ? std::make_unique<Velum::EditorSnapshot>(shell) : nullptr;
        const bool ok = window && window->ok();
        s.PauseTiming();
        window.reset();
        plugin.reset();
        s.ResumeTiming();
        if (!ok) return s.SkipWithError("the editor did not open");
    }
}

void BM_FirstEditorOpen(benchmark::State& s) { firstEditorOpens(s, false); }
void BM_LaterFirstEditorOpen(benchmark::State& s) { firstEditorOpens(s, true); }

}  // namespace

// The hooks the plug-in object calls: the module's entry, or the bare effect.
const char* getPluginName() { return ModuleKit::thisModule().pluginName; }
int32_t getPluginUniqueID() { return ModuleKit::thisModule().uniqueId; }
CInsertFX* createInsertFX() {
    return g_bare ? new (std::nothrow) BareEffect(moduleRows()) : ModuleKit::thisModule().create();
}
bool hasSidechainInput() { return ModuleKit::thisModule().sidechain; }

BENCHMARK(BM_BarePlugin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstInstance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterInstance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstEditorOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterFirstEditorOpen)->Unit(benchmark::kMicrosecond);
QOR_RATIO("BM_FirstInstance", "BM_BarePlugin", 3.0);
QOR_RATIO("BM_LaterInstance", "BM_BarePlugin", 3.0);
QOR_RATIO("BM_FirstEditorOpen", "BM_PlainFill", 25.0);
QOR_RATIO("BM_LaterFirstEditorOpen", "BM_PlainFill", 25.0);
