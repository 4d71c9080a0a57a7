// The effect's 75 parameter rows, the tempo-sync note values with their names,
// the maps from integer positions to note values and wave shapes, the
// conversions between note values, beats and rates, and the stored-ID converter.
#pragma once
#include <cstdint>

#include "halyard/CInsertFX.h"
#include "halyard/ParameterDescriptor.h"

namespace Halyard {
class ParameterProperty;
}

namespace Sweepline {

enum ParameterIndex : int32_t {
    kMix = 0,
    kTimeOffset,
    kLPSlope,
    kHPSlope,
    kLPCutoff,
    kLPResonance,
    kHPCutoff,
    kHPRes,
    kPan,
    kVolume,
    kEQState,
    kEQ1Frequency,
    kEQ1Gain,
    kEQ1Q,
    kEQ2Frequency,
    kEQ2Gain,
    kEQ2Q,
    kEnv1State,
    kEnv1Length,
    kEnv1PingPong,
    kEnv1ToLPCut,
    kEnv1ToLPRes,
    kEnv1ToHPCut,
    kEnv1ToHPRes,
    kEnv1ToPan,
    kEnv1ToVolume,
    kEnv2State,
    kEnv2Length,
    kEnv2PingPong,
    kEnv2ToEQ1Freq,
    kEnv2ToEQ1Gain,
    kEnv2ToEQ1Q,
    kEnv2ToEQ2Freq,
    kEnv2ToEQ2Gain,
    kEnv2ToEQ2Q,
    kLFO1State,
    kLFO1Shape,
    kLFO1Sync,
    kLFO1Rate,
    kLFO1RateSynced,
    kLFO1Phase,
    kLFO1Offset,
    kLFO1ToLPCut,
    kLFO1ToLPRes,
    kLFO1ToHPCut,
    kLFO1ToHPRes,
    kLFO1ToPan,
    kLFO1ToVolume,
    kLFO1ToEQ1Freq,
    kLFO1ToEQ1Gain,
    kLFO1ToEQ1Q,
    kLFO1ToEQ2Freq,
    kLFO1ToEQ2Gain,
    kLFO1ToEQ2Q,
    kLFO2State,
    kLFO2Shape,
    kLFO2Sync,
    kLFO2Rate,
    kLFO2RateSynced,
    kLFO2Phase,
    kLFO2Offset,
    kLFO2ToLPCut,
    kLFO2ToLPRes,
    kLFO2ToHPCut,
    kLFO2ToHPRes,
    kLFO2ToPan,
    kLFO2ToVolume,
    kLFO2ToEQ1Freq,
    kLFO2ToEQ1Gain,
    kLFO2ToEQ1Q,
    kLFO2ToEQ2Freq,
    kLFO2ToEQ2Gain,
    kLFO2ToEQ2Q,
    kAutomation1,
    kAutomation2,
    kParameterCount
};

extern const Halyard::ParameterDescriptor kSweeplineParameters[kParameterCount];

// One row's range and skew, in which the engine moves modulated values.
struct SweeplineParameterRange {
    float min, max, skew;
};

// Rows that the modulators drive: six filter targets and six EQ targets.
constexpr int32_t kFilterTargetCount = 6;
constexpr int32_t kFilterTargetFirst = kLPCutoff;
constexpr int32_t kEqTargetFirst = kEQ1Frequency;
constexpr int32_t kEnvelopeRows = kEnv2State - kEnv1State;  // 9
constexpr int32_t kLfoRows = kLFO2State - kLFO1State;       // 19
// Row n of LFO k is kLFO1State + kLfoRows * k + n.
constexpr int32_t lfoRow(int32_t k, int32_t first) { return first + kLfoRows * k; }

// 0 for the rows of envelope 1, 1 for envelope 2, -1 otherwise.
int32_t envelopeOfParameter(int32_t index);
// 0 for the rows of LFO 1, 1 for LFO 2, -1 otherwise.
int32_t lfoOfParameter(int32_t index);

// Note values 0..32: eleven lengths from 128 down to 0.125 beats, straight,
// dotted (x 1.5) and triplet (x 0.6666667f).
constexpr int32_t kNoteValueCount = 33;
constexpr int32_t kNoteValueQuarter = 7;
constexpr int32_t kNoteValueBar = 5;
// A negative index counts as 0; a kind above triplet as triplet.
float noteValueToBeats(int32_t index);
// Hz of one note value; 0 outside 0..32 or without a positive tempo and rate.
double noteValueToRate(int32_t index, float tempo, float sampleRate);
// The note value (from the candidates, or all 33 without them) whose rate is
// nearest to rateHz; the first of equal distances wins.
int32_t nearestSyncedNoteValue(double rateHz, float tempo, float sampleRate, const int32_t* candidates, int32_t count);
// Long ("1D Bar") or short ("1/1D") name; a negative index counts as 0, above 32 null.
const char* getNoteValueName(int32_t index, bool longForm);

// Integer positions of the length, synced-rate and shape rows.
constexpr int32_t kEnvelopeLengthPositions = 11;
constexpr int32_t kSyncedRatePositions = 24;
constexpr int32_t kShapePositions = 17;
extern const int32_t kEnvelopeLengthMap[kEnvelopeLengthPositions];
extern const int32_t kSyncedRateMap[kSyncedRatePositions];
extern const int32_t kShapeMap[kShapePositions];
// int(value + 0.02) held within 0..positions - 1; not a number reads as 0.
int32_t mapPosition(float value, int32_t positions);
int32_t envelopeLengthNoteValue(float value);
int32_t syncedRateNoteValue(float value);
int32_t lfoShapeOfPosition(float value);
// The first position of a note value in the synced-rate map; -1 when absent.
int32_t syncedRatePosition(int32_t noteValue);

void formatSlope(float value, char* text, bool withUnit);
// userData: the 11 long names of the envelope-length map.
void formatEnvelopeLength(Halyard::ParameterProperty* parameter, float value, char* text, bool withUnit,
                          void* userData);
void formatLfoShape(float value, char* text, bool withUnit);
void formatSyncedRate(float value, char* text, bool withUnit);

// The framework's rules, then "#<text>_<id>" becomes "<id>".
class CSweeplineConverter : public CInsertFX::CInserFXPPIDConverter {
public:
    explicit CSweeplineConverter(bool dropFrameworkIds) : CInserFXPPIDConverter(0, 0, dropFrameworkIds) {}
    const char* convertId(const char* storedId) override;
};

}  // namespace Sweepline
