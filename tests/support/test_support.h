// Support for the project's tests: a private home per test, scripted dialog
// answers, and writers that save what a test produced for a person to look at.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32/dialog_script.h"

namespace qor_test {

// Points HOME and the XDG folders at a fresh temporary tree for the lifetime of
// the object and restores the environment after. Layout under root():
//   home/                    HOME
//   home/.config             XDG_CONFIG_HOME  (current-user registry hive)
//   home/.local/share        XDG_DATA_HOME
//   home/Desktop             XDG_DESKTOP_DIR
//   home/Documents           XDG_DOCUMENTS_DIR
//   system/xdg               XDG_CONFIG_DIRS  (local-machine registry hive)
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path dataHome() const { return home() / ".local/share"; }
    std::filesystem::path desktop() const { return home() / "Desktop"; }
    std::filesystem::path documents() const { return home() / "Documents"; }
    std::filesystem::path systemConfig() const { return root_ / "system/xdg"; }

    // Writes a file below root(), creating its folders; returns its full path.
    std::filesystem::path writeFile(const std::string& relative, const std::string& bytes) const;
    // Makes a FIFO below root() (replacing what stands there), creating its folders.
    std::filesystem::path makeFifo(const std::string& relative) const;

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fixture with its own TempHome and an empty dialog script.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override { qor_platform::resetDialogScript(); }
    void TearDown() override { qor_platform::resetDialogScript(); }
    TempHome home_;
};

// Ends the test program with SIGALRM when the scope outlives its seconds: for
// calls that must return at once and, when faulty, would wait forever.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

// Queues answers for dialogs of one kind ("messagebox", "open-file", ...).
void answerDialog(const std::string& kind, int code, const std::string& text = {});

// Folder where tests leave files for a person to look at (created on demand).
std::filesystem::path artifactDir();

// 32-bit float WAV, interleaving the given channels (all of one length).
bool writeWav(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int sampleRate);

// PNG from 32-bit pixels in blue, green, red, alpha byte order; a negative
// stride means the first row in memory is the bottom one.
bool writePngBGRA(const std::filesystem::path& path, const uint8_t* pixels, int width, int height, int stride);

// What a program run answered: its exit status (-1 when a signal ended it) and
// what it wrote to stderr (and stdout, when kept).
struct ProgramRun {
    int status;
    std::string errors;
};
// Runs a program with the arguments and extra environment entries, its stderr
// (and stdout when asked) kept in outputFile; a file size limit above 0 holds
// every file the program writes to that many bytes.
ProgramRun runProgram(std::string program, const std::vector<std::string>& args,
                      const std::filesystem::path& outputFile, const std::vector<std::string>& environment = {},
                      bool keepOutput = false, long fileSizeLimit = 0);

// Reads a whole file; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace qor_test
