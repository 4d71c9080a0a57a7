// File and folder dialogs of the Win32 stand-in. Windows are headless: each dialog
// takes its answer from a per-process script (a wide path or a cancel) and records
// what it was given, so tests can both drive and inspect it.
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"
#include "win32/shell.h"
#include "win32/window.h"

#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_DIALOGFAILURE 0xFFFFu
#define FNERR_BUFFERTOOSMALL 0x3003u

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(OPENFILENAMEW) == 152, "OPENFILENAMEW keeps the x64 layout");

// A structure size other than 152 fails with CDERR_STRUCTSIZE; a null or empty file
// buffer with CDERR_INITIALIZATION; a scripted path that does not fit nMaxFile units
// with its terminator fails with FNERR_BUFFERTOOSMALL. Unscripted dialogs are cancelled.
BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog);
BOOL GetSaveFileNameW(LPOPENFILENAMEW dialog);
// The error of the calling thread's last file dialog; 0 after a cancel or success.
DWORD CommDlgExtendedError();

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_SETSELECTIONW (WM_USER + 103)

typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;
static_assert(sizeof(BROWSEINFOW) == 64, "BROWSEINFOW keeps the x64 layout");

// Calls the callback with BFFM_INITIALIZED, then (when a path is scripted) with
// BFFM_SELCHANGED and the chosen item; answers the item list (release it with
// CoTaskMemFree) or null for a cancel. The dialog window the callback sees records
// the BFFM_SETSELECTIONW and BFFM_SETSTATUSTEXTW texts sent to it.
LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW info);

namespace qor_platform {

struct FileDialogRecord {
    std::string kind;  // "open-file", "save-file" or "folder"
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    DWORD structSize = 0;
    std::u16string filter;    // every unit up to the double NUL, the NULs kept
    std::u16string fileName;  // the file buffer's text at the start
    DWORD maxFile = 0;
    DWORD filterIndex = 0;
    bool hasInitialDir = false;
    std::u16string initialDir;
    bool hasTitle = false;
    std::u16string title;
    DWORD flags = 0;
    bool hasCallback = false;
    std::u16string selectionSent;  // folder dialog: text given with BFFM_SETSELECTIONW
    std::u16string statusSent;     // folder dialog: text given with BFFM_SETSTATUSTEXTW
};

// Queues the next answer of a kind: a path (any UTF-16, also malformed) or a cancel.
void scriptFileDialogPath(const std::string& kind, const std::u16string& path);
void scriptFileDialogCancel(const std::string& kind);
std::vector<FileDialogRecord> fileDialogRecords();
void resetFileDialogs();

}  // namespace qor_platform
