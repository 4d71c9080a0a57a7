/*
 * Answers message boxes from the dialog script first, then from the desktop's dialog program when
 * real windows are on this thread, and otherwise with a default. Each call notes its owner window
 * before any answer is sought, so boxes that fail are listed too. The list is shared between
 * threads under its own lock, which is released before the user is asked.
 */
#include "win32/user_dialogs.h"

#include <mutex>

#include "win32/dialog_script.h"
#include "win32/files.h"
#include "window_internal.h"

namespace {
std::mutex gOwnerLock;
std::vector<HWND> gOwners;

int defaultAnswer(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
    }
}
}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    {
        std::lock_guard<std::mutex> g(gOwnerLock);
        gOwners.push_back(owner);
    }
    qor_platform::DialogRequest request;
    request.kind = "messagebox";
    request.caption = qor_platform::utf8FromWide(caption);
    request.text = qor_platform::utf8FromWide(text);
    request.style = style;
    qor_platform::DialogAnswer answer;
    if (!qor_platform::takeDialogAnswer(request, answer)) {
        // With an editor on screen the user answers; headless, the default does.
        if (qor_window::desktopDialogsApply())
            return qor_window::desktopMessageBox(request.caption, request.text, style, defaultAnswer(style));
        return defaultAnswer(style);
    }
    // Zero is MessageBoxW's failure result, so the last error is set to go with it.
    if (answer.code == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return answer.code;
}

namespace qor_platform {

std::vector<HWND> messageBoxOwners() {
    std::lock_guard<std::mutex> g(gOwnerLock);
    return gOwners;
}

void resetMessageBoxOwners() {
    std::lock_guard<std::mutex> g(gOwnerLock);
    gOwners.clear();
}

}  // namespace qor_platform
