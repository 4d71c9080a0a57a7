// Any bytes through the PNG decoder of the toolkit's bitmaps.
#include <cstddef>
#include <cstdint>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

// Pictures whose header asks for more than this many pixels are left out: the decoder would
// only allocate and clear them (up to 2 GB) before it reads a row, which says nothing new.
static constexpr uint64_t kMaxFuzzPixels = 1u << 24;

static uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24 && uint64_t(bigEndian32(data + 16)) * bigEndian32(data + 20) > kMaxFuzzPixels) return 0;
    static Velum::CBitmap* bitmap = new Velum::CBitmap(nullptr, false);
    static Velum::CDrawContext* target = new Velum::CDrawContext(nullptr, nullptr, nullptr);
    Velum::PNGResourceStream stream(data, static_cast<int32_t>(size > 0x7fffffff ? 0x7fffffff : size));
    if (bitmap->loadFromStream(&stream) == 1) {
        // A decoded picture covers exactly its header's size.
        const CanvasImage& image = bitmap->getImage();
        if (image.width != static_cast<uint32_t>(bitmap->getWidth()) || image.stride != int32_t(image.width * 4))
            __builtin_trap();
        const Velum::CRect whole(0, 0, bitmap->getWidth(), bitmap->getHeight());
        bitmap->draw(target, whole, Velum::CPoint(0, 0));
        bitmap->drawAlphaBlend(target, whole, Velum::CPoint(1, 1), 128);
    } else if (bitmap->isLoaded() || bitmap->getImage().pixels) {
        __builtin_trap();  // a failed load leaves the bitmap empty
    }
    return 0;
}
