// The kit's parts apart from any module: what the artwork maker refuses to
// draw, what the suite's image check finds wrong, the shell's image table,
// presets applied by parameter ID, and files written only when they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "tests/modules/kittest/KittestEffect.h"
#include "ModulePack.h"
#include "halyard/CSettingStore.h"
#include "modules/kit/ModuleKit.h"
#include "modules/kit/ShellImages.h"
#include "tests/support/test_support.h"
#include "tools/artwork-maker/ArtworkPieces.h"

namespace {

using ModuleKit::ImageEntry;
using ModuleKit::ImagePiece;
namespace house = ModuleKit::house;

constexpr ImageEntry kDial{"Dial.png", 20, 20 * 5, 5, ImagePiece::kDial,
                           {house::kIce, house::kPanel, house::kWhite, house::kRim}};

std::vector<uint8_t> pngOf(const ImageEntry& image) {
    return Artwork::encodePng(Artwork::drawImage(image), image.width, image.height);
}

TEST(ArtworkPieces, DrawEveryShellImageAndRefuseWhatTheyCannotDraw) {
    for (const ImageEntry& image : ModuleKit::kShellImages) EXPECT_EQ(Artwork::checkImage(image), "") << image.name;
    struct Case {
        ImageEntry image;
        const char* why;
    };
    const Case cases[] = {
        {{"Dial", 20, 100, 5, ImagePiece::kDial, {}}, "no file name ending in .png"},
        {{"a/Dial.png", 20, 100, 5, ImagePiece::kDial, {}}, "no file name ending in .png"},
        {{"Dial.png", 20, 100, 3, ImagePiece::kDial, {}}, "not a whole number of 3 frames"},
        {{"Dial.png", 20, 100, 0, ImagePiece::kDial, {}}, "not a whole number of 0 frames"},
        {{"Dial.png", 0, 100, 5, ImagePiece::kDial, {}}, "out of range"},
        {{"Dial.png", 20, 100, 5, ImagePiece(99), {}}, "no piece draws it"},
        {{"Arrow.png", 19, 42, 2, ImagePiece::kArrowLeft, {}}, "draws one frame, not 2"},
        {{"Dial.png", 4, 20, 5, ImagePiece::kDial, {}}, "smaller than its piece draws"},
        {{"Font.png", 100, 24, 1, ImagePiece::kSegmentFont, {}}, "not 12 glyphs"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Artwork::checkImage(c.image).find(c.why), std::string::npos)
            << c.image.name << ": " << Artwork::checkImage(c.image);
}

TEST(SuiteImageCheck, PassesADrawnImageAndNamesOneThatIsNotItsTable) {
    EXPECT_TRUE(ModuleSuite::isTableImage(kDial, pngOf(kDial)));
    // Drawn at another size than the table says.
    ImageEntry taller = kDial;
    taller.height = 20 * 6;
    taller.frames = 6;
    const ::testing::AssertionResult wrongSize = ModuleSuite::isTableImage(kDial, pngOf(taller));
    EXPECT_FALSE(wrongSize);
    EXPECT_NE(std::string(wrongSize.message()).find("Dial.png is 20 x 120, its table says 20 x 100"), std::string::npos)
        << wrongSize.message();
    // A button whose states look alike, and an empty frame.
    const ImageEntry same{"Same.png", 20, 40, 2, ImagePiece::kButton, {house::kLit, house::kLit, house::kPanel, house::kLine}};
    EXPECT_NE(std::string(ModuleSuite::isTableImage(same, pngOf(same)).message()).find("Same.png frame 1 repeats"),
              std::string::npos);
    ImageEntry clear = same;
    clear.colours[0] = clear.colours[1] = clear.colours[2] = clear.colours[3] = {0, 0, 0, 0};
    EXPECT_NE(std::string(ModuleSuite::isTableImage(clear, pngOf(clear)).message()).find("Same.png frame 0 is empty"),
              std::string::npos);
    EXPECT_FALSE(ModuleSuite::isTableImage(kDial, {1, 2, 3}));
}

TEST(ShellImages, AreTheImagesTheShellAndTheGenericEditorLoad) {
    std::map<std::string, ImageEntry> byName;
    for (const ImageEntry& image : ModuleKit::kShellImages) EXPECT_TRUE(byName.emplace(image.name, image).second);
    const std::set<std::string> names = {
        "VU_Left.png",         "VU_Right.png",     "GainDialsFilmstrip.png", "BypassButton.png",
        "Zahnrad.png",         "LimiterButton.png", "Syspage.png",           "ArrowDownBig.png",
        "ArrowLeftBig.png",    "ArrowRightBig.png", "VU_Limiter_GR.png",     "ButtonUpdateCheck.png",
        "ButtonSupport.png",   "NormalDial.png",    "BigDial.png"};
    std::set<std::string> held;
    for (const auto& [name, image] : byName) held.insert(name);
    EXPECT_EQ(held, names) << "Background.png is each module's own";
    // What the shell's views take of them.
    EXPECT_EQ(byName.at("GainDialsFilmstrip.png").frames, 128);
    EXPECT_EQ(byName.at("NormalDial.png").frames, 65);
    EXPECT_EQ(byName.at("BigDial.png").frames, 65);
    EXPECT_EQ(byName.at("Zahnrad.png").frames, 2);
    for (const char* button : {"BypassButton.png", "LimiterButton.png"}) {
        EXPECT_EQ(byName.at(button).height / byName.at(button).frames, 49) << button;
        EXPECT_EQ(byName.at(button).width, 107) << button;
    }
}

class KitPresets : public qor_test::HomeTest {};

TEST_F(KitPresets, AreAppliedByParameterIdAndRefusedNamingTheirFault) {
    using ModuleKit::PresetEntry;
    using ModuleKit::PresetSetting;
    static constexpr PresetSetting kHalf[] = {{"Gain", 0.5f}};
    static constexpr PresetSetting kMissing[] = {{"Drive", 0.5f}};
    static constexpr PresetSetting kDefault[] = {{"Gain", 1.0f}};
    static constexpr PresetSetting kClamped[] = {{"Gain", 3.0f}};
    static constexpr int kState = 1;
    const ModuleKit::ModuleEntry module{"QOR Kittest", 0, nullptr, false, {}, {}};
    struct Case {
        PresetEntry preset;
        const char* error;  // null when it applies
    };
    const Case cases[] = {
        {{"Levels", "Half", kHalf}, nullptr},
        {{"Levels", "Drive", kMissing}, "preset \"Levels/Drive\" sets \"Drive\", which is no parameter"},
        {{"Levels", "Unity", kDefault}, "sets \"Gain\" to its default"},
        {{"Levels", "Loud", kClamped}, "which the effect holds as 2"},
        {{"Levels", "State", kHalf, &kState}, "has state, and the module no hook to apply it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.name);
        Kittest::CFXKittest effect;
        std::string error;
        EXPECT_EQ(ModuleKit::applyPreset(module, c.preset, effect, &error), c.error == nullptr);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 0.5f);
        }
    }
    EXPECT_EQ(ModuleKit::findParameter(*std::make_unique<Kittest::CFXKittest>(), "Gain"), Kittest::kGain);
}

TEST(KitPresetTable, RefusesAKeyTwiceAndNamesThatAreNoFileNames) {
    using ModuleKit::PresetEntry;
    static constexpr ModuleKit::PresetSetting kHalf[] = {{"Gain", 0.5f}};
    struct Case {
        std::vector<PresetEntry> presets;
        const char* why;  // null when the table is sound
    };
    const Case cases[] = {
        {{{"A", "One", kHalf}, {"A", "Two", kHalf}, {"B", "One", kHalf}}, nullptr},
        {{{"A", "One", kHalf}, {"A", "One", kHalf}}, "\"A/One\" is listed twice"},
        {{{"A/B", "One", kHalf}}, "no file name"},
        {{{"A", "..", kHalf}}, "no file name"},
        {{{"A", "", kHalf}}, "no file name"},
    };
    for (const Case& c : cases) {
        ModuleKit::ModuleEntry module{"QOR Kittest", 0, nullptr, false, {}, c.presets};
        const std::string why = ModuleKit::checkPresetTable(module);
        if (c.why) EXPECT_NE(why.find(c.why), std::string::npos) << why;
        else EXPECT_EQ(why, "");
    }
}

TEST(KitFiles, AreWrittenOnlyWhenTheyChangeAndTheListFollowsTheFiles) {
    qor_test::TempHome home;
    namespace fs = std::filesystem;
    const std::string file = (home.root() / "a.bin").string(), list = (home.root() / "entries.txt").string();
    bool changed = false;
    ASSERT_TRUE(ModuleKit::writeIfChanged(file, {1, 2, 3}, changed));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(ModuleKit::writeEntryList(list, {{"a", file}}, changed));
    EXPECT_EQ(qor_test::readFileBytes(list), "a=" + file + "\n");
    const fs::file_time_type fileTime = fs::last_write_time(file), listTime = fs::last_write_time(list);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    changed = false;
    ASSERT_TRUE(ModuleKit::writeIfChanged(file, {1, 2, 3}, changed));
    ASSERT_TRUE(ModuleKit::writeEntryList(list, {{"a", file}}, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(fs::last_write_time(file), fileTime);
    EXPECT_EQ(fs::last_write_time(list), listTime) << "nothing changed: the pack is not made again";

    ASSERT_TRUE(ModuleKit::writeIfChanged(file, {1, 2, 4}, changed));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(ModuleKit::writeEntryList(list, {{"a", file}}, changed));
    EXPECT_NE(fs::last_write_time(list), listTime) << "a file changed: the pack follows";
    EXPECT_FALSE(ModuleKit::writeIfChanged((home.root() / "no/such/folder/b.bin").string(), {1}, changed));
}

// The test module's demo starts from its preset: the host loads the preset's
// chunk before it applies the moves.
TEST(KitDemo, LoadsTheChunkOfItsPresetBeforeTheMoves) {
    std::istringstream lines(qor_test::readFileBytes(KITTEST_DEMO));
    std::vector<std::string> args;
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    const auto chunkAt = std::find(args.begin(), args.end(), "--load-chunk");
    ASSERT_NE(chunkAt, args.end());
    ASSERT_NE(chunkAt + 1, args.end());
    const auto moveAt = std::find(args.begin(), args.end(), "--param-at");
    EXPECT_LT(chunkAt, moveAt);

    const std::string chunk = qor_test::readFileBytes(*(chunkAt + 1));
    ASSERT_FALSE(chunk.empty());
    // The host chunk: the effect's chunk and the preset's name.
    CSettingStore store;
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_STREQ(store.findString("PRESET_NAME"), "Half Gain");
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData("FX_DATA", &data, &length);
    ASSERT_NE(data, nullptr);
    qor_test::TempHome home;
    Kittest::CFXKittest effect;
    ASSERT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 1.0f);
    effect.setChunk(data, length);
    EXPECT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 0.5f);
}

}  // namespace
