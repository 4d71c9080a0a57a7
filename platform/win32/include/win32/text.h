// Code page conversions of the Win32 stand-in. The system code page (CP_ACP)
// is UTF-8 here, as is CP_UTF8; wide text is UTF-16 in 16-bit units.
#pragma once
#include "win32/types.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// With a count of -1 the source is NUL-terminated and the terminator is
// converted too; with a destination size of 0 the call only measures.
// Malformed input and unpaired surrogates become U+FFFD unless the
// ERR_INVALID_CHARS flag asks for failure. Returns the units or bytes
// written (or needed); 0 on failure with the last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR destination,
                        int destinationUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR destination,
                        int destinationBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar);
