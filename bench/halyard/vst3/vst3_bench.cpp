// The component's process of 512-frame stereo blocks, without changes and with
// one change at offset 100, against the plug-in object's own process over the
// same buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "halyard/vst3/Halyard_VST3.h"
#include "private_home.h"
#include "ratio.h"
#include "vst3_host.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kFrames = 512;

// An active component with its buses filled and its ProcessData wired up, so that a benchmark only
// has to call process.
struct Loaded {
    Loaded() {
        static char root[] = "/tmp/bench_vst3_XXXXXX";
        // The static flag lets mkdtemp run once, as its template is used up by the first call.
        // Later Loaded objects see the same result and set the same paths again; the folder is
        // then listed more than once for removal, which does no harm since removing a missing
        // folder is not an error.
        static bool home = mkdtemp(root) != nullptr;
        if (home) {
            qor_bench::removeAtExit(root);
            setenv("HOME", root, 1);
            setenv("XDG_CONFIG_HOME", (std::string(root) + "/.config").c_str(), 1);
            setenv("XDG_DATA_HOME", (std::string(root) + "/.local/share").c_str(), 1);
        }
        // The order is fixed by VST3: initialize first, then setupProcessing while the component
        // is still inactive, then setActive.
        component->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
        component->setupProcessing(setup);
        component->setActive(1);
        in.fill(0, 0, 0.25f);
        in.fill(0, 1, -0.25f);
        data.numSamples = kFrames;
        data.numInputs = data.numOutputs = 1;
        // ProcessData only holds raw pointers into the two Buses, so these must live as long as
        // data is used and must not be rebuilt in between.
        data.inputs = in.buffers.data();
        data.outputs = out.buffers.data();
    }
    ~Loaded() {
        // terminate comes before release, which gives up the reference held since new. The
        // component is reference counted and so is not deleted directly.
        component->terminate();
        component->release();
    }
    Halyard::Halyard_VST3* component = new Halyard::Halyard_VST3(0);
    vst3host::Buses in{{2}, kFrames};
    vst3host::Buses out{{2}, kFrames};
    ProcessData data;
};

void BM_pluginProcess(benchmark::State& state) {
    Loaded loaded;
    Halyard::HalyardOS* plugin = loaded.component->getPlugin();
    // The same channels that the component's process reads and writes, so both sides of the ratio
    // work on the same kind of memory.
    float* inputs[2] = {loaded.in.channel(0, 0), loaded.in.channel(0, 1)};
    float* outputs[2] = {loaded.out.channel(0, 0), loaded.out.channel(0, 1)};
    for (auto _ : state) {
        Halyard::ProcessContext context(inputs, 1, outputs, 1, kFrames);
        context.transport.tempo = 120.0f;
        plugin->process(&context);
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_pluginProcess);

void BM_vst3Process(benchmark::State& state) {
    Loaded loaded;
    for (auto _ : state) {
        // inputParameterChanges keeps its null default here, so this measures the component's
        // block with no changes to read.
        loaded.component->process(loaded.data);
        benchmark::DoNotOptimize(loaded.out.channel(0, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_vst3Process);

void BM_vst3ProcessOneChange(benchmark::State& state) {
    Loaded loaded;
    vst3host::ParameterChanges changes;
    // The 0.25 given here is never sent: the loop overwrites it before the first process. The
    // blocks get 0.75, 0.25, 0.75 and so on, written in place so that the list does not grow while
    // timed.
    changes.add(0, 100, 0.25);
    loaded.data.inputParameterChanges = &changes;
    bool flip = false;
    for (auto _ : state) {
        // A different value every block, so the change is never dropped as unchanged.
        changes.queues[0].points[0].second = flip ? 0.25 : 0.75;
        flip = !flip;
        loaded.component->process(loaded.data);
        benchmark::DoNotOptimize(loaded.out.channel(0, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_vst3ProcessOneChange);

// With a baseline of 1000 ns, a block without changes must stay under 1200 ns and one with a
// single change under 1500 ns.
QOR_RATIO("BM_vst3Process", "BM_pluginProcess", 1.2);
QOR_RATIO("BM_vst3ProcessOneChange", "BM_pluginProcess", 1.5);

}  // namespace
