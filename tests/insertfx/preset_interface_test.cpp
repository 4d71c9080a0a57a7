/*
 * Exercises the preset model against real files on disk. The fixture points the effect's content
 * location at a folder under the test home, tests put preset files there, and a model built
 * afterwards scans them into its list. From then on calls go through list indexes, names or paths,
 * and the checks compare file bytes, the effect's chunk, the shown name and the current index.
 * Message boxes are answered in advance and their texts read back from a record. Factory presets
 * reach the model through a static source that stands for all models, so the tests that set it
 * also clear it.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "CORE/CoreRegistry.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ResourcePackBuilder.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "tests/insertfx/generic_fx.h"
#include "tests/support/test_support.h"

using insertfx_test::GenericFX;
using Velum::CSingleFXPresetInterface;
namespace fs = std::filesystem;

namespace {

// Builds the expected file image: a 200-byte header with the effect name at offset 0, the preset
// name at 65 and the chunk size at 196, followed by the chunk. The size goes lowest byte first, so
// "state" gives 5, 0, 0, 0. A preset name of more than 131 characters would run into the size
// field.
std::string presetBytes(const std::string& effect, const std::string& name, const std::string& chunk) {
    std::string h(200, '\0');
    h.replace(0, effect.size(), effect);
    h.replace(65, name.size(), name);
    for (int i = 0; i < 4; ++i) h[196 + i] = char(chunk.size() >> (8 * i));
    return h + chunk;
}

class PresetInterfaceTest : public qor_test::HomeTest {
protected:
    // The content location has to be set before a test builds its model, because the constructor
    // already reads it, creates the folder and scans. The chunk "state" is what a save writes
    // unless the test changes it.
    void SetUp() override {
        HomeTest::SetUp();
        folder_ = home_.root() / "presets" / "GenericFX";
        setContentLocation("GenericFX", folder_.string().c_str());
        fx_.m_chunk = "state";
    }
    // Empty bytes mean a well-formed preset with chunk "data", named by the file's stem:
    // "sub/C.fxPreset" gets the name "C". A zero-length file therefore can't be made with this
    // helper.
    void put(const std::string& relative, const std::string& bytes = "") {
        home_.writeFile("presets/GenericFX/" + relative,
                        bytes.empty() ? presetBytes("GenericFX", fs::path(relative).stem().string(), "data") : bytes);
    }
    std::string prefix() const { return folder_.string() + "/"; }
    // Flattens each entry to "relative path|name|sub-folder". Being a set, it leaves the scan
    // order out of the comparison.
    std::set<std::string> listed(CSingleFXPresetInterface& model) {
        std::set<std::string> out;
        for (int i = 0; i < model.getCount(); ++i) {
            const Velum::PresetEntry* e = model.getEntry(i);
            out.insert(e->path.substr(prefix().size()) + "|" + e->name + "|" + e->subFolder);
        }
        return out;
    }
    // Gives -1 for a file not in the list, the value the model itself uses for no selection. Look
    // the index up again after a rescan, since entries may have moved.
    int indexOf(CSingleFXPresetInterface& model, const std::string& relative) {
        for (int i = 0; i < model.getCount(); ++i)
            if (model.getEntry(i)->path == prefix() + relative) return i;
        return -1;
    }

    fs::path folder_;
    // A fixture member, so it outlives the models in the test bodies, which are given its address.
    GenericFX fx_;
};

TEST_F(PresetInterfaceTest, ConstructionPlacesFolderAndDefaults) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(std::string(model.getFolder()), prefix());
    EXPECT_EQ(model.getCount(), 0);
    // An index past the end yields null, even on an empty list.
    EXPECT_EQ(model.getEntry(0), nullptr);
    EXPECT_EQ(model.getCurrentIndex(), -1);
    EXPECT_STREQ(model.getPresetNameBuffer(), "Default Preset");
    EXPECT_STREQ(model.getNewPresetName(), "NewPreset");
    EXPECT_EQ(model.getMenuFlags(), 26);
    EXPECT_EQ(model.getFileFormat().getExtension(0), "fxPreset");
}

TEST_F(PresetInterfaceTest, ScanIsOneLevelDeepAndExactAboutExtensions) {
    // Contents of "x" are no valid preset, so a listing can only come from the file names. Of the
    // nine, three count: the extension must match in case, names with a second preset extension or
    // a leading dot are skipped, and "deeper" lies one level too far. The default preset is hidden
    // in any case of letters, but just at the top level; the one in "sub" is listed.
    for (const char* f :
         {"Bass.fxPreset", "sub/a.fxPreset", "sub/Default Preset.fxPreset", "Bass.fxPreset.bak", "Bass.FXPRESET",
          "Bass.fxPreset.fxPreset", "sub/deeper/b.fxPreset", "default PRESET.fxPreset", ".hidden.fxPreset"})
        put(f, "x");
    CSingleFXPresetInterface model(&fx_, nullptr);
    EXPECT_EQ(listed(model), (std::set<std::string>{"Bass.fxPreset|Bass|", "sub/a.fxPreset|a|sub",
                                                    "sub/Default Preset.fxPreset|Default Preset|sub"}));
}

TEST_F(PresetInterfaceTest, ScanDepthSetsHowManySubFolderLevelsAreEntered) {
    for (const char* f : {"top.fxPreset", "a/one.fxPreset", "a/b/two.fxPreset", "a/b/c/three.fxPreset"}) put(f, "x");
    CSingleFXPresetInterface model(&fx_, nullptr);
    EXPECT_EQ(model.getScanDepth(), 1);
    struct Case {
        int32_t depth;
        std::set<std::string> listed;
    };
    // Depth counts folder levels below the top: 0 enters none, 2 reaches "a/b" but not "a/b/c". A
    // negative depth such as -7 acts like kAnyDepth. The last field is the innermost folder alone,
    // so "a/b/two.fxPreset" reports "b", not "a/b".
    const Case cases[] = {
        {0, {"top.fxPreset|top|"}},
        {1, {"top.fxPreset|top|", "a/one.fxPreset|one|a"}},
        {2, {"top.fxPreset|top|", "a/one.fxPreset|one|a", "a/b/two.fxPreset|two|b"}},
        {CSingleFXPresetInterface::kAnyDepth,
         {"top.fxPreset|top|", "a/one.fxPreset|one|a", "a/b/two.fxPreset|two|b", "a/b/c/three.fxPreset|three|c"}},
        {-7, {"top.fxPreset|top|", "a/one.fxPreset|one|a", "a/b/two.fxPreset|two|b", "a/b/c/three.fxPreset|three|c"}},
    };
    for (const Case& c : cases) {
        model.setScanDepth(c.depth);
        // A new depth is followed by a rescan, which rebuilds the list under it.
        model.rescan();
        EXPECT_EQ(listed(model), c.listed) << c.depth;
    }
}

TEST_F(PresetInterfaceTest, SaveNamesAndSelect) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    struct Case {
        const char* name;
        // The file a name maps to. An exact extension is not doubled, so "x.fxPreset" stays as it
        // is, while "x.FXPRESET" counts as a plain name and gets the extension added.
        const char* file;
    } cases[] = {
        {"My.Preset", "My.Preset.fxPreset"}, {"x.fxPreset", "x.fxPreset"}, {"x.FXPRESET", "x.FXPRESET.fxPreset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model.savePreset(c.name, true));
        // The header holds the file's stem, not the name as passed: saving "x.fxPreset" stores
        // "x".
        EXPECT_EQ(qor_test::readFileBytes(folder_ / c.file),
                  presetBytes("GenericFX", fs::path(c.file).stem().string(), "state"));
    }
    // With true the argument is a preset name, matched without regard to case, so "X" below finds
    // the same entry. Null clears the selection. No rescan is called here, so the saved files must
    // be listed without one.
    model.selectPreset("x", true);
    int x = indexOf(model, "x.fxPreset");
    ASSERT_GE(x, 0);
    EXPECT_EQ(model.getCurrentIndex(), x);
    model.selectPreset("X", true);
    EXPECT_EQ(model.getCurrentIndex(), x);
    model.selectPreset(nullptr, true);
    EXPECT_EQ(model.getCurrentIndex(), -1);
}

// A name must stay a single file name: separators of both kinds, dot names, a colon, a control
// character and the empty string are each refused before a file is created.
TEST_F(PresetInterfaceTest, UnsafeNamesWriteNothing) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    for (const char* name : {"../../x", "a/b", "a\\b", ".", "..", "C:evil", "tab\there", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(model.savePreset(name, true));
    }
    // Two levels up from presets/GenericFX is the home root, where "../../x" would land.
    EXPECT_FALSE(fs::exists(home_.root() / "x.fxPreset"));
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(PresetInterfaceTest, ReadOnlyFolderSaveFails) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    // Some accounts and file systems ignore the missing write right. If the probe file can be
    // created the test would prove nothing, so it restores the rights and skips.
    if (FILE* probe = std::fopen((folder_ / "probe").string().c_str(), "wb")) {
        std::fclose(probe);
        fs::permissions(folder_, fs::perms::owner_all);
        GTEST_SKIP() << "permissions are not enforced here";
    }
    // EXPECT rather than ASSERT, so the rights are restored on the next line even when this check
    // fails.
    EXPECT_FALSE(model.savePreset("Lead", true));
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(PresetInterfaceTest, LoadingSetsIndexNameAndState) {
    put("Bass.fxPreset", presetBytes("GenericFX", "Stored Name", "bass-chunk"));
    put("Other.fxPreset", presetBytes("OtherFX", "Theirs", "foreign"));
    char nameText[128] = {};
    Halyard::ParameterProperty nameParameter;
    nameParameter.setDisplayType(Halyard::kDisplayText);
    nameParameter.userData = nameText;
    // The capacity tells the model how much text it may write into nameText, which mirrors the
    // name buffer after a load.
    nameParameter.setUserDataCapacity(sizeof nameText);
    CSingleFXPresetInterface model(&fx_, &nameParameter);

    model.loadPreset(indexOf(model, "Bass.fxPreset"));
    EXPECT_EQ(fx_.m_chunk, "bass-chunk");
    // The shown name comes from the header, not from the file name "Bass".
    EXPECT_STREQ(model.getPresetNameBuffer(), "Stored Name");
    EXPECT_STREQ(nameText, "Stored Name");

    // A preset of another effect is selected and its name shown, but its chunk never reaches this
    // effect.
    int other = indexOf(model, "Other.fxPreset");
    model.loadPreset(other);
    EXPECT_EQ(model.getCurrentIndex(), other);
    EXPECT_EQ(fx_.m_chunk, "bass-chunk");
    EXPECT_STREQ(model.getPresetNameBuffer(), "Theirs");

    // A file gone since the scan: index taken, state and name kept.
    int bass = indexOf(model, "Bass.fxPreset");
    fs::remove(folder_ / "Bass.fxPreset");
    model.loadPreset(bass);
    EXPECT_EQ(model.getCurrentIndex(), bass);
    EXPECT_STREQ(model.getPresetNameBuffer(), "Theirs");

    model.loadPreset(-1);
    EXPECT_EQ(model.getCurrentIndex(), -1);

    // A preset whose chunk the effect refuses did not load: state and name kept.
    fx_.refuseChunks = true;
    put("Lead.fxPreset", presetBytes("GenericFX", "Lead Name", "lead-chunk"));
    // Lead.fxPreset was written after the model's scan, so it has no index until this rescan.
    model.rescan();
    model.loadPreset(indexOf(model, "Lead.fxPreset"));
    EXPECT_EQ(fx_.m_chunk, "bass-chunk");
    EXPECT_STREQ(model.getPresetNameBuffer(), "Theirs");
    EXPECT_STREQ(nameText, "Theirs");
}

// The default preset is saved like others but kept out of the list, so it has no index: loading it
// sets state and name and leaves the current index at -1.
TEST_F(PresetInterfaceTest, DefaultSettingsLoadTheHiddenDefaultPreset) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    fx_.m_chunk = "default-state";
    ASSERT_TRUE(model.savePreset("Default Preset", true));
    model.rescan();
    EXPECT_EQ(model.getCount(), 0);

    fx_.m_chunk = "changed";
    // The list is empty, so index 0 names no entry; the default load after it must still end at
    // -1.
    model.loadPreset(0);
    model.loadDefaultSettings();
    EXPECT_EQ(fx_.m_chunk, "default-state");
    EXPECT_STREQ(model.getPresetNameBuffer(), "Default Preset");
    EXPECT_EQ(model.getCurrentIndex(), -1);
}

TEST_F(PresetInterfaceTest, DeleteAskedNoKeepsFileButClearsCurrent) {
    put("A.fxPreset");
    CSingleFXPresetInterface model(&fx_, nullptr);
    model.loadPreset(0);
    // The answer has to be set before the call, since the call itself raises the question.
    qor_test::answerDialog("messagebox", IDNO);
    model.deletePreset(0);
    EXPECT_TRUE(fs::exists(folder_ / "A.fxPreset"));
    // Refusing the deletion keeps the file, yet the selection is dropped all the same.
    EXPECT_EQ(model.getCurrentIndex(), -1);
    auto asked = qor_platform::dialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Warning!");
    EXPECT_EQ(asked[0].text, "Do you really want to delete \"A\" ?\n(" + prefix() + "A.fxPreset)");

    qor_test::answerDialog("messagebox", IDYES);
    model.deletePreset(0);
    EXPECT_FALSE(fs::exists(folder_ / "A.fxPreset"));
    // The list is already updated after a confirmed deletion, with no rescan by the caller.
    EXPECT_EQ(model.getCount(), 0);
}

TEST_F(PresetInterfaceTest, RenameNeverReplaces) {
    put("A.fxPreset", presetBytes("GenericFX", "A", "aaa"));
    put("B.fxPreset", presetBytes("GenericFX", "B", "bbb"));
    put("sub/C.fxPreset", presetBytes("GenericFX", "C", "ccc"));
    CSingleFXPresetInterface model(&fx_, nullptr);

    model.selectPreset("A", true);
    // The target exists, so neither file changes; the selection moves to B instead.
    model.renameCurrentPreset("B");
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "A.fxPreset"), presetBytes("GenericFX", "A", "aaa"));
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "B.fxPreset"), presetBytes("GenericFX", "B", "bbb"));
    EXPECT_EQ(model.getCurrentIndex(), indexOf(model, "B.fxPreset"));

    // With false the argument is a full path, which also reaches presets in sub-folders. The
    // rename then stays in the preset's own folder: sub/C becomes sub/D, not D at the top.
    model.selectPreset((prefix() + "sub/C.fxPreset").c_str(), false);
    model.renameCurrentPreset("D");
    EXPECT_TRUE(fs::exists(folder_ / "sub/D.fxPreset"));
    EXPECT_FALSE(fs::exists(folder_ / "sub/C.fxPreset"));
    EXPECT_EQ(model.getCurrentIndex(), indexOf(model, "sub/D.fxPreset"));

    model.renameCurrentPreset("../../escaped");
    EXPECT_TRUE(fs::exists(folder_ / "sub/D.fxPreset"));
}

TEST_F(PresetInterfaceTest, CheckOverwriteAsksOnlyAboutExistingTarget) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    // True means the save may go ahead; with no file in the way, no question is asked.
    EXPECT_TRUE(model.checkOverwrite("Fresh", true));
    EXPECT_TRUE(qor_platform::dialogRequests().empty());
    ASSERT_TRUE(model.savePreset("x.FXPRESET", true));
    qor_test::answerDialog("messagebox", IDNO);
    EXPECT_FALSE(model.checkOverwrite("x.FXPRESET", true));
    auto asked = qor_platform::dialogRequests();
    // One request in total: neither the "Fresh" check nor the save itself asked anything. The path
    // in the question shows that the check maps names to files as saving does.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Preset Exists");
    EXPECT_NE(asked[0].text.find("(" + prefix() + "x.FXPRESET.fxPreset)"), std::string::npos);
}

// Factory presets come from a pack built here.
std::vector<uint8_t> gPack;
// Hands out a pointer into gPack, so gPack must not change while a model reads the pack. An empty
// pack is reported as null with size 0.
const void* testPack(uint32_t* size) {
    *size = uint32_t(gPack.size());
    return gPack.empty() ? nullptr : gPack.data();
}

TEST_F(PresetInterfaceTest, RestoreFactoryPresets) {
    CResourcePackBuilder builder;
    const std::string a = presetBytes("GenericFX", "A", "factory-a");
    const std::string x = presetBytes("GenericFX", "x", "factory-x");
    // An ASSERT inside the lambda leaves just the lambda; the test itself goes on.
    auto add = [&](const char* name, const std::string& bytes) {
        ASSERT_TRUE(builder.addBytes(name, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
    };
    // Two entries are to be restored, and the "Presets/" prefix matches in either case. The others
    // must be passed over: one lies outside the prefix, one climbs to the home root, and one has
    // an empty path part.
    add("Presets/Bass/A.fxPreset", a);
    add("presets/x.fxPreset", x);
    add("Images/a.png", "png");
    add("Presets/../../evil.fxPreset", "evil");
    add("Presets//abs.fxPreset", "abs");
    fs::path packFile = home_.root() / "pack.bin";
    ASSERT_TRUE(builder.write(packFile.string().c_str(), false));
    std::string packBytes = qor_test::readFileBytes(packFile);
    gPack.assign(packBytes.begin(), packBytes.end());
    CSingleFXPresetInterface::setFactoryPackSource(testPack);

    put("Bass/Mine.fxPreset", presetBytes("GenericFX", "Mine", "user"));
    put("Bass/A.fxPreset", presetBytes("GenericFX", "A", "user-a"));
    CSingleFXPresetInterface model(&fx_, nullptr);

    // Cancelling must leave the disk as it was: no new x.fxPreset, and the user's own A unchanged.
    qor_test::answerDialog("messagebox", IDCANCEL);
    model.restoreFactoryPresets();
    EXPECT_FALSE(fs::exists(folder_ / "x.fxPreset"));
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "Bass/A.fxPreset"), presetBytes("GenericFX", "A", "user-a"));

    qor_test::answerDialog("messagebox", IDOK);
    model.restoreFactoryPresets();
    EXPECT_EQ(qor_platform::dialogRequests().back().text,
              "This will overwrite all presets with the same name! Are you sure?");
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "Bass/A.fxPreset"), a);
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "x.fxPreset"), x);
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "Bass/Mine.fxPreset"), presetBytes("GenericFX", "Mine", "user"));
    EXPECT_FALSE(fs::exists(folder_ / "Images"));
    EXPECT_FALSE(fs::exists(folder_ / "a.png"));
    EXPECT_FALSE(fs::exists(home_.root() / "evil.fxPreset"));
    EXPECT_FALSE(fs::exists(folder_ / "abs.fxPreset"));
    // Entries passed over are not failures; only failed writes count.
    EXPECT_EQ(model.getRestoreFailures(), 0);

    // The list follows only after the folder notification, which goes by identity.
    EXPECT_EQ(model.getCount(), 2);
    char copy[] = "kNotifyPresetFolderChanged";
    model.notify(nullptr, copy);
    EXPECT_EQ(model.getCount(), 2);
    model.notify(nullptr, Velum::kNotifyPresetFolderChanged);
    // Bass/Mine and Bass/A were there when the model was built; the restored x.fxPreset is the
    // third.
    EXPECT_EQ(model.getCount(), 3);

    CSingleFXPresetInterface::setFactoryPackSource(nullptr);
    gPack.clear();
}

TEST_F(PresetInterfaceTest, RestoreCountsWriteFailures) {
    CResourcePackBuilder builder;
    const std::string a = presetBytes("GenericFX", "A", "factory-a");
    ASSERT_TRUE(
        builder.addBytes("Presets/Bass/A.fxPreset", reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size())));
    fs::path packFile = home_.root() / "pack.bin";
    ASSERT_TRUE(builder.write(packFile.string().c_str(), false));
    std::string packBytes = qor_test::readFileBytes(packFile);
    gPack.assign(packBytes.begin(), packBytes.end());
    CSingleFXPresetInterface::setFactoryPackSource(testPack);

    CSingleFXPresetInterface model(&fx_, nullptr);
    // A plain file named "Bass" blocks the folder of that name, so writing Bass/A.fxPreset has to
    // fail. It is counted once and its full target path is kept.
    home_.writeFile("presets/GenericFX/Bass", "a file where the folder should be");
    qor_test::answerDialog("messagebox", IDOK);
    model.restoreFactoryPresets();
    EXPECT_EQ(model.getRestoreFailures(), 1);
    EXPECT_EQ(model.getFirstFailedRestore(), prefix() + "Bass/A.fxPreset");

    CSingleFXPresetInterface::setFactoryPackSource(nullptr);
    gPack.clear();
}

TEST_F(PresetInterfaceTest, FolderNotificationFollowsContentLocation) {
    put("Old.fxPreset");
    CSingleFXPresetInterface model(&fx_, nullptr);
    ASSERT_EQ(model.getCount(), 1);
    fs::path moved = home_.root() / "elsewhere" / "deep";
    setContentLocation("GenericFX", moved.string().c_str());
    // The model takes up the new location on this notification: it reads the location again,
    // creates the folder and rescans. Old.fxPreset is not carried over, hence the count of 0.
    model.notify(nullptr, Velum::kNotifyPresetFolderChanged);
    EXPECT_TRUE(fs::is_directory(moved));
    EXPECT_EQ(std::string(model.getFolder()), moved.string() + "/");
    EXPECT_EQ(model.getCount(), 0);
}

TEST_F(PresetInterfaceTest, LongNameKeeps127Characters) {
    CSingleFXPresetInterface model(&fx_, nullptr);
    std::string name(140, 'n');
    // Set through the preset file object, the name shows up in the model's buffer: of 140
    // characters the first 127 remain, and the name is not refused.
    model.getPresetFile().setPresetName(name.c_str());
    EXPECT_EQ(std::string(model.getPresetNameBuffer()), std::string(127, 'n'));
}

}  // namespace
