// The tables the module's pack is made from: the 31 factory presets, each
// applied to a fresh effect and read back from its preset file, the user's
// default preset, and the images at the geometry the editor lays out.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "CORE/CoreRegistry.h"
#include "effects/groovewear/GroovewearResources.h"
#include "insertfx/CSinglePresetFile.h"
#include "tests/effects/groovewear/groovewear_fixture.h"

namespace groovewear_test {
namespace {

namespace fs = std::filesystem;

using PresetsTest = GroovewearTest;

TEST_F(PresetsTest, TheThirtyOneFactoryPresetsApplyAndLoadBackFromTheirFiles) {
    const std::set<std::string> names = {
        "A Bit Vinyl Feel", "Ancient Grammophone 1", "Ancient Grammophone 2", "Bad Equipment Recording",
        "Bad Record 1", "Bad Record 2", "Bad Record 3", "Broken Engine", "Default Preset", "Distortion Phone",
        "Empty Vinyl Rotation 1", "Empty Vinyl Rotation 2", "Horn Aged", "Magic Vinyl Touch", "Maximum Distortion",
        "Maximum Noise", "Modern Vinyl 1", "Modern Vinyl 2", "Modern Vinyl 3", "Modern Vinyl 4", "Subtle Cruncher",
        "Subtle Vinyl Character 1", "Telephone Bandpass", "The Squelch", "Vintage Distortion", "Walki Talki 1",
        "Walki Talki 2", "Wall of Dust", "Worn Needle 1", "Worn Needle 2", "Worn Vinyl"};
    std::set<std::string> seen;
    // One effect set to each preset from its defaults, one that reads the files.
    CFXVinylSimulator fx, loaded;
    for (const FactoryPreset& preset : factoryPresets()) {
        EXPECT_TRUE(seen.insert(preset.name).second) << preset.name;
        EXPECT_STREQ(preset.category, "") << "every preset lies in the presets folder itself";
        fx.getPropertyManager()->resetToDefaults();
        ASSERT_TRUE(applyFactoryPreset(preset, fx)) << preset.name;
        for (const PresetSetting& s : preset.settings) {
            const int row = findParameter(s.id);
            ASSERT_GE(row, 0) << s.id;
            const Halyard::ParameterDescriptor& d = kGroovewearParameters[size_t(row)];
            EXPECT_EQ(fx.getParameter(row)->getValue(), s.value) << preset.name << " " << s.id;
            EXPECT_NE(s.value, d.defaultValue) << preset.name << " " << s.id;
            EXPECT_GE(s.value, d.minimum) << preset.name << " " << s.id;
            EXPECT_LE(s.value, d.maximum) << preset.name << " " << s.id;
        }
        if (std::string(preset.name) == "Default Preset") EXPECT_TRUE(preset.settings.empty());
        const fs::path path = home_.root() / (std::string(preset.name) + ".fxPreset");
        Velum::CSinglePresetFile out;
        ASSERT_EQ(out.write(&fx, path.c_str()), 1) << preset.name;
        Velum::CSinglePresetFile in;
        ASSERT_EQ(in.read(&loaded, path.c_str()), 1) << preset.name;
        for (int row = 0; row < kParameterCount; ++row)
            EXPECT_EQ(loaded.getParameter(row)->getValue(), fx.getParameter(row)->getValue()) << preset.name << row;
        EXPECT_EQ(loaded.getAutoOffTime(), fx.getAutoOffTime()) << preset.name;
    }
    EXPECT_EQ(seen, names);
    EXPECT_FALSE(applyFactoryPreset({"", "Unknown", {{"NoSuchParameter", 1.0f}}}, fx));
    EXPECT_EQ(findParameter("Rumble"), kRumble);
}

TEST_F(PresetsTest, TheUsersDefaultPresetIsWhatANewEffectStartsFrom) {
    const fs::path folder = getContentLocation("Groovewear");
    fs::create_directories(folder);
    {
        auto source = makeEffect();
        set(*source, kVintage, 0.4f);
        source->setAutoOffTime(2.5f);
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.write(source.get(), (folder / "Default Preset.fxPreset").c_str()), 1);
    }
    auto fx = makeEffect();
    EXPECT_EQ(fx->getParameter(kVintage)->getValue(), 0.4f);
    EXPECT_EQ(fx->engine()->parameterValue(kVintage), 0.4f);
    EXPECT_EQ(fx->getAutoOffTime(), 2.5f);
}

TEST(GroovewearImages, TheTableHoldsTheGeometryTheEditorLaysOut) {
    struct Expected {
        const char* name;
        int32_t width, frameHeight, frames;
    };
    const Expected expected[] = {
        {"Background.png", 700, 500, 1},  {"MiniDial.png", 15, 15, 65},     {"HorizDip.png", 16, 22, 2},
        {"OnOff_Button.png", 32, 29, 2},  {"ButtonPrePost.png", 29, 18, 2}, {"ButtonBar1234.png", 66, 18, 4},
        {"NormalDial.png", 43, 43, 65},   {"BigDial.png", 140, 140, 128},
    };
    ASSERT_EQ(std::size(kImages), std::size(expected));
    for (size_t i = 0; i < std::size(kImages); ++i) {
        EXPECT_STREQ(kImages[i].name, expected[i].name);
        EXPECT_EQ(kImages[i].width, expected[i].width) << expected[i].name;
        EXPECT_EQ(kImages[i].frames, expected[i].frames) << expected[i].name;
        EXPECT_EQ(kImages[i].height, expected[i].frameHeight * expected[i].frames) << expected[i].name;
    }
}

}  // namespace
}  // namespace groovewear_test
