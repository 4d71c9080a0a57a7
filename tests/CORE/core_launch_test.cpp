// Starting programs: argument vectors without a shell, and the shell opener.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CORE/CoreMessageBox.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// One run of the probe as its report tells it, with the line prefixes taken off and the order
// kept.
struct ProbeRun {
    std::vector<std::string> args;
    std::vector<std::string> fds;
};

class LaunchTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        previous_ = fs::current_path();
        // Relative names now resolve inside the temporary home, so a file made by a stray shell
        // command would turn up there.
        fs::current_path(home_.root());
        qor_platform::setShellOpener(QOR_ARGV_PROBE);
    }
    void TearDown() override {
        qor_platform::setShellOpener("");
        unsetenv("QOR_PROBE_OUT");
        // The working directory moves back before the base class tears the home down.
        fs::current_path(previous_);
        HomeTest::TearDown();
    }
    // Points the probe at a fresh report file.
    std::string expectReport(const std::string& name) {
        std::string out = (home_.root() / name).string();
        // The started program inherits this variable, so it must be set before the launch.
        setenv("QOR_PROBE_OUT", out.c_str(), 1);
        return out;
    }
    // Waits up to 1000 * 10 ms, about ten seconds. The probe renames its finished report into
    // place, so a file that exists is also complete.
    static bool waitFor(const std::string& path) {
        for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    }
    static ProbeRun readReport(const std::string& path) {
        ProbeRun run;
        std::string text = qor_test::readFileBytes(path);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            if (line.rfind("arg:", 0) == 0) run.args.push_back(line.substr(4));
            if (line.rfind("fd:", 0) == 0) run.fds.push_back(line.substr(3));
            // The probe ends each line with a newline, so the next line starts one past it.
            start = end + 1;
        }
        return run;
    }
    fs::path previous_;
};

TEST_F(LaunchTest, CommandLineBecomesAnArgumentVectorWithoutAShell) {
    std::string out = expectReport("run.txt");
    // A descriptor the child must not inherit.
    int leaked = ::open("/dev/null", O_RDONLY);
    // The probe lists only descriptors above 2, so a lower number would make the check below
    // meaningless.
    ASSERT_GE(leaked, 3);
    // A shell would run touch and id here. Split at spaces only, with quotes keeping "a b"
    // together, the rest arrives as plain words.
    std::string command = std::string("\"") + QOR_ARGV_PROBE + "\" \"a b\" c;touch x $(id) `id`|cat";
    bool started = runCommandLine(command.c_str());
    ::close(leaked);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor(out));
    ProbeRun run = readReport(out);
    EXPECT_EQ(run.args, (std::vector<std::string>{"a b", "c;touch", "x", "$(id)", "`id`|cat"}));
    EXPECT_TRUE(run.fds.empty()) << run.fds.front();
    // A shell running "touch x" would have left this file in the working directory.
    EXPECT_FALSE(fs::exists(home_.root() / "x"));
}

TEST_F(LaunchTest, MissingProgramIsNotStarted) {
    unsigned before = qor_platform::startedProgramCount();
    EXPECT_FALSE(runCommandLine("\"/no/such/program\" arg"));
    EXPECT_FALSE(runCommandLine("no-such-program-anywhere arg"));
    EXPECT_FALSE(runCommandLine(""));
    EXPECT_FALSE(runCommandLine(std::string(3000, 'p').c_str()));
    EXPECT_EQ(qor_platform::startedProgramCount(), before);
}

TEST_F(LaunchTest, ExplorerOpensTheFolderWithTheOpener) {
    fs::create_directories(home_.root() / "Presets/My Sounds");
    std::string folder = (home_.root() / "Presets/My Sounds").string();
    // The command carries the folder with backslashes; the opener must get the slash form, as one
    // argument despite the space.
    std::string windowsForm = folder;
    for (char& c : windowsForm)
        if (c == '/') c = '\\';
    std::string out = expectReport("explorer.txt");
    ASSERT_TRUE(runCommandLine(("explorer \"" + windowsForm + "\"").c_str()));
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(readReport(out).args, std::vector<std::string>{folder});
}

TEST_F(LaunchTest, ShellOpensOnlyAddressesFoldersAndDocuments) {
    std::string document = home_.writeFile("doc.txt", "text").string();
    unsigned before = qor_platform::startedProgramCount();
    // "doc.txt" exists in the working directory but is refused as a relative path, and the probe's
    // own path is refused although the file is there.
    for (const std::string& refused :
         {std::string("file:///etc/passwd"), std::string("javascript:x"), std::string("-x"),
          std::string("relative/path"), std::string("doc.txt"), std::string(QOR_ARGV_PROBE),
          (home_.root() / "missing").string(), std::string("https://a b"), std::string("")}) {
        openWithShell(refused.c_str());
        // The counter answers at once, where waiting for a missing report would take the full ten
        // seconds.
        EXPECT_EQ(qor_platform::startedProgramCount(), before) << refused;
    }
    const std::string accepted[] = {"https://example.com/path?q=1&r=$(id)", "http://example.com/",
                                    home_.root().string(), document};
    for (const std::string& target : accepted) {
        // The reference's distance from the array start is its index, giving open0.txt to
        // open3.txt. Separate names keep an earlier report from satisfying the wait.
        std::string out = expectReport("open" + std::to_string(&target - accepted) + ".txt");
        openWithShell(target.c_str());
        ASSERT_TRUE(waitFor(out)) << target;
        EXPECT_EQ(readReport(out).args, std::vector<std::string>{target});
    }
    EXPECT_EQ(qor_platform::startedProgramCount(), before + 4);
}

}  // namespace
