/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Two helpers make the usual
 * pair of calls, one without a buffer to measure and one to convert, and expect both to report the
 * same length. The tests feed them whole, cut off and malformed text, then call the functions
 * directly for the cases that must fail with 0.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The result is built with an explicit length, so a converted terminator stays part of it and can
// be compared. A count of -1 relies on the terminator that c_str() supplies.
std::u16string toWide(UINT codePage, const std::string& bytes, int count) {
    const int n = MultiByteToWideChar(codePage, 0, bytes.c_str(), count, nullptr, 0);
    std::vector<WCHAR> out(static_cast<size_t>(n) + 1, 0);
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.c_str(), count, out.data(), n), n);
    return std::u16string(out.data(), static_cast<size_t>(n));
}

std::string toUtf8(const std::u16string& units, int count) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, units.c_str(), count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '#');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units.c_str(), count, out.data(), n, nullptr, nullptr), n);
    return out;
}

TEST(Win32Text, MultiByteMeasuresThenConverts) {
    // With -1 the terminator is counted and converted.
    EXPECT_EQ(toWide(CP_ACP, "abc", -1), std::u16string(u"abc", 4));
    EXPECT_EQ(toWide(CP_UTF8, "abc", 2), u"ab");
    EXPECT_EQ(toWide(CP_UTF8, "\xC3\xA4\xE2\x82\xAC", -1), std::u16string(u"\u00E4\u20AC", 3));
    EXPECT_EQ(toWide(CP_UTF8, "\xF0\x9F\x98\x80", 4), u"\U0001F600");  // surrogate pair
    const std::u16string fffd(1, 0xFFFD);
    // The literal is split because b is a hex digit and would otherwise join the \x80 escape.
    EXPECT_EQ(toWide(CP_UTF8,
                     "a\x80"
                     "b",
                     3),
              u"a" + fffd + u"b");
    // These bytes would encode the surrogate U+D800, which UTF-8 forbids, so each byte is replaced
    // on its own. The cut-off but valid start below gives a single U+FFFD.
    EXPECT_EQ(toWide(CP_UTF8, "\xED\xA0\x80", 3), fffd + fffd + fffd);
    EXPECT_EQ(toWide(CP_UTF8, "\xE2\x82", 2), fffd);
}

TEST(Win32Text, WideCharMeasuresThenConverts) {
    EXPECT_EQ(toUtf8(u"\u00E4", -1), std::string("\xC3\xA4\0", 3));
    // Three units go in, a surrogate pair and x, and 4 + 1 = 5 bytes come out.
    EXPECT_EQ(toUtf8(u"\U0001F600x", 3), "\xF0\x9F\x98\x80x");
    // Unpaired surrogates become U+FFFD.
    const std::u16string lone{u'a', static_cast<char16_t>(0xD800), u'b', static_cast<char16_t>(0xDC00)};
    EXPECT_EQ(toUtf8(lone, 4),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(Win32Text, RefusesWhatItCannotDo) {
    WCHAR small[2] = {0x1234, 0x1234};
    SetLastError(0);
    // Four units are needed with the terminator and only two are offered.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[0], 0x1234);  // nothing written
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    char bytes[2] = {'#', '#'};
    // The euro sign takes three bytes and the terminator one, so two are too few.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(bytes[0], '#');
    const char16_t lone[] = {0xDC00, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
}

}  // namespace
