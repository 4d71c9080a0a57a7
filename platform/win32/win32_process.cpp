/*
 * Starts programs and opens files, folders and web addresses on a POSIX system behind the Win32
 * calls CreateProcessW and ShellExecuteExW. Both convert their wide strings to UTF-8 and end in
 * startProgram(), which finds the executable, spawns it and leaves a detached thread to collect
 * its exit. A request to open something, including a CreateProcessW call that names explorer, must
 * first pass isShellOpenTarget() and then goes to the opener program as its single argument. The
 * opener's name is shared under a mutex, and the count of started programs is atomic.
 */
#include "win32/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "win32/threads.h"

extern char** environ;

namespace qor_platform {
namespace {

std::mutex gOpenerLock;
std::string gOpener = "xdg-open";
std::atomic<unsigned> gStarted{0};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && lowerAscii(text.substr(0, n)) == prefix;
}

std::string opener() {
    std::lock_guard<std::mutex> g(gOpenerLock);
    return gOpener;
}

bool isExplorer(const std::string& program) {
    // Without a folder find_last_of returns npos, and adding 1 wraps it to 0, so the whole name is
    // kept.
    std::string name = lowerAscii(program.substr(program.find_last_of("/\\") + 1));
    return name == "explorer" || name == "explorer.exe";
}

// A program named without a folder is looked up in PATH; the result must be an
// executable regular file.
bool resolveProgram(const std::string& program, std::string& path) {
    if (program.empty()) return false;
    auto usable = [](const std::string& p) {
        struct stat st;
        // The regular file test is needed because directories usually pass the X_OK check as well.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        path = program;
        return usable(path);
    }
    const char* env = std::getenv("PATH");
    const char* list = env ? env : "/usr/bin:/bin";
    for (const char* start = list;; ++start) {
        const char* end = std::strchr(start, ':');
        if (!end) end = start + std::strlen(start);
        // An empty entry in PATH stands for the current directory: "/bin::/usr/bin" is searched as
        // /bin, "." and /usr/bin. A colon at the end adds "." too.
        std::string candidate = end > start ? std::string(start, end) : std::string(".");
        candidate += '/';
        candidate += program;
        if (usable(candidate)) {
            path.swap(candidate);
            return true;
        }
        if (*end == 0) break;
        start = end;
    }
    return false;
}

}  // namespace

bool findProgram(const std::string& program, std::string& path) { return resolveProgram(program, path); }

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0, n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) return out;
    // The program token: quotes group, backslashes are plain.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') program += line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !isBlank(line[i])) program += line[i++];
    }
    out.push_back(program);
    for (;;) {
        while (i < n && isBlank(line[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t run = 0;
                while (i < n && line[i] == '\\') {
                    ++run;
                    ++i;
                }
                // Backslashes are special only before a quote, where each pair gives one. Two and
                // a quote give one backslash, and the quote is left for the next round to open or
                // close quoting; three and a quote give one backslash and a literal quote.
                // Elsewhere, as in C:\dir\x, they are kept as they are.
                if (i < n && line[i] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(run, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes a doubled quote stands for one literal quote, and the quoting goes
                // on.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Added even when empty, so a pair of quotes on its own passes an empty argument.
        out.push_back(arg);
    }
    return out;
}

bool isShellOpenTarget(const std::string& target) {
    // A leading dash is refused because the opener could take the target for an option.
    if (target.empty() || target[0] == '-') return false;
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) return false;
    if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://"))
        return target.find_first_of(" \t") == std::string::npos;
    std::string path = nativePath(target.c_str());
    if (path.empty() || path[0] != '/') return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Folders are accepted before the mode is looked at, since they normally carry execute bits. A
    // regular file with any execute bit is refused: mode 0644 passes and 0755 does not.
    if (S_ISDIR(st.st_mode)) return true;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

bool startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string path;
    if (!resolveProgram(program, path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings, so the vector must not change from here until posix_spawn()
    // has returned. The first entry is the name as given, not the path that was found.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only descriptors 0 to 2, so files and sockets open in this process do not
    // leak into it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with the default signal mask and dispositions.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the signal set above take effect only when their flags are set here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int status = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns the error number itself and does not report it through errno.
    if (status != 0) {
        SetLastError(errorFromErrno(status));
        return false;
    }
    ++gStarted;
    // Each child needs a waitpid() or it stays a zombie for as long as this process runs. The
    // detached thread does the waiting, so the caller gets control back at once; a wait broken by
    // a signal is repeated.
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void setShellOpener(const std::string& program) {
    std::lock_guard<std::mutex> g(gOpenerLock);
    gOpener = program.empty() ? "xdg-open" : program;
}

unsigned startedProgramCount() { return gStarted.load(); }

}  // namespace qor_platform

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION information) {
    using namespace qor_platform;
    std::vector<std::string> args = splitCommandLine(commandLine ? utf8FromWide(commandLine) : std::string());
    // The application name replaces the first token of the command line. When there is no command
    // line, an empty slot is added first to hold it.
    if (applicationName) {
        if (args.empty()) args.emplace_back();
        args[0] = utf8FromWide(applicationName);
    }
    if (args.empty() || args[0].empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = nativePath(args[0].c_str());
    args.erase(args.begin());
    bool started;
    if (isExplorer(program)) {
        // Only a single argument is taken as the target. With none or several the target stays
        // empty, which isShellOpenTarget() refuses.
        std::string target = args.size() == 1 ? nativePath(args[0].c_str()) : std::string();
        started = isShellOpenTarget(target) && startProgram(opener(), {target});
        if (!started) SetLastError(ERROR_ACCESS_DENIED);
    } else {
        started = startProgram(program, args);
    }
    if (!started) return FALSE;
    if (information) {
        // The caller receives two new manual-reset events as handles, and closing them is its
        // task.
        information->hProcess = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        information->hThread = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        information->dwProcessId = 0;
        information->dwThreadId = 0;
    }
    return TRUE;
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
    using namespace qor_platform;
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    std::string verb = info->lpVerb ? utf8FromWide(info->lpVerb) : std::string("open");
    std::string target = utf8FromWide(info->lpFile);
    if (verb != "open" || !isShellOpenTarget(target)) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_ACCESSDENIED));
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Web addresses go to the opener unchanged; other targets are passed in the native form that
    // was tested above.
    if (target[0] != 'h' && target[0] != 'H') target = nativePath(target.c_str());
    if (!startProgram(opener(), {target})) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
        return FALSE;
    }
    // Win32 callers read a value above 32 in this field as success; the SE_ERR codes lie below
    // that.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
    return TRUE;
}
