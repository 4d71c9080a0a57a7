// The Glaciate main display: pages and their visibility, the Mode listener, the tab
// strip's clicks, hover read-outs and hit test, and the play positions handed over
// from the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsp/CNPointEnvelope.h"
#include "effects/glaciate/editor/CEnvelopeDisplay.h"
#include "effects/glaciate/editor/CFreezStepEnvelope.h"
#include "effects/glaciate/editor/CModView.h"
#include "effects/glaciate/editor/CSideView.h"
#include "effects/glaciate/editor/CStepSequencer.h"
#include "tests/effects/glaciate/editor_fixture.h"
#include "tests/support/wait_for.h"

namespace glaciate_view_test {
namespace {

using Velum::CDisplayTopMenu;
using Velum::CMainDisplay;
using Velum::CPoint;
using Velum::CRect;

// The lock an envelope edit holds.
struct EditLock : DSP::CNPointEnvelope {
    // Naming the member through the derived struct gives access to it, while the pointer's type
    // still belongs to CNPointEnvelope. It can therefore be applied to the engine's own envelopes,
    // and no EditLock object is ever needed.
    static CCriticalSection DSP::CNPointEnvelope::*member() { return &EditLock::lock; }
};

class MainDisplayTest : public GlaciateEditorTest {
protected:
    // Opens the editor, since the effect passes nothing to a closed one, and then picks up the
    // display and its tab strip. All four pointers are borrowed.
    void SetUp() override {
        GlaciateEditorTest::SetUp();
        fx_ = &newEffect();
        editor_ = openEditor(*fx_);
        display_ = editor_->getMainDisplay();
        menu_ = display_->getTopMenu();
    }
    // Which page views show: "S" for the sequencer, then per envelope page
    // c(urve), s(teps), p(anel), m(odulation) or '-'.
    std::string shown() const {
        // Envelope e belongs to page e + 1, as page 0 is the sequencer. "- -spm ---- ---- ----
        // ---- ----" thus reads as page 1 with its step editor, panel and strip.
        std::string out = display_->getSequencer()->isVisible() ? "S" : "-";
        for (int e = 0; e < CMainDisplay::kEnvelopeCount; ++e) {
            out += ' ';
            out += display_->getCurveEditor(e)->isVisible() ? 'c' : '-';
            out += display_->getStepEditor(e)->isVisible() ? 's' : '-';
            out += display_->getSidePanel(e)->isVisible() ? 'p' : '-';
            out += display_->getModulationStrip(e)->isVisible() ? 'm' : '-';
        }
        return out;
    }
    // Calls the strip directly, past the frame's mouse handling, so the points are in the strip's
    // own coordinates, as getTabRect and getSwitchRect give them.
    void click(CPoint p) {
        EXPECT_EQ(menu_->onMouseDown(p, Velum::kLButton), Velum::kMouseEventHandled);
        menu_->onMouseUp(p, Velum::kLButton);
    }
    void hover(CPoint p) { menu_->onMouseMoved(p, 0); }
    CPoint tab(int i) const { return menu_->getTabRect(i).getCenter(); }
    // The front window is the one SetUp opened; the read-out text is kept by its frame.
    std::string readout() const { return windows_.front()->frame->readout; }

    Glaciate::CFXGlaciate* fx_ = nullptr;
    Glaciate::CFXGlaciateEditor* editor_ = nullptr;
    CMainDisplay* display_ = nullptr;
    CDisplayTopMenu* menu_ = nullptr;
};

TEST_F(MainDisplayTest, ChildrenAreStackedAndPlacedAsTheLayoutSays) {
    EXPECT_EQ(display_->getFrameRect(), CRect(0.5, 0.5, 419.5, 154.5));
    EXPECT_EQ(display_->getView(0), menu_);
    EXPECT_EQ(menu_->getViewSize(), CRect(0, 0, 417, 20));
    EXPECT_EQ(display_->getView(1), display_->getSequencer());
    EXPECT_EQ(display_->getSequencer()->getViewSize(), CRect(0, 18, 420, 155));
    // Per envelope: strip, curve editor, step editor, then the panel after its note-value menu.
    int64_t at = 2;
    for (int e = 0; e < CMainDisplay::kEnvelopeCount; ++e) {
        // The curve editor's height: for envelopes 0 and 1 it reaches 18 + 137 = 155, the
        // display's lower edge, for the others 18 + 107 = 125, where the modulation strip begins.
        const double J = e < 2 ? 137 : 107;
        EXPECT_EQ(display_->getView(at++), display_->getModulationStrip(e)) << e;
        EXPECT_EQ(display_->getModulationStrip(e)->getViewSize(), CRect(0, 125, 420, 155)) << e;
        EXPECT_EQ(display_->getView(at++), display_->getCurveEditor(e)) << e;
        EXPECT_EQ(display_->getCurveEditor(e)->getViewSize(), CRect(0, 18, 335, 18 + J)) << e;
        EXPECT_EQ(display_->getView(at++), display_->getStepEditor(e)) << e;
        EXPECT_EQ(display_->getStepEditor(e)->getViewSize().left, 2) << e;
        EXPECT_EQ(display_->getStepEditor(e)->getViewSize().top, 19) << e;
        ++at;  // the panel's menu
        EXPECT_EQ(display_->getView(at++), display_->getSidePanel(e)) << e;
        EXPECT_EQ(display_->getSidePanel(e)->getViewSize(), CRect(336, 19, 420, 126)) << e;
    }
    // Two views and then five for each of six envelopes give 32, so an added child fails here even
    // if it comes last.
    EXPECT_EQ(display_->getNbViews(), at);
}

TEST_F(MainDisplayTest, OnlyTheTimePageShowsAfterConstructionWithItsStepEditor) {
    EXPECT_EQ(display_->getSelectedPage(), 1);
    EXPECT_EQ(menu_->getSelected(), 1);
    EXPECT_EQ(shown(), "- -spm ---- ---- ---- ---- ----");
}

TEST_F(MainDisplayTest, SelectingAPageShowsOnlyItsViewsAndIgnoresOtherValues) {
    display_->selectTab(0);
    EXPECT_EQ(shown(), "S ---- ---- ---- ---- ---- ----");
    EXPECT_EQ(menu_->getSelected(), 0);
    display_->selectTab(4);
    EXPECT_EQ(shown(), "- ---- ---- ---- -spm ---- ----");
    // 7 is the first value past the pages 0 to 6, while -1 and -2 are what findItem returns for
    // the switch and for empty space. None of them may move the display or the strip away from
    // page 4.
    for (int bad : {7, 9, -1, -2}) {
        display_->selectTab(bad);
        EXPECT_EQ(display_->getSelectedPage(), 4) << bad;
        EXPECT_EQ(menu_->getSelected(), 4) << bad;
    }
    EXPECT_EQ(shown(), "- ---- ---- ---- -spm ---- ----");
}

TEST_F(MainDisplayTest, ModeSwitchesTheEditorsOfTheSelectedPageOnly) {
    const std::string before = shown();
    // The Mode parameters of the five envelope pages not shown. Setting 0 means curves, but their
    // views have to stay hidden, so the picture must not change at all.
    for (int mode : {18, 25, 36, 47, 58}) {
        fx_->getParameter(mode)->setValue(0.0f);
        EXPECT_EQ(shown(), before) << "Mode " << mode << " of an unselected page";
    }
    fx_->getParameter(Glaciate::kTimeEnvMode)->setValue(0.0f);
    EXPECT_EQ(shown(), "- c-pm ---- ---- ---- ---- ----");
    // The pages switched to curves earlier show them when selected.
    display_->selectTab(3);
    // Page 3 is envelope 2, the third group. Its Mode went to 0 in the loop above while it was
    // hidden, and takes effect now.
    EXPECT_EQ(shown(), "- ---- ---- c-pm ---- ---- ----");
    fx_->getParameter(Glaciate::kMisc1Mode)->setValue(1.0f);
    EXPECT_EQ(shown(), "- ---- ---- -spm ---- ---- ----");
}

TEST_F(MainDisplayTest, TabClicksSelectPagesAndTheSwitchOnlyTogglesTheSequencer) {
    Halyard::ParameterProperty* onOff = fx_->getParameter(Glaciate::kSeqOnOff);
    // The switch spans 46.5 to 58.5 inside tab 0, whose centre is at 31.5. Clicking the tab's
    // centre therefore selects the page, and clicking here only toggles the parameter.
    click(menu_->getSwitchRect().getCenter());
    EXPECT_EQ(onOff->getValue(), 1.0f);
    EXPECT_TRUE(menu_->isSequencerOn());
    EXPECT_EQ(display_->getSelectedPage(), 1) << "the switch lies in tab 0 but does not select it";
    click(menu_->getSwitchRect().getCenter());
    EXPECT_EQ(onOff->getValue(), 0.0f);
    EXPECT_FALSE(menu_->isSequencerOn());

    // Starting from page 1, each click goes to a page other than the one shown, so none can pass
    // without a change.
    for (int i : {0, 6, 2, 1}) {
        click(tab(i));
        EXPECT_EQ(display_->getSelectedPage(), i);
        EXPECT_EQ(menu_->getSelected(), i);
    }
    onOff->setValue(1.0f);  // from the host
    EXPECT_TRUE(menu_->isSequencerOn());
}

TEST_F(MainDisplayTest, HitTestTakesEdgesAndTheSwitchFirst) {
    const CRect s = menu_->getSwitchRect();
    const CRect t0 = menu_->getTabRect(0), t1 = menu_->getTabRect(1);
    EXPECT_EQ(t0, CRect(3.5, 3.5, 59.5, 16.5));
    EXPECT_EQ(t1, CRect(62.5, 3.5, 118.5, 16.5));
    EXPECT_EQ(s, CRect(46.5, 4.5, 58.5, 16.5));
    struct Case {
        CPoint p;
        int item;
    };
    // Edges belong to their item: both corners of the switch give -1, and half a pixel left of it
    // is tab 0 again. The gap between tabs, 59.5 to 62.5, gives -2, as does y = 17, just below tab
    // 1. The switch lies wholly inside tab 0, so it has to be tested first.
    for (const Case& c :
         {Case{s.getTopLeft(), -1}, Case{CPoint(s.right, s.bottom), -1}, Case{CPoint(s.left - 0.5, s.top), 0},
          Case{t0.getTopLeft(), 0}, Case{CPoint(t0.right + 1, 10), -2}, Case{CPoint(t1.left, t1.bottom), 1},
          Case{CPoint(t1.left, t1.bottom + 0.5), -2}, Case{menu_->getTabRect(6).getCenter(), 6}})
        EXPECT_EQ(menu_->findItem(c.p), c.item) << c.p.x << ", " << c.p.y;
}

TEST_F(MainDisplayTest, HoverShowsTheTabOrSwitchTextAndLeavingClearsIt) {
    hover(tab(5));
    EXPECT_EQ(readout(), "Misc Envelope 3");
    hover(tab(6));
    EXPECT_EQ(readout(), "Misc Envelope 4");
    hover(tab(0));
    EXPECT_EQ(readout(), "Sequencer");
    // Moves from tab 0 to the switch within it, so the text must change although the pointer never
    // left the tab's rectangle.
    hover(menu_->getSwitchRect().getCenter());
    char expected[Halyard::kDisplayTextSize] = {};
    Halyard::ParameterProperty* onOff = fx_->getParameter(Glaciate::kSeqOnOff);
    onOff->formatValue(onOff->getValue(), expected, 3);
    EXPECT_EQ(readout(), expected);
    // Without this, an empty read-out would match a formatter that wrote nothing.
    EXPECT_FALSE(readout().empty());
    CPoint away(0, 0);
    menu_->onMouseExited(away, 0);
    EXPECT_EQ(readout(), "");
    EXPECT_EQ(menu_->getHover(), CDisplayTopMenu::kNothing);
}

TEST_F(MainDisplayTest, PositionsCrossAsFlagsAndTheDelayHoldsTheLatency) {
    fx_->getParameter(Glaciate::kTimeEnvMode)->setValue(0.0f);
    Velum::CEnvelopeDisplay* curve = display_->getCurveEditor(0);
    Velum::CFrame* frame = frameOf();
    // Takes up what SetUp and the mode change left pending, so that the counts below show the
    // effect of updatePositions alone.
    display_->applyPendingDirty();
    frame->idle();

    Velum::CDirtyRectHelper before;
    frame->copyPendingRects(before);
    display_->updatePositions(100);
    Velum::CDirtyRectHelper after;
    frame->copyPendingRects(after);
    // The new position is recorded only as a flag. The frame's dirty list belongs to the user
    // interface, and applyPendingDirty carries the flag over to it.
    EXPECT_EQ(after.getCount(), before.getCount()) << "the audio thread leaves the frame's list alone";
    EXPECT_EQ(curve->getWriteIndex(), 100);
    EXPECT_EQ(display_->getCurveEditor(1)->getWriteIndex(), 0) << "hidden editors get nothing";

    EXPECT_TRUE(display_->applyPendingDirty());
    Velum::CDirtyRectHelper marked;
    frame->copyPendingRects(marked);
    EXPECT_GT(marked.getCount(), after.getCount());
    // The first call used up the flag, so a second one without new positions finds nothing to do.
    EXPECT_FALSE(display_->applyPendingDirty());

    display_->updatePositions(0);
    EXPECT_EQ(curve->getWriteIndex(), 100);
    // The write index wraps at the delay's length, so a full length brings it from 100 back to
    // 100; the zero frames before it must not move it either.
    display_->updatePositions(Velum::CEnvelopeDisplay::kPositionDelayLength);
    EXPECT_EQ(curve->getWriteIndex(), 100) << "the delay is one latency long";

    // Shown again after another page: the delay starts over.
    display_->selectTab(2);
    display_->selectTab(1);
    EXPECT_EQ(curve->getWriteIndex(), 0);
}

TEST_F(MainDisplayTest, PositionsDoNotWaitForAnEnvelopeEdit) {
    fx_->getParameter(Glaciate::kTimeEnvMode)->setValue(0.0f);
    // The lock of envelope 0, the very one the visible curve editor shows; holding another
    // envelope's lock would prove nothing.
    CCriticalSection& lock = fx_->engine()->getEnvelope(0)->*EditLock::member();
    std::atomic<bool> held{false}, done{false}, released{false};
    std::thread editor([&] {
        lock.enter();
        // Set only after the lock is taken, so the test thread cannot call updatePositions while
        // the lock is still free.
        held = true;
        // Held until the caller is back; a caller that waits for the lock gets
        // it after five seconds, and the check below shows it waited.
        qor_test::waitForFlag(done);
        // Set before leaving the lock. A caller that had waited for the lock would then always
        // find released true, and the check could not miss it.
        released = true;
        lock.leave();
    });
    while (!held) std::this_thread::yield();
    display_->updatePositions(10);
    // Has to be read before done is set, because from then on the other thread may release at any
    // time.
    const bool returnedWhileHeld = !released;
    done = true;
    editor.join();
    EXPECT_TRUE(returnedWhileHeld) << "the positions waited for the edit lock";
    // The positions must also have arrived: skipping the update because the lock was busy would
    // leave the index at 0.
    EXPECT_EQ(display_->getCurveEditor(0)->getWriteIndex(), 10);
}

}  // namespace
}  // namespace glaciate_view_test
