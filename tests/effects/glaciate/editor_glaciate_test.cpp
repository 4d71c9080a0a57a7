// The Glaciate editor view: shared images, layout, the record-time page, the stop
// button, the calls the effect makes and the "ActiveTab" chunk entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CORE/CoreRegistry.h"
#include "effects/glaciate/editor/CEnvelopeDisplay.h"
#include "effects/glaciate/editor/CGlaciateResetButton.h"
#include "effects/glaciate/editor/CTimeDisplay.h"
#include "halyard/CSettingStore.h"
#include "tests/effects/glaciate/editor_fixture.h"
#include "tests/support/stored_block.h"
#include "velum/CBitmap.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_AnimKnob.h"
#include "win32/menu.h"

namespace glaciate_view_test {
namespace {

using Glaciate::CFXGlaciate;
using Glaciate::CFXGlaciateEditor;
using Glaciate::CGlaciatebufferSize_Syspage;
using Velum::CPoint;
using Velum::CRect;

// The helper gets a factory, so it can decide itself when each instance comes and goes, and the
// addresses of the global image pointers, so it can read them again as editors are made and
// closed.
TEST_F(GlaciateEditorTest, TwoInstancesShareTheFourImagesUntilTheLastEditorGoes) {
    shell_test::expectImagesSharedUntilTheLastEditorGoes([this] { return makeEffect(); },
                                                         {{&Glaciate::gStopButtonImage, "StopButton.png"},
                                                          {&Glaciate::gSegmentFontImage, "SegmentFont.png"},
                                                          {&Glaciate::gDialFilmstripImage, "DialFilmstrip.png"},
                                                          {&Glaciate::gButtonResetImage, "ButtonReset.png"}});
}

// The editor is only created here, not opened on a frame, so the rectangles are the ones its
// construction gives. The table is positional: entry i is child i, and moving a child in the
// editor means moving its row and the indexes used below.
TEST_F(GlaciateEditorTest, ChildrenLieWhereTheLayoutPutsThemInOrder) {
    CFXGlaciateEditor* editor = editorOf(newEffect());
    // Sizes follow the fixture's pictures: stop is 110 x 110, half of the 110 x 220 picture, and
    // reset is 110 x 49, a third of the 110 x 147 one. Another picture size in SetUp would need
    // other rectangles here.
    struct Expected {
        const char* what;
        CRect rect;
    };
    // Dial strips: 40 x 40 frames in this fixture.
    const Expected expected[] = {
        {"main display", CRect(140, 71, 560, 226)},    {"stop", CRect(295, 237, 405, 347)},
        {"reset", CRect(297, 375, 407, 424)},          {"GrainOverlap", CRect(152, 246, 192, 286)},
        {"SpectralSmear", CRect(528, 246, 568, 286)},  {"GrainSize", CRect(179, 235, 219, 275)},
        {"GrainSize text", CRect(229, 249, 289, 263)}, {"Speed", CRect(164, 290, 204, 330)},
        {"Speed text", CRect(218, 301, 278, 315)},     {"Pitch", CRect(130, 345, 170, 385)},
        {"Pitch text", CRect(187, 353, 247, 367)},     {"Mix", CRect(479, 235, 519, 275)},
        {"Mix text", CRect(410, 249, 470, 263)},       {"Volume", CRect(494, 290, 534, 330)},
        {"Volume text", CRect(422, 301, 482, 315)},    {"Reducer", CRect(528, 345, 568, 385)},
        {"Reducer text", CRect(453, 353, 513, 367)},   {"time", CRect(283, 356, 418, 380)},
    };
    // Fatal on purpose: with fewer views than rows, the loop below would ask for children that do
    // not exist.
    ASSERT_EQ(editor->getNbViews(), int64_t(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(editor->getView(int64_t(i))->getViewSize(), expected[i].rect) << expected[i].what;
    EXPECT_EQ(editor->getView(0), editor->getMainDisplay());
    EXPECT_EQ(editor->getView(1), editor->getStopButton());
    EXPECT_EQ(editor->getView(2), editor->getResetButton());
    EXPECT_EQ(editor->getView(17), editor->getTimeDisplay());
    // The two dials run on the 128-frame strip, the knobs on the generic one.
    EXPECT_EQ(static_cast<Velum::Velum_AnimKnob*>(editor->getView(3))->getBackground(), Glaciate::gDialFilmstripImage);
    // The casts are unchecked and lean on the order above: index 3 is GrainOverlap, one of the two
    // dials, and index 5 is GrainSize, the first knob.
    EXPECT_EQ(static_cast<Velum::Velum_AnimKnob*>(editor->getView(5))->getBackground(), Velum::gNormalDialImage);
    EXPECT_TRUE(editor->isTypeOf("CFXGlaciateEditor"));
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(editor->isTypeOf("CView"));
    EXPECT_STREQ(editor->getClassName(), "CFXGlaciateEditor");
}

class RecordTimePageTest : public GlaciateEditorTest {
protected:
    // The order matters: the base registers the pictures before an editor loads them, and the
    // editor is open before its page is made. If the count check fails, page_ stays null and gtest
    // skips the test body.
    void SetUp() override {
        GlaciateEditorTest::SetUp();
        fx_ = &newEffect();
        editor_ = openEditor(*fx_);
        ASSERT_EQ(editor_->getAdditionalSysPageViewCount(), 1);
        page_ = static_cast<CGlaciatebufferSize_Syspage*>(editor_->createAdditionalSysPageView(0));
        frameOf()->addView(page_);
    }
    // Opens the choice menu with a scripted outcome (-1 dismisses); the titles it showed.
    std::vector<std::string> choose(int entry) {
        // Forgets menus tracked by earlier calls, so that the count of one below speaks for this
        // click alone. The outcome has to be scripted before the click, because the menu runs
        // inside onMouseDown. Entries count from zero: 5 picks "5 Min.".
        qor_platform::resetMenus();
        entry < 0 ? qor_platform::scriptMenuDismiss() : qor_platform::scriptMenuChoice(UINT(entry));
        CPoint p = page_->getChoiceRect().getCenter();
        EXPECT_EQ(page_->onMouseDown(p, Velum::kLButton), Velum::kMouseEventHandled);
        std::vector<std::string> titles;
        // Read after the click, when the items carry the "(default)" mark as it stood at that
        // opening. A choice made in the menu does not show in the titles returned.
        for (Velum::CMenuItem* item : page_->getMenu()->getItems()) titles.push_back(item->getTitle());
        EXPECT_EQ(qor_platform::trackedMenus().size(), 1u);
        return titles;
    }
    // A full press and release of the button. The release at (0, 0) lies far outside the button's
    // 355..435 by 148..163, yet the callers find the default written afterwards.
    void pressSetDefault() {
        CPoint p = page_->getButtonRect().getCenter();
        page_->onMouseDown(p, Velum::kLButton);
        EXPECT_TRUE(page_->isPressed());
        CPoint elsewhere(0, 0);  // the release point does not matter
        page_->onMouseUp(elsewhere, 0);
        EXPECT_FALSE(page_->isPressed());
    }
    // Reads the registry directly, so a test sees what was stored and not what the effect
    // remembers. The value is the record time in seconds as text: "300" for index 5, "10" for
    // index 0.
    static std::string registryDefault() {
        char text[1024] = {};
        readRegistryString(vendorRegistryKey, Glaciate::kDefaultBufferSizeValue, text, "");
        return text;
    }

    // Owned by the fixture's effects_, which keeps it alive until TearDown.
    CFXGlaciate* fx_ = nullptr;
    CFXGlaciateEditor* editor_ = nullptr;
    // The page made in SetUp. It is not updated when a test asks the editor for another one.
    CGlaciatebufferSize_Syspage* page_ = nullptr;
};

// The row is 15 high and starts 2 below the page's top, 146 + 2 = 148. Label and choice are 80
// wide and touch at 255; the button follows after a gap of 20, at 355.
TEST_F(RecordTimePageTest, RowsSitInThePageAndTheCurrentChoiceShows) {
    EXPECT_EQ(page_->getViewSize(), CRect(175, 146, 525, 167));
    EXPECT_EQ(page_->getLabelRect(), CRect(175, 148, 255, 163));
    EXPECT_EQ(page_->getChoiceRect(), CRect(255, 148, 335, 163));
    EXPECT_EQ(page_->getButtonRect(), CRect(355, 148, 435, 163));
    EXPECT_EQ(page_->getCurrent(), 3);
    EXPECT_STREQ(page_->getCurrentText(), "1 Min.");
}

TEST_F(RecordTimePageTest, FiveMinutesReallocatesAtOnceAndSetDefaultWritesTheRegistry) {
    std::vector<std::string> titles = choose(5);
    // The mark is still on "1 Min." although entry 5 was chosen: choosing changes this effect
    // only, and the default moves with the button.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"10 sec.", "20 sec.", "30 sec.", "1 Min. (default)", "2 Min.", "5 Min."}));
    EXPECT_EQ(fx_->recordSizeIndex(), 5);
    // At 44100 Hz, 300 seconds are 13230000 frames; the expected length is 10 more. It is checked
    // straight after the menu closes, with no block run in between.
    EXPECT_EQ(fx_->engine()->getRecordLength(), 13230010);
    EXPECT_EQ(page_->getCurrent(), 5);
    EXPECT_STREQ(page_->getCurrentText(), "5 Min.");

    pressSetDefault();
    EXPECT_EQ(registryDefault(), "300");
    EXPECT_EQ(fx_->defaultRecordSizeIndex(), 5);
    // Opens the menu again only to read its titles. Dismissing it must leave both the size and the
    // page as they were.
    titles = choose(-1);
    EXPECT_EQ(titles.back(), "5 Min. (default)");
    EXPECT_EQ(titles[3], "1 Min.");
    EXPECT_EQ(fx_->recordSizeIndex(), 5) << "a dismissed menu changes nothing";
    // A new instance starts with the default.
    EXPECT_EQ(makeEffect()->engine()->getRecordLength(), 13230010);
}

TEST_F(RecordTimePageTest, DefaultMarkFollowsTheRegistryNotTheCurrentChoice) {
    choose(0);
    pressSetDefault();
    EXPECT_EQ(registryDefault(), "10");
    // Now the two differ: the stored default is index 0 and the current choice index 4, so a mark
    // that followed the choice would show up on "2 Min.".
    choose(4);
    const std::vector<std::string> titles = choose(-1);
    EXPECT_EQ(titles[0], "10 sec. (default)");
    EXPECT_EQ(titles[4], "2 Min.");
    EXPECT_EQ(page_->getCurrent(), 4);
}

// The editor remembers one page, the last it created. Each call makes a new view, so page_ from
// SetUp stops being updated once latest exists, and keeps index 3.
TEST_F(RecordTimePageTest, OnlyTheLatestPageFollowsTheEffectAndOnlyWhileOpen) {
    auto* latest = static_cast<CGlaciatebufferSize_Syspage*>(editor_->createAdditionalSysPageView(0));
    frameOf()->addView(latest);
    EXPECT_NE(latest, page_);
    EXPECT_EQ(editor_->getRecordTimePage(), latest);

    fx_->setRecordSize(2);
    EXPECT_EQ(latest->getCurrent(), 2);
    EXPECT_STREQ(latest->getCurrentText(), "30 sec.");
    EXPECT_EQ(page_->getCurrent(), 3) << "an older page is left alone";

    // Closes the editor as far as the effect's calls go, while the views stay alive to be looked
    // at. The effect itself still takes size 1.
    editor_->clearOpened();
    fx_->setRecordSize(1);
    EXPECT_EQ(latest->getCurrent(), 2) << "a closed editor's page is not touched";
    editor_->editorOpened();
    // Index 1, set while the editor was closed, must have arrived by now. The check follows both
    // the reopening and the rate change, so it does not tell which of them brought it.
    fx_->setSampleRate(48000.0f);
    EXPECT_EQ(latest->getCurrent(), 1);
}

TEST_F(GlaciateEditorTest, StopButtonHoldsFreezeOnALeftClickAndTogglesOnARightClick) {
    CFXGlaciate& fx = newEffect();
    CFXGlaciateEditor* editor = openEditor(fx);
    Glaciate::CStopButton* stop = editor->getStopButton();
    CPoint p = stop->getViewSize().getCenter();
    // Two values for each click, because a right click already changes the parameter on the press
    // while a left click changes it again on the release.
    struct Click {
        Velum::CMouseButtons buttons;
        float whilePressed;
        float afterRelease;
    };
    // The state carries over from row to row, so the order counts. Left gives 1 and falls back to
    // 0; right latches 1, the next right clears it, a third latches it again. The last left click
    // starts from that latched 1 and still ends at 0, so holding also ends a latch.
    const Click clicks[] = {
        {Velum::kLButton, 1.0f, 0.0f}, {Velum::kRButton, 1.0f, 1.0f}, {Velum::kRButton, 0.0f, 0.0f},
        {Velum::kRButton, 1.0f, 1.0f}, {Velum::kLButton, 1.0f, 0.0f},
    };
    for (size_t i = 0; i < std::size(clicks); ++i) {
        stop->onMouseDown(p, clicks[i].buttons);
        EXPECT_EQ(value(fx, Glaciate::kFreeze), clicks[i].whilePressed) << "click " << i;
        stop->onMouseUp(p, clicks[i].buttons);
        EXPECT_EQ(value(fx, Glaciate::kFreeze), clicks[i].afterRelease) << "click " << i;
    }
}

TEST_F(GlaciateEditorTest, PositionsReachTheDisplayOnlyWhileOpenCountedAt44100) {
    struct Case {
        float rate;
        int frames;
        int internal;
    };
    // The expected count is frames x 44100 / rate: 512 x 44100 / 88200 = 256, and 100 x 44100 /
    // 22050 = 200.
    for (const Case& c : {Case{44100.0f, 512, 512}, Case{88200.0f, 512, 256}, Case{22050.0f, 100, 200}}) {
        CFXGlaciate& fx = newEffect(c.rate, 4096);
        CFXGlaciateEditor* editor = editorOf(fx);
        set(fx, Glaciate::kTimeEnvMode, 0.0f);  // the Time page shows its curve editor
        Velum::CEnvelopeDisplay* curve = editor->getMainDisplay()->getCurveEditor(0);
        // A hidden curve editor gets no positions, so without this check a zero below could come
        // from the wrong mode instead of the closed editor.
        ASSERT_TRUE(curve->isVisible());
        Halyard::TransportInfo t;
        ASSERT_TRUE(runBlock(fx, t, c.frames));
        EXPECT_EQ(curve->getWriteIndex(), 0) << "closed editor, rate " << c.rate;

        // This calls createEditor a second time, while the checks go on with the first pointer;
        // they rely on the effect handing back the same editor.
        openEditor(fx);
        ASSERT_TRUE(runBlock(fx, t, c.frames));
        // Exactly one block's worth: the block run while the editor was closed is not caught up on
        // later.
        EXPECT_EQ(curve->getWriteIndex(), c.internal) << "rate " << c.rate;
        EXPECT_TRUE(editor->getMainDisplay()->applyPendingDirty());
    }
}

TEST_F(GlaciateEditorTest, RetriggerStepFlashesTheResetButtonOfAnOpenEditor) {
    CFXGlaciate& fx = newEffect();
    CFXGlaciateEditor* editor = openEditor(fx);
    // Fills the whole lane, so the result does not depend on which step the block falls on.
    for (int k = 0; k < 64; ++k) fx.sequencer().laneB[k] = 2;
    set(fx, Glaciate::kSeqOnOff, 1.0f);
    Halyard::TransportInfo t;
    t.playing = true;
    t.tempo = 120.0f;
    ASSERT_EQ(editor->getResetButton()->getFlashLevel(), 0);
    ASSERT_TRUE(runBlock(fx, t, 512));
    // Read right after the block, with no idle call in between that might let the flash fade from
    // its full 255.
    EXPECT_EQ(editor->getResetButton()->getFlashLevel(), 255);
}

class ActiveTabTest : public GlaciateEditorTest {
protected:
    // Copies the bytes at once, so that the result does not depend on how long the effect keeps
    // the memory behind the pointer, and chunks of several effects can be held side by side.
    static std::vector<uint8_t> chunkOf(CFXGlaciate& fx) {
        const void* data = nullptr;
        uint32_t size = 0;
        fx.getChunk(&data, &size);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // Parses the chunk on its own, without an effect. A missing entry sets *tab to -100, which is
    // no page, so a value from an earlier call cannot pass for a stored one.
    static bool hasActiveTab(const std::vector<uint8_t>& chunk, int32_t* tab) {
        CSettingStore store;
        store.parse(chunk.data(), int32_t(chunk.size()));
        *tab = store.hasEntry("ActiveTab") ? store.getInt("ActiveTab") : -100;
        return store.hasEntry("ActiveTab");
    }
};

TEST_F(ActiveTabTest, SelectedPageTravelsInTheChunkWithOrWithoutAnEditor) {
    CFXGlaciate& source = newEffect();
    int32_t tab = 0;
    ASSERT_TRUE(hasActiveTab(chunkOf(source), &tab)) << "no editor yet: the page an editor would open on";
    EXPECT_EQ(tab, 1);
    // Creating the editor is enough; the selected page gets into the chunk without the editor
    // being opened on a frame.
    editorOf(source)->getMainDisplay()->selectTab(5);
    const std::vector<uint8_t> chunk = chunkOf(source);
    ASSERT_TRUE(hasActiveTab(chunk, &tab));
    EXPECT_EQ(tab, 5);

    // Loaded before any editor exists: kept, written again, and the editor opens on it.
    CFXGlaciate& closed = newEffect();
    closed.setChunk(chunk.data(), int32_t(chunk.size()));
    // Shows that loading made no editor. It must ask editor(), since editorOf would create one and
    // spoil the case.
    ASSERT_EQ(closed.editor(), nullptr);
    ASSERT_TRUE(hasActiveTab(chunkOf(closed), &tab));
    EXPECT_EQ(tab, 5);
    EXPECT_EQ(editorOf(closed)->getMainDisplay()->getSelectedPage(), 5);

    CFXGlaciate& target = newEffect();
    CFXGlaciateEditor* editor = editorOf(target);
    // The other order: the editor exists already, so the load has to move it to page 5 at once.
    target.setChunk(chunk.data(), int32_t(chunk.size()));
    EXPECT_EQ(editor->getMainDisplay()->getSelectedPage(), 5);

    // A preset keeps the tab shown.
    editor->getMainDisplay()->selectTab(2);
    // The same chunk moved an editor to page 5 above; between these two calls its parameters load
    // but the tab stays at 2.
    target.beginPresetLoad();
    target.setChunk(chunk.data(), int32_t(chunk.size()));
    target.endPresetLoad();
    EXPECT_EQ(editor->getMainDisplay()->getSelectedPage(), 2);
}

TEST_F(ActiveTabTest, StoredTabsOutsideTheSevenPagesAreIgnored) {
    struct Case {
        int32_t stored;
        int32_t shown;
    };
    // Page 3 is selected before each load and is not among the stored values, so 3 afterwards
    // means the entry was ignored. 0 and 6 are the outermost valid pages, 7 and -1 their first
    // neighbours outside.
    for (const Case& c : {Case{0, 0}, Case{6, 6}, Case{9, 3}, Case{7, 3}, Case{-1, 3}, Case{INT32_MIN, 3}}) {
        CFXGlaciate& fx = newEffect();
        CFXGlaciateEditor* editor = editorOf(fx);
        editor->getMainDisplay()->selectTab(3);
        const void* own = nullptr;
        uint32_t ownSize = 0;
        fx.getChunk(&own, &ownSize);
        // Reuses the effect's own parameter block, so the chunk built below differs from a regular
        // one in its tab and a refusal can only concern that.
        const std::vector<uint8_t> block = qor_test::parameterBlockOf(
            std::vector<uint8_t>(static_cast<const uint8_t*>(own), static_cast<const uint8_t*>(own) + ownSize));
        CSettingStore store;
        store.addData("PP_DATA", block.data(), int32_t(block.size()));
        store.addInt("ActiveTab", c.stored);
        const uint8_t* blob = nullptr;
        int32_t size = 0;
        // blob is not freed here; store stays in scope until setChunk has read it.
        store.serialize(&blob, &size);
        fx.setChunk(blob, size);
        EXPECT_EQ(editor->getMainDisplay()->getSelectedPage(), c.shown) << "stored " << c.stored;
    }
}

}  // namespace
}  // namespace glaciate_view_test
