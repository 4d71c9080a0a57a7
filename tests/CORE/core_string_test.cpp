/*
 * Checks the fixed-capacity string class, the tokenizer and the free functions for comparing,
 * shortening, replacing and parsing text. Many cases fix exact results, including return values
 * and unusual orderings, so a change in an algorithm shows even where the new result looks
 * sensible. Several operations come in a std::string form and a char buffer form; the buffer tests
 * put marks behind the usable bytes to catch writes past them. The tests are independent, but
 * inside one the same object often passes through a chain of calls.
 */
#include "CORE/CoreString.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CoreCString, AssignCutsToCapacityAndTerminates) {
    Core::CStringBufferd<64> s;
    EXPECT_STREQ(s.getBuffer(), "");
    const std::string hundred(100, 'x');
    s.assign(hundred.c_str());
    // A capacity of 64 counts the terminator: 100 characters are cut to 63.
    EXPECT_EQ(std::strlen(s.getBuffer()), 63u);
    EXPECT_EQ(s.getBuffer()[63], '\0');

    const std::string full(63, 'y');
    s.assign(full.c_str());
    EXPECT_EQ(std::string(s.getBuffer()), full);

    // A shorter text clears the bytes behind it.
    s.assign("ab");
    for (int i = 2; i < 64; ++i) ASSERT_EQ(s.getBuffer()[i], '\0') << i;
}

TEST(CoreCString, CopyToWritesCapacityMinusOneBytes) {
    Core::CStringBufferd<64> s;
    const std::string full(63, 'z');
    s.assign(full.c_str());
    // Larger than the capacity, so that the marks show where the copying ends.
    char out[80];
    std::memset(out, '#', sizeof out);
    // A full text arrives without terminator, so the receiver must supply one. Shorter texts such
    // as abc below end at the zero bytes copied along behind them.
    s.copyTo(out);
    EXPECT_EQ(std::string(out, 63), full);
    EXPECT_EQ(out[63], '#');  // no terminator

    s.assign("abc");
    std::memset(out, '#', sizeof out);
    s.copyTo(out);
    EXPECT_STREQ(out, "abc");
    for (int i = 3; i < 63; ++i) ASSERT_EQ(out[i], '\0') << i;
    EXPECT_EQ(out[63], '#');
}

TEST(CoreCString, CompareCoversOnlyTheCapacity) {
    Core::CStringBufferd<4> s;
    s.assign("abcdef");
    EXPECT_STREQ(s.getBuffer(), "abc");
    // Four bytes hold three characters, and the comparison stops after three as well. The fourth
    // byte would set the stored terminator against x and give a difference.
    EXPECT_EQ(s.compare("abcxyz"), 0);
    EXPECT_EQ(s.compare("abc"), 0);
    EXPECT_LT(s.compare("abd"), 0);
    EXPECT_GT(s.compare("ab"), 0);
}

TEST(CoreCString, CaseShortenAndCopyOfBufferdString) {
    Core::CStringBufferd<32> s;
    s.assign("Gain 1\xE4");
    s.toUpper();
    EXPECT_STREQ(s.getBuffer(), "GAIN 1\xE4");
    s.toLower();
    EXPECT_STREQ(s.getBuffer(), "gain 1\xE4");

    s.assign("Limiter Release");
    s.shorten(8);
    EXPECT_STREQ(s.getBuffer(), "LmtrRlas");

    // A copy owns its own buffer.
    Core::CStringBufferd<32> copy(s);
    s.assign("other");
    EXPECT_STREQ(copy.getBuffer(), "LmtrRlas");
    copy = s;
    EXPECT_STREQ(copy.getBuffer(), "other");
    EXPECT_NE(copy.getBuffer(), s.getBuffer());
}

TEST(CoreCString, ReplaceCutsAtCapacity) {
    Core::CStringBufferd<8> s;
    s.assign("a b c");
    // The result has 7 characters, the longest that 8 bytes can hold.
    s.replace(" ", "__");
    EXPECT_STREQ(s.getBuffer(), "a__b__c");
    s.replace("_", "xyz");  // "axyzxyzbxyzxyzc" cut to 7 bytes
    EXPECT_STREQ(s.getBuffer(), "axyzxyz");
    // An empty searched text changes nothing, and neither does a replacement that contains the
    // searched text, as in the next call.
    s.replace("", "q");
    EXPECT_STREQ(s.getBuffer(), "axyzxyz");
    s.replace("x", "xx");  // replacement holds the searched text
    EXPECT_STREQ(s.getBuffer(), "axyzxyz");
    s.assign("aaab");
    // The ab at index 2 becomes bba, giving aabba. This forms a new ab at index 1, which is not
    // replaced again.
    s.replace("ab", "bba");
    EXPECT_STREQ(s.getBuffer(), "aabba");
}

TEST(CoreString, ShortenStringTable) {
    struct Case {
        const char* text;
        int32_t maximum;
        const char* expected;
    };
    // The results follow from one walk from left to right that stops once the text is short
    // enough. At each position the removable characters are tried in order, and a character moving
    // in meets only the rest of them. In Release the second e goes and a moves in, but a has
    // already been tried, so it stays and the last e goes: Rlas. In aeiou the letters a, e and i
    // all go at position 0. Capitals stay, and a negative maximum changes nothing.
    const Case cases[] = {
        {"Input Gain", 8, "InptGain"},
        {"Output Gain", 8, "OtptGain"},
        {"Limiter Release", 12, "Lmtr Release"},
        {"Limiter Release", 8, "LmtrRlas"},
        {"aeiou", 2, "ou"},
        {"Bypass", 4, "Bypss"},
        {"Limiter Release", -1, "Limiter Release"},
        {"Limiter Release", -100, "Limiter Release"},
        {"", 0, ""},
        {"GAIN-12DB!", 2, "GAIN-12DB!"},
        {"M\xFC"
         "de \xE4\xF6",
         3, "Md "},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        shortenString(text, c.maximum);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.maximum;
    }
    // The buffer form uses " aeiou" only: the Latin-1 bytes stay.
    char buffer[16] =
        "M\xFC"
        "de \xE4\xF6";
    shortenBuffer(buffer, 3);
    // The literals are split behind \xFC because d is a hexadecimal digit and would be read as
    // part of the escape.
    EXPECT_STREQ(buffer,
                 "M\xFC"
                 "d \xE4\xF6");
    char empty[4] = "";
    shortenBuffer(empty, 0);
    EXPECT_STREQ(empty, "");
}

TEST(CoreString, Tokenizer) {
    CStringTokenizer t("a,,b");
    std::vector<std::string> tokens;
    while (t.next(t.position, ",")) tokens.push_back(t.token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b"}));
    // The end of the text counts like a delimiter: the last token ends at 4 and the position moves
    // one past it. A position beyond the length makes the next call fail.
    EXPECT_EQ(t.position, 5u);
    EXPECT_EQ(t.token, "b");  // left as it was by the failing call

    CStringTokenizer spaces("one two;three");
    ASSERT_TRUE(spaces.next(0, " ;"));
    EXPECT_EQ(spaces.token, "one");
    ASSERT_TRUE(spaces.next(spaces.position, " ;"));
    EXPECT_EQ(spaces.token, "two");
    // With no delimiters the token is the whole rest of the text.
    ASSERT_TRUE(spaces.next(spaces.position, ""));
    EXPECT_EQ(spaces.token, "three");
    EXPECT_FALSE(spaces.next(100, " "));
}

TEST(CoreString, NaturalCompareGivesExactlyMinusOneZeroOne) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs compare by value, so 9 is below 10, and 010 equals 10. Leading zeros make no
    // difference between two runs, yet x00 is greater than x, which has no number there. Other
    // characters compare by byte, which puts A before a.
    const Case cases[] = {
        {"x9", "x10", -1}, {"x10", "x9", 1},   {"x010", "x10", 0}, {"", "", 0},
        {"", "a", -1},     {"a", "", 1},       {"b", "a", 1},      {"x00", "x", 1},
        {"x0", "x00", 0},  {"abc", "abd", -1}, {"a2b", "a2c", -1}, {"A1", "a1", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(naturalCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(naturalCompareNoCase("A1", "a1"), 0);
    EXPECT_EQ(naturalCompareNoCase("File9", "file10"), -1);
    EXPECT_EQ(naturalCompareNoCase("zz", "ZA"), 1);
}

TEST(CoreString, CompareNumericWalk) {
    // Equal characters are passed over first and numbers are read from the first difference on.
    // a100 and a19 differ at 00 and 9, so 0 is compared with 9; x9 and x10 differ at 9 and 10.
    EXPECT_LT(compareNumeric("a100", "a19"), 0);
    EXPECT_LT(compareNumeric("x9", "x10"), 0);
    EXPECT_EQ(compareNumeric("x010", "x10"), 0);
    EXPECT_EQ(compareNumeric("abc", "abc"), 0);
    EXPECT_EQ(compareNumeric("ab", "abc"), -1);
    EXPECT_EQ(compareNumeric("abc", "ab"), 1);
    // Where letters differ, the result is the difference of the two bytes; where one text ends
    // early, it is -1 or 1.
    EXPECT_EQ(compareNumeric("abc", "abd"), 'c' - 'd');
    EXPECT_EQ(compareNumeric(std::string("item12b"), std::string("item12a")), 1);
    EXPECT_NE(compareNumeric("Ab", "ab"), 0);
    EXPECT_EQ(compareNumericNoCase("Ab7", "aB7"), 0);
    EXPECT_LT(compareNumericNoCase(std::string("Track2"), std::string("track10")), 0);
    const char r1[] = "v12x", r2[] = "v12y";
    // The ends are exclusive: three characters, v12, are compared on both sides.
    EXPECT_EQ(compareNumeric(r1, r1 + 3, r2, r2 + 3), 0);  // ranges end before the difference
}

TEST(CoreString, CompareTextAndOrdering) {
    // The walk ends with the first text, so a first text that is a prefix of the second counts as
    // equal. The order of the arguments therefore matters: with abc first, c is set against the
    // terminator and the result is the code of c.
    EXPECT_EQ(compareText("", "abc"), 0);
    EXPECT_EQ(compareText("ab", "abc"), 0);
    EXPECT_EQ(compareText("abc", "abc"), 0);
    EXPECT_EQ(compareText("abc", nullptr), 0);
    EXPECT_EQ(compareText("abc", "ab"), 'c');
    EXPECT_EQ(compareText("abd", "abc"), 1);
    // Bytes count as signed: E4 is -28, and -28 - 97 gives -125, so the letter sorts before a.
    EXPECT_EQ(compareText("\xE4", "a"), static_cast<signed char>('\xE4') - 'a');
    EXPECT_TRUE(isGreaterThan("abd", "abc"));
    EXPECT_FALSE(isGreaterThan("ab", "abc"));
    EXPECT_TRUE(isLessThan("abc", "abd"));
    EXPECT_FALSE(isLessThan("abc", "abc"));

    EXPECT_EQ(compareNoCase("Hello", "hELLO"), 0);
    // Unlike compareText, a shorter text sorts before a longer one that begins with it.
    EXPECT_LT(compareNoCase("abc", "ABCD"), 0);
    EXPECT_GT(compareNoCase("b", "A"), 0);
    // The third argument limits the comparison: x and y differ at the fourth character, which a
    // limit of 3 leaves out.
    EXPECT_EQ(compareNoCase("ABCx", "abcy", 3), 0);
    EXPECT_NE(compareNoCase("ABCx", "abcy", 4), 0);
}

TEST(CoreString, CaseCopies) {
    const std::string text = "Mix 50% \xE4";
    EXPECT_EQ(toUpperCopy(text), "MIX 50% \xE4");
    EXPECT_EQ(toLowerCopy(text), "mix 50% \xE4");
    EXPECT_EQ(text, "Mix 50% \xE4");
    EXPECT_EQ(toUpperCopy(std::string("abc")), "ABC");
    EXPECT_EQ(toLowerCopy(std::string("ABC")), "abc");
}

TEST(CoreString, ReplaceAll) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // Only a shorter replacement makes the search start over: aab becomes ab and then b. With
    // equal lengths the search goes on behind the replacement: abab becomes baab and then baba. A
    // restart would find the ab in the middle and give bbaa.
    const Case cases[] = {
        {"Tarnwick Glaciate FX", " ", "_", "Tarnwick_Glaciate_FX"},
        {"a    b  c", "  ", " ", "a b c"},  // every search restarts at the start
        {"aab", "ab", "b", "b"},            // a replacement can form a new occurrence
        {"same", "m", "m", "same"},         // equal texts
        {"same", "", "x", "same"},          // empty searched text
        {"same", "a", "aa", "same"},        // replacement holds the searched text
        {"", "a", "b", ""},
        {"abcabc", "abc", "", ""},
        // A longer replacement is not searched again, even where it would
        // form a new occurrence with the text before it.
        {"aab", "ab", "bba", "abba"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "ab", "bba", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabba"},
        {"abab", "ab", "ba", "baba"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from << " -> " << c.to;
    }
}

TEST(CoreString, ReplaceInBufferNeverWritesPastTheBuffer) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "a-b");
    // A size of 8 leaves room for 7 characters: the a, six of the twelve plus signs and the
    // terminator. The four marks behind them must survive.
    replaceInBuffer(buffer, "-", "++++++++++++", 8);
    EXPECT_STREQ(buffer, "a++++++");
    for (size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;

    // Without a size the result may not grow past the old text.
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "a-b");
    replaceInBuffer(buffer, "-", "==", 0);
    // The old text has 3 characters and so has the result; the b is pushed out.
    EXPECT_STREQ(buffer, "a==");
    EXPECT_EQ(buffer[4], '#');

    std::strcpy(buffer, "x--y");
    replaceInBuffer(buffer, "--", "-", sizeof buffer);
    EXPECT_STREQ(buffer, "x-y");

    // A growing pair on a long text: the result is cut to the buffer.
    std::string text(60, 'a');
    text += 'b';
    std::vector<char> big(text.begin(), text.end());
    big.push_back(0);
    // The given size holds even where it is smaller than the old text: of 61 characters, 7 remain.
    replaceInBuffer(big.data(), "ab", "bba", 8);
    EXPECT_STREQ(big.data(), "aaaaaaa");
    std::strcpy(buffer, "aab-ab");
    // The full result would be abba-bba; a size of 7 keeps six characters of it.
    replaceInBuffer(buffer, "ab", "bba", 7);
    EXPECT_STREQ(buffer, "abba-b");
}

TEST(CoreString, ReplaceCharAndRemoveChars) {
    std::string s = "a.b.c";
    replaceChar(s, '.', '/');
    EXPECT_EQ(s, "a/b/c");
    char b[] = "a.b.c";
    replaceChar(b, '.', '\\');
    EXPECT_STREQ(b, "a\\b\\c");

    struct Case {
        const char* text;
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        {"aab", "ab", "a"},  // the moved-in a meets only the set bytes after a
        {"a b c", " ", "abc"}, {"hello", "", "hello"},
        {"bbb", "b", "b"},  // each position is tested once: the b moving into it stays
        {"xyz", "q", "xyz"},
    };
    // The string and the buffer form run on the same rows and must agree.
    for (const Case& c : cases) {
        std::string text = c.text;
        removeChars(text, c.set);
        EXPECT_EQ(text, c.expected) << c.text << " - " << c.set;
        char buffer[16];
        std::strcpy(buffer, c.text);
        removeChars(buffer, c.set);
        EXPECT_STREQ(buffer, c.expected) << c.text << " - " << c.set;
    }
}

TEST(CoreString, SearchParseAndLookup) {
    EXPECT_TRUE(containsText("", ""));
    EXPECT_TRUE(containsText("abc", ""));
    EXPECT_FALSE(containsText("", "a"));
    EXPECT_TRUE(containsText("abc", "bc"));
    EXPECT_FALSE(containsText("abc", "cb"));

    EXPECT_EQ(parseDecimal("12ab"), 12);
    // Reading stops at the first character that is no digit. A sign or a leading space is such a
    // character, so nothing is read and the value is 0.
    EXPECT_EQ(parseDecimal("-12"), 0);
    EXPECT_EQ(parseDecimal(" 12"), 0);
    EXPECT_EQ(parseDecimal(""), 0);
    EXPECT_EQ(parseDecimal("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseDecimal("18446744073709551617"), 1);  // wraps modulo 2^64

    const char* names[] = {"Off", "Slow", "Fast"};
    EXPECT_EQ(indexOfName("Fast", names, 3), 2);
    EXPECT_EQ(indexOfName("fast", names, 3), -1);
    // The count limits the search, so Fast at index 2 is not seen among two names. Counts of 0 and
    // below find nothing.
    EXPECT_EQ(indexOfName("Fast", names, 2), -1);
    EXPECT_EQ(indexOfName("Off", names, 0), -1);
    EXPECT_EQ(indexOfName("Off", names, -1), -1);
}

TEST(CoreString, MakeFormattedString) {
    const char* empty = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    EXPECT_EQ(makeFormattedString(empty), "");  // a format that is no literal
#pragma GCC diagnostic pop
    EXPECT_EQ(makeFormattedString("%s", ""), "");
    EXPECT_EQ(makeFormattedString("%d-%s", 42, "x"), "42-x");
    const std::string big(50000, 'q');
    EXPECT_EQ(makeFormattedString("<%s>", big.c_str()), "<" + big + ">");
}

}  // namespace
