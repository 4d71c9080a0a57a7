/*
 * Folder codes are turned into shell item lists, then into UTF-16 paths, and finally into UTF-8
 * with forward slashes, cut to the result capacity. The module's own path goes through the same
 * conversion and cut. The public folder functions differ in how they treat a null output and in
 * how the item list is released.
 */
#include "CORE/CoreSpecialFolder.h"

#include <cstring>
#include <string>

#include <windows.h>

#include "CORE/CoreTextConversion.h"

namespace {

constexpr int kWideLength = 2048;

int csidlOf(int code) {
    switch (code) {
    case kSpecialFolderDesktop: return CSIDL_DESKTOPDIRECTORY;
    case kSpecialFolderProgramFilesX86: return CSIDL_PROGRAM_FILES_COMMONX86;
    case kSpecialFolderCommonDocuments: return CSIDL_COMMON_DOCUMENTS;
    case kSpecialFolderCommonAppData: return CSIDL_COMMON_APPDATA;
    default: return -1;
    }
}

void copyCut(char* output, const std::string& text) {
    // The capacity counts bytes, not characters: a text of 1024 bytes or more keeps its first
    // 1023.
    size_t n = text.size() < static_cast<size_t>(kSpecialFolderCapacity) ? text.size() : kSpecialFolderCapacity - 1;
    std::memcpy(output, text.data(), n);
    output[n] = 0;
}

std::string wideText(const WCHAR* wide) {
    char* utf8 = wideToUtf8(wide);
    std::string text = utf8 ? utf8 : "";
    freeConvertedText(utf8);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// useShellAllocator: release the item list through SHGetMalloc, else CoTaskMemFree.
void specialFolder(char* output, int code, const char* subFolder, bool useShellAllocator) {
    output[0] = 0;
    // The zero fill makes an unknown code or a failed lookup end as an empty path.
    WCHAR wide[kWideLength] = {};
    int csidl = csidlOf(code);
    LPITEMIDLIST list = nullptr;
    if (csidl >= 0 && SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) && list) {
        SHGetPathFromIDListW(list, wide);
        IMalloc* allocator = nullptr;
        if (useShellAllocator && SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
            allocator->Free(list);
            // SHGetMalloc hands out a counted reference, which is given back here after the list
            // is freed.
            allocator->Release();
        } else {
            CoTaskMemFree(list);
        }
    }
    std::string path = wideText(wide);
    // Stopping here keeps a sub-folder from becoming a path at the root, and back() below needs a
    // non-empty string.
    if (path.empty()) return;
    // A drive root such as "D:/" already ends with the separator.
    if (path.back() != '/') path.push_back('/');
    // The sub-folder is added after the separators were converted, so its own are kept as passed.
    if (subFolder) path += subFolder;
    copyCut(output, path);
}

}  // namespace

void getSpecialFolderPath(char* output, int code, const char* subFolder) {
    if (output) specialFolder(output, code, subFolder, true);
}

char* getSpecialFolder(char* output, int code, const char* subFolder) {
    static thread_local char own[kSpecialFolderCapacity];
    if (!output) output = own;
    specialFolder(output, code, subFolder, true);
    return output;
}

void getSpecialFolderInto(char* output, int code, const char* subFolder) {
    if (output) specialFolder(output, code, subFolder, false);
}

void getModulePath(char* output) {
    if (!output) return;
    output[0] = 0;
    HMODULE module = nullptr;
    // Looking the module up by an address inside it finds the DLL holding this code rather than
    // the host program. The reference count is left alone, so the handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&getModulePath), &module))
        return;
    WCHAR wide[1024] = {};
    if (GetModuleFileNameW(module, wide, MAX_PATH) == 0) return;
    copyCut(output, wideText(wide));
}

void getModuleFolder(char* output) {
    getModulePath(output);
    if (!output) return;
    // The search for '/' relies on getModulePath having converted the separators; an empty path
    // stays empty.
    if (char* slash = std::strrchr(output, '/')) *slash = 0;
}
