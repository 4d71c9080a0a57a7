/*
 * Defines the parameter rows with their ranges and defaults, works out note lengths from the
 * tempo, and turns plain parameter values into display text. The rows stand in the order of the
 * ParameterIndex values, so a row's position equals its code. The note search measures each
 * candidate with noteValueMs, so both directions share one definition of length. The formatters
 * take plain values, not normalised ones, and write nothing when the text pointer is null. No
 * function here changes shared state, so they can be called in any order.
 */
#include "effects/hallspace/HallspaceParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Hallspace {

using namespace Halyard;

namespace {

// The empty names fill indices 8 to 11, which have no note value; the kPreDelaySynced row stops at
// 7 and so stays within the named ones.
constexpr const char* kDivisionNames[kDivisionCount] = {"1/32", "1/16", "1/8", "1/4", "1/32T", "1/16T",
                                                        "1/8T", "1/4T", "",    "",    "",      ""};

// The destination must have room for kDisplayTextSize bytes; longer text is cut off and still
// terminated.
inline void write(char* text, const char* s) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s);
}

// Values outside the range land on the nearer end: -0.3 gives 0 and 1.25 gives 1.
// formatEarlyTailMix relies on this to hold one side at full.
inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

// clang-format off
const ParameterDescriptor kHallspaceParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.35f, .displayType = kDisplayFraction}),
    parameterRow({.code = kPreDelay, .id = "PreDelay", .name = "Pre Delay", .shortName = "PreDelay",
                  .minimum = 0.0f, .maximum = kMaxPreDelayMs, .value = 35.0f, .displayType = kDisplayMilliseconds}),
    parameterRow({.code = kPreDelaySynced, .id = "PreDelaySynced", .name = "Pre Delay Synced",
                  .shortName = "PreDelaySynced",
                  .minimum = 0.0f, .maximum = 7.0f, .value = 0.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kPreDelaySync, .id = "PreDelaySync", .name = "Sync Pre Delay", .shortName = "SyncPreDelay",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kDecay, .id = "Decay", .name = "Decay",
                  .minimum = 0.6f, .maximum = 18.0f, .value = 3.5f, .displayType = kDisplayGeneric, .skew = 7.0f}),
    parameterRow({.code = kSize, .id = "Size", .name = "Size",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.9f, .displayType = kDisplayFraction}),
    parameterRow({.code = kERMix, .id = "ERMix", .name = "Early/Tail Mix", .shortName = "Early/TailMix",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayGeneric}),
    parameterRow({.code = kDiffusion, .id = "Diffusion", .name = "Diffusion",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kModulation, .id = "Modulation", .name = "Modulation",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kModType, .id = "ModType", .name = "Modulation Type", .shortName = "ModulationType",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kDamping, .id = "Damping", .name = "Damping",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.33f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLowCut, .id = "LowCut", .name = "Low Cut", .shortName = "LowCut",
                  .minimum = 0.0f, .maximum = 22050.0f, .value = 0.0f, .displayType = kDisplayFrequency,
                  .skew = 10.0f}),
    parameterRow({.code = kHighCut, .id = "HighCut", .name = "High Cut", .shortName = "HighCut",
                  .minimum = 0.0f, .maximum = 22050.0f, .value = 22050.0f, .displayType = kDisplayFrequency,
                  .skew = 10.0f}),
    parameterRow({.code = kMonoLevel, .id = "MonoLevel", .name = "Mono Level", .shortName = "MonoLevel",
                  .minimum = 0.0f, .maximum = 100.0f, .value = 100.0f, .displayType = kDisplayPercent}),
    parameterRow({.code = kStereoLevel, .id = "StereoLevel", .name = "Stereo Level", .shortName = "StereoLevel",
                  .minimum = 0.0f, .maximum = 200.0f, .value = 100.0f, .displayType = kDisplayPercent}),
    parameterRow({.code = kFilterMode, .id = "FilterMode", .name = "FilterMode",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kMixMode, .id = "MixMode", .name = "Mix Mode", .shortName = "MixMode",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kWetGain, .id = "WetGain", .name = "Wet Gain",
                  .minimum = -6.0f, .maximum = 6.0f, .value = 0.0f, .displayType = kDisplayGain}),
};
// clang-format on

const char* divisionName(int32_t index) { return index >= 0 && index < kDivisionCount ? kDivisionNames[index] : ""; }

// A beat lasts 60 / tempo seconds; times 4000 that is a whole note in milliseconds, of which the
// factors take fractions. At tempo 120 a whole note is 2000 ms, so index 3 gives 500 ms and its
// triplet, index 7, about 333.3 ms.
double noteValueMs(int32_t index, float tempo) {
    // Keeps the division below from producing infinity.
    if (tempo == 0.0f) return 0.0;
    static constexpr double kFactors[4] = {1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0};
    // Out-of-range indices take the nearest end, so the unnamed divisions 8 to 11 get the length
    // of index 7.
    index = std::min(std::max(index, 0), kNoteValueCount - 1);
    // The remainder picks the note and the quotient its kind, so indices 4 to 7 reuse the four
    // factors of 0 to 3.
    const double straight = 60.0 / double(tempo) * 4000.0 * kFactors[index % 4];
    // A triplet note lasts two thirds of the straight one.
    return index / 4 == 1 ? straight * 2.0 / 3.0 : straight;
}

int32_t nearestNoteIndex(double ms, float tempo) {
    // Sets the precedence on ties: each straight value directly before its own triplet, rather
    // than plain index order.
    static constexpr int32_t kOrder[kNoteValueCount] = {0, 4, 1, 5, 2, 6, 3, 7};
    int32_t best = kOrder[0];
    double bestDistance = std::fabs(noteValueMs(best, tempo) - ms);
    for (int32_t k = 1; k < kNoteValueCount; ++k) {
        const double distance = std::fabs(noteValueMs(kOrder[k], tempo) - ms);
        // The strict comparison lets the earlier entry win a tie. At tempo 0 every length is 0,
        // all distances are equal and index 0 comes back.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = kOrder[k];
        }
    }
    return best;
}

void formatDivision(float value, char* text, bool) {
    // The small lift absorbs rounding just below a whole number: 2.99 becomes 3.01 and shows
    // "1/4", while 2.9 still shows "1/8".
    const float v = value + 0.02f;
    // The range is checked before the cast, because converting a float that does not fit an
    // integer is undefined. Negative values end at 0 and 12 or more at index 11.
    const int32_t index = v >= float(kDivisionCount) ? kDivisionCount - 1 : (v > 0.0f ? int32_t(v) : 0);
    write(text, kDivisionNames[index]);
}

void formatDecay(float value, char* text, bool) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%.2fs", double(value));
}

// At 0 both sides are full; moving away from 0 lowers one side only. A value of 0.25 reads "75% /
// 100% " and -0.3 reads "100% / 70% ".
void formatEarlyTailMix(float value, char* text, bool) {
    if (text)
        std::snprintf(text, size_t(kDisplayTextSize), "%.0f%% / %.0f%% ", double((1.0f - clamp01(value)) * 100.0f),
                      double(clamp01(value + 1.0f) * 100.0f));
}

// Exactly 0.5 still counts as the lower choice, here and in the two switch texts below.
void formatModulationType(float value, char* text, bool) { write(text, value > 0.5f ? "Mode B" : "Mode A"); }

void formatFilterMode(float value, char* text, bool) { write(text, value > 0.5f ? "Smooth" : "Cut"); }

void formatMixMode(float value, char* text, bool) {
    write(text, value > 0.5f ? "B (50% = 100% Dry / 100% Wet)" : "A (50% = 50% Dry / 50% Wet)");
}

void formatWetGain(float value, char* text, bool withUnit) {
    if (text)
        std::snprintf(text, size_t(kDisplayTextSize), value >= 0.0f ? "+%2.2f%s" : "%2.2f%s", double(value),
                      withUnit ? "dB" : "");
}

}  // namespace Hallspace
