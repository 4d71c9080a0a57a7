// The stereo render procedure over a batch of eight instances, against the
// plug-in objects' own process on the same buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "halyard/aax/AAXAlgorithm.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"
#include "private_home.h"
#include "ratio.h"
#include "tools/aax-host/AaxHost.h"

namespace {

// Compares two routes to the same work. Both benchmarks build a Rig, which creates the instances
// through the host tool, gives each its own buffers and collects their contexts. One hands the
// whole context list to processStereo in a single call; the other fetches each instance's plug-in
// object and calls process itself.
constexpr int kFrames = 1024;
constexpr int kInstances = 8;

// The effect asks for its content folder, which writes settings below HOME.
const bool kHome = [] {
    // mkdtemp writes the final name over the X's, so this must be a writable array. The lambda
    // runs during static initialisation, before any benchmark creates an effect.
    static char root[] = "/tmp/bench_halyard_aax_XXXXXX";
    if (!mkdtemp(root)) return false;
    qor_bench::removeAtExit(root);
    setenv("HOME", root, 1);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(root) + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (std::string(root) + "/xdg").c_str(), 1);
    return true;
}();

struct Rig {
    // Declared before the instances and so destroyed after them, as they are created from its
    // effects.
    aaxhost::Collection collection;
    std::vector<std::unique_ptr<aaxhost::Instance>> instances;
    std::vector<std::vector<float>> channels;  // per instance: in L, in R, out L, out R
    std::vector<void*> contexts;

    Rig() {
        GetEffectDescriptions(&collection);
        // Sized once before any pointer is taken; a later resize could leave the instances with
        // dangling buffer addresses.
        channels.resize(size_t(kInstances) * 4);
        for (size_t k = 0; k < channels.size(); ++k) {
            channels[k].assign(kFrames, 0.0f);
            // A repeatable pattern from -0.5 to about 0.49, shifted by the channel number. For n =
            // 10, k = 1: 131 % 97 = 34, giving about -0.15.
            for (int n = 0; n < kFrames; ++n) channels[k][size_t(n)] = float((n * 13 + int(k)) % 97) / 97.0f - 0.5f;
        }
        for (int k = 0; k < kInstances; ++k) {
            instances.push_back(std::make_unique<aaxhost::Instance>(collection.effects.at(0), 2));
            aaxhost::Instance& i = *instances.back();
            i.initialize();
            i.setBlock({in(k, 0), in(k, 1)}, {out(k, 0), out(k, 1)}, kFrames);
            contexts.push_back(i.context());
        }
    }
    // Four channels per instance: instance 2 has its inputs at 8 and 9 and its outputs at 10 and
    // 11.
    float* in(int k, int side) { return channels[size_t(k) * 4 + size_t(side)].data(); }
    float* out(int k, int side) { return channels[size_t(k) * 4 + 2 + size_t(side)].data(); }
    Halyard::HalyardOS* plugin(int k) {
        return static_cast<Halyard_AAX_Wrapper*>(instances[size_t(k)]->effect())->getPlugin();
    }
};

void BM_processStereo(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        // The list is passed as a first and a one-past-last pointer, so one call covers all eight
        // contexts.
        processStereo(rig.contexts.data(), rig.contexts.data() + rig.contexts.size());
        benchmark::ClobberMemory();
    }
    // Counts eight items per iteration, which makes the reported rate one of instances, not
    // batches.
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_processStereo);

void BM_pluginProcess(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        for (int k = 0; k < kInstances; ++k) {
            float* in[2] = {rig.in(k, 0), rig.in(k, 1)};
            float* out[2] = {rig.out(k, 0), rig.out(k, 1)};
            Halyard::ProcessContext context(in, 1, out, 1, kFrames);
            context.transport.tempo = 120.0f;
            rig.plugin(k)->process(&context);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_pluginProcess);

QOR_RATIO("BM_processStereo", "BM_pluginProcess", 1.1);

}  // namespace
