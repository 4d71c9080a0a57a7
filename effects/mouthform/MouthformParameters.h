// The effect's 29 parameter rows, their value texts, the sync divisions of the
// vowel speed and the envelope lengths.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Mouthform {

enum ParameterIndex : int32_t {
    kMix = 0,
    kSpeed,
    kSpeedSynced,
    kSpeedSync,
    kFormant,
    kOffset,
    kRobotize,
    kEnv1Length,
    kEnv1ToMix,
    kEnv1ToSpeed,
    kEnv1ToFormant,
    kEnv1ToOffset,
    kEnv1ToRobotize,
    kEnv2Length,
    kEnv2ToMix,
    kEnv2ToSpeed,
    kEnv2ToFormant,
    kEnv2ToOffset,
    kEnv2ToRobotize,
    kFollowerAttack,
    kFollowerRelease,
    kFollowerArea,
    kFollowerBoost,
    kFollowerToMix,
    kFollowerToSpeed,
    kFollowerToFormant,
    kFollowerToOffset,
    kFollowerToRobotize,
    kTimeOffset,
    kParameterCount
};

// Boost's range: the linear gains of -12 dB and +12 dB.
constexpr float kBoostMin = 0.25118864f;
constexpr float kBoostMax = 3.9810719f;
// Area at which the follower's band filter is off.
constexpr float kAreaAll = 100.0f;

extern const Halyard::ParameterDescriptor kMouthformParameters[kParameterCount];

// Sync divisions: the eight straight lengths, then dotted, then triplets.
constexpr int32_t kDivisionCount = 24;
// "1/4" .. "32/1", "1/4D" .. "32/1D", "1/4T" .. "32/1T"; index held to 0..23.
const char* divisionName(int32_t index);
// The length of a division in whole notes.
double divisionWholeNotes(int32_t index);
// One vowel cycle per division, rounded down to whole samples; 0 Hz when the
// division is shorter than a sample or the tempo is not above 0.
double syncDivisionToHz(int32_t division, float tempo, float rate);
// A sixteenth note in samples (a quarter truncated, then divided by 4); 1 when
// the quarter is not at least one sample.
double sixteenthInSamples(float tempo, float rate);

struct EnvelopeLength {
    int32_t quarters;
    const char* name;
};
constexpr int32_t kEnvelopeLengthCount = 6;
// Index held to 0..5.
const EnvelopeLength& envelopeLength(int32_t index);
// The row whose quarter count is this; -1 when none is.
int32_t envelopeLengthIndex(int32_t quarters);

void formatSpeedHz(float value, char* text, bool withUnit);
void formatSyncedSpeed(float value, char* text, bool withUnit);
void formatBipolarPercent(float value, char* text, bool withUnit);
void formatArea(float value, char* text, bool withUnit);

}  // namespace Mouthform
