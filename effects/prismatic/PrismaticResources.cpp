/*
 * Gathers into one constant table, kModule, what the module kit needs for this effect: image
 * descriptions, factory presets, a demo with its checks, and hooks that act on a live effect. A
 * preset has two halves: name and value pairs for parameters, and a PresetShape for curves, nodes,
 * an envelope and a morph path. The shape travels as an untyped state pointer, which applyShape
 * casts back and plays into the effect through drawFreeCurve, drawPath and the effect's own
 * accessors. The tables refer to each other by address, so each is defined before the one that
 * uses it.
 */
#include "effects/prismatic/PrismaticResources.h"

#include <cmath>
#include <cstring>

#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/CPrismaticMainBar.h"
#include "effects/prismatic/PrismaticIdentity.h"
#include "modules/kit/ShellImages.h"

namespace Prismatic {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImagePiece::kBackdrop, {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"DialFilmstrip.png", 40, 40 * 128, 128, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    // Six 25-pixel rows: row k lights button k.
    {"ButtonbarDisplay.png", 250, 6 * 25, 6, ImagePiece::kCellRow, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"ButtonRecord.png", 46, 2 * 26, 2, ImagePiece::kRoundButton, {house::kPanel, house::kLit, house::kDeep, house::kLine}},
    {"ButtonOnOffSymbol.png", 46, 2 * 26, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"ButtonbarDisplayOverlay.png", 250, 25, 1, ImagePiece::kPanel, {house::kLit, house::kIce}},
    {"ButtonXYController.png", 46, 2 * 26, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
};
// clang-format on

// What a factory preset shapes beyond its parameters.
struct FreeCurveShape {
    // Counts from 0, while the parameter names count from 1: curve 0 belongs with "LP Frequency
    // 1". The envelope index below follows the same rule.
    int32_t curve;
    float tiltDb;  // from 20 Hz to 20 kHz, on a log axis
    float dipHz;   // 0 for none
    float dipDb;
};

// applyShape passes type, frequency, gain and width to addNode; the leading number in each node's
// initialiser is not passed on. count may be at most 4, the size of the array.
struct NodeListShape {
    int32_t curve;
    int32_t count;
    EQNode nodes[4];
};

struct EnvelopeShape {
    int32_t envelope;  // -1 for none
    float start;
    int32_t count;
    struct Point {
        double ms;
        float value, curve;
    } points[4];
};

enum class PathShape : int32_t { kNone, kCircle, kFigureEight };

// Every non-null state in kPresets must point to one of these, because applyShape casts the
// pointer without being able to check it. The -1 markers matter: a zeroed nodes member would mean
// curve 0 and would empty that curve's node list.
struct PresetShape {
    FreeCurveShape free[2];
    int32_t freeCount;
    NodeListShape nodes;  // curve -1 for none
    EnvelopeShape envelope;
    PathShape path;
    int32_t morphActive;
    int32_t eqMode;
};

// Computes a linear gain for each FFT bin from 0 to n inclusive, so kCurvePairs must be at least
// half the FFT size plus one.
void drawFreeCurve(CFXPrismatic1& fx, const FreeCurveShape& shape) {
    const int32_t n = fx.getFFTSize() / 2;
    const float width = fx.getBinWidth();
    float values[kCurvePairs];
    for (int32_t b = 0; b <= n; ++b) {
        // Bin 0 lies at 0 Hz, where the logarithm has no finite value. Holding the lowest bins at
        // 20 Hz gives them no tilt.
        const float hz = std::max(float(b) * width, 20.0f);
        // The position between 20 Hz (0) and 20 kHz (1): 200 Hz gives 1/3, so a tilt of -6 dB
        // contributes -2 dB there. The tilt stops growing above 20 kHz.
        const float octave = std::log2(hz / 20.0f) / std::log2(1000.0f);
        float db = shape.tiltDb * std::min(octave, 1.0f);
        if (shape.dipHz > 0.0f) {
            // The distance from the centre in octaves. The bell falls to about 37% of dipDb half
            // an octave away and to about 2% a full octave away; a positive dipDb makes it a
            // boost.
            const float d = std::log2(hz / shape.dipHz);
            db += shape.dipDb * std::exp(-4.0f * d * d);
        }
        // Converts decibels to an amplitude factor: 0 dB gives 1, -20 dB gives 0.1.
        values[b] = std::pow(10.0f, db / 20.0f);
    }
    fx.setFreeCurve(shape.curve, values, n);
}

void drawPath(CFXPrismatic1& fx, PathShape path) {
    static MorphPoint points[kMorphPathPoints];
    for (int32_t k = 0; k < kMorphPathPoints; ++k) {
        const float a = 2.0f * float(M_PI) * float(k) / float(kMorphPathPoints);
        const float y = path == PathShape::kCircle ? std::sin(a) : std::sin(2.0f * a);
        points[k] = {0.5f + 0.45f * std::cos(a), 0.5f + 0.45f * y};
    }
    fx.setMorphPath(points);
}

// A preset without a shape succeeds and changes nothing. The steps run in sequence with no
// rollback, so a false return can leave earlier curves or nodes already changed.
bool applyShape(const ModuleKit::PresetEntry& preset, CInsertFX& effect) {
    if (!preset.state) return true;
    auto* fx = dynamic_cast<CFXPrismatic1*>(&effect);
    if (!fx) return false;
    const auto& shape = *static_cast<const PresetShape*>(preset.state);
    CurveEditState& state = *fx->getCurveEditState();
    for (int32_t i = 0; i < shape.freeCount; ++i) {
        if (shape.free[i].curve < 0 || shape.free[i].curve >= kCurveCount) return false;
        drawFreeCurve(*fx, shape.free[i]);
    }
    // The curve's existing nodes are removed first, so the preset's list replaces them rather than
    // adding to them. Rendering waits until the last node is in.
    if (shape.nodes.curve >= 0) {
        if (shape.nodes.curve >= kCurveCount) return false;
        CNodeEQCurve& nodes = *fx->getNodeCurve(shape.nodes.curve);
        while (nodes.getCount() > 0) nodes.removeNode(0);
        for (int32_t i = 0; i < shape.nodes.count; ++i) {
            const EQNode& n = shape.nodes.nodes[i];
            if (nodes.addNode(n.type, n.frequency, n.gain, n.width) < 0) return false;
        }
        state.editMode[shape.nodes.curve] = kEditNodes;
        fx->renderNodeCurve(shape.nodes.curve);
    }
    if (shape.envelope.envelope >= 0) {
        EnvelopeModulator* m = fx->getEnvelopeModulator(shape.envelope.envelope);
        if (!m) return false;
        // The points are collected in a local list and handed over only when complete, so a
        // refused point leaves the modulator's envelope as it was.
        DSP::EnvelopePointList points;
        points.setStartValue(shape.envelope.start);
        for (int32_t i = 0; i < shape.envelope.count; ++i)
            if (const auto& p = shape.envelope.points[i]; !points.append(EnvelopePoint(p.ms, p.value, p.curve)))
                return false;
        m->envelope.swapPoints(points);
    }
    if (shape.path != PathShape::kNone) drawPath(*fx, shape.path);
    // Written for every preset that has a shape, so one with morphActive 0 also clears the value
    // an earlier preset set.
    state.morphMix = shape.morphActive;
    state.activeCurve = shape.eqMode;
    return true;
}

// At 1800 Hz, about 0.65 of the way along the axis, the tilt gives -3.9 dB and the bell +9 dB:
// together 5.1 dB, a gain of about 1.8.
constexpr PresetShape kTelephoneShape = {.free = {{0, -6.0f, 1800.0f, 9.0f}},
                                         .freeCount = 1,
                                         .nodes = {-1, 0, {}},
                                         .envelope = {-1, 0.0f, 0, {}},
                                         .path = PathShape::kNone,
                                         .morphActive = 0,
                                         .eqMode = 0};
constexpr PresetSetting kTelephone[] = {{"LP Frequency 1", 3400.0f}, {"HP Frequency 1", 300.0f}, {"Slope 1", 0.4f}};

constexpr PresetShape kAirShape = {.free = {},
                                   .freeCount = 0,
                                   .nodes = {1,
                                             3,
                                             {{0, kNodeLowShelf, 120.0f, -3.0f, 0.3f},
                                              {1, kNodePeak, 3000.0f, -2.0f, 0.4f},
                                              {2, kNodeHighShelf, 9000.0f, 6.0f, 0.3f}}},
                                   .envelope = {-1, 0.0f, 0, {}},
                                   .path = PathShape::kNone,
                                   .morphActive = 0,
                                   .eqMode = 1};
constexpr PresetSetting kAir[] = {{"HP Frequency 2", 40.0f}, {"Slope 2", 0.3f}};

// With no tilt and no dip every bin of curve 0 gets gain 1, which replaces whatever curve was
// there before. Only three of the four envelope points are read.
constexpr PresetShape kPulsingShape = {
    .free = {{0, 0.0f, 0.0f, 0.0f}},
    .freeCount = 1,
    .nodes = {-1, 0, {}},
    .envelope = {0, 0.0f, 3, {{0.0, 1.0f, 0.0f}, {500.0, 0.0f, 2.0f}, {500.0, 1.0f, -2.0f}}},
    .path = PathShape::kNone,
    .morphActive = 0,
    .eqMode = 0};
constexpr PresetSetting kPulsing[] = {
    {"LP Frequency 1", 6000.0f}, {"Slope 1", 0.6f}, {"Envelope 1 Enable", 1.0f}, {"Envelope 1 LPF", -0.7f}};

constexpr PresetShape kOrbitShape = {.free = {{1, 6.0f, 400.0f, -12.0f}, {3, -9.0f, 2500.0f, 6.0f}},
                                     .freeCount = 2,
                                     .nodes = {-1, 0, {}},
                                     .envelope = {-1, 0.0f, 0, {}},
                                     .path = PathShape::kCircle,
                                     .morphActive = 1,
                                     .eqMode = 0};
constexpr PresetSetting kOrbit[] = {
    {"MorphEnable", 1.0f}, {"MorphSpeed", 5.0f}, {"LFO 1 Enable", 1.0f}, {"LFO 1 Sweep", 0.3f}};

// Opposite tilts: at 20 kHz curve 0 falls to -12 dB, a gain of 0.25, while curve 2 rises to +12
// dB, a gain of about 4.
constexpr PresetShape kFigureShape = {.free = {{0, -12.0f, 0.0f, 0.0f}, {2, 12.0f, 0.0f, 0.0f}},
                                      .freeCount = 2,
                                      .nodes = {-1, 0, {}},
                                      .envelope = {-1, 0.0f, 0, {}},
                                      .path = PathShape::kFigureEight,
                                      .morphActive = 1,
                                      .eqMode = 0};
constexpr PresetSetting kFigure[] = {{"MorphEnable", 1.0f}, {"MorphSpeed", 4.0f}, {"MorphRotate", 0.25f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Filters", "Telephone", kTelephone, &kTelephoneShape},   {"Filters", "Air", kAir, &kAirShape},
    {"Motion", "Pulsing Low-pass", kPulsing, &kPulsingShape}, {"Morph", "Orbit", kOrbit, &kOrbitShape},
    {"Morph", "Figure Eight", kFigure, &kFigureShape},
};

// The first curve's low-pass comes down to 1 kHz half-way through the phrase
// and opens again for its last second.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{4.0, "LP Frequency 1", 1000.0f}, {7.0, "LP Frequency 1", 22050.0f}};
// Starts half a second after the low-pass move at 4 s and ends at the move that opens it again.
// The second check also uses it as its reference, so changing it shifts both checks.
constexpr ModuleKit::DemoPart kClosed = {.from = 4.5, .to = 7.0, .lowHz = 1500.0};
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"closed above 1 kHz from 4 s", ModuleKit::DemoMeasure::kLevel, kClosed, -ModuleKit::kNoLimit, -20.0},
    {"open again from 7 s",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 7.25, .to = 8.0, .lowHz = 1500.0},
     20.0,
     ModuleKit::kNoLimit,
     kClosed},
};

// Above 96 kHz the 44.1 kHz engine keeps too little of the suite's noise for
// its output to correlate with the input; the bypass delay is still checked.
constexpr ModuleKit::Alignment kAlignment = {.linesUpToRate = 96000.0};

// "MainBarButton" 1..6: the snapshot shows the editor after a click on that
// button of the main bar (5 the envelope page, 6 the LFO panel).
bool takeSnapshotSetting(CInsertFX& effect, const char* name, float value) {
    // The round trip through int32_t rejects fractions: 2.5 becomes 2, which no longer equals the
    // value.
    const int32_t button = int32_t(value);
    if (std::strcmp(name, "MainBarButton") != 0 || float(button) != value || button < 1 ||
        button > CPrismaticMainBar::kButtons)
        return false;
    // The casts are unchecked and rely on the effect being the type that kModule's create entry
    // makes. Buttons count from 1 in the setting and from 0 in press, so 5 presses button 4.
    auto* editor = static_cast<CFXPrismatic1Editor*>(static_cast<CFXPrismatic1&>(effect).createEditor());
    if (!editor || !editor->getMainBar()) return false;
    editor->getMainBar()->press(button - 1);
    return true;
}

}  // namespace

// constinit demands initialisation at compile time, so code running in other static initialisers
// already finds the table filled.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = kPluginName,
                                                  .uniqueId = kPluginUniqueId,
                                                  .create = &ModuleKit::makeEffect<CFXPrismatic1>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .applyState = &applyShape,
                                                  .demo = {.moves = kDemoMoves, .checks = kDemoChecks},
                                                  .alignment = kAlignment,
                                                  .snapshotToneHz = 1000.0,
                                                  .snapshotSetting = &takeSnapshotSetting};

}  // namespace Prismatic
