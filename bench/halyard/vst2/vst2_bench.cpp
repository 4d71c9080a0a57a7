// The binding's processReplacing of 512-frame stereo blocks against the plug-in
// object's own process over the same buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "halyard/vst2/HalyardVST.h"
#include "private_home.h"
#include "ratio.h"
#include "vst2_host.h"
#include "vst2_test_effect.h"

namespace {

// Both benchmarks use this as block size and as buffer length, so a pass never goes past the end
// of a buffer.
constexpr int kFrames = 512;

// Only the AEffect is handed back; the HalyardVST behind it is reached again through the effect's
// object pointer in Loaded::binding().
AEffect* entry(audioMasterCallback audioMaster) { return (new HalyardVST(audioMaster))->getAeffect(); }

// The pointer arrays come after the vectors because members are initialised in declaration order.
// A copied Buffers would still point into the vectors of the one it was copied from.
struct Buffers {
    std::vector<float> inL = std::vector<float>(kFrames, 0.25f), inR = std::vector<float>(kFrames, -0.25f);
    std::vector<float> outL = std::vector<float>(kFrames), outR = std::vector<float>(kFrames);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
};

struct Loaded {
    Loaded() {
        // mkdtemp writes the folder name over the X's of this static array. A second Loaded in the
        // same run finds no X's left, so mkdtemp fails and the environment set the first time
        // stays in force.
        static char root[] = "/tmp/bench_vst2_XXXXXX";
        if (mkdtemp(root)) {
            qor_bench::removeAtExit(root);
            setenv("HOME", root, 1);
            setenv("XDG_CONFIG_HOME", (std::string(root) + "/.config").c_str(), 1);
            setenv("XDG_DATA_HOME", (std::string(root) + "/.local/share").c_str(), 1);
        }
        vst2test::config.millisecondSlices = false;  // a plain pass-through
        std::string error;
        // The home variables are already set here, so the plug-in object is created with the
        // private folder as its home.
        host.loadEntry(entry, error);
        host.start(44100.0f, kFrames);
    }
    // The cast goes through AudioEffect because a void pointer must first return to the type it
    // was stored as, and only then down to the derived class.
    HalyardVST* binding() { return static_cast<HalyardVST*>(static_cast<AudioEffect*>(host.effect()->object)); }
    vst2host::Host host;
};

void BM_pluginProcess(benchmark::State& state) {
    Loaded loaded;
    Buffers b;
    Halyard::HalyardOS* plugin = loaded.binding()->getPlugin();
    for (auto _ : state) {
        // The context is built inside the timed loop, so its cost is part of the baseline.
        Halyard::ProcessContext context(b.in, 1, b.out, 1, kFrames);
        context.transport.tempo = 120.0f;
        plugin->process(&context);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_pluginProcess);

void BM_processReplacing(benchmark::State& state) {
    Loaded loaded;
    Buffers b;
    AEffect* e = loaded.host.effect();
    for (auto _ : state) {
        e->processReplacing(e, b.in, b.out, kFrames);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_processReplacing);

// If the plug-in's own process takes 1000 ns, a block through the binding has to stay under 1300
// ns.
QOR_RATIO("BM_processReplacing", "BM_pluginProcess", 1.3);

}  // namespace
