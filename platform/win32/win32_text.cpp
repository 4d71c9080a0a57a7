/*
 * Converts text between UTF-8 and UTF-16 behind the Win32 calls, with CP_ACP treated exactly like
 * CP_UTF8. Both directions check the arguments, settle the input length, convert code point by
 * code point into a temporary string and let deliver report the size or copy the result. The
 * caller's text buffer is written only after the whole input has been converted, so a failed call
 * leaves it untouched. Failure is a return of 0 with the cause in SetLastError.
 */
#include "win32/text.h"

#include <cstring>
#include <string>

namespace {

const char32_t kReplacement = 0xFFFD;

bool knownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Decodes one code point from [p, end); on malformed input yields U+FFFD for
// the longest prefix that could have started a valid sequence.
char32_t decodeOne(const unsigned char*& p, const unsigned char* end, bool& malformed) {
    const unsigned char lead = *p++;
    if (lead < 0x80) return lead;
    int count;
    char32_t value;
    // Bounds for the next continuation byte. Some leads narrow them to shut out overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4): E0 80 fails because 80 lies below
    // A0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        malformed = true;
        return kReplacement;
    }
    for (int i = 0; i < count; ++i) {
        // The offending byte is not consumed, so the next call decodes it as a lead: E2 82 41
        // yields one U+FFFD and then 'A'.
        if (p == end || *p < low || *p > high) {
            malformed = true;
            return kReplacement;
        }
        value = (value << 6) | (*p++ & 0x3Fu);
        // Only the first continuation byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
        // DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Hands a converted text to the caller: measure with size 0, else copy when
// it fits.
template <typename Unit, typename Text>
int deliver(const Text& converted, Unit* destination, int size) {
    const int needed = static_cast<int>(converted.size());
    if (size == 0) return needed;
    // A short buffer gets nothing at all, not a truncated text.
    if (!destination || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR destination,
                        int destinationUnits) {
    // Empty input is refused, and other input yields at least one unit, so a result of 0 can only
    // mean failure.
    if (!knownCodePage(codePage) || !source || sourceBytes == 0 || sourceBytes < -1 || destinationUnits < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminating zero is converted and counted, so "AB" gives 3. An explicit length
    // adds no terminator.
    const size_t length = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = p + length;
    std::u16string converted;
    // Enough for the worst case: one byte gives at most one unit, and a surrogate pair comes from
    // four bytes.
    converted.reserve(length);
    while (p != end) {
        bool malformed = false;
        const char32_t c = decodeOne(p, end, malformed);
        if (malformed && (flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        appendUtf16(converted, c);
    }
    return deliver(converted, destination, destinationUnits);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR destination,
                        int destinationBytes, LPCSTR /*defaultChar*/, LPBOOL usedDefaultChar) {
    if (!knownCodePage(codePage) || !source || sourceUnits == 0 || sourceUnits < -1 || destinationBytes < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    if (sourceUnits == -1) {
        while (source[length]) ++length;
        ++length;
    } else {
        length = static_cast<size_t>(sourceUnits);
    }
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    std::string converted;
    // Three bytes per unit suffice: a pair needs four for its two units, and a lone surrogate
    // becomes the three-byte U+FFFD.
    converted.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = source[i];
        // The length test comes first so that a high surrogate at the very end does not read past
        // the input.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (flags & WC_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            c = kReplacement;
        }
        appendUtf8(converted, c);
    }
    return deliver(converted, destination, destinationBytes);
}
