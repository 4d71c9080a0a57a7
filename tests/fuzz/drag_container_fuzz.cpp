// Arbitrary bytes as a dropped-file block and as a text block, read through the drag container.
// The first byte picks the formats offered: bit 0 files, bit 1 text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/velum/fake_data_object.h"
#include "velum/CDragContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t formats = data[0];
    ++data;
    --size;
    velum_test::FakeDataObject object;
    if (formats & 1) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (size) std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
        object.setFiles(block);
    }
    if (formats & 2) object.setText(data, size);
    Velum::CDragContainer container(&object);
    const int32_t count = container.getCount();
    int32_t itemSize = 0, type = 0;
    int32_t items = 0;
    size_t total = 0;
    for (const char* item = container.first(itemSize, type); item; item = container.next(itemSize, type)) {
        // Every byte handed out is read, so a bad length shows up under the sanitizers.
        for (int32_t i = 0; i < itemSize; ++i) total += static_cast<unsigned char>(item[i]);
        if (item[itemSize] != 0) __builtin_trap();
        ++items;
    }
    // Files are handed out exactly as many as counted; text at most once.
    if (container.getType() == 0 && items != count) __builtin_trap();
    if (container.getType() == 1 && items > 1) __builtin_trap();
    (void)total;
    return 0;
}
