// The editor over a real effect: its layout, the page kept across chunk and
// preset loads, the time-offset steps that follow the envelope sizes, the Play
// switch, the feed of the page on screen, copies that outlive their original
// and host changes, chunk loads and resets on another thread while the frame draws.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "effects/sweepline/CSweeplineEQDisplay.h"
#include "effects/sweepline/CEnvelopeDisplay.h"
#include "effects/sweepline/CFXSweeplineEditor.h"
#include "effects/sweepline/CModPageListView.h"
#include "effects/sweepline/CSweeplineLFOShapeView.h"
#include "effects/shared/CFFTRenderer.h"
#include "effects/sweepline/SweeplineWidgets.h"
#include "halyard/CSettingStore.h"
#include "sweepline_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "win32/menu.h"

namespace sweepline_test {
namespace {

using Velum::CView;
using Velum::CViewContainer;

// The frame has the size of the editor, which open() places at 0, 0, so mouse positions in the
// tests are editor coordinates.
struct Window : editor_test::EditorWindow<> {
    Window() : editor_test::EditorWindow<>(CRect(0, 0, 700, 448)) {}
};

// Returns a copy, because tests keep a chunk while the effect goes on to save and load others.
std::vector<uint8_t> chunkOf(CFXSweepline& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// The chunk with one integer entry replaced, or removed when value is empty.
std::vector<uint8_t> withInt(const std::vector<uint8_t>& base, const char* name, std::optional<int32_t> value) {
    // The old entry is skipped and the new value goes in at the end, so an entry can change its
    // place. ACTIVE_DISPLAY is written last by the effect anyway.
    CSettingStore in, out;
    EXPECT_TRUE(in.parse(base.data(), int32_t(base.size())));
    for (int32_t i = 0; i < in.getEntryCount(); ++i) {
        if (std::strcmp(in.getEntryName(i), name) == 0) continue;
        const uint8_t* data = nullptr;
        int32_t length = 0;
        in.getEntryData(i, &data, &length);
        out.addData(in.getEntryName(i), data, length);
    }
    if (value) out.addInt(name, *value);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    out.serialize(&blob, &size);
    return {blob, blob + size};
}

// Holds an effect with its editor, and a window once open() is called. Tests that do not call
// open() work on an editor outside any frame.
class EditorTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        qor_test::HomeTest::SetUp();
        // The pictures are served before createEditor runs, so they are there for the controls it
        // builds. NormalDial.png is 43 wide and 43 * 65 = 2795 high.
        served_.emplace();
        for (const editor_test::Picture& p :
             {editor_test::Picture{"HorizDip.png", 16, 44}, {"NormalDial.png", 43, 43 * 65}})
            shell_test::pictures()[p.name] = shell_test::pngBytes(home_.root() / p.name, p.width, p.height);
        target_->setSize(700, 448);
        fx = makeEffect();
        editor = static_cast<CFXSweeplineEditor*>(fx->createEditor());
    }
    // The window goes first, while the editor its frame may still hold exists. The effect follows,
    // then the drawing target and the pictures, and the base class last, in reverse of the set-up.
    void TearDown() override {
        window_.reset();
        fx.reset();
        target_->forget();
        served_.reset();
        qor_test::HomeTest::TearDown();
    }
    // The frame and the effect both hold the editor while the window is open, so remember() takes
    // a further reference. editorOpened() comes last, when the view is already in the frame.
    void open() {
        window_.emplace();
        editor->setViewSize(CRect(0, 0, 700, 448), false);
        window_->frame->addView(editor);
        editor->remember();
        editor->editorOpened();
    }
    // A chunk load on the test's thread, then the idle that applies whatever it handed over.
    void load(const std::vector<uint8_t>& chunk) {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run.
        ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
        editor->idle();
    }
    // The same from a host thread other than the editor's, without the idle.
    void loadElsewhere(const std::vector<uint8_t>& chunk) {
        bool loaded = false;
        // The join makes the load complete before the result is read, so the tests see a finished
        // load whose views have not been updated yet.
        std::thread([&] { loaded = fx->setChunk(chunk.data(), int32_t(chunk.size())); }).join();
        ASSERT_TRUE(loaded);
    }
    void close() {
        editor->setVisible(true);
        editor->clearOpened();
        // The false leaves the reference taken in open() in place, which is why reopen() can add
        // the same view without another remember().
        window_->frame->removeView(editor, false);
    }
    void reopen() {
        window_->frame->addView(editor);
        editor->editorOpened();
    }
    // The index follows the order in which the container got its views. A view of another class
    // gives null, so the lookup checks the class as well.
    template <class View>
    View* child(CViewContainer* container, int64_t i) {
        return dynamic_cast<View*>(container->getView(i));
    }
    CSweeplineButton* playSwitch() { return child<CSweeplineButton>(editor, 1); }

    std::optional<shell_test::ServedPictures> served_;
    // Created with one reference, which TearDown gives back with forget(). Tests draw into it
    // without needing the window.
    Velum::CBitmap* target_ = new Velum::CBitmap();
    std::unique_ptr<CFXSweepline> fx;
    // Made by the effect through createEditor, so the fixture does not release it by itself.
    CFXSweeplineEditor* editor = nullptr;
    std::optional<Window> window_;
};

TEST_F(EditorTest, ViewsStandWhereTheLayoutPutsThem) {
    EXPECT_EQ(editor->getPageSwitch()->getViewSize(), CRect(140, 94, 410, 112));
    EXPECT_EQ(editor->getPageSwitch()->getTabCount(), 5);
    EXPECT_EQ(playSwitch()->getViewSize(), CRect(438, 94, 476, 112));
    EXPECT_EQ(editor->getTimeOffsetDial()->getViewSize(), CRect(481, 94, 559, 114));
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(editor->getPage(i)->getViewSize(), CRect(141, 114, 557, 326));

    // Views in a page are placed relative to the page, whose corner is at 141, 114. The size menu
    // at 312, 190 therefore stands at 453, 304 in the editor.
    CViewContainer* env = editor->getPage(1);
    EXPECT_EQ(editor->getEnvelopeDisplay(1)->getViewSize(), CRect(0, 0, 416, 162));
    EXPECT_EQ(child<CSweeplineDial>(env, 3)->getViewSize(), CRect(208, 165, 302, 187));
    EXPECT_EQ(child<CSweeplineDial>(env, 4)->getViewSize(), CRect(0, 190, 94, 212));
    EXPECT_EQ(child<CSweeplineButton>(env, 7)->getInfo().description, "Envelope 2 PingPong Mode");
    EXPECT_EQ(editor->getSizeMenu(1)->getViewSize(), CRect(312, 190, 416, 212));
    EXPECT_EQ(editor->getSizeMenu(1)->getTag(), Velum::viewTag("ELn2"));

    CViewContainer* eq = editor->getPage(CFXSweeplineEditor::kPageEQ);
    EXPECT_EQ(editor->getEQDisplay()->getViewSize(), CRect(0.5, 0.5, 416.5, 189.5));
    EXPECT_EQ(child<CSweeplineButton>(eq, 1)->getViewSize(), CRect(1, 193, 51, 209));
    EXPECT_EQ(child<CSweeplineButton>(eq, 2)->getViewSize(), CRect(53, 193, 103, 209));
    EXPECT_EQ(child<CSweeplineButton>(eq, 3)->getViewSize(), CRect(365, 193, 415, 209));

    // The LFO page: twelve text fields and sliders, then the shape view and its dials.
    CViewContainer* lfo = editor->getPage(CFXSweeplineEditor::kPageLFO2);
    // The expected width is worked out in float: 0.32 * 406 - 5 = 124.92. The height below is 202
    // / 11 - 1.25, about 17.114. Float rounding is why the decimal figures are compared with a
    // tolerance.
    const float width = 0.32f * 406.0f - 5.0f;
    const float height = float(202.0 / 11.0 - 1.25);
    auto* slider = child<CSweeplineSlider>(lfo, 1);
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(float(slider->getViewSize().getWidth()), width);
    EXPECT_NEAR(slider->getViewSize().getWidth(), 124.92, 1e-5);
    EXPECT_EQ(float(slider->getViewSize().getHeight()), height);
    EXPECT_NEAR(height, 17.114, 5e-4);
    EXPECT_EQ(slider->getParameter(), fx->getParameter(kLFO2ToLPCut));
    // Text fields and sliders alternate, so the slider of row 11 has index 2 * 11 + 1 = 23. The
    // rows follow each other without a gap, which puts its top at 5 + 11 * 17.114, about 193.25.
    auto* last = child<CSweeplineSlider>(lfo, 23);
    EXPECT_EQ(last->getInfo().name, "EQ2 Q");
    EXPECT_NEAR(last->getViewSize().top, 5 + 11 * double(height), 1e-9);
    // Positions that build on the float width miss their decimal figures by a little, so they are
    // compared within 1e-4. Rectangles of whole numbers are compared exactly.
    const auto near = [](const CRect& a, const CRect& b) {
        return std::abs(a.left - b.left) < 1e-4 && std::abs(a.top - b.top) < 1e-4 &&
               std::abs(a.right - b.right) < 1e-4 && std::abs(a.bottom - b.bottom) < 1e-4;
    };
    ASSERT_NE(child<CSweeplineLFOShapeView>(lfo, 24), nullptr);
    EXPECT_TRUE(near(lfo->getView(24)->getViewSize(), CRect(136.92, 6, 256.92, 89)));
    EXPECT_TRUE(near(lfo->getView(25)->getViewSize(), CRect(261.92, 10, 345.72, 32)));
    EXPECT_TRUE(near(lfo->getView(26)->getViewSize(), CRect(261.92, 37, 345.72, 59)));
    EXPECT_TRUE(near(lfo->getView(27)->getViewSize(), CRect(261.92, 64, 345.72, 86)));
    EXPECT_EQ(lfo->getView(28)->getViewSize(), CRect(379, 10, 415, 26));
    EXPECT_TRUE(near(lfo->getView(29)->getViewSize(), CRect(350.72, 37, 415.18154, 59)));
    EXPECT_TRUE(near(lfo->getView(30)->getViewSize(), CRect(345.72, 61, 377.72, 77)));
    auto* list = child<CModPageListView>(lfo, 31);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(near(list->getViewSize(), CRect(136.92, 95, 413, 210)));
    // Sizes alone would not show a page wired to the wrong LFO. The handler and the parameters of
    // the slider and the shape dial do.
    EXPECT_EQ(list->getMatrix()->getHandler(), fx->getModHandler(1));
    EXPECT_EQ(child<CSweeplineDial>(lfo, 25)->getParameter(), fx->getParameter(kLFO2Shape));

    EXPECT_TRUE(editor->isTypeOf("CFXSweeplineEditor") && editor->isTypeOf("CFXGenericEditor") &&
                editor->isTypeOf("CViewContainer") && editor->isTypeOf("CView"));
}

TEST_F(EditorTest, HostChunksChooseThePageAndPresetsKeepIt) {
    const std::vector<uint8_t> base = chunkOf(*fx);
    load(withInt(base, "ACTIVE_DISPLAY", 3));
    EXPECT_EQ(editor->getActivePage(), 3);
    EXPECT_TRUE(editor->getPage(3)->isVisible());
    EXPECT_FALSE(editor->getPage(0)->isVisible());
    EXPECT_EQ(editor->getPageSwitch()->getSelected(), 3);
    // There are five pages, 0 to 4. A number outside them leaves the page as it is, unlike a
    // missing entry, which selects page 0 further down.
    for (int32_t ignored : {7, -1}) {
        load(withInt(base, "ACTIVE_DISPLAY", ignored));
        EXPECT_EQ(editor->getActivePage(), 3) << ignored;
    }
    // Between these two calls the chunk's page 1 is ignored, so browsing presets does not move the
    // user to another page.
    fx->beginPresetLoad();
    load(withInt(base, "ACTIVE_DISPLAY", 1));
    fx->endPresetLoad();
    EXPECT_EQ(editor->getActivePage(), 3);
    load(withInt(base, "ACTIVE_DISPLAY", std::nullopt));
    EXPECT_EQ(editor->getActivePage(), 0);
    EXPECT_EQ(editor->getPageSwitch()->getTab(0)->isOn(), true);

    // From another thread the page is chunk state at once; the views follow at the idle.
    loadElsewhere(withInt(base, "ACTIVE_DISPLAY", 2));
    // The page number has changed already while page 0 is still the visible one and its tab still
    // selected. Views belong to the GUI thread, so they wait for idle().
    EXPECT_EQ(editor->getActivePage(), 2);
    EXPECT_FALSE(editor->getPage(2)->isVisible());
    EXPECT_EQ(editor->getPageSwitch()->getSelected(), 0);
    editor->idle();
    EXPECT_TRUE(editor->getPage(2)->isVisible());
    EXPECT_FALSE(editor->getPage(0)->isVisible());
    EXPECT_EQ(editor->getPageSwitch()->getSelected(), 2);
    // Asked for while closed, it is on screen when the editor opens.
    loadElsewhere(withInt(base, "ACTIVE_DISPLAY", 1));
    // No idle() runs between the load and the check, so opening the editor has to apply the
    // waiting page itself.
    open();
    EXPECT_TRUE(editor->getPage(1)->isVisible());
    EXPECT_EQ(editor->getShownPage(), 1);

    // The page is chunk state too.
    editor->setActivePage(4);
    CSettingStore store;
    const std::vector<uint8_t> saved = chunkOf(*fx);
    ASSERT_TRUE(store.parse(saved.data(), int32_t(saved.size())));
    EXPECT_EQ(store.getInt("ACTIVE_DISPLAY"), 4);
}

TEST_F(EditorTest, TabsSwitchPagesAndTheFeedServesOnlyThePageOnScreen) {
    open();
    // Each of the five tabs is 270 / 5 = 54 wide, so 140 + 2.5 * 54 = 275 is the middle of the
    // third one, page 2.
    CPoint eqTab(140 + 2.5 * double(float(270.0 / 5.0)), 100);
    window_->frame->onMouseDown(eqTab, Velum::kLButton);
    window_->frame->onMouseUp(eqTab, Velum::kLButton);
    EXPECT_EQ(editor->getActivePage(), CFXSweeplineEditor::kPageEQ);
    EXPECT_EQ(editor->getShownPage(), CFXSweeplineEditor::kPageEQ);
    // Hiding and showing the editor again shows only the chosen page.
    editor->setVisible(false);
    // Hiding the editor leaves no page shown, yet the active page is remembered. Showing it again
    // must not make the other four pages visible along with it.
    EXPECT_EQ(editor->getShownPage(), -1);
    editor->setVisible(true);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(editor->getPage(i)->isVisible(), i == 2) << i;
    EXPECT_TRUE(editor->getEQDisplay()->isVisibleInParent());
    EXPECT_FALSE(editor->getEnvelopeDisplay(0)->isVisibleInParent());
    // Page 5 is one past the last and is ignored.
    editor->setActivePage(5);
    EXPECT_EQ(editor->getActivePage(), CFXSweeplineEditor::kPageEQ);
}

TEST_F(EditorTest, OnlyTheEQPageOnScreenTakesTheProcessedBlocks) {
    open();
    Velum::CFFTRenderer* analyser = editor->getEQDisplay()->getAnalyser();
    ASSERT_NE(analyser, nullptr);
    Stereo block(512, 0.25f);
    StereoBuffers out{block.l.data(), block.r.data()};
    CEnvelopeDisplay* envelope = editor->getEnvelopeDisplay(0);
    Velum::CDrawContext* context = target_->getDrawContext();
    // The segment before any position has been read serves as the mark for a display that was not
    // fed.
    const int32_t unread = envelope->getPlaySegment();
    editor->setActivePage(CFXSweeplineEditor::kPageLFO1);
    // Eight blocks of 512 are 4096 frames. The same amount makes a frame pending at the end of
    // this part, so an empty analyser here means that the blocks were not taken.
    for (int i = 0; i < 8; ++i) editor->feedDisplays(out, 512);
    EXPECT_EQ(analyser->getFillPosition(), 0);
    EXPECT_FALSE(analyser->isFramePending());
    envelope->draw(context);
    EXPECT_EQ(envelope->getPlaySegment(), unread);
    // On screen, the envelope page reads the model's play position.
    editor->setActivePage(CFXSweeplineEditor::kPageEnvelope1);
    fx->getEnvelope(0)->setPosition(1.5f);
    editor->feedDisplays(out, 512);
    envelope->draw(context);
    int segment = -1;
    float fraction = 0.0f;
    // The expected segment comes from the model. The check against the unread mark below keeps the
    // comparison from passing when the display took nothing.
    ASSERT_TRUE(fx->getEnvelope(0)->tryGetPosition(&segment, &fraction));
    EXPECT_EQ(envelope->getPlaySegment(), segment);
    EXPECT_NE(segment, unread);
    editor->setActivePage(CFXSweeplineEditor::kPageEQ);
    // The EQ page is still the active one here, but with the editor hidden it must not collect
    // blocks.
    editor->setVisible(false);
    for (int i = 0; i < 8; ++i) editor->feedDisplays(out, 512);
    EXPECT_FALSE(analyser->isFramePending());
    editor->setVisible(true);
    for (int i = 0; i < 8; ++i) editor->feedDisplays(out, 512);
    EXPECT_TRUE(analyser->isFramePending());

    // The EQ buttons reset and flip both bands.
    fx->getParameter(kEQ1Gain)->setValue(6.0f);
    // The point is 78, 200 inside the page, within the second button at 53 to 103. The reset click
    // at 26, 200 falls into the first, at 1 to 51.
    CPoint flip(141 + 78, 114 + 200);
    window_->frame->onMouseDown(flip, Velum::kLButton);
    window_->frame->onMouseUp(flip, Velum::kLButton);
    EXPECT_EQ(fx->getParameter(kEQ1Gain)->getValue(), -6.0f);
    CPoint reset(141 + 26, 114 + 200);
    window_->frame->onMouseDown(reset, Velum::kLButton);
    window_->frame->onMouseUp(reset, Velum::kLButton);
    EXPECT_EQ(fx->getParameter(kEQ1Gain)->getValue(), fx->getParameter(kEQ1Gain)->getDefault());

    editor->setSampleRate(96000.0f);
    EXPECT_EQ(analyser->sampleRate.load(), 96000.0f);
}

TEST_F(EditorTest, TimeOffsetStepsFollowTheEnvelopeSizes) {
    EXPECT_STREQ(editor->getSizeMenu(0)->getCurrent()->getTitle(), "1 Bar");
    EXPECT_EQ(fx->getParameter(kTimeOffset)->getMax(), 8.0f);
    EXPECT_EQ(editor->getTimeOffsetDial()->getStepCount(), 17);
    open();
    struct Case {
        int32_t position;
        int32_t steps;
    };
    // The display's length is (steps - 1) / 4, so 129, 33 and 17 steps give 32, 8 and 4. The last
    // case returns to position 4, where the menu started.
    for (const Case c : {Case{7, 129}, Case{5, 33}, Case{4, 17}}) {
        // The choice is scripted before the click, because the menu opens and takes its answer
        // while the click is handled.
        qor_platform::scriptMenuChoice(UINT(c.position));
        CPoint at(141 + 380, 114 + 200);
        window_->frame->onMouseDown(at, Velum::kLButton);
        window_->frame->onMouseUp(at, Velum::kLButton);
        EXPECT_EQ(fx->getParameter(kEnv1Length)->getValue(), float(c.position));
        EXPECT_EQ(editor->getTimeOffsetDial()->getStepCount(), c.steps) << c.position;
        EXPECT_FLOAT_EQ(editor->getEnvelopeDisplay(0)->getLength(), float(c.steps - 1) / 4.0f);
    }
    EXPECT_STREQ(editor->getSizeMenu(0)->getCurrent()->getTitle(), "1 Bar");
    // A host change of the length selects the menu entry.
    fx->getParameter(kEnv2Length)->setValue(7.0f);
    EXPECT_EQ(editor->getSizeMenu(1)->getCurrentIndex(), 7);
    // Envelope 1 is back at position 4, which gave 17 steps, so the 129 here comes from envelope
    // 2.
    EXPECT_EQ(editor->getTimeOffsetDial()->getStepCount(), 129);
}

// The Play parameter belongs to the editor: it has no host index and is missing from the effect's
// parameter list. It therefore has to be brought in line with the effect after a load or a direct
// change.
TEST_F(EditorTest, PlaySwitchIsEditorStateThatFollowsTheEffect) {
    ParameterProperty* play = editor->getPlayParameter();
    EXPECT_STREQ(play->getId(), "PLAY");
    EXPECT_EQ(play->parameterCode, Velum::viewTag("PLAY"));
    EXPECT_EQ(play->hostIndex, -1);
    EXPECT_EQ(playSwitch()->getParameter(), play);
    EXPECT_TRUE(play->getBoolValue());  // the engine starts with independent play on
    open();
    // The middle of the switch, which spans 438 to 476 and 94 to 112. The switch starts on, so
    // three clicks give off, on and off.
    CPoint at(457, 103);
    for (const bool expected : {false, true, false}) {
        window_->frame->onMouseDown(at, Velum::kLButton);
        window_->frame->onMouseUp(at, Velum::kLButton);
        EXPECT_EQ(fx->isIndependentPlay(), expected);
        EXPECT_EQ(playSwitch()->isOn(), expected);
    }
    for (int32_t i = 0; i < fx->getPropertyManager()->getParameterCount(); ++i)
        EXPECT_NE(fx->getPropertyManager()->getParameter(i), play);

    // A host chunk with independent play on shows the switch on.
    fx->setIndependentPlay(true);
    const std::vector<uint8_t> on = chunkOf(*fx);
    fx->setIndependentPlay(false);
    // setIndependentPlay changes the effect directly, so the editor is told to read it again. The
    // switch is then off before the load that has to turn it on.
    editor->refreshFromEffect();
    EXPECT_FALSE(playSwitch()->isOn());
    load(on);
    EXPECT_TRUE(fx->isIndependentPlay());
    EXPECT_TRUE(play->getBoolValue());
    EXPECT_TRUE(playSwitch()->isOn());
}

TEST_F(EditorTest, ACopyHasViewsOfItsOwnAndOutlivesItsOriginal) {
    auto* original = new CFXSweeplineEditor(fx.get());
    original->setActivePage(3);
    auto* copy = static_cast<CFXSweeplineEditor*>(original->newCopy());
    // The original goes before the copy is used, so a pointer or listener still tied to its views
    // would show in the steps below.
    original->forget();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getActivePage(), 3);
    // Compares by address among the direct children, which proves that the copy's accessors name
    // views in its own tree.
    const auto holds = [](CViewContainer* container, CView* view) {
        for (int64_t i = 0; i < container->getNbViews(); ++i)
            if (container->getView(i) == view) return true;
        return false;
    };
    EXPECT_TRUE(holds(copy, copy->getPageSwitch()));
    EXPECT_TRUE(holds(copy, copy->getPage(0)));
    EXPECT_TRUE(holds(copy->getPage(0), copy->getSizeMenu(0)));
    copy->setActivePage(1);
    EXPECT_TRUE(copy->getPage(1)->isVisible());
    EXPECT_FALSE(copy->getPage(3)->isVisible());
    EXPECT_EQ(copy->getPageSwitch()->getSelected(), 1);
    // The change has to reach the copy's own menu and dial although the editor it was copied from
    // is gone.
    fx->getParameter(kEnv1Length)->setValue(7.0f);
    EXPECT_EQ(copy->getSizeMenu(0)->getCurrentIndex(), 7);
    EXPECT_EQ(copy->getTimeOffsetDial()->getStepCount(), 129);
    copy->refreshFromEffect();
    Velum::CDrawContext* context = target_->getDrawContext();
    copy->draw(context);
    copy->forget();
}

TEST_F(EditorTest, HostChangesOnAnotherThreadWhileTheFrameDraws) {
    open();
    editor->setActivePage(CFXSweeplineEditor::kPageLFO1);
    std::atomic<bool> stop{false};
    // The thread uses the test's locals by reference, so it must be joined before they end. Input
    // and output share their buffers, so the blocks are processed in place.
    std::thread host([&] {
        std::vector<float> l(512, 0.1f), r(512, -0.1f);
        StereoBuffers in{l.data(), r.data()}, out{l.data(), r.data()};
        for (int i = 0; !stop.load(); ++i) {
            fx->getParameter(kEnv1Length)->setValue(float(i % 11));
            fx->getParameter(kLFO1Sync)->setValue(float(i % 2));
            fx->getParameter(kLFO1ToPan)->setNormalized(float(i % 100) / 100.0f);
            fx->process(in, out, nullptr, 512);
        }
    });
    Velum::CDrawContext* context = target_->getDrawContext();
    for (int i = 0; i < 40; ++i) {
        window_->frame->idle();
        editor->setActivePage(i % 5);
        context->clear();
        editor->draw(context);
    }
    stop = true;
    host.join();
    window_->frame->idle();
    // Compared after the join and one more idle, when the host can no longer change the length and
    // the menu has had its turn to follow.
    EXPECT_EQ(editor->getSizeMenu(0)->getCurrentIndex(), int32_t(fx->getParameter(kEnv1Length)->getValue()));
}

// Chunk loads, default presets and blocks on a host thread while the GUI thread
// idles, draws, closes and opens the editor: the views change only at its idle.
TEST_F(EditorTest, HostChunksAndResetsOnAnotherThreadWhileTheEditorDrawsAndCloses) {
    const std::vector<uint8_t> base = withInt(chunkOf(*fx), "ACTIVE_DISPLAY", 0);
    fx->getParameter(kEnv1Length)->setValue(7.0f);
    fx->setIndependentPlay(false);
    libFX::libFXPingPongEnvelope* model = fx->getEnvelope(0);
    // Both points go in at index 0, the later one first, so the times end up in rising order: 125,
    // 250, then the default point.
    model->insertPoint(0, EnvelopePoint(250.0, 0.5f, 0.0f));
    model->insertPoint(0, EnvelopePoint(125.0, 0.25f, 0.0f));
    const std::vector<uint8_t> other = withInt(chunkOf(*fx), "ACTIVE_DISPLAY", 3);
    // Puts the default state back, so the host thread starts from the first of the two chunks.
    load(base);
    open();

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread host([&] {
        std::vector<float> l(512, 0.1f), r(512, -0.1f);
        StereoBuffers in{l.data(), r.data()}, out{l.data(), r.data()};
        for (int i = 0; !stop.load(); ++i) {
            const std::vector<uint8_t>& chunk = i % 2 ? other : base;
            EXPECT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
            fx->process(in, out, nullptr, 512);
            if (i % 3 == 2) fx->loadDefaultPreset();
            fx->process(in, out, nullptr, 512);
            rounds.fetch_add(1);
        }
    });
    Velum::CDrawContext* context = target_->getDrawContext();
    // Runs at least 80 passes and goes on until the host has done 30 rounds, so a slow host thread
    // still overlaps with the drawing.
    for (int i = 0; i < 80 || rounds.load() < 30; ++i) {
        editor->idle();
        window_->frame->idle();
        context->clear();
        editor->draw(context);
        // Closing after pass 4 and opening after pass 6 of each ten leaves passes in between that
        // idle and draw the editor while it is out of the frame.
        if (i % 10 == 4) close();
        if (i % 10 == 6) reopen();
    }
    stop = true;
    host.join();

    // The last load from elsewhere shows once the GUI thread idles.
    loadElsewhere(other);
    EXPECT_EQ(editor->getActivePage(), 3);
    editor->idle();
    window_->frame->idle();
    EXPECT_TRUE(editor->getPage(3)->isVisible());
    EXPECT_EQ(editor->getPageSwitch()->getSelected(), 3);
    EXPECT_EQ(editor->getSizeMenu(0)->getCurrentIndex(), 7);
    EXPECT_EQ(editor->getTimeOffsetDial()->getStepCount(), 129);
    EXPECT_FALSE(editor->getPlayParameter()->getBoolValue());
    // The display holds one point more than the model, so the three points of the model give four
    // here.
    EXPECT_EQ(editor->getEnvelopeDisplay(0)->getPoints().size(), size_t(model->getNumPoints()) + 1);
    EXPECT_EQ(model->getNumPoints(), 3);
    context->clear();
    editor->draw(context);
}

}  // namespace
}  // namespace sweepline_test
