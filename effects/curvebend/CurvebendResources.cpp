#include "effects/curvebend/CurvebendResources.h"

#include <cmath>

#include "effects/curvebend/CFXCurvebend.h"

namespace Curvebend {

const std::vector<FactoryPreset>& factoryPresets() {
    static const std::vector<FactoryPreset> presets = {
        {"Saturation",
         "Soft Knee",
         {{"Oversampling", 2}, {"LinkCurves", 1}, {"SmoothPositive", 0.6f}, {"PreGain", 1.6f}, {"PostGain", 0.8f}},
         {0.0f, {{350.0, 0.7f, 0.0f}, {650.0, 0.92f, 0.0f}}},
         {0.0f, {{1000.0, 1.0f, 0.0f}}}},
        {"Saturation",
         "Odd Tube",
         {{"Oversampling", 2}, {"SmoothPositive", 0.4f}, {"SmoothNegative", 0.15f}, {"Filter", -0.2f},
          {"Mix", 0.8f}},
         {0.0f, {{250.0, 0.55f, 0.0f}, {750.0, 0.95f, 0.0f}}},
         {0.0f, {{500.0, 0.8f, 0.0f}, {500.0, 1.0f, 0.0f}}}},
        {"Extreme",
         "Wave Fold",
         {{"Oversampling", 3}, {"LinkCurves", 1}, {"SmoothPositive", 0.3f}, {"PreGain", 2.5f},
          {"PostGain", 0.7f}},
         {0.0f, {{300.0, 0.9f, 0.0f}, {300.0, 0.35f, 0.0f}, {400.0, 0.85f, 0.0f}}},
         {0.0f, {{1000.0, 1.0f, 0.0f}}}},
        {"Extreme",
         "Gate Crush",
         {{"Oversampling", 0}, {"NoisePositive", 0.01f}, {"NoiseNegative", 0.01f}, {"FilterPosPre", 1},
          {"Filter", 0.15f}},
         {0.2f, {{200.0, 0.2f, 0.0f}, {0.0, 0.6f, 0.0f}, {300.0, 0.6f, 0.0f}, {0.0, 1.0f, 0.0f}, {500.0, 1.0f, 0.0f}}},
         {0.0f, {{400.0, 0.1f, 0.0f}, {600.0, 1.0f, 0.0f}}}},
    };
    return presets;
}

int findParameter(const char* id) {
    for (size_t i = 0; i < kCurvebendParameters.size(); ++i)
        if (kCurvebendParameters[i].id == id) return int(i);
    return -1;
}

bool applyFactoryPreset(const FactoryPreset& preset, CFXCurvebend& effect) {
    for (const PresetSetting& setting : preset.settings) {
        const int index = findParameter(setting.id);
        if (index < 0) return false;
        effect.getParameter(index)->setValue(setting.value);
    }
    const CurveShape* shapes[2] = {&preset.positive, &preset.negative};
    for (int k = 0; k < 2; ++k) {
        const CurveShape& shape = *shapes[k];
        const int n = int(shape.points.size());
        if (n < 1 || n > libFX::libFXCurvebend::kMaxCurvePoints) return false;
        for (const CurvePointEntry& p : shape.points)
            if (!(p.timeMs >= 0.0) || !std::isfinite(p.timeMs)) return false;
        libFX::CFixedTimeNPoint* curve = effect.getCurve(k);
        if (!curve) return false;
        curve->removeAllPoints();
        curve->setStartValue(shape.start, true);
        for (const CurvePointEntry& p : shape.points)
            curve->insertPoint(-1, EnvelopePoint(p.timeMs, p.value, p.curve, 1));
    }
    effect.curvesChanged();
    return true;
}

}  // namespace Curvebend
