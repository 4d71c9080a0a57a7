// The fingerprint browser: its rows over the fingerprint folder, preview and
// load, the cells it draws, and with the header style the arrows, the menu and
// the name editor with the names it refuses.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/tonematch/CEnvelopePresetBrowser.h"
#include "effects/tonematch/CFFTBandView.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_TextEditWin32.h"
#include "win32/edit.h"
#include "win32/menu.h"
#include "win32/user_dialogs.h"

namespace tonematch_view_test {
namespace {

using Tonematch::CFXTonematchEditor;
using Velum::CDataBrowser;
using Velum::CEnvelopePresetBrowser;
using Velum::CPoint;
using Velum::CPresetDB;
using Velum::CRect;
namespace fs = std::filesystem;

const CRect kBrowserRect(426, 260, 554, 398);
const CRect kBarRect(542, 260, 554, 398);
// A double click carries the button bit as well as the double-click bit, as a real mouse message
// would.
constexpr int kDoubleClick = Velum::kLButton | Velum::kDoubleClick;
// Positions in the context menu.
constexpr int kSave = 0, kDelete = 2, kRename = 3;

// Works on real files in the fingerprint folder. Files added before openEditor are found when the
// browser is built; later ones need rescanFolder.
class BrowserTest : public EditorTest {
protected:
    // A fingerprint file of one level in the fingerprint folder.
    fs::path addFingerprint(const std::string& fileName, float level) {
        // The folder is made only when a file is added, so the test without files can check that
        // the editor makes it.
        fs::create_directories(fingerprintFolder());
        // The level fills the whole record, so a test can read any index, such as magnitudes[100],
        // to tell which file was loaded.
        const auto record = tonematch_test::makeRecord(level);
        const tonematch_test::Bytes blob = tonematch_test::blobOf(*record);
        const fs::path path = fingerprintFolder() / fileName;
        // Binary mode keeps the bytes from being translated as line ends. The stream is a
        // temporary that closes at the end of the statement, so the file is complete before anyone
        // reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
        return path;
    }
    // getRows holds the real entries only. The filler rows that getNumRows counts are not among
    // them.
    std::vector<std::string> names(CPresetDB* db) {
        std::vector<std::string> out;
        for (const CPresetDB::Row& row : db->getRows()) out.push_back(row.name);
        return out;
    }
    std::vector<std::string> folderFiles() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(fingerprintFolder())) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them with a list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Clicks a row of a browser through its frame.
    void clickRow(CEnvelopePresetBrowser* browser, int32_t row, Velum::CMouseButtons buttons = Velum::kLButton) {
        // The browser's own origin is turned into frame coordinates, because the click is sent
        // through the frame.
        CPoint origin(0, 0);
        browser->localToFrame(origin);
        // Rows are 21 high and + 10 lands near the middle of one: row 1 is hit 31 pixels below the
        // top of the list view. An x of 40 stays clear of the scroll bar strip. The sum holds for
        // a list that is not scrolled.
        CPoint p(origin.x + 40, origin.y + browser->getListView()->getViewSize().top + 21.0 * row + 10);
        browser->getFrame()->onMouseDown(p, buttons);
        browser->getFrame()->onMouseUp(p, buttons);
    }
};

TEST_F(BrowserTest, EmptyFolderShowsDefaultAndFiveEmptyRowsAndIsMade) {
    CFXTonematchEditor* editor = openEditor(newEffect());
    CEnvelopePresetBrowser* browser = editor->getFingerprintBrowser();
    CPresetDB* db = browser->getPresetDB();
    EXPECT_TRUE(fs::is_directory(fingerprintFolder()));
    EXPECT_EQ(names(db), std::vector<std::string>{"Default"});
    // One real row and five fillers. The count never goes below six, and it exceeds six only when
    // there are more entries.
    EXPECT_EQ(db->getNumRows(browser), 6);
    EXPECT_EQ(db->rowPath(1), "") << "filler rows lead to no file";
    EXPECT_EQ(db->getNumColumns(browser), 1);
    EXPECT_EQ(db->getRowHeight(browser), 21.0);
    // The column takes the full 128 pixels, including the 12 under the scroll bar, so cell drawing
    // has to leave that strip free itself.
    EXPECT_EQ(db->getCurrentColumnWidth(0, browser), 128.0);
    EXPECT_TRUE(browser->getStyle() & Velum::CScrollView::kVerticalScrollbar);
    EXPECT_FALSE(browser->getStyle() & CDataBrowser::kDrawHeader);
    EXPECT_EQ(browser->getHeader(), nullptr);
    ASSERT_NE(browser->getVerticalScrollbar(), nullptr);
    // In browser coordinates the bar starts at 542 - 426 = 116 and runs the full height of 138.
    EXPECT_EQ(browser->getVerticalScrollbar()->getViewSize(), CRect(116, 0, 128, 138));
    EXPECT_FLOAT_EQ(browser->getVerticalScrollbar()->getWheelFactor(), 0.2f);
    EXPECT_EQ(browser->getVerticalScrollbar()->getDrawer(), browser);
}

TEST_F(BrowserTest, DefaultComesOnceAndFirstAndTheListScrollsPastSixRows) {
    // The three extensions differ in letter case on purpose: all of them must be listed, with the
    // extension cut from the name.
    addFingerprint("Bass.Fingerprint", -10.0f);
    addFingerprint("Default.fingerprint", 0.0f);
    addFingerprint("Trance.FINGERPRINT", -20.0f);
    home_.writeFile("notes.txt", "no fingerprint");
    fs::copy_file(home_.root() / "notes.txt", fingerprintFolder() / "notes.txt");
    CFXTonematchEditor* editor = openEditor(newEffect());
    CPresetDB* db = editor->getFingerprintBrowser()->getPresetDB();
    std::vector<std::string> listed = names(db);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], "Default");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Default"), 1);
    // Only the part after the first row is sorted. Default has a fixed place, while the others
    // follow the order of the folder.
    std::sort(listed.begin() + 1, listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Default", "Bass", "Trance"}));
    // The separators are made uniform first, so the comparison does not depend on which kind the
    // path was joined with.
    std::string path = db->rowPath(0);
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(path, fingerprintFolder().string() + "/Default.fingerprint");

    for (const char* name : {"A", "B", "C", "D", "E"}) addFingerprint(std::string(name) + ".Fingerprint", -5.0f);
    // The list was read when the editor opened, so the five new files appear only after this call.
    // Three rows and five more make 8, or 168 pixels, which is taller than the 138 of the browser.
    editor->getFingerprintBrowser()->rescanFolder();
    EXPECT_EQ(db->getNumRows(editor->getFingerprintBrowser()), 8);
    EXPECT_EQ(editor->getFingerprintBrowser()->getContainerSize().getHeight(), 8 * 21.0);
}

TEST_F(BrowserTest, ClickPreviewsAndDoubleClickLoadsTheListedFile) {
    addFingerprint("Bright.FINGERPRINT", -30.0f);
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    CEnvelopePresetBrowser* browser = editor->getFingerprintBrowser();
    // With one file in the folder it must be row 1, right after Default. The clicks below depend
    // on that.
    ASSERT_EQ(names(browser->getPresetDB())[1], "Bright");

    clickRow(browser, 1);
    EXPECT_EQ(browser->getSelectedRow(), 1);
    // The click leaves the preview curve waiting for the band view, and applyPending brings it in.
    // Without this call the checks would still see the old state.
    editor->applyPending();
    EXPECT_TRUE(editor->getTargetBandView()->showsSecondChannel());
    EXPECT_EQ(editor->getTargetBandView()->getLevel(1, 3), -30.0f);
    EXPECT_FALSE(fx.targetHasData()) << "a preview loads nothing";

    clickRow(browser, 1, kDoubleClick);
    EXPECT_TRUE(fx.targetHasData()) << "the file as it is named on disk";
    EXPECT_EQ(fx.targetRecord().magnitudes[100], -30.0f);
    EXPECT_EQ(browser->getPresetDB()->getCurrentName(), "Bright");
    // Loading sends a new target curve, which removes the preview once it has been applied.
    editor->applyPending();
    EXPECT_FALSE(editor->getTargetBandView()->showsSecondChannel());

    // Filler rows load nothing.
    clickRow(browser, 4, kDoubleClick);
    // Rows 0 and 1 are real, so row 4 is a filler and the name from the last load has to stay.
    EXPECT_EQ(browser->getPresetDB()->getCurrentName(), "Bright");
}

TEST_F(BrowserTest, DoubleClickOnDefaultWithoutAFileGivesAFlatTargetAndTellsTheHost) {
    CFXTonematch& fx = pluginEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    CEnvelopePresetBrowser* browser = editor->getFingerprintBrowser();
    // Opening the editor may log lines of its own. Clearing here leaves only what the double click
    // causes.
    logOf().clear();
    clickRow(browser, 0, kDoubleClick);
    EXPECT_TRUE(fx.targetHasData());
    EXPECT_EQ(fx.targetRecord().bandCurve[500], 0.0f);
    std::vector<std::string> host;
    // rfind with position 0 is a prefix test, so this keeps the host lines and drops the rest.
    for (const std::string& line : logOf())
        if (line.rfind("host ", 0) == 0) host.push_back(line);
    ASSERT_EQ(host.size(), 3u);
    EXPECT_EQ(host[0], "host begin kBypass");
    // Compared as a prefix because the line goes on with the value, which is checked separately
    // through the parameter below.
    EXPECT_EQ(host[1].rfind("host perform kBypass", 0), 0u);
    EXPECT_EQ(host[2], "host end kBypass");
    EXPECT_EQ(fx.getPropertyManager()->findParameterByName("kBypass")->getValue(), 0.0f);
}

TEST_F(BrowserTest, SelectionLeavesTheScrollBarStripFree) {
    CFXTonematchEditor* editor = openEditor(newEffect());
    CPresetDB* db = editor->getFingerprintBrowser()->getPresetDB();
    Canvas canvas;
    const CRect cell(0, 21, 128, 42);
    // The cell is drawn directly, without a click. The folder is empty, so row 1 is a filler
    // without text and any ink comes from the selection.
    db->drawCell(canvas.context, cell, 1, 0, CPresetDB::kRowSelected, editor->getFingerprintBrowser());
    const Velum::CColor inside = canvas.at(100, 30);
    EXPECT_EQ(inside, Velum::CColor(48, 52, 79, 255));
    // The fill covers x 113 but not 115, so it ends before the scroll bar strip that starts at
    // 116.
    EXPECT_TRUE(canvas.inked(128 - 15, 30));
    EXPECT_FALSE(canvas.inked(128 - 13, 30));
    EXPECT_FALSE(canvas.inked(100, 21)) << "a pixel free above";
    Canvas plain;
    db->drawCell(plain.context, cell, 1, 0, 0, editor->getFingerprintBrowser());
    EXPECT_FALSE(plain.inked(100, 30));
}

// A browser with the header style over the same model, in the editor's frame.
class HeaderBrowserTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The files have to exist before the editor and the second browser are built, since both
        // read the folder then.
        addFingerprint("Bass.Fingerprint", -10.0f);
        addFingerprint("Lead.Fingerprint", -20.0f);
        fx_ = &newEffect();
        editor_ = openEditor(*fx_);
        browser_ = new CEnvelopePresetBrowser(CRect(10, 10, 138, 160), CRect(126, 10, 138, 160), frameOf(), "",
                                              "*.fingerprint", editor_,
                                              CDataBrowser::kDrawHeader | Velum::CScrollView::kVerticalScrollbar);
        // The frame takes the browser over, so the fixture never releases it.
        frameOf()->addView(browser_);
        db_ = browser_->getPresetDB();
        frameOf()->idle();  // draws the header, which places the title area
    }
    // Calls the model's header handler directly, without the frame. Coordinates are those of the
    // header, the same that getButtonRect and getTitleRect use.
    void headerDown(double x, double y, Velum::CMouseButtons buttons) {
        CPoint p(x, y);
        db_->onHeaderMouseDown(p, buttons, 0, browser_);
    }
    // The context menu with a scripted outcome: the entry's position (the
    // separator counts), or -1 to dismiss.
    void menu(int entry) {
        // The outcome is scripted before the press because headerDown comes back only after the
        // menu has closed and its entry has been carried out. Old records are cleared so that
        // trackedMenus shows this menu alone.
        qor_platform::resetMenus();
        entry < 0 ? qor_platform::scriptMenuDismiss() : qor_platform::scriptMenuChoice(UINT(entry));
        headerDown(db_->getButtonRect(CPresetDB::kDownArrow).getCenter().x,
                   db_->getButtonRect(CPresetDB::kDownArrow).getCenter().y, Velum::kLButton);
    }
    // Types a name into the open name editor and ends it with Return.
    void type(const std::u16string& text) {
        auto* field = static_cast<Velum::Velum_TextEditWin32*>(db_->getNameEdit());
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on to
        // its own checks.
        ASSERT_NE(field, nullptr);
        HWND window = field->getWindow();
        // Selects the whole old name, so the typed text replaces it instead of being added to it.
        SendMessageW(window, EM_SETSEL, 0, -1);
        qor_platform::typeText(window, text);
        SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(db_->getNameEdit(), nullptr);
    }
    // Rows follow the folder's order, so tests look a name up rather than assume its row. A result
    // of -1 means the name is not listed.
    int32_t rowOf(const std::string& name) {
        const auto& rows = db_->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return int32_t(i);
        return -1;
    }

    CFXTonematch* fx_ = nullptr;
    CFXTonematchEditor* editor_ = nullptr;
    CEnvelopePresetBrowser* browser_ = nullptr;
    CPresetDB* db_ = nullptr;
};

TEST_F(HeaderBrowserTest, ArrowsStepTheSelectionAndLoadWhatTheyReach) {
    ASSERT_NE(browser_->getHeader(), nullptr);
    // Arrow images of 12 x 24 hold two states of 12 x 12.
    EXPECT_EQ(db_->getButtonRect(CPresetDB::kLeftArrow), CRect(50, 3, 62, 15));
    EXPECT_EQ(db_->getButtonRect(CPresetDB::kRightArrow), CRect(64, 3, 76, 15));
    EXPECT_EQ(db_->getButtonRect(CPresetDB::kDownArrow), CRect(80, 3, 92, 15));
    const CPoint left = db_->getButtonRect(CPresetDB::kLeftArrow).getCenter();
    const CPoint right = db_->getButtonRect(CPresetDB::kRightArrow).getCenter();

    // Nothing is selected yet, so the first step to the right lands on row 0 and loads it.
    headerDown(right.x, right.y, Velum::kLButton);
    EXPECT_EQ(browser_->getSelectedRow(), 0);
    EXPECT_EQ(db_->getHighlight(CPresetDB::kRightArrow), 255);
    EXPECT_EQ(db_->getCurrentName(), "Default");
    headerDown(right.x, right.y, Velum::kLButton);
    EXPECT_EQ(browser_->getSelectedRow(), 1);
    // Either file can be row 1, so the expected level is chosen by the name found there.
    EXPECT_EQ(fx_->targetRecord().magnitudes[100], db_->getRows()[1].name == "Bass" ? -10.0f : -20.0f);
    // Eight more steps from row 1 would reach 9 but stop at 5. Only rows 0 to 2 are real, so the
    // last one loaded is row 2 although the selection moves on over the fillers.
    for (int i = 0; i < 8; ++i) headerDown(right.x, right.y, Velum::kLButton);
    EXPECT_EQ(browser_->getSelectedRow(), 5) << "the last of six rows";
    EXPECT_EQ(db_->getCurrentName(), db_->getRows()[2].name) << "empty rows load nothing";
    headerDown(left.x, left.y, Velum::kLButton);
    EXPECT_EQ(browser_->getSelectedRow(), 4);

    // The release lies outside all the arrows and must still clear every highlight.
    CPoint up(0, 0);
    db_->onHeaderMouseUp(up, Velum::kLButton, 0, browser_);
    for (int b = 0; b < CPresetDB::kButtonCount; ++b) EXPECT_EQ(db_->getHighlight(b), 0);
}

TEST_F(HeaderBrowserTest, MenuOffersSaveDeleteAndRenameGreyedWithoutSelection) {
    menu(-1);
    // A copy, because the next call of menu() clears the record.
    const auto menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 4u);
    EXPECT_EQ(menus[0].items[0].text, u"Save Preset");
    EXPECT_TRUE(menus[0].items[1].flags & MF_SEPARATOR);
    EXPECT_EQ(menus[0].items[2].text, u"Delete Presets");
    EXPECT_TRUE(menus[0].items[2].flags & MF_GRAYED);
    EXPECT_TRUE(menus[0].items[3].flags & MF_GRAYED);
    browser_->setSelectedRow(1);
    menu(-1);
    EXPECT_FALSE(qor_platform::trackedMenus()[0].items[2].flags & MF_GRAYED);
    // Both menus were dismissed, so the folder must be unchanged.
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Bass.Fingerprint", "Lead.Fingerprint"}));
    // The right button anywhere in the header opens it too.
    qor_platform::resetMenus();
    qor_platform::scriptMenuDismiss();
    // The first arrow starts at x 50, so x 20 hits no button.
    headerDown(20, 8, Velum::kRButton);
    EXPECT_EQ(qor_platform::trackedMenus().size(), 1u);
}

TEST_F(HeaderBrowserTest, DeleteAsksAndKeepsTheFileOnNo) {
    browser_->setSelectedRow(rowOf("Bass"));
    // The answer is set before the menu runs, because the question is asked and answered inside
    // that call.
    qor_test::answerDialog("messagebox", IDNO);
    menu(kDelete);
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Bass.Fingerprint", "Lead.Fingerprint"}));
    browser_->setSelectedRow(rowOf("Bass"));
    qor_test::answerDialog("messagebox", IDYES);
    menu(kDelete);
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"Lead.Fingerprint"});
    EXPECT_EQ(rowOf("Bass"), -1);
}

TEST_F(HeaderBrowserTest, RenameRefusesExistingNamesAndNamesThatLeaveTheFolder) {
    // Every refused case is compared with this list, so a changed, lost or added file shows up
    // whatever name it got.
    const std::vector<std::string> before = folderFiles();
    struct Case {
        std::u16string name;
        bool refused;
    } cases[] = {{u"Lead", true}, {u"../x", true}, {u"a/b", true}, {u"a\\b", true}, {u"..", true}, {u"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qor_platform::utf8FromWide(c.name.c_str()));
        // Selected anew in each round, so every case starts from the same row and the rename entry
        // is not greyed.
        browser_->setSelectedRow(rowOf("Bass"));
        menu(kRename);
        EXPECT_TRUE(db_->isRenaming());
        type(c.name);
        EXPECT_FALSE(db_->isRenaming());
        EXPECT_EQ(folderFiles(), before);
    }
    // A name starting with ../ would end up one folder higher, where folderFiles does not look.
    EXPECT_FALSE(fs::exists(fingerprintFolder().parent_path() / "x.Fingerprint"));
    browser_->setSelectedRow(rowOf("Bass"));
    menu(kRename);
    // An accepted name replaces only the stem; the extension is added again, and the list is read
    // anew so the row can be found.
    type(u"Deep Bass");
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Deep Bass.Fingerprint", "Lead.Fingerprint"}));
    EXPECT_NE(rowOf("Deep Bass"), -1);
}

TEST_F(HeaderBrowserTest, SaveWritesTheCurrentFingerprintUnderTheCurrentName) {
    // Without recorded data nothing is written.
    db_->setCurrentName("Mine");
    menu(kSave);
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Bass.Fingerprint", "Lead.Fingerprint"}));

    // Gives the current fingerprint flat data at level 0, so from here on there is something to
    // save.
    fx_->restoreFlatFingerprint();
    // The name editor from a double-click on the title sets the current name.
    const CRect& title = db_->getTitleRect();
    ASSERT_GT(title.getWidth(), 0.0);
    // Unlike the Rename entry, this editor changes only the current name. No file is touched until
    // Save.
    headerDown(5, 5, kDoubleClick);
    type(u"Mine");
    EXPECT_EQ(db_->getCurrentName(), "Mine");
    menu(kSave);
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Bass.Fingerprint", "Lead.Fingerprint", "Mine.Fingerprint"}));
    // The record starts at 7, so a 0 read back can only have come from the file.
    const auto back = tonematch_test::makeRecord(7.0f);
    EXPECT_TRUE(CFXTonematch::readFingerprintFile(*back, (fingerprintFolder() / "Mine.Fingerprint").c_str()));
    EXPECT_EQ(back->magnitudes[100], 0.0f);

    // An existing name in another letter case: asked about, and that file is the one written.
    const std::string bass = (fingerprintFolder() / "Bass.Fingerprint").string();
    // On a file system that tells letter case apart, a plain write would add BASS.Fingerprint
    // beside the old file. The count of three checks that this does not happen.
    db_->setCurrentName("BASS");
    qor_test::answerDialog("messagebox", IDNO);
    menu(kSave);
    EXPECT_EQ(folderFiles().size(), 3u);
    EXPECT_TRUE(CFXTonematch::readFingerprintFile(*back, bass.c_str()));
    EXPECT_EQ(back->magnitudes[100], -10.0f) << "kept on No";
    qor_test::answerDialog("messagebox", IDYES);
    menu(kSave);
    EXPECT_EQ(folderFiles().size(), 3u);
    EXPECT_TRUE(CFXTonematch::readFingerprintFile(*back, (fingerprintFolder() / "Bass.Fingerprint").c_str()));
    EXPECT_EQ(back->magnitudes[100], 0.0f) << "now the flat current one";

    // Set directly, past the name editor and its checks, so saving has to refuse the name on its
    // own. The check above the folder is where such a file would land.
    db_->setCurrentName("../Outside");
    menu(kSave);
    EXPECT_FALSE(fs::exists(fingerprintFolder().parent_path() / "Outside.Fingerprint"));
    EXPECT_EQ(folderFiles().size(), 3u);
}

}  // namespace
}  // namespace tonematch_view_test
