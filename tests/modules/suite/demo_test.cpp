// The module's demo, rendered as tools/run-main renders it (the module file in
// the VST2 host, with the arguments its preset maker wrote), as a listener
// hears it: finite, peaking at or below -0.3 dBFS, about as loud as its input,
// and showing what its entry's checks say, each of which its input alone fails.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "DemoListening.h"
#include "SuiteSupport.h"
#include "host_run.h"

namespace ModuleSuite {
namespace {

struct DemoRender {
    vst2host::Audio input, output;
    int latency = 0;
    std::string error;  // why it could not be rendered; empty when it was
};

const DemoRender& demoRender() {
    static const DemoRender render = [] {
        DemoRender r;
        std::vector<std::string> args = {"qor-vst2-host", "--plugin", config().moduleFile};
        std::ifstream lines(config().demoArguments);
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        if (args.size() == 3) {
            r.error = "no demo arguments in " + config().demoArguments;
            return r;
        }
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        const vst2host::CommandLine line = vst2host::parseCommandLine(int(argv.size()), argv.data());
        vst2host::Audio side, audio;
        vst2host::Host host(line.options.config);
        if (!line.error.empty()) {
            r.error = line.error;
        } else if (vst2host::makeInputs(line.options, r.input, side, r.error) &&
                   host.loadModule(line.options.plugin, r.error) &&
                   vst2host::setUpEffect(host, line.options, r.input, side, audio, r.error)) {
            r.output = host.render(audio, line.options.block);
            r.latency = host.effect()->initialDelay;
        }
        return r;
    }();
    return render;
}

constexpr double kPeakLimitDb = -0.3;
constexpr double kLoudnessRangeDb = 6.0;

TEST(Demo, IsFiniteNeverClipsAndKeepsItsInputsLoudness) {
    const DemoRender& demo = demoRender();
    ASSERT_EQ(demo.error, "");
    ASSERT_EQ(demo.output.channels.size(), 2u);
    ASSERT_EQ(demo.output.frames(), demo.input.frames());
    ASSERT_TRUE(allFinite(demo.output));
    EXPECT_LE(peakDb(demo.output), kPeakLimitDb);
    EXPECT_NEAR(loudnessDb(demo.output), loudnessDb(demo.input), kLoudnessRangeDb)
        << "the input's peak is " << peakDb(demo.input) << " dBFS";
}

TEST(Demo, ShowsWhatItsChecksSayWhereItsInputAloneDoesNot) {
    const DemoRender& demo = demoRender();
    ASSERT_EQ(demo.error, "");
    const auto checks = ModuleKit::thisModule().demo.checks;
    ASSERT_FALSE(checks.empty()) << "the demo names nothing it shows";
    auto within = [](const ModuleKit::DemoCheck& check, double figure) {
        return figure >= check.minimum && figure <= check.maximum;
    };
    for (const ModuleKit::DemoCheck& check : checks) {
        const double heard = demoFigure(check, demo.input, demo.output, demo.latency);
        EXPECT_TRUE(within(check, heard)) << describe(check, heard);
        const double dry = demoFigure(check, demo.input, demo.input, 0);
        EXPECT_FALSE(within(check, dry)) << "the input itself passes " << describe(check, dry);
        EXPECT_FALSE(std::isnan(dry)) << check.shows << ": the part holds none of the demo";
    }
}

}  // namespace
}  // namespace ModuleSuite
