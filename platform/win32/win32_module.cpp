// Module handles over the dynamic loader, and per-module resource tables.
#include "win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "win32/files.h"

namespace {

// One registered resource. Name and type are each either a number or a text, and the flag beside
// them tells which field counts. The data pointer is borrowed: the bytes must stay in place for as
// long as the resource can be looked up.
struct Resource {
    HMODULE module;
    bool numericName;
    WORD id;
    std::u16string name;
    bool numericType;
    WORD typeId;
    std::u16string type;
    const void* data;
    DWORD size;
};

// The table of the module this copy of the layer is linked into.
std::deque<Resource>& resourceTable() {
    // It has to be a deque: an HRSRC is a pointer to an element, and push_back on a deque leaves
    // existing elements where they are. A vector would move them and break handles already given
    // out.
    static std::deque<Resource> table;
    return table;
}

std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

// Ignores case for the letters a to z only; other characters must be equal. The final length test
// rejects a stored "ICONS" when "icon" is wanted.
bool sameText(const std::u16string& a, LPCWSTR b) {
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size()) return false;
        char16_t x = a[n], y = b[n];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return n == a.size();
}

// A wanted value that is really a small integer must not be read as a string pointer, so that test
// comes first. A number never matches a text.
bool matches(bool numeric, WORD id, const std::u16string& text, LPCWSTR wanted) {
    if (IS_INTRESOURCE(wanted)) return numeric && id == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(wanted));
    return !numeric && sameText(text, wanted);
}

// Lowest mapped address of each loaded object, and its file name.
struct ObjectSearch {
    uintptr_t base = 0;
    std::string name;
    bool found = false;
    std::string wantedName;
};

// The load address and the segment offsets are added up. A program linked at a fixed address has a
// load address of 0 and a first segment at, say, 0x400000, which gives 0x400000. An object without
// loadable segments falls back to its load address.
uintptr_t objectStart(const dl_phdr_info* info) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            lowest = std::min<uintptr_t>(lowest, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    return lowest == UINTPTR_MAX ? info->dlpi_addr : lowest;
}

std::string programPath() {
    char buf[4096];
    // readlink does not terminate the text, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

HMODULE moduleAt(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Flags other than the one for an address have no effect here, and no reference is added to the
// module.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? moduleAt(reinterpret_cast<const void*>(nameOrAddress))
                                                               : GetModuleHandleW(nameOrAddress);
    if (!*module) {
        SetLastError(126L);  // ERROR_MOD_NOT_FOUND
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    ObjectSearch search;
    if (name) search.wantedName = baseName(qor_platform::pathFromWide(name));
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            ObjectSearch* s = static_cast<ObjectSearch*>(data);
            std::string file = info->dlpi_name ? info->dlpi_name : "";
            // The loader reports the main program with an empty file name, which is how a request
            // without a name finds it.
            bool program = file.empty() && !s->found;
            // Named lookups compare the last path component only, with case: "/usr/lib/libx.so"
            // and "libx.so" find the same object.
            if (s->wantedName.empty() ? program : (!file.empty() && baseName(file) == s->wantedName)) {
                s->base = objectStart(info);
                s->found = true;
                return 1;
            }
            return 0;
        },
        &search);
    if (!search.found) return nullptr;
    // The handle is the address dladdr reports as the object's base.
    HMODULE m = moduleAt(reinterpret_cast<const void*>(search.base));
    return m ? m : reinterpret_cast<HMODULE>(search.base);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
    if (!path || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (!module) module = GetModuleHandleW(nullptr);
    Dl_info info;
    std::string file;
    // dladdr accepts an address anywhere inside an object. Requiring the base to be equal turns
    // away pointers that are not module handles.
    if (module && dladdr(module, &info) && info.dli_fbase == static_cast<void*>(module)) {
        file = info.dli_fname ? info.dli_fname : "";
        // For the program itself the loader may know only the name it was started with, so the
        // path is taken from the kernel.
        if (file.empty() || module == GetModuleHandleW(nullptr)) file = programPath();
    }
    if (file.empty()) {
        path[0] = 0;
        SetLastError(126L);
        return 0;
    }
    char resolved[4096];
    if (::realpath(file.c_str(), resolved)) file = resolved;
    std::u16string wide = qor_platform::utf16FromUtf8(file);
    // A path that does not fit is cut and terminated, and the return value equals the buffer size:
    // "/a/bc" with size 5 gives "/a/b" and returns 5. The terminator needs a unit, so equal
    // lengths do not fit.
    if (wide.size() >= size) {
        std::memcpy(path, wide.data(), (size - 1) * sizeof(WCHAR));
        path[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!module) module = GetModuleHandleW(nullptr);
    std::lock_guard<std::mutex> g(tableLock());
    // The first match in registration order wins, so a later duplicate stays hidden.
    for (Resource& r : resourceTable())
        if (r.module == module && matches(r.numericName, r.id, r.name, name) &&
            matches(r.numericType, r.typeId, r.type, type))
            return reinterpret_cast<HRSRC>(&r);
    SetLastError(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    return reinterpret_cast<HGLOBAL>(const_cast<void*>(reinterpret_cast<Resource*>(resource)->data));
}

LPVOID LockResource(HGLOBAL data) { return reinterpret_cast<LPVOID>(data); }

DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? reinterpret_cast<Resource*>(resource)->size : 0; }

namespace qor_platform {

bool registerModuleResource(const void* anchor, const char* name, LPCWSTR type, const void* data, DWORD size) {
    // Any address inside a module will do as the anchor; it is mapped to the same base that
    // GetModuleHandleW returns.
    HMODULE module = moduleAt(anchor);
    if (!module || !name || !name[0] || !type) return false;
    Resource r{};
    r.module = module;
    // "#101" names the integer resource 101, as resource scripts write it.
    r.numericName = name[0] == '#' && name[1] && std::strspn(name + 1, "0123456789") == std::strlen(name + 1) &&
                    std::strlen(name + 1) <= 5 && std::atoi(name + 1) <= 0xFFFF;
    // The limit of five digits is tested before atoi, which keeps the number in range. "#65535"
    // becomes an id, while "#70000" is too large and "#123456" too long, so both stay text names.
    if (r.numericName)
        r.id = static_cast<WORD>(std::atoi(name + 1));
    else
        r.name = utf16FromUtf8(name);
    r.numericType = IS_INTRESOURCE(type);
    if (r.numericType)
        r.typeId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
    else
        r.type = type;
    r.data = data;
    r.size = size;
    std::lock_guard<std::mutex> g(tableLock());
    resourceTable().push_back(std::move(r));
    return true;
}

}  // namespace qor_platform
