/*
 * Shows system message boxes built from printf-style UTF-8 texts and starts other programs. Apart
 * from the plain OK/Cancel warning, which calls the system itself, each box ends in one routine
 * that converts text and caption to UTF-16 and turns the pressed button into a bool. The file
 * prompts first compose a sentence from the path's title and then take that same way as a
 * question. Nothing is kept between calls.
 */
#include "CORE/CoreMessageBox.h"

#include <cstdio>
#include <cstring>

#include "CORE/CoreHelpers.h"
#include "CORE/CorePath.h"
#include "CORE/CoreTextConversion.h"

namespace {

constexpr size_t kTextBytes = 256;
// Serves as a byte count for the UTF-8 caption and as a unit count for the wide one. That works
// because UTF-8 never turns into more UTF-16 units than it had bytes, so 254 bytes and the
// terminator fit.
constexpr size_t kCaptionUnits = 255;
constexpr size_t kPromptBytes = 1279;
constexpr int kCommandUnits = 2048;

// The default case stands for the question kind, as showText turns away kinds outside the range
// before calling this.
UINT styleOf(int kind) {
    switch (kind) {
    case kMessageError: return MB_ICONERROR | MB_OK;
    case kMessageWarning: return MB_ICONWARNING | MB_OKCANCEL;
    default: return MB_ICONQUESTION | MB_YESNO;
    }
}

bool showText(HWND owner, int kind, const char* caption, const char* text) {
    if (kind < kMessageError || kind > kMessageQuestion) return false;
    WCHAR wideText[1024];
    WCHAR wideCaption[kCaptionUnits];
    char captionBytes[kCaptionUnits];
    copyTextInto(captionBytes, sizeof captionBytes, caption);
    utf8ToWide(text, wideText);
    utf8ToWide(captionBytes, wideCaption);
    int answer = MessageBoxW(owner, wideText, wideCaption, styleOf(kind));
    // An error box has only OK, so its answer carries no choice. For the other kinds a failed box
    // returns 0, which equals neither IDOK nor IDYES and so reads as a refusal.
    if (kind == kMessageError) return true;
    return answer == (kind == kMessageWarning ? IDOK : IDYES);
}

}  // namespace

bool showMessageBoxV(HWND owner, int kind, const char* caption, const char* format, va_list args) {
    char text[kTextBytes];
    // Consumes args, so the caller must not read them again and still has to call va_end.
    formatTextInto(text, sizeof text, format, args);
    return showText(owner, kind, caption, text);
}

bool showMessageBoxForWindow(HWND owner, int kind, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool answer = showMessageBoxV(owner, kind, caption, format, args);
    va_end(args);
    return answer;
}

bool showMessageBox(std::nullptr_t, int kind, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool answer = showMessageBoxV(nullptr, kind, caption, format, args);
    va_end(args);
    return answer;
}

bool confirmWarning(const char* caption, const char* format, ...) {
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    formatTextInto(text, sizeof text, format, args);
    va_end(args);
    char captionBytes[kCaptionUnits];
    copyTextInto(captionBytes, sizeof captionBytes, caption);
    WCHAR* wideCaption = utf8ToWide(captionBytes);
    WCHAR* wideText = utf8ToWide(text);
    int answer = MessageBoxW(nullptr, wideText, wideCaption, MB_ICONWARNING | MB_OKCANCEL);
    // The one-argument conversion hands back blocks that belong to this function, so both are
    // released once the box has closed.
    freeConvertedText(wideCaption);
    freeConvertedText(wideText);
    return answer == IDOK;
}

// Asks a Yes/No question about a file: the short form holds its title, the
// path form its title and then the path.
static bool askAboutFile(const char* path, bool withPath, HWND owner, const char* caption, const char* shortForm,
                         const char* pathForm) {
    char title[kPathPartLength + 1];
    getFileTitleInto(path, title);
    char text[kPromptBytes];
    if (withPath)
        std::snprintf(text, sizeof text, pathForm, title, path);
    else
        std::snprintf(text, sizeof text, shortForm, title);
    // The finished sentence goes through "%s" because a file name may contain a percent sign,
    // which would be read as a conversion if the sentence were the format itself.
    return showMessageBoxForWindow(owner, kMessageQuestion, caption, "%s", text);
}

bool confirmDeleteForWindow(const char* path, bool showPath, HWND owner) {
    if (!path) return false;
    return askAboutFile(path, showPath, owner, "Warning!", "Do you really want to delete \"%s\" ?",
                        "Do you really want to delete \"%s\" ?\n(%s)");
}

bool confirmOverwriteForWindow(const char* path, bool fileForm, HWND owner) {
    // Without a path or an existing file there is nothing to overwrite, so the caller may go on
    // without a prompt.
    if (!path || _access(path, 0) != 0) return true;
    return askAboutFile(path, fileForm, owner, "Preset Exists", "Preset \"%s\" already exists, overwrite?",
                        "File \"%s\" alread Exists, overwrite ?\n(%s)");
}

bool runCommandLine(const char* commandLine) {
    if (!commandLine) return false;
    // Length -1 makes the count include the terminator, so a command line may have at most 2047
    // units besides it.
    int units = MultiByteToWideChar(CP_UTF8, 0, commandLine, -1, nullptr, 0);
    if (units <= 0 || units > kCommandUnits) return false;
    WCHAR wide[kCommandUnits];
    MultiByteToWideChar(CP_UTF8, 0, commandLine, -1, wide, kCommandUnits);
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    // CreateProcessW may write into the command line it is given, hence the local array and not a
    // constant text.
    if (!CreateProcessW(nullptr, wide, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
    // Closing both handles only gives up this process's references; the started program keeps
    // running and is not waited for.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

void openWithShell(const char* target) {
    if (!target) return;
    WCHAR* wide = utf8ToWide(target);
    if (!wide) return;
    SHELLEXECUTEINFOW info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = wide;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    // The structure only points at the converted text, so it is freed after the call has returned.
    freeConvertedText(wide);
}
