// The system's message boxes and prompts, and starting other programs. Texts
// are UTF-8. A frame is any toolkit frame type: its platform frame's window
// handle owns the box; a null frame, or one without a window, gives no owner.
#pragma once
#include <cstdarg>
#include <cstddef>

#include <windows.h>

// Kinds: error (always true), warning OK/Cancel (true for OK), question Yes/No
// (true for Yes). A failed box counts as No.
enum : int { kMessageError = 0, kMessageWarning = 1, kMessageQuestion = 2 };

// The formatted text keeps at most 255 bytes, cut at a character boundary.
bool showMessageBoxV(HWND owner, int kind, const char* caption, const char* format, va_list args);
bool showMessageBoxForWindow(HWND owner, int kind, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool confirmWarning(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));

template <class Frame>
HWND frameWindowHandle(Frame* frame) {
    if (!frame) return nullptr;
    auto* platform = frame->getPlatformFrame();
    return platform ? platform->getWindowHandle() : nullptr;
}

template <class Frame>
bool showMessageBox(Frame* frame, int kind, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
template <class Frame>
bool showMessageBox(Frame* frame, int kind, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool answer = showMessageBoxV(frameWindowHandle(frame), kind, caption, format, args);
    va_end(args);
    return answer;
}
bool showMessageBox(std::nullptr_t, int kind, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The prompts' texts, composed in a 1279-byte area; the path's file title
// stands in the text as it is.
bool confirmDeleteForWindow(const char* path, bool showPath, HWND owner);
bool confirmOverwriteForWindow(const char* path, bool fileForm, HWND owner);
// True for Yes.
template <class Frame>
bool confirmDelete(const char* path, bool showPath, Frame* frame) {
    return confirmDeleteForWindow(path, showPath, frameWindowHandle(frame));
}
inline bool confirmDelete(const char* path, bool showPath, std::nullptr_t) {
    return confirmDeleteForWindow(path, showPath, nullptr);
}
// True when the path does not exist or the user allows overwriting it.
template <class Frame>
bool confirmOverwrite(const char* path, bool fileForm, Frame* frame) {
    return confirmOverwriteForWindow(path, fileForm, frameWindowHandle(frame));
}
inline bool confirmOverwrite(const char* path, bool fileForm, std::nullptr_t) {
    return confirmOverwriteForWindow(path, fileForm, nullptr);
}

// Starts the program named by the command line's first token with the other
// tokens as its arguments (Windows quoting rules, no shell); true when it started.
bool runCommandLine(const char* commandLine);
// Opens an http(s) address, a folder or a document with the desktop's opener.
void openWithShell(const char* target);
