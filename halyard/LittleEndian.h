// Byte-by-byte little-endian access for the stored formats, independent of the
// host's byte order and of alignment.
#pragma once
#include <cstdint>
#include <cstring>

namespace Halyard {

// 0x12345678 is stored as 78 56 34 12: each cast keeps just the low eight bits.
inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t readLE32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; promoted to int, a top byte of 0x80 or
    // more would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void writeLEInt32(uint8_t* p, int32_t v) { writeLE32(p, uint32_t(v)); }
inline int32_t readLEInt32(const uint8_t* p) { return int32_t(readLE32(p)); }

inline void writeLEFloat(uint8_t* p, float v) {
    uint32_t bits;
    // Copying the bytes keeps the exact bit pattern, NaN payloads included, without breaking the
    // aliasing rules.
    std::memcpy(&bits, &v, 4);
    writeLE32(p, bits);
}

inline float readLEFloat(const uint8_t* p) {
    uint32_t bits = readLE32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline void writeLEDouble(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeLE32(p, uint32_t(bits & 0xFFFFFFFFu));
    writeLE32(p + 4, uint32_t(bits >> 32));
}

inline double readLEDouble(const uint8_t* p) {
    // The upper half becomes 64 bits wide first, as shifting a 32-bit value by 32 is undefined.
    const uint64_t bits = uint64_t(readLE32(p)) | (uint64_t(readLE32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

}  // namespace Halyard
