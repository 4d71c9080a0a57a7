#include "win32/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace {

struct MemoryDC {
    int width = 0;
    int height = 0;
    int stretchMode = BLACKONWHITE;
    std::vector<BYTE> pixels;
};

std::mutex gLock;
std::set<MemoryDC*> gContexts;
std::vector<qor_platform::GdiCall> gCalls;

void record(const char* name, HDC hdc, std::vector<long long> args) {
    gCalls.push_back({name, hdc, std::move(args)});
}

MemoryDC* findContext(HDC hdc) {
    auto* dc = reinterpret_cast<MemoryDC*>(hdc);
    return gContexts.count(dc) ? dc : nullptr;
}

// A 32-bit BI_RGB image as rows counted from its top.
struct SourceImage {
    const BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    UINT firstScan = 0;
    UINT scanCount = 0;

    bool load(const void* data, const BITMAPINFO* info, UINT startScan, UINT lines) {
        if (!data || !info) return false;
        const BITMAPINFOHEADER& h = info->bmiHeader;
        if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
            h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
            return false;
        bits = static_cast<const BYTE*>(data);
        width = h.biWidth;
        bottomUp = h.biHeight > 0;
        height = bottomUp ? h.biHeight : -h.biHeight;
        firstScan = startScan;
        scanCount = lines;
        return true;
    }

    // Pixel at column x of the row counted from the top, or null when the bits do not hold it.
    const BYTE* pixel(int x, int rowFromTop) const {
        if (x < 0 || x >= width || rowFromTop < 0 || rowFromTop >= height) return nullptr;
        const long long scan = bottomUp ? height - 1 - rowFromTop : rowFromTop;
        if (scan < firstScan || scan >= static_cast<long long>(firstScan) + scanCount) return nullptr;
        return bits + (scan - firstScan) * static_cast<long long>(width) * 4 + x * 4LL;
    }

    // The top row of a source rectangle given by its y origin.
    int topOf(int ySrc, int rectHeight) const { return bottomUp ? height - (ySrc + rectHeight) : ySrc; }
};

BYTE* destPixel(MemoryDC* dc, int x, int y) {
    if (x < 0 || y < 0 || x >= dc->width || y >= dc->height) return nullptr;
    return dc->pixels.data() + (static_cast<size_t>(y) * dc->width + x) * 4;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
    std::lock_guard<std::mutex> lock(gLock);
    record("SetDIBitsToDevice", hdc,
           {xDest, yDest, width, height, xSrc, ySrc, startScan, lines, colorUse});
    MemoryDC* dc = findContext(hdc);
    SourceImage src;
    if (!dc || colorUse != DIB_RGB_COLORS || !src.load(bits, info, startScan, lines)) return 0;
    const int w = static_cast<int>(std::min<DWORD>(width, 1u << 30));
    const int h = static_cast<int>(std::min<DWORD>(height, 1u << 30));
    const int top = src.topOf(ySrc, h);
    int copied = 0;
    for (int r = 0; r < h; ++r) {
        bool any = false;
        for (int c = 0; c < w; ++c) {
            const BYTE* s = src.pixel(xSrc + c, top + r);
            BYTE* d = destPixel(dc, xDest + c, yDest + r);
            if (!s || !d) continue;
            std::memcpy(d, s, 4);
            any = true;
        }
        copied += any;
    }
    return copied;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    std::lock_guard<std::mutex> lock(gLock);
    record("StretchDIBits", hdc,
           {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, usage, rop});
    MemoryDC* dc = findContext(hdc);
    SourceImage src;
    if (!dc || usage != DIB_RGB_COLORS || rop != SRCCOPY || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
        srcHeight <= 0 || !src.load(bits, info, 0, 0x7fffffff))
        return 0;
    const int top = src.topOf(ySrc, srcHeight);
    const double sx = static_cast<double>(srcWidth) / destWidth;
    const double sy = static_cast<double>(srcHeight) / destHeight;
    const bool smooth = dc->stretchMode == HALFTONE;
    auto clampX = [&](int x) { return std::clamp(x, xSrc, xSrc + srcWidth - 1); };
    auto clampY = [&](int y) { return std::clamp(y, top, top + srcHeight - 1); };
    for (int r = 0; r < destHeight; ++r) {
        const double fy = (r + 0.5) * sy - 0.5 + top;
        for (int c = 0; c < destWidth; ++c) {
            BYTE* d = destPixel(dc, xDest + c, yDest + r);
            if (!d) continue;
            const double fx = (c + 0.5) * sx - 0.5 + xSrc;
            if (!smooth) {
                const BYTE* s = src.pixel(clampX(static_cast<int>(std::floor(fx + 0.5))),
                                          clampY(static_cast<int>(std::floor(fy + 0.5))));
                if (s) std::memcpy(d, s, 4);
                continue;
            }
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            const double ax = fx - x0, ay = fy - y0;
            const BYTE* p00 = src.pixel(clampX(x0), clampY(y0));
            const BYTE* p10 = src.pixel(clampX(x0 + 1), clampY(y0));
            const BYTE* p01 = src.pixel(clampX(x0), clampY(y0 + 1));
            const BYTE* p11 = src.pixel(clampX(x0 + 1), clampY(y0 + 1));
            if (!p00 || !p10 || !p01 || !p11) continue;
            for (int k = 0; k < 4; ++k) {
                const double v = (p00[k] * (1 - ax) + p10[k] * ax) * (1 - ay) + (p01[k] * (1 - ax) + p11[k] * ax) * ay;
                d[k] = static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return destHeight;
}

int SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> lock(gLock);
    record("SetStretchBltMode", hdc, {mode});
    MemoryDC* dc = findContext(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

namespace qor_platform {

HDC createMemoryDC(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* dc = new MemoryDC;
    dc->width = width;
    dc->height = height;
    dc->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    std::lock_guard<std::mutex> lock(gLock);
    gContexts.insert(dc);
    return reinterpret_cast<HDC>(dc);
}

void deleteMemoryDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* dc = reinterpret_cast<MemoryDC*>(hdc);
    if (gContexts.erase(dc)) delete dc;
}

const BYTE* memoryDCPixels(HDC hdc, int* width, int* height) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return nullptr;
    if (width) *width = dc->width;
    if (height) *height = dc->height;
    return dc->pixels.data();
}

std::vector<GdiCall> gdiCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCalls;
}

void clearGdiCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.clear();
}

}  // namespace qor_platform
