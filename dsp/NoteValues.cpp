/*
 * Turns tables of bar lengths into lists of named note values and converts between entries, times
 * and rates at a tempo. makeEntry writes the names and the length for one kind,
 * buildNoteValueTable appends the entries, and the lookups take or return an index into the list.
 * The three module lists are built one time each and handed out by const reference, so an index
 * into them keeps its meaning while the program runs.
 */
#include "dsp/NoteValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
struct Kind {
    int bit;
    const char* suffix;
    double factor;
};
constexpr Kind kKinds[] = {{kNoteStraight, "", 1.0}, {kNoteTriplet, "T", 0.6666666666666666}, {kNoteDotted, "D", 1.5}};

NoteValueEntry makeEntry(float b, const Kind& k) {
    NoteValueEntry e{};
    // The names use the plain length, and only lengthInBars takes in the kind's factor: 0.125 as a
    // triplet is called 1/8T but lasts 0.0833 bars, and a straight 2 becomes 2 Bars, in short 2/1.
    const int c = b < 1.0f ? static_cast<int>(1.0f / b) : 1;
    // The 0.02 keeps a length just under a whole number from being cut to the one below.
    const int e_ = b > 1.0f ? static_cast<int>(b + 0.02f) : 1;
    const char* s = (b > 1.0f && e_ > 1) ? "s" : "";
    if (c < 2)
        std::snprintf(e.text, sizeof e.text, "%i%s Bar%s", e_, k.suffix, s);
    else
        std::snprintf(e.text, sizeof e.text, "%i/%i%s", e_, c, k.suffix);
    std::snprintf(e.shortText, sizeof e.shortText, "%i/%i%s", e_, c, k.suffix);
    e.lengthInBars = static_cast<double>(b) * k.factor;
    e.kind = k.bit;
    return e;
}

// Length of a bar in ms at `tempo`, times the length in bars rounded to single precision.
double barMs(const NoteValueEntry& e, double tempo) {
    return 60.0 / tempo * 4000.0 * static_cast<double>(static_cast<float>(e.lengthInBars));
}

struct NoteLength {
    const char* name;
    float bars;
};
// A row's position is its code less 1, so reordering or inserting rows changes what the codes
// mean.
constexpr NoteLength kNoteLengths[] = {{"4/1", 4.0f},         {"2/1", 2.0f},         {"1/1", 1.0f},
                                       {"1/2", 0.5f},         {"1/4", 0.25f},        {"1/8", 0.125f},
                                       {"1/16", 0.0625f},     {"1/32", 0.03125f},    {"1/64", 0.015625f},
                                       {"1/128", 0.0078125f}, {"1/256", 0.00390625f}};
constexpr int kNoteLengthCount = sizeof kNoteLengths / sizeof kNoteLengths[0];
}  // namespace

void buildNoteValueTable(NoteValueList& list, const float* lengths, int kinds) {
    if (!lengths) return;
    // Kinds form the outer loop: 11 lengths with all three kinds, added to an empty list, put
    // straight values at 0..10, triplets at 11..21 and dotted ones at 22..32.
    for (const Kind& k : kKinds) {
        if (!(kinds & k.bit)) continue;
        for (const float* b = lengths; *b > 0.0f; ++b) list.push_back(makeEntry(*b, k));
    }
}

NoteValueList buildNoteValueList(const float* lengths, int kinds) {
    NoteValueList list;
    buildNoteValueTable(list, lengths, kinds);
    return list;
}

double noteValueToTime(const NoteValueList& list, int index, double tempo, double scale) {
    const double bars = index >= 0 && size_t(index) < list.size()
                            ? static_cast<double>(static_cast<float>(list[index].lengthInBars))
                            : 1.0;
    // At tempo 120 an entry of 0.25 bars gives 500 with scale 1000 and 24000 with scale 48000.
    return bars * (60.0 / tempo * 4.0) * 1000.0 * (scale * 0.001);
}

int findNearestNoteValue(const NoteValueList& list, double rateHz, double tempo) {
    return findNearestNoteValue(list, rateHz, tempo, 0, static_cast<int>(list.size()));
}

int findNearestNoteValue(const NoteValueList& list, double rateHz, double tempo, int first, int count) {
    int best = first;
    double bestDistance = 0.0;
    bool found = false;
    // A negative first still counts towards the end: first -2 with count 5 looks at entries 0, 1
    // and 2.
    for (int i = first < 0 ? 0 : first; i < first + count && static_cast<size_t>(i) < list.size(); ++i) {
        // Distance is measured in Hz, not in time: at tempo 120 the 1/4 entry lasts 500 ms and so
        // counts as 2 Hz.
        const double distance = std::fabs(rateHz - 1000.0 / barMs(list[static_cast<size_t>(i)], tempo));
        if (!found || distance < bestDistance) {
            best = i;
            bestDistance = distance;
            found = true;
        }
    }
    return list.empty() ? 0 : best;
}

int findNoteValueByName(const NoteValueList& list, const char* text) {
    if (!text) return 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].shortText, text) == 0 || std::strcmp(list[i].text, text) == 0)
            return static_cast<int>(i);
    return 0;
}

float noteLengthToMs(float bpm, int code) {
    if (bpm == 0.0f) return 0.0f;
    const float factor = code >= 1 && code <= kNoteLengthCount ? kNoteLengths[code - 1].bars : 1.0f;
    return 60.0f / bpm * 4000.0f * factor;
}

const char* noteLengthName(int code) {
    return code >= 1 && code <= kNoteLengthCount ? kNoteLengths[code - 1].name : "";
}

namespace {
// The closing 0 of each table ends the walk in buildNoteValueTable; without it the loop would read
// past the array.
constexpr float kGlaciateEnvelopeLengths[] = {1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1, 2, 4, 8, 16, 24, 32, 0};
constexpr float kStepStraightLengths[] = {1.0f / 128, 1.0f / 64, 1.0f / 32, 1.0f / 16, 1.0f / 8,
                                          1.0f / 4,   1.0f / 2,  1,         0};
constexpr float kStepTripletLengths[] = {1.0f / 64, 1.0f / 32, 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1, 2, 0};
constexpr float kPrismaticLengths[] = {1.0f / 32, 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1, 2, 4, 8, 16, 32, 0};
constexpr int kAllKinds = kNoteStraight | kNoteTriplet | kNoteDotted;

NoteValueList buildStepList() {
    NoteValueList list;
    buildNoteValueTable(list, kStepStraightLengths, kNoteStraight);
    // Appended after the 8 straight values, so the triplets take indices 8 to 15.
    buildNoteValueTable(list, kStepTripletLengths, kNoteTriplet);
    return list;
}
}  // namespace

const NoteValueList& envelopeLengthValues() {
    static const NoteValueList list = buildNoteValueList(kGlaciateEnvelopeLengths, kAllKinds);
    return list;
}

const NoteValueList& sequencerResolutionValues() {
    static const NoteValueList list = buildStepList();
    return list;
}

const NoteValueList& prismaticNoteValues() {
    static const NoteValueList list = buildNoteValueList(kPrismaticLengths, kAllKinds);
    return list;
}

namespace {
// Builds the lists while the program loads, never later on an audio thread.
const bool kListsBuilt = (envelopeLengthValues(), sequencerResolutionValues(), prismaticNoteValues(), true);
}  // namespace
