/*
 * Defines the effect's parameter table and turns stored parameter values into musical settings and
 * display text. An envelope length, synced rate or LFO shape parameter holds a position on a knob,
 * not the setting itself: mapPosition makes it a table index, and a map then gives a note value or
 * a shape id. A note value is one index that serves the beat lengths, the rates and both name
 * tables, so these must keep the same order. The formatters follow that same path and end in
 * write, so the text shown agrees with the setting selected. The tables are constant and the
 * functions keep no state between calls, so they may be called in any order.
 */
#include "effects/sweepline/SweeplineParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/shared/ClibFXLFO.h"
#include "halyard/ParameterProperty.h"

namespace Sweepline {

using namespace Halyard;

namespace {

// Lengths in beats with a quarter note as one beat and a bar as four: entry 0 is 32 bars or 128
// beats, entry 7 is a quarter or 1, entry 10 is 1/32 or 0.125. The order matches each row of the
// name tables.
constexpr float kBaseBeats[11] = {128.0f, 64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f};
// Straight, dotted and triplet, in the order of the rows of names. A dotted note lasts one and a
// half times its straight form and a triplet two thirds of it.
constexpr float kKindFactor[3] = {1.0f, 1.5f, 0.6666667f};

// A note value is row times 11 plus column, so 18 is row 1, column 7: "1/4D". Moving an entry here
// without the same move in the short names, the beat lengths and the maps below would make labels
// disagree with timing.
constexpr const char* kLongNames[kNoteValueCount] = {
    "32 Bars",  "16 Bars",  "8 Bars",  "4 Bars",  "2 Bars",  "1 Bar",  "1/2",  "1/4",  "1/8",  "1/16",  "1/32",
    "32D Bars", "16D Bars", "8D Bars", "4D Bars", "2D Bars", "1D Bar", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D",
    "32T Bars", "16T Bars", "8T Bars", "4T Bars", "2T Bars", "1T Bar", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"};
// The same indices as the long names, with whole bars written as fractions: 5 is "1 Bar" there and
// "1/1" here.
constexpr const char* kShortNames[kNoteValueCount] = {
    "32/1",  "16/1",  "8/1",  "4/1",  "2/1",  "1/1",  "1/2",  "1/4",  "1/8",  "1/16",  "1/32",
    "32/1D", "16/1D", "8/1D", "4/1D", "2/1D", "1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D",
    "32/1T", "16/1T", "8/1T", "4/1T", "2/1T", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"};

// The shared exit of the formatters. The destination must have room for kDisplayTextSize
// characters, because that size is assumed here and not passed in.
inline void write(char* text, const char* s) {
    // A null destination is skipped and a null string becomes empty text, which lets callers pass
    // on a lookup that found no name. snprintf cuts longer text and still ends it with a zero.
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s ? s : "");
}

}  // namespace

// clang-format off
const ParameterDescriptor kSweeplineParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kTimeOffset, .id = "TimeOffset", .name = "Time Offset", .shortName = "TimeOffset",
                  .minimum = -4.0f, .maximum = 4.0f, .value = 0.0f, .displayType = kDisplayInteger,
                  .hostVisible = false}),
    parameterRow({.code = kLPSlope, .id = "LPSlope", .name = "Lowpass Slope", .shortName = "LPSlope",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch,
                  .hostVisible = false}),
    parameterRow({.code = kHPSlope, .id = "HPSlope", .name = "Highpass Slope", .shortName = "HPSlope",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch,
                  .hostVisible = false}),
    parameterRow({.code = kLPCutoff, .id = "LPCutoff", .name = "Lowpass Cutoff", .shortName = "LPCutoff",
                  .minimum = 20.0f, .maximum = 22050.0f, .value = 22050.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kLPResonance, .id = "LPResonance", .name = "Lowpass Resonance", .shortName = "LPResonance",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kHPCutoff, .id = "HPCutoff", .name = "Highpass Cutoff", .shortName = "HPCutoff",
                  .minimum = 20.0f, .maximum = 22050.0f, .value = 20.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kHPRes, .id = "HPRes", .name = "Highpass Resonance", .shortName = "HPResonance",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kPan, .id = "Pan", .name = "Pan",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayPan}),
    parameterRow({.code = kVolume, .id = "Volume", .name = "Volume",
                  .minimum = 0.0f, .maximum = 2.0f, .value = 1.0f, .displayType = kDisplayGain}),
    parameterRow({.code = kEQState, .id = "EQState", .name = "EQ State", .shortName = "EQState",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kEQ1Frequency, .id = "EQ1Frequency", .name = "EQ1 Frequency", .shortName = "EQ1Frequency",
                  .minimum = 20.0f, .maximum = 18000.0f, .value = 220.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kEQ1Gain, .id = "EQ1Gain", .name = "EQ1 Gain", .shortName = "EQ1Gain",
                  .minimum = -15.0f, .maximum = 15.0f, .value = 0.0f, .displayType = kDisplayDecibels}),
    parameterRow({.code = kEQ1Q, .id = "EQ1Q", .name = "EQ1 Q", .shortName = "EQ1Q",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.2f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEQ2Frequency, .id = "EQ2Frequency", .name = "EQ2 Frequency", .shortName = "EQ2Frequency",
                  .minimum = 20.0f, .maximum = 18000.0f, .value = 4000.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kEQ2Gain, .id = "EQ2Gain", .name = "EQ2 Gain", .shortName = "EQ2Gain",
                  .minimum = -15.0f, .maximum = 15.0f, .value = 0.0f, .displayType = kDisplayDecibels}),
    parameterRow({.code = kEQ2Q, .id = "EQ2Q", .name = "EQ2 Q", .shortName = "EQ2Q",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.2f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1State, .id = "Env1State", .name = "Env1 State", .shortName = "Env1State",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kEnv1Length, .id = "Env1Length", .name = "Env1 Length", .shortName = "Env1Length",
                  .minimum = 0.0f, .maximum = 11.0f, .value = 4.0f, .displayType = kDisplayInteger,
                  .hostVisible = false}),
    parameterRow({.code = kEnv1PingPong, .id = "Env1PingPong", .name = "Env1 PingPong", .shortName = "Env1PingPong",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kEnv1ToLPCut, .id = "Env1ToLPCut", .name = "Env1 To Lowpass Cutoff",
                  .shortName = "Env1ToLPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1ToLPRes, .id = "Env1ToLPRes", .name = "Env1 To Lowpass Resonance",
                  .shortName = "Env1ToLPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1ToHPCut, .id = "Env1ToHPCut", .name = "Env1 To Highpass Cutoff",
                  .shortName = "Env1ToHPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1ToHPRes, .id = "Env1ToHPRes", .name = "Env1 To Highpass Resonance",
                  .shortName = "Env1ToHPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1ToPan, .id = "Env1ToPan", .name = "Env1 To Pan", .shortName = "Env1ToPan",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv1ToVolume, .id = "Env1ToVolume", .name = "Env1 To Volume", .shortName = "Env1ToVolume",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2State, .id = "Env2State", .name = "Env2 State", .shortName = "Env2State",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kEnv2Length, .id = "Env2Length", .name = "Env2 Length", .shortName = "Env2Length",
                  .minimum = 0.0f, .maximum = 11.0f, .value = 4.0f, .displayType = kDisplayInteger,
                  .hostVisible = false}),
    parameterRow({.code = kEnv2PingPong, .id = "Env2PingPong", .name = "Env2 PingPong", .shortName = "Env2PingPong",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kEnv2ToEQ1Freq, .id = "Env2ToEQ1Freq", .name = "Env2 To EQ1 Frequency",
                  .shortName = "Env2ToEQ1Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2ToEQ1Gain, .id = "Env2ToEQ1Gain", .name = "Env2 To EQ1 Gain",
                  .shortName = "Env2ToEQ1Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2ToEQ1Q, .id = "Env2ToEQ1Q", .name = "Env2 To EQ1 Q", .shortName = "Env2ToEQ1Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2ToEQ2Freq, .id = "Env2ToEQ2Freq", .name = "Env2 To EQ2 Frequency",
                  .shortName = "Env2ToEQ2Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2ToEQ2Gain, .id = "Env2ToEQ2Gain", .name = "Env2 To EQ2 Gain",
                  .shortName = "Env2ToEQ2Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kEnv2ToEQ2Q, .id = "Env2ToEQ2Q", .name = "Env2 To EQ2 Q", .shortName = "Env2ToEQ2Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1State, .id = "LFO1State", .name = "LFO1 State", .shortName = "LFO1State",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kLFO1Shape, .id = "LFO1Shape", .name = "LFO1 Shape", .shortName = "LFO1Shape",
                  .minimum = 0.0f, .maximum = 16.0f, .value = 0.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kLFO1Sync, .id = "LFO1Sync", .name = "LFO1 Sync", .shortName = "LFO1Sync",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kLFO1Rate, .id = "LFO1Rate", .name = "LFO1 Rate", .shortName = "LFO1Rate",
                  .minimum = 0.001f, .maximum = 100.0f, .value = 2.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kLFO1RateSynced, .id = "LFO1RateSynced", .name = "LFO1 Synced Rate",
                  .shortName = "LFO1SyncedRate",
                  .minimum = 0.0f, .maximum = 23.0f, .value = 6.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kLFO1Phase, .id = "LFO1Phase", .name = "LFO1 Phase", .shortName = "LFO1Phase",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1Offset, .id = "LFO1Offset", .name = "LFO1 Offset", .shortName = "LFO1Offset",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToLPCut, .id = "LFO1ToLPCut", .name = "LFO1 To Lowpass Cutoff",
                  .shortName = "LFO1ToLPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToLPRes, .id = "LFO1ToLPRes", .name = "LFO1 To Lowpass Resonance",
                  .shortName = "LFO1ToLPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToHPCut, .id = "LFO1ToHPCut", .name = "LFO1 To Highpass Cutoff",
                  .shortName = "LFO1ToHPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToHPRes, .id = "LFO1ToHPRes", .name = "LFO1 To Highpass Resonance",
                  .shortName = "LFO1ToHPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToPan, .id = "LFO1ToPan", .name = "LFO1 To Pan", .shortName = "LFO1ToPan",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToVolume, .id = "LFO1ToVolume", .name = "LFO1 To Volume", .shortName = "LFO1ToVolume",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ1Freq, .id = "LFO1ToEQ1Freq", .name = "LFO1 To EQ1 Frequency",
                  .shortName = "LFO1ToEQ1Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ1Gain, .id = "LFO1ToEQ1Gain", .name = "LFO1 To EQ1 Gain",
                  .shortName = "LFO1ToEQ1Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ1Q, .id = "LFO1ToEQ1Q", .name = "LFO1 To EQ1 Q", .shortName = "LFO1ToEQ1Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ2Freq, .id = "LFO1ToEQ2Freq", .name = "LFO1 To EQ2 Frequency",
                  .shortName = "LFO1ToEQ2Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ2Gain, .id = "LFO1ToEQ2Gain", .name = "LFO1 To EQ2 Gain",
                  .shortName = "LFO1ToEQ2Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO1ToEQ2Q, .id = "LFO1ToEQ2Q", .name = "LFO1 To EQ2 Q", .shortName = "LFO1ToEQ2Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2State, .id = "LFO2State", .name = "LFO2 State", .shortName = "LFO2State",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kLFO2Shape, .id = "LFO2Shape", .name = "LFO2 Shape", .shortName = "LFO2Shape",
                  .minimum = 0.0f, .maximum = 16.0f, .value = 0.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kLFO2Sync, .id = "LFO2Sync", .name = "LFO2 Sync", .shortName = "LFO2Sync",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kLFO2Rate, .id = "LFO2Rate", .name = "LFO2 Rate", .shortName = "LFO2Rate",
                  .minimum = 0.001f, .maximum = 100.0f, .value = 2.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kLFO2RateSynced, .id = "LFO2RateSynced", .name = "LFO2 Synced Rate",
                  .shortName = "LFO2SyncedRate",
                  .minimum = 0.0f, .maximum = 23.0f, .value = 6.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kLFO2Phase, .id = "LFO2Phase", .name = "LFO2 Phase", .shortName = "LFO2Phase",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2Offset, .id = "LFO2Offset", .name = "LFO2 Offset", .shortName = "LFO2Offset",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToLPCut, .id = "LFO2ToLPCut", .name = "LFO2 To Lowpass Cutoff",
                  .shortName = "LFO2ToLPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToLPRes, .id = "LFO2ToLPRes", .name = "LFO2 To Lowpass Resonance",
                  .shortName = "LFO2ToLPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToHPCut, .id = "LFO2ToHPCut", .name = "LFO2 To Highpass Cutoff",
                  .shortName = "LFO2ToHPCutoff",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToHPRes, .id = "LFO2ToHPRes", .name = "LFO2 To Highpass Resonance",
                  .shortName = "LFO2ToHPReso",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToPan, .id = "LFO2ToPan", .name = "LFO2 To Pan", .shortName = "LFO2ToPan",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToVolume, .id = "LFO2ToVolume", .name = "LFO2 To Volume", .shortName = "LFO2ToVolume",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ1Freq, .id = "LFO2ToEQ1Freq", .name = "LFO2 To EQ1 Frequency",
                  .shortName = "LFO2ToEQ1Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ1Gain, .id = "LFO2ToEQ1Gain", .name = "LFO2 To EQ1 Gain",
                  .shortName = "LFO2ToEQ1Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ1Q, .id = "LFO2ToEQ1Q", .name = "LFO2 To EQ1 Q", .shortName = "LFO2ToEQ1Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ2Freq, .id = "LFO2ToEQ2Freq", .name = "LFO2 To EQ2 Frequency",
                  .shortName = "LFO2ToEQ2Freq",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ2Gain, .id = "LFO2ToEQ2Gain", .name = "LFO2 To EQ2 Gain",
                  .shortName = "LFO2ToEQ2Gain",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kLFO2ToEQ2Q, .id = "LFO2ToEQ2Q", .name = "LFO2 To EQ2 Q", .shortName = "LFO2ToEQ2Q",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kAutomation1, .id = "Automation1", .name = "Aut 1", .shortName = "Aut1",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kAutomation2, .id = "Automation2", .name = "Aut 2", .shortName = "Aut2",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
};
// clang-format on

const int32_t kEnvelopeLengthMap[kEnvelopeLengthPositions] = {9, 8, 7, 6, 5, 4, 3, 2, 31, 30, 29};
// Note values by knob position: straight 16 bars to 1/32, then triplets 4T to 1/16T, then dotted
// 4D to 1/16D. The order is by kind and not by length, so position 9 is 1/32 and position 10 jumps
// to 4T. No value occurs twice, which gives syncedRatePosition a single answer. Reordering would
// change what an already stored position selects.
const int32_t kSyncedRateMap[kSyncedRatePositions] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 25, 26,
                                                      27, 28, 29, 30, 31, 14, 15, 16, 17, 18, 19, 20};
// Shape ids by knob position, in the numbering that libFX::lfoShapeName takes. The ids are neither
// sorted nor contiguous, so a position must pass through this map before it is used as a shape:
// position 0 is shape 3, position 1 is shape 1.
const int32_t kShapeMap[kShapePositions] = {3, 1, 7, 11, 15, 4, 5, 23, 25, 9, 8, 13, 12, 16, 17, 19, 21};

// Tells which envelope a parameter belongs to, 0 or 1, and gives -1 for one that belongs to
// neither. It works on ranges of parameter codes, so a new envelope parameter has to be numbered
// between the two ends of its group, and nothing unrelated may be placed there.
int32_t envelopeOfParameter(int32_t index) {
    if (index >= kEnv1State && index <= kEnv1ToVolume) return 0;
    // The second group ends at a different target than the first: envelope 1 drives filters, pan
    // and volume, envelope 2 drives the two EQ bands.
    if (index >= kEnv2State && index <= kEnv2ToEQ2Q) return 1;
    return -1;
}

// The same range test for the two LFOs. An envelope parameter gives -1 here, as an LFO parameter
// does in envelopeOfParameter. Both LFO groups run from State to ToEQ2Q, so their last codes bound
// the test and must stay last.
int32_t lfoOfParameter(int32_t index) {
    if (index >= kLFO1State && index <= kLFO1ToEQ2Q) return 0;
    if (index >= kLFO2State && index <= kLFO2ToEQ2Q) return 1;
    return -1;
}

// Splits a note value into row and column and multiplies the straight length by the row's factor.
// For 18 the row is 1 and the column 7, so the result is 1.0 * 1.5 = 1.5 beats.
float noteValueToBeats(int32_t index) {
    // Division and remainder of a negative number would give a negative column and a read before
    // the table, so negatives count as note value 0, 128 beats.
    if (index < 0) index = 0;
    // Rows past the triplets are held to the triplet row, which keeps the factor lookup in bounds.
    // The column still wraps: 40 gives row 3, held to 2, and column 7, the length of a quarter
    // triplet.
    const int32_t kind = index / 11 > 2 ? 2 : index / 11;
    return kBaseBeats[index % 11] * kKindFactor[kind];
}

// Cycles per second of an LFO whose cycle lasts one note value. A quarter at 120 BPM and 48000 Hz
// is 1 * 500 ms * 48000 * 0.001 = 24000 samples, and 48000 / 24000 = 2 Hz. The sample rate cancels
// out apart from rounding, yet it must be positive to get a result.
double noteValueToRate(int32_t index, float tempo, float sampleRate) {
    // Unlike noteValueToBeats, an index outside the table is refused and not clamped; 0 Hz means
    // there is no rate. The negated comparisons also catch NaN, which a plain test for <= 0 would
    // let through.
    if (index < 0 || index >= kNoteValueCount || !(tempo > 0.0f) || !(sampleRate > 0.0f)) return 0.0;
    // 60000 / tempo is the length of a beat in milliseconds, and the factor 0.001 brings
    // milliseconds times samples per second back to samples.
    const double samples = double(noteValueToBeats(index)) * (60000.0 / double(tempo)) * double(sampleRate) * 0.001;
    // An infinite tempo passes the checks above and makes the length 0, so the division is guarded
    // here.
    return samples > 0.0 ? double(sampleRate) / samples : 0.0;
}

int32_t nearestSyncedNoteValue(double rateHz, float tempo, float sampleRate, const int32_t* candidates, int32_t count) {
    // A null list or a count of zero or less means a search over the whole table. That search can
    // return values the synced rate knob lacks, such as 0, so a caller who needs a position should
    // pass kSyncedRateMap as the candidates.
    const bool all = !candidates || count <= 0;
    const int32_t n = all ? kNoteValueCount : count;
    double best = 1e8;
    // The answer if no distance gets below the starting limit of 1e8, as happens when rateHz is
    // NaN.
    int32_t winner = all ? 0 : candidates[0];
    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = all ? k : candidates[k];
        // Distance is measured in Hz and not as a ratio, so a rate midway between two neighbours
        // in Hz is the point where the choice changes. With an unusable tempo or sample rate each
        // candidate's rate is 0, the distances are equal and the first candidate wins.
        const double distance = std::fabs(noteValueToRate(index, tempo, sampleRate) - rateHz);
        // The strict comparison keeps the earlier candidate on a tie, so the order of the list
        // decides between equals.
        if (distance < best) {
            best = distance;
            winner = index;
            // Nothing can be closer than an exact match.
            if (distance == 0.0) break;
        }
    }
    return winner;
}

// Looks up the label of a note value. The strings are constants with static lifetime, so the
// caller must not free them.
const char* getNoteValueName(int32_t index, bool longForm) {
    if (index < 0) index = 0;
    // The two ends differ: a negative index has become 0 and gets the first name, while one past
    // the end gives null. Callers that don't go through write have to check for it.
    if (index >= kNoteValueCount) return nullptr;
    return longForm ? kLongNames[index] : kShortNames[index];
}

// Turns a parameter's float into an index from 0 to positions - 1. It truncates and doesn't round,
// so 5.5 stays at 5. positions must be at least 1, since the result is used directly as an array
// index.
int32_t mapPosition(float value, int32_t positions) {
    // The small lift catches whole numbers that arrive slightly low after float arithmetic: 5.99
    // becomes 6.01 and gives 6, where plain truncation would give 5. A value of 5.97 becomes 5.99
    // and still gives 5.
    const float v = value + 0.02f;
    // Written as a negation so that NaN also ends at position 0 and never reaches the integer
    // conversion.
    if (!(v > 0.0f)) return 0;
    // The upper limit is tested while the value is still a float, because converting one too large
    // for int32_t is undefined behaviour.
    return v >= float(positions - 1) ? positions - 1 : int32_t(v);
}

// The note value for an envelope length parameter. The default of 4 selects entry 4 of the map,
// note value 5, which is one bar or 4 beats.
int32_t envelopeLengthNoteValue(float value) {
    return kEnvelopeLengthMap[mapPosition(value, kEnvelopeLengthPositions)];
}

// The parameter's default of 6 gives note value 7, a quarter note. Position 10 gives 25, the
// triplet of four bars.
int32_t syncedRateNoteValue(float value) { return kSyncedRateMap[mapPosition(value, kSyncedRatePositions)]; }

// Gives the shape id for a parameter value; out of range values take the first or last shape
// through mapPosition.
int32_t lfoShapeOfPosition(float value) { return kShapeMap[mapPosition(value, kShapePositions)]; }

// The inverse of syncedRateNoteValue by linear search: 25 is found at position 10, and 10 maps
// back to 25.
int32_t syncedRatePosition(int32_t noteValue) {
    for (int32_t p = 0; p < kSyncedRatePositions; ++p)
        if (kSyncedRateMap[p] == noteValue) return p;
    // Some note values have no place on the knob, among them 0 (32 bars) and 11 (32 dotted bars).
    // The caller must test for -1 before storing the result as a parameter value.
    return -1;
}

// A switch read as a float: only values above 0.5 choose the steeper slope, and 0.5 itself shows
// 12 db.
void formatSlope(float value, char* text, bool) { write(text, value > 0.5f ? "24 db/Oct" : "12 db/Oct"); }

// Takes its labels from the caller and not from the note value tables. userData must point to an
// array of C strings with one entry per knob position, ordered by position, and must still be
// valid whenever the text is formatted.
void formatEnvelopeLength(ParameterProperty*, float value, char* text, bool, void* userData) {
    const auto* names = static_cast<const char* const*>(userData);
    // A missing array, like a null entry in it, shows as empty text.
    write(text, names ? names[mapPosition(value, kEnvelopeLengthPositions)] : "");
}

// Goes from position to shape id to name, so the label follows kShapeMap if that map changes.
void formatLfoShape(float value, char* text, bool) { write(text, libFX::lfoShapeName(lfoShapeOfPosition(value))); }

// Uses the short form of the name. A value of 6 becomes note value 7 and shows "1/4"; 10 becomes
// 25 and shows "4/1T".
void formatSyncedRate(float value, char* text, bool) {
    write(text, getNoteValueName(syncedRateNoteValue(value), false));
}

// Extends the base conversion by dropping a prefix that starts with '#' and ends at the first
// underscore: if the base gives "#3_LPCutoff", the result is "LPCutoff".
const char* CSweeplineConverter::convertId(const char* storedId) {
    // The base conversion comes first, so the prefix test sees its result and not the stored text.
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    // Both marks are needed. "#12" has no underscore and "LP_Cut" no '#', so each is returned
    // whole. The shortened id points into the same string and is no copy, so it is valid only as
    // long as that string is.
    if (id && id[0] == '#')
        if (const char* underscore = std::strchr(id, '_')) return underscore + 1;
    return id;
}

}  // namespace Sweepline
