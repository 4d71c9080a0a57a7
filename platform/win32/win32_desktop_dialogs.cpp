// Message boxes and file dialogs while windows are on an X server: the desktop's dialog
// program (zenity, else kdialog) asks the user. It is started with an argument vector,
// never through a shell, and answers through its exit status and its output.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win32/process.h"
#include "win32/user_dialogs.h"
#include "window_internal.h"

extern char** environ;

namespace qor_window {

namespace {

// The exit status, or -1 when the program did not run; its output (at most 64 KiB) in out.
int run(const std::vector<std::string>& args, std::string& out) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy made on descriptor 1
    // below does not inherit that flag and stays open as its output.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] has to be the program's path, as findTool
    // supplies it.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read loop would never see the end of the output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // Once the limit is reached, output is still read but dropped, so the program cannot block
        // on a full pipe.
        if (n > 0 && out.size() < 65536) out.append(buffer, static_cast<size_t>(n));
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    close(fds[0]);
    int status = 0;
    // Waiting collects the child so it does not remain a zombie; an interrupted wait is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and counts as not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The flag selects the argument style: true for zenity, false for kdialog.
struct Tool {
    std::string program;
    bool zenity = true;
};

// Prefers zenity and tries kdialog only when that is not found. The search is repeated for each
// dialog, with nothing cached.
bool findTool(Tool& tool) {
    tool.zenity = qor_platform::findProgram("zenity", tool.program);
    return tool.zenity || qor_platform::findProgram("kdialog", tool.program);
}

}  // namespace

// True only on the thread that owns the real X windows, and only while at least one exists;
// callers use it to choose between the desktop and the headless answer.
bool desktopDialogsApply() { return state().nativeCount > 0 && isNativeThread(); }

bool desktopDialogToolFound() {
    Tool tool;
    return findTool(tool);
}

// Blocks until the user answers. The fallback is returned when no tool is found, in which case the
// text goes to stderr, or when the tool cannot be run.
int desktopMessageBox(const std::string& caption, const std::string& text, UINT style, int fallback) {
    Tool tool;
    if (!findTool(tool)) {
        fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return fallback;
    }
    const UINT type = style & MB_TYPEMASK;
    // The icon is compared as a whole field, because MB_ICONWARNING (0x30) contains the bits of
    // both MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20). Style 0x31 splits into type 1 and icon
    // 0x30.
    const UINT icon = style & 0xF0u;
    std::vector<std::string> args{tool.program};
    if (tool.zenity) {
        args.push_back(type == MB_OK ? (icon == MB_ICONERROR     ? "--error"
                                        : icon == MB_ICONWARNING ? "--warning"
                                                                 : "--info")
                                     : "--question");
        if (type == MB_OKCANCEL) {
            args.push_back("--ok-label=OK");
            args.push_back("--cancel-label=Cancel");
        }
        // Shows characters such as & and < as they are instead of parsing them as Pango markup.
        args.push_back("--no-markup");
        args.push_back("--title=" + caption);
        args.push_back("--text=" + text);
    } else {
        args.push_back("--title");
        args.push_back(caption);
        args.push_back(type == MB_OK            ? (icon == MB_ICONERROR ? "--error" : "--sorry")
                       : type == MB_OKCANCEL    ? "--warningcontinuecancel"
                       : type == MB_YESNOCANCEL ? "--yesnocancel"
                                                : "--yesno");
        args.push_back(text);
    }
    std::string ignored;
    const int status = run(args, ignored);
    if (status < 0) return fallback;
    // Exit status 0 is the affirmative button. A plain OK box has one result, so its status does
    // not matter.
    switch (type) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return status == 0 ? IDOK : IDCANCEL;
    case MB_YESNOCANCEL: return status == 0 ? IDYES : status == 1 ? IDNO : IDCANCEL;
    default: return status == 0 ? IDYES : IDNO;
    }
}

// Returns true with path set only when the tool exits with 0 and prints an absolute path. A
// cancel, a missing tool and a failed start all give false and leave path untouched.
bool desktopFileDialog(DesktopDialog kind, const std::string& title, const std::string& start,
                       const std::vector<std::pair<std::string, std::string>>& filters, std::string& path) {
    Tool tool;
    if (!findTool(tool)) return false;
    std::vector<std::string> args{tool.program};
    if (tool.zenity) {
        args.push_back("--file-selection");
        if (kind == DesktopDialog::kSave) args.push_back("--save");
        if (kind == DesktopDialog::kFolder) args.push_back("--directory");
        if (!title.empty()) args.push_back("--title=" + title);
        if (!start.empty()) args.push_back("--filename=" + start);
        for (const auto& [name, patterns] : filters) args.push_back("--file-filter=" + name + " | " + patterns);
    } else {
        args.push_back(kind == DesktopDialog::kSave     ? "--getsavefilename"
                       : kind == DesktopDialog::kFolder ? "--getexistingdirectory"
                                                        : "--getopenfilename");
        // kdialog takes the start folder and the filter by position, so "." fills the first place
        // when there is no start.
        args.push_back(start.empty() ? "." : start);
        if (kind != DesktopDialog::kFolder && !filters.empty()) {
            std::string filter;
            // kdialog wants patterns first and one filter per line, "*.txt *.md|Text", where
            // zenity gets "Text | *.txt *.md" in an argument per filter.
            for (const auto& [name, patterns] : filters) filter += (filter.empty() ? "" : "\n") + patterns + "|" + name;
            args.push_back(filter);
        }
        if (!title.empty()) {
            args.push_back("--title");
            args.push_back(title);
        }
    }
    std::string out;
    if (run(args, out) != 0) return false;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // One path: a first line only, and an absolute one.
    const size_t newline = out.find('\n');
    // Output "/tmp/a\n/tmp/b\n" is reduced to "/tmp/a".
    if (newline != std::string::npos) out.resize(newline);
    if (out.empty() || out[0] != '/') return false;
    path = out;
    return true;
}

}  // namespace qor_window
