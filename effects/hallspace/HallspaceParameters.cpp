#include "effects/hallspace/HallspaceParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Hallspace {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo,
                        float hi, float value, int32_t type, float skew = 0.0f) {
    return {id, name, shortName, lo, hi, value, value, true, skew, type, code};
}

constexpr const char* kDivisionNames[kDivisionCount] = {"1/32", "1/16", "1/8", "1/4", "1/32T", "1/16T",
                                                        "1/8T", "1/4T", "",     "",     "",     ""};

inline void write(char* text, const char* s) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%s", s);
}

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

const ParameterDescriptor kHallspaceParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", "Mix", 0.0f, 1.0f, 0.35f, kDisplayFraction),
    row(kPreDelay, "PreDelay", "Pre Delay", "PreDelay", 0.0f, kMaxPreDelayMs, 35.0f, kDisplayMilliseconds),
    row(kPreDelaySynced, "PreDelaySynced", "Pre Delay Synced", "PreDelaySynced", 0.0f, 7.0f, 0.0f,
        kDisplayInteger),
    row(kPreDelaySync, "PreDelaySync", "Sync Pre Delay", "SyncPreDelay", 0.0f, 1.0f, 0.0f, kDisplaySwitch),
    row(kDecay, "Decay", "Decay", "Decay", 0.6f, 18.0f, 3.5f, kDisplayGeneric, 7.0f),
    row(kSize, "Size", "Size", "Size", 0.0f, 1.0f, 0.9f, kDisplayFraction),
    row(kERMix, "ERMix", "Early/Tail Mix", "Early/TailMix", -1.0f, 1.0f, 0.0f, kDisplayGeneric),
    row(kDiffusion, "Diffusion", "Diffusion", "Diffusion", 0.0f, 1.0f, 1.0f, kDisplayFraction),
    row(kModulation, "Modulation", "Modulation", "Modulation", 0.0f, 1.0f, 0.0f, kDisplayFraction),
    row(kModType, "ModType", "Modulation Type", "ModulationType", 0.0f, 1.0f, 1.0f, kDisplayInteger),
    row(kDamping, "Damping", "Damping", "Damping", 0.0f, 1.0f, 0.33f, kDisplayFraction),
    row(kLowCut, "LowCut", "Low Cut", "LowCut", 0.0f, 22050.0f, 0.0f, kDisplayFrequency, 10.0f),
    row(kHighCut, "HighCut", "High Cut", "HighCut", 0.0f, 22050.0f, 22050.0f, kDisplayFrequency, 10.0f),
    row(kMonoLevel, "MonoLevel", "Mono Level", "MonoLevel", 0.0f, 100.0f, 100.0f, kDisplayPercent),
    row(kStereoLevel, "StereoLevel", "Stereo Level", "StereoLevel", 0.0f, 200.0f, 100.0f, kDisplayPercent),
    row(kFilterMode, "FilterMode", "FilterMode", "FilterMode", 0.0f, 1.0f, 1.0f, kDisplaySwitch),
    row(kMixMode, "MixMode", "Mix Mode", "MixMode", 0.0f, 1.0f, 1.0f, kDisplaySwitch),
    row(kWetGain, "WetGain", "Wet Gain", "Wet Gain", -6.0f, 6.0f, 0.0f, kDisplayGain),
};

const char* divisionName(int32_t index) {
    return index >= 0 && index < kDivisionCount ? kDivisionNames[index] : "";
}

double noteValueMs(int32_t index, float tempo) {
    if (tempo == 0.0f) return 0.0;
    static constexpr double kFactors[4] = {1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0};
    index = std::min(std::max(index, 0), kNoteValueCount - 1);
    const double straight = 60.0 / double(tempo) * 4000.0 * kFactors[index % 4];
    return index / 4 == 1 ? straight * 2.0 / 3.0 : straight;
}

int32_t nearestNoteIndex(double ms, float tempo) {
    static constexpr int32_t kOrder[kNoteValueCount] = {0, 4, 1, 5, 2, 6, 3, 7};
    int32_t best = kOrder[0];
    double bestDistance = std::fabs(noteValueMs(best, tempo) - ms);
    for (int32_t k = 1; k < kNoteValueCount; ++k) {
        const double distance = std::fabs(noteValueMs(kOrder[k], tempo) - ms);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = kOrder[k];
        }
    }
    return best;
}

void formatDivision(float value, char* text, bool) {
    const float v = value + 0.02f;
    const int32_t index = v >= float(kDivisionCount) ? kDivisionCount - 1 : (v > 0.0f ? int32_t(v) : 0);
    write(text, kDivisionNames[index]);
}

void formatDecay(float value, char* text, bool) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%.2fs", double(value));
}

void formatEarlyTailMix(float value, char* text, bool) {
    if (text)
        std::snprintf(text, size_t(kDisplayTextSize), "%.0f%% / %.0f%% ", double((1.0f - clamp01(value)) * 100.0f),
                      double(clamp01(value + 1.0f) * 100.0f));
}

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
