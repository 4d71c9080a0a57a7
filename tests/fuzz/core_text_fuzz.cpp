// UTF-8 to UTF-16 decoding of outside bytes, and the round trip of valid text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/CoreTextConversion.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Well-formed UTF-8 of characters below U+10000 that are not surrogates:
// the text that comes back unchanged through both conversions.
bool isRoundTrippable(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0Fu;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

size_t unitLength(const WCHAR* w, size_t limit) {
    size_t n = 0;
    while (n < limit && w[n]) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    const char* source = text.c_str();  // ends at the first NUL of the input
    const size_t length = std::strlen(source);

    // Allocated: terminated, at most one unit per byte.
    WCHAR* wide = utf8ToWide(source);
    const size_t units = unitLength(wide, 2 * length + 2);
    check(units <= length);

    // A caller's buffer of exactly length + 1 units is never overrun.
    std::vector<WCHAR> exact(length + 1, 0x5555);
    utf8ToWide(source, exact.data());
    check(std::memcmp(exact.data(), wide, (units + 1) * sizeof(WCHAR)) == 0);

    // A byte count within the text.
    if (length > 0) {
        const int32_t count = static_cast<int32_t>(data[0] % length) + 1;
        WCHAR* counted = utf8ToWide(source, nullptr, count);
        check(unitLength(counted, 2 * length + 2) <= length);
        freeConvertedText(counted);
    }

    char* back = wideToUtf8(wide);
    if (isRoundTrippable(source)) check(std::strcmp(back, source) == 0);
    freeConvertedText(back);
    freeConvertedText(wide);

    // Arbitrary 16-bit units, unpaired surrogates included, to UTF-8.
    std::u16string raw(size / 2, u'\0');
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 2);
    char* utf8 = wideToUtf8(raw.c_str());
    WCHAR* again = utf8ToWide(utf8);
    freeConvertedText(again);
    freeConvertedText(utf8);
    return 0;
}
