// Both pack readers over arbitrary bytes, through the process-wide functions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/ResourcePack.h"

// Opens the input as a pack, looks up each entry it reports by name, reads the bytes found, and
// closes the packs at the end because they are process-wide and would otherwise carry into the
// next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    const bool taken = openResourcePack(data, static_cast<int32_t>(size));
    const int32_t count = getResourceCount();
    if (!taken && count > 0) std::abort();  // a refused pack yields nothing
    for (int32_t i = 0; i < count; ++i) {
        const char* entry = static_cast<const char*>(getResourceEntry(i));
        if (!entry) std::abort();
        // Reads at most 256 characters, so a name without a terminator cannot run on.
        std::string name(entry, strnlen(entry, 256));
        uint32_t length = 0;
        void* bytes = getResource(name.c_str(), &length);
        if (bytes && length) {
            volatile uint8_t sum = 0;
            // The volatile sum keeps these reads from being optimised away.
            for (uint32_t k = 0; k < length; ++k) sum = static_cast<uint8_t>(sum + static_cast<uint8_t*>(bytes)[k]);
        }
        releaseResource(bytes);
    }
    if (getResourceEntry(count) || getResourceEntry(-1)) std::abort();
    closeResourcePacks();
    return 0;
}
