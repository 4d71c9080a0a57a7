/*
 * Builds the effect's table of parameter descriptors and converts raw parameter values into LFO
 * shapes, note indexes, rates, FFT sizes and display text. The table is filled once by buildRows,
 * where a row's position is also its code, so a row can be looked up directly by parameter number.
 * The formatters go through the same conversion functions that are offered to other code, which
 * keeps the shown text in step with the value in use. Stepped values arrive as floats and are
 * nudged up by 0.02 before truncation.
 */
#include "effects/prismatic/PrismaticParameters.h"

#include <array>
#include <cstdio>

#include "dsp/NoteValues.h"
#include "effects/shared/ClibFXLFO.h"
#include "halyard/ParameterProperty.h"

namespace Prismatic {

using Halyard::kDisplayFraction;
using Halyard::kDisplayFrequency;
using Halyard::kDisplayGeneric;
using Halyard::kDisplayInteger;
using Halyard::kDisplaySwitch;
using Halyard::ParameterDescriptor;
using Halyard::parameterRow;

namespace {

// Parameter value 0..16 to LFO shape; the unipolar shapes are not offered.
constexpr int32_t kShapeMap[kShapeMapSize] = {libFX::kLFOSine,          libFX::kLFODblSine,  libFX::kLFOAbsDblSine,
                                              libFX::kLFOTri,           libFX::kLFORampUp,   libFX::kLFORampUpPlus,
                                              libFX::kLFORampUpMinus,   libFX::kLFORampDown, libFX::kLFORampDownPlus,
                                              libFX::kLFORampDownMinus, libFX::kLFOSquare,   libFX::kLFOSquareSoft,
                                              libFX::kLFOSquareRound,   libFX::kLFOPeak,     libFX::kLFOPeakSoft,
                                              libFX::kLFORandomSquare,  libFX::kLFORandomTri};

// The format must take exactly one int. Text beyond 63 characters would be cut off, and the result
// is copied out of the local buffer into the returned string.
std::string numbered(const char* format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// clang-format off
std::array<ParameterDescriptor, kParameterCount> buildRows() {
    // Value-initialised, so a position that no block below assigns would stay an empty descriptor
    // rather than hold garbage.
    std::array<ParameterDescriptor, kParameterCount> rows{};
    for (int c = 0; c < 4; ++c) {
        const int n = c + 1;
        const int r = curveRow(c, 0);
        const std::string lp = numbered("LP Frequency %d", n), hp = numbered("HP Frequency %d", n);
        const std::string slope = numbered("Slope %d", n), sweep = numbered("Sweep %d", n);
        // A curve takes four consecutive rows from r: low-pass, high-pass, slope, sweep. The two
        // filters start at opposite ends, 22050 and 0, where 22050 is half of the 44.1 kHz
        // processing rate.
        rows[r] = parameterRow({.code = r, .id = lp, .name = lp, .shortName = numbered("LP Freq %d", n),
                                .minimum = 0, .maximum = 22050, .value = 22050, .displayType = kDisplayFrequency,
                                .skew = 30});
        rows[r + 1] = parameterRow({.code = r + 1, .id = hp, .name = hp, .shortName = numbered("HP Freq %d", n),
                                    .minimum = 0, .maximum = 22050, .value = 0, .displayType = kDisplayFrequency,
                                    .skew = 30});
        rows[r + 2] = parameterRow({.code = r + 2, .id = slope, .name = slope,
                                    .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
        rows[r + 3] = parameterRow({.code = r + 3, .id = sweep, .name = sweep,
                                    .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
    }
    rows[kMorphEnable] = parameterRow({.code = kMorphEnable, .id = "MorphEnable", .name = "Morph LFO Enable",
                                       .shortName = "Morph Enable",
                                       .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch});
    // The value is a position among the note values, not a rate, hence the maximum of
    // kNoteValueCount - 1; the default 3 is the fourth entry.
    rows[kMorphSpeed] =
        parameterRow({.code = kMorphSpeed, .id = "MorphSpeed", .name = "Morph LFO Speed", .shortName = "Morph Speed",
                      .minimum = 0, .maximum = kNoteValueCount - 1, .value = 3, .displayType = kDisplayInteger});
    rows[kMorphOffset] = parameterRow({.code = kMorphOffset, .id = "MorphOffset", .name = "Morph LFO Offset",
                                       .shortName = "Morph Offset",
                                       .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
    rows[kMorphRotate] = parameterRow({.code = kMorphRotate, .id = "MorphRotate", .name = "Morph Rotate",
                                       .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
    rows[kMorphPosX] = parameterRow({.code = kMorphPosX, .id = "MorphPosX", .name = "Morph Pos X",
                                     .shortName = "Morph X",
                                     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
    rows[kMorphPosY] = parameterRow({.code = kMorphPosY, .id = "MorphPosY", .name = "Morph Pos Y",
                                     .shortName = "Morph Y",
                                     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction});

    // Entry t names the row at target offset t, for envelopes and LFOs alike, so the order must
    // match the target numbering. The short names below need the same order.
    static constexpr const char* kTargetNames[kTargetCount] = {"LPF",     "HPF",          "Sweep",      "Morph X",
                                                               "Morph Y", "Morph Rotate", "Morph Speed"};
    static constexpr const char* kTargetShortNames[kTargetCount] = {"LPF",     "HPF",        "Sweep",      "Morph X",
                                                                    "Morph Y", "Morph Rot.", "Morph Speed"};
    for (int e = 0; e < kEnvelopeCount; ++e) {
        const int n = e + 1;
        // The trailing space is part of the prefix: "Envelope 1 " joined with "LPF" gives
        // "Envelope 1 LPF", with "Env.1 LPF" as its short name.
        const std::string id = numbered("Envelope %d ", n), shortId = numbered("Env.%d ", n);
        for (int t = 0; t < kTargetCount; ++t) {
            const int r = envelopeRow(e, t);
            rows[r] = parameterRow({.code = r, .id = id + kTargetNames[t], .name = id + kTargetNames[t],
                                    .shortName = shortId + kTargetShortNames[t],
                                    .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
        }
        int r = envelopeRow(e, kEnvEnableOffset);
        rows[r] = parameterRow({.code = r, .id = id + "Enable", .name = id + "Enable", .shortName = shortId + "Enable",
                                .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch});
        r = envelopeRow(e, kEnvSpeedOffset);
        // Indexed from 0, so e == 3 is the fourth envelope; it starts one note value further along
        // than the other three.
        rows[r] = parameterRow({.code = r, .id = id + "Speed", .name = id + "Speed", .shortName = shortId + "Speed",
                                .minimum = 0, .maximum = kNoteValueCount - 1, .value = e == 3 ? 4 : 3,
                                .displayType = kDisplayInteger});
        r = envelopeRow(e, kEnvOffsetOffset);
        rows[r] = parameterRow({.code = r, .id = id + "Offset", .name = id + "Offset", .shortName = shortId + "Offset",
                                .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
    }
    for (int l = 0; l < kLFOCount; ++l) {
        const int n = l + 1;
        const std::string id = numbered("LFO %d ", n), shortId = numbered("LFO.%d ", n);
        for (int t = 0; t < kTargetCount; ++t) {
            const int r = lfoRow(l, t);
            rows[r] = parameterRow({.code = r, .id = id + kTargetNames[t], .name = id + kTargetNames[t],
                                    .shortName = shortId + kTargetShortNames[t],
                                    .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction});
        }
        // One row after the LFO's target rows; offset counts from the first row of that LFO, as
        // lfoRow expects.
        struct Tail {
            int offset;
            const char *name, *shortName;
            float lo, hi, value;
            int32_t type;
        };
        // Sync starts on and Speed at 0, so an untouched LFO reads its speed as a note value, and
        // lfoSyncNoteIndex turns that 0 into kSyncSteps. Shape ends at 16, the last entry of
        // kShapeMap.
        const Tail tails[] = {
            {kLFOEnableOffset, "Enable", "Enable", 0, 1, 0, kDisplaySwitch},
            {kLFOShapeOffset, "Shape", "Shape", 0, kShapeMapSize - 1, 0, kDisplayInteger},
            {kLFOSpeedOffset, "Speed", "Speed", 0, 1, 0, kDisplayGeneric},
            {kLFOSyncOffset, "Sync", "Sync", 0, 1, 1, kDisplaySwitch},
            {kLFOPhaseOffsetOffset, "Phase Offset", "Ph.Offset", -1, 1, 0, kDisplayFraction},
            {kLFOOffsetOffset, "Offset", "Offset", -1, 1, 0, kDisplayFraction},
        };
        for (const Tail& t : tails) {
            const int r = lfoRow(l, t.offset);
            rows[r] = parameterRow({.code = r, .id = id + t.name, .name = id + t.name,
                                    .shortName = shortId + t.shortName,
                                    .minimum = t.lo, .maximum = t.hi, .value = t.value, .displayType = t.type});
        }
    }
    return rows;
}
// clang-format on

void copyText(char* text, const char* s) {
    // The buffer behind text must hold 20 bytes: at most 19 characters and the terminator are
    // written. A null text is ignored.
    if (text) std::snprintf(text, 20, "%s", s);
}

// Gives an empty text outside the list. The sign is tested first because a negative index cast to
// size_t would become a huge number.
const char* noteText(int32_t index) {
    const NoteValueList& list = prismaticNoteValues();
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].text : "";
}

}  // namespace

// Filled by code at start-up, not at compile time, so a static initialiser in another source file
// cannot count on the rows being there yet.
const std::array<ParameterDescriptor, kParameterCount> kPrismaticParameters = buildRows();

int32_t lfoShapeIndex(float value) {
    if (!(value > -0.02f) || !(value < float(kShapeMapSize) - 0.02f)) return -1;
    return kShapeMap[int32_t(value + 0.02f)];
}

// Runs backwards: value 1 gives index 0 and value 0 gives kSyncSteps. The result is not held to
// that range, so callers check it, as formatLFOSpeed does.
int32_t lfoSyncNoteIndex(float value) { return int32_t(float(kSyncSteps) * (1.0f - value) + 0.02f); }

// Squaring gives the slow rates more of the control's travel: 0 gives 0.01 Hz, 0.5 about 5.01 Hz
// and 1 gives 20 Hz. The added 0.01 keeps the rate above zero.
float lfoFreeRate(float value) { return 19.99f * value * value + 0.01f; }

// The test against -0.02 keeps negative values and NaN away from the cast; positions past the end
// of the list come back empty from noteText.
void formatNoteValue(float value, char* text, bool) {
    copyText(text, value > -0.02f ? noteText(int32_t(value + 0.02f)) : "");
}

// A value outside the map reaches lfoShapeName as -1.
void formatLFOShape(float value, char* text, bool) { copyText(text, libFX::lfoShapeName(lfoShapeIndex(value))); }

// Shows a note value while the linked switch is on, otherwise the free rate, also when linkedSync
// is null. At 0.5 the free rate reads "5.01Hz", or "5.01" without the unit.
void formatLFOSpeed(float value, char* text, bool withUnit, Halyard::ParameterProperty* linkedSync) {
    if (!text) return;
    if (linkedSync && linkedSync->getBoolValue()) {
        const int32_t index = lfoSyncNoteIndex(value);
        // Bounded by kSyncSteps rather than by the list's length, so a value well below 0 gives an
        // empty text even where the list goes on.
        copyText(text, index >= 0 && index <= kSyncSteps ? noteText(index) : "");
        return;
    }
    std::snprintf(text, 20, withUnit ? "%.2fHz" : "%.2f", double(lfoFreeRate(value)));
}

// The cast is unchecked: linkedSync must be null or have been a Halyard::ParameterProperty pointer
// when it was turned into void.
void formatLFOSpeedHook(Halyard::ParameterProperty*, float value, char* text, bool withUnit, void* linkedSync) {
    formatLFOSpeed(value, text, withUnit, static_cast<Halyard::ParameterProperty*>(linkedSync));
}

// Any size other than 2048 and 4096 falls to index 0, which fftSizeFromIndex reads as 1024; the
// two undo each other for indexes 0 to 2.
int32_t fftSizeToIndex(int32_t size) { return size == 2048 ? 1 : size == 4096 ? 2 : 0; }

int32_t fftSizeFromIndex(int32_t index) { return index == 1 ? 2048 : index == 2 ? 4096 : 1024; }

// Returns a string literal, so the caller has nothing to free and the pointer stays valid. Unlike
// fftSizeFromIndex, a wrong index shows up as an error text instead of passing for 1024.
const char* fftSizeName(int32_t index) {
    static constexpr const char* kNames[] = {"1024", "2048", "4096"};
    return index >= 0 && index < 3 ? kNames[index] : "err(192):idx";
}

}  // namespace Prismatic
