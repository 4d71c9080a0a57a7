// SHA-256 against the standard's examples, fed whole and in pieces, and the
// digest's hexadecimal form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CORE/mSHA256.h"

namespace {

// Two digits per byte and one place for the terminator. The return value copies the characters
// before the local array goes away.
std::string hexOf(const uint8_t* digest) {
    char text[2 * CSHA256::kDigestLength + 1];
    sha256DigestToHex(digest, text);
    return text;
}

// The messages are std::string so that their size comes from the object and the million-byte one
// can be built in place. The first entry is also used by index in the hexadecimal test.
const struct {
    std::string message;
    const char* digest;
} kExamples[] = {
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(SHA256, StandardExamplesWhole) {
    uint8_t digest[CSHA256::kDigestLength];
    for (const auto& e : kExamples) {
        sha256OfBytes(e.message.data(), e.message.size(), digest);
        EXPECT_EQ(hexOf(digest), e.digest) << e.message.size();
    }
}

TEST(SHA256, PiecesAcrossBlockEdgesGiveTheSameDigest) {
    uint8_t digest[CSHA256::kDigestLength];
    // One object serves all messages without a reset call, so finish() must leave it ready for the
    // next message.
    CSHA256 sha;
    for (const auto& e : kExamples) {
        // The sizes lie around the 64-byte block: one short, exact, one over, and 130 for two
        // blocks and 2 bytes more.
        for (size_t piece : {size_t(1), size_t(55), size_t(63), size_t(64), size_t(65), size_t(130)}) {
            // For the empty message this loop never runs, and finish() alone must give the digest
            // of no data.
            for (size_t at = 0; at < e.message.size(); at += piece)
                sha.update(e.message.data() + at, std::min(piece, e.message.size() - at));
            sha.finish(digest);
            EXPECT_EQ(hexOf(digest), e.digest) << e.message.size() << " in pieces of " << piece;
        }
    }
    // Lengths around the padding's edge: 55 bytes fit one block, 56 need two.
    for (size_t length = 50; length < 70; ++length) {
        // The padding takes at least one marker byte and eight length bytes: 55 + 9 = 64.
        const std::string message(length, 'x');
        uint8_t whole[CSHA256::kDigestLength];
        sha256OfBytes(message.data(), message.size(), whole);
        // No stored digests here: feeding single bytes is compared with feeding the whole.
        for (char c : message) sha.update(&c, 1);
        sha.finish(digest);
        EXPECT_EQ(hexOf(digest), hexOf(whole)) << length;
    }
}

TEST(SHA256, HexFormIsExactly64Digits) {
    uint8_t digest[CSHA256::kDigestLength];
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    // Reading accepts capital digits while writing gives small ones, so the round trip ends in the
    // form of the table.
    ASSERT_TRUE(sha256FromHex(upper.c_str(), upper.size(), digest));
    EXPECT_EQ(hexOf(digest), kExamples[0].digest);
    uint8_t kept[CSHA256::kDigestLength];
    std::memcpy(kept, digest, sizeof kept);
    // In turn: a digit short, a digit too many, a wrong last digit, nothing, and a leading space
    // at the right length.
    for (const std::string& bad :
         {upper.substr(0, 63), upper + "0", upper.substr(0, 63) + "g", std::string(), " " + upper.substr(1)}) {
        EXPECT_FALSE(sha256FromHex(bad.c_str(), bad.size(), digest)) << bad;
        // The wrong last digit matters most here: decoding straight into the digest would have
        // replaced 31 bytes before finding it.
        EXPECT_EQ(std::memcmp(digest, kept, sizeof kept), 0) << "left alone";
    }
    EXPECT_FALSE(sha256FromHex(nullptr, 64, digest));
}

}  // namespace
