// The tables the module's pack is made from: the editor's images and the
// factory patterns, each applied to a fresh effect, written as a pattern file
// and loaded back.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "chopstep_fixture.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "effects/chopstep/ChopstepResources.h"

namespace chopstep_test {
namespace {

TEST(ChopstepImages, TheEditorsImagesAtTheSizesItDrawsThem) {
    std::map<std::string, Image> images;
    for (const Image& image : kImages) {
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
        EXPECT_TRUE(entries.insert(factoryPatternEntry(p)).second) << p.name;
        int32_t length = 16;
        for (const PresetSetting& s : p.settings) {
            ASSERT_GE(findParameter(s.id), 0) << p.name << " " << s.id;
            EXPECT_NE(s.value, kChopstepParameters[size_t(findParameter(s.id))].defaultValue) << p.name << " " << s.id;
            if (std::strcmp(s.id, "Length") == 0) length = int32_t(s.value);
        }
        EXPECT_EQ(int32_t(std::strlen(p.steps)), length) << p.name;
        if (p.stepsRight) EXPECT_EQ(std::strlen(p.stepsRight), std::strlen(p.steps)) << p.name;
    }
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Rhythmic Complex", 29}, {"Rhythmic Simple", 28},
                                                  {"Rhythmic Swelling", 26}, {"Sidechain", 17},
                                                  {"Special FX", 17}, {"SusLead Accents", 15}}));
    EXPECT_EQ(factoryPatternEntry(factoryPatterns()[0]), "Presets/Rhythmic Simple/Straight Eighths.qzPreset");
}

TEST_F(ChopstepEffectTest, EachFactoryPatternLoadsAsItsTableSetsIt) {
    const std::string path = (home_.root() / "pattern.qzPreset").string();
    for (const FactoryPattern& p : factoryPatterns()) {
        auto maker = makeEffect();
        ASSERT_TRUE(applyFactoryPattern(p, *maker)) << p.name;
        CFXChopstepSinglePresetFile file;
        ASSERT_EQ(file.write(maker.get(), path.c_str()), 1) << p.name;

        auto fx = makeEffect();
        ASSERT_TRUE(fx->editor()->getPatternPresets().loadPresetFile(path.c_str())) << p.name;
        for (const PresetSetting& s : p.settings)
            EXPECT_EQ(parameter(*fx, findParameter(s.id))->getValue(), s.value) << p.name << " " << s.id;
        const CGateEngine& e = engineOf(*fx);
        for (int32_t lane = kLane1; lane < kLaneCount; ++lane) {
            const char* text = lane == kLane2 && p.stepsRight ? p.stepsRight : p.steps;
            for (int32_t i = 0; i < int32_t(std::strlen(text)); ++i) {
                const GateStep s = e.getStep(lane, i);
                ASSERT_EQ(s.on, text[i] != '.') << p.name << " " << lane << " " << i;
                ASSERT_EQ(s.link, uint32_t(text[i + 1] == '=')) << p.name << " " << lane << " " << i;
                if (text[i] == 'x') ASSERT_EQ(s.level, 1.0f) << p.name << " " << i;
            }
        }
        ASSERT_EQ(e.getStep(kLane1, 0), maker->findGateEngine()->getStep(kLane1, 0)) << p.name;
    }
}

TEST_F(ChopstepEffectTest, TextsThatAreNoPatternAreRefused) {
    const FactoryPattern bad[] = {
        {"T", "Unknown", {{"Tempo", 1}}, "x.x.", nullptr},
        {"T", "Tie First", {}, "=x", nullptr},
        {"T", "Tie Silence", {}, "x.=.", nullptr},
        {"T", "Letter", {}, "x.y.", nullptr},
        {"T", "Empty", {}, "", nullptr},
        {"T", "Too Long", {}, "x................................", nullptr},
    };
    for (const FactoryPattern& p : bad) {
        auto fx = makeEffect();
        EXPECT_FALSE(applyFactoryPattern(p, *fx)) << p.name;
    }
}

}  // namespace
}  // namespace chopstep_test
