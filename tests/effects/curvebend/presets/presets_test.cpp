// Preset files: a default preset sets the parameters and never the curves; each
// factory preset of the table applies to a fresh effect, and written into a
// preset file it loads back with its values and curves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "CORE/CoreRegistry.h"
#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CurvebendResources.h"
#include "insertfx/CSinglePresetFile.h"
#include "tests/effects/curvebend/curvebend_fixture.h"

namespace curvebend_test {
namespace {

using namespace Curvebend;
namespace fs = std::filesystem;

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
        setCurve(*source->getCurve(libFXCurvebend::kPositive), 1.0f, {{1000.0, 0.0f}});
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.write(source.get(), (folder / "Default Preset.fxPreset").c_str()), 1);
    }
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
    fx->loadDefaultPreset();
    EXPECT_EQ(parameter(*fx, kPostGain)->getValue(), 2.0f);
    EXPECT_EQ(shapeOf(*fx->getCurve(libFXCurvebend::kNegative)), straight);
    EXPECT_NEAR(fx->engine()->bend(-0.3f), -0.3f, 0.003f);
}

TEST_F(CurvebendEffectTest, FactoryPresetsApplyAndLoadBackFromTheirFiles) {
    const std::vector<FactoryPreset>& presets = factoryPresets();
    ASSERT_GE(presets.size(), 4u);
    std::set<std::string> categories, keys;
    for (const FactoryPreset& preset : presets) {
        categories.insert(preset.category);
        EXPECT_TRUE(keys.insert(std::string(preset.category) + "/" + preset.name).second) << preset.name;

        auto fx = makeEffect();
        ASSERT_TRUE(applyFactoryPreset(preset, *fx)) << preset.name;
        for (const PresetSetting& s : preset.settings) {
            const int row = findParameter(s.id);
            ASSERT_GE(row, 0) << s.id;
            EXPECT_EQ(parameter(*fx, row)->getValue(), s.value) << preset.name << " " << s.id;
            EXPECT_NE(s.value, kCurvebendParameters[size_t(row)].defaultValue) << preset.name << " " << s.id;
        }
        const fs::path path = home_.root() / (std::string(preset.name) + ".fxPreset");
        Velum::CSinglePresetFile out;
        ASSERT_EQ(out.write(fx.get(), path.c_str()), 1);

        auto loaded = makeEffect();
        Velum::CSinglePresetFile in;
        ASSERT_EQ(in.read(loaded.get(), path.c_str()), 1);
        EXPECT_EQ(in.getReadStatus(), Velum::CSinglePresetFile::kReadLoaded);
        for (const PresetSetting& s : preset.settings)
            EXPECT_EQ(parameter(*loaded, findParameter(s.id))->getValue(), s.value) << preset.name << " " << s.id;
        for (int k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative}) {
            EXPECT_EQ(shapeOf(*loaded->getCurve(k)), shapeOf(*fx->getCurve(k))) << preset.name << " " << k;
            for (float a : {0.02f, 0.3f, 0.9f})
                EXPECT_EQ(loaded->engine()->bend(k ? -a : a), fx->engine()->bend(k ? -a : a)) << preset.name;
        }
    }
    EXPECT_EQ(categories.size(), 2u);
}

TEST_F(CurvebendEffectTest, FactoryPresetWithAnUnknownSettingOrCurveIsRefused) {
    auto fx = makeEffect();
    FactoryPreset unknown{"X", "Unknown", {{"NoSuchParameter", 1.0f}}, {0.0f, {{1000.0, 1.0f, 0.0f}}},
                          {0.0f, {{1000.0, 1.0f, 0.0f}}}};
    EXPECT_FALSE(applyFactoryPreset(unknown, *fx));
    FactoryPreset empty{"X", "Empty", {}, {0.0f, {}}, {0.0f, {{1000.0, 1.0f, 0.0f}}}};
    EXPECT_FALSE(applyFactoryPreset(empty, *fx));
    FactoryPreset backwards{"X", "Backwards", {}, {0.0f, {{-5.0, 1.0f, 0.0f}}}, {0.0f, {{1000.0, 1.0f, 0.0f}}}};
    EXPECT_FALSE(applyFactoryPreset(backwards, *fx));
    EXPECT_EQ(findParameter("Filter"), kFilter);
    EXPECT_EQ(findParameter("Nope"), -1);
}

}  // namespace
}  // namespace curvebend_test
