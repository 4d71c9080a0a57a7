// A host making the Glaciate plug-in object (effect, editor shell and all)
// while the user's registry hive holds 20,000 keys besides the suite's own,
// written anew before each construction so that every one parses it, against
// the same construction with a hive of the suite's keys alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "halyard/CInsertFX.h"
#include "halyard/PluginDescription.h"
#include "private_home.h"
#include "ratio.h"

namespace {

std::string configHome() {
    static std::string root;
    if (root.empty()) {
        root = "/tmp/glaciate_hive_bench_XXXXXX";
        if (!mkdtemp(root.data())) std::abort();
        qor_bench::removeAtExit(root);
        mkdir((root + "/Tarnwick").c_str(), 0700);
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/system").c_str(), 1);
    return root;
}

// The suite's values as a first construction leaves them, plus `extra` keys of one value each.
std::string hiveText(int extra, const std::string& root) {
    std::string text = "QORHIVE 1\n";
    for (int i = 0; i < extra; ++i)
        text += "[Software\\Other Maker\\Product " + std::to_string(i / 100) + "\\Key " + std::to_string(i) +
                "]\n\"Value\"=1:41004200\n";
    // "ContentLocation_Glaciate" and "DefaultBufferSize" as UTF-16 text.
    auto hex = [](const std::string& s) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s + '\0') out += std::string{digits[c >> 4], digits[c & 15], '0', '0'};
        return out;
    };
    text += "[Software\\TARNWICK\\QOR Orbis 2]\n\"ContentLocation_Glaciate\"=1:" + hex(root + "/content") +
            "\n\"DefaultBufferSize\"=1:" + hex("60") + "\n";
    return text;
}

void construct(benchmark::State& s, int extra) {
    const std::string root = configHome();
    const std::string hive = root + "/Tarnwick/HKEY_CURRENT_USER.hive";
    const std::string text = hiveText(extra, root);
    for (auto _ : s) {
        s.PauseTiming();
        // A new file each time, so that the registry parses it again (and,
        // since it was written just now, compares its bytes at each read).
        std::remove(hive.c_str());
        std::ofstream(hive, std::ios::binary) << text;
        s.ResumeTiming();
        Halyard::HalyardOS* plugin = createPlugin(nullptr, getPluginUniqueID());
        benchmark::DoNotOptimize(plugin);
        s.PauseTiming();
        delete plugin;
        s.ResumeTiming();
    }
}

void BM_ConstructWithEmptyHive(benchmark::State& s) { construct(s, 0); }
void BM_ConstructWith20000KeyHive(benchmark::State& s) { construct(s, 20000); }

BENCHMARK(BM_ConstructWithEmptyHive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructWith20000KeyHive)->Unit(benchmark::kMillisecond);
// One parse of the 20,000 keys and a compare of their bytes at each later
// read: construction stays under about 50 ms where the empty hive's takes 5.
QOR_RATIO("BM_ConstructWith20000KeyHive", "BM_ConstructWithEmptyHive", 10.0);

}  // namespace
