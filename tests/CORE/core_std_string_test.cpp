/*
 * Checks the std::string helpers at the byte level: comparing, formatting, case, removal, MD5 text
 * and work on lists of strings. Two rules recur: a NUL inside a string ends its text for the
 * comparing, copying and hashing helpers, and case mapping leaves bytes above 0x7F as they are.
 * The tests share no state. Within a test, however, the statements often build on each other,
 * since the helpers change their argument in place and a StringListCursor remembers where its last
 * search stopped.
 */
#include "CORE/CoreStdString.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(CoreStdString, EmbeddedNulEndsTheText) {
    // The explicit length keeps the NUL and the c in the string; without it the constructor would
    // stop after ab.
    const std::string abNulC("ab\0c", 4);
    EXPECT_TRUE(stringEquals("ab", abNulC));
    EXPECT_FALSE(stringEquals("ab", "abc"));
    EXPECT_TRUE(stringEqualsText(abNulC, "ab"));
    EXPECT_FALSE(stringEqualsText("ab", "aB"));
    EXPECT_FALSE(stringEqualsText("ab", nullptr));
    EXPECT_EQ(copyString(std::string("x\0y", 3)), "x");
    EXPECT_EQ(copyString("whole"), "whole");
}

TEST(CoreStdString, Formatting) {
    EXPECT_EQ(formatString("%s", ""), "");
    std::string target = "keep";
    appendFormat(target, "%s", "");
    EXPECT_EQ(target, "keep");
    appendFormat(target, " %d/%.1f", 7, 2.5);
    EXPECT_EQ(target, "keep 7/2.5");
    EXPECT_EQ(formatString("%s_support_%s.txt", "Glaciate", "2026_12_18"), "Glaciate_support_2026_12_18.txt");

    // Results longer than the 32000-byte buffer are kept whole.
    for (size_t length : {31999u, 32000u, 40000u}) {
        // The lengths straddle the buffer: 31999 characters and the terminator just fill it, and
        // 32000 is the first length that does not fit.
        const std::string big(length, 'w');
        EXPECT_EQ(formatString("%s", big.c_str()), big) << length;
        std::string appended = "<";
        appendFormat(appended, "%s>", big.c_str());
        EXPECT_EQ(appended, "<" + big + ">") << length;
    }
}

TEST(CoreStdString, CaseAndEndings) {
    std::string s = "Mix\xE4\xFF z";
    toUpperCase(s);
    EXPECT_EQ(s, "MIX\xE4\xFF Z");
    toLowerCase(s);
    EXPECT_EQ(s, "mix\xE4\xFF z");

    // The string's terminator must not count as its last character.
    EXPECT_FALSE(endsWithChar("", '\0'));
    EXPECT_FALSE(endsWithChar("", '/'));
    EXPECT_TRUE(endsWithChar("dir/", '/'));
    EXPECT_FALSE(endsWithChar("dir/x", '/'));
}

TEST(CoreStdString, RemovingBytes) {
    struct Case {
        const char* text;
        char c;
        const char* expected;
    };
    const Case cases[] = {{"a b  c", ' ', "abc"}, {"abc", ' ', "abc"}, {"   ", ' ', ""}, {"", 'x', ""}};
    for (const Case& c : cases) {
        std::string s = c.text;
        removeCharacter(s, c.c);
        EXPECT_EQ(s, c.expected) << c.text;
    }
    std::string p = "Parameter";
    removeVowels(p);
    EXPECT_EQ(p, "Prmtr");
    // Capital vowels stay, whereas the Latin-1 bytes FC, E4 and F6 further down are removed like
    // small vowels.
    std::string upper = "AEIOU";
    removeVowels(upper);
    EXPECT_EQ(upper, "AEIOU");
    std::string latin = "M\xFCnze \xE4\xF6x";
    removeVowels(latin);
    EXPECT_EQ(latin, "Mnz x");
}

TEST(CoreStdString, Md5OfStringStopsAtNul) {
    // 32 digits and the terminator take 33 bytes; the last byte is a guard that must keep its
    // mark.
    char out[34];
    std::memset(out, '#', sizeof out);
    md5HexOfString(std::string("abc\0def", 7), out);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(out[33], '#');
    md5HexOfString("", out);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CoreStdString, ListBuilding) {
    // A null entry becomes an empty string instead of being skipped, so later entries keep their
    // index.
    const char* texts[] = {"one", nullptr, "three"};
    EXPECT_EQ(stringsToVector(texts, 3), (Strings{"one", "", "three"}));
    EXPECT_TRUE(stringsToVector(texts, 0).empty());
    EXPECT_TRUE(stringsToVector(texts, -2).empty());

    Strings list;
    // Without further arguments the line is stored as it is, so percent signs in a path do no
    // harm.
    appendFormattedLine(list, "C:/100% sure/%s.wav");
    EXPECT_EQ(list, (Strings{"C:/100% sure/%s.wav"}));
}

TEST(CoreStdString, CursorFindsExactOrContaining) {
    const Strings list = {"alpha", "beta", "alphabet"};
    // Stale values show that a failing search overwrites its outputs, with an empty text and -1.
    std::string found = "stale";
    int32_t index = 99;

    StringListCursor exact(list, "alpha");
    ASSERT_TRUE(exact.findNext(&found, &index, true));
    EXPECT_EQ(found, "alpha");
    EXPECT_EQ(index, 0);
    // The cursor goes on behind its last hit; alphabet contains the text but is not equal to it.
    EXPECT_FALSE(exact.findNext(&found, &index, true));
    EXPECT_EQ(found, "");
    EXPECT_EQ(index, -1);

    StringListCursor part(list, "alpha");
    ASSERT_TRUE(part.findNext(&found, &index, false));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(part.findNext(&found, &index, false));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(found, "alphabet");
    EXPECT_FALSE(part.findNext(nullptr, nullptr, false));

    // The empty text is contained in any entry, so the first one is found.
    StringListCursor any(list, "");
    EXPECT_TRUE(any.findNext(nullptr, &index, false));
    EXPECT_EQ(index, 0);
    StringListCursor longer(list, "alphabets");
    EXPECT_FALSE(longer.findNext(nullptr, &index, false));
}

TEST(CoreStdString, RemovingFromLists) {
    Strings list = {"a", "b", "a"};
    removeFirstMatch(list, "a");
    EXPECT_EQ(list, (Strings{"b", "a"}));
    removeFirstMatch(list, std::string("a"));
    EXPECT_EQ(list, (Strings{"b"}));
    removeFirstMatch(list, "zz");
    EXPECT_EQ(list, (Strings{"b"}));

    list = {"x", "y", "z"};
    eraseStringAt(list, 1);
    EXPECT_EQ(list, (Strings{"x", "z"}));
    // Two entries are left, so 2 is one past the end; it is ignored just like -1.
    eraseStringAt(list, 2);
    eraseStringAt(list, -1);
    EXPECT_EQ(list, (Strings{"x", "z"}));
}

}  // namespace
