/*
 * Checks the tables of musical note lengths and the functions that search and convert them. A list
 * is built from bar lengths and a mask of kinds, one group per kind in the order straight,
 * triplet, dotted, so an index stands for both a length and a kind. The other tests use the
 * ready-made lists to turn an index and a tempo into a time, and a rate or a name back into an
 * index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/NoteValues.h"

namespace {
std::vector<std::string> texts(const NoteValueList& list) {
    std::vector<std::string> t;
    for (const NoteValueEntry& e : list) t.emplace_back(e.text);
    return t;
}

TEST(NoteValues, ModuleListsHaveTheirEntriesInOrder) {
    const std::vector<std::string> glaciate = {
        "1/16",  "1/8",  "1/4",  "1/2",  "1 Bar",  "2 Bars",  "4 Bars",  "8 Bars",  "16 Bars",  "24 Bars",  "32 Bars",
        "1/16T", "1/8T", "1/4T", "1/2T", "1T Bar", "2T Bars", "4T Bars", "8T Bars", "16T Bars", "24T Bars", "32T Bars",
        "1/16D", "1/8D", "1/4D", "1/2D", "1D Bar", "2D Bars", "4D Bars", "8D Bars", "16D Bars", "24D Bars", "32D Bars"};
    EXPECT_EQ(texts(envelopeLengthValues()), glaciate);
    const std::vector<std::string> steps = {"1/128", "1/64",  "1/32",  "1/16", "1/8",  "1/4",  "1/2",    "1 Bar",
                                            "1/64T", "1/32T", "1/16T", "1/8T", "1/4T", "1/2T", "1T Bar", "2T Bars"};
    EXPECT_EQ(texts(sequencerResolutionValues()), steps);
    const std::vector<std::string> prismatic = texts(prismaticNoteValues());
    // Three kinds of eleven lengths each, so the groups begin at 0, 11 and 22.
    ASSERT_EQ(prismatic.size(), 33u);
    EXPECT_EQ(prismatic[0], "1/32");
    EXPECT_EQ(prismatic[10], "32 Bars");
    EXPECT_EQ(prismatic[11], "1/32T");
    EXPECT_EQ(prismatic[32], "32D Bars");
}

TEST(NoteValues, EntriesCarryShortTextLengthAndKind) {
    struct Case {
        int index;
        const char* shortText;
        double bars;
        int kind;
    };
    // Index 13 is 11 + 2, the third length of the triplets: 0.25 bar times 2/3. Index 25 is 22 +
    // 3, the fourth dotted length: 0.5 bar times 1.5 = 0.75.
    const Case cases[] = {{0, "1/16", 0.0625, 2},
                          {5, "2/1", 2.0, 2},
                          {9, "24/1", 24.0, 2},
                          {13, "1/4T", 0.25 * 0.6666666666666666, 4},
                          {20, "24/1T", 24.0 * 0.6666666666666666, 4},
                          {26, "1/1D", 1.5, 8},
                          {25, "1/2D", 0.75, 8}};
    for (const Case& c : cases) {
        const NoteValueEntry& e = envelopeLengthValues()[c.index];
        EXPECT_STREQ(e.shortText, c.shortText) << c.index;
        EXPECT_DOUBLE_EQ(e.lengthInBars, c.bars) << c.index;
        EXPECT_EQ(e.kind, c.kind) << c.index;
    }
}

TEST(NoteValues, BuildingSelectsKindsAndStopsAtTheFirstNonPositiveLength) {
    // The zero ends the list, so 8.0 is never reached and two entries remain. Arrays without such
    // an end mark must not be passed.
    const float lengths[] = {0.5f, 3.99f, 0.0f, 8.0f};
    const NoteValueList dotted = buildNoteValueList(lengths, kNoteDotted);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_STREQ(dotted[0].text, "1/2D");
    EXPECT_STREQ(dotted[1].text, "4D Bars");  // a hair below 4 still counts as 4 bars
    const float none[] = {0.0f, 1.0f};
    // 14 is 2 + 4 + 8, all three kinds at once; a leading zero still gives an empty list.
    EXPECT_TRUE(buildNoteValueList(none, 14).empty());
    EXPECT_TRUE(buildNoteValueList(nullptr, 14).empty());
    const float between[] = {0.75f, -1.0f};
    EXPECT_STREQ(buildNoteValueList(between, kNoteStraight)[0].text, "1 Bar");

    NoteValueList list = buildNoteValueList(lengths, kNoteStraight);
    buildNoteValueTable(list, nullptr, 14);
    EXPECT_EQ(list.size(), 2u);
    // The table function appends: two triplets follow the two straight entries. A null array above
    // adds nothing.
    buildNoteValueTable(list, lengths, kNoteTriplet);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[2].text, "1/2T");
}

TEST(NoteValues, TimesAndNearestRates) {
    const NoteValueList& l = envelopeLengthValues();
    // A triplet quarter (1/6 bar, first rounded to single precision) at 120 BPM.
    EXPECT_NEAR(noteValueToTime(l, 13, 120.0, 1000.0), 333.33, 0.005);
    // At 120 BPM a bar lasts 2 seconds, so a quarter is 0.5 s. The last argument is the number of
    // units per second: 1000 gives milliseconds, 44100 gives samples.
    EXPECT_DOUBLE_EQ(noteValueToTime(l, 2, 120.0, 1000.0), 500.0);
    EXPECT_DOUBLE_EQ(noteValueToTime(l, 4, 120.0, 44100.0), 88200.0);
    // Outside the list the length is one bar.
    EXPECT_DOUBLE_EQ(noteValueToTime(l, -1, 120.0, 1000.0), 2000.0);
    EXPECT_DOUBLE_EQ(noteValueToTime(l, 33, 120.0, 1000.0), 2000.0);

    // Rates are in Hz: a quarter lasts 0.5 s at this tempo, which is 2 Hz. For 1000 Hz the fastest
    // entry wins, 1/16T at 12 Hz.
    EXPECT_STREQ(l[findNearestNoteValue(l, 2.0, 120.0)].text, "1/4");
    EXPECT_STREQ(l[findNearestNoteValue(l, 1000.0, 120.0)].text, "1/16T");
    EXPECT_EQ(findNearestNoteValue(NoteValueList{}, 2.0, 120.0), 0);
    // Equal distances keep the earlier entry: 1 Hz lies as near to 1/2 (1 Hz) as nothing else.
    const float twice[] = {0.5f, 0.5f, 0.0f};
    EXPECT_EQ(findNearestNoteValue(buildNoteValueList(twice, kNoteStraight), 1.0, 120.0), 0);
    // Within a range only: 2 Hz among the triplets is the 1/4 triplet; a range past the end gives its first.
    const NoteValueList& p = prismaticNoteValues();
    // The last two arguments are the first index and the count. In this range 1/4T runs at 3 Hz
    // and 1/2T at 1.5 Hz, so 1/2T is nearer to 2 Hz.
    EXPECT_EQ(findNearestNoteValue(p, 2.0, 120.0, 11, 11), 15);  // 1/2T: 1.5 Hz
    EXPECT_EQ(findNearestNoteValue(p, 1000.0, 120.0, 22, 11), 22);
    // The returned start lies outside the 33 entries, so a caller has to check such a result
    // before using it as an index.
    EXPECT_EQ(findNearestNoteValue(p, 2.0, 120.0, 40, 11), 40);
}

TEST(NoteValues, NamesAndNoteLengthCodes) {
    const NoteValueList& l = envelopeLengthValues();
    // Both the long and the short text are matched, and case matters. A name that is not found
    // gives 0, which cannot be told from a match with the first entry.
    EXPECT_EQ(findNoteValueByName(l, "1/8T"), 12);
    EXPECT_EQ(findNoteValueByName(l, "24/1T"), 20);
    EXPECT_EQ(findNoteValueByName(l, "2D Bars"), 27);
    EXPECT_EQ(findNoteValueByName(l, "1/8t"), 0);
    EXPECT_EQ(findNoteValueByName(l, nullptr), 0);

    struct Case {
        int code;
        const char* name;
        float ms;
    };
    // Each code halves the length of the one before: code 1 is four bars, 8000 ms, and code 11 is
    // 8000 / 2^10 = 7.8125 ms. Codes outside 1 to 11 have an empty name and last one bar.
    const Case cases[] = {{1, "4/1", 8000.0f},    {3, "1/1", 2000.0f}, {5, "1/4", 500.0f},
                          {11, "1/256", 7.8125f}, {0, "", 2000.0f},    {12, "", 2000.0f}};
    for (const Case& c : cases) {
        EXPECT_STREQ(noteLengthName(c.code), c.name) << c.code;
        EXPECT_FLOAT_EQ(noteLengthToMs(120.0f, c.code), c.ms) << c.code;
    }
    // A tempo of zero gives 0 ms instead of a division by zero.
    EXPECT_EQ(noteLengthToMs(0.0f, 5), 0.0f);
}
}  // namespace
