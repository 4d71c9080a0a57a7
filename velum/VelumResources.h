// How the toolkit reaches the module's resource pack: the pictures read entries by name,
// the font descriptors open the font pack, copy both faces and close it again.
#pragma once
#include <cstdint>

namespace Velum {

struct ResourcePackAccess {
    bool (*open)() = nullptr;                                           // opens the module's pack
    const uint8_t* (*get)(const char* name, uint32_t* size) = nullptr;  // null when missing
    void (*release)(const uint8_t* bytes) = nullptr;                    // hands bytes from get back
    void (*close)() = nullptr;                                          // closes the open packs
    // Bytes the caller frees with std::free, null when missing; without it a copy of get's.
    // Set with another get and the same take, it is dropped.
    uint8_t* (*take)(const char* name, uint32_t* size) = nullptr;
};

// Bytes of a resource of the module that holds the toolkit; null when it has none.
const void* findModuleResource(const char16_t* name, const char16_t* type, uint32_t* size);

// By default the functions read the module's packs; tests install others.
void setResourcePackAccess(const ResourcePackAccess& access);
ResourcePackAccess getResourcePackAccess();

}  // namespace Velum
