/*
 * Drives the preset browser's menu against real preset files in a temporary home folder and checks
 * the files, the menu titles, the dialogs and the current entry afterwards. The fixture joins one
 * effect, one name parameter, a model and a browser; the model and the browser both get the
 * address of that parameter, whose text lives in nameText_. A test usually puts its files in
 * place, calls browser(), and then steps with the arrows or opens the menu. Menu choices and
 * dialog answers have to be scripted before the menu opens, because the chosen action has already
 * run when openMenu returns.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "CORE/CoreRegistry.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ResourcePackBuilder.h"
#include "insertfx/CPresetBrowser.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "tests/insertfx/generic_fx.h"
#include "tests/support/test_support.h"
#include "tests/velum/control_fixture.h"
#include "velum/COptionMenu.h"

using insertfx_test::GenericFX;
using Velum::CPresetBrowser;
using Velum::CSingleFXPresetInterface;
namespace fs = std::filesystem;

namespace {

// Builds the bytes of a preset file for the effect GenericFX: a 200-byte header with the effect
// name at 0, the preset name at 65 and the chunk length at 196, then the chunk itself. Each
// replace swaps equal numbers of bytes, so the short names used here leave the header at 200.
std::string presetBytes(const std::string& name, const std::string& chunk) {
    std::string h(200, '\0');
    h.replace(0, 9, "GenericFX");
    h.replace(65, name.size(), name);
    // The length goes in low byte first: the 5 bytes of "state" give 05 00 00 00 at 196 to 199.
    for (int i = 0; i < 4; ++i) h[196 + i] = char(chunk.size() >> (8 * i));
    return h + chunk;
}

// Stands in for the header's name view: a double click opens its editing.
class NameView : public Velum::CView {
public:
    NameView() : CView(Velum::CRect(100, 10, 180, 30)) {}
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override {
        // Position and buttons are all kept as doubles so that a test can compare a click as one
        // vector.
        clicks.push_back({where.x, where.y, double(buttons)});
        return Velum::kMouseEventHandled;
    }
    std::vector<std::vector<double>> clicks;
};

class PresetBrowserTest : public qor_test::HomeTest {
protected:
    // The base class runs first because folder_ is built from home_. The content location is set
    // here, before a test makes its model, so that presets are looked up in the temporary folder.
    void SetUp() override {
        HomeTest::SetUp();
        qor_platform::resetMenus();
        folder_ = home_.root() / "presets" / "GenericFX";
        setContentLocation("GenericFX", folder_.string().c_str());
        fx_.m_chunk = "state";
        nameParameter_.setDisplayType(Halyard::kDisplayText);
        // The parameter writes its text into this buffer, so tests can read the shown name from
        // nameText_; the capacity tells it where the 128 bytes end.
        nameParameter_.userData = nameText_;
        nameParameter_.setUserDataCapacity(sizeof nameText_);
    }
    // The browser holds plain pointers to the model, the name parameter and the name view, so its
    // reference is dropped here, before the fixture's members are destroyed.
    void TearDown() override {
        if (browser_) browser_->forget();
        qor_platform::resetMenus();
        HomeTest::TearDown();
    }
    // Writes a preset whose chunk is its own relative path, so the effect's chunk later tells
    // which file was loaded. The name in the header is the file name without its extension.
    void put(const std::string& relative) {
        home_.writeFile("presets/GenericFX/" + relative, presetBytes(fs::path(relative).stem().string(), relative));
    }
    // Makes the model first, because the browser's info takes its address. Call it once per test:
    // a second call would destroy the model the first browser still points to.
    CPresetBrowser& browser() {
        model_ = std::make_unique<CSingleFXPresetInterface>(&fx_, &nameParameter_);
        CPresetBrowser::CInfo info;
        info.size = Velum::CRect(0, 0, 100, 20);
        info.frame = f_.frame;
        info.presetInterface = model_.get();
        info.presetNameParameter = &nameParameter_;
        info.renameView = &nameView_;
        browser_ = static_cast<CPresetBrowser*>(info.createObject());
        return *browser_;
    }
    // Opens the menu with one scripted outcome (-1 dismisses).
    qor_platform::TrackedMenu open(int id) {
        // Choice ids count the menu lines from 0, separators included: 0 is Save Preset, 3 Delete
        // Preset, 4 Rename Preset and 6 Restore Factory Presets.
        if (id < 0)
            qor_platform::scriptMenuDismiss();
        else
            qor_platform::scriptMenuChoice(UINT(id));
        browser_->openMenu();
        auto tracked = qor_platform::trackedMenus();
        // The last record belongs to the opening just made; if no menu was tracked, an empty one
        // is returned.
        return tracked.empty() ? qor_platform::TrackedMenu() : tracked.back();
    }
    // Flattens a menu into one string per line, with "-" for a separator and suffixes for the
    // disabled and checked states, so that a whole menu compares as one list.
    std::vector<std::string> titles(const Velum::COptionMenu* menu) {
        std::vector<std::string> out;
        for (auto* item : menu->getItems()) {
            std::string t = item->isSeparator() ? "-" : item->getTitle();
            if (!item->isEnabled()) t += " (disabled)";
            if (item->isChecked()) t += " (checked)";
            out.push_back(t);
        }
        return out;
    }
    std::string currentPath() {
        const Velum::PresetEntry* e = model_->getEntry(model_->getCurrentIndex());
        // Cuts off the folder and the separator after it, leaving for example "sub/S.fxPreset".
        // With no current entry the result is empty.
        return e ? e->path.substr(folder_.string().size() + 1) : "";
    }

    control_test::ControlFrame f_;
    fs::path folder_;
    GenericFX fx_;
    char nameText_[128] = {};
    Halyard::ParameterProperty nameParameter_;
    NameView nameView_;
    // Declared after the effect and the name parameter it points to, so it is destroyed before
    // them.
    std::unique_ptr<CSingleFXPresetInterface> model_;
    CPresetBrowser* browser_ = nullptr;
};

TEST_F(PresetBrowserTest, EmptyFolderMenuAndMouseRules) {
    CPresetBrowser& b = browser();
    Velum::CPoint outside(50, 10);
    EXPECT_EQ(b.onMouseDown(outside, 2), Velum::kMouseEventNotHandled);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());

    qor_platform::scriptMenuDismiss();
    EXPECT_EQ(b.onMouseDown(outside, 8), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(qor_platform::trackedMenus().size(), 1u);
    // Without a current preset there is nothing to delete or rename, and "Default Settings"
    // carries the check mark. The closing separator is there even though no preset follows it.
    EXPECT_EQ(titles(b.getMainMenu()),
              (std::vector<std::string>{"Save Preset", "Save Preset as..", "-", "Delete Preset (disabled)",
                                        "Rename Preset (disabled)", "-", "Restore Factory Presets", "-",
                                        "Default Settings (checked)", "-"}));
    // Matches the six titled lines among the ten; the other four are separators.
    EXPECT_EQ(b.getActionCount(), 6);

    // Stepping through an empty list has to leave the index at -1.
    b.step(true);
    EXPECT_EQ(model_->getCurrentIndex(), -1);
}

TEST_F(PresetBrowserTest, LoosePresetsBreakIntoColumnsAndSubMenusStopAt255) {
    for (int i = 0; i < 40; ++i) put("L" + std::to_string(100 + i) + ".fxPreset");
    for (int i = 0; i < 300; ++i) put("Big/P" + std::to_string(1000 + i) + ".fxPreset");
    CPresetBrowser& b = browser();
    qor_platform::TrackedMenu menu = open(-1);
    // 10 action lines, one sub-menu, 40 presets.
    ASSERT_EQ(menu.items.size(), 51u);
    for (size_t i = 0; i < menu.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((menu.items[i].flags & MF_MENUBARBREAK) != 0, i == 32);
    }
    const Velum::COptionMenu* sub = b.getMainMenu()->getEntry(10)->getSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(b.getMainMenu()->getEntry(10)->getTitle(), "Big");
    ASSERT_EQ(sub->getEntryCount(), 255);
    // The folder holds 300 files but the sub-menu ends at 255 entries. Only the running number in
    // front of " - P" is compared, so the order of the files doesn't matter here.
    for (int i = 0; i < 255; ++i) {
        std::string t = sub->getEntry(i)->getTitle();
        EXPECT_EQ(t.substr(0, t.find(" - P")), std::to_string(i + 1));
    }
    // The loose presets have their own numbering, which starts again at 1 after the sub-menu.
    EXPECT_EQ(std::string(b.getMainMenu()->getEntry(11)->getTitle()).substr(0, 4), "1 - ");
}

TEST_F(PresetBrowserTest, ArrowsStepInMenuOrderAndWrap) {
    put("A.fxPreset");
    put("B.fxPreset");
    put("sub/S.fxPreset");
    CPresetBrowser& b = browser();
    // With nothing selected, a forward step takes the first preset in menu order, and sub-folders
    // come before loose files. The effect's chunk, the name text and the frame's readout all have
    // to follow.
    b.step(true);
    EXPECT_EQ(currentPath(), "sub/S.fxPreset");
    EXPECT_STREQ(nameText_, "S");
    EXPECT_EQ(fx_.m_chunk, "sub/S.fxPreset");
    EXPECT_EQ(f_.frame->readout, "S");

    // Finds the last loose preset in the model's own order instead of assuming that B comes after
    // A.
    std::string lastLoose;
    for (int i = 0; i < model_->getCount(); ++i)
        if (model_->getEntry(i)->subFolder.empty()) lastLoose = model_->getEntry(i)->name + ".fxPreset";
    model_->selectPreset(lastLoose.c_str(), true);
    b.step(true);
    EXPECT_EQ(currentPath(), "sub/S.fxPreset");
    b.step(false);
    EXPECT_EQ(currentPath(), lastLoose);

    // Default settings leave no current preset, so a backward step enters the list at its end.
    model_->loadDefaultSettings();
    b.step(false);
    EXPECT_EQ(currentPath(), lastLoose);
}

TEST_F(PresetBrowserTest, SaveAsAsksAboutThePathItWrites) {
    put("x.FXPRESET.fxPreset");
    browser();
    // The chosen name ends in FXPRESET in capitals, which doesn't count as the extension, so
    // ".fxPreset" is added. The question has to name that longer path, where a file already
    // exists, and not the chosen one.
    const std::string chosen = folder_.string() + "/x.FXPRESET";
    const std::string written = chosen + ".fxPreset";
    const std::string before = qor_test::readFileBytes(written);

    qor_platform::scriptFileDialogPath("save-file", qor_platform::utf16FromUtf8(chosen));
    qor_test::answerDialog("messagebox", IDNO);
    open(1);
    EXPECT_EQ(qor_test::readFileBytes(written), before);
    auto asked = qor_platform::dialogRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, "Preset Exists");
    EXPECT_NE(asked.back().text.find("(" + written + ")"), std::string::npos);

    qor_platform::scriptFileDialogPath("save-file", qor_platform::utf16FromUtf8(chosen));
    qor_test::answerDialog("messagebox", IDYES);
    open(1);
    // After Yes the file holds the effect's own chunk, "state", and the header name is the file
    // name without the added extension.
    EXPECT_EQ(qor_test::readFileBytes(written), presetBytes("x.FXPRESET", "state"));
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(currentPath(), "x.FXPRESET.fxPreset");
}

TEST_F(PresetBrowserTest, SaveOfAnEscapingNameShowsTheError) {
    browser();
    nameParameter_.setFromText("../../x");
    open(0);
    // From presets/GenericFX the name ../../x would lead to the home folder itself; the next line
    // checks the level between. Neither may receive a file.
    EXPECT_FALSE(fs::exists(home_.root() / "x.fxPreset"));
    EXPECT_FALSE(fs::exists(home_.root() / "presets" / "x.fxPreset"));
    auto asked = qor_platform::dialogRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, "Error!");
    EXPECT_EQ(asked.back().text, "Some error occurred while saving Preset!\n../../x");

    // A plain name saves normally afterwards, so the refused one leaves nothing behind that blocks
    // later saves.
    nameParameter_.setFromText("Lead");
    open(0);
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "Lead.fxPreset"), presetBytes("Lead", "state"));
    EXPECT_EQ(currentPath(), "Lead.fxPreset");
}

TEST_F(PresetBrowserTest, SaveNextToTheCurrentPreset) {
    put("sub/Pad.fxPreset");
    CPresetBrowser& b = browser();
    // Stepping also loads the preset, so the effect now holds the chunk "sub/Pad.fxPreset", which
    // both saves below write out.
    b.step(true);
    ASSERT_EQ(currentPath(), "sub/Pad.fxPreset");

    // The unchanged name asks about the current file itself.
    qor_test::answerDialog("messagebox", IDYES);
    open(0);
    EXPECT_EQ(qor_platform::dialogRequests().back().caption, "Preset Exists");
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "sub/Pad.fxPreset"), presetBytes("Pad", "sub/Pad.fxPreset"));
    EXPECT_EQ(currentPath(), "sub/Pad.fxPreset");

    // A new name lands in the current preset's sub-folder.
    nameParameter_.setFromText("Pad 2");
    open(0);
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "sub/Pad 2.fxPreset"), presetBytes("Pad 2", "sub/Pad.fxPreset"));
    EXPECT_EQ(currentPath(), "sub/Pad 2.fxPreset");

    // Deleting keeps the shown name and leaves only "Default Settings" checked.
    qor_test::answerDialog("messagebox", IDYES);
    open(3);
    EXPECT_FALSE(fs::exists(folder_ / "sub/Pad 2.fxPreset"));
    EXPECT_STREQ(nameText_, "Pad 2");
    open(-1);
    // A separator may have a null title, which is turned into an empty string before the
    // comparison.
    for (auto* item : b.getMainMenu()->getItems())
        EXPECT_EQ(item->isChecked(), std::string(item->getTitle() ? item->getTitle() : "") == "Default Settings");
}

std::vector<uint8_t> gPack;
// Hands out gPack's own storage, so the pointer holds only while gPack is unchanged; an empty pack
// gives null and size 0.
const void* testPack(uint32_t* size) {
    *size = uint32_t(gPack.size());
    return gPack.empty() ? nullptr : gPack.data();
}

TEST_F(PresetBrowserTest, RestoreRebuildsTheListAndReportsAFailedWrite) {
    CResourcePackBuilder builder;
    const std::string a = presetBytes("A", "factory");
    for (const char* name : {"Presets/Bass/A.fxPreset", "Presets/Keys/A.fxPreset"})
        ASSERT_TRUE(builder.addBytes(name, reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size())));
    const fs::path packFile = home_.root() / "pack.bin";
    ASSERT_TRUE(builder.write(packFile.string().c_str(), false));
    const std::string bytes = qor_test::readFileBytes(packFile);
    gPack.assign(bytes.begin(), bytes.end());
    CSingleFXPresetInterface::setFactoryPackSource(testPack);
    // A plain file named Keys blocks the folder of that name, so Keys/A.fxPreset can't be written
    // while Bass/A.fxPreset can.
    home_.writeFile("presets/GenericFX/Keys", "a file where the folder should be");

    CPresetBrowser& b = browser();
    f_.frame->addView(&b);
    // The extra reference makes up for the one that removeView gives up below, so TearDown still
    // has its own to drop.
    b.remember();
    qor_test::answerDialog("messagebox", IDOK);
    open(6);
    f_.frame->removeView(&b, true);

    auto asked = qor_platform::dialogRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, "Error!");
    EXPECT_EQ(asked.back().text, "Some error occurred while saving Preset!\n" + folder_.string() + "/Keys/A.fxPreset");
    EXPECT_EQ(qor_test::readFileBytes(folder_ / "Bass/A.fxPreset"), a);
    // Only Bass/A.fxPreset is listed, although one write failed.
    EXPECT_EQ(model_->getCount(), 1);

    // The source is set for the whole class and would outlast this test. It is taken away before
    // the bytes it hands out are cleared.
    CSingleFXPresetInterface::setFactoryPackSource(nullptr);
    gPack.clear();
}

TEST_F(PresetBrowserTest, RenameFollowsOnlyTheEditItStarted) {
    put("A.fxPreset");
    CPresetBrowser& b = browser();
    b.step(true);
    ASSERT_EQ(currentPath(), "A.fxPreset");

    // Rename Preset is the fifth line of the menu.
    open(4);
    ASSERT_EQ(nameView_.clicks.size(), 1u);
    // The click lands 2 units inside the view's top left corner at (100, 10).
    EXPECT_EQ(nameView_.clicks[0], (std::vector<double>{102, 12, double(0x402)}));
    EXPECT_TRUE(b.isRenamePending());
    // The new text completes the pending rename, so the file moves and stays the current preset.
    nameParameter_.setFromText("Renamed");
    EXPECT_TRUE(fs::exists(folder_ / "Renamed.fxPreset"));
    EXPECT_FALSE(fs::exists(folder_ / "A.fxPreset"));
    EXPECT_EQ(currentPath(), "Renamed.fxPreset");

    // An edit that ends unchanged renames nothing, now or at later name changes.
    open(4);
    // Ends the edit without a new name. The three name and selection changes that follow would
    // show a rename left pending.
    b.renameEditEnded();
    nameParameter_.setFromText("Other");
    model_->loadDefaultSettings();
    nameParameter_.setFromText("Default Preset");
    EXPECT_TRUE(fs::exists(folder_ / "Renamed.fxPreset"));
    EXPECT_FALSE(fs::exists(folder_ / "Other.fxPreset"));
    EXPECT_FALSE(fs::exists(folder_ / "Default Preset.fxPreset"));
}

}  // namespace
