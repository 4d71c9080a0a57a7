// A block of 32-bit pixels (blue, green, red, alpha; bottom-up rows) that GDI copies to a window.
#pragma once
#include <cstdint>

#include <windows.h>

#include "velum/VelumTypes.h"

namespace Velum {

class IOSBitmap {
public:
    virtual ~IOSBitmap() = default;
    virtual uint8_t* getPixels() = 0;
    virtual int32_t create(uint32_t width, uint32_t height) = 0;
    virtual int32_t releasePixels() { return 0; }
    virtual void blit(HDC deviceContext, const CRect* destination, const CRect* source) = 0;
    virtual int32_t getBitsPerPixel() const { return 32; }

    int32_t getByteSize() const { return byteSize_; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    int32_t getRowBytes() const { return rowBytes_; }

protected:
    int32_t byteSize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t rowBytes_ = 0;
};

class CWin32Bitmap : public IOSBitmap {
public:
    CWin32Bitmap() = default;
    ~CWin32Bitmap() override;
    CWin32Bitmap(const CWin32Bitmap&) = delete;
    CWin32Bitmap& operator=(const CWin32Bitmap&) = delete;

    uint8_t* getPixels() override { return pixels_; }
    // Answers 1 with zeroed pixels; 0, leaving the bitmap empty, when the size does not fit
    // an int32 byte count or the block cannot be allocated.
    int32_t create(uint32_t width, uint32_t height) override;
    // As create, but the pixels are left unset: for a caller that writes every row before it is read.
    int32_t createUncleared(uint32_t width, uint32_t height);
    int32_t releasePixels() override;
    void blit(HDC deviceContext, const CRect* destination, const CRect* source) override;

    const BITMAPINFOHEADER* getHeader() const { return reinterpret_cast<const BITMAPINFOHEADER*>(info_); }

private:
    int32_t allocate(uint32_t width, uint32_t height, bool cleared);

    uint8_t* info_ = nullptr;
    uint8_t* pixels_ = nullptr;
};

}  // namespace Velum
