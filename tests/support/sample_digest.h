// A digest of rendered audio that holds it to the bit: FNV-1a over the bit
// patterns of every sample, channel after channel.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace qor_test {

inline uint64_t sampleDigest(std::initializer_list<const std::vector<float>*> channels) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const std::vector<float>* channel : channels)
        for (const float x : *channel) {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (int b = 0; b < 4; ++b) {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
    return h;
}

}  // namespace qor_test
