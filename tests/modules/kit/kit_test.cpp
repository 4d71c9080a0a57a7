// The kit's parts apart from any module: what the artwork maker refuses to
// draw, what the suite's image check finds wrong, the shell's image table,
// presets applied by parameter ID and stored in a module's form, and files
// written only when they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/modules/kittest/KittestEffect.h"
#include "ModulePack.h"
#include "halyard/CSettingStore.h"
#include "halyard/ResourcePackBuilder.h"
#include "modules/kit/ModuleKit.h"
#include "modules/kit/ShellImages.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/stored_block.h"
#include "tests/support/test_support.h"
#include "tools/artwork-maker/ArtworkPieces.h"
#include "velum/canvas/PngSegments.h"

namespace {

using ModuleKit::ImageEntry;
using ModuleKit::ImagePiece;
namespace house = ModuleKit::house;

// A sound entry that the cases below vary: 100 pixels of height over 5 frames makes each frame 20
// x 20. Its name is not one of the shell's, which the pack image cases rely on.
constexpr ImageEntry kDial{
    "Dial.png", 20, 20 * 5, 5, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}};

// Draws and encodes an entry by its own figures, so a test can hold the picture of one entry
// against the table of another.
std::vector<uint8_t> pngOf(const ImageEntry& image) {
    return Artwork::encodePng(Artwork::drawImage(image), image.width, image.height, image.frames);
}

TEST(ArtworkPieces, DrawEveryShellImageAndRefuseWhatTheyCannotDraw) {
    // checkImage answers with the fault in words, and an empty string means that the image can be
    // drawn.
    for (const ImageEntry& image : ModuleKit::kShellImages) EXPECT_EQ(Artwork::checkImage(image), "") << image.name;
    struct Case {
        ImageEntry image;
        const char* why;
    };
    // Each entry carries the one fault its message names. A height of 100 does not divide by 3,
    // and 0 frames must be refused without a division; a width of 100 does not divide into 12
    // glyphs; 4 cells of 6 pixels need 24, one more than the 23 given.
    const Case cases[] = {
        {{"Dial", 20, 100, 5, ImagePiece::kDial, {}}, "no file name ending in .png"},
        {{"a/Dial.png", 20, 100, 5, ImagePiece::kDial, {}}, "no file name ending in .png"},
        {{"Dial.png", 20, 100, 3, ImagePiece::kDial, {}}, "not a whole number of 3 frames"},
        {{"Dial.png", 20, 100, 0, ImagePiece::kDial, {}}, "not a whole number of 0 frames"},
        {{"Dial.png", 0, 100, 5, ImagePiece::kDial, {}}, "out of range"},
        {{"Dial.png", 20, 100, 5, ImagePiece(99), {}}, "no piece draws it"},
        {{"Lock.png", 19, 42, 2, ImagePiece::kLock, {}}, "draws 1 frame, not 2"},
        {{"Arrow.png", 19, 21, 1, ImagePiece::kArrowLeft, {}}, "draws 2 frames, not 1"},
        {{"Arrow.png", 19, 42, 3, ImagePiece::kArrowDown, {}}, "draws 2 frames, not 3"},
        {{"Dial.png", 4, 20, 5, ImagePiece::kDial, {}}, "smaller than its piece draws"},
        {{"Font.png", 100, 24, 1, ImagePiece::kSegmentFont, {}}, "not 12 glyphs"},
        {{"Cells.png", 23, 72, 4, ImagePiece::kCellRow, {}}, "holds no 4 cells of 6 pixels"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Artwork::checkImage(c.image).find(c.why), std::string::npos)
            << c.image.name << ": " << Artwork::checkImage(c.image);
}

TEST(SuiteImageCheck, PassesADrawnImageAndNamesOneThatIsNotItsTable) {
    EXPECT_TRUE(ModuleSuite::isTableImage(kDial, pngOf(kDial)));
    // Drawn at another size than the table says.
    ImageEntry taller = kDial;
    // Height and frames grow together, so each frame is still 20 pixels high and the entry can be
    // drawn. Only the whole size, 20 x 120, disagrees with kDial's table.
    taller.height = 20 * 6;
    taller.frames = 6;
    const ::testing::AssertionResult wrongSize = ModuleSuite::isTableImage(kDial, pngOf(taller));
    EXPECT_FALSE(wrongSize);
    EXPECT_NE(std::string(wrongSize.message()).find("Dial.png is 20 x 120, its table says 20 x 100"), std::string::npos)
        << wrongSize.message();
    // A button whose states look alike, and an empty frame.
    const ImageEntry same{
        "Same.png", 20, 40, 2, ImagePiece::kButton, {house::kLit, house::kLit, house::kPanel, house::kLine}};
    // Its first two colours are both kLit, which makes the two frames come out alike. The later
    // one, frame 1, is the one named.
    EXPECT_NE(std::string(ModuleSuite::isTableImage(same, pngOf(same)).message()).find("Same.png frame 1 repeats"),
              std::string::npos);
    ImageEntry clear = same;
    // With all colours fully transparent the two frames are empty and also alike; the check must
    // name the empty frame, not the repeat.
    clear.colours[0] = clear.colours[1] = clear.colours[2] = clear.colours[3] = {0, 0, 0, 0};
    EXPECT_NE(std::string(ModuleSuite::isTableImage(clear, pngOf(clear)).message()).find("Same.png frame 0 is empty"),
              std::string::npos);
    // Three bytes are no PNG: the check has to fail on them as an ordinary result.
    EXPECT_FALSE(ModuleSuite::isTableImage(kDial, {1, 2, 3}));
    // A row of cells lit in turn: every frame its own.
    const ImageEntry cells{
        "Cells.png", 66, 72, 4, ImagePiece::kCellRow, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}};
    EXPECT_TRUE(ModuleSuite::isTableImage(cells, pngOf(cells)));
}

TEST(PackImages, AreTheShellsAndTheModulesOwnWithReplacementsInPlace) {
    const ImageEntry background{"Background.png",
                                700,
                                300,
                                1,
                                ImagePiece::kBackdrop,
                                {house::kPanel, house::kDeep, house::kLine, house::kReadout}};
    // Three ways to get the replacement flag right or wrong: bigDial has a shell image's name and
    // the flag, shellNamed the name without the flag, and noShell the flag without such a name.
    ImageEntry bigDial = kDial;
    bigDial.name = "BigDial.png";
    bigDial.replacesShellImage = true;
    ImageEntry shellNamed = bigDial;
    shellNamed.replacesShellImage = false;
    ImageEntry noShell = kDial;
    noShell.replacesShellImage = true;
    struct Case {
        std::vector<ImageEntry> images;
        const char* why;  // null when they join the shell's
    };
    const Case cases[] = {
        {{background, kDial}, nullptr},
        {{background, bigDial}, nullptr},
        {{background, kDial, kDial}, "image \"Dial.png\": it is listed twice"},
        {{background, shellNamed}, "\"BigDial.png\": it is listed twice (it is one of the shell's)"},
        {{background, noShell}, "\"Dial.png\": it replaces no shell image"},
    };
    for (const Case& c : cases) {
        const ModuleKit::ModuleEntry module{
            .pluginName = "QOR Kittest", .uniqueId = 0, .create = nullptr, .images = c.images};
        const std::string why = ModuleKit::checkImageNames(module);
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            // A refused table goes no further; packImages is called only for images that passed
            // the name check.
            continue;
        }
        EXPECT_EQ(why, "");
        // Each name once: the shell's, less what the module draws instead, then the module's.
        std::map<std::string, const ImageEntry*> byName;
        for (const ImageEntry* image : ModuleKit::packImages(module))
            EXPECT_TRUE(byName.emplace(image->name, image).second) << image->name;
        // With the shell's 15 images, two images of the module's own give 17, and 16 when one of
        // them replaces a shell image. Only the last image of a case is asked for the flag, so a
        // replacement has to be listed last.
        EXPECT_EQ(byName.size(),
                  std::size(ModuleKit::kShellImages) + c.images.size() - (c.images.back().replacesShellImage ? 1 : 0));
        // Compared by address: the pack list points at the entries in c.images themselves, so
        // those must live as long as the list is used. For BigDial.png it also shows that the
        // module's entry won over the shell's.
        for (const ImageEntry& own : c.images) EXPECT_EQ(byName.at(own.name), &own) << own.name;
        // A shell image that the module does not replace keeps the shell's own size.
        EXPECT_EQ(byName.at("NormalDial.png")->width, 40);
    }
}

TEST(ShellImages, AreTheImagesTheShellAndTheGenericEditorLoad) {
    std::map<std::string, ImageEntry> byName;
    for (const ImageEntry& image : ModuleKit::kShellImages) EXPECT_TRUE(byName.emplace(image.name, image).second);
    const std::set<std::string> names = {
        "VU_Left.png",       "VU_Right.png",          "GainDialsFilmstrip.png", "BypassButton.png", "Zahnrad.png",
        "LimiterButton.png", "Syspage.png",           "ArrowDownBig.png",       "ArrowLeftBig.png", "ArrowRightBig.png",
        "VU_Limiter_GR.png", "ButtonUpdateCheck.png", "ButtonSupport.png",      "NormalDial.png",   "BigDial.png"};
    std::set<std::string> held;
    for (const auto& [name, image] : byName) held.insert(name);
    // Comparing whole sets finds a missing image and an extra one alike, so an image added to the
    // shell's table must be added to the names above.
    EXPECT_EQ(held, names) << "Background.png is each module's own";
    // What the shell's views take of them.
    EXPECT_EQ(byName.at("GainDialsFilmstrip.png").frames, 128);
    EXPECT_EQ(byName.at("NormalDial.png").frames, 65);
    // The big knob helper and the Hallspace dial step over 128 frames of 140 pixels.
    EXPECT_EQ(byName.at("BigDial.png").frames, 128);
    // That makes the whole strip 128 * 140 = 17920 pixels high.
    EXPECT_EQ(byName.at("BigDial.png").height / byName.at("BigDial.png").frames, 140);
    EXPECT_EQ(byName.at("Zahnrad.png").frames, 2);
    for (const char* button : {"BypassButton.png", "LimiterButton.png"}) {
        EXPECT_EQ(byName.at(button).height / byName.at(button).frames, 49) << button;
        EXPECT_EQ(byName.at(button).width, 107) << button;
    }
    // The shell's preset browser (235 x 21, arrows from 197, 4) sets its three
    // arrows side by side, each one state of the left arrow: half its height.
    for (const char* arrow : {"ArrowLeftBig.png", "ArrowRightBig.png", "ArrowDownBig.png"}) {
        const ImageEntry& image = byName.at(arrow);
        EXPECT_EQ(image.frames, 2) << arrow << " holds a normal and a pressed state";
        EXPECT_EQ(image.width, byName.at("ArrowLeftBig.png").width) << arrow;
        EXPECT_EQ(image.height, byName.at("ArrowLeftBig.png").height) << arrow;
        // From 197 to 235 there are 38 pixels, so an arrow may be at most 12 wide.
        EXPECT_LE(197 + 3 * image.width, 235) << arrow << " leaves the browser";
        // Four pixels above and four below leave 13 of the 21 for one state, so an image with both
        // states is 26 high.
        EXPECT_EQ(4 + image.height / 2 + 4, 21) << arrow << " is not centred in the row";
        EXPECT_TRUE(ModuleSuite::isTableImage(image, pngOf(image)));
    }
}

// A film strip whose frames lie over a deflate window apart is written so that
// the pack holds it as it is, not inflated whole before a frame decodes.
TEST(ShellImages, TheBigDialGoesIntoAPackAsItIsAndDecodesFrameByFrame) {
    const ImageEntry* dial = nullptr;
    for (const ImageEntry& image : ModuleKit::kShellImages)
        if (std::string_view(image.name) == "BigDial.png") dial = &image;
    // The pointer leads into the shell's table itself and stays null if the name is gone, which
    // would break each step below.
    ASSERT_NE(dial, nullptr);
    const std::vector<uint8_t> bgra = Artwork::drawImage(*dial);
    const std::vector<uint8_t> png = Artwork::encodePng(bgra, dial->width, dial->height, dial->frames);
    EXPECT_TRUE(CResourcePackBuilder::storesAsIs(png.data(), int32_t(png.size())));
    velum_canvas::PngSegments segments;
    ASSERT_TRUE(velum_canvas::findPngSegments(png.data(), png.size(), segments));
    // One segment for each frame is what lets a single frame be decoded by itself.
    ASSERT_EQ(segments.count(), uint32_t(dial->frames));
    const size_t rowBytes = size_t(dial->width) * 4;
    // Last frame first, then the first, then one from the middle: a decoder that relied on the
    // frames before would fail at once.
    for (uint32_t frame : {127u, 0u, 64u}) {
        std::vector<uint8_t> rows(rowBytes * segments.rowsOf(frame));
        uint32_t check = 0;
        ASSERT_TRUE(velum_canvas::decodePngSegment(segments, frame, rows.data(), rowBytes, check)) << frame;
        const uint8_t* drawn = bgra.data() + rowBytes * segments.firstRow(frame);
        size_t differ = 0;
        // The drawing is held as BGRA and the decoded rows as RGBA, so bytes 0 and 2 are compared
        // crosswise. A pixel counts once, however many of its bytes differ.
        for (size_t i = 0; i < rows.size(); i += 4)
            differ += rows[i] != drawn[i + 2] || rows[i + 1] != drawn[i + 1] || rows[i + 2] != drawn[i] ||
                      rows[i + 3] != drawn[i + 3];
        EXPECT_EQ(differ, 0u) << "pixels of frame " << frame;
    }
}

class KitPresets : public qor_test::HomeTest {};

TEST_F(KitPresets, AreAppliedByParameterIdAndRefusedNamingTheirFault) {
    using ModuleKit::PresetEntry;
    using ModuleKit::PresetSetting;
    // Gain starts at 1 and goes up to 2. So 0.5 is a real change, 1.0 only repeats the default and
    // is refused, and 3.0 is refused because the effect would hold 2 instead.
    static constexpr PresetSetting kHalf[] = {{"Gain", 0.5f}};
    static constexpr PresetSetting kMissing[] = {{"Drive", 0.5f}};
    static constexpr PresetSetting kDefault[] = {{"Gain", 1.0f}};
    static constexpr PresetSetting kClamped[] = {{"Gain", 3.0f}};
    // What it holds is of no matter: the entry only has to carry some state while the module has
    // no hook for it.
    static constexpr int kState = 1;
    const ModuleKit::ModuleEntry module{.pluginName = "QOR Kittest", .uniqueId = 0, .create = nullptr};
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
        // A new effect for each case, so a gain set by an earlier preset cannot pass for the
        // result of this one.
        Kittest::CFXKittest effect;
        std::string error;
        EXPECT_EQ(ModuleKit::applyPreset(module, c.preset, effect, &error), c.error == nullptr);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            // 0.5 has an exact binary form, so plain equality holds here.
            EXPECT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 0.5f);
        }
    }
    // The ID in the preset is text, while the effect is asked by index; this is the step from one
    // to the other. The temporary effect lives until the end of the statement.
    EXPECT_EQ(ModuleKit::findParameter(*std::make_unique<Kittest::CFXKittest>(), "Gain"), Kittest::kGain);
}

TEST(KitPresetTable, RefusesAKeyTwiceAndNamesThatAreNoFileNames) {
    using ModuleKit::PresetEntry;
    // The same settings serve each entry, since the table check is about categories and names.
    static constexpr ModuleKit::PresetSetting kHalf[] = {{"Gain", 0.5f}};
    struct Case {
        std::vector<PresetEntry> presets;
        const char* why;  // null when the table is sound
    };
    // Category and name form the key together: A/One, A/Two and B/One can stand side by side. Both
    // become parts of a path, which is why a slash, \"..\" or an empty name is refused, while an
    // empty category is allowed.
    const Case cases[] = {
        {{{"A", "One", kHalf}, {"A", "Two", kHalf}, {"B", "One", kHalf}}, nullptr},
        {{{"A", "One", kHalf}, {"A", "One", kHalf}}, "\"A/One\" is listed twice"},
        {{{"A/B", "One", kHalf}}, "no file name"},
        {{{"A", "..", kHalf}}, "no file name"},
        {{{"A", "", kHalf}}, "no file name"},
        // An empty category: the presets folder itself.
        {{{"", "One", kHalf}, {"A", "One", kHalf}}, nullptr},
        {{{"", "One", kHalf}, {"", "One", kHalf}}, "\"One\" is listed twice"},
        {{{"", "", kHalf}}, "no file name"},
    };
    for (const Case& c : cases) {
        ModuleKit::ModuleEntry module{
            .pluginName = "QOR Kittest", .uniqueId = 0, .create = nullptr, .presets = c.presets};
        const std::string why = ModuleKit::checkPresetTable(module);
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        } else
            EXPECT_EQ(why, "");
    }
    EXPECT_EQ(ModuleKit::presetEntryName({"A", "One", kHalf}), "Presets/A/One.fxPreset");
    // An empty category drops out along with its slash, so no empty folder name is left in the
    // path.
    EXPECT_EQ(ModuleKit::presetEntryName({"", "One", kHalf}), "Presets/One.fxPreset");
}

// The test effect with its parameters saved as most effects save them: a
// store of one "PP_DATA" block, and on demand a second entry.
class StoredKittest : public Kittest::CFXKittest {
public:
    // Packs the parameter block into a store and hands out the serialized bytes. The caller gets a
    // pointer and frees nothing, so the store is a member that outlives the call, and the next
    // call replaces what it holds.
    void getChunk(const void** data, uint32_t* size) override {
        const uint8_t* block = nullptr;
        const int32_t length = getPropertyManager()->saveChunk(&block);
        // Without this, a second call would add to the entries of the first, and secondEntry could
        // not be judged by the count.
        m_store.clear();
        m_store.addData("PP_DATA", block, length);
        // Added after the block, an order that the form has to keep, as the test checks further
        // down.
        if (secondEntry) m_store.addInt("Display", 1);
        const uint8_t* blob = nullptr;
        int32_t bytes = 0;
        m_store.serialize(&blob, &bytes);
        *data = blob;
        *size = uint32_t(bytes);
    }
    bool secondEntry = false;

private:
    CSettingStore m_store;
};

TEST(KitPresetForm, StoresTheEffectsIdsBehindThePrefixThenTheRecords) {
    // The last figure of a record is the value it stores: the 1.25 of _kInputGain is read back
    // below.
    static constexpr ModuleKit::StoredRecord kRecords[] = {{"_kInputGain", 0, 2, 1.25f}, {"kBypass", 0, 1, 0}};
    const ModuleKit::ModuleEntry plain{.pluginName = "QOR Kittest", .uniqueId = 0, .create = nullptr};
    ModuleKit::ModuleEntry formed = plain;
    formed.presetForm = {"#FX#kPad1FX0_", kRecords};
    StoredKittest effect;
    // Moved away from its default of 1, so that the 0.5 found after loading must have come through
    // the chunk.
    effect.getParameter(Kittest::kGain)->setValue(0.5f);
    std::vector<uint8_t> chunk;
    std::string error;
    ASSERT_TRUE(ModuleKit::presetChunk(plain, effect, chunk, &error)) << error;
    EXPECT_EQ(chunk, fuzz_support::chunkOf(effect)) << "without a form the chunk is the effect's own";

    ASSERT_TRUE(ModuleKit::presetChunk(formed, effect, chunk, &error)) << error;
    CSettingStore store;
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    // Still one entry: the block with the prefix and records takes the place of the effect's own
    // block and is not put beside it.
    EXPECT_EQ(store.getEntryCount(), 1);
    const std::vector<uint8_t> block = qor_test::parameterBlockOf(chunk);
    // The prefix goes on the effect's IDs only. The records follow with their IDs as they were
    // given.
    EXPECT_EQ(qor_test::storedIds(block), (std::vector<std::string>{"#FX#kPad1FX0_Gain", "_kInputGain", "kBypass"}));
    // Read back into an effect that also has the first record's parameter.
    struct WithoutPrefix : Halyard::CPropertyManager::IIDConverter {
        // Turns a stored ID back into the effect's own: \"#FX#kPad1FX0_Gain\" becomes \"Gain\".
        // The result points into the stored text past the prefix, so nothing is allocated; an ID
        // without the prefix comes back unchanged.
        const char* convertId(const char* stored) override {
            const std::string_view prefix = "#FX#kPad1FX0_";
            return std::string_view(stored).starts_with(prefix) ? stored + prefix.size() : stored;
        }
    } converter;
    Kittest::CFXKittest fresh;
    const Halyard::ParameterDescriptor inputGain{
        "_kInputGain", "Input Gain", "Input Gain", 0, 2, 1, 1, false, 0, Halyard::kDisplayGain, 100};
    Halyard::ParameterProperty* gain = fresh.getPropertyManager()->addParameter(inputGain);
    // Neither the default nor the stored value, so the 1.25 expected below can only come from the
    // block.
    gain->setValue(0.25f);
    ASSERT_TRUE(fresh.getPropertyManager()->loadChunk(block.data(), int32_t(block.size()), &converter));
    EXPECT_EQ(fresh.getParameter(Kittest::kGain)->getValue(), 0.5f);
    EXPECT_EQ(gain->getValue(), 1.25f);

    // The effect's further entries stay, in order, beside the block.
    effect.secondEntry = true;
    ASSERT_TRUE(ModuleKit::presetChunk(formed, effect, chunk, &error)) << error;
    // The store and the vector are used again. The count of 2 shows that parsing replaces the old
    // entries, as adding to them would give 3.
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    ASSERT_EQ(store.getEntryCount(), 2);
    EXPECT_STREQ(store.getEntryName(0), "PP_DATA");
    EXPECT_STREQ(store.getEntryName(1), "Display");
    EXPECT_EQ(store.getInt("Display"), 1);
    // The further entry leaves the block as it was, byte for byte.
    EXPECT_EQ(qor_test::parameterBlockOf(chunk), block);

    // Refused: a chunk that is no store with a block.
    Kittest::CFXKittest bare;
    EXPECT_FALSE(ModuleKit::presetChunk(formed, bare, chunk, &error));
    EXPECT_NE(error.find("a \"PP_DATA\" block"), std::string::npos) << error;
    // The vector still held the chunk made before; it is emptied on failure so that no caller goes
    // on with old bytes.
    EXPECT_TRUE(chunk.empty());
    // Without a form there is nothing to rewrite, so the same effect's chunk is taken in whatever
    // shape it has.
    EXPECT_TRUE(ModuleKit::presetChunk(plain, bare, chunk, &error)) << error;
}

TEST(KitFiles, AreWrittenOnlyWhenTheyChangeAndTheListFollowsTheFiles) {
    qor_test::TempHome home;
    namespace fs = std::filesystem;
    const std::string file = (home.root() / "a.bin").string(), list = (home.root() / "entries.txt").string();
    bool changed = false;
    ASSERT_TRUE(ModuleKit::writeIfChanged(file, {1, 2, 3}, changed));
    EXPECT_TRUE(changed);
    // The flag goes in as well as out: if it is already true because a file changed, the list is
    // written again even when its text stays the same. The last round below depends on this.
    ASSERT_TRUE(ModuleKit::writeEntryList(list, {{"a", file}}, changed));
    EXPECT_EQ(qor_test::readFileBytes(list), "a=" + file + "\n");
    const fs::file_time_type fileTime = fs::last_write_time(file), listTime = fs::last_write_time(list);
    // Lets the clock move on, so that a file written again would show a later time. Otherwise a
    // rewrite could share the old time stamp and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The flag is still true from the first round and would force the list to be written, so each
    // round has to start from false.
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
    // Folders that do not exist are not made; the write fails and says so.
    EXPECT_FALSE(ModuleKit::writeIfChanged((home.root() / "no/such/folder/b.bin").string(), {1}, changed));
}

// The test module's demo starts from its preset: the host loads the preset's
// chunk before it applies the moves.
TEST(KitDemo, LoadsTheChunkOfItsPresetBeforeTheMoves) {
    // The demo file holds one argument a line, so an option's value is simply the next element.
    std::istringstream lines(qor_test::readFileBytes(KITTEST_DEMO));
    std::vector<std::string> args;
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    const auto chunkAt = std::find(args.begin(), args.end(), "--load-chunk");
    ASSERT_NE(chunkAt, args.end());
    // The element after the option is read below, so the option must not be the last line.
    ASSERT_NE(chunkAt + 1, args.end());
    const auto moveAt = std::find(args.begin(), args.end(), "--param-at");
    // With no move in the list, moveAt is the end and the order holds as well.
    EXPECT_LT(chunkAt, moveAt);

    const std::string chunk = qor_test::readFileBytes(*(chunkAt + 1));
    ASSERT_FALSE(chunk.empty());
    // The host chunk: the effect's chunk and the preset's name.
    CSettingStore store;
    // Two layers: this outer store carries the preset's name and, under FX_DATA, the chunk meant
    // for the effect itself.
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_STREQ(store.findString("PRESET_NAME"), "Half Gain");
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData("FX_DATA", &data, &length);
    // A missing entry has to stop the test here, before the pointer reaches setChunk.
    ASSERT_NE(data, nullptr);
    // Made before the effect and so destroyed after it, which gives the effect a home folder for
    // its whole life.
    qor_test::TempHome home;
    Kittest::CFXKittest effect;
    // Shows the default first, so that the 0.5 at the end is known to come from the chunk.
    ASSERT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 1.0f);
    effect.setChunk(data, length);
    EXPECT_EQ(effect.getParameter(Kittest::kGain)->getValue(), 0.5f);
}

}  // namespace
