// Scripted file and folder dialogs.
#include "win32/comdlg.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "win32/files.h"
#include "window_internal.h"

namespace {

// One scripted reply, matched by kind: "open-file", "save-file" or "folder". With chosen false it
// stands for a cancel and the path is not read.
struct Answer {
    std::string kind;
    bool chosen = false;
    std::u16string path;
};

// Guards the answers and records. It is not recursive, so it must not be held while a caller's
// callback runs: the callback may message the folder window, whose procedure takes it again.
std::mutex gLock;
std::deque<Answer> gAnswers;
std::vector<qor_platform::FileDialogRecord> gRecords;
// Per thread. Each file dialog clears it first, so zero after a FALSE return means a cancel; the
// folder dialog leaves it alone.
thread_local DWORD tDialogError = 0;

// Takes the oldest answer of this kind and leaves the other kinds queued in order. Each answer
// serves one dialog; false means none was scripted for it.
bool takeAnswer(const std::string& kind, Answer& out) {
    std::lock_guard<std::mutex> g(gLock);
    for (auto it = gAnswers.begin(); it != gAnswers.end(); ++it) {
        if (it->kind == kind) {
            out = *it;
            gAnswers.erase(it);
            return true;
        }
    }
    return false;
}

// Returns the new record's index, which the folder dialog keeps so that texts sent later reach the
// right record.
size_t record(const qor_platform::FileDialogRecord& r) {
    std::lock_guard<std::mutex> g(gLock);
    gRecords.push_back(r);
    return gRecords.size() - 1;
}

std::u16string wideOrEmpty(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// A filter is pairs of NUL-ended texts closed by an empty one.
std::u16string filterText(LPCWSTR filter) {
    if (!filter) return {};
    const WCHAR* p = filter;
    while (p[0] || p[1]) ++p;
    // The 2 keeps both closing NULs, which filtersOf needs to find the end of the last text. For
    // "A", "*.a" and the closing NUL, p stops at offset 5 and 7 units are copied.
    return std::u16string(filter, static_cast<size_t>(p - filter) + 2);
}

// The (name, patterns) pairs of a filter, patterns separated by spaces.
std::vector<std::pair<std::string, std::string>> filtersOf(const std::u16string& filter) {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find(u'\0', start);
        // An empty text closes the list; a tail without its NUL is dropped.
        if (end == std::u16string::npos || end == start) break;
        parts.push_back(qor_platform::utf8FromWide(filter.substr(start, end - start).c_str()));
        start = end + 1;
    }
    // Texts are taken two at a time, so a last name without patterns is left out. "Text" with
    // "*.txt;*.md" becomes ("Text", "*.txt *.md").
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        out.emplace_back(parts[i], patterns);
    }
    return out;
}

// Checks the structure, records the request, then takes a scripted answer or asks the desktop. The
// caller's buffer is written only on success. Requests that fail the first checks leave no record
// and use up no answer.
BOOL runFileDialog(const char* kind, LPOPENFILENAMEW dialog) {
    tDialogError = 0;
    if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEW)) {
        tDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!dialog->lpstrFile || dialog->nMaxFile == 0) {
        tDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    qor_platform::FileDialogRecord r;
    r.kind = kind;
    r.owner = dialog->hwndOwner;
    r.instance = dialog->hInstance;
    r.structSize = dialog->lStructSize;
    r.filter = filterText(dialog->lpstrFilter);
    r.maxFile = dialog->nMaxFile;
    // The length is bounded by nMaxFile, so an initial name without a NUL is not read past the
    // buffer.
    size_t n = 0;
    while (n < dialog->nMaxFile && dialog->lpstrFile[n]) ++n;
    r.fileName.assign(dialog->lpstrFile, n);
    r.filterIndex = dialog->nFilterIndex;
    r.hasInitialDir = dialog->lpstrInitialDir != nullptr;
    r.initialDir = wideOrEmpty(dialog->lpstrInitialDir);
    r.hasTitle = dialog->lpstrTitle != nullptr;
    r.title = wideOrEmpty(dialog->lpstrTitle);
    r.flags = dialog->Flags;
    record(r);

    Answer answer;
    if (!takeAnswer(kind, answer)) {
        // With no script and no windows on screen this reads as a cancel: FALSE with the error
        // still zero.
        if (!qor_window::desktopDialogsApply()) return FALSE;
        if (!qor_window::desktopDialogToolFound()) {
            tDialogError = CDERR_DIALOGFAILURE;
            return FALSE;
        }
        std::string path;
        const auto which =
            std::strcmp(kind, "save-file") == 0 ? qor_window::DesktopDialog::kSave : qor_window::DesktopDialog::kOpen;
        std::string start = qor_platform::utf8FromWide(r.initialDir.c_str());
        const std::string name = qor_platform::utf8FromWide(r.fileName.c_str());
        // Joins folder and name with exactly one added slash where needed: "/a" or "/a/" with "b"
        // gives "/a/b", and an empty folder gives just "b".
        if (!name.empty()) start += (start.empty() || start.back() == '/' ? "" : "/") + name;
        if (!qor_window::desktopFileDialog(which, qor_platform::utf8FromWide(r.title.c_str()), start,
                                           filtersOf(r.filter), path))
            return FALSE;
        answer.chosen = true;
        answer.path = qor_platform::utf16FromUtf8(path);
    }
    if (!answer.chosen) return FALSE;
    // The terminating NUL counts: a path of 10 units needs nMaxFile of at least 11. A scripted
    // answer is already used up when this fails.
    if (answer.path.size() + 1 > dialog->nMaxFile) {
        tDialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, answer.path.data(), answer.path.size() * sizeof(WCHAR));
    dialog->lpstrFile[answer.path.size()] = 0;
    return TRUE;
}

// The folder dialog's window: it keeps the texts its callback sends it.
const WCHAR kFolderClass[] = u"QorFolderDialog";
// Index of the record that the open folder dialog fills. The largest size_t means no dialog is
// open, and the bounds check in folderDialogProc then drops the text.
size_t gCurrentFolderRecord = static_cast<size_t>(-1);

LRESULT CALLBACK folderDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == BFFM_SETSELECTIONW || message == BFFM_SETSTATUSTEXTW) {
        if (!lParam) return 0;
        std::u16string text(reinterpret_cast<const WCHAR*>(lParam));
        std::lock_guard<std::mutex> g(gLock);
        if (gCurrentFolderRecord < gRecords.size()) {
            auto& r = gRecords[gCurrentFolderRecord];
            (message == BFFM_SETSELECTIONW ? r.selectionSent : r.statusSent) = text;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createFolderDialogWindow(HWND owner) {
    // The class is registered once per process, on the first folder dialog; later ones reuse it.
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW c{};
        c.lpfnWndProc = folderDialogProc;
        c.lpszClassName = kFolderClass;
        RegisterClassW(&c);
    });
    return CreateWindowExW(0, kFolderClass, u"", 0, 0, 0, 400, 300, owner && IsWindow(owner) ? owner : nullptr, nullptr,
                           nullptr, nullptr);
}

// The list is simply the path's UTF-8 bytes with a NUL, not real shell item data. It comes from
// CoTaskMemAlloc, so it is released with CoTaskMemFree; null when the allocation fails.
LPITEMIDLIST itemListFor(const std::u16string& path) {
    std::string utf8 = qor_platform::utf8FromWide(path.c_str());
    auto* list = static_cast<LPITEMIDLIST>(CoTaskMemAlloc(utf8.size() + 1));
    if (list) std::memcpy(reinterpret_cast<char*>(list), utf8.c_str(), utf8.size() + 1);
    return list;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog) { return runFileDialog("open-file", dialog); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW dialog) { return runFileDialog("save-file", dialog); }
DWORD CommDlgExtendedError() { return tDialogError; }

// Records the request, settles the answer, then plays the dialog to the callback on a temporary
// window. The callback therefore runs after the choice is made and cannot change it. Null means a
// cancel, no answer or a failed allocation; otherwise the caller owns the list.
LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW info) {
    if (!info) return nullptr;
    qor_platform::FileDialogRecord r;
    r.kind = "folder";
    r.owner = info->hwndOwner;
    r.hasTitle = info->lpszTitle != nullptr;
    r.title = wideOrEmpty(info->lpszTitle);
    r.flags = info->ulFlags;
    r.hasCallback = info->lpfn != nullptr;
    const size_t index = record(r);

    Answer answer;
    bool answered = takeAnswer("folder", answer);
    std::string chosen;
    if (!answered && qor_window::desktopDialogsApply()) {
        // A desktop dialog counts as answered even when the user cancels; chosen tells the two
        // apart.
        answered = true;
        answer.chosen = qor_window::desktopFileDialog(qor_window::DesktopDialog::kFolder,
                                                      qor_platform::utf8FromWide(r.title.c_str()), "", {}, chosen);
        answer.path = qor_platform::utf16FromUtf8(chosen);
    }
    HWND window = createFolderDialogWindow(info->hwndOwner);
    // Must be set before BFFM_INITIALIZED, since callbacks usually send their starting selection
    // and status text in reply to it.
    gCurrentFolderRecord = index;
    if (info->lpfn) info->lpfn(window, BFFM_INITIALIZED, 0, info->lParam);
    LPITEMIDLIST result = nullptr;
    if (answered && answer.chosen) {
        result = itemListFor(answer.path);
        if (info->lpfn && result) info->lpfn(window, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(result), info->lParam);
        if (info->pszDisplayName) {
            // The display name is the last element of the path, cut to MAX_PATH units.
            size_t slash = answer.path.find_last_of(u"\\/");
            std::u16string name = slash == std::u16string::npos ? answer.path : answer.path.substr(slash + 1);
            // Leaves room for the NUL: with MAX_PATH at 260, a longer name is cut to 259 units.
            if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
            std::memcpy(info->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        }
    }
    // Cleared before the window goes, so nothing sent during its destruction reaches the record.
    gCurrentFolderRecord = static_cast<size_t>(-1);
    if (window) DestroyWindow(window);
    return result;
}

namespace qor_platform {

// Answers queue up: two paths scripted for one kind go to the next two dialogs of that kind, in
// that order.
void scriptFileDialogPath(const std::string& kind, const std::u16string& path) {
    std::lock_guard<std::mutex> g(gLock);
    gAnswers.push_back({kind, true, path});
}

void scriptFileDialogCancel(const std::string& kind) {
    std::lock_guard<std::mutex> g(gLock);
    gAnswers.push_back({kind, false, {}});
}

// Returns a copy, so the caller can read it without the lock while further dialogs are recorded.
std::vector<FileDialogRecord> fileDialogRecords() {
    std::lock_guard<std::mutex> g(gLock);
    return gRecords;
}

// Drops unused answers as well as records, so none leaks into a later dialog. The threads' dialog
// errors stay as they are.
void resetFileDialogs() {
    std::lock_guard<std::mutex> g(gLock);
    gAnswers.clear();
    gRecords.clear();
}

}  // namespace qor_platform
