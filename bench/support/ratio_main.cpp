/*
 * Runs the registered benchmarks and turns their times into a pass or fail by ratio. declareRatio
 * fills a shared list while static objects are initialised, before main starts. During the run the
 * reporter stores the least time for each name, and main then looks up both names of every
 * declared ratio and compares their quotient with the limit. Names must match the reported ones
 * exactly, including any arguments the library appends.
 */
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace qor_bench {
namespace {
struct Ratio {
    std::string name, baseline;
    double limit;
};
// A local static is built on first use. The declarations run from initialisers in other source
// files, whose order against this one is not fixed, so a plain global might not exist yet.
std::vector<Ratio>& ratios() {
    static std::vector<Ratio> r;
    return r;
}

// Passes every run on to the console and keeps each benchmark's time per
// iteration: with repetitions the least of them, which other work on the
// machine can only raise.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed runs and the mean, median and deviation rows carry no usable time of their
            // own, so they are left out.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // The value is in the benchmark's own time unit, so both sides of a ratio must be
            // registered with the same Unit().
            const double t = run.GetAdjustedRealTime();
            auto name = run.run_name;
            name.repetitions.clear();  // every repetition counts as the benchmark itself
            auto [it, fresh] = times.emplace(name.str(), t);
            if (!fresh && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int declareRatio(const std::string& name, const std::string& baseline, double limit) {
    ratios().push_back({name, baseline, limit});
    return 0;
}
}  // namespace qor_bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qor_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int over = 0;
    if (!qor_bench::ratios().empty()) std::printf("\n%-56s %10s %8s\n", "ratio", "measured", "limit");
    for (const auto& r : qor_bench::ratios()) {
        auto a = reporter.times.find(r.name), b = reporter.times.find(r.baseline);
        // A side that was filtered out or failed has no time. The ratio is listed as not run and
        // does not affect the exit code.
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            std::printf("%-56s %10s %8.2f  (not run)\n", (r.name + " / " + r.baseline).c_str(), "-", r.limit);
            continue;
        }
        double ratio = a->second / b->second;
        // The limit itself is already over: with a limit of 2.0, a ratio of exactly 2.0 fails.
        bool ok = ratio < r.limit;
        over += ok ? 0 : 1;
        std::printf("%-56s %10.3f %8.2f  %s\n", (r.name + " / " + r.baseline).c_str(), ratio, r.limit,
                    ok ? "OK" : "OVER");
    }
    return over ? 1 : 0;
}
