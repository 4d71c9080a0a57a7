// What the module's pack is made from: the editor's images, and the factory
// patterns as the module's hook writes them, each loading back as its table
// sets it, beside the built-in pattern; the demo's pattern.
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "chopstep_fixture.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "effects/chopstep/ChopstepResources.h"
#include "modules/kit/ModuleKit.h"

namespace chopstep_test {
namespace {

using ModuleKit::ImageEntry;
using ModuleKit::PresetSetting;

// Compares the tables behind the module's pack with what the editor and the engine make of them.
// The image table is checked for sizes and frame counts. For the patterns, expectLanes reads a
// pattern's text one character at a time and compares it with the engine's steps, once after the
// written files are loaded and once after the demo is prepared. Malformed patterns go straight to
// applyFactoryPattern, which has to refuse them and give the reason in its error text.
TEST(ChopstepImages, TheEditorsImagesAtTheSizesItDrawsThem) {
    std::map<std::string, ImageEntry> images;
    for (const ImageEntry& image : kImages) {
        EXPECT_TRUE(images.emplace(image.name, image).second) << image.name;
        EXPECT_EQ(image.height % image.frames, 0) << image.name;
    }
    EXPECT_EQ(images.at("Background.png").width, 700);
    EXPECT_EQ(images.at("DialFilmstrip.png").frames, CFXChopstepEditor::kDialFrames);
    EXPECT_EQ(images.at("HorizDip.png").height / images.at("HorizDip.png").frames, 22) << "the Mode switch";
    EXPECT_EQ(images.at("HorizDip.png").width, 238 - 222);
    EXPECT_EQ(images.at("OnOff_Button.png").height / images.at("OnOff_Button.png").frames, 29) << "Free Run";
    EXPECT_EQ(images.at("OnOff_Button.png").width, 551 - 519);
}

TEST_F(ChopstepEffectTest, FactoryPatternsFillTheirSixFolders) {
    std::map<std::string, int> counts;
    std::set<std::string> entries;
    for (const FactoryPattern& p : factoryPatterns()) {
        ++counts[p.category];
        // The entry is the path inside the pack, so two patterns with the same category and name
        // would collide, and insert reports that as false.
        EXPECT_TRUE(entries.insert(factoryPatternEntry(p)).second) << p.name;
        // A pattern that sets no Length has 16 steps. The text holds one character per step, so a
        // Length of 12 needs exactly 12 characters.
        int32_t length = 16;
        for (const PresetSetting& s : p.settings)
            if (std::strcmp(s.id, "Length") == 0) length = int32_t(s.value);
        EXPECT_EQ(int32_t(std::strlen(p.steps)), length) << p.name;
        if (p.stepsRight) {
            EXPECT_EQ(std::strlen(p.stepsRight), std::strlen(p.steps)) << p.name;
        }
    }
    // The maps are compared whole, so an added, missing or renamed category fails as well as a
    // changed count. The counts add up to 132 patterns.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Rhythmic Complex", 29},
                                                  {"Rhythmic Simple", 28},
                                                  {"Rhythmic Swelling", 26},
                                                  {"Sidechain", 17},
                                                  {"Special FX", 17},
                                                  {"SusLead Accents", 15}}));
    EXPECT_EQ(factoryPatternEntry(factoryPatterns()[0]), "Presets/Rhythmic Simple/Straight Eighths.qzPreset");
}

// The lanes of the engine as the pattern's texts give them.
void expectLanes(const CGateEngine& e, const FactoryPattern& p) {
    // A failed ASSERT leaves only this function, so a caller that loops over patterns goes on with
    // the next one.
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane) {
        // Lane 2 follows the right-hand text only where the pattern has one; otherwise both lanes
        // must hold the same steps.
        const char* text = lane == kLane2 && p.stepsRight ? p.stepsRight : p.steps;
        for (int32_t i = 0; i < int32_t(std::strlen(text)); ++i) {
            const GateStep s = e.getStep(lane, i);
            // A '=' counts as a sounding step, since only '.' is silent.
            ASSERT_EQ(s.on, text[i] != '.') << p.name << " " << lane << " " << i;
            // The link sits on the step before the '='. For "x=." step 0 is on and linked, step 1
            // is on without a link and step 2 is off. At the last step text[i + 1] is the
            // terminating zero, so no link is expected there.
            ASSERT_EQ(s.link, uint32_t(text[i + 1] == '=')) << p.name << " " << lane << " " << i;
            if (text[i] == 'x') {
                ASSERT_EQ(s.level, 1.0f) << p.name << " " << i;
            } else if (text[i] >= '1' && text[i] <= '9') {
                // A digit gives tenths of the full level, so '5' stands for 0.5. The level of a
                // '=' step is not compared.
                ASSERT_FLOAT_EQ(s.level, 0.1f * float(text[i] - '0')) << p.name << " " << i;
            }
        }
    }
}

TEST_F(ChopstepEffectTest, TheHookWritesEachFactoryPatternAndTheBuiltInOneAsPatternFiles) {
    const std::filesystem::path folder = home_.root() / "extra";
    std::vector<ModuleKit::ExtraEntry> written;
    ASSERT_TRUE(kModule.writeExtraEntries(folder.c_str(), written));
    // One entry for each factory pattern and one for the built-in pattern.
    ASSERT_EQ(written.size(), factoryPatterns().size() + 1);
    std::map<std::string, std::string> files;
    for (const ModuleKit::ExtraEntry& entry : written) EXPECT_TRUE(files.emplace(entry.name, entry.file).second);

    for (const FactoryPattern& p : factoryPatterns()) {
        ASSERT_TRUE(files.count(factoryPatternEntry(p))) << p.name;
        // A fresh effect for each file, so no setting or step of the previous pattern can hide one
        // that failed to load.
        auto fx = makeEffect();
        ASSERT_TRUE(editorOf(*fx)->getPatternPresets().loadPresetFile(files[factoryPatternEntry(p)].c_str())) << p.name;
        EXPECT_STREQ(editorOf(*fx)->getPatternPresets().getPresetNameBuffer(), p.name);
        for (const PresetSetting& s : p.settings)
            EXPECT_EQ(fx->getParameter(ModuleKit::findParameter(*fx, s.id))->getValue(), s.value)
                << p.name << " " << s.id;
        expectLanes(engineOf(*fx), p);
    }

    // The built-in pattern: steps 0, 2, ..., 14 of 16 in mono.
    auto fx = makeEffect();
    // Clears the steps first, so the ones found on afterwards must come from the file and not from
    // the effect's starting state.
    setAllSteps(*fx->findGateEngine(), 0);
    ASSERT_TRUE(editorOf(*fx)->getPatternPresets().loadPresetFile(files.at(kDefaultPatternEntry).c_str()));
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(engineOf(*fx).getStep(kLane1, i).on, i % 2 == 0) << i;
    EXPECT_EQ(parameter(*fx, kMode)->getValue(), kChopstepParameters[kMode].defaultValue);
}

TEST_F(ChopstepEffectTest, PatternsThatAreNoneAreRefusedNamingTheFault) {
    // Each pattern breaks one rule. A setting may not repeat the parameter's default, a tie needs
    // a sounding step before it, and the right-hand text is checked like the left one.
    const struct {
        FactoryPattern pattern;
        const char* why;
    } bad[] = {
        {{"T", "Unknown", {{"Tempo", 1}}, "x.x.", nullptr}, "which is no parameter"},
        {{"T", "Default Speed", {{"Speed", kChopstepParameters[kSpeed].defaultValue}}, "x.x.", nullptr}, "its default"},
        {{"T", "Tie First", {}, "=x", nullptr}, "refuses"},
        {{"T", "Tie Silence", {}, "x.=.", nullptr}, "refuses"},
        {{"T", "Letter", {}, "x.y.", nullptr}, "refuses"},
        {{"T", "Empty", {}, "", nullptr}, "refuses"},
        {{"T", "Too Long", {}, "x................................", nullptr}, "refuses"},
        {{"T", "Bad Right", {{"Mode", 1}}, "x.x.", "x.?."}, "refuses"},
    };
    for (const auto& k : bad) {
        auto fx = makeEffect();
        std::string error;
        EXPECT_FALSE(applyFactoryPattern(k.pattern, *fx, &error)) << k.pattern.name;
        // Only a part of the message is looked for, so the wording around it may change.
        EXPECT_NE(error.find(k.why), std::string::npos) << k.pattern.name << ": " << error;
    }
}

TEST_F(ChopstepEffectTest, TheDemoPlaysASidechainPatternOverAPad) {
    const FactoryPattern* demo = nullptr;
    for (const FactoryPattern& p : factoryPatterns())
        if (std::strcmp(p.name, kDemoPattern) == 0) demo = &p;
    // Stops here when no pattern bears the demo's name, since demo is dereferenced next.
    ASSERT_NE(demo, nullptr);
    EXPECT_STREQ(demo->category, "Sidechain");
    EXPECT_EQ(kModule.demo.signal, ModuleKit::DemoSignal::kPad);
    EXPECT_EQ(kModule.demo.rate, 48000.0);
    EXPECT_EQ(kModule.demo.seconds, 8.0);
    auto fx = makeEffect();
    ASSERT_TRUE(kModule.demo.prepare(*fx, {}, 48000.0, {}));
    expectLanes(engineOf(*fx), *demo);
}

}  // namespace
}  // namespace chopstep_test
