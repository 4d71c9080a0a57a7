/*
 * Carries out a small set of GDI bitmap calls in memory, on 32-bit pixel buffers. A device context
 * handle is the address of a MemoryDC, honoured only while it is in the set of live contexts.
 * Drawing calls log their arguments, look up the context, read the source as rows counted from the
 * top and write through the clip. One mutex guards the contexts and the log; the internal helpers
 * do not lock, so their callers must already hold it.
 */
#include "win32/gdi.h"
#include "win32/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Pixels take 4 bytes each, top row first and without padding, so row y starts at byte y * width *
// 4. External memory must have the same layout.
struct MemoryDC {
    int width = 0;
    int height = 0;
    int stretchMode = BLACKONWHITE;
    std::vector<BYTE> pixels;
    BYTE* external = nullptr;  // pixels the context draws into but does not own
    bool clipped = false;
    RECT clip{0, 0, 0, 0};
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    BYTE* bits() { return external ? external : pixels.data(); }
};

std::mutex gLock;
std::set<MemoryDC*> gContexts;
std::vector<qor_platform::GdiCall> gCalls;

// A long-running host keeps drawing: the oldest half of the record goes when it is full.
constexpr size_t kMaxCalls = 100000;

void record(const char* name, HDC hdc, std::vector<long long> args) {
    // Dropping half at once means the costly shift happens once per 50000 calls rather than on
    // every call after the limit.
    if (gCalls.size() >= kMaxCalls) gCalls.erase(gCalls.begin(), gCalls.begin() + kMaxCalls / 2);
    gCalls.push_back({name, hdc, std::move(args)});
}

// The address is looked up before it is ever dereferenced, so a deleted or foreign handle gives
// null.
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
    // Scans count in memory order, which for a bottom-up image starts at its lowest row. The bits
    // hold only scanCount rows from firstScan on.
    UINT firstScan = 0;
    UINT scanCount = 0;

    // A positive height means bottom-up rows, a negative one top-down: -480 gives 480 rows, top
    // first. The pixels are not copied, so they must stay valid while the image is in use.
    bool load(const void* data, const BITMAPINFO* info, UINT startScan, UINT lines) {
        if (!data || !info) return false;
        const BITMAPINFOHEADER& h = info->bmiHeader;
        if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
            h.biWidth <= 0 || h.biHeight == 0)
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
        // In a bottom-up image of 4 rows the top row is scan 3. If the bits start at scan 2, it
        // lies one row into them.
        const long long scan = bottomUp ? height - 1 - rowFromTop : rowFromTop;
        if (scan < firstScan || scan >= static_cast<long long>(firstScan) + scanCount) return nullptr;
        return bits + (scan - firstScan) * static_cast<long long>(width) * 4 + x * 4LL;
    }

    // The top row of a source rectangle given by its y origin.
    int topOf(int ySrc, int rectHeight) const { return bottomUp ? height - (ySrc + rectHeight) : ySrc; }
};

// The columns and rows of the context that drawing may touch.
RECT drawableArea(const MemoryDC* dc) {
    // A clip outside the context gives an empty or inverted rectangle, in which destPixel finds no
    // pixel.
    RECT r{0, 0, dc->width, dc->height};
    if (dc->clipped) {
        r.left = std::max(r.left, dc->clip.left);
        r.top = std::max(r.top, dc->clip.top);
        r.right = std::min(r.right, dc->clip.right);
        r.bottom = std::min(r.bottom, dc->clip.bottom);
    }
    return r;
}

BYTE* destPixel(MemoryDC* dc, int x, int y) {
    const RECT area = drawableArea(dc);
    if (x < area.left || y < area.top || x >= area.right || y >= area.bottom) return nullptr;
    return dc->bits() + (static_cast<size_t>(y) * dc->width + x) * 4;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
    std::lock_guard<std::mutex> lock(gLock);
    // Logged before the checks, so rejected calls are on record too.
    record("SetDIBitsToDevice", hdc, {xDest, yDest, width, height, xSrc, ySrc, startScan, lines, colorUse});
    MemoryDC* dc = findContext(hdc);
    SourceImage src;
    if (!dc || colorUse != DIB_RGB_COLORS || !src.load(bits, info, startScan, lines)) return 0;
    // The cap keeps a huge unsigned width such as 0xFFFFFFFF from turning negative as an int.
    const int w = static_cast<int>(std::min<DWORD>(width, 1u << 30));
    const int h = static_cast<int>(std::min<DWORD>(height, 1u << 30));
    // For a bottom-up image ySrc counts from the bottom: with 10 rows, ySrc 2 and height 3, the
    // top row is 10 - 5 = 5.
    const int top = src.topOf(ySrc, h);
    // Whole runs of a row at once: the columns inside both the source and the drawable area.
    const RECT area = drawableArea(dc);
    // Both limits are offsets into the requested width. With xDest -5, xSrc 0, width 20, a source
    // 16 wide and a drawable area from 0 to 100, first is 5 and last is min(20, 16, 105) = 16, so
    // 11 pixels go to column 0 onwards.
    const long long first =
        std::max<long long>({0, -static_cast<long long>(xSrc), static_cast<long long>(area.left) - xDest});
    const long long last = std::min<long long>({static_cast<long long>(w), static_cast<long long>(src.width) - xSrc,
                                                static_cast<long long>(area.right) - xDest});
    int copied = 0;
    // The test first < last also keeps the byte count below from going negative when nothing
    // overlaps.
    for (int r = 0; r < h && first < last; ++r) {
        const BYTE* s = src.pixel(static_cast<int>(xSrc + first), top + r);
        BYTE* d = destPixel(dc, static_cast<int>(xDest + first), yDest + r);
        // A row that is missing from the source or clipped away is skipped and not counted in the
        // result.
        if (!s || !d) continue;
        std::memcpy(d, s, static_cast<size_t>(last - first) * 4);
        ++copied;
    }
    return copied;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    std::lock_guard<std::mutex> lock(gLock);
    record("StretchDIBits", hdc, {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, usage, rop});
    MemoryDC* dc = findContext(hdc);
    SourceImage src;
    // Only plain copies with positive sizes are drawn, so mirroring through negative sizes returns
    // 0. The large line count lets the whole image be read.
    if (!dc || usage != DIB_RGB_COLORS || rop != SRCCOPY || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
        srcHeight <= 0 || !src.load(bits, info, 0, 0x7fffffff))
        return 0;
    const int top = src.topOf(ySrc, srcHeight);
    const double sx = static_cast<double>(srcWidth) / destWidth;
    const double sy = static_cast<double>(srcHeight) / destHeight;
    const bool smooth = dc->stretchMode == HALFTONE;
    // Sampling stays inside the source rectangle, so its edge pixels repeat and neighbouring parts
    // of the image do not bleed in.
    auto clampX = [&](int x) { return std::clamp(x, xSrc, xSrc + srcWidth - 1); };
    auto clampY = [&](int y) { return std::clamp(y, top, top + srcHeight - 1); };
    for (int r = 0; r < destHeight; ++r) {
        // Maps pixel centres, not corners. Shrinking 4 rows to 2 gives sy = 2, so row 0 lands at
        // 0.5, halfway between source rows 0 and 1.
        const double fy = (r + 0.5) * sy - 0.5 + top;
        for (int c = 0; c < destWidth; ++c) {
            BYTE* d = destPixel(dc, xDest + c, yDest + r);
            if (!d) continue;
            const double fx = (c + 0.5) * sx - 0.5 + xSrc;
            // Takes the nearest pixel: stretching 2 columns to 4 gives positions -0.25, 0.25, 0.75
            // and 1.25, which pick columns 0, 0, 1 and 1.
            if (!smooth) {
                const BYTE* s = src.pixel(clampX(static_cast<int>(std::floor(fx + 0.5))),
                                          clampY(static_cast<int>(std::floor(fy + 0.5))));
                if (s) std::memcpy(d, s, 4);
                continue;
            }
            // Floor is needed because a cast would round -0.25 up to 0. Floor gives -1 with weight
            // 0.75, and clamping turns both neighbours into column 0, so the edge keeps its
            // colour.
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            const double ax = fx - x0, ay = fy - y0;
            const BYTE* p00 = src.pixel(clampX(x0), clampY(y0));
            const BYTE* p10 = src.pixel(clampX(x0 + 1), clampY(y0));
            const BYTE* p01 = src.pixel(clampX(x0), clampY(y0 + 1));
            const BYTE* p11 = src.pixel(clampX(x0 + 1), clampY(y0 + 1));
            if (!p00 || !p10 || !p01 || !p11) continue;
            for (int k = 0; k < 4; ++k) {
                // Blends across, then down: with values 100 and 200, ax 0.25 and ay 0 the result
                // is 125. The fourth byte is blended like the others.
                const double v = (p00[k] * (1 - ax) + p10[k] * ax) * (1 - ay) + (p01[k] * (1 - ax) + p11[k] * ax) * ay;
                d[k] = static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return destHeight;
}

// Returns the previous mode so that a caller can restore it; 0 means the call was refused.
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

// Starts with all bytes zero. The context is fully built before it enters the set, and
// deleteMemoryDC must free it.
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

// The caller keeps ownership of the pixels, at least width * height * 4 bytes, which must outlive
// their use by the context.
HDC createMemoryDCOver(BYTE* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    auto* dc = new MemoryDC;
    dc->width = width;
    dc->height = height;
    dc->external = pixels;
    std::lock_guard<std::mutex> lock(gLock);
    gContexts.insert(dc);
    return reinterpret_cast<HDC>(dc);
}

void setMemoryDCPixels(HDC hdc, BYTE* pixels) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    // Only a context made over outside memory can be switched. Its size stays the same, so the new
    // buffer must be as large as the old.
    if (dc && dc->external && pixels) dc->external = pixels;
}

// Null removes the clip. The right and bottom edges are exclusive.
void setMemoryDCClip(HDC hdc, const RECT* clip) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return;
    dc->clipped = clip != nullptr;
    if (clip) dc->clip = *clip;
}

bool setMemoryDCColor(HDC hdc, bool text, COLORREF color) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return false;
    (text ? dc->textColor : dc->backColor) = color;
    return true;
}

bool memoryDCColors(HDC hdc, COLORREF* text, COLORREF* back) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return false;
    if (text) *text = dc->textColor;
    if (back) *back = dc->backColor;
    return true;
}

// The lock ends with the call, so the pointer is good only until the context is deleted or given
// other pixels.
BYTE* memoryDCBits(HDC hdc, int* width, int* height) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return nullptr;
    if (width) *width = dc->width;
    if (height) *height = dc->height;
    return dc->bits();
}

void deleteMemoryDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* dc = reinterpret_cast<MemoryDC*>(hdc);
    // Erase reports whether the handle was live, so deleting twice or passing null does nothing.
    if (gContexts.erase(dc)) delete dc;
}

const BYTE* memoryDCPixels(HDC hdc, int* width, int* height) {
    std::lock_guard<std::mutex> lock(gLock);
    MemoryDC* dc = findContext(hdc);
    if (!dc) return nullptr;
    if (width) *width = dc->width;
    if (height) *height = dc->height;
    return dc->bits();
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
