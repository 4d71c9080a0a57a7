/*
 * Keeps a bitmap header and its pixels in one heap block and copies them to a device context
 * through GDI. Both create functions lead to allocate, which frees the old block, checks the size
 * and fills in the header that blit later hands to GDI. pixels_ points into the block that info_
 * owns, so only info_ is deleted.
 */
#include "velum/CWin32Bitmap.h"

#include <cstring>
#include <limits>
#include <new>

namespace Velum {

static constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

CWin32Bitmap::~CWin32Bitmap() { delete[] info_; }

int32_t CWin32Bitmap::releasePixels() {
    delete[] info_;
    info_ = nullptr;
    pixels_ = nullptr;
    return 0;
}

int32_t CWin32Bitmap::create(uint32_t width, uint32_t height) { return allocate(width, height, true); }

int32_t CWin32Bitmap::createUncleared(uint32_t width, uint32_t height) { return allocate(width, height, false); }

int32_t CWin32Bitmap::allocate(uint32_t width, uint32_t height, bool cleared) {
    releasePixels();
    // A zero side becomes 1, so a request for 0 x 50 gives a 1 x 50 bitmap.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    const uint64_t byteSize = rowBytes * height;
    // Header and pixels together must fit an int32. 30000 x 20000 needs 2,400,000,000 bytes and is
    // refused before anything is allocated.
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - kHeaderBytes;
    uint8_t* block = byteSize <= kLimit ? new (std::nothrow) uint8_t[kHeaderBytes + byteSize] : nullptr;
    if (!block) {
        byteSize_ = width_ = height_ = rowBytes_ = 0;
        return 0;
    }
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    rowBytes_ = static_cast<int32_t>(rowBytes);
    byteSize_ = static_cast<int32_t>(byteSize);

    // Four bytes per pixel keep every row on the 4-byte boundary GDI requires, so rows need no
    // padding.
    BITMAPINFOHEADER header{};
    header.biSize = static_cast<DWORD>(kHeaderBytes);
    header.biWidth = width_;
    header.biHeight = height_;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(getBitsPerPixel());
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(byteSize_);
    std::memcpy(block, &header, kHeaderBytes);
    info_ = block;
    pixels_ = block + kHeaderBytes;
    if (cleared) std::memset(pixels_, 0, byteSize);
    return 1;
}

static void blitArea(const CRect* rect, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    x = static_cast<int32_t>(rect->left);
    y = static_cast<int32_t>(rect->top);
    w = static_cast<int32_t>(rect->right - rect->left);
    h = static_cast<int32_t>(rect->bottom - rect->top);
}

void CWin32Bitmap::blit(HDC deviceContext, const CRect* destination, const CRect* source) {
    if (!info_) return;
    int32_t sx = 0, sy = 0, sw = width_, sh = height_;
    if (source) blitArea(source, sx, sy, sw, sh);
    // Without a destination the source area keeps its place and size: (10, 20, 40, 60) is drawn at
    // (10, 20), 30 wide and 40 high.
    int32_t dx = sx, dy = sy, dw = sw, dh = sh;
    if (destination) blitArea(destination, dx, dy, dw, dh);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(info_);
    if (sw == dw && sh == dh) {
        SetDIBitsToDevice(deviceContext, dx, dy, static_cast<DWORD>(dw), static_cast<DWORD>(dh), sx, sy, 0,
                          static_cast<UINT>(sh), pixels_, info, DIB_RGB_COLORS);
    } else {
        SetStretchBltMode(deviceContext, HALFTONE);
        StretchDIBits(deviceContext, dx, dy, dw, dh, sx, sy, sw, sh, pixels_, info, DIB_RGB_COLORS, SRCCOPY);
    }
}

}  // namespace Velum
