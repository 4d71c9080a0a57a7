/*
 * Runs the Win32 open, save and folder dialogs and hands the result back as UTF-8. Callers first
 * add file types and set a title, a default name and a start folder, then call run, which picks
 * the dialog by mode and fills chosen_. The members hold UTF-8, which is converted to UTF-16 just
 * around the system calls. Exceptions end in run, and a cancelled dialog leaves chosen_ empty. The
 * folder dialog gets its start folder through a callback that receives the selector as a raw
 * pointer.
 */
#include "velum/CFileSelector.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "CORE/CorePath.h"
#include "CORE/CoreTextConversion.h"
#include "CORE/CoreTrace.h"
#include "velum/CFrame.h"
#include "velum/IFrame.h"
#include "velum/Velum_TextEditWin32.h"

namespace Velum {

namespace {

constexpr int kFileBufferUnits = MAX_PATH;
constexpr DWORD kFileDialogFlags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;

// Owns one converted string and frees it with the converter's own function when the scope ends.
// Copying is deleted because two owners would free the same text. A null input is converted as an
// empty string, but text can still be null, so code that reads through it must check first.
struct WideText {
    WCHAR* text;
    explicit WideText(const char* utf8) : text(utf8ToWide(utf8 ? utf8 : "")) {}
    ~WideText() {
        if (text) freeConvertedText(text);
    }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
};

// The converter's allocating form, so no path length can overrun a caller buffer.
std::string toUtf8(const WCHAR* wide) {
    char* utf8 = wideToUtf8(wide);
    if (!utf8) return {};
    std::string out(utf8);
    freeConvertedText(utf8);
    return out;
}

}  // namespace

std::string CFileTypeRecord::getExtension(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= extensions.size()) return {};
    return extensions[static_cast<size_t>(index)];
}

CFileTypeRecord fileTypeRecordCreate(const char* description, const char* extension, const char* typeName) {
    CFileTypeRecord r;
    r.description = description ? description : "";
    r.extensions.emplace_back(extension ? extension : "");
    r.typeNames.emplace_back(typeName ? typeName : "");
    return r;
}

// Starts from a copy of record, so its extensions stay in front of the added ones. The variadic
// arguments must be count pointers of type const char*, since va_arg reads them unchecked. A null
// pointer adds an empty string, and a count of 0 or less adds nothing.
CFileTypeRecord fileTypeRecordCreateMulti(const CFileTypeRecord& record, const char* description, int32_t count, ...) {
    CFileTypeRecord r = record;
    r.description = description ? description : "";
    va_list list;
    va_start(list, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* extension = va_arg(list, const char*);
        r.extensions.emplace_back(extension ? extension : "");
        r.typeNames.emplace_back(extension ? extension : "");
    }
    va_end(list);
    return r;
}

CFileSelector::CFileSelector(CFrame* owner) : owner_(owner) {}
CFileSelector::~CFileSelector() = default;

void CFileSelector::addFileType(const CFileTypeRecord& record) { types_.push_back(record); }
void CFileSelector::setTitle(const char* text) { title_ = text ? text : ""; }
void CFileSelector::setDefaultFileName(const char* text) { defaultFileName_ = text ? text : ""; }

void CFileSelector::setInitialDirectory(const char* path, bool force) {
    initialFolder_ = path ? path : "";
    forceInitialFolder_ = force ? 1 : 0;
}

void CFileSelector::clear() {
    types_.clear();
    chosen_.clear();
}

// Writes '#' where a NUL belongs and swaps them at the end, so descriptions and extensions must
// not contain '#'. A single type "Preset" with fxp and fxb gives Preset
// (*.fxp;*.fxb)#*.fxp;*.fxb## before the swap. With no types the result is just two NULs.
bool CFileSelector::buildFilter(std::u16string& out) const {
    std::string text;
    for (size_t t = 0; t < types_.size(); ++t) {
        const CFileTypeRecord& type = types_[t];
        if (type.extensions.empty()) return false;
        std::string patterns;
        for (const std::string& e : type.extensions) patterns += "*." + e + ";";
        // Drops the semicolon after the last pattern. The check for empty extensions above matters
        // here, as pop_back on an empty string is undefined.
        patterns.pop_back();
        if (t > 0) text += ";#";
        text += type.description + " (" + patterns + ")#" + patterns;
    }
    text += "##";
    for (char& c : text)
        if (c == '#') c = '\0';
    // Over the full length: the NULs stay in.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) return false;
    out.assign(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
    return true;
}

// The owner is the parent of the frame's window. Null, when there is no frame or window, gives a
// dialog without an owner.
HWND CFileSelector::ownerWindow() const {
    if (!owner_ || !owner_->getPlatformFrame()) return nullptr;
    HWND frameWindow = owner_->getPlatformFrame()->getWindowHandle();
    return frameWindow ? GetParent(frameWindow) : nullptr;
}

// Clearing chosen_ first keeps a cancelled run from showing the paths of the run before. An
// unknown mode falls through to false.
bool CFileSelector::run(int32_t mode) {
    chosen_.clear();
    try {
        if (mode == kFolder) return runFolderDialog();
        if (mode == kSave || mode == kOpen) return runFileDialog(mode);
    } catch (...) {
        chosen_.clear();
    }
    return false;
}

bool CFileSelector::runFileDialog(int32_t mode) {
    std::u16string filter;
    if (!buildFilter(filter)) return false;

    WCHAR file[kFileBufferUnits] = {};
    if (!defaultFileName_.empty()) {
        WideText name(defaultFileName_.c_str());
        if (name.text) {
            // Asks for at most MAX_PATH - 1 units, so the terminator written at file[units] stays
            // inside the buffer.
            const size_t units = wideUnitsToKeep(name.text, kFileBufferUnits - 1);
            std::memcpy(file, name.text, units * sizeof(WCHAR));
            file[units] = 0;
        }
    }

    // Without force, the folder of the last chosen file stays current; with it, each run goes back
    // to initialFolder_.
    if (forceInitialFolder_ || currentFolder_.empty()) currentFolder_ = initialFolder_;
    // Both must live until the dialog returns, because OPENFILENAMEW holds raw pointers into them.
    WideText initial(currentFolder_.c_str());
    WideText title(title_.c_str());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(OPENFILENAMEW);
    dialog.hwndOwner = ownerWindow();
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = kFileBufferUnits - 1;
    dialog.lpstrInitialDir = initialFolder_.empty() ? nullptr : initial.text;
    dialog.lpstrTitle = title_.empty() ? nullptr : title.text;
    dialog.Flags = kFileDialogFlags | (multiSelect_ ? OFN_ALLOWMULTISELECT : 0u);

    const BOOL ok = mode == kSave ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!ok) {
        // A plain cancel reports 0 here and so leaves no trace.
        if (CommDlgExtendedError() == CDERR_DIALOGFAILURE)
            Core::trace("file dialog not shown", "no dialog program (zenity or kdialog) found");
        return false;
    }
    file[kFileBufferUnits - 1] = 0;
    chosen_.push_back(toUtf8(file));
    currentFolder_ = getFolderPathString(chosen_.front().c_str());
    return true;
}

bool CFileSelector::runFolderDialog() {
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = ownerWindow();
    info.pszDisplayName = name;
    info.lpszTitle = u"Select a folder";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = browseForFolderCallback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    LPITEMIDLIST list = SHBrowseForFolderW(&info);
    if (!list) return false;
    // The buffer that took the display name now takes the full path. The list is the caller's to
    // free, and freeing it before the result is checked covers both outcomes.
    const BOOL ok = SHGetPathFromIDListW(list, name);
    CoTaskMemFree(list);
    if (!ok || name[0] == 0) return false;
    name[MAX_PATH - 1] = 0;
    chosen_.push_back(toUtf8(name));
    return true;
}

// The selector argument is the lParam set in runFolderDialog. In BFFM_SETSELECTIONW, TRUE says
// that a path is passed and not an item list. For BFFM_SELCHANGED, lParam is the item list of the
// new selection, and items without a file system path are skipped.
int CALLBACK browseForFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM selector) {
    if (message == BFFM_INITIALIZED) {
        if (selector) {
            auto* owner = reinterpret_cast<CFileSelector*>(selector);
            WideText path(owner->getInitialDirectory().c_str());
            if (path.text) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.text));
        }
    } else if (message == BFFM_SELCHANGED) {
        WCHAR path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lParam), path))
            SendMessageW(window, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

}  // namespace Velum
