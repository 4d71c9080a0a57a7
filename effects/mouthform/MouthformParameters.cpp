#include "effects/mouthform/MouthformParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Mouthform {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo, float hi,
                        float value, float skew, int32_t type, bool host = true) {
    return {id, name, shortName, lo, hi, value, value, host, skew, type, code};
}

constexpr const char* kDivisionNames[kDivisionCount] = {
    "1/4",  "1/2",  "1/1",  "2/1",  "4/1",  "8/1",  "16/1",  "32/1",  "1/4D", "1/2D", "1/1D", "2/1D",
    "4/1D", "8/1D", "16/1D", "32/1D", "1/4T", "1/2T", "1/1T", "2/1T", "4/1T", "8/1T", "16/1T", "32/1T"};

constexpr EnvelopeLength kEnvelopeLengths[kEnvelopeLengthCount] = {
    {1, "1/4"}, {2, "1/2"}, {4, "1 Bar"}, {8, "2 Bars"}, {16, "4 Bars"}, {32, "8 Bars"}};

void print(char* text, const char* format, double v) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), format, v);
}

void write(char* text, const char* s) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s);
}

}  // namespace

const ParameterDescriptor kMouthformParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", "Mix", 0, 1, 0.5f, 0, kShowPercent),
    row(kSpeed, "Speed", "Speed", "Speed", 0, 10, 0, 10, kShowHertz),
    row(kSpeedSynced, "SpeedSynced", "Speed Synced", "Speed Synced", 0, 24, 0, 0, kShowStepped),
    row(kSpeedSync, "SpeedSync", "Sync", "Sync", 0, 1, 1, 0, kShowSwitch),
    row(kFormant, "Formant", "Formant", "Formant", 0, 1, 0.5f, 0, kShowPercent),
    row(kOffset, "Offset", "Offset", "Offset", 0, 1, 0, 0, kShowPercent),
    row(kRobotize, "Robotize", "Robotize", "Robotize", 8000, 44100, 44100, -1.25f, kShowHertz),
    row(kEnv1Length, "Env1Length", "Sync Length", "Env1SyncLength", 0, 15, 3, 0, kShowStepped, false),
    row(kEnv1ToMix, "Env1ToMix", "Env1 -> Mix", "Env1ToMix", -1, 1, 0, 0, kShowAmount),
    row(kEnv1ToSpeed, "Env1ToSpeed", "Env1 -> Vowel", "Env1ToVowel", 0, 1, 0, 0, kShowAmount),
    row(kEnv1ToFormant, "Env1ToFormant", "Env1 -> Formant", "Env1ToFormant", -1, 1, 0, 0, kShowAmount),
    row(kEnv1ToOffset, "Env1ToOffset", "Env1 -> Offset", "Env1ToOffset", -1, 1, 0, 0, kShowAmount),
    row(kEnv1ToRobotize, "Env1ToRobotize", "Env1 -> Robotize", "Env1ToRobotize", -1, 1, 0, 0, kShowAmount),
    row(kEnv2Length, "Env2Length", "Sync Length", "Env2SyncLength", 0, 15, 3, 0, kShowStepped, false),
    row(kEnv2ToMix, "Env2ToMix", "Env2 -> Mix", "Env2ToMix", -1, 1, 0, 0, kShowAmount),
    row(kEnv2ToSpeed, "Env2ToSpeed", "Env2 -> Vowel", "Env2ToVowel", 0, 1, 0, 0, kShowAmount),
    row(kEnv2ToFormant, "Env2ToFormant", "Env2 -> Formant", "Env2ToFormant", -1, 1, 0, 0, kShowAmount),
    row(kEnv2ToOffset, "Env2ToOffset", "Env2 -> Offset", "Env2ToOffset", -1, 1, 0, 0, kShowAmount),
    row(kEnv2ToRobotize, "Env2ToRobotize", "Env2 -> Robotize", "Env2ToRobotize", -1, 1, 0, 0, kShowAmount),
    row(kFollowerAttack, "Folwr1Attack", "Folwr1 Attack", "Folwr1Attack", 1, 200, 10, 0, kShowMilliseconds),
    row(kFollowerRelease, "Folwr1Release", "Folwr1 Release", "Folwr1Release", 1, 200, 50, 0, kShowMilliseconds),
    row(kFollowerArea, "Folwr1Area", "Folwr1 Area", "Folwr1Area", 100, 16000, 100, 15, kShowHertz),
    row(kFollowerBoost, "Folwr1Boost", "Folwr1 Boost", "Folwr1Boost", kBoostMin, kBoostMax, 1, 2.98f, kShowGain),
    row(kFollowerToMix, "Folwr1ToMix", "Folwr1 -> Mix", "Folwr1ToMix", -1, 1, 0, 0, kShowAmount),
    row(kFollowerToSpeed, "Folwr1ToSpeed", "Folwr1 -> Vowel", "Folwr1ToVowel", 0, 1, 0, 0, kShowAmount),
    row(kFollowerToFormant, "Folwr1ToFormant", "Folwr1 -> Formant", "Folwr1ToFormant", -1, 1, 0, 0, kShowAmount),
    row(kFollowerToOffset, "Folwr1ToOffset", "Folwr1 -> Offset", "Folwr1ToOffset", -1, 1, 0, 0, kShowAmount),
    row(kFollowerToRobotize, "Folwr1ToRobot", "Folwr1 -> Robotize", "Folwr1ToRobotize", -1, 1, 0, 0, kShowAmount),
    row(kTimeOffset, "TimeOffset", "Time Offset", "Time Offset", -4, 4, 0, 0, kShowStepped, false),
};

const char* divisionName(int32_t index) { return kDivisionNames[std::clamp(index, 0, kDivisionCount - 1)]; }

double divisionWholeNotes(int32_t index) {
    static constexpr double kStraight[8] = {0.25, 0.5, 1, 2, 4, 8, 16, 32};
    index = std::clamp(index, 0, kDivisionCount - 1);
    static constexpr float kKinds[3] = {1.0f, 1.5f, 0.6666667f};
    return kStraight[index % 8] * double(kKinds[index / 8]);
}

double syncDivisionToHz(int32_t division, float tempo, float rate) {
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !(rate > 0.0f) || !std::isfinite(rate)) return 0.0;
    const double ms = 60.0 / double(tempo) * 4000.0 * divisionWholeNotes(division);
    const double samples = std::trunc(ms * double(rate) * 0.001);
    return samples >= 1.0 ? double(rate) / samples : 0.0;
}

double sixteenthInSamples(float tempo, float rate) {
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !std::isfinite(rate)) return 1.0;
    const double beat = std::trunc(60.0 / double(tempo) * 1000.0 * double(rate) * 0.001);
    return beat > 0.0 ? beat / 4.0 : 1.0;
}

const EnvelopeLength& envelopeLength(int32_t index) {
    return kEnvelopeLengths[std::clamp(index, 0, kEnvelopeLengthCount - 1)];
}

int32_t envelopeLengthIndex(int32_t quarters) {
    for (int32_t i = 0; i < kEnvelopeLengthCount; ++i)
        if (kEnvelopeLengths[i].quarters == quarters) return i;
    return -1;
}

void formatSpeedHz(float value, char* text, bool) {
    if (value < 0.01f)
        write(text, "off");
    else
        print(text, "%.2fHz", double(value));
}

void formatSyncedSpeed(float value, char* text, bool) {
    if (!(value >= 1.0f)) return write(text, "off");
    write(text, divisionName(int32_t(std::min(std::trunc(value - 0.99f), float(kDivisionCount - 1)))));
}

void formatBipolarPercent(float value, char* text, bool) {
    print(text, value > 0.0f ? "+%.0f%%" : "%.0f%%", double(value * 100.0f));
}

void formatArea(float value, char* text, bool) {
    if (value == kAreaAll)
        write(text, "all");
    else
        print(text, value < 1000.0f ? "%.2f" : (value < 10000.0f ? "%.1f" : "%.0f"), double(value));
}

}  // namespace Mouthform
