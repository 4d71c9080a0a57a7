// Special folders from the XDG environment.
#include "win32/shell.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/files.h"

// An item list is the folder's UTF-8 path with its terminator.
struct _ITEMIDLIST {};

namespace {

// A variable that is set but empty counts as unset and falls through to HOME. With HOME=/home/u
// and "Desktop" the result is "/home/u/Desktop". The result is empty when HOME is missing or empty
// too, and SHGetSpecialFolderLocation turns that into E_FAIL.
std::string envOr(const char* name, const char* homeRelative) {
    const char* v = std::getenv(name);
    if (v && v[0]) return v;
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return {};
    return std::string(home) + "/" + homeRelative;
}

// One static instance serves every caller, so the reference count is a constant and Release frees
// nothing. It shares the malloc heap with CoTaskMemAlloc, so a list from
// SHGetSpecialFolderLocation may be released through either Free or CoTaskMemFree.
class ShellMalloc final : public IMalloc {
public:
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // malloc(0) may return null, which a caller would take for exhausted memory, so a zero size
    // asks for one byte.
    void* Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
    void* Realloc(void* block, SIZE_T size) override { return std::realloc(block, size ? size : 1); }
    void Free(void* block) override { std::free(block); }
};

ShellMalloc gShellMalloc;

}  // namespace

void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

HRESULT SHGetMalloc(LPMALLOC* allocator) {
    if (!allocator) return E_INVALIDARG;
    *allocator = &gShellMalloc;
    return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* list) {
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    std::string path;
    switch (csidl) {
    case CSIDL_DESKTOPDIRECTORY: path = envOr("XDG_DESKTOP_DIR", "Desktop"); break;
    case CSIDL_COMMON_DOCUMENTS: path = envOr("XDG_DOCUMENTS_DIR", "Documents"); break;
    case CSIDL_PROGRAM_FILES_COMMONX86:
    case CSIDL_COMMON_APPDATA: path = envOr("XDG_DATA_HOME", ".local/share"); break;
    default: return E_INVALIDARG;
    }
    if (path.empty()) return E_FAIL;
    // The extra byte holds the terminator that SHGetPathFromIDListW relies on to find the end. The
    // caller owns the block.
    LPITEMIDLIST l = static_cast<LPITEMIDLIST>(CoTaskMemAlloc(path.size() + 1));
    if (!l) return E_OUTOFMEMORY;
    std::memcpy(reinterpret_cast<char*>(l), path.c_str(), path.size() + 1);
    *list = l;
    return S_OK;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
    if (!list || !path) return FALSE;
    std::u16string wide = qor_platform::utf16FromUtf8(reinterpret_cast<const char*>(list));
    // MAX_PATH includes the terminator, so the longest path accepted has MAX_PATH - 1 UTF-16
    // units. A longer one leaves an empty string, not a cut path.
    if (wide.size() >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return TRUE;
}
