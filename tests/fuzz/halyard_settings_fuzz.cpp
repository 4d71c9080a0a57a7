// The settings-store blob reader over arbitrary bytes. A blob read whole must
// serialise to one that reads back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "halyard/CSettingStore.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

const char* const kNames[] = {"PRESET_NAME", "FX_DATA", "PP_DATA", "Mode", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CSettingStore store;
    const bool whole = store.parse(data, int32_t(size));
    for (const char* name : kNames) {
        if (const char* text = store.findString(name)) (void)std::strlen(text);  // must end inside the entry
        (void)store.getInt(name);
        (void)store.getFloat(name);
        (void)store.hasEntry(name);
    }

    const uint8_t* blob = nullptr;
    int32_t blobSize = 0;
    store.serialize(&blob, &blobSize);
    require((blob != nullptr) == (store.getEntryCount() > 0));
    if (!blob) return 0;
    CSettingStore again;
    require(again.parse(blob, blobSize));
    require(again.getEntryCount() == store.getEntryCount());
    for (const char* name : kNames) {
        const uint8_t *a = nullptr, *b = nullptr;
        int32_t la = 0, lb = 0;
        store.findData(name, &a, &la);
        again.findData(name, &b, &lb);
        require(la == lb && (a == nullptr) == (b == nullptr));
        require(la == 0 || std::memcmp(a, b, size_t(la)) == 0);
    }
    (void)whole;
    return 0;
}
