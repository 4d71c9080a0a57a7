// SHA-256 message digests (FIPS 180-4), beside the core library's MD5.
#pragma once
#include <cstddef>
#include <cstdint>

class CSHA256 {
public:
    static constexpr size_t kDigestLength = 32;

    CSHA256() { reset(); }
    void reset();
    void update(const void* data, size_t length);
    // Writes the digest; the object starts over afterwards.
    void finish(uint8_t digest[kDigestLength]);

private:
    void transform(const uint8_t block[64]);

    uint32_t m_state[8];
    uint64_t m_length;  // bytes so far
    uint8_t m_buffer[64];
    size_t m_used;
};

void sha256OfBytes(const void* data, size_t length, uint8_t digest[CSHA256::kDigestLength]);
// 64 lower-case hexadecimal digits and a terminating zero.
void sha256DigestToHex(const uint8_t digest[CSHA256::kDigestLength], char output[2 * CSHA256::kDigestLength + 1]);
// Reads exactly 64 hexadecimal digits (either case) into a digest; false for anything else.
bool sha256FromHex(const char* text, size_t length, uint8_t digest[CSHA256::kDigestLength]);
