// The Glaciate editor in the shell a plug-in object makes: the record-time page on
// the system page, the tab strip's read-outs in the shell's label, open and close,
// and audio blocks that reach the open editor without allocating.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "effects/glaciate/editor/CMainDisplay.h"
#include "halyard/IdleList.h"
#include "insertfx/CCreditsView.h"
#include "insertfx/CSysPage.h"
#include "velum/CDrawContext.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/support/allocation_counter.h"
#include "velum/CFrame.h"
#include "velum/CParamDisplay.h"
#include "velum/CTimerObject.h"

namespace {

using Glaciate::CFXGlaciate;
using Glaciate::CFXGlaciateEditor;
using Glaciate::CGlaciatebufferSize_Syspage;
using shell_test::pictures;
using Velum::CPoint;

// The editor in the shell a plug-in object makes, with the module's own hooks.
class GlaciateShellTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Registers a generated picture under its file name. The sizes are the test's own and need
        // not match the module's images: a dial frame is 40 px here.
        auto add = [&](const char* name, int w, int h) {
            pictures()[name] = shell_test::pngBytes(home_.root() / name, w, h);
        };
        add("StopButton.png", 110, 220);
        add("SegmentFont.png", 140, 24);
        add("DialFilmstrip.png", 40, 40 * 128);
        add("ButtonReset.png", 110, 147);
        setBackgroundWidth(700);
        // Shows that the module's own hooks are linked in; the credits test below expects this
        // same name in its line.
        ASSERT_STREQ(getPluginName(), "QOR Glaciate");
    }
    void TearDown() override {
        // Idle and timer clients go before the base class tears down, so that none left over from
        // an editor can run during or after it.
        Halyard::IdleList::stopAndClear();
        Velum::clearTimerClients(true);
        ShellTest::TearDown();
    }
};

TEST_F(GlaciateShellTest, OpenShellHoldsTheEditorAndItsRecordTimePageAndShowsItsReadouts) {
    CKeystone_HalyardPlugin plugin(&callback_);
    auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin.getEditor());
    ASSERT_NE(shell, nullptr);
    auto* fx = static_cast<CFXGlaciate*>(plugin.getEffect());
    EXPECT_EQ(fx->editor(), nullptr) << "nothing of the editor is made before the host asks for it";
    EXPECT_EQ(shell->getEffectEditor(), nullptr);
    // prepare() makes the editor without opening it, so the pointer can be checked before the
    // first open().
    ASSERT_TRUE(shell->prepare());
    CFXGlaciateEditor* editor = fx->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(shell->getEffectEditor(), editor);

    // The second round reopens the same editor after a close. The record-time page is asked for
    // again each time, not kept across close(), and must once more be a child of the system page.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(shell->open(host_));
        EXPECT_TRUE(editor->isOpened());
        CGlaciatebufferSize_Syspage* page = editor->getRecordTimePage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(shell->getSysPage()->isChild(page)) << "round " << round;
        fx->setRecordSize(4);
        EXPECT_STREQ(page->getCurrentText(), "2 Min.");
        // Back to 3, so that 4 is a change again in the second round and the text has to follow
        // it.
        fx->setRecordSize(3);

        Velum::CDisplayTopMenu* menu = editor->getMainDisplay()->getTopMenu();
        // Aiming at the centre of the tab's own rectangle keeps pixel positions out of the test.
        CPoint p = menu->getTabRect(5).getCenter();
        menu->onMouseMoved(p, 0);
        EXPECT_STREQ(shell->getReadoutLabel()->getText(), "Misc Envelope 3");
        CPoint away(0, 0);
        menu->onMouseExited(away, 0);
        shell->close();
        EXPECT_FALSE(editor->isOpened());
    }
}

TEST_F(GlaciateShellTest, CreditsLineNamesTheModuleAndTheHostFormat) {
    struct FormatCallback : Halyard::HalyardCallback {
        int32_t format = 0;
        int32_t getHostFormat() override { return format; }
    };
    const struct {
        int32_t format;
        const char* line;
    } cases[] = {{1, "Version: QOR Glaciate - 1.0.9 64bit VST2"},
                 {2, "Version: QOR Glaciate - 1.0.9 64bit VST3"},
                 {5, "Version: QOR Glaciate - 1.0.9 64bit AAX"}};
    for (const auto& c : cases) {
        // Declared before the plug-in, which holds its address, so it is destroyed after it.
        FormatCallback callback;
        callback.format = c.format;
        CKeystone_HalyardPlugin plugin(&callback);
        auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin.getEditor());
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(shell->open(host_));
        // The credits view is expected as the first child of the system page; the cast gives null
        // if another kind of view takes that place.
        auto* credits = dynamic_cast<Velum::CCreditsView*>(shell->getSysPage()->getView(0));
        ASSERT_NE(credits, nullptr);
        Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
        credits->draw(context);
        context->forget();
        EXPECT_EQ(credits->getVersionText(), c.line);
        shell->close();
    }
}

TEST_F(GlaciateShellTest, BlocksReachTheOpenEditorWithoutAllocatingOrTouchingTheFrame) {
    CKeystone_HalyardPlugin plugin(&callback_);
    auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin.getEditor());
    ASSERT_NE(shell, nullptr);
    auto* fx = static_cast<CFXGlaciate*>(plugin.getEffect());
    fx->setBlockSize(512);
    fx->setSampleRate(48000.0f);
    ASSERT_TRUE(shell->open(host_));
    CFXGlaciateEditor* editor = fx->editor();
    Velum::CMainDisplay* display = editor->getMainDisplay();
    // Every step is on, so the sequencer has an active step wherever the blocks fall in the
    // pattern.
    for (int k = 0; k < 64; ++k) fx->sequencer().laneB[k] = 2;
    fx->getParameter(Glaciate::kSeqOnOff)->setValue(1.0f);
    std::vector<float> inL(512, 0.1f), inR(512, -0.1f), outL(512), outR(512);
    const StereoBuffers in{inL.data(), inR.data()};
    StereoBuffers out{outL.data(), outR.data()};
    Halyard::TransportInfo t;
    t.playing = true;
    t.tempo = 120.0f;

    // Every page once, curves and steps both.
    for (int page = 0; page < Velum::CMainDisplay::kPageCount; ++page) {
        for (int mode : {0, 1}) {
            display->selectTab(page);
            for (int e = 0; e < Glaciate::kEnvelopeCount; ++e)
                fx->getParameter(Glaciate::envelopeRow(e, Glaciate::kEnvMode))->setValue(float(mode));
            // The first block after the sequencer starts writes Freeze, whose button redraws at once.
            fx->process(in, out, &t, 480);
            // The test moves the transport by hand, as a host would. Each pass runs 5 blocks of
            // 480 samples, 2400 in all, which is 50 ms at 48 kHz or a tenth of a beat at 120 BPM.
            t.samplePosition += 480;
            // The idle call comes after the mode change and the first block, so that redraws they
            // cause are not blamed on the measured blocks.
            shell->onIdle();
            Velum::CDirtyRectHelper before;
            editor->getFrame()->copyPendingRects(before);
            long allocated = 0;
            {
                // The counter lives only around the blocks, which keeps the rectangle copies and
                // the checks out of the count. Its result is saved before the scope ends.
                qor_test::CountAllocations counter;
                for (int block = 0; block < 4; ++block) {
                    fx->process(in, out, &t, 480);
                    t.samplePosition += 480;
                }
                allocated = counter.count();
            }
            EXPECT_EQ(allocated, 0) << "page " << page << ", Mode " << mode;
            Velum::CDirtyRectHelper after;
            editor->getFrame()->copyPendingRects(after);
            // The audio blocks must leave the frame's list of dirty rectangles alone; an added one
            // would mean that process() reached into the frame.
            EXPECT_EQ(after.getCount(), before.getCount()) << "page " << page << ", Mode " << mode;
            // True means that the blocks left the display something to redraw. Without this check
            // an editor that no block reached would pass the two above.
            EXPECT_TRUE(display->applyPendingDirty()) << "page " << page << ", Mode " << mode;
        }
    }
    shell->close();
}

}  // namespace
