// Little-endian field access for tests that write and inspect stored formats
// byte by byte, apart from the code under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace stored_bytes {

using Bytes = std::vector<uint8_t>;

inline int32_t le32(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

inline void put32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Bounds-checked form for patching a copy of a block.
inline void put32(Bytes& b, size_t offset, int32_t v) {
    for (size_t i = 0; i < 4; ++i) b.at(offset + i) = uint8_t(uint32_t(v) >> (8 * i));
}

inline float leFloat(const uint8_t* p) {
    int32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void putFloat(uint8_t* p, float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(p, bits);
}

}  // namespace stored_bytes
