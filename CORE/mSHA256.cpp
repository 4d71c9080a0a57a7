/*
 * Computes SHA-256 digests of data supplied in pieces of any size, and converts digests to and
 * from hexadecimal text. update gathers bytes in a 64-byte buffer and passes full blocks to
 * transform, which adds them into the eight state words; finish pads the rest, writes the state
 * out and resets the object. Between calls m_used stays below 64, which the buffer arithmetic and
 * the padding rely on.
 */
#include "CORE/mSHA256.h"

#include <cstring>

namespace {

const uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};

// n must lie between 1 and 31, as a shift by 32 is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void CSHA256::reset() {
    static const uint32_t kInitial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                         0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::memcpy(m_state, kInitial, sizeof m_state);
    m_length = 0;
    m_used = 0;
}

void CSHA256::transform(const uint8_t block[64]) {
    uint32_t w[64];
    // Words are read most significant byte first: 61 62 63 80 becomes 0x61626380, whatever the
    // byte order of the machine.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    // Each new word needs those 16, 15, 7 and 2 places before it, so the schedule is filled in
    // ascending order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Both sums are complete before the shift, which runs from h down to a so that each
        // variable takes its neighbour's old value.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void CSHA256::update(const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    m_length += length;
    if (m_used) {
        // With 60 bytes buffered and 10 arriving, 4 complete the block, which is transformed, and
        // the other 6 start the next one.
        const size_t take = length < 64 - m_used ? length : 64 - m_used;
        std::memcpy(m_buffer + m_used, in, take);
        m_used += take;
        in += take;
        length -= take;
        // Without this return, m_used would be set below to the remaining length, 0, and the
        // buffered bytes would be lost.
        if (m_used < 64) return;
        transform(m_buffer);
        m_used = 0;
    }
    for (; length >= 64; in += 64, length -= 64) transform(in);
    if (length) std::memcpy(m_buffer, in, length);
    m_used = length;
}

void CSHA256::finish(uint8_t digest[kDigestLength]) {
    // The padding goes straight into the buffer, not through update, so m_length counts message
    // bytes alone.
    const uint64_t bits = m_length * 8;
    m_buffer[m_used++] = 0x80;
    // The last 8 bytes of the block are kept for the length. After 55 message bytes the marker
    // makes 56 and the length still fits; after 56 it makes 57, so this block is zero-filled and
    // the length goes into another.
    if (m_used > 56) {
        std::memset(m_buffer + m_used, 0, 64 - m_used);
        transform(m_buffer);
        m_used = 0;
    }
    std::memset(m_buffer + m_used, 0, 56 - m_used);
    // Most significant byte first: a 3-byte message has 24 bits, so bytes 56 to 62 are 0 and byte
    // 63 is 24.
    for (int i = 0; i < 8; ++i) m_buffer[56 + i] = uint8_t(bits >> (56 - 8 * i));
    transform(m_buffer);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(m_state[i] >> (24 - 8 * j));
    reset();
}

void sha256OfBytes(const void* data, size_t length, uint8_t digest[CSHA256::kDigestLength]) {
    CSHA256 sha;
    sha.update(data, length);
    sha.finish(digest);
}

void sha256DigestToHex(const uint8_t digest[CSHA256::kDigestLength], char output[2 * CSHA256::kDigestLength + 1]) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < CSHA256::kDigestLength; ++i) {
        // High half first: 0xa5 becomes "a5".
        output[2 * i] = kDigits[digest[i] >> 4];
        output[2 * i + 1] = kDigits[digest[i] & 15];
    }
    output[2 * CSHA256::kDigestLength] = '\0';
}

bool sha256FromHex(const char* text, size_t length, uint8_t digest[CSHA256::kDigestLength]) {
    if (!text || length != 2 * CSHA256::kDigestLength) return false;
    // Decoded into a local array, so the caller's digest is unchanged when a later character is
    // not a digit.
    uint8_t out[CSHA256::kDigestLength];
    for (size_t i = 0; i < CSHA256::kDigestLength; ++i) {
        const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(digest, out, sizeof out);
    return true;
}
