/*
 * Defines the effect's parameter table, the conversions from note lengths and tempo to rates and
 * sample counts, and the functions that turn values into display text. Note divisions share one
 * index order across the name table, divisionWholeNotes() and syncDivisionToHz(). The synced speed
 * parameter sits one above that index: 0 is off and n means division n - 1, a shift that
 * formatSyncedSpeed() makes before it looks up the name. Lookups clamp their index and the tempo
 * conversions return fixed fallbacks for unusable input, so a bad value gives a defined result.
 * The functions keep no state.
 */
#include "effects/mouthform/MouthformParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Mouthform {

using namespace Halyard;

namespace {

// Three groups of eight: straight, dotted, triplet. divisionWholeNotes() decodes the same order by
// arithmetic, so entries can't be moved or inserted here alone. Index 11 is "2/1D": 11 % 8 = 3
// picks 2 whole notes and 11 / 8 = 1 picks the factor 1.5, which makes 3 whole notes.
constexpr const char* kDivisionNames[kDivisionCount] = {
    "1/4",  "1/2",  "1/1",   "2/1",   "4/1",  "8/1",  "16/1", "32/1", "1/4D", "1/2D", "1/1D",  "2/1D",
    "4/1D", "8/1D", "16/1D", "32/1D", "1/4T", "1/2T", "1/1T", "2/1T", "4/1T", "8/1T", "16/1T", "32/1T"};

// The number is the length in quarter notes, and the bar names count four quarters to a bar. Each
// length appears once, so envelopeLengthIndex() has at most one match.
constexpr EnvelopeLength kEnvelopeLengths[kEnvelopeLengthCount] = {{1, "1/4"},    {2, "1/2"},     {4, "1 Bar"},
                                                                   {8, "2 Bars"}, {16, "4 Bars"}, {32, "8 Bars"}};

// A null text is skipped. Any other buffer must hold kDisplayTextSize bytes; longer output is cut
// and still terminated. The format must consume exactly one double.
void print(char* text, const char* format, double v) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), format, v);
}

// Goes through "%s" so that a percent sign in the string is copied and not read as a format.
void write(char* text, const char* s) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s);
}

}  // namespace

// clang-format off
const ParameterDescriptor kMouthformParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0, .maximum = 1, .value = 0.5f, .displayType = kDisplayFraction}),
    parameterRow({.code = kSpeed, .id = "Speed", .name = "Speed",
                  .minimum = 0, .maximum = 10, .value = 0, .displayType = kDisplayFrequency, .skew = 10}),
    parameterRow({.code = kSpeedSynced, .id = "SpeedSynced", .name = "Speed Synced",
                  .minimum = 0, .maximum = 24, .value = 0, .displayType = kDisplayInteger}),
    parameterRow({.code = kSpeedSync, .id = "SpeedSync", .name = "Sync",
                  .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch}),
    parameterRow({.code = kFormant, .id = "Formant", .name = "Formant",
                  .minimum = 0, .maximum = 1, .value = 0.5f, .displayType = kDisplayFraction}),
    parameterRow({.code = kOffset, .id = "Offset", .name = "Offset",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
    parameterRow({.code = kRobotize, .id = "Robotize", .name = "Robotize",
                  .minimum = 8000, .maximum = 44100, .value = 44100, .displayType = kDisplayFrequency, .skew = -1.25f}),
    parameterRow({.code = kEnv1Length, .id = "Env1Length", .name = "Sync Length", .shortName = "Env1SyncLength",
                  .minimum = 0, .maximum = 15, .value = 3, .displayType = kDisplayInteger, .hostVisible = false}),
    parameterRow({.code = kEnv1ToMix, .id = "Env1ToMix", .name = "Env1 -> Mix", .shortName = "Env1ToMix",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv1ToSpeed, .id = "Env1ToSpeed", .name = "Env1 -> Vowel", .shortName = "Env1ToVowel",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv1ToFormant, .id = "Env1ToFormant", .name = "Env1 -> Formant",
                  .shortName = "Env1ToFormant",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv1ToOffset, .id = "Env1ToOffset", .name = "Env1 -> Offset", .shortName = "Env1ToOffset",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv1ToRobotize, .id = "Env1ToRobotize", .name = "Env1 -> Robotize",
                  .shortName = "Env1ToRobotize",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv2Length, .id = "Env2Length", .name = "Sync Length", .shortName = "Env2SyncLength",
                  .minimum = 0, .maximum = 15, .value = 3, .displayType = kDisplayInteger, .hostVisible = false}),
    parameterRow({.code = kEnv2ToMix, .id = "Env2ToMix", .name = "Env2 -> Mix", .shortName = "Env2ToMix",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv2ToSpeed, .id = "Env2ToSpeed", .name = "Env2 -> Vowel", .shortName = "Env2ToVowel",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv2ToFormant, .id = "Env2ToFormant", .name = "Env2 -> Formant",
                  .shortName = "Env2ToFormant",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv2ToOffset, .id = "Env2ToOffset", .name = "Env2 -> Offset", .shortName = "Env2ToOffset",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kEnv2ToRobotize, .id = "Env2ToRobotize", .name = "Env2 -> Robotize",
                  .shortName = "Env2ToRobotize",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFollowerAttack, .id = "Folwr1Attack", .name = "Folwr1 Attack", .shortName = "Folwr1Attack",
                  .minimum = 1, .maximum = 200, .value = 10, .displayType = kDisplayMilliseconds}),
    parameterRow({.code = kFollowerRelease, .id = "Folwr1Release", .name = "Folwr1 Release",
                  .shortName = "Folwr1Release",
                  .minimum = 1, .maximum = 200, .value = 50, .displayType = kDisplayMilliseconds}),
    parameterRow({.code = kFollowerArea, .id = "Folwr1Area", .name = "Folwr1 Area", .shortName = "Folwr1Area",
                  .minimum = 100, .maximum = 16000, .value = 100, .displayType = kDisplayFrequency, .skew = 15}),
    parameterRow({.code = kFollowerBoost, .id = "Folwr1Boost", .name = "Folwr1 Boost", .shortName = "Folwr1Boost",
                  .minimum = kBoostMin, .maximum = kBoostMax, .value = 1, .displayType = kDisplayGain, .skew = 2.98f}),
    parameterRow({.code = kFollowerToMix, .id = "Folwr1ToMix", .name = "Folwr1 -> Mix", .shortName = "Folwr1ToMix",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFollowerToSpeed, .id = "Folwr1ToSpeed", .name = "Folwr1 -> Vowel",
                  .shortName = "Folwr1ToVowel",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFollowerToFormant, .id = "Folwr1ToFormant", .name = "Folwr1 -> Formant",
                  .shortName = "Folwr1ToFormant",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFollowerToOffset, .id = "Folwr1ToOffset", .name = "Folwr1 -> Offset",
                  .shortName = "Folwr1ToOffset",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFollowerToRobotize, .id = "Folwr1ToRobot", .name = "Folwr1 -> Robotize",
                  .shortName = "Folwr1ToRobotize",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayGeneric}),
    parameterRow({.code = kTimeOffset, .id = "TimeOffset", .name = "Time Offset",
                  .minimum = -4, .maximum = 4, .value = 0, .displayType = kDisplayInteger, .hostVisible = false}),
};
// clang-format on

const char* divisionName(int32_t index) { return kDivisionNames[std::clamp(index, 0, kDivisionCount - 1)]; }

double divisionWholeNotes(int32_t index) {
    static constexpr double kStraight[8] = {0.25, 0.5, 1, 2, 4, 8, 16, 32};
    index = std::clamp(index, 0, kDivisionCount - 1);
    // The triplet factor is a float widened to double, slightly above 2/3. That matters to the
    // truncation in syncDivisionToHz(): 1/4T at 120 BPM and 48 kHz comes to just over 16000
    // samples and so stays at 16000.
    static constexpr float kKinds[3] = {1.0f, 1.5f, 0.6666667f};
    return kStraight[index % 8] * double(kKinds[index / 8]);
}

// Cuts the cycle to a whole number of samples before turning it into Hz, so the result can differ
// slightly from the exact musical rate. At 130 BPM and 44100 Hz a 1/4 is 20353.8 samples, cut to
// 20353, which gives about 2.1668 Hz.
double syncDivisionToHz(int32_t division, float tempo, float rate) {
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through.
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !(rate > 0.0f) || !std::isfinite(rate)) return 0.0;
    // 60 / tempo is one quarter in seconds, and 4000 makes it a whole note in milliseconds: 2000
    // ms at 120 BPM.
    const double ms = 60.0 / double(tempo) * 4000.0 * divisionWholeNotes(division);
    const double samples = std::trunc(ms * double(rate) * 0.001);
    // A cycle shorter than one sample gives 0 Hz, which also avoids dividing by zero.
    return samples >= 1.0 ? double(rate) / samples : 0.0;
}

// Truncates the whole beat, not the sixteenth, so four sixteenths add up to a whole number of
// samples while one may be fractional: 120 BPM at 44100 Hz gives 22050 / 4 = 5512.5. The result is
// always positive, so it can serve as a divisor.
double sixteenthInSamples(float tempo, float rate) {
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !std::isfinite(rate)) return 1.0;
    const double beat = std::trunc(60.0 / double(tempo) * 1000.0 * double(rate) * 0.001);
    // Also catches a zero or negative rate, which the first test doesn't check.
    return beat > 0.0 ? beat / 4.0 : 1.0;
}

// The reference points into the constant table and stays valid for the life of the program.
const EnvelopeLength& envelopeLength(int32_t index) {
    return kEnvelopeLengths[std::clamp(index, 0, kEnvelopeLengthCount - 1)];
}

// Looks for an exact match: 16 quarters gives 4, 3 quarters gives -1. Check for -1 before passing
// the result on, because envelopeLength() would clamp it to the "1/4" entry.
int32_t envelopeLengthIndex(int32_t quarters) {
    for (int32_t i = 0; i < kEnvelopeLengthCount; ++i)
        if (kEnvelopeLengths[i].quarters == quarters) return i;
    return -1;
}

// Anything below 0.01, negative values included, reads "off", so 0.004 doesn't show as "0.00Hz".
void formatSpeedHz(float value, char* text, bool) {
    if (value < 0.01f)
        write(text, "off");
    else
        print(text, "%.2fHz", double(value));
}

void formatSyncedSpeed(float value, char* text, bool) {
    // The negated test sends NaN to "off" along with everything below 1.
    if (!(value >= 1.0f)) return write(text, "off");
    // Subtracting 0.99 instead of 1 absorbs a value that lands just short of its step: 2.995 gives
    // 2 and reads "1/1", while 2.5 still gives 1 and "1/2". The limit is applied while the value
    // is still a float, because converting an oversized one to int32_t is undefined.
    write(text, divisionName(int32_t(std::min(std::trunc(value - 0.99f), float(kDivisionCount - 1)))));
}

void formatBipolarPercent(float value, char* text, bool) {
    // Only the plus sign needs its own format, as printf writes the minus itself: 0.25 reads
    // "+25%", -0.5 reads "-50%" and 0 reads "0%". A tiny positive value such as 0.004 reads "+0%".
    print(text, value > 0.0f ? "+%.0f%%" : "%.0f%%", double(value * 100.0f));
}

void formatArea(float value, char* text, bool) {
    // The comparison is exact, so a value right beside kAreaAll still prints as a number.
    if (value == kAreaAll)
        write(text, "all");
    else
        print(text, value < 1000.0f ? "%.2f" : (value < 10000.0f ? "%.1f" : "%.0f"), double(value));
}

}  // namespace Mouthform
