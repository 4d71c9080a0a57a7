// What qor-resource-pack and qor-editor-snapshot leave when their output cannot be
// written: a message and a non-zero exit; a device (here a link to one) or a
// file that stood there before is never removed, a partial file the tool made is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class ToolOutputTest : public qor_test::HomeTest {
protected:
    struct Tool {
        const char* name;
        std::vector<std::string> argsBefore;  // the arguments before the output path
        std::vector<std::string> argsAfter;   // and after it
        const char* message;
    };
    std::vector<Tool> tools() {
        // Incompressible bytes, so that the pack is larger than the file size limit below.
        std::string noise(8192, '\0');
        uint32_t seed = 5;
        for (char& c : noise) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        const std::string input = home_.writeFile("in/noise.bin", noise).string();
        return {
            {"qor-resource-pack", {PACK_TOOL}, {input}, "cannot write the pack"},
            {"qor-editor-snapshot", {SNAPSHOT_TOOL, "velum-test"}, {}, "could not be written"},
        };
    }
    qor_test::ProgramRun run(const Tool& tool, const fs::path& output, long fileSizeLimit = 0) {
        std::vector<std::string> args(tool.argsBefore.begin() + 1, tool.argsBefore.end());
        args.push_back(output.string());
        args.insert(args.end(), tool.argsAfter.begin(), tool.argsAfter.end());
        return qor_test::runProgram(tool.argsBefore[0], args, home_.root() / "errors.txt", {}, false, fileSizeLimit);
    }
};

TEST_F(ToolOutputTest, AFailedWriteRemovesOnlyAFileTheToolMade) {
    const fs::path device = home_.root() / "device.out";
    fs::create_symlink("/dev/full", device);
    for (const Tool& tool : tools()) {
        SCOPED_TRACE(tool.name);
        const fs::path made = home_.root() / (std::string(tool.name) + ".made");
        const fs::path older = home_.writeFile(std::string(tool.name) + ".older", "older");
        const struct {
            const char* what;
            fs::path output;
            long fileSizeLimit;
        } cases[] = {
            {"a device that takes no byte", device, 0},
            {"a file the tool makes, cut by the file size limit", made, 256},
            {"a file that stood there, cut by the file size limit", older, 256},
        };
        for (const auto& c : cases) {
            const qor_test::ProgramRun result = run(tool, c.output, c.fileSizeLimit);
            EXPECT_GT(result.status, 0) << c.what;
            EXPECT_NE(result.errors.find(tool.message), std::string::npos) << c.what << ": " << result.errors;
        }
        EXPECT_TRUE(fs::is_symlink(device));
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(fs::is_regular_file(older));
        // Without a limit the same output is written.
        ASSERT_EQ(run(tool, made).status, 0);
        EXPECT_GT(fs::file_size(made), 256u);
    }
}

}  // namespace
