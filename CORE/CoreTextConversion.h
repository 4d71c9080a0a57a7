// Conversion between the system's UTF-8 text and the platform's UTF-16 text.
#pragma once
#include <cstdint>

#include <windows.h>

// Converts UTF-8 to UTF-16. A 7-bit text goes through the system code page;
// any other text through the decoder of this library, which reads up to the
// terminator, yields U+FFFD for each malformed byte and writes at most one
// unit per source byte. byteCount is -1 for a NUL-terminated source. With a
// null destination the result is allocated; release it with freeConvertedText.
// A given destination must hold one unit per source byte plus one.
WCHAR* utf8ToWide(const char* source, WCHAR* destination = nullptr, int32_t byteCount = -1);

// Converts UTF-16 to UTF-8 with the platform conversion. With a null
// destination the result is allocated; release it with freeConvertedText.
char* wideToUtf8(const WCHAR* source, char* destination = nullptr);

void freeConvertedText(WCHAR* text);
void freeConvertedText(char* text);
