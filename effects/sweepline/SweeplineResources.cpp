/*
 * Feeds the module kit with constant tables for the images, factory presets and demo, and with two
 * callbacks that act on a live effect. A preset has two halves: settings paired by parameter name,
 * and an optional state with the envelope shapes and matrix routes that parameters cannot hold.
 * The state travels through the kit as an untyped pointer, and applyPresetState() casts it back,
 * so each entry in the preset table must point at a SweeplinePresetState. The spans in those
 * states refer to the point and route arrays above them, which have static storage and so stay
 * valid for the whole run.
 */
#include "effects/sweepline/SweeplineResources.h"

#include <cstring>

#include "effects/sweepline/CFXSweepline.h"
#include "effects/sweepline/CFXSweeplineEditor.h"
#include "modules/kit/ShellImages.h"

namespace Sweepline {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImagePiece::kBackdrop, {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"HorizDip.png", 16, 2 * 22, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
};
// clang-format on

// A rise over the first quarter, a slow fall, a short lift at the end.
constexpr PresetPoint kPluck[] = {{250.0, 1.0f, -4.0f}, {600.0, 0.15f, 3.0f}, {150.0, 0.0f, 0.0f}};
constexpr PresetPoint kSwell[] = {{800.0, 1.0f, 5.0f}, {200.0, 0.0f, -2.0f}};
// Times are lengths counted from the previous point, so a point of 0 ms is a vertical jump: the
// value climbs to 1.0 in 250 ms, drops at once to 0.3 and holds it for the next 250 ms. The
// lengths add up to 1000 ms, as they do in the other two shapes.
constexpr PresetPoint kSteps[] = {{250.0, 1.0f, 0.0f}, {0.0, 0.3f, 0.0f},   {250.0, 0.3f, 0.0f},
                                  {0.0, 0.8f, 0.0f},   {250.0, 0.8f, 0.0f}, {250.0, 0.0f, 0.0f}};
// Source and destination are texts looked up in the handler when the preset is applied, so they
// must match the names it offers letter for letter.
constexpr PresetRoute kEnvelopeSpeed[] = {{0, "Envelope 1", "LFO Speed", 0.4f}};
constexpr PresetRoute kAutomationDepth[] = {{1, "Aut 1", "LFO To Pan", -0.5f}, {0, "LFO 2", "LFO Offset", 0.3f}};

constexpr SweeplinePresetState kPluckState{{0.0f, 0.0f}, {kPluck, {}}, {}};
// Both envelopes are given here, so both start values count; the start value of an empty envelope
// is not used.
constexpr SweeplinePresetState kSwellState{{0.0f, 0.2f}, {kSwell, kSwell}, {}};
constexpr SweeplinePresetState kStepsState{{0.0f, 0.0f}, {kSteps, {}}, kEnvelopeSpeed};
constexpr SweeplinePresetState kPanState{{0.0f, 0.0f}, {{}, {}}, kAutomationDepth};

constexpr PresetSetting kBarPluck[] = {
    {"LPCutoff", 250.0f}, {"LPResonance", 0.5f}, {"Env1ToLPCut", 0.85f}, {"LPSlope", 1.0f}};
// Cutoffs and gains are plain values, but the two lengths are positions in kEnvelopeLengthMap, not
// note values: 6.0 picks its seventh entry.
constexpr PresetSetting kFourBarSwell[] = {{"Env1Length", 6.0f},    {"LPCutoff", 180.0f}, {"Env1ToLPCut", 1.0f},
                                           {"Env2Length", 6.0f},    {"EQ1Gain", 9.0f},    {"Env2ToEQ1Freq", 0.7f},
                                           {"EQ1Frequency", 400.0f}};
// LFO1RateSynced is likewise a position, one of the 24 in kSyncedRateMap.
constexpr PresetSetting kSteppedWobble[] = {{"LPCutoff", 400.0f},
                                            {"LPResonance", 0.4f},
                                            {"LFO1ToLPCut", 0.6f},
                                            {"Env1ToLPCut", 0.3f},
                                            {"LFO1RateSynced", 7.0f}};
constexpr PresetSetting kSquarePan[] = {
    {"LFO2Shape", 4.0f}, {"LFO2RateSynced", 8.0f}, {"LFO2ToPan", 0.8f}, {"HPCutoff", 120.0f}, {"Automation1", 0.5f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Sweeps", "Bar Pluck", kBarPluck, &kPluckState},
    {"Sweeps", "Four Bar Swell", kFourBarSwell, &kSwellState},
    {"Motion", "Stepped Wobble", kSteppedWobble, &kStepsState},
    {"Motion", "Square Pan", kSquarePan, &kPanState},
};

// A sweep that opens the low-pass over every bar.
constexpr ModuleKit::DemoMove kDemoMoves[] = {
    {0.0, "LPCutoff", 200.0f}, {0.0, "LPResonance", 0.6f}, {0.0, "Env1ToLPCut", 1.0f}};
// A bar is 2 s at 120 BPM: its last quarter against its first above 3 kHz.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the low-pass opening over each bar",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 1.5, .to = 8.0, .every = 2.0, .length = 0.5, .lowHz = 3000.0, .highHz = 8000.0},
     20.0,
     ModuleKit::kNoLimit,
     {.from = 0.0, .to = 8.0, .every = 2.0, .length = 0.5, .lowHz = 3000.0, .highHz = 8000.0}},
};

}  // namespace

// Works in two passes. The first only looks up the routes, so an unknown name or handler returns
// false before an envelope or slot has been written; the second writes. A preset without state
// succeeds and leaves the effect as it is.
bool applyPresetState(const ModuleKit::PresetEntry& preset, CInsertFX& effect) {
    if (!preset.state) return true;
    const auto& state = *static_cast<const SweeplinePresetState*>(preset.state);
    auto& fx = static_cast<CFXSweepline&>(effect);
    for (const PresetRoute& route : state.routes) {
        CModHandler* h = fx.getModHandler(route.handler);
        // The range test on the handler number also protects next[] below, which has room for two
        // handlers.
        if (!h || route.handler < 0 || route.handler > 1 || h->findSource(route.source) < 0 ||
            h->findDestination(route.destination) < 0)
            return false;
    }
    for (int32_t k = 0; k < 2; ++k) {
        libFX::libFXPingPongEnvelope* env = fx.getEnvelope(k);
        // An empty shape skips the start value too, so the envelope keeps all it had.
        if (!env || state.envelope[k].empty()) continue;
        DSP::EnvelopePointList list;
        for (const PresetPoint& p : state.envelope[k])
            if (!list.append(EnvelopePoint(p.timeMs, p.value, p.curve, 0))) return false;
        // The start value belongs to the list, so it must be set before the list is handed to the
        // envelope.
        list.setStartValue(state.startValue[k]);
        env->swapPoints(list);
    }
    // Slots are counted per handler, not per route: in kAutomationDepth the first route goes to
    // handler 1 and the second to handler 0, and each lands in slot 0 of its own. Slots beyond the
    // last route are not touched.
    int32_t next[2] = {0, 0};
    for (const PresetRoute& route : state.routes) {
        CModHandler* h = fx.getModHandler(route.handler);
        const int32_t slot = next[route.handler]++;
        h->setSlotSource(slot, h->findSource(route.source));
        h->setSlotDestination(slot, h->findDestination(route.destination));
        h->setSlotAmount(slot, route.amount);
    }
    return true;
}

namespace {
// "ACTIVE_DISPLAY" (0..4): the page the editor shows in its snapshot.
bool takeSnapshotSetting(CInsertFX& effect, const char* name, float value) {
    // The range is tested in the positive and then negated, so that a value that is not a number
    // is refused as well. Fractions are cut off below: 4.9 shows page 4.
    if (std::strcmp(name, kActiveDisplayEntry) != 0 || !(value >= 0.0f && value < 5.0f)) return false;
    auto* editor = static_cast<CFXSweeplineEditor*>(effect.createEditor());
    if (!editor) return false;
    editor->setActivePage(int32_t(value));
    return true;
}
}  // namespace

// constinit makes the compiler refuse an initialiser that would have to run at start-up, so the
// entry is complete before dynamic initialisation begins. The fields must stay in the order in
// which ModuleEntry declares them.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Sweepline",
    .uniqueId = 0x51737770 /* 'Qswp' */,
    .create = &ModuleKit::makeEffect<CFXSweepline>,
    .images = kImages,
    .presets = kPresets,
    .applyState = &applyPresetState,
    .demo = {.signal = ModuleKit::DemoSignal::kSawChord,
             .seconds = 8.0,
             .rate = 48000.0,
             .moves = kDemoMoves,
             .checks = kDemoChecks},
    // The bank's complementary high-pass runs at 20 Hz and inverts the band above it.
    .alignment = {.phaseLagFrames = 2, .inverted = true},
    .snapshotSetting = &takeSnapshotSetting};

}  // namespace Sweepline
