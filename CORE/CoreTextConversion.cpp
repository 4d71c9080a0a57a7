#include "CORE/CoreTextConversion.h"

#include <cstring>

namespace {

const WCHAR kReplacement = 0xFFFD;

int leadingOnes(unsigned char b) {
    int n = 0;
    while (n < 8 && (b & (0x80u >> n))) ++n;
    return n;
}

// Decodes up to the terminator into destination, which holds at least
// length + 1 units; returns the number of units written before the terminator.
size_t decodeUtf8(const unsigned char* source, size_t length, WCHAR* destination) {
    const size_t limit = 2 * length;
    size_t read = 0;
    size_t written = 0;
    while (source[read] != 0 && written < limit) {
        const unsigned char lead = source[read];
        if (lead < 0x80) {
            destination[written++] = lead;
            ++read;
            continue;
        }
        if (lead < 0xC0) {
            // A continuation byte where a character should begin.
            destination[written++] = kReplacement;
            ++read;
            continue;
        }
        const int n = leadingOnes(lead);
        uint64_t value = lead & (0x3Fu >> (n - 1));
        int taken = 1;
        for (; taken < n; ++taken) {
            const unsigned char follower = source[read + taken];
            if (follower == 0) break;
            value = (value << 6) | (follower & 0x3Fu);
        }
        if (taken < n) {
            // The terminator comes before the sequence ends: the lead byte is
            // malformed and the bytes behind it are decoded on their own.
            destination[written++] = kReplacement;
            ++read;
            continue;
        }
        const WCHAR unit = static_cast<WCHAR>(value & 0xFFFFu);
        if (unit == 0) {
            // An overlong NUL (or a code point with zero low bits) would end
            // the text here: each of its bytes is malformed instead.
            for (int i = 0; i < n && written < limit; ++i) destination[written++] = kReplacement;
        } else {
            destination[written++] = unit;
        }
        read += static_cast<size_t>(n);
    }
    destination[written] = 0;
    return written;
}

}  // namespace

WCHAR* utf8ToWide(const char* source, WCHAR* destination, int32_t byteCount) {
    const size_t length = std::strlen(source);
    bool plain = true;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(source[i]) & 0x80u) {
            plain = false;
            break;
        }
    }
    if (plain) {
        const int units = MultiByteToWideChar(CP_ACP, 0, source, byteCount, nullptr, 0);
        if (!destination) destination = new WCHAR[static_cast<size_t>(units > 0 ? units : 0) + 2]();
        if (units > 0) MultiByteToWideChar(CP_ACP, 0, source, byteCount, destination, units);
        return destination;
    }
    if (!destination) destination = new WCHAR[2 * length]();
    decodeUtf8(reinterpret_cast<const unsigned char*>(source), length, destination);
    return destination;
}

char* wideToUtf8(const WCHAR* source, char* destination) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, source, -1, nullptr, 0, nullptr, nullptr);
    if (!destination) destination = new char[static_cast<size_t>(bytes > 0 ? bytes : 0) + 2]();
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, source, -1, destination, bytes, nullptr, nullptr);
    return destination;
}

void freeConvertedText(WCHAR* text) { delete[] text; }

void freeConvertedText(char* text) { delete[] text; }
