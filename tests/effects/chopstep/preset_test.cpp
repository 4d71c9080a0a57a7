// Pattern presets: the ".qzPreset" file written without the parameter block,
// names and extensions, refused names, files that are not loaded, what a load
// keeps, the listing and the file-type record.
#include <filesystem>
#include <fstream>
#include <string>

#include "chopstep_fixture.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "effects/chopstep/ChopstepPresetFile.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/settings_blobs.h"

namespace chopstep_test {
namespace {

namespace fs = std::filesystem;
using qor_test::Bytes;
using qor_test::entryOf;

// Saves patterns from one effect and reads the bytes back, or writes files by hand and asks for a
// load or a listing. The base fixture is set up before the effect is made, and presets() reaches
// the preset interface through that effect's editor. Files go below folder(), a path the interface
// itself reports, so a pattern saved by one effect can be found by another one's rescan. The
// loading cases first set parameters or names to telling values, so a refused or partial load that
// touched them would show.
class ChopstepPresetTest : public ChopstepEffectTest {
protected:
    void SetUp() override {
        ChopstepEffectTest::SetUp();
        fx_ = makeEffect();
    }
    CFXChopstepPresetInterface& presets() { return editorOf(*fx_)->getPatternPresets(); }
    fs::path folder() { return fs::path(presets().getFolder()); }
    // The string from readFileBytes is turned into Bytes, the type that entryOf and write work
    // with.
    static Bytes bytesOf(const fs::path& path) {
        const std::string s = qor_test::readFileBytes(path);
        return Bytes(s.begin(), s.end());
    }
    // Parent folders are made first because an ofstream creates no directories. The stream is a
    // temporary, so it is flushed and closed when the statement ends and the file is complete
    // before a load follows. Empty bytes still leave a file of length 0.
    static void write(const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::unique_ptr<CFXChopstep> fx_;
};

TEST_F(ChopstepPresetTest, SavingInTheFolderWritesThePatternWithoutParameters) {
    set(*fx_, kDecay, 0.4f);
    engineOf(*fx_).setStep(kLane1, 2, GateStep{1, 0.3f, 1.0f, 0, 0.3f});
    ASSERT_TRUE(presets().savePreset("Pulse", true));
    const Bytes file = bytesOf(folder() / "Pulse.qzPreset");
    // The size has to be asserted before 17 characters are read from the front. The loader also
    // turns away a good file cut to 199 bytes, as the "Short" case below shows.
    ASSERT_GE(file.size(), 200u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 17), "ID_STORED_SETTING") << "no header before the blob";
    EXPECT_TRUE(entryOf(file, "PP_DATA").empty());
    EXPECT_EQ(entryOf(file, "QZ_SETTINGS").size(), 6228u);
    EXPECT_FALSE(entryOf(file, "QZ_OFFSET").empty());
    EXPECT_FALSE(entryOf(fuzz_support::chunkOf(*fx_), "PP_DATA").empty()) << "the host chunk keeps its parameter block";

    // Only the exact ending ".qzPreset" counts as already present: "Pulse.QZPRESET" gets a second
    // extension, while "Kept.qzPreset" is written under the name as given.
    ASSERT_TRUE(presets().savePreset("Pulse.QZPRESET", true));
    EXPECT_TRUE(fs::exists(folder() / "Pulse.QZPRESET.qzPreset")) << "the extension is matched exactly";
    ASSERT_TRUE(presets().savePreset("Kept.qzPreset", true));
    EXPECT_TRUE(fs::exists(folder() / "Kept.qzPreset"));
    // With false as the second argument the text is a whole path instead of a name in the folder,
    // so separators are allowed; the extension is still added.
    const fs::path outside = home_.root() / "Elsewhere";
    ASSERT_TRUE(presets().savePreset(outside.string().c_str(), false)) << "a path chosen in a dialog";
    EXPECT_TRUE(fs::exists(outside.string() + ".qzPreset"));
}

TEST_F(ChopstepPresetTest, UnsafeNamesWriteNothing) {
    presets();  // the editor and the folders it makes
    // Counts files and folders in the whole home tree, so a stray write outside the preset folder
    // is noticed too.
    const auto before =
        std::distance(fs::recursive_directory_iterator(home_.root()), fs::recursive_directory_iterator());
    for (const char* name : {"../x", "a/b", "a\\b", "", ".", "..", "tab\tname", "C:evil"})
        EXPECT_FALSE(presets().savePreset(name, true)) << name;
    EXPECT_FALSE(presets().savePreset(nullptr, true));
    const auto after =
        std::distance(fs::recursive_directory_iterator(home_.root()), fs::recursive_directory_iterator());
    EXPECT_EQ(after, before);
    // Where "../x" would have ended up if the name had simply been joined to the folder.
    EXPECT_FALSE(fs::exists(folder().parent_path() / "x.qzPreset"));
}

TEST_F(ChopstepPresetTest, AWrittenPatternLoadsBackWithItsName) {
    set(*fx_, kMode, 1.0f);
    set(*fx_, kSpeed, float(kSpeed1_8D));
    set(*fx_, kLength, 12.0f);
    set(*fx_, kOffset, 4.0f);
    set(*fx_, kShuffle, 0.25f);
    // Steps count from 0, so step 11 is the last one of a pattern of length 12. Placing it in lane
    // 2 proves that the second lane travels with the file.
    engineOf(*fx_).setStep(kLane2, 11, GateStep{1, 0.45f, 0.75f, 1, 0.5f});
    ASSERT_TRUE(presets().savePreset("Stairs", true));

    auto other = makeEffect();
    CFXChopstepPresetInterface& p = editorOf(*other)->getPatternPresets();
    p.rescan();
    ASSERT_EQ(p.getCount(), 1);
    EXPECT_STREQ(p.getEntryName(0), "Stairs");
    // loadPreset takes a position in the list that rescan has just built, not a name.
    p.loadPreset(0);
    EXPECT_STREQ(other->getPresetName(), "Stairs");
    EXPECT_STREQ(p.getPresetNameBuffer(), "Stairs");
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ(parameter(*other, row)->getValue(), parameter(*fx_, row)->getValue()) << row;
    // The parentheses around GateStep are needed: without them the macro would take the commas
    // inside the braces as separators between its arguments.
    EXPECT_EQ(engineOf(*other).getStep(kLane2, 11), (GateStep{1, 0.45f, 0.75f, 1, 0.5f}));
}

TEST_F(ChopstepPresetTest, FilesThatAreNotPatternsAreNotLoaded) {
    ASSERT_TRUE(presets().savePreset("Good", true));
    const Bytes good = bytesOf(folder() / "Good.qzPreset");
    Bytes wrongStart = good;
    // Turns "ID_STORED_SETTING" into "ID_XTORED_SETTING" and leaves the length and all other bytes
    // as they were, so only the start can be the reason for the refusal.
    wrongStart[3] = 'X';
    const std::pair<const char*, Bytes> cases[] = {
        {"Short", Bytes(good.begin(), good.begin() + 199)},
        {"WrongStart", wrongStart},
        {"Padded",
         [] {
             // Long enough and with the right start, but only zeros after it, so passing the size
             // and start checks must not be enough for a load.
             Bytes b(300, 0);
             std::memcpy(b.data(), "ID_STORED_SETTING", 17);
             return b;
         }()},
        {"Empty", Bytes()},
    };
    set(*fx_, kMix, 0.6f);
    // The effect is not reset between the cases, so Mix 0.6 and the name "Before" have to survive
    // each refusal in turn.
    presets().setCurrentPresetName("Before");
    for (const auto& [name, bytes] : cases) {
        const fs::path path = folder() / (std::string(name) + ".qzPreset");
        write(path, bytes);
        EXPECT_FALSE(presets().loadPresetFile(path.string().c_str())) << name;
        EXPECT_EQ(parameter(*fx_, kMix)->getValue(), 0.6f) << name;
        EXPECT_STREQ(fx_->getPresetName(), "Before") << "the browser names no preset that never loaded";
    }
    EXPECT_FALSE(presets().loadPresetFile((folder() / "Missing.qzPreset").string().c_str()));
    EXPECT_STREQ(presets().getPresetNameBuffer(), "Missing") << "the file's title";
}

TEST_F(ChopstepPresetTest, ALoadKeepsFreeRunAndTheFrameworkParametersAndResetsAMissingOffset) {
    CKeystone_HalyardPlugin plugin(nullptr);
    CFXChopstep& fx = *static_cast<CFXChopstep*>(plugin.getEffect());
    auto& p = editorOf(fx)->getPatternPresets();
    fx.getParameter(kMix)->setValue(0.35f);
    ASSERT_TRUE(p.savePreset("NoOffset", true));
    const fs::path path = fs::path(p.getFolder()) / "NoOffset.qzPreset";
    // The same pattern without its "QZ_OFFSET" entry.
    const Bytes file = bytesOf(path);
    write(path, qor_test::blobOf({{"Version", entryOf(file, "Version")},
                                  {"QZ_SETTINGS", entryOf(file, "QZ_SETTINGS")},
                                  {"QZ_SHUFFLE", entryOf(file, "QZ_SHUFFLE")}}));

    // Mix moves away from the saved 0.35, so only a real load can bring 0.35 back. Offset 3 must
    // fall to 0 because the file has no entry for it, while Free Run and the input gain must stay
    // as set here.
    fx.getParameter(kMix)->setValue(1.0f);
    fx.getParameter(kOffset)->setValue(3.0f);
    fx.getParameter(kFreeRun)->setValue(1.0f);
    Halyard::ParameterProperty* gain = fx.getPropertyManager()->findParameterByName("_kInputGain");
    gain->setValue(0.5f);
    ASSERT_TRUE(p.loadPresetFile(path.string().c_str()));
    EXPECT_EQ(fx.getParameter(kMix)->getValue(), 0.35f);
    EXPECT_EQ(fx.getParameter(kOffset)->getValue(), 0.0f);
    EXPECT_EQ(fx.getParameter(kFreeRun)->getValue(), 1.0f);
    EXPECT_EQ(gain->getValue(), 0.5f);
    EXPECT_FALSE(fx.isPresetLoading());
}

TEST_F(ChopstepPresetTest, TheListShowsPatternFilesButNotTheDefaultPattern) {
    // The contents are ten 'x' bytes, which no load would accept, so the list is made from names
    // and extensions alone. A file in a subfolder appears by its bare title, "Duck".
    write(folder() / "Default Preset.qzPreset", Bytes(10, 'x'));
    write(folder() / "Sidechain" / "Duck.qzPreset", Bytes(10, 'x'));
    write(folder() / "Other.fxPreset", Bytes(10, 'x'));
    write(folder() / "Loose.qzPreset", Bytes(10, 'x'));
    presets().rescan();
    std::vector<std::string> names;
    for (int i = 0; i < presets().getCount(); ++i) names.push_back(presets().getEntryName(i));
    // Sorted here so that the order of the list is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Duck", "Loose"}));

    const Velum::CFileTypeRecord& record = presets().getFileFormat();
    EXPECT_EQ(record.description, "Chopstep Preset");
    EXPECT_EQ(record.getExtension(0), "qzPreset");
    EXPECT_EQ(&record, &patternFileType()) << "one record for the process";
    EXPECT_NE(presets().getMenuFlags() & Velum::IPresetBrowserInterface::kMenuRestoreFactory, 0);
    EXPECT_EQ(&editorOf(*fx_)->getPatternPresets(),
              static_cast<CFXChopstepPresetInterface*>(editorOf(*fx_)->getPresetInterface()));
}

}  // namespace
}  // namespace chopstep_test
