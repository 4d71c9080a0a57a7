// GDI of the Win32 stand-in: device-independent bitmaps copied into memory device
// contexts that hold 32-bit pixels. Every call is recorded for tests to read back.
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"

struct tagRECT;
typedef struct tagRECT RECT;
typedef DWORD COLORREF;

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
#pragma pack(pop)

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// Copies a 32-bit BI_RGB image into the device context; answers the lines copied, 0 on failure.
// For a bottom-up image (positive biHeight) ySrc counts from the image's bottom row.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);
// Scales a 32-bit BI_RGB image into the device context (smooth in HALFTONE mode, nearest otherwise).
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Answers the previous mode, 0 on failure.
int SetStretchBltMode(HDC hdc, int mode);

namespace qor_platform {

// A memory device context of width x height pixels, bytes blue, green, red, alpha, top row first, all 0.
HDC createMemoryDC(int width, int height);
// A context that draws into pixels the caller owns (width x 4 bytes per row, top row first).
HDC createMemoryDCOver(BYTE* pixels, int width, int height);
void deleteMemoryDC(HDC hdc);
// Moves a context made over the caller's pixels to other pixels of the same size.
void setMemoryDCPixels(HDC hdc, BYTE* pixels);
// Copies into the context stay inside the clip rectangle; null lifts it.
void setMemoryDCClip(HDC hdc, const RECT* clip);
// The text and background colours set on the context; false for an unknown context.
bool setMemoryDCColor(HDC hdc, bool text, COLORREF color);
bool memoryDCColors(HDC hdc, COLORREF* text, COLORREF* back);
// The context's pixels for drawing into; null for an unknown context.
BYTE* memoryDCBits(HDC hdc, int* width, int* height);
// The context's pixels (width x 4 bytes per row, top row first); null for an unknown context.
const BYTE* memoryDCPixels(HDC hdc, int* width, int* height);

struct GdiCall {
    std::string name;  // "SetDIBitsToDevice", "StretchDIBits", "SetStretchBltMode"
    HDC hdc = nullptr;
    std::vector<long long> args;  // the integer arguments in call order
};
std::vector<GdiCall> gdiCalls();
void clearGdiCalls();

}  // namespace qor_platform
