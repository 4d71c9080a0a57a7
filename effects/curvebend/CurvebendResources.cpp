/*
 * Holds the module's images, factory presets and demo as constant data, and applies a preset's
 * curves to an effect. A preset pairs parameter settings with an optional pointer to two curve
 * shapes, which the module entry's applyState hook, applyCurves, reads back. The shapes refer to
 * the point arrays here without copying them, so those arrays need static storage. Point times are
 * segment lengths, not positions, and in each curve here they add up to 1000.
 */
#include "effects/curvebend/CurvebendResources.h"

#include <cmath>

#include "effects/curvebend/CFXCurvebend.h"
#include "modules/kit/ShellImages.h"

namespace Curvebend {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetEntry;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::Rgba kAmber{250, 200, 60, 255};

constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29, kAmber),
};

// A single segment from the start value to 1 over the full length; with start 0 and no bend,
// output equals input.
constexpr CurvePointEntry kStraight[] = {{1000.0, 1.0f, 0.0f}};

// Settings are named by the id column of the parameter table, not by the display name, and carry
// raw values: a PreGain of 1.6 is a linear factor of about +4.1 dB.
constexpr PresetSetting kSoftKneeSettings[] = {
    {"Oversampling", 2}, {"LinkCurves", 1}, {"SmoothPositive", 0.6f}, {"PreGain", 1.6f}, {"PostGain", 0.8f}};
// The lengths place the points at x = 0.35 and x = 1.0, so the curve climbs to 0.7 early and
// flattens towards 0.92.
constexpr CurvePointEntry kSoftKnee[] = {{350.0, 0.7f, 0.0f}, {650.0, 0.92f, 0.0f}};
constexpr PresetCurves kSoftKneeCurves{{0.0f, kSoftKnee}, {0.0f, kStraight}};

constexpr PresetSetting kOddTubeSettings[] = {
    {"Oversampling", 2}, {"SmoothPositive", 0.4f}, {"SmoothNegative", 0.15f}, {"Filter", -0.2f}, {"Mix", 0.8f}};
constexpr CurvePointEntry kOddTubePositive[] = {{250.0, 0.55f, 0.0f}, {750.0, 0.95f, 0.0f}};
constexpr CurvePointEntry kOddTubeNegative[] = {{500.0, 0.8f, 0.0f}, {500.0, 1.0f, 0.0f}};
constexpr PresetCurves kOddTubeCurves{{0.0f, kOddTubePositive}, {0.0f, kOddTubeNegative}};

constexpr PresetSetting kWaveFoldSettings[] = {
    {"Oversampling", 3}, {"LinkCurves", 1}, {"SmoothPositive", 0.3f}, {"PreGain", 2.5f}, {"PostGain", 0.7f}};
// Rises to 0.9 at x = 0.3, folds back to 0.35 at x = 0.6 and climbs again to 0.85 at the end.
constexpr CurvePointEntry kWaveFold[] = {{300.0, 0.9f, 0.0f}, {300.0, 0.35f, 0.0f}, {400.0, 0.85f, 0.0f}};
constexpr PresetCurves kWaveFoldCurves{{0.0f, kWaveFold}, {0.0f, kStraight}};

constexpr PresetSetting kGateCrushSettings[] = {
    {"Oversampling", 0}, {"NoisePositive", 0.01f}, {"NoiseNegative", 0.01f}, {"FilterPosPre", 1}, {"Filter", 0.15f}};
// Zero-length segments make vertical jumps. From a start of 0.2 the level stays flat to x = 0.2,
// jumps to 0.6, holds to x = 0.5, then jumps to 1 and holds to the end.
constexpr CurvePointEntry kGateCrushPositive[] = {
    {200.0, 0.2f, 0.0f}, {0.0, 0.6f, 0.0f}, {300.0, 0.6f, 0.0f}, {0.0, 1.0f, 0.0f}, {500.0, 1.0f, 0.0f}};
constexpr CurvePointEntry kGateCrushNegative[] = {{400.0, 0.1f, 0.0f}, {600.0, 1.0f, 0.0f}};
constexpr PresetCurves kGateCrushCurves{{0.2f, kGateCrushPositive}, {0.0f, kGateCrushNegative}};

// The demo finds its preset as group and name joined by a slash, so renaming Soft Knee or its
// group means changing the demo entry too.
constexpr PresetEntry kPresets[] = {
    {"Saturation", "Soft Knee", kSoftKneeSettings, &kSoftKneeCurves},
    {"Saturation", "Odd Tube", kOddTubeSettings, &kOddTubeCurves},
    {"Extreme", "Wave Fold", kWaveFoldSettings, &kWaveFoldCurves},
    {"Extreme", "Gate Crush", kGateCrushSettings, &kGateCrushCurves},
};

bool usable(const CurveShape& shape) {
    if (shape.points.empty() || shape.points.size() > size_t(libFX::libFXCurvebend::kMaxCurvePoints)) return false;
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with negative times.
    for (const CurvePointEntry& p : shape.points)
        if (!(p.timeMs >= 0.0) || !std::isfinite(p.timeMs)) return false;
    return true;
}

// The soft knee bends the sine: harmonics where the tone had none.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"harmonics above 400 Hz added to the 220 Hz tone",
     ModuleKit::DemoMeasure::kOutputLevel,
     {.from = 0.5, .to = 4.0, .lowHz = 400.0},
     -30.0,
     0.0},
};

}  // namespace

// The preset's state must point to PresetCurves and the effect must be a CFXCurvebend, as neither
// cast is checked at run time.
bool applyCurves(const PresetEntry& preset, CInsertFX& effect) {
    if (!preset.state) return true;
    const auto& curves = *static_cast<const PresetCurves*>(preset.state);
    // Both shapes are checked before either curve is cleared, so an unusable second shape can't
    // leave the effect with only the first one replaced.
    if (!usable(curves.positive) || !usable(curves.negative)) return false;
    auto& fx = static_cast<CFXCurvebend&>(effect);
    const CurveShape* shapes[2] = {&curves.positive, &curves.negative};
    for (int k : {libFX::libFXCurvebend::kPositive, libFX::libFXCurvebend::kNegative}) {
        libFX::CFixedTimeNPoint* curve = fx.getCurve(k);
        if (!curve) return false;
        curve->removeAllPoints();
        curve->setStartValue(shapes[k]->start, true);
        // Only the end point is fixed; the editor moves and removes the others.
        for (const CurvePointEntry& p : shapes[k]->points)
            curve->insertPoint(-1, EnvelopePoint(p.timeMs, p.value, p.curve, &p == &shapes[k]->points.back()));
    }
    // Called once, after both curves are complete, so the effect never reacts to one new curve
    // beside one old one here.
    fx.curvesChanged();
    return true;
}

// A 220 Hz tone through the soft knee, four times oversampled.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Curvebend",
                                                  .uniqueId = 0x51637262 /* 'Qcrb' */,
                                                  .create = &ModuleKit::makeEffect<CFXCurvebend>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .applyState = &applyCurves,
                                                  .demo = {.signal = ModuleKit::DemoSignal::kSine,
                                                           .seconds = 4.0,
                                                           .sineHz = 220.0,
                                                           .preset = "Saturation/Soft Knee",
                                                           .checks = kDemoChecks}};

}  // namespace Curvebend
