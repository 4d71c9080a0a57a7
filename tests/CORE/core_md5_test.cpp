// Both MD5 units linked into one program, checked by the same cases.
#include "CORE/mMD5.h"
#include "SDKs/Sonark/sonark_md5.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// Gives the global MD5 functions the names the typed tests call, so one test body serves both
// units.
struct CoreUnit {
    using Context = ::CMD5;
    // As a regular expression this matches the text "..\mMD5", the source path expected in the
    // assertion message.
    static constexpr const char* sourcePattern = "\\.\\.\\\\mMD5";
    static char* hexOfText(const char* t) { return ::md5HexOfText(t); }
    static char* hexOfFile(const char* p) { return ::md5HexOfFile(p); }
    static void hexOfTextInto(const char* t, char* out) { ::md5HexOfTextInto(t, out); }
    static void ofText(const char* t, uint8_t* out) { ::md5OfText(t, out); }
    static char* digestToHex(const uint8_t* d) { return ::md5DigestToHex(d); }
};

// The same names, bound to the functions in the Sonark namespace. Its source pattern differs, so
// the death test also shows which unit stopped.
struct SonarkUnit {
    using Context = Sonark::CMD5;
    static constexpr const char* sourcePattern = "\\.\\.\\\\SDKs\\\\Sonark\\\\sonark_md5";
    static char* hexOfText(const char* t) { return Sonark::md5HexOfText(t); }
    static char* hexOfFile(const char* p) { return Sonark::md5HexOfFile(p); }
    static void hexOfTextInto(const char* t, char* out) { Sonark::md5HexOfTextInto(t, out); }
    static void ofText(const char* t, uint8_t* out) { Sonark::md5OfText(t, out); }
    static char* digestToHex(const uint8_t* d) { return Sonark::md5DigestToHex(d); }
};

template <class Unit>
std::string hexOf(const std::string& text) {
    char* hex = Unit::hexOfText(text.c_str());
    // A std::string must not be built from null; the placeholder turns a null result into a failed
    // comparison instead of a crash.
    std::string result = hex ? hex : "(null)";
    std::free(hex);
    return result;
}

// Valid only after finalize, which fills the digest. The hex text is allocated for the caller and
// freed here once copied.
template <class Unit>
std::string hexOfContext(typename Unit::Context& context) {
    char* hex = Unit::digestToHex(context.digest);
    std::string result = hex;
    std::free(hex);
    return result;
}

// The lengths around 56 matter because padding adds at least one byte and eight length bytes: 55 +
// 1 + 8 = 64 just fills a block, while 56 bytes need a second one.
struct Known {
    std::string message;
    const char* digest;
};

// The RFC 1321 test suite, and messages at the padding boundaries.
const Known kKnown[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
};

// Holds nothing itself; it carries the type parameter, so each test below runs once per unit.
template <class Unit>
class MD5Units : public ::testing::Test {};
using Units = ::testing::Types<CoreUnit, SonarkUnit>;
TYPED_TEST_SUITE(MD5Units, Units);

TYPED_TEST(MD5Units, KnownDigestsWholeAndByteByByte) {
    for (const Known& k : kKnown) {
        EXPECT_EQ(hexOf<TypeParam>(k.message), k.digest) << k.message.size() << " bytes";

        typename TypeParam::Context whole;
        whole.update(reinterpret_cast<const uint8_t*>(k.message.data()), static_cast<uint32_t>(k.message.size()));
        whole.finalize();
        EXPECT_EQ(hexOfContext<TypeParam>(whole), k.digest) << k.message.size() << " bytes whole";

        // Single bytes make the context carry a partly filled block from call to call, which one
        // large update hardly tests. A new context is needed because finalize clears the old one.
        typename TypeParam::Context bytewise;
        for (char c : k.message) {
            const uint8_t b = static_cast<uint8_t>(c);
            bytewise.update(&b, 1);
        }
        bytewise.finalize();
        EXPECT_EQ(hexOfContext<TypeParam>(bytewise), k.digest) << k.message.size() << " bytes one by one";
    }
}

TYPED_TEST(MD5Units, FinalizeClearsTheContextAndKeepsTheDigest) {
    typename TypeParam::Context context;
    const uint8_t abc[] = {'a', 'b', 'c'};
    context.update(abc, 3);
    context.finalize();
    // State, bit count and buffer are wiped, so nothing of the message stays behind in them. The
    // digest is a separate field and must survive, as the last check shows.
    for (uint32_t w : context.state) EXPECT_EQ(w, 0u);
    EXPECT_EQ(context.count[0], 0u);
    EXPECT_EQ(context.count[1], 0u);
    // ASSERT stops at the first byte that is not zero instead of reporting each one.
    for (uint8_t b : context.buffer) ASSERT_EQ(b, 0u);
    EXPECT_EQ(hexOfContext<TypeParam>(context), "900150983cd24fb0d6963f7d28e17f72");
}

TYPED_TEST(MD5Units, TextFormsAgree) {
    // Bytes of 0x80 and above are digested as they are ("\xE4" is one byte).
    uint8_t digest[16];
    // Where char is signed this byte is -28; the digest must match the one made from the unsigned
    // value 0xE4.
    TypeParam::ofText("\xE4", digest);
    typename TypeParam::Context context;
    const uint8_t e4 = 0xE4;
    context.update(&e4, 1);
    context.finalize();
    EXPECT_EQ(0, std::memcmp(digest, context.digest, 16));

    char into[33];
    // With the array filled, the terminator after the 32 digits can come only from the function.
    std::memset(into, '#', sizeof into);
    TypeParam::hexOfTextInto("abc", into);
    EXPECT_STREQ(into, "900150983cd24fb0d6963f7d28e17f72");
}

TYPED_TEST(MD5Units, Files) {
    qor_test::TempHome home;
    const std::string empty = home.writeFile("empty.bin", "").string();
    const std::string abc = home.writeFile("abc.bin", "abc").string();
    // Two whole read blocks of 1024 bytes and a short last one.
    std::string longText;
    // 300 * 10 = 3000 bytes, which is 2 * 1024 + 952.
    for (int i = 0; i < 300; ++i) longText += "1234567890";
    const std::string digits = home.writeFile("digits.bin", longText).string();

    char* hex = TypeParam::hexOfFile(empty.c_str());
    // Stops before the comparison when the file could not be read. A returned text belongs to the
    // caller, who frees it.
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
    std::free(hex);
    hex = TypeParam::hexOfFile(abc.c_str());
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    std::free(hex);
    hex = TypeParam::hexOfFile(digits.c_str());
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex, "fdc8496d732a7024119a6beeb30ee202");
    std::free(hex);
    // A missing file gives null, unlike an empty file, which has a digest of its own.
    EXPECT_EQ(TypeParam::hexOfFile((home.root() / "missing.bin").c_str()), nullptr);
}

TYPED_TEST(MD5Units, LengthNotAMultipleOfFourStops) {
    // This style starts the test program afresh for each death check instead of going on from a
    // bare fork, which is slower but works with other threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t out[8];
    const uint32_t words[2] = {1, 2};
    // The message must name the failed condition first and the source path after it.
    const std::string pattern = std::string("nLength % 4 == 0.*") + TypeParam::sourcePattern;
    // Six bytes are one word and a half. The call dies in a child process, so the test goes on to
    // check decode as well.
    EXPECT_DEATH(TypeParam::Context::encode(out, words, 6), pattern);
    uint32_t decoded[2];
    EXPECT_DEATH(TypeParam::Context::decode(decoded, out, 6), pattern);
}

}  // namespace
