// Preset files: a default preset sets the parameters and never the curves; the
// module's presets draw their curves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "CORE/CoreRegistry.h"
#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CurvebendResources.h"
#include "insertfx/CSinglePresetFile.h"
#include "insertfx/EditorShell.h"
#include "tests/effects/curvebend/curvebend_fixture.h"

namespace curvebend_test {
namespace {

// The real preset reader, without the editor shell (it needs a module's hooks).
const bool kPresetReader = Halyard::installShellHooks({nullptr, &Halyard::readSinglePresetFile});

using namespace Curvebend;
namespace fs = std::filesystem;

// Flattens a curve to its start value followed by a time and value for each point, so that two
// curves compare with one ==. Times are steps from the previous point, and flags are left out. The
// straight line from 0 to 1 becomes {0, 1000, 1}.
std::vector<double> shapeOf(libFX::CFixedTimeNPoint& c) {
    std::vector<double> s{c.getStartValue()};
    for (int i = 0; i < c.getNumPoints(); ++i) {
        s.push_back(c.getPoint(i)->timeMs);
        s.push_back(c.getPoint(i)->value);
    }
    return s;
}

TEST_F(CurvebendEffectTest, DefaultPresetSetsParametersButNeverTheCurves) {
    const fs::path folder = getContentLocation("Curvebend");
    fs::create_directories(folder);
    {
        auto source = makeEffect();
        set(*source, kPostGain, 2.0f);
        set(*source, kSmoothPositive, 0.5f);
        // The saved effect carries a falling curve, so a preset that stored or restored curves
        // would be noticed.
        setCurve(*source->getCurve(libFXCurvebend::kPositive), 1.0f, {{1000.0, 0.0f}});
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.write(source.get(), (folder / "Default Preset.fxPreset").c_str()), 1);
    }
    // makeEffect() already loads the default preset, so the file has to be in place before this
    // line.
    auto fx = makeEffect();
    EXPECT_EQ(parameter(*fx, kPostGain)->getValue(), 2.0f);
    EXPECT_EQ(parameter(*fx, kSmoothPositive)->getValue(), 0.5f);
    const std::vector<double> straight = {0.0, 1000.0, 1.0};
    EXPECT_EQ(shapeOf(*fx->getCurve(libFXCurvebend::kPositive)), straight);
    EXPECT_EQ(shapeOf(*fx->getCurve(libFXCurvebend::kNegative)), straight);
    // The sound follows the straight curves at once.
    EXPECT_NEAR(fx->engine()->bend(0.3f), 0.3f, 0.003f);

    // Asked for again later, the same.
    setCurve(*fx->getCurve(libFXCurvebend::kNegative), 0.5f, {{1000.0, 0.5f}});
    set(*fx, kPostGain, 1.0f);
    // The gain and the negative curve were both changed just before, so a call that did nothing
    // would fail the checks below.
    fx->loadDefaultPreset();
    EXPECT_EQ(parameter(*fx, kPostGain)->getValue(), 2.0f);
    EXPECT_EQ(shapeOf(*fx->getCurve(libFXCurvebend::kNegative)), straight);
    EXPECT_NEAR(fx->engine()->bend(-0.3f), -0.3f, 0.003f);
}

// The module's presets draw their curves at once; curves the effect cannot
// take are refused and leave both curves as they were.
TEST_F(CurvebendEffectTest, PresetCurvesAreDrawnAndBadOnesRefused) {
    // A single preset may be nearly straight, so only one of them has to bend 0.3 by more than
    // 0.05.
    bool curved = false;
    for (const ModuleKit::PresetEntry& preset : kModule.presets) {
        SCOPED_TRACE(preset.name);
        ASSERT_NE(preset.state, nullptr);
        // The state is an untyped pointer; the cast is valid only because this module's presets
        // point at PresetCurves.
        const auto& curves = *static_cast<const PresetCurves*>(preset.state);
        auto fx = makeEffect();
        ASSERT_TRUE(applyCurves(preset, *fx));
        const CurveShape* shapes[2] = {&curves.positive, &curves.negative};
        for (int k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative}) {
            // Using k as the index relies on the positive polarity being 0 and the negative one 1,
            // the order of the shapes array.
            std::vector<double> want{shapes[k]->start};
            for (const CurvePointEntry& p : shapes[k]->points) want.insert(want.end(), {p.timeMs, p.value});
            EXPECT_EQ(shapeOf(*fx->getCurve(k)), want) << k;
            const int n = fx->getCurve(k)->getNumPoints();
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(fx->getCurve(k)->getPoint(i)->flags, i == n - 1 ? 1 : 0) << "only the end point is fixed";
        }
        const float bent = fx->engine()->bend(0.3f);
        curved = curved || std::fabs(bent - 0.3f) > 0.05f;
        EXPECT_TRUE(std::isfinite(bent));
    }
    EXPECT_TRUE(curved) << "the sound follows the drawn curves";

    const CurvePointEntry straight[] = {{1000.0, 1.0f, 0.0f}};
    const CurvePointEntry backwards[] = {{-5.0, 1.0f, 0.0f}};
    const CurvePointEntry endless[] = {{INFINITY, 1.0f, 0.0f}};
    // One point more than a curve may hold; each point is valid by itself.
    const std::vector<CurvePointEntry> tooMany(size_t(libFXCurvebend::kMaxCurvePoints) + 1, {5.0, 0.5f, 0.0f});
    // In turn: no points, a negative time, an endless time and too many points. The fault sits
    // alternately in the positive and the negative curve. Where the positive one is good, drawing
    // it before the negative one had been checked would change the curve compared below.
    const PresetCurves refused[] = {
        {{0.0f, {}}, {0.0f, straight}},
        {{0.0f, straight}, {0.0f, backwards}},
        {{0.0f, endless}, {0.0f, straight}},
        {{0.0f, straight}, {0.0f, tooMany}},
    };
    for (const PresetCurves& curves : refused) {
        auto fx = makeEffect();
        // A shape unlike the straight default, so a refusal that reset the curve would also be
        // noticed.
        setCurve(*fx->getCurve(libFXCurvebend::kPositive), 0.1f, {{500.0, 0.4f}});
        const std::vector<double> before = shapeOf(*fx->getCurve(libFXCurvebend::kPositive));
        const ModuleKit::PresetEntry preset{"X", "Refused", {}, &curves};
        EXPECT_FALSE(applyCurves(preset, *fx)) << &curves - refused;
        EXPECT_EQ(shapeOf(*fx->getCurve(libFXCurvebend::kPositive)), before) << &curves - refused;
    }
    auto fx = makeEffect();
    // A preset without any state has no curves to draw, and that counts as success.
    EXPECT_TRUE(applyCurves(ModuleKit::PresetEntry{"X", "Plain", {}}, *fx));
}

}  // namespace
}  // namespace curvebend_test
