/*
 * Checks the conversions between UTF-8 and 16-bit text in both directions against the exact units
 * or bytes expected. Most cases go through converted, which lets utf8ToWide allocate the result,
 * copies it and hands it back to freeConvertedText. Other cases pass their own buffer, which the
 * converter fills and returns, so nothing is freed there.
 */
#include "CORE/CoreTextConversion.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::u16string converted(const char* text) {
    WCHAR* w = utf8ToWide(text);
    std::u16string result(w);
    freeConvertedText(w);
    return result;
}

TEST(CoreTextConversion, DecoderTable) {
    struct Case {
        const char* utf8;
        std::u16string expected;
    };
    // In the row with 0xE9, that byte reads as a three-byte lead and takes the next two bytes
    // unchecked: 9 << 12 is 0x9000, the space gives 0x20 << 6 = 0x800 and the 'a' gives 0x61 &
    // 0x3F = 0x21, together 0x9821.
    const Case cases[] = {
        {"\xC3\xA4", u"\u00E4"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\uF600"},              // low 16 bits, no surrogate pair
        {"\xED\xA0\x80", std::u16string(1, 0xD800)},  // encoded surrogate passes through
        {"Caf\xE9 au lait", std::u16string{u'C', u'a', u'f', 0x9821, u'u', u' ', u'l', u'a', u'i', u't'}},
        {"\xC0\xB1", u"1"},  // overlong forms are accepted
        {"x\xC3\xA4y", u"x\u00E4y"},
    };
    for (const Case& c : cases) EXPECT_EQ(converted(c.utf8), c.expected) << c.utf8;
}

TEST(CoreTextConversion, MalformedBytesBecomeReplacementsAndDecodingGoesOn) {
    const std::u16string fffd(1, 0xFFFD);
    struct Case {
        const char* utf8;
        std::u16string expected;
    };
    // A rejected byte yields one 0xFFFD and decoding resumes at the very next byte, so E0 80 80,
    // whose value would be zero, gives three replacements.
    const Case cases[] = {
        {"\x80z", fffd + u"z"},  // stray continuation byte
        {"a\xBF\xBF", u"a" + fffd + fffd},
        {"\xC0\x80q", fffd + fffd + u"q"},  // overlong NUL
        {"\xE0\x80\x80", fffd + fffd + fffd},
        {"ok\xE2\x82", u"ok" + fffd + fffd},  // sequence cut by the terminator
        {"\xF0z", fffd + u"z"},
        {"\xFF", fffd},
    };
    for (const Case& c : cases) EXPECT_EQ(converted(c.utf8), c.expected) << c.utf8;
}

TEST(CoreTextConversion, CallerBufferOfOneUnitPerByteIsEnough) {
    const char* texts[] = {"\xC3\xA4\xC3\xA4", "\x80\x80\x80", "\xC0\x80\xC0\x80", "\xE2\x82", "\xFF\xFF"};
    for (const char* text : texts) {
        const size_t length = std::strlen(text);
        // Eight spare units with a known pattern show any write past the end.
        std::vector<WCHAR> buffer(length + 8, 0x5555);
        EXPECT_EQ(utf8ToWide(text, buffer.data()), buffer.data());
        const size_t units = std::u16string(buffer.data()).size();
        EXPECT_LE(units, length) << text;
        // Index length may hold the terminator, so the untouched range starts one after it.
        for (size_t i = length + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5555) << text << " at " << i;
    }
}

TEST(CoreTextConversion, PlainTextThroughTheSystemCodePage) {
    EXPECT_EQ(converted("Input Gain 12%"), u"Input Gain 12%");
    EXPECT_EQ(converted(""), u"");

    // A byte count converts that many bytes and does not terminate.
    WCHAR buffer[8];
    // The fill would reveal a terminator written at index 3.
    for (WCHAR& w : buffer) w = 0x7777;
    utf8ToWide("abcdef", buffer, 3);
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_EQ(buffer[2], u'c');
    EXPECT_EQ(buffer[3], 0x7777);

    // An allocated result is terminated even then.
    WCHAR* w = utf8ToWide("abcdef", nullptr, 3);
    EXPECT_EQ(std::u16string(w), u"abc");
    freeConvertedText(w);
}

TEST(CoreTextConversion, WideToUtf8) {
    char* empty = wideToUtf8(u"");
    EXPECT_STREQ(empty, "");
    freeConvertedText(empty);

    char* text = wideToUtf8(u"Gr\u00FC\u00DFe \u20AC \U0001F600");
    EXPECT_STREQ(text,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e \xE2\x82\xAC \xF0\x9F\x98\x80");
    freeConvertedText(text);

    char buffer[16];
    EXPECT_EQ(wideToUtf8(u"\u00E4b", buffer), buffer);
    EXPECT_STREQ(buffer,
                 "\xC3\xA4"
                 "b");

    // Valid text of up to three bytes per character survives the round trip.
    const char* original = "Caf\xC3\xA9 \xE2\x82\xAC 100";
    // Four-byte characters are left out because utf8ToWide keeps only the low 16 bits: U+1F600
    // would come back as U+F600.
    WCHAR* wide = utf8ToWide(original);
    char* back = wideToUtf8(wide);
    EXPECT_STREQ(back, original);
    freeConvertedText(wide);
    freeConvertedText(back);
}

}  // namespace
