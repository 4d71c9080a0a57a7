// The effect's 88 parameter rows, the LFO shape map and the value formatters
// of its note, shape and LFO speed parameters.
#pragma once
#include <array>
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Halyard {
class ParameterProperty;
}

namespace Prismatic {

enum ParameterIndex : int32_t {
    kLPFrequency1 = 0,
    kHPFrequency1,
    kSlope1,
    kSweep1,
    kLPFrequency2,
    kHPFrequency2,
    kSlope2,
    kSweep2,
    kLPFrequency3,
    kHPFrequency3,
    kSlope3,
    kSweep3,
    kLPFrequency4,
    kHPFrequency4,
    kSlope4,
    kSweep4,
    kMorphEnable,
    kMorphSpeed,
    kMorphOffset,
    kMorphRotate,
    kMorphPosX,
    kMorphPosY,
    kEnv1LPF,
    kEnv1HPF,
    kEnv1Sweep,
    kEnv1MorphX,
    kEnv1MorphY,
    kEnv1MorphRotate,
    kEnv1MorphSpeed,
    kEnv1Enable,
    kEnv1Speed,
    kEnv1Offset,
    kEnv2LPF,
    kEnv2HPF,
    kEnv2Sweep,
    kEnv2MorphX,
    kEnv2MorphY,
    kEnv2MorphRotate,
    kEnv2MorphSpeed,
    kEnv2Enable,
    kEnv2Speed,
    kEnv2Offset,
    kEnv3LPF,
    kEnv3HPF,
    kEnv3Sweep,
    kEnv3MorphX,
    kEnv3MorphY,
    kEnv3MorphRotate,
    kEnv3MorphSpeed,
    kEnv3Enable,
    kEnv3Speed,
    kEnv3Offset,
    kEnv4LPF,
    kEnv4HPF,
    kEnv4Sweep,
    kEnv4MorphX,
    kEnv4MorphY,
    kEnv4MorphRotate,
    kEnv4MorphSpeed,
    kEnv4Enable,
    kEnv4Speed,
    kEnv4Offset,
    kLFO1LPF,
    kLFO1HPF,
    kLFO1Sweep,
    kLFO1MorphX,
    kLFO1MorphY,
    kLFO1MorphRotate,
    kLFO1MorphSpeed,
    kLFO1Enable,
    kLFO1Shape,
    kLFO1Speed,
    kLFO1Sync,
    kLFO1PhaseOffset,
    kLFO1Offset,
    kLFO2LPF,
    kLFO2HPF,
    kLFO2Sweep,
    kLFO2MorphX,
    kLFO2MorphY,
    kLFO2MorphRotate,
    kLFO2MorphSpeed,
    kLFO2Enable,
    kLFO2Shape,
    kLFO2Speed,
    kLFO2Sync,
    kLFO2PhaseOffset,
    kLFO2Offset,
    kParameterCount
};
static_assert(kParameterCount == 88);

// Modulation targets, in this order in target rows, sums and the chunk.
enum ModulationTarget : int32_t {
    kTargetLPF = 0,
    kTargetHPF,
    kTargetSweep,
    kTargetMorphX,
    kTargetMorphY,
    kTargetMorphRotate,
    kTargetMorphSpeed,
    kTargetCount
};

constexpr int32_t kEnvelopeCount = 4;
constexpr int32_t kLFOCount = 2;
constexpr int32_t kEnvelopeRows = 10;
constexpr int32_t kLFORows = 13;
// Rows of one envelope after its seven targets.
enum EnvelopeRowOffset : int32_t { kEnvEnableOffset = kTargetCount, kEnvSpeedOffset, kEnvOffsetOffset };
// Rows of one LFO after its seven targets.
enum LFORowOffset : int32_t {
    kLFOEnableOffset = kTargetCount,
    kLFOShapeOffset,
    kLFOSpeedOffset,
    kLFOSyncOffset,
    kLFOPhaseOffsetOffset,
    kLFOOffsetOffset
};

// curve 0..3, envelope 0..3, LFO 0..1.
constexpr int32_t curveRow(int32_t curve, int32_t offset) { return kLPFrequency1 + 4 * curve + offset; }
constexpr int32_t envelopeRow(int32_t envelope, int32_t offset) { return kEnv1LPF + kEnvelopeRows * envelope + offset; }
constexpr int32_t lfoRow(int32_t lfo, int32_t offset) { return kLFO1LPF + kLFORows * lfo + offset; }
static_assert(envelopeRow(3, kEnvOffsetOffset) == kEnv4Offset && lfoRow(1, kLFOOffsetOffset) == kLFO2Offset);

constexpr int32_t kNoteValueCount = 33;
constexpr int32_t kShapeMapSize = 17;
// The straight note values of a sync group less one: int(33 / 3) - 1.
constexpr int32_t kSyncSteps = kNoteValueCount / 3 - 1;

extern const std::array<Halyard::ParameterDescriptor, kParameterCount> kPrismaticParameters;

// The LFO shape of a Shape value 0..16; -1 outside.
int32_t lfoShapeIndex(float value);
// Straight-note index of a synced Speed value: speed 1 gives 0, speed 0 gives 10.
int32_t lfoSyncNoteIndex(float value);
// Hz of an unsynced Speed value, 0.01 to 20.
float lfoFreeRate(float value);

// Texts are at most 19 characters.
void formatNoteValue(float value, char* text, bool withUnit = false);
// "" for a value outside 0..16.
void formatLFOShape(float value, char* text, bool withUnit = false);
// The straight note name while the linked sync switch is on, else "%.2f" Hz.
void formatLFOSpeed(float value, char* text, bool withUnit, Halyard::ParameterProperty* linkedSync);
// The same as a parameter's formatter hook; the user data is the sync parameter.
void formatLFOSpeedHook(Halyard::ParameterProperty* parameter, float value, char* text, bool withUnit,
                        void* linkedSync);

// 1024 -> 0, 2048 -> 1, 4096 -> 2, else 0; back 0, 1, 2 -> 1024, 2048, 4096, else 1024.
int32_t fftSizeToIndex(int32_t size);
int32_t fftSizeFromIndex(int32_t index);
const char* fftSizeName(int32_t index);

}  // namespace Prismatic
