// One second of 48 kHz stereo through the whole effect in 1 ms slices (rate
// conversion to the engine's 44.1 kHz and back, sequencer on with empty lanes,
// transport playing), against the engine alone fed the same audio at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "halyard/PluginEditor.h"
#include "ratio.h"

namespace Halyard {
bool readSinglePresetFile(::CInsertFX*, const char*) { return false; }
}  // namespace Halyard

namespace {

constexpr int kRate = 48000;
constexpr int kSlice = 48;

// The effect reads and writes its registry value: keep it out of the user's home.
void privateHome() {
    static std::string root;
    if (!root.empty()) return;
    root = "/tmp/glaciate_bench_XXXXXX";
    if (mkdtemp(root.data())) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    }
}

void BM_GlaciateEffect48k(benchmark::State& s) {
    privateHome();
    auto fx = std::make_unique<Glaciate::CFXGlaciate>();
    fx->setBlockSize(kSlice);
    fx->setSampleRate(float(kRate));
    fx->getParameter(Glaciate::kSeqOnOff)->setValue(1.0f);
    // The engine benchmark's 10 s ring, so that both run on touched memory.
    fx->setRecordSize(0);
    // The engine benchmark's signal, resampled by index to 48 kHz length.
    std::vector<float> inL(kRate), inR(kRate), outL(kRate), outR(kRate);
    uint32_t seed = 1;
    for (int i = 0; i < kRate; ++i) {
        seed = seed * 1664525u + 1013904223u;
        inL[size_t(i)] = float(seed >> 8) / 8388608.0f - 1.0f;
        inR[size_t(i)] = -inL[size_t(i)] * 0.5f;
    }
    Halyard::TransportInfo t;
    t.tempo = 120.0f;
    t.playing = true;
    for (auto _ : s) {
        for (int pos = 0; pos < kRate; pos += kSlice) {
            t.samplePosition = double(pos);
            t.musicalPosition = double(pos) / (kRate / 2.0);
            StereoBuffers in{&inL[size_t(pos)], &inR[size_t(pos)]};
            StereoBuffers out{&outL[size_t(pos)], &outR[size_t(pos)]};
            fx->process(in, out, &t, kSlice);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_GlaciateEffect48k);
QOR_RATIO("BM_GlaciateEffect48k", "BM_GlaciateDefaults", 1.10);
