/*
 * Gives tests a throwaway home folder, runs programs in child processes and collects what they
 * print. TempHome points the process's environment variables into a fresh temporary folder and
 * puts the old values back when it is destroyed. The environment belongs to the whole process, so
 * a program started by runProgram in the meantime sees the temporary home as well. For the same
 * reason two such homes alive at once must be destroyed in reverse order.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qor_test {
namespace fs = std::filesystem;

namespace {
// Saved and restored as a set: a variable that the constructor sets must be listed here, or its
// changed value would outlive the TempHome.
const char* const kVariables[] = {
    "HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR",
    "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "qor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    for (const char* v : kVariables) {
        const char* old = std::getenv(v);
        // Keeps "not set" apart from "set but empty", so that the destructor knows whether to
        // unset the variable or set it.
        saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    for (const fs::path& p : {configHome(), dataHome(), desktop(), documents(), systemConfig(), home() / ".cache"})
        fs::create_directories(p);
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", systemConfig().c_str(), 1);
    setenv("XDG_DESKTOP_DIR", desktop().c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", documents().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
}

TempHome::~TempHome() {
    for (auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // Errors are collected here, not thrown, since an exception leaving a destructor would end the
    // program.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

// Creates missing parent folders and replaces any earlier content. The stream closes on return, so
// the file is written out by the time the caller uses the path.
fs::path TempHome::writeFile(const std::string& relative, const std::string& bytes) const {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// Clears the path first, because mkfifo fails where something already exists.
fs::path TempHome::makeFifo(const std::string& relative) const {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    fs::remove_all(p);
    if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    return p;
}

// Gives the exit code, or -1 when a signal ended the program, along with the bytes of outputFile.
// Standard error goes to that file; standard output joins it with keepOutput and is discarded
// otherwise.
ProgramRun runProgram(std::string program, const std::vector<std::string>& args, const fs::path& outputFile,
                      const std::vector<std::string>& environment, bool keepOutput, long fileSizeLimit) {
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // putenv keeps the pointer it is given, so the "NAME=value" strings need writable copies that
    // live until execv.
    std::vector<std::string> env(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        for (auto& e : env) putenv(e.data());
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        if (fd >= 0 && keepOutput) dup2(fd, 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && !keepOutput) dup2(null, 1);
        // Zero or less sets no limit. The limit holds for outputFile too, as the child writes to
        // it.
        if (fileSizeLimit > 0) {
            // A write past the limit fails (EFBIG) instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFileBytes(outputFile)};
}

// A process has a single alarm, whose signal ends it by default. A second Watchdog therefore
// replaces the first one's time, and destroying either cancels the alarm.
Watchdog::Watchdog(unsigned seconds) { ::alarm(seconds); }
Watchdog::~Watchdog() { ::alarm(0); }

void answerDialog(const std::string& kind, int code, const std::string& text) {
    qor_platform::DialogAnswer a;
    a.code = code;
    a.text = text;
    qor_platform::scriptDialogAnswer(kind, a);
}

fs::path artifactDir() {
    fs::path dir(QOR_ARTIFACT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qor_test
