// Names of the effect's 72 parameter rows, for the engine, the effect and the editor.
#pragma once

namespace Glaciate {

// One name per row of the table, in table order.
enum ParameterIndex : int {
    kFreeze = 0,
    kReset,
    kSpeed,
    kGrainSize,
    kGrainOverlap,
    kGrainSpeed,  // shown as "Pitch"
    kMixGrainSpect,
    kSpectralSmear,
    kVolume,
    kReducer,
    kTimeEnvEnable,  // 10
    kTimeEnvMode,
    kTimeEnvNumSteps,
    kTimeEnvLength,
    kTimeEnvLoop,
    kTimeEnvPingPong,
    kTimeEnvSpeed,
    kPitchEnvEnable,  // 17
    kPitchEnvMode,
    kPitchEnvNumSteps,
    kPitchEnvLength,
    kPitchEnvLoop,
    kPitchEnvPingPong,
    kPitchEnvGrainPitch,
    kMisc1Enable,  // 24
    kMisc1Mode,
    kMisc1NumSteps,
    kMisc1Length,
    kMisc1Loop,
    kMisc1PingPong,
    kMisc1GrainSize,
    kMisc1GrainOverlap,
    kMisc1Volume,
    kMisc1SpecMix,
    kMisc1SpecHold,
    kMisc2Enable,  // 35
    kMisc2Mode,
    kMisc2NumSteps,
    kMisc2Length,
    kMisc2Loop,
    kMisc2PingPong,
    kMisc2GrainSize,
    kMisc2GrainOverlap,
    kMisc2Volume,
    kMisc2SpecMix,
    kMisc2SpecHold,
    kMisc3Enable,  // 46
    kMisc3Mode,
    kMisc3NumSteps,
    kMisc3Length,
    kMisc3Loop,
    kMisc3PingPong,
    kMisc3SpecMix,
    kMisc3Highpass,
    kMisc3Lowpass,
    kMisc3Volume,
    kMisc3Reducer,
    kMisc4Enable,  // 57
    kMisc4Mode,
    kMisc4NumSteps,
    kMisc4Length,
    kMisc4Loop,
    kMisc4PingPong,
    kMisc4SpecMix,
    kMisc4Highpass,
    kMisc4Lowpass,
    kMisc4Volume,
    kMisc4Reducer,
    kSeqLength,  // 68
    kSeqOffset,
    kSeqOnOff,
    kSeqResolution,
    kParameterCount
};
static_assert(kParameterCount == 72);

// The six envelopes (time, pitch, Misc 1-4) each open with the same six rows.
constexpr int kEnvelopeCount = 6;
constexpr int kEnvelopeFirstRow[kEnvelopeCount] = {kTimeEnvEnable, kPitchEnvEnable, kMisc1Enable,
                                                   kMisc2Enable,   kMisc3Enable,    kMisc4Enable};
enum EnvelopeRow : int { kEnvEnable = 0, kEnvMode, kEnvNumSteps, kEnvLength, kEnvLoop, kEnvPingPong, kEnvCommonRows };
// The row of one of an envelope's common rows.
constexpr int envelopeRow(int envelope, EnvelopeRow row) { return kEnvelopeFirstRow[envelope] + row; }

}  // namespace Glaciate
