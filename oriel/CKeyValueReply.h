// The support server's reply: lines of a key, a run of ' ' and '=', and a value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Oriel {

// A read-only view of a reply text, which a zero byte must follow.
class CKeyValueReply {
public:
    CKeyValueReply(const char* text, size_t length) : text_(text), length_(text ? length : 0) {}

    // The value of the first line that starts with the key followed by ' ' or '=';
    // it runs to a line feed, a carriage return, a zero byte or the end. Empty when
    // no line has the key. The text stays valid until the next call.
    const char* getValue(const char* key);
    // The key's value is exactly "1".
    bool isTrue(const char* key);

private:
    const char* text_;
    size_t length_;
    std::string value_;
};

// "%i.%i.%i" of bits 16-23, 8-15 and 0-7; the buffer holds at least 12 bytes.
void makeVersionText(char* out, int32_t versionCode);
// The leading decimal digits as a number (0 without any), held at the largest 64-bit value.
int64_t parseDecimal(const char* text);

}  // namespace Oriel
