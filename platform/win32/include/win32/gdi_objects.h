// Fonts and brushes of the Win32 stand-in: handles that keep what they were made from,
// so tests can read back the font record or brush colour a caller asked for.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

DECLARE_QOR_HANDLE(HFONT);
typedef void* HGDIOBJ;

#ifndef RGB
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((static_cast<WORD>(c)) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
#endif

#define LF_FACESIZE 32
#define FW_NORMAL 400
#define OUT_STRING_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define VARIABLE_PITCH 2
#define FF_SWISS 0x20

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW keeps the Windows layout");

// Null for a null record.
HFONT CreateFontIndirectW(const LOGFONTW* font);
HBRUSH CreateSolidBrush(COLORREF color);
// FALSE for a handle that is not a live font or brush.
BOOL DeleteObject(HGDIOBJ object);

namespace qor_platform {

// The record a live font was made from; false for another handle.
bool fontRecord(HFONT font, LOGFONTW* out);
// The colour of a live brush; false for another handle.
bool brushColor(HBRUSH brush, COLORREF* out);
// Fonts and brushes made and not yet deleted.
int liveGdiObjectCount();

}  // namespace qor_platform
