// Test module: reads an entry of one of its own embedded packs.
#include <cstring>

#include <windows.h>

#include "CORE/CoreFastFile.h"
#include "halyard/ResourcePack.h"

namespace {
const int kAnchor = 0;
}

// Copies the entry of the module's pack into out; its size, or -1 when the pack
// or the entry is missing.
extern "C" __attribute__((visibility("default"))) int resourceModuleRead(const char* pack, const char* entry, char* out,
                                                                         int capacity) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kAnchor), &self))
        return -1;
    CFastFile file;
    uint32_t length = 0;
    void* bytes = file.loadResourceData(self, "%s", &length, pack);
    if (!bytes || !openResourcePack(bytes, static_cast<int32_t>(length))) {
        closeResourcePacks();
        return -1;
    }
    uint32_t size = 0;
    void* data = getResource(entry, &size);
    int result = -1;
    if (data && static_cast<int>(size) <= capacity) {
        std::memcpy(out, data, size);
        result = static_cast<int>(size);
    }
    releaseResource(data);
    closeResourcePacks();
    return result;
}
