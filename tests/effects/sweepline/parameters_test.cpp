/*
 * Pins the pure functions behind the effect's parameters, with no effect or engine built: which
 * envelope or LFO owns a row, how a note value index becomes beats, a name and a rate, and how
 * stored control positions become note values or display text. Each test walks a table of inputs
 * and expected results, so nothing is shared and the order of tests is free. Most indices are
 * traced both ways, as from note value to rate and back to the nearest note value. Out-of-range
 * input is pinned too, because the functions differ in whether they clamp, answer -1 or 0, or
 * answer null.
 */
#include <gtest/gtest.h>

#include <string>

#include "effects/shared/TimeOffsetFormat.h"
#include "effects/sweepline/SweeplineParameters.h"
#include "halyard/ParameterProperty.h"

using namespace Sweepline;

namespace {

std::string text(void (*format)(float, char*, bool), float value) {
    char buffer[Halyard::kDisplayTextSize] = {};
    format(value, buffer, true);
    return buffer;
}

}  // namespace

TEST(SweeplineParameters, RowBlocksAndOwners) {
    EXPECT_EQ(kParameterCount, 75);
    EXPECT_EQ(lfoRow(0, kLFO1Rate), 38);
    EXPECT_EQ(lfoRow(1, kLFO1RateSynced), 58);
    struct Case {
        int32_t row, envelope, lfo;
    };
    // An answer of -1 means no owner. Rows -1 and 75 lie just outside the valid 0 to 74, and both
    // lookups must answer -1 for them too.
    for (const Case c :
         {Case{kEQ2Q, -1, -1}, Case{kEnv1State, 0, -1}, Case{kEnv1ToVolume, 0, -1}, Case{kEnv2State, 1, -1},
          Case{kEnv2ToEQ2Q, 1, -1}, Case{kLFO1State, -1, 0}, Case{kLFO1ToEQ2Q, -1, 0}, Case{kLFO2State, -1, 1},
          Case{kLFO2ToEQ2Q, -1, 1}, Case{kAutomation1, -1, -1}, Case{-1, -1, -1}, Case{75, -1, -1}}) {
        EXPECT_EQ(envelopeOfParameter(c.row), c.envelope) << c.row;
        EXPECT_EQ(lfoOfParameter(c.row), c.lfo) << c.row;
    }
}

TEST(SweeplineParameters, NoteValuesBeatsAndNames) {
    struct Case {
        int32_t index;
        float beats;
        const char *longName, *shortName;
    };
    // The 33 indices form three runs of 11: straight, dotted, triplet. Beats are 128 halved once
    // per step within the run, then times 1.5 or 0.6666667. Index 20 is step 9 of the dotted run:
    // 128 / 512 = 0.25, times 1.5 = 0.375.
    for (const Case c : {Case{0, 128.0f, "32 Bars", "32/1"}, Case{5, 4.0f, "1 Bar", "1/1"},
                         Case{10, 0.125f, "1/32", "1/32"}, Case{16, 6.0f, "1D Bar", "1/1D"},
                         Case{20, 0.375f, "1/16D", "1/16D"}, Case{22, 128.0f * 0.6666667f, "32T Bars", "32/1T"},
                         Case{29, 0.6666667f, "1/4T", "1/4T"}, Case{32, 0.125f * 0.6666667f, "1/32T", "1/32T"}}) {
        EXPECT_EQ(noteValueToBeats(c.index), c.beats) << c.index;
        EXPECT_STREQ(getNoteValueName(c.index, true), c.longName) << c.index;
        EXPECT_STREQ(getNoteValueName(c.index, false), c.shortName) << c.index;
    }
    EXPECT_EQ(noteValueToBeats(-4), 128.0f);
    EXPECT_EQ(noteValueToBeats(33), 128.0f * 0.6666667f);  // kind above triplet reads as triplet
    // Names treat the two ends differently: a negative index reads as the first entry, but 33
    // gives null where the beats still have a value, so a caller has to test the pointer before
    // printing it.
    EXPECT_STREQ(getNoteValueName(-1, true), "32 Bars");
    EXPECT_EQ(getNoteValueName(33, true), nullptr);
}

TEST(SweeplineParameters, RatesAndNearestNoteValue) {
    // The rate is beats per second over beats per note: 120 / 60 / 1 = 2 Hz for a quarter, and 2 /
    // 0.5 = 4 Hz for index 8.
    EXPECT_EQ(noteValueToRate(kNoteValueQuarter, 120.0f, 44100.0f), 2.0);
    EXPECT_DOUBLE_EQ(noteValueToRate(8, 120.0f, 44100.0f), 4.0);
    // Here an index outside 0 to 32 is not clamped as it is for beats: it gives 0, as do a tempo
    // of zero or below and a zero sample rate.
    for (const auto& bad : {std::tuple{33, 120.0f, 44100.0f}, std::tuple{-1, 120.0f, 44100.0f},
                            std::tuple{7, 0.0f, 44100.0f}, std::tuple{7, -5.0f, 44100.0f}, std::tuple{7, 120.0f, 0.0f}})
        EXPECT_EQ(noteValueToRate(std::get<0>(bad), std::get<1>(bad), std::get<2>(bad)), 0.0);

    EXPECT_EQ(nearestSyncedNoteValue(2.1, 120.0f, 44100.0f, kSyncedRateMap, kSyncedRatePositions), 7);
    // A quarter triplet is 3 Hz; the map holds it, all 33 values too.
    EXPECT_EQ(nearestSyncedNoteValue(2.9, 120.0f, 44100.0f, kSyncedRateMap, kSyncedRatePositions), 29);
    EXPECT_EQ(nearestSyncedNoteValue(2.9, 120.0f, 44100.0f, nullptr, 0), 29);
    // 1/32D (10.67 Hz) is not in the map, whose nearest is 1/16T (12 Hz).
    EXPECT_EQ(nearestSyncedNoteValue(10.6, 120.0f, 44100.0f, nullptr, 0), 21);
    // 12 Hz is 1.4 away from 10.6, while a straight 1/16 at 8 Hz would be 2.6 away.
    EXPECT_EQ(nearestSyncedNoteValue(10.6, 120.0f, 44100.0f, kSyncedRateMap, kSyncedRatePositions), 31);
}

TEST(SweeplineParameters, MapsOfIntegerPositions) {
    EXPECT_EQ(envelopeLengthNoteValue(4.0f), kNoteValueBar);
    EXPECT_EQ(envelopeLengthNoteValue(11.0f), envelopeLengthNoteValue(10.0f));
    EXPECT_EQ(envelopeLengthNoteValue(10.0f), 29);
    EXPECT_EQ(envelopeLengthNoteValue(0.0f), 9);
    // The added 0.02 lets a value a hair under a whole number reach it before truncation; 2.97
    // would still fall to 2.
    EXPECT_EQ(envelopeLengthNoteValue(2.985f), 6);  // p = int(value + 0.02) = 3
    EXPECT_EQ(lfoShapeOfPosition(0.0f), 3);
    EXPECT_EQ(lfoShapeOfPosition(16.0f), 21);
    EXPECT_EQ(lfoShapeOfPosition(-3.0f), 3);
    // Positions do not follow the order of note values: 16 is a triplet (31) and 17 a dotted value
    // (14), so the two numbers must not be mixed. A position past the end reads as the last one.
    EXPECT_EQ(syncedRateNoteValue(16.0f), 31);
    EXPECT_EQ(syncedRateNoteValue(17.0f), 14);
    EXPECT_EQ(syncedRateNoteValue(6.0f), kNoteValueQuarter);
    EXPECT_EQ(syncedRateNoteValue(99.0f), 20);
    EXPECT_EQ(syncedRatePosition(kNoteValueQuarter), 6);
    // The reverse lookup answers -1 for a note value the map lacks, which is no usable position.
    EXPECT_EQ(syncedRatePosition(0), -1);
}

TEST(SweeplineParameters, FormatterTexts) {
    EXPECT_EQ(text(&formatTimeOffset, 3.0f), "+3 x 16th");
    EXPECT_EQ(text(&formatTimeOffset, 0.0f), "0 x 16th");
    EXPECT_EQ(text(&formatTimeOffset, -2.0f), "-2 x 16th");
    EXPECT_EQ(text(&formatSlope, 1.0f), "24 db/Oct");
    EXPECT_EQ(text(&formatSlope, 0.5f), "12 db/Oct");
    EXPECT_EQ(text(&formatLfoShape, 0.0f), "Sine");
    EXPECT_EQ(text(&formatLfoShape, 1.0f), "Tri");
    EXPECT_EQ(text(&formatLfoShape, 16.0f), "Peak Soft");
    EXPECT_EQ(text(&formatSyncedRate, 16.0f), "1/16T");
    EXPECT_EQ(text(&formatSyncedRate, 17.0f), "4/1D");
    EXPECT_EQ(text(&formatSyncedRate, 6.0f), "1/4");

    // The formatter takes its texts from this table, indexed by position and not by note value, so
    // the table has to be built through the map first.
    const char* names[kEnvelopeLengthPositions];
    for (int32_t p = 0; p < kEnvelopeLengthPositions; ++p) names[p] = getNoteValueName(kEnvelopeLengthMap[p], true);
    char buffer[Halyard::kDisplayTextSize] = {};
    for (const auto& [value, expected] : {std::pair{11.0f, "1/4T"}, std::pair{10.0f, "1/4T"}, std::pair{4.0f, "1 Bar"},
                                          std::pair{0.0f, "1/16"}, std::pair{8.0f, "1/16T"}}) {
        formatEnvelopeLength(nullptr, value, buffer, true, names);
        EXPECT_STREQ(buffer, expected) << value;
    }
}

TEST(SweeplineParameters, StoredIdConverter) {
    struct Case {
        const char* stored;
        bool drop;
        const char* id;
    };
    // The prefix goes only when an underscore closes it, hence the third id comes back whole. The
    // flag matters for a bare "_k" id: true empties it, false leaves it as it is.
    for (const Case c : {Case{"#FX#kPad3FX2_LPCutoff", false, "LPCutoff"}, Case{"#FX#kPad%iFX1_Mix", true, "Mix"},
                         Case{"#FX#kPad1FX0Mix", false, "#FX#kPad1FX0Mix"}, Case{"LP_Cutoff", false, "LP_Cutoff"},
                         Case{"_kInputGain", true, ""}, Case{"_kInputGain", false, "_kInputGain"}}) {
        CSweeplineConverter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
}
