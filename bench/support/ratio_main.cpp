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
std::vector<Ratio>& ratios() {
    static std::vector<Ratio> r;
    return r;
}

// Passes every run on to the console and keeps its time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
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
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            std::printf("%-56s %10s %8.2f  (not run)\n", (r.name + " / " + r.baseline).c_str(), "-", r.limit);
            continue;
        }
        double ratio = a->second / b->second;
        bool ok = ratio < r.limit;
        over += ok ? 0 : 1;
        std::printf("%-56s %10.3f %8.2f  %s\n", (r.name + " / " + r.baseline).c_str(), ratio, r.limit,
                    ok ? "OK" : "OVER");
    }
    return over ? 1 : 0;
}
