// MD5 message digest (RFC 1321), shared by the Sonark unit and the core
// library's unit. Each unit instantiates it with its own source name, which
// the length check reports; the two instantiations are distinct types.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace md5_detail {

// Active in every build, unlike assert, which NDEBUG removes.
[[noreturn]] inline void failCheck(const char* condition, const char* source, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, source, line);
    std::fflush(stderr);
    std::abort();
}

inline uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace md5_detail

// A macro, so that the condition's text and the line number are those of the place where the check
// stands.
#define QOR_MD5_CHECK(condition, source) ((condition) ? (void)0 : ::md5_detail::failCheck(#condition, source, __LINE__))

// Call update any number of times, then finalize once, and read digest. Another message needs a
// new object, because finalize leaves the state at zero instead of the starting words set by the
// constructor.
template <const char* Source>
class BasicMD5 {
public:
    BasicMD5() {
        state[0] = 0x67452301u;
        state[1] = 0xEFCDAB89u;
        state[2] = 0x98BADCFEu;
        state[3] = 0x10325476u;
        count[0] = count[1] = 0;
    }

    void update(const uint8_t* input, uint32_t length) {
        // count[0] is in bits, so the shift gives bytes and the mask the position in the buffer:
        // 480 bits are 60 bytes, hence index 60.
        uint32_t index = (count[0] >> 3) & 0x3Fu;
        const uint32_t bits = length << 3;
        count[0] += bits;
        // A sum smaller than what was added has wrapped, so one is carried. The shift by 3 lost
        // the top three bits of length, which the next line adds: a length of 0x20000000 gives 0
        // low bits and 1 in the high word.
        if (count[0] < bits) ++count[1];
        count[1] += length >> 29;
        const uint32_t partLength = 64 - index;
        uint32_t i = 0;
        if (length >= partLength) {
            std::memcpy(&buffer[index], input, partLength);
            transform(buffer);
            // Runs while a whole block remains. With index 60 and length 100, 4 bytes complete the
            // buffer, bytes 4 to 67 are transformed in place, and the last 32 are buffered.
            for (i = partLength; i + 63 < length; i += 64) transform(&input[i]);
            index = 0;
        }
        if (length > i) std::memcpy(&buffer[index], &input[i], length - i);
    }

    void finalize() {
        static const uint8_t padding[64] = {0x80};
        uint8_t bitCount[8];
        // Taken before the padding, because update adds the padding to count as well.
        encode(bitCount, count, 8);
        const uint32_t index = (count[0] >> 3) & 0x3Fu;
        // Brings the position to 56 modulo 64, so the 8 length bytes complete the final block and
        // update transforms it. Index 55 needs 1 byte; index 56 needs 64, the full padding array,
        // since at least the 0x80 marker must be added.
        const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
        update(padding, padLength);
        update(bitCount, 8);
        encode(digest, state, 16);
        std::memset(state, 0, sizeof state);
        std::memset(count, 0, sizeof count);
        std::memset(buffer, 0, sizeof buffer);
    }

    void transform(const uint8_t* block) {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        // One row for each round of 16 steps; the four amounts in a row repeat within it.
        static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        uint32_t x[16];
        decode(x, block, 64);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            // Each round mixes b, c and d with its own function and takes all 16 message words in
            // its own order, given by g: round 1 starts with words 1, 6, 11, 0 and round 2 with 5,
            // 8, 11, 14.
            const int round = i / 16;
            uint32_t f;
            int g;
            switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
            }
            // Computed before the variables move on, as it needs the old a; b is then increased
            // from its old value, which c has already taken.
            const uint32_t rotated = md5_detail::rotateLeft(a + f + k[i] + x[g], shifts[round][i % 4]);
            a = d;
            d = c;
            c = b;
            b = b + rotated;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        std::memset(x, 0, sizeof x);
    }

    // Least significant byte first, as MD5 requires: 0x67452301 becomes 01 23 45 67. nLength
    // counts bytes, and each pass writes four, hence the check.
    static void encode(uint8_t* output, const uint32_t* input, uint32_t nLength) {
        QOR_MD5_CHECK(nLength % 4 == 0, Source);
        for (uint32_t i = 0, j = 0; j < nLength; ++i, j += 4) {
            output[j] = static_cast<uint8_t>(input[i]);
            output[j + 1] = static_cast<uint8_t>(input[i] >> 8);
            output[j + 2] = static_cast<uint8_t>(input[i] >> 16);
            output[j + 3] = static_cast<uint8_t>(input[i] >> 24);
        }
    }

    static void decode(uint32_t* output, const uint8_t* input, uint32_t nLength) {
        QOR_MD5_CHECK(nLength % 4 == 0, Source);
        for (uint32_t i = 0, j = 0; j < nLength; ++i, j += 4) {
            output[i] = static_cast<uint32_t>(input[j]) | (static_cast<uint32_t>(input[j + 1]) << 8) |
                        (static_cast<uint32_t>(input[j + 2]) << 16) | (static_cast<uint32_t>(input[j + 3]) << 24);
        }
    }

    uint32_t state[4];
    // Message length in bits, low word first, which is also the order finalize encodes it in.
    uint32_t count[2];
    uint8_t buffer[64];
    // Holds nothing meaningful until finalize has run.
    uint8_t digest[16];
};

namespace md5_detail {

// 32 lower-case hexadecimal characters and a NUL in a new malloc block.
inline char* digestToHex(const uint8_t* digest) {
    char work[33] = {};
    // Size 3 allows two digits and a NUL. Each pair overwrites the NUL before it, and the last one
    // lands in work[32].
    for (int i = 0; i < 16; ++i) std::snprintf(work + 2 * i, 3, "%02x", digest[i]);
    char* hex = static_cast<char*>(std::malloc(33));
    if (!hex) return nullptr;
    std::memcpy(hex, work, 32);
    hex[32] = 0;
    return hex;
}

// Context needs a default constructor, update, finalize and a 16-byte digest, as BasicMD5 has.
template <class Context>
void digestOfText(const char* text, uint8_t* output) {
    Context context;
    context.update(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
    context.finalize();
    std::memcpy(output, context.digest, 16);
}

template <class Context>
char* hexOfText(const char* text) {
    uint8_t digest[16];
    digestOfText<Context>(text, digest);
    return digestToHex(digest);
}

template <class Context>
void hexOfTextInto(const char* text, char* output) {
    char* hex = hexOfText<Context>(text);
    // When the allocation fails the caller gets an empty text, not an unterminated one. Otherwise
    // output receives 33 bytes.
    if (!hex) {
        output[0] = 0;
        return;
    }
    std::memcpy(output, hex, 32);
    output[32] = 0;
    std::free(hex);
}

template <class Context>
char* hexOfFile(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    Context context;
    // 1024 bytes are sixteen MD5 blocks, so full reads leave no partial block in the context.
    uint8_t block[1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) != 0) context.update(block, static_cast<uint32_t>(got));
    context.finalize();
    std::fclose(file);
    return digestToHex(context.digest);
}

}  // namespace md5_detail
