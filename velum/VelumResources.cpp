#include "velum/VelumResources.h"

#include <cstring>
#include <mutex>

#include <windows.h>

#include "halyard/ResourcePack.h"

namespace Velum {

// The RT_RCDATA resources that hold the faces: a module's own pack, else the one
// that velum_add_fonts (velum/CMakeLists.txt) gives a program.
static const WCHAR kModulePack[] = u"RESOURCE2";
static const WCHAR kFontPack[] = u"VelumFonts";

// The module that holds this code: its own resource table carries the font pack.
static HMODULE toolkitModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&toolkitModule), &module);
    return module;
}

const void* findModuleResource(const WCHAR* name, const WCHAR* type, uint32_t* size) {
    HMODULE module = toolkitModule();
    HRSRC resource = FindResourceW(module, name, type);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data) *size = SizeofResource(module, resource);
    return data;
}

static bool openPack(const WCHAR* name) {
    uint32_t size = 0;
    const void* pack = findModuleResource(name, RT_RCDATA, &size);
    return pack && size <= 0x7fffffffu && openResourcePack(pack, static_cast<int32_t>(size));
}

// Whether the open pack lists an entry of that name (each record begins with its name).
static bool openPackLists(const char* name) {
    for (int32_t i = 0, count = getResourceCount(); i < count; ++i) {
        const auto* record = static_cast<const char*>(getResourceEntry(i));
        if (record && std::strncmp(record, name, 256) == 0) return true;
    }
    return false;
}

// Looked up by name: reading the face to find it would inflate all of it once more.
static bool modulePackHasFaces() {
    if (!openPack(kModulePack)) return false;
    if (openPackLists("arial.ttf")) return true;
    closeResourcePacks();
    return false;
}

static bool openFontPack() { return modulePackHasFaces() || openPack(kFontPack); }

static const uint8_t* packEntry(const char* name, uint32_t* size) {
    return static_cast<const uint8_t*>(getResource(name, size));
}

static void releaseEntry(const uint8_t* bytes) { releaseResource(const_cast<uint8_t*>(bytes)); }

static uint8_t* takeEntry(const char* name, uint32_t* size) { return static_cast<uint8_t*>(takeResource(name, size)); }

static std::mutex gAccessLock;
static ResourcePackAccess gAccess{openFontPack, packEntry, releaseEntry, closeResourcePacks, takeEntry};

void setResourcePackAccess(const ResourcePackAccess& access) {
    std::lock_guard<std::mutex> lock(gAccessLock);
    // Bytes served through another get are not the pack's: the pack's take goes with it.
    const bool keptPackTake = access.take && access.take == gAccess.take && access.get != gAccess.get;
    gAccess = access;
    if (keptPackTake) gAccess.take = nullptr;
}

ResourcePackAccess getResourcePackAccess() {
    std::lock_guard<std::mutex> lock(gAccessLock);
    return gAccess;
}

}  // namespace Velum
