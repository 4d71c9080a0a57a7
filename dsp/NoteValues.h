// Tempo-sync note values (named lengths in bars) and the note-length codes 1..11.
// One bar has 4 beats: it lasts 4 * 60 / tempo seconds.
#pragma once
#include <cstdint>
#include <vector>

struct NoteValueEntry {
    char text[20];       // "1/16", "1 Bar", "2 Bars", "1/8T", "2T Bars", "1/4D"
    char shortText[20];  // "%i/%i%s": "1/16", "2/1", "1/8T"
    double lengthInBars;
    int32_t kind;  // 2 straight, 4 triplet, 8 dotted
};
static_assert(sizeof(NoteValueEntry) == 56, "NoteValueEntry is a 56-byte record");

// Entries in the order they were added.
using NoteValueList = std::vector<NoteValueEntry>;

enum : int { kNoteStraight = 2, kNoteTriplet = 4, kNoteDotted = 8 };

// `lengths` in bars ends at the first entry that is not above 0. `kinds` selects
// the straight, triplet and dotted values (added in that order, each kind in
// table order). A null table gives no entries.
NoteValueList buildNoteValueList(const float* lengths, int kinds);
void buildNoteValueTable(NoteValueList& list, const float* lengths, int kinds);

// Length of entry `index` (1 bar outside the list) in ms with scale 1000, or in
// samples with the sample rate as scale.
double noteValueToTime(const NoteValueList& list, int index, double tempo, double scale);
// Index of the entry whose repetition rate is nearest to rateHz; the earlier wins
// ties; 0 for an empty list.
int findNearestNoteValue(const NoteValueList& list, double rateHz, double tempo);
// The same among the count entries from first on (those inside the list); first
// when none is.
int findNearestNoteValue(const NoteValueList& list, double rateHz, double tempo, int first, int count);
// First entry whose shortText or text equals `text`; 0 when none does.
int findNoteValueByName(const NoteValueList& list, const char* text);

// Note-length codes: 1 "4/1" .. 11 "1/256"; other codes have factor 1 and name "".
float noteLengthToMs(float bpm, int code);
const char* noteLengthName(int code);

// The module lists: the Glaciate envelope lengths (33 entries, 1/16 .. 32 bars)
// and step-sequencer resolutions (16 entries), and the Prismatic envelope and
// LFO sync lengths (33 entries, 1/32 .. 32 bars). Each is built on its first use,
// so other static initialisers may read it, and at the latest when the program loads.
const NoteValueList& envelopeLengthValues();
const NoteValueList& sequencerResolutionValues();
const NoteValueList& prismaticNoteValues();
