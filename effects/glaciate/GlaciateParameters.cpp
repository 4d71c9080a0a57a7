/*
 * Builds the table of parameter descriptors from a constant list of rows and turns parameter
 * values into the text shown for them. The table is made once, during static initialisation: each
 * row is converted in order, and the envelope length rows get their maximum from the list of note
 * values. The lookup that recognises those rows is computed at compile time, so it is ready by
 * then. The formatters write into the caller's buffer and do nothing without one. The two for
 * sequencer length and offset also need the effect, handed over as user data, because their
 * numbers depend on its step grouping.
 */
#include "effects/glaciate/GlaciateParameters.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"

namespace Glaciate {

// Has to stay above kGlaciateParameters: objects of one file are initialised in the order of their
// definition, and buildTable() asks this list for its size. Static initialisers in other files
// cannot count on the reference being bound yet, because the order between files is not fixed.
const NoteValueList& kEnvelopeLengthValues = envelopeLengthValues();
// Read only when a resolution is formatted. The parameter's range of 0 to 15 is written out in its
// row and is not derived from this list, so formatSequencerResolution() checks the size itself.
const NoteValueList& kSequencerResolutionValues = sequencerResolutionValues();

namespace {

using Halyard::ParameterDescriptor;
using namespace Halyard;

// The six envelope length rows carry it because the size of the list is not available as a
// constant for the row table. A row that used it without being recognised by isEnvelopeLengthRow()
// would keep a maximum of -1, below its minimum of 0.
constexpr float kLengthMaxPlaceholder = -1.0f;  // replaced by the list size - 1

// clang-format off
const ParameterRow kRows[kParameterCount] = {
    {.code = kFreeze, .id = "Freeze", .name = "Freeze",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kReset, .id = "Reset", .name = "Reset",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kSpeed, .id = "Speed", .name = "Speed",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction},
    {.code = kGrainSize, .id = "GrainSize", .name = "Grain Size", .shortName = "GrainSize",
     .minimum = 128, .maximum = 4096, .value = 2048, .displayType = kDisplayInteger},
    {.code = kGrainOverlap, .id = "GrainOverlap", .name = "Grain Overlap", .shortName = "Gr.Overlap",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction},
    {.code = kGrainSpeed, .id = "GrainSpeed", .name = "Pitch",
     .minimum = -100, .maximum = 100, .value = 0, .displayType = kDisplayPercent},
    {.code = kMixGrainSpect, .id = "MixGrainSpect.", .name = "Mix Grain<->Spectral", .shortName = "Mix grain<>spect.",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kSpectralSmear, .id = "SpectralSmear", .name = "Spectral Smear", .shortName = "Spec.Smear",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kVolume, .id = "Volume", .name = "Volume",
     .minimum = 0, .maximum = 2, .value = 1, .displayType = kDisplayGain},
    {.code = kReducer, .id = "Reducer", .name = "Reducer",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction},
    {.code = kTimeEnvEnable, .id = "Time Env. Enable", .name = "Time Env. Enable", .shortName = "TimeEnv.Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kTimeEnvMode, .id = "Time Env. Mode", .name = "Time Env. Mode", .shortName = "TimeEnv.Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kTimeEnvNumSteps, .id = "Time Env. NumSteps", .name = "Time Env. Step Count",
     .shortName = "TimeEnv.StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kTimeEnvLength, .id = "Time Env. Length", .name = "Time Env. Length", .shortName = "TimeEnv.Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kTimeEnvLoop, .id = "Time Env. Loop", .name = "Time Env. Loop", .shortName = "TimeEnv.Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kTimeEnvPingPong, .id = "Time Env. PingPong", .name = "Time Env. PingPong",
     .shortName = "TimeEnv.PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kTimeEnvSpeed, .id = "Time Env. Speed", .name = "Time Env. to Speed", .shortName = "TimeEnv.2Speed",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kPitchEnvEnable, .id = "Pitch Env. Enable", .name = "Pitch Env. Enable", .shortName = "PitchEnv.Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kPitchEnvMode, .id = "Pitch Env. Mode", .name = "Pitch Env. Mode", .shortName = "PitchEnv.Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kPitchEnvNumSteps, .id = "Pitch Env. NumSteps", .name = "Pitch Env. Step Count",
     .shortName = "PitchEnv.StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kPitchEnvLength, .id = "Pitch Env. Length", .name = "Pitch Env. Length", .shortName = "PitchEnv.Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kPitchEnvLoop, .id = "Pitch Env. Loop", .name = "Pitch Env. Loop", .shortName = "PitchEnv.Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kPitchEnvPingPong, .id = "Pitch Env. PingPong", .name = "Pitch Env. PingPong",
     .shortName = "PitchEnv.PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kPitchEnvGrainPitch, .id = "Pitch Env. GrainPitch", .name = "Pitch Env. Strength",
     .shortName = "PitchEnv.Grainpitch",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction},
    {.code = kMisc1Enable, .id = "MiscEnv.1Enable", .name = "MiscEnv.1 Enable", .shortName = "MiscEnv.1Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc1Mode, .id = "MiscEnv.1Mode", .name = "MiscEnv.1 Mode", .shortName = "MiscEnv.1Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc1NumSteps, .id = "MiscEnv.1NumSteps", .name = "MiscEnv.1 Step Count", .shortName = "MiscEnv.1StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kMisc1Length, .id = "MiscEnv.1Length", .name = "MiscEnv.1 Length", .shortName = "MiscEnv.1Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kMisc1Loop, .id = "MiscEnv.1Loop", .name = "MiscEnv.1 Loop", .shortName = "MiscEnv.1Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc1PingPong, .id = "MiscEnv.1PingPong", .name = "MiscEnv.1 PingPong", .shortName = "MiscEnv.1PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kMisc1GrainSize, .id = "MiscEnv.1GrainSize", .name = "MiscEnv.1 Grain Size",
     .shortName = "MiscEnv.1GrainSize",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc1GrainOverlap, .id = "MiscEnv.1GrainOverlap", .name = "MiscEnv.1 Grain Overlap",
     .shortName = "MiscEnv.1GrainOvrLp",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc1Volume, .id = "MiscEnv.1Volume", .name = "MiscEnv.1 Volume", .shortName = "MiscEnv.1Volume",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc1SpecMix, .id = "MiscEnv.1SpecMix", .name = "MiscEnv.1 Spectral Mix", .shortName = "MiscEnv.1SpecMix",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc1SpecHold, .id = "MiscEnv.1SpecHold", .name = "MiscEnv.1 Spectral Hold",
     .shortName = "MiscEnv.1SpecHld",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc2Enable, .id = "MiscEnv.2Enable", .name = "MiscEnv.2 Enable", .shortName = "MiscEnv.2Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc2Mode, .id = "MiscEnv.2Mode", .name = "MiscEnv.2 Mode", .shortName = "MiscEnv.2Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc2NumSteps, .id = "MiscEnv.2NumSteps", .name = "MiscEnv.2 Step Count", .shortName = "MiscEnv.2StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kMisc2Length, .id = "MiscEnv.2Length", .name = "MiscEnv.2 Length", .shortName = "MiscEnv.2Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kMisc2Loop, .id = "MiscEnv.2Loop", .name = "MiscEnv.2 Loop", .shortName = "MiscEnv.2Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc2PingPong, .id = "MiscEnv.2PingPong", .name = "MiscEnv.2 PingPong", .shortName = "MiscEnv.2PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kMisc2GrainSize, .id = "MiscEnv.2GrainSize", .name = "MiscEnv.2 Grain Size",
     .shortName = "MiscEnv.2GrainSize",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc2GrainOverlap, .id = "MiscEnv.2GrainOverlap", .name = "MiscEnv.2 Grain Overlap",
     .shortName = "MiscEnv.2GrainOvrLp",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc2Volume, .id = "MiscEnv.2Volume", .name = "MiscEnv.2 Volume", .shortName = "MiscEnv.2Volume",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc2SpecMix, .id = "MiscEnv.2SpecMix", .name = "MiscEnv.2 Spectral Mix", .shortName = "MiscEnv.2SpecMix",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc2SpecHold, .id = "MiscEnv.2SpecHold", .name = "MiscEnv.2 Spectral Hold",
     .shortName = "MiscEnv.2SpecHld",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc3Enable, .id = "MiscEnv.3Enable", .name = "MiscEnv.3 Enable", .shortName = "MiscEnv.3Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc3Mode, .id = "MiscEnv.3Mode", .name = "MiscEnv.3 Mode", .shortName = "MiscEnv.3Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc3NumSteps, .id = "MiscEnv.3NumSteps", .name = "MiscEnv.3 Step Count", .shortName = "MiscEnv.3StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kMisc3Length, .id = "MiscEnv.3Length", .name = "MiscEnv.3 Length", .shortName = "MiscEnv.3Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kMisc3Loop, .id = "MiscEnv.3Loop", .name = "MiscEnv.3 Loop", .shortName = "MiscEnv.3Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc3PingPong, .id = "MiscEnv.3PingPong", .name = "MiscEnv.3 PingPong", .shortName = "MiscEnv.3PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kMisc3SpecMix, .id = "MiscEnv.3SpecMix", .name = "MiscEnv.3 Spectral Mix", .shortName = "MiscEnv.3SpecMix",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc3Highpass, .id = "MiscEnv.3Highpass", .name = "MiscEnv.3 Highpass", .shortName = "MiscEnv.3Highpass",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc3Lowpass, .id = "MiscEnv.3Lowpass", .name = "MiscEnv.3 Lowpass", .shortName = "MiscEnv.3Lowpass",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc3Volume, .id = "MiscEnv.3Volume", .name = "MiscEnv.3 Volume", .shortName = "MiscEnv.3Volume",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc3Reducer, .id = "MiscEnv.3Reducer", .name = "MiscEnv.3 Reducer", .shortName = "MiscEnv.3Reducer",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc4Enable, .id = "MiscEnv.4Enable", .name = "MiscEnv.4 Enable", .shortName = "MiscEnv.4Enable",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc4Mode, .id = "MiscEnv.4Mode", .name = "MiscEnv.4 Mode", .shortName = "MiscEnv.4Mode",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc4NumSteps, .id = "MiscEnv.4NumSteps", .name = "MiscEnv.4 Step Count", .shortName = "MiscEnv.4StpCnt",
     .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger},
    {.code = kMisc4Length, .id = "MiscEnv.4Length", .name = "MiscEnv.4 Length", .shortName = "MiscEnv.4Length",
     .minimum = 0, .maximum = kLengthMaxPlaceholder, .value = 7, .displayType = kDisplayInteger},
    {.code = kMisc4Loop, .id = "MiscEnv.4Loop", .name = "MiscEnv.4 Loop", .shortName = "MiscEnv.4Loop",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch},
    {.code = kMisc4PingPong, .id = "MiscEnv.4PingPong", .name = "MiscEnv.4 PingPong", .shortName = "MiscEnv.4PingPong",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kMisc4SpecMix, .id = "MiscEnv.4SpecMix", .name = "MiscEnv.4 Spectral Mix", .shortName = "MiscEnv.4SpecMix",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc4Highpass, .id = "MiscEnv.4Highpass", .name = "MiscEnv.4 Highpass", .shortName = "MiscEnv.4Highpass",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc4Lowpass, .id = "MiscEnv.4Lowpass", .name = "MiscEnv.4 Lowpass", .shortName = "MiscEnv.4Lowpass",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc4Volume, .id = "MiscEnv.4Volume", .name = "MiscEnv.4 Volume", .shortName = "MiscEnv.4Volume",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kMisc4Reducer, .id = "MiscEnv.4Reducer", .name = "MiscEnv.4 Reducer", .shortName = "MiscEnv.4Reducer",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
    {.code = kSeqLength, .id = "SeqLength", .name = "Sequencer Length", .shortName = "Seq.Length",
     .minimum = 0, .maximum = 15, .value = 3, .displayType = kDisplayInteger},
    {.code = kSeqOffset, .id = "SeqOffset", .name = "Sequencer Offset", .shortName = "Seq.Offset",
     .minimum = -0.5f, .maximum = 0.5f, .value = 0, .displayType = kDisplayFraction},
    {.code = kSeqOnOff, .id = "SeqOnOff", .name = "Sequencer On/Off", .shortName = "Seq.On/Off",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kSeqResolution, .id = "SeqResolution", .name = "Sequencer Resolution", .shortName = "Seq.Resltn",
     .minimum = 0, .maximum = 15, .value = 3, .displayType = kDisplayInteger},
};
// clang-format on

std::vector<ParameterDescriptor> buildTable() {
    // The highest valid index: a list of 20 values gives 19. The size becomes a float before the
    // subtraction, so an empty list would give -1 and not a huge unsigned number. The length rows
    // start at value 7, which takes a list of at least eight values to be in range.
    const float lengthMax = float(kEnvelopeLengthValues.size()) - 1.0f;
    std::vector<ParameterDescriptor> table;
    // The final size is known, so the vector allocates once and does not move its descriptors
    // while it grows.
    table.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i) {
        // Rows are taken by position, and the same i then serves as the parameter index in the
        // test below. A row in kRows therefore has to stand at the place of its index; moving one
        // would put the length maximum on the wrong parameter.
        table.push_back(parameterRow(kRows[i]));
        // Only the maximum is replaced. The minimum of 0 and the default of 7 come from the row
        // unchanged.
        if (isEnvelopeLengthRow(i)) table.back().maximum = lengthMax;
    }
    return table;
}

// Cuts text that is too long and always terminates it. The buffer behind text must hold
// Halyard::kDisplayTextSize bytes, as its real size is not passed along. Going through "%s" keeps
// a percent sign in the source from being taken as a format.
void copyText(char* text, const char* from) { std::snprintf(text, Halyard::kDisplayTextSize, "%s", from); }

}  // namespace

// Built during static initialisation, after the two note value references above. It also relies on
// kEnvelopeRowOf, which is defined further down; that works because a constexpr object has its
// value before any such initialiser runs.
const std::vector<ParameterDescriptor> kGlaciateParameters = buildTable();

namespace {
// By parameter index: 1 + its row among an envelope's common rows, 0 for none.
constexpr std::array<uint8_t, kParameterCount> kEnvelopeRowOf = [] {
    // Starts with every index at 0, so parameters that belong to no envelope, such as kFreeze or
    // kSeqLength, need no entry of their own. The loops then mark each envelope's common rows with
    // row + 1; without that 1 the first common row would look like no row at all. As this is
    // evaluated at compile time, an index outside the array would stop the build.
    std::array<uint8_t, kParameterCount> rows{};
    for (int e = 0; e < kEnvelopeCount; ++e)
        for (int r = 0; r < kEnvCommonRows; ++r) rows[size_t(envelopeRow(e, EnvelopeRow(r)))] = uint8_t(r + 1);
    return rows;
}();

// Answers for all envelopes at once: it tells that i is, say, a length row, but not which envelope
// it belongs to.
bool isEnvelopeRow(int i, EnvelopeRow row) {
    // The range test has to come first, because the array access is unchecked and -1 would turn
    // into a huge index. Any index outside the table is simply not an envelope row. The + 1
    // matches the way the rows were stored.
    return i >= 0 && i < kParameterCount && kEnvelopeRowOf[size_t(i)] == row + 1;
}
}  // namespace

// True for the mode row of any envelope, whose values formatEnvelopeMode() shows as "Normal" or
// "Step".
bool isEnvelopeModeRow(int i) { return isEnvelopeRow(i, kEnvMode); }
// Called by buildTable() during static initialisation, so it must not come to depend on anything
// that is initialised later than the table.
bool isEnvelopeLengthRow(int i) { return isEnvelopeRow(i, kEnvLength); }

// Shows the note value that an envelope length parameter selects. The value is an index into
// kEnvelopeLengthValues, not a length in itself.
void formatNoteLength(float value, char* text, bool) {
    if (!text) return;
    // The fraction is cut off, so both 7.0 and 7.6 select entry 7.
    const int index = int(value);
    // An index outside the list gives an empty text, so the buffer never keeps what an earlier
    // call left in it.
    if (index >= 0 && index < int(kEnvelopeLengthValues.size()))
        copyText(text, kEnvelopeLengthValues[index].text);
    else
        text[0] = '\0';
}

// The mode is a switch from 0 to 1 that is split in the middle: 0.49 reads "Normal", while 0.5 and
// above read "Step".
void formatEnvelopeMode(float value, char* text, bool) {
    if (text) copyText(text, value < 0.5f ? "Normal" : "Step");
}

// Shows the note value for a sequencer resolution, which is an index from 0 to 15 into
// kSequencerResolutionValues.
void formatSequencerResolution(float value, char* text, bool) {
    if (!text) return;
    // The small addition makes up for a value that comes out just below a whole number: 2.99
    // becomes 3.01 and selects entry 3. A value of 2.97 still selects entry 2.
    const int index = int(value + 0.02f);
    // 15 is the maximum in the parameter's row, and the size test covers a shorter list. Entries
    // past 15 in a longer list are not shown; an index that fails either test gives an empty text.
    if (index >= 0 && index <= 15 && index < int(kSequencerResolutionValues.size()))
        copyText(text, kSequencerResolutionValues[index].text);
    else
        text[0] = '\0';
}

// Shows the sequencer length as a number of steps, although the parameter counts groups from zero.
// userData has to be the CFXGlaciate that owns the sequencer, since the cast does not check it.
void formatSequencerLength(Halyard::ParameterProperty*, float value, char* text, bool, void* userData) {
    if (!text) return;
    // Emptied before the effect is looked at, so returning without one leaves a valid empty
    // string.
    text[0] = '\0';
    const auto* effect = static_cast<const CFXGlaciate*>(userData);
    if (!effect) return;
    // The 1 turns the zero-based value into a number of groups, and the 0.02 absorbs a value
    // slightly below a whole number. The default value 3 gives int(4.02), which is 4 groups; with
    // 4 steps in a group the text is "16". Value 0 still means one group.
    std::snprintf(text, Halyard::kDisplayTextSize, "%i", effect->sequencer().stepsPerGroup * int(value + 1.02f));
}

// Shows the offset as a signed number of steps. The parameter itself is a fraction of the whole
// sequence from -0.5 to 0.5, so the same value reads differently once the sequencer length or the
// steps per group change.
void formatSequencerOffset(Halyard::ParameterProperty*, float value, char* text, bool, void* userData) {
    if (!text) return;
    text[0] = '\0';
    auto* effect = static_cast<CFXGlaciate*>(userData);
    // The text has already been emptied, so a missing effect shows as blank and not as 0.
    if (!effect) return;
    // These two apply only when the length parameter cannot be found: a sequence of 4 steps, in
    // which an offset of 0.5 reads "2".
    int perGroup = 4;
    int groups = 1;
    if (Halyard::ParameterProperty* length = effect->getParameter(kSeqLength)) {
        perGroup = effect->sequencer().stepsPerGroup;
        // The same rounding as in formatSequencerLength(), so both texts are based on the same
        // number of groups. Change the two together.
        groups = int(length->getValue() + 1.02f);
    }
    // With 4 groups of 4 steps, 0.5 gives "8" and -0.5 gives "-8". The conversion cuts toward
    // zero: 0.3 makes 4.8 and reads "4", and -0.3 reads "-4". An offset smaller than one step
    // reads "0" in either direction.
    std::snprintf(text, Halyard::kDisplayTextSize, "%i", int(value * float(perGroup * groups)));
}

}  // namespace Glaciate
