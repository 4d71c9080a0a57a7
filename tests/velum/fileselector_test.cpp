// File chooser over the scripted dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include "velum/CFileSelector.h"
#include "frame_fixtures.h"

namespace {

using qor_platform::fileDialogRecords;
using Velum::CFileSelector;
using Velum::CFileTypeRecord;

class FileSelectorTest : public ::testing::Test {
protected:
    // Scripted answers and dialog records live outside the fixture, so they are cleared on both
    // sides of a test. A script that no dialog consumed would otherwise answer a dialog in the
    // next test.
    void SetUp() override { qor_platform::resetFileDialogs(); }
    void TearDown() override { qor_platform::resetFileDialogs(); }
};

CFileTypeRecord twoExtensions() {
    CFileTypeRecord a = Velum::fileTypeRecordCreate("A", "a", "a");
    a.extensions.push_back("b");
    a.typeNames.push_back("b");
    return a;
}

// Checks the exact filter text handed to the dialog. With two extensions the first type's pattern
// list is "*.a;*.b;" with a closing semicolon, while the last type's "*.c" has none.
TEST_F(FileSelectorTest, FilterKeepsItsNulsAndTheFirstPatternsTrailingSemicolon) {
    CFileSelector selector(nullptr);
    selector.addFileType(twoExtensions());
    selector.addFileType(Velum::fileTypeRecordCreate("B", "c", "c"));
    qor_platform::scriptFileDialogCancel("open-file");
    EXPECT_FALSE(selector.run(CFileSelector::kOpen));

    // The length is passed because the literal holds NULs, at which the one-argument constructor
    // would stop. It adds up as 11 + 1 for the first label, 8 + 1 for its patterns, 7 + 1 for the
    // second label, and 3 + 2 for its pattern and the double terminator: 34.
    const std::u16string expected(u"A (*.a;*.b)\0*.a;*.b;\0B (*.c)\0*.c\0\0", 34);
    auto records = fileDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].filter, expected);
    EXPECT_EQ(records[0].structSize, 152u);
    EXPECT_EQ(records[0].flags, 0x880004u);
    EXPECT_EQ(records[0].filterIndex, 1u);
    EXPECT_EQ(records[0].maxFile, 259u);
    EXPECT_FALSE(records[0].hasInitialDir);
    EXPECT_FALSE(records[0].hasTitle);
    EXPECT_TRUE(selector.getSelectedFiles().empty());
}

TEST_F(FileSelectorTest, TypeWithoutExtensionsOpensNoDialog) {
    CFileSelector selector(nullptr);
    CFileTypeRecord bare;
    bare.description = "Nothing";
    selector.addFileType(bare);
    // A path is scripted so that a dialog opened by mistake would succeed and make the run return
    // true, which the next line would catch.
    qor_platform::scriptFileDialogPath("save-file", u"C:\\x\\y.z");
    EXPECT_FALSE(selector.run(CFileSelector::kSave));
    EXPECT_TRUE(fileDialogRecords().empty());
    EXPECT_TRUE(selector.getSelectedFiles().empty());
}

// Follows the text both ways: the UTF-8 bytes C3 A9 reach the dialog as the single unit U+00E9,
// and the path chosen there comes back as the same two bytes.
TEST_F(FileSelectorTest, SaveDialogGetsTitleDefaultNameAndGivesThePath) {
    CFileSelector selector(nullptr);
    selector.addFileType(Velum::fileTypeRecordCreate("Insert FX Preset", "fxPreset", "fxPreset"));
    selector.setTitle("Save Preset");
    selector.setDefaultFileName("Warm \xC3\xA9");
    selector.setInitialDirectory("/presets", true);
    qor_platform::scriptFileDialogPath("save-file", u"/presets/Warm \u00E9.fxPreset");
    ASSERT_TRUE(selector.run(CFileSelector::kSave));

    auto records = fileDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "save-file");
    EXPECT_EQ(records[0].fileName, u"Warm \u00E9");
    EXPECT_EQ(records[0].title, u"Save Preset");
    EXPECT_EQ(records[0].initialDir, u"/presets");
    // 29 units of label, a NUL, 10 units of pattern and two NULs make 42.
    EXPECT_EQ(records[0].filter, std::u16string(u"Insert FX Preset (*.fxPreset)\0*.fxPreset\0\0", 42));
    ASSERT_EQ(selector.getSelectedFiles().size(), 1u);
    EXPECT_EQ(selector.getSelectedFiles()[0], "/presets/Warm \xC3\xA9.fxPreset");
}

// Without force, the second dialog starts in the folder of the first result, trailing slash
// included. With force, it starts again in the folder that was set.
TEST_F(FileSelectorTest, SecondOpenStartsInTheFirstResultsFolderUnlessForced) {
    struct Case {
        bool force;
        const char16_t* secondStart;
    };
    for (const Case c : {Case{false, u"/chosen/sub/"}, Case{true, u"/start"}}) {
        qor_platform::resetFileDialogs();
        CFileSelector selector(nullptr);
        selector.addFileType(Velum::fileTypeRecordCreate("T", "t", "t"));
        selector.setInitialDirectory("/start", c.force);
        // Both answers are queued before the first run: the path goes to the first dialog, the
        // cancel to the second.
        qor_platform::scriptFileDialogPath("open-file", u"/chosen/sub/one.t");
        qor_platform::scriptFileDialogCancel("open-file");
        ASSERT_TRUE(selector.run(CFileSelector::kOpen));
        EXPECT_FALSE(selector.run(CFileSelector::kOpen));
        EXPECT_TRUE(selector.getSelectedFiles().empty()) << "a cancelled run leaves no path";
        auto records = fileDialogRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].initialDir, u"/start");
        EXPECT_EQ(records[1].initialDir, c.secondStart) << "force " << c.force;
    }
}

// The folder dialog shows its own fixed title instead of the one set. Its start folder arrives
// through the callback as a selection message, and the chosen path is echoed as status text.
TEST_F(FileSelectorTest, FolderDialogCallbackAndCancel) {
    CFileSelector selector(nullptr);
    selector.setTitle("ignored here");
    selector.setInitialDirectory("/home/presets", false);
    qor_platform::scriptFileDialogPath("folder", u"/home/other");
    ASSERT_TRUE(selector.run(CFileSelector::kFolder));
    ASSERT_EQ(selector.getSelectedFiles().size(), 1u);
    EXPECT_EQ(selector.getSelectedFiles()[0], "/home/other");

    qor_platform::scriptFileDialogCancel("folder");
    EXPECT_FALSE(selector.run(CFileSelector::kFolder));
    EXPECT_TRUE(selector.getSelectedFiles().empty());

    auto records = fileDialogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].title, u"Select a folder");
    EXPECT_EQ(records[0].flags, 0x41u);
    EXPECT_TRUE(records[0].hasCallback);
    EXPECT_EQ(records[0].selectionSent, u"/home/presets");
    EXPECT_EQ(records[0].statusSent, u"/home/other");
    EXPECT_EQ(records[1].statusSent, u"") << "no selection change on cancel";
}

TEST_F(FileSelectorTest, LongWidePathsConvertWithoutOverrun) {
    // The file buffer holds 258 units and the terminator; the folder buffer 259 and the terminator.
    std::u16string pairs;
    // The character lies outside the basic plane and takes two UTF-16 units, so 129 of them give
    // 258 units, exactly what the file buffer holds besides its terminator.
    for (int i = 0; i < 129; ++i) pairs += u"\U0001F3B5";
    // Half of a pair fills the folder buffer's last unit, so the conversion meets a lone high
    // surrogate right before the terminator.
    const std::u16string folder = pairs + char16_t(0xD83C);
    ASSERT_EQ(folder.size(), 259u);
    CFileSelector selector(nullptr);
    selector.addFileType(Velum::fileTypeRecordCreate("T", "t", "t"));
    qor_platform::scriptFileDialogPath("open-file", pairs);
    qor_platform::scriptFileDialogPath("folder", folder);
    qor_platform::scriptFileDialogPath("open-file", pairs + u"x");
    ASSERT_TRUE(selector.run(CFileSelector::kOpen));
    ASSERT_EQ(selector.getSelectedFiles().size(), 1u);
    // UTF-8 needs four bytes for such a character: 129 * 4 = 516 bytes from 258 units. A byte
    // buffer sized by the unit count would be too small.
    EXPECT_EQ(selector.getSelectedFiles()[0].size(), 129u * 4);
    EXPECT_EQ(selector.getSelectedFiles()[0].substr(0, 4), "\xF0\x9F\x8E\xB5");
    ASSERT_TRUE(selector.run(CFileSelector::kFolder));
    ASSERT_EQ(selector.getSelectedFiles().size(), 1u);
    // The lone surrogate becomes U+FFFD, three bytes in UTF-8: 516 + 3 = 519.
    EXPECT_EQ(selector.getSelectedFiles()[0].size(), 129u * 4 + 3) << "U+FFFD for the lone unit";
    EXPECT_FALSE(selector.run(CFileSelector::kOpen)) << "a path longer than the buffer is an error";
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The paths of the previous successful run must not survive a failed one.
    EXPECT_TRUE(selector.getSelectedFiles().empty());

    // A default name longer than the buffer is cut at 259 units, never between the
    // units of a pair (here a pair written as two three-byte sequences).
    struct Case {
        std::string name;
        size_t units;
        char16_t last;
    };
    // The bytes ED A0 BC and ED BE B5 decode to the units D83C and DFB5. After 258 letters the
    // pair would occupy units 259 and 260, so a cut at 259 would split it and the whole pair is
    // dropped, leaving 258. After 257 letters the pair ends exactly at 259 and stays.
    const Case cases[] = {
        {std::string(300, 'n'), 259, u'n'},
        {std::string(258, 'n') + "\xED\xA0\xBC\xED\xBE\xB5", 258, u'n'},
        {std::string(257, 'n') + "\xED\xA0\xBC\xED\xBE\xB5", 259, char16_t(0xDFB5)},
    };
    for (const Case& c : cases) {
        qor_platform::resetFileDialogs();
        selector.setDefaultFileName(c.name.c_str());
        qor_platform::scriptFileDialogCancel("open-file");
        EXPECT_FALSE(selector.run(CFileSelector::kOpen));
        auto records = fileDialogRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].fileName.size(), c.units) << c.name.size();
        EXPECT_EQ(records[0].fileName.back(), c.last) << c.name.size();
    }
}

// The dialog's owner is the host window that was passed to the frame's constructor. The fixture is
// declared before the selector, so the frame outlives the selector that was given it.
TEST_F(FileSelectorTest, OwnerIsTheWindowTheEditorOpenedIn) {
    velum_test::WindowedFrame fixture;
    CFileSelector selector(fixture.frame);
    selector.addFileType(Velum::fileTypeRecordCreate("T", "t", "t"));
    qor_platform::scriptFileDialogCancel("save-file");
    EXPECT_FALSE(selector.run(CFileSelector::kSave));
    auto records = fileDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].owner, fixture.host.handle);
    // A cancelled dialog also makes run return false; an error code of zero tells it apart from a
    // failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// An index equal to the count and a negative index both give an empty string, so callers may probe
// past the ends.
TEST(FileTypeRecordTest, ExtensionIndexOutsideGivesEmpty) {
    CFileTypeRecord r = twoExtensions();
    EXPECT_EQ(r.getExtension(0), "a");
    EXPECT_EQ(r.getExtension(1), "b");
    EXPECT_EQ(r.getExtension(2), "");
    EXPECT_EQ(r.getExtension(-1), "");
}

}  // namespace
