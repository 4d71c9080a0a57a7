#include "effects/prismatic/PrismaticParameters.h"

#include <array>
#include <cstdio>

#include "dsp/NoteValues.h"
#include "effects/shared/ClibFXLFO.h"
#include "halyard/ParameterProperty.h"

namespace Prismatic {

using Halyard::ParameterDescriptor;

namespace {

// Parameter value 0..16 to LFO shape; the unipolar shapes are not offered.
constexpr int32_t kShapeMap[kShapeMapSize] = {
    libFX::kLFOSine,          libFX::kLFODblSine,      libFX::kLFOAbsDblSine,    libFX::kLFOTri,
    libFX::kLFORampUp,        libFX::kLFORampUpPlus,   libFX::kLFORampUpMinus,   libFX::kLFORampDown,
    libFX::kLFORampDownPlus,  libFX::kLFORampDownMinus, libFX::kLFOSquare,       libFX::kLFOSquareSoft,
    libFX::kLFOSquareRound,   libFX::kLFOPeak,         libFX::kLFOPeakSoft,      libFX::kLFORandomSquare,
    libFX::kLFORandomTri};

std::string numbered(const char* format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

ParameterDescriptor row(int32_t code, std::string id, std::string name, std::string shortName, float lo, float hi,
                        float value, int32_t type, float skew = 0.0f) {
    return {std::move(id), std::move(name), std::move(shortName), lo, hi, value, value, true, skew, type, code};
}

ParameterDescriptor same(int32_t code, const std::string& id, std::string shortName, float lo, float hi, float value,
                         int32_t type, float skew = 0.0f) {
    return row(code, id, id, std::move(shortName), lo, hi, value, type, skew);
}

std::array<ParameterDescriptor, kParameterCount> buildRows() {
    std::array<ParameterDescriptor, kParameterCount> rows{};
    for (int c = 0; c < 4; ++c) {
        const int n = c + 1;
        const int r = curveRow(c, 0);
        rows[r] = same(r, numbered("LP Frequency %d", n), numbered("LP Freq %d", n), 0, 22050, 22050, kShowFrequency, 30);
        rows[r + 1] =
            same(r + 1, numbered("HP Frequency %d", n), numbered("HP Freq %d", n), 0, 22050, 0, kShowFrequency, 30);
        rows[r + 2] = same(r + 2, numbered("Slope %d", n), numbered("Slope %d", n), 0, 1, 0, kShowFraction);
        rows[r + 3] = same(r + 3, numbered("Sweep %d", n), numbered("Sweep %d", n), -1, 1, 0, kShowFraction);
    }
    rows[kMorphEnable] = row(kMorphEnable, "MorphEnable", "Morph LFO Enable", "Morph Enable", 0, 1, 0, kShowSwitch);
    rows[kMorphSpeed] =
        row(kMorphSpeed, "MorphSpeed", "Morph LFO Speed", "Morph Speed", 0, kNoteValueCount - 1, 3, kShowIndex);
    rows[kMorphOffset] = row(kMorphOffset, "MorphOffset", "Morph LFO Offset", "Morph Offset", 0, 1, 0, kShowFraction);
    rows[kMorphRotate] = row(kMorphRotate, "MorphRotate", "Morph Rotate", "Morph Rotate", 0, 1, 0, kShowFraction);
    rows[kMorphPosX] = row(kMorphPosX, "MorphPosX", "Morph Pos X", "Morph X", 0, 1, 0, kShowFraction);
    rows[kMorphPosY] = row(kMorphPosY, "MorphPosY", "Morph Pos Y", "Morph Y", 0, 1, 0, kShowFraction);

    static constexpr const char* kTargetNames[kTargetCount] = {"LPF",     "HPF",          "Sweep",      "Morph X",
                                                               "Morph Y", "Morph Rotate", "Morph Speed"};
    static constexpr const char* kTargetShortNames[kTargetCount] = {"LPF",     "HPF",        "Sweep",      "Morph X",
                                                                    "Morph Y", "Morph Rot.", "Morph Speed"};
    for (int e = 0; e < kEnvelopeCount; ++e) {
        const int n = e + 1;
        const std::string id = numbered("Envelope %d ", n), shortId = numbered("Env.%d ", n);
        for (int t = 0; t < kTargetCount; ++t) {
            const int r = envelopeRow(e, t);
            rows[r] = same(r, id + kTargetNames[t], shortId + kTargetShortNames[t], -1, 1, 0, kShowFraction);
        }
        int r = envelopeRow(e, kEnvEnableOffset);
        rows[r] = same(r, id + "Enable", shortId + "Enable", 0, 1, 0, kShowSwitch);
        r = envelopeRow(e, kEnvSpeedOffset);
        rows[r] = same(r, id + "Speed", shortId + "Speed", 0, kNoteValueCount - 1, e == 3 ? 4 : 3, kShowIndex);
        r = envelopeRow(e, kEnvOffsetOffset);
        rows[r] = same(r, id + "Offset", shortId + "Offset", -1, 1, 0, kShowFraction);
    }
    for (int l = 0; l < kLFOCount; ++l) {
        const int n = l + 1;
        const std::string id = numbered("LFO %d ", n), shortId = numbered("LFO.%d ", n);
        for (int t = 0; t < kTargetCount; ++t) {
            const int r = lfoRow(l, t);
            rows[r] = same(r, id + kTargetNames[t], shortId + kTargetShortNames[t], -1, 1, 0, kShowFraction);
        }
        struct Tail {
            int offset;
            const char *name, *shortName;
            float lo, hi, value;
            int32_t type;
        };
        const Tail tails[] = {
            {kLFOEnableOffset, "Enable", "Enable", 0, 1, 0, kShowSwitch},
            {kLFOShapeOffset, "Shape", "Shape", 0, kShapeMapSize - 1, 0, kShowIndex},
            {kLFOSpeedOffset, "Speed", "Speed", 0, 1, 0, kShowRate},
            {kLFOSyncOffset, "Sync", "Sync", 0, 1, 1, kShowSwitch},
            {kLFOPhaseOffsetOffset, "Phase Offset", "Ph.Offset", -1, 1, 0, kShowFraction},
            {kLFOOffsetOffset, "Offset", "Offset", -1, 1, 0, kShowFraction},
        };
        for (const Tail& t : tails) {
            const int r = lfoRow(l, t.offset);
            rows[r] = same(r, id + t.name, shortId + t.shortName, t.lo, t.hi, t.value, t.type);
        }
    }
    return rows;
}

void copyText(char* text, const char* s) {
    if (text) std::snprintf(text, 20, "%s", s);
}

const char* noteText(int32_t index) {
    const NoteValueList& list = prismaticNoteValues();
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].text : "";
}

}  // namespace

const std::array<ParameterDescriptor, kParameterCount> kPrismaticParameters = buildRows();

int32_t lfoShapeIndex(float value) {
    if (!(value > -0.02f) || !(value < float(kShapeMapSize) - 0.02f)) return -1;
    return kShapeMap[int32_t(value + 0.02f)];
}

int32_t lfoSyncNoteIndex(float value) { return int32_t(float(kSyncSteps) * (1.0f - value) + 0.02f); }

float lfoFreeRate(float value) { return 19.99f * value * value + 0.01f; }

void formatNoteValue(float value, char* text, bool) {
    copyText(text, value > -0.02f ? noteText(int32_t(value + 0.02f)) : "");
}

void formatLFOShape(float value, char* text, bool) { copyText(text, libFX::lfoShapeName(lfoShapeIndex(value))); }

void formatLFOSpeed(float value, char* text, bool withUnit, Halyard::ParameterProperty* linkedSync) {
    if (!text) return;
    if (linkedSync && linkedSync->getBoolValue()) {
        const int32_t index = lfoSyncNoteIndex(value);
        copyText(text, index >= 0 && index <= kSyncSteps ? noteText(index) : "");
        return;
    }
    std::snprintf(text, 20, withUnit ? "%.2fHz" : "%.2f", double(lfoFreeRate(value)));
}

void formatLFOSpeedHook(Halyard::ParameterProperty*, float value, char* text, bool withUnit, void* linkedSync) {
    formatLFOSpeed(value, text, withUnit, static_cast<Halyard::ParameterProperty*>(linkedSync));
}

int32_t fftSizeToIndex(int32_t size) { return size == 2048 ? 1 : size == 4096 ? 2 : 0; }

int32_t fftSizeFromIndex(int32_t index) { return index == 1 ? 2048 : index == 2 ? 4096 : 1024; }

const char* fftSizeName(int32_t index) {
    static constexpr const char* kNames[] = {"1024", "2048", "4096"};
    return index >= 0 && index < 3 ? kNames[index] : "err(192):idx";
}

}  // namespace Prismatic
