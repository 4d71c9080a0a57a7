// The tables the module's pack is made from: the 31 factory presets and the
// images at the geometry the editor lays out; the user's default preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "CORE/CoreRegistry.h"
#include "effects/groovewear/GroovewearResources.h"
#include "insertfx/CSinglePresetFile.h"
#include "insertfx/EditorShell.h"
#include "modules/kit/ModuleKit.h"
#include "tests/effects/groovewear/groovewear_fixture.h"

namespace groovewear_test {
namespace {

// The real preset reader, without the editor shell (it needs a module's hooks).
const bool kPresetReader = Halyard::installShellHooks({nullptr, &Halyard::readSinglePresetFile});

namespace fs = std::filesystem;

using PresetsTest = GroovewearTest;

// Gathers the table's names into a set, so the order of the entries does not matter, and compares
// it with the expected set at the end. That one comparison fails for a missing preset as well as
// for an extra one.
TEST(GroovewearPresets, TheThirtyOneLieInThePresetsFolderItselfAndTheDefaultOneIsTheTable) {
    const std::set<std::string> names = {"A Bit Vinyl Feel",
                                         "Ancient Grammophone 1",
                                         "Ancient Grammophone 2",
                                         "Bad Equipment Recording",
                                         "Bad Record 1",
                                         "Bad Record 2",
                                         "Bad Record 3",
                                         "Broken Engine",
                                         "Default Preset",
                                         "Distortion Phone",
                                         "Empty Vinyl Rotation 1",
                                         "Empty Vinyl Rotation 2",
                                         "Horn Aged",
                                         "Magic Vinyl Touch",
                                         "Maximum Distortion",
                                         "Maximum Noise",
                                         "Modern Vinyl 1",
                                         "Modern Vinyl 2",
                                         "Modern Vinyl 3",
                                         "Modern Vinyl 4",
                                         "Subtle Cruncher",
                                         "Subtle Vinyl Character 1",
                                         "Telephone Bandpass",
                                         "The Squelch",
                                         "Vintage Distortion",
                                         "Walki Talki 1",
                                         "Walki Talki 2",
                                         "Wall of Dust",
                                         "Worn Needle 1",
                                         "Worn Needle 2",
                                         "Worn Vinyl"};
    std::set<std::string> seen;
    for (const ModuleKit::PresetEntry& preset : kModule.presets) {
        // The second member of insert's result is false when the name is already in the set.
        // Without this check a repeated name would be absorbed by the set and the comparison after
        // the loop would still pass.
        EXPECT_TRUE(seen.insert(preset.name).second) << preset.name;
        EXPECT_STREQ(preset.category, "") << preset.name;
        EXPECT_EQ(preset.state, nullptr) << preset.name;
        // The default entry is the one that may bring no settings; an empty list under another
        // name would be a preset that changes nothing, so it fails.
        if (std::string(preset.name) == "Default Preset") {
            EXPECT_TRUE(preset.settings.empty());
        } else
            EXPECT_FALSE(preset.settings.empty()) << preset.name;
    }
    EXPECT_EQ(seen, names);
}

// Saves a preset file from one effect and then builds a second one. The test makes no load call,
// so the saved values can reach the second effect only while it is being made.
TEST_F(PresetsTest, TheUsersDefaultPresetIsWhatANewEffectStartsFrom) {
    const fs::path folder = getContentLocation("Groovewear");
    // The folder has to exist before the file is written; create_directories also makes missing
    // parents and accepts a folder that is already there.
    fs::create_directories(folder);
    {
        // The inner block ends the life of the source effect and of the file object before the
        // second effect is made, which leaves the file on disk as the link between the two.
        auto source = makeEffect();
        set(*source, kVintage, 0.4f);
        // The auto-off time goes through a setter of its own and not through set(), so it is
        // checked apart from the parameter.
        source->setAutoOffTime(2.5f);
        Velum::CSinglePresetFile file;
        // A failed write ends the test here, because the checks below would otherwise report wrong
        // values instead of the missing file.
        ASSERT_EQ(file.write(source.get(), (folder / "Default Preset.fxPreset").c_str()), 1);
    }
    auto fx = makeEffect();
    // The value is read from the effect's parameter and again from the engine: a load that updated
    // just one of the two would slip past a single check.
    EXPECT_EQ(fx->getParameter(kVintage)->getValue(), 0.4f);
    EXPECT_EQ(fx->engine()->parameterValue(kVintage), 0.4f);
    EXPECT_EQ(fx->getAutoOffTime(), 2.5f);
}

TEST(GroovewearImages, TheTableHoldsTheGeometryTheEditorLaysOut) {
    struct Expected {
        const char* name;
        int32_t width, frameHeight, frames;
        bool shellsName;  // drawn in place of the shell's strip of that name
    };
    const Expected expected[] = {
        {"Background.png", 700, 500, 1, false},  {"MiniDial.png", 15, 15, 65, false},
        {"HorizDip.png", 16, 22, 2, false},      {"OnOff_Button.png", 32, 29, 2, false},
        {"ButtonPrePost.png", 29, 18, 2, false}, {"ButtonBar1234.png", 66, 18, 4, false},
        {"NormalDial.png", 43, 43, 65, true},    {"BigDial.png", 140, 140, 128, true},
    };
    const std::span<const ModuleKit::ImageEntry> images = kModule.images;
    // The loop indexes the expected rows by the table's size, so a different count has to stop the
    // test before it can read past them.
    ASSERT_EQ(images.size(), std::size(expected));
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        // Rows are matched by position, so moving an entry in the table fails here even if its
        // data is unchanged.
        EXPECT_STREQ(images[i].name, expected[i].name);
        EXPECT_EQ(images[i].width, expected[i].width);
        EXPECT_EQ(images[i].frames, expected[i].frames);
        // The frames of a strip are stacked vertically, so the table's height is that of the whole
        // strip: 15 * 65 = 975 for MiniDial.png and 140 * 128 = 17920 for BigDial.png.
        EXPECT_EQ(images[i].height, expected[i].frameHeight * expected[i].frames);
        EXPECT_EQ(images[i].replacesShellImage, expected[i].shellsName);
    }
    // The background has a single frame, so its strip height is also its visible height and can be
    // compared with the editor's constants directly.
    EXPECT_EQ(images[0].width, kBackgroundWidth);
    EXPECT_EQ(images[0].height, kBackgroundHeight);
}

// What tools/run-main renders: a 48 kHz signal, then 3 s of silence, through
// "Worn Vinyl"; the gate fades the sources out, leaving a last second of zeros.
TEST_F(PresetsTest, TheDemoIsWornVinylAndItsLastSecondIsSilent) {
    const ModuleKit::DemoSetting& demo = kModule.demo;
    EXPECT_EQ(demo.rate, 48000.0);
    EXPECT_EQ(demo.silenceSeconds, 3.0);
    ASSERT_NE(demo.preset, nullptr);
    const ModuleKit::PresetEntry* worn = ModuleKit::findPreset(kModule, demo.preset);
    ASSERT_NE(worn, nullptr);
    EXPECT_STREQ(worn->name, "Worn Vinyl");
    // With no moves in the setting, applying the preset once before the run is enough to reproduce
    // the demo here.
    EXPECT_TRUE(demo.moves.empty());
    auto fx = makeEffect(float(demo.rate), 512);
    std::string error;
    ASSERT_TRUE(ModuleKit::applyPreset(kModule, *worn, *fx, &error)) << error;
    // Both lengths are in frames at the demo's own rate: the three silent seconds come to 3 *
    // 48000 = 144000 frames after the sounding part.
    const size_t rate = size_t(demo.rate), sounding = size_t(demo.seconds * demo.rate);
    Stereo in = sine(sounding + 3 * rate, 220.0, demo.rate, 0.3f);
    // The sine is made for the full length and its tail is then overwritten with zeros, so both
    // channels fall silent at exactly the frame `sounding`.
    std::fill(in.l.begin() + long(sounding), in.l.end(), 0.0f);
    std::fill(in.r.begin() + long(sounding), in.r.end(), 0.0f);
    const Stereo out = runEffect(*fx, in, 512);
    // This must come before the peak search: comparisons with NaN are false, so std::max would
    // pass over a NaN and the silence check could succeed on broken output.
    for (size_t i = 0; i < out.l.size(); ++i) ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
    EXPECT_GT(rms(out.l, 0, sounding), 0.05);
    double last = 0.0;
    // The last 48000 frames begin two seconds after the input went silent, which is the time the
    // fade has to finish. The peak is taken over both channels.
    for (size_t i = out.l.size() - rate; i < out.l.size(); ++i)
        last = std::max({last, double(std::fabs(out.l[i])), double(std::fabs(out.r[i]))});
    EXPECT_LT(last, 1e-6) << "its last second is below -120 dBFS";
}

}  // namespace
}  // namespace groovewear_test
