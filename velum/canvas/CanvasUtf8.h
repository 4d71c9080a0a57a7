// UTF-8 decoding for canvas text. Never reads past the terminating zero: a
// sequence cut short by it, a stray continuation byte, an invalid lead byte
// (0xF8..0xFF) or a lead followed by a non-continuation byte each decode to
// U+FFFD, and decoding resumes at the first byte not taken.
#pragma once

#include <cstdint>

namespace velum_canvas {

constexpr uint32_t kReplacementChar = 0xFFFD;

// Decodes the code point at p and moves p past it; returns false at the zero byte.
inline bool nextCodePoint(const unsigned char*& p, uint32_t& code) {
    const unsigned lead = *p;
    if (lead == 0) return false;
    ++p;
    if (lead < 0x80) {
        code = lead;
        return true;
    }
    int n;
    if (lead >= 0xC0 && lead < 0xE0)
        n = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        n = 3;
    else if (lead >= 0xF0 && lead < 0xF8)
        n = 4;
    else {
        code = kReplacementChar;  // continuation byte without a lead, or 0xF8..0xFF
        return true;
    }
    uint32_t value = lead & (0x7Fu >> n);
    for (int i = 1; i < n; ++i) {
        const unsigned c = *p;
        if ((c & 0xC0) != 0x80) {  // includes the terminating zero
            code = kReplacementChar;
            return true;
        }
        value = (value << 6) | (c & 0x3F);
        ++p;
    }
    code = value;
    return true;
}

}  // namespace velum_canvas
