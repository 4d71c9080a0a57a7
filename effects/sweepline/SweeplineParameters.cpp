#include "effects/sweepline/SweeplineParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/shared/ClibFXLFO.h"
#include "halyard/ParameterProperty.h"

namespace Sweepline {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo, float hi,
                        float value, bool host, float skew, int32_t type) {
    return {id, name, shortName, lo, hi, value, value, host, skew, type, code};
}

constexpr float kBaseBeats[11] = {128.0f, 64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f};
constexpr float kKindFactor[3] = {1.0f, 1.5f, 0.6666667f};

constexpr const char* kLongNames[kNoteValueCount] = {
    "32 Bars",  "16 Bars",  "8 Bars",  "4 Bars",  "2 Bars",  "1 Bar",  "1/2",  "1/4",  "1/8",  "1/16",  "1/32",
    "32D Bars", "16D Bars", "8D Bars", "4D Bars", "2D Bars", "1D Bar", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D",
    "32T Bars", "16T Bars", "8T Bars", "4T Bars", "2T Bars", "1T Bar", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"};
constexpr const char* kShortNames[kNoteValueCount] = {
    "32/1",  "16/1",  "8/1",  "4/1",  "2/1",  "1/1",  "1/2",  "1/4",  "1/8",  "1/16",  "1/32",
    "32/1D", "16/1D", "8/1D", "4/1D", "2/1D", "1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D",
    "32/1T", "16/1T", "8/1T", "4/1T", "2/1T", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"};

inline void write(char* text, const char* s) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s ? s : "");
}

}  // namespace

const ParameterDescriptor kSweeplineParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", "Mix", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplayFraction),
    row(kTimeOffset, "TimeOffset", "Time Offset", "TimeOffset", -4.0f, 4.0f, 0.0f, false, 0.0f, kDisplayInteger),
    row(kLPSlope, "LPSlope", "Lowpass Slope", "LPSlope", 0.0f, 1.0f, 0.0f, false, 0.0f, kDisplaySwitch),
    row(kHPSlope, "HPSlope", "Highpass Slope", "HPSlope", 0.0f, 1.0f, 0.0f, false, 0.0f, kDisplaySwitch),
    row(kLPCutoff, "LPCutoff", "Lowpass Cutoff", "LPCutoff", 20.0f, 22050.0f, 22050.0f, true, 30.0f, kDisplayFrequency),
    row(kLPResonance, "LPResonance", "Lowpass Resonance", "LPResonance", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kHPCutoff, "HPCutoff", "Highpass Cutoff", "HPCutoff", 20.0f, 22050.0f, 20.0f, true, 30.0f, kDisplayFrequency),
    row(kHPRes, "HPRes", "Highpass Resonance", "HPResonance", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kPan, "Pan", "Pan", "Pan", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayPan),
    row(kVolume, "Volume", "Volume", "Volume", 0.0f, 2.0f, 1.0f, true, 0.0f, kDisplayGain),
    row(kEQState, "EQState", "EQ State", "EQState", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kEQ1Frequency, "EQ1Frequency", "EQ1 Frequency", "EQ1Frequency", 20.0f, 18000.0f, 220.0f, true, 30.0f, kDisplayFrequency),
    row(kEQ1Gain, "EQ1Gain", "EQ1 Gain", "EQ1Gain", -15.0f, 15.0f, 0.0f, true, 0.0f, kDisplayDecibels),
    row(kEQ1Q, "EQ1Q", "EQ1 Q", "EQ1Q", 0.0f, 1.0f, 0.2f, true, 0.0f, kDisplayFraction),
    row(kEQ2Frequency, "EQ2Frequency", "EQ2 Frequency", "EQ2Frequency", 20.0f, 18000.0f, 4000.0f, true, 30.0f, kDisplayFrequency),
    row(kEQ2Gain, "EQ2Gain", "EQ2 Gain", "EQ2Gain", -15.0f, 15.0f, 0.0f, true, 0.0f, kDisplayDecibels),
    row(kEQ2Q, "EQ2Q", "EQ2 Q", "EQ2Q", 0.0f, 1.0f, 0.2f, true, 0.0f, kDisplayFraction),
    row(kEnv1State, "Env1State", "Env1 State", "Env1State", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kEnv1Length, "Env1Length", "Env1 Length", "Env1Length", 0.0f, 11.0f, 4.0f, false, 0.0f, kDisplayInteger),
    row(kEnv1PingPong, "Env1PingPong", "Env1 PingPong", "Env1PingPong", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplaySwitch),
    row(kEnv1ToLPCut, "Env1ToLPCut", "Env1 To Lowpass Cutoff", "Env1ToLPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv1ToLPRes, "Env1ToLPRes", "Env1 To Lowpass Resonance", "Env1ToLPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv1ToHPCut, "Env1ToHPCut", "Env1 To Highpass Cutoff", "Env1ToHPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv1ToHPRes, "Env1ToHPRes", "Env1 To Highpass Resonance", "Env1ToHPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv1ToPan, "Env1ToPan", "Env1 To Pan", "Env1ToPan", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv1ToVolume, "Env1ToVolume", "Env1 To Volume", "Env1ToVolume", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2State, "Env2State", "Env2 State", "Env2State", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kEnv2Length, "Env2Length", "Env2 Length", "Env2Length", 0.0f, 11.0f, 4.0f, false, 0.0f, kDisplayInteger),
    row(kEnv2PingPong, "Env2PingPong", "Env2 PingPong", "Env2PingPong", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplaySwitch),
    row(kEnv2ToEQ1Freq, "Env2ToEQ1Freq", "Env2 To EQ1 Frequency", "Env2ToEQ1Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2ToEQ1Gain, "Env2ToEQ1Gain", "Env2 To EQ1 Gain", "Env2ToEQ1Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2ToEQ1Q, "Env2ToEQ1Q", "Env2 To EQ1 Q", "Env2ToEQ1Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2ToEQ2Freq, "Env2ToEQ2Freq", "Env2 To EQ2 Frequency", "Env2ToEQ2Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2ToEQ2Gain, "Env2ToEQ2Gain", "Env2 To EQ2 Gain", "Env2ToEQ2Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kEnv2ToEQ2Q, "Env2ToEQ2Q", "Env2 To EQ2 Q", "Env2ToEQ2Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1State, "LFO1State", "LFO1 State", "LFO1State", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kLFO1Shape, "LFO1Shape", "LFO1 Shape", "LFO1Shape", 0.0f, 16.0f, 0.0f, true, 0.0f, kDisplayInteger),
    row(kLFO1Sync, "LFO1Sync", "LFO1 Sync", "LFO1Sync", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kLFO1Rate, "LFO1Rate", "LFO1 Rate", "LFO1Rate", 0.001f, 100.0f, 2.0f, true, 30.0f, kDisplayFrequency),
    row(kLFO1RateSynced, "LFO1RateSynced", "LFO1 Synced Rate", "LFO1SyncedRate", 0.0f, 23.0f, 6.0f, true, 0.0f, kDisplayInteger),
    row(kLFO1Phase, "LFO1Phase", "LFO1 Phase", "LFO1Phase", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1Offset, "LFO1Offset", "LFO1 Offset", "LFO1Offset", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToLPCut, "LFO1ToLPCut", "LFO1 To Lowpass Cutoff", "LFO1ToLPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToLPRes, "LFO1ToLPRes", "LFO1 To Lowpass Resonance", "LFO1ToLPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToHPCut, "LFO1ToHPCut", "LFO1 To Highpass Cutoff", "LFO1ToHPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToHPRes, "LFO1ToHPRes", "LFO1 To Highpass Resonance", "LFO1ToHPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToPan, "LFO1ToPan", "LFO1 To Pan", "LFO1ToPan", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToVolume, "LFO1ToVolume", "LFO1 To Volume", "LFO1ToVolume", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ1Freq, "LFO1ToEQ1Freq", "LFO1 To EQ1 Frequency", "LFO1ToEQ1Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ1Gain, "LFO1ToEQ1Gain", "LFO1 To EQ1 Gain", "LFO1ToEQ1Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ1Q, "LFO1ToEQ1Q", "LFO1 To EQ1 Q", "LFO1ToEQ1Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ2Freq, "LFO1ToEQ2Freq", "LFO1 To EQ2 Frequency", "LFO1ToEQ2Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ2Gain, "LFO1ToEQ2Gain", "LFO1 To EQ2 Gain", "LFO1ToEQ2Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO1ToEQ2Q, "LFO1ToEQ2Q", "LFO1 To EQ2 Q", "LFO1ToEQ2Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2State, "LFO2State", "LFO2 State", "LFO2State", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kLFO2Shape, "LFO2Shape", "LFO2 Shape", "LFO2Shape", 0.0f, 16.0f, 0.0f, true, 0.0f, kDisplayInteger),
    row(kLFO2Sync, "LFO2Sync", "LFO2 Sync", "LFO2Sync", 0.0f, 1.0f, 1.0f, true, 0.0f, kDisplaySwitch),
    row(kLFO2Rate, "LFO2Rate", "LFO2 Rate", "LFO2Rate", 0.001f, 100.0f, 2.0f, true, 30.0f, kDisplayFrequency),
    row(kLFO2RateSynced, "LFO2RateSynced", "LFO2 Synced Rate", "LFO2SyncedRate", 0.0f, 23.0f, 6.0f, true, 0.0f, kDisplayInteger),
    row(kLFO2Phase, "LFO2Phase", "LFO2 Phase", "LFO2Phase", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2Offset, "LFO2Offset", "LFO2 Offset", "LFO2Offset", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToLPCut, "LFO2ToLPCut", "LFO2 To Lowpass Cutoff", "LFO2ToLPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToLPRes, "LFO2ToLPRes", "LFO2 To Lowpass Resonance", "LFO2ToLPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToHPCut, "LFO2ToHPCut", "LFO2 To Highpass Cutoff", "LFO2ToHPCutoff", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToHPRes, "LFO2ToHPRes", "LFO2 To Highpass Resonance", "LFO2ToHPReso", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToPan, "LFO2ToPan", "LFO2 To Pan", "LFO2ToPan", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToVolume, "LFO2ToVolume", "LFO2 To Volume", "LFO2ToVolume", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ1Freq, "LFO2ToEQ1Freq", "LFO2 To EQ1 Frequency", "LFO2ToEQ1Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ1Gain, "LFO2ToEQ1Gain", "LFO2 To EQ1 Gain", "LFO2ToEQ1Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ1Q, "LFO2ToEQ1Q", "LFO2 To EQ1 Q", "LFO2ToEQ1Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ2Freq, "LFO2ToEQ2Freq", "LFO2 To EQ2 Frequency", "LFO2ToEQ2Freq", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ2Gain, "LFO2ToEQ2Gain", "LFO2 To EQ2 Gain", "LFO2ToEQ2Gain", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kLFO2ToEQ2Q, "LFO2ToEQ2Q", "LFO2 To EQ2 Q", "LFO2ToEQ2Q", -1.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kAutomation1, "Automation1", "Aut 1", "Aut1", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),
    row(kAutomation2, "Automation2", "Aut 2", "Aut2", 0.0f, 1.0f, 0.0f, true, 0.0f, kDisplayFraction),};

const int32_t kEnvelopeLengthMap[kEnvelopeLengthPositions] = {9, 8, 7, 6, 5, 4, 3, 2, 31, 30, 29};
const int32_t kSyncedRateMap[kSyncedRatePositions] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 25, 26,
                                                      27, 28, 29, 30, 31, 14, 15, 16, 17, 18, 19, 20};
const int32_t kShapeMap[kShapePositions] = {3, 1, 7, 11, 15, 4, 5, 23, 25, 9, 8, 13, 12, 16, 17, 19, 21};

int32_t envelopeOfParameter(int32_t index) {
    if (index >= kEnv1State && index <= kEnv1ToVolume) return 0;
    if (index >= kEnv2State && index <= kEnv2ToEQ2Q) return 1;
    return -1;
}

int32_t lfoOfParameter(int32_t index) {
    if (index >= kLFO1State && index <= kLFO1ToEQ2Q) return 0;
    if (index >= kLFO2State && index <= kLFO2ToEQ2Q) return 1;
    return -1;
}

float noteValueToBeats(int32_t index) {
    if (index < 0) index = 0;
    const int32_t kind = index / 11 > 2 ? 2 : index / 11;
    return kBaseBeats[index % 11] * kKindFactor[kind];
}

double noteValueToRate(int32_t index, float tempo, float sampleRate) {
    if (index < 0 || index >= kNoteValueCount || !(tempo > 0.0f) || !(sampleRate > 0.0f)) return 0.0;
    const double samples =
        double(noteValueToBeats(index)) * (60000.0 / double(tempo)) * double(sampleRate) * 0.001;
    return samples > 0.0 ? double(sampleRate) / samples : 0.0;
}

int32_t nearestSyncedNoteValue(double rateHz, float tempo, float sampleRate, const int32_t* candidates,
                               int32_t count) {
    const bool all = !candidates || count <= 0;
    const int32_t n = all ? kNoteValueCount : count;
    double best = 1e8;
    int32_t winner = all ? 0 : candidates[0];
    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = all ? k : candidates[k];
        const double distance = std::fabs(noteValueToRate(index, tempo, sampleRate) - rateHz);
        if (distance < best) {
            best = distance;
            winner = index;
            if (distance == 0.0) break;
        }
    }
    return winner;
}

const char* getNoteValueName(int32_t index, bool longForm) {
    if (index < 0) index = 0;
    if (index >= kNoteValueCount) return nullptr;
    return longForm ? kLongNames[index] : kShortNames[index];
}

int32_t mapPosition(float value, int32_t positions) {
    const float v = value + 0.02f;
    if (!(v > 0.0f)) return 0;
    return v >= float(positions - 1) ? positions - 1 : int32_t(v);
}

int32_t envelopeLengthNoteValue(float value) {
    return kEnvelopeLengthMap[mapPosition(value, kEnvelopeLengthPositions)];
}

int32_t syncedRateNoteValue(float value) { return kSyncedRateMap[mapPosition(value, kSyncedRatePositions)]; }

int32_t lfoShapeOfPosition(float value) { return kShapeMap[mapPosition(value, kShapePositions)]; }

int32_t syncedRatePosition(int32_t noteValue) {
    for (int32_t p = 0; p < kSyncedRatePositions; ++p)
        if (kSyncedRateMap[p] == noteValue) return p;
    return -1;
}

void formatSlope(float value, char* text, bool) { write(text, value > 0.5f ? "24 db/Oct" : "12 db/Oct"); }

void formatEnvelopeLength(ParameterProperty*, float value, char* text, bool, void* userData) {
    const auto* names = static_cast<const char* const*>(userData);
    write(text, names ? names[mapPosition(value, kEnvelopeLengthPositions)] : "");
}

void formatLfoShape(float value, char* text, bool) { write(text, libFX::lfoShapeName(lfoShapeOfPosition(value))); }

void formatSyncedRate(float value, char* text, bool) {
    write(text, getNoteValueName(syncedRateNoteValue(value), false));
}

const char* CSweeplineConverter::convertId(const char* storedId) {
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    if (id && id[0] == '#')
        if (const char* underscore = std::strchr(id, '_')) return underscore + 1;
    return id;
}

}  // namespace Sweepline
