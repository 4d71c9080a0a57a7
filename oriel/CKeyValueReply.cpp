/*
 * Looks up values by key in a line-based reply, scanning from the start on each call and copying
 * the hit into one string shared by the lookups, and converts decimal and version numbers.
 */
#include "oriel/CKeyValueReply.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Oriel {

const char* CKeyValueReply::getValue(const char* key) {
    value_.clear();
    if (!text_ || !key || !*key) return value_.c_str();
    const size_t keyLength = std::strlen(key);
    const char* end = text_ + length_;
    bool lineStart = true;
    for (const char* p = text_; p < end && *p; ++p) {
        const bool atStart = lineStart;
        lineStart = *p == '\n' || *p == '\r';
        // The length test comes before memcmp and also guarantees a byte after the key for the
        // separator check below.
        if (!atStart || size_t(end - p) <= keyLength || std::memcmp(p, key, keyLength) != 0) continue;
        const char* v = p + keyLength;
        if (*v != ' ' && *v != '=') continue;
        while (v < end && (*v == ' ' || *v == '=')) ++v;
        const char* stop = v;
        while (stop < end && *stop && *stop != '\n' && *stop != '\r') ++stop;
        value_.assign(v, size_t(stop - v));
        return value_.c_str();
    }
    return value_.c_str();
}

bool CKeyValueReply::isTrue(const char* key) { return std::strcmp(getValue(key), "1") == 0; }

// Three fields of at most 255 take 11 characters and the zero byte; 0x010203 gives "1.2.3".
void makeVersionText(char* out, int32_t versionCode) {
    const uint32_t code = uint32_t(versionCode);
    std::snprintf(out, 12, "%i.%i.%i", int((code >> 16) & 0xFF), int((code >> 8) & 0xFF), int(code & 0xFF));
}

int64_t parseDecimal(const char* text) {
    if (!text) return 0;
    int64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Tested before multiplying, so nothing overflows: 922337203685477580 may still take a 7,
        // but not an 8.
        if (value > (INT64_MAX - digit) / 10) return INT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace Oriel
