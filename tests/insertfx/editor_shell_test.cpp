// The editor shell: header layout at two widths, the pictures shared by every shell
// of the process, opening and closing again, and the meter hand-over from the audio
// thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "halyard/IdleList.h"
#include "halyard/ProcessContext.h"
#include "insertfx/CLimiterView.h"
#include "insertfx/CPresetBrowser.h"
#include "insertfx/CSysPage.h"
#include "oriel/UpdateViews.h"
#include "shell_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CFrame.h"
#include "velum/CParamDisplay.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_ParamDisplay.h"

using namespace Velum;
using namespace shell_test;

// Drives the editor shell of a whole plug-in object and checks what its getters hand back. Each
// test but one builds a Module, whose plug-in creates the shell. The two free functions here set
// up the effect under test, a ShellEffect without side-chain input. The usual path is prepare,
// open in host_, act on the views, then close; header views live from one open to the next close,
// while the effect view and the read-out label stay. Several tests call in from a second thread,
// to check what reaches the views directly, what waits for idle and what is dropped once the shell
// is closed.
CInsertFX* createInsertFX() { return new ShellEffect; }
bool hasSidechainInput() { return false; }

namespace {

// Takes a size where CRect takes the far edges: box(31, 78, 55, 147) is CRect(31, 78, 86, 225).
CRect box(double l, double t, double w, double h) { return CRect(l, t, l + w, t + h); }

// A plug-in object with the shell it creates in its constructor and owns,
// made ready as at its first opening unless `ready` is false.
struct Module {
    // The shell is taken from the plug-in's getEditor(), so the plug-in has to exist first. A
    // failed prepare() is reported but does not end the test.
    explicit Module(Halyard::HalyardCallback* callback, bool ready = true)
        : plugin(callback), shell(*static_cast<CFXEditorWrapper*>(plugin.getEditor())) {
        if (ready) {
            EXPECT_TRUE(shell.prepare());
        }
    }
    // A failed ASSERT returns from the test with the shell still open, so it is closed here, while
    // the plug-in that owns it still exists.
    ~Module() {
        if (shell.isOpen()) shell.close();
    }
    // Has to stay declared above `shell`: members are initialised in this order, and the reference
    // is bound through the plug-in.
    CKeystone_HalyardPlugin plugin;
    CFXEditorWrapper& shell;
};

class EditorShellTest : public ShellTest {
protected:
    // The idle list is stopped and emptied before the base fixture takes its own state down. The
    // test's Module is already gone by then, as it is local to the test body.
    void TearDown() override {
        Halyard::IdleList::stopAndClear();
        ShellTest::TearDown();
    }
};

TEST_F(EditorShellTest, HeaderLayoutMovesOnlyTheOutputSideWithTheWidth) {
    struct Case {
        int width;
        double outputX, dialX, textX, gearX;
    };
    // The output side keeps its distance from the right edge: meter and text start 86 before it
    // (700 - 86 = 614, 800 - 86 = 714), the dial 102 and the gear button 41.
    for (const Case& c : {Case{700, 614, 598, 614, 659}, Case{800, 714, 698, 714, 759}}) {
        SCOPED_TRACE(c.width);
        // Set before the Module exists, because its constructor prepares the shell and the editor
        // takes its size from the background.
        setBackgroundWidth(c.width);
        Module m(&callback_);
        const double H = kHeight;
        EXPECT_EQ(m.shell.getEffectEditorRect(), CRect(0, 0, c.width, H));
        ASSERT_TRUE(m.shell.open(host_));
        CFrame* frame = m.shell.getFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getViewSize().getWidth(), c.width);
        EXPECT_EQ(frame->getView(0), static_cast<CView*>(m.shell.getEffectEditor())) << "the effect view lies lowest";

        EXPECT_EQ(m.shell.getOutputMeter()->getViewSize(), box(c.outputX, 78, 55, 147));
        EXPECT_EQ(m.shell.getOutputDial()->getViewSize(), box(c.dialX, 233, 40, 40));
        EXPECT_EQ(m.shell.getOutputText()->getViewSize(), box(c.textX, 272, 52, 13));
        // Fills the bottom right corner: 659 + 41 is the width of 700, and the top at H - 42 plus
        // the height of 42 is H.
        EXPECT_EQ(m.shell.getSysPageButton()->getViewSize(), box(c.gearX, H - 42, 41, 42));
        // Everything else stays.
        EXPECT_EQ(m.shell.getInputMeter()->getViewSize(), box(31, 78, 55, 147));
        EXPECT_EQ(m.shell.getInputDial()->getViewSize(), box(14, 233, 40, 40));
        EXPECT_EQ(m.shell.getInputText()->getViewSize(), box(31, 272, 52, 13));
        EXPECT_EQ(m.shell.getGainReductionMeter()->getViewSize(), box(424, 0, 10, 46));
        EXPECT_EQ(m.shell.getBypassButton()->getViewSize(), box(291, 0, 107, 49));
        // The bypass and limiter views overlap between x 347 and 398, so clicks are told apart by
        // these smaller areas: 313 to 376 for bypass, 378 to 422 for the limiter.
        EXPECT_EQ(m.shell.getBypassButton()->getMouseableArea(), box(313, 11, 63, 25));
        EXPECT_EQ(m.shell.getLimiterButton()->getViewSize(), box(347, 0, 107, 49));
        EXPECT_EQ(m.shell.getLimiterButton()->getMouseableArea(), box(378, 11, 44, 25));
        // Keeps its width of 700 in the 800 wide editor too. Its bottom is 46 + H - 88 = H - 42,
        // level with the top of the gear button.
        EXPECT_EQ(m.shell.getSysPage()->getViewSize(), box(0, 46, 700, H - 88));
        EXPECT_EQ(m.shell.getPresetNameEdit()->getViewSize(), box(63, 13, 195, 21));
        // Starts where the name edit does but is 40 wider, so it reaches x 298 while the edit ends
        // at 258.
        EXPECT_EQ(m.shell.getPresetBrowser()->getViewSize(), box(63, 13, 235, 21));

        CTextLabel* label = m.shell.getReadoutLabel();
        EXPECT_EQ(label->getViewSize(), box(179, H - 32, 299, 21));
        frame->setReadoutText("Output Gain: +1.5 dB");
        EXPECT_STREQ(label->getText(), "Output Gain: +1.5 dB");
        EXPECT_EQ(m.shell.getOutputMeter()->range, 48.0f);
        EXPECT_EQ(m.shell.getGainReductionMeter()->range, 24.0f);
        EXPECT_EQ(m.shell.getGainReductionMeter()->headroom, 0.0f);
        EXPECT_TRUE(m.shell.getEffectEditor()->isOpened());
    }
}

// A binding's callback as far as the host format goes.
struct FormatCallback : Halyard::HalyardCallback {
    explicit FormatCallback(int32_t f) : format(f) {}
    int32_t getHostFormat() override { return format; }
    int32_t format;
};

TEST_F(EditorShellTest, UpdateContextNamesTheProductAndTheHostFormat) {
    const struct {
        int32_t format;
        const char* name;
    } hosts[] = {{1, "VST2"}, {2, "VST3"}, {5, "AAX"}};
    for (const auto& h : hosts) {
        // Declared before the module, so that the callback outlives the plug-in built on it.
        FormatCallback callback(h.format);
        Module m(&callback);
        Oriel::COrielSession& context = m.shell.getUpdateContext();
        EXPECT_EQ(context.getKind(), Oriel::COrielSession::kDownloadInstaller);
        EXPECT_STREQ(context.getProductFolder(), "QOR Orbis2");
        EXPECT_STREQ(context.getWebId(), "Orbis2");
        EXPECT_EQ(context.getVersionCode(), 0x00010009);
        EXPECT_EQ(context.getInterfaceName(), h.name);
        EXPECT_EQ(context.getState(), Oriel::COrielSession::kMayBeDue);
    }
    EXPECT_EQ(Oriel::COrielSession::liveContexts(), 0) << "each context goes with its plug-in object";
}

TEST_F(EditorShellTest, EveryFrameGetsTheUpdateViewsLastAndLosesThemOnClose) {
    Module m(&callback_);
    // The second round shows that a closed shell makes its update views again for the new frame.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m.shell.open(host_));
        CFrame* frame = m.shell.getFrame();
        Oriel::CUpdateNotification* notification = m.shell.getUpdateNotification();
        ASSERT_NE(notification, nullptr);
        EXPECT_EQ(notification->getSession(), &m.shell.getUpdateContext());
        // The update views are counted from the end, so the test holds however many header views
        // come before them.
        const int64_t n = frame->getNbViews();
        ASSERT_GE(n, 4);
        EXPECT_EQ(frame->getView(n - 4), notification);
        EXPECT_EQ(frame->getView(n - 3), notification->getIcon());
        EXPECT_EQ(frame->getView(n - 2), notification->getMessageBox());
        EXPECT_EQ(frame->getView(n - 1), notification->getMeter());
        EXPECT_EQ(notification->getIcon()->getViewSize(), CRect(2, 2, 102, 42));
        EXPECT_EQ(notification->getMessageBox()->getViewSize(), CRect(0, 0, 700, kHeight));
        m.shell.close();
        EXPECT_EQ(m.shell.getUpdateNotification(), nullptr);
    }
}

TEST_F(EditorShellTest, NothingOfTheEditorIsMadeUntilTheHostOpensItAndItsSizeIsTheBackgrounds) {
    // Not prepared here, so that the reads counted below come from getEditorRect() and open()
    // alone.
    Module m(&callback_, false);
    EXPECT_TRUE(reads().empty()) << "no picture read";
    EXPECT_EQ(m.plugin.getEffect()->madeEditor(), nullptr);
    EXPECT_EQ(m.shell.getReadoutLabel(), nullptr);
    Halyard::EditorRect size;
    ASSERT_TRUE(m.shell.getEditorRect(size));
    EXPECT_EQ(size.right - size.left, 700.0);
    EXPECT_EQ(size.bottom - size.top, double(kHeight));
    // Comparing the whole map also proves that no other picture was touched by asking for the
    // size.
    EXPECT_EQ(reads(), (std::map<std::string, int>{{"Background.png", 1}})) << "only the background's header";
    EXPECT_EQ(m.plugin.getEffect()->madeEditor(), nullptr);

    ASSERT_TRUE(m.shell.open(host_));
    EXPECT_NE(m.plugin.getEffect()->madeEditor(), nullptr);
    // The cast brings both sides to the same interface type, so that the pointers can be compared.
    EXPECT_EQ(static_cast<Halyard::IEffectEditor*>(m.shell.getEffectEditor()), m.plugin.getEffect()->madeEditor());
    // One read for the size above and one for the picture itself at opening.
    EXPECT_EQ(reads()["Background.png"], 2);
    EXPECT_EQ(reads()["Zahnrad.png"], 1);
    ASSERT_TRUE(m.shell.getEditorRect(size));
    EXPECT_EQ(size.right - size.left, 700.0);
    m.shell.close();
    ASSERT_TRUE(m.shell.open(host_));
    EXPECT_EQ(reads()["Background.png"], 2) << "made once";
}

TEST_F(EditorShellTest, ShellWithoutAnEffectViewLoadsNothingAndDoesNotOpen) {
    {
        // Built without a plug-in or an effect, so there is no editor to take a size from.
        CFXEditorWrapper shell(nullptr);
        EXPECT_FALSE(shell.prepare());
        EXPECT_EQ(shell.getEffectEditor(), nullptr);
        EXPECT_EQ(shell.getEffectEditorRect(), CRect());
        // The label's top is the editor height less 32, which gives -32 for the empty rectangle.
        EXPECT_EQ(shell.getReadoutLabel()->getViewSize(), box(179, -32, 299, 21));
        for (int32_t i = 0; i < kShellImageCount; ++i) EXPECT_EQ(shellImage(i), nullptr) << shellImageName(i);
        EXPECT_FALSE(shell.open(host_));
        EXPECT_FALSE(shell.isOpen());
        // Passes by returning: a shell that never opened has no meters to feed.
        shell.updateMeters(4096, 44100.0f);
    }
    EXPECT_TRUE(reads().empty());
}

TEST_F(EditorShellTest, PresetNameEditShowsTheEffectsCurrentPresetName) {
    Module m(&callback_);
    // Set before opening, since the edit takes the name over when it is made.
    m.shell.getEffectEditor()->setPresetName("Warm Hall");
    ASSERT_TRUE(m.shell.open(host_));
    EXPECT_STREQ(m.shell.getPresetNameEdit()->getText(), "Warm Hall");
    CPresetInterface* presets = m.shell.getEffectEditor()->getPresetInterface();
    ASSERT_NE(presets->getNameSource(), nullptr);
    // The name source answers with what the edit holds now, not with the name it had at opening.
    m.shell.getPresetNameEdit()->setText("Cold Room");
    EXPECT_STREQ(presets->getNameSource()->getPresetNameText(), "Cold Room");
    m.shell.close();
    EXPECT_EQ(presets->getNameSource(), nullptr) << "no name source outlives the edit";
}

TEST_F(EditorShellTest, ShellsShareTheFourteenPicturesAndTheLastOneFreesThem) {
    // On the heap, so that the test decides which shell goes first and can check the pictures
    // between the two deletions.
    auto* first = new Module(&callback_);
    auto* second = new Module(&callback_);
    for (int32_t i = 0; i < kShellImageCount; ++i) {
        SCOPED_TRACE(shellImageName(i));
        ASSERT_NE(shellImage(i), nullptr);
        EXPECT_EQ(reads()[shellImageName(i)], 1) << "decoded once for both shells";
    }
    EXPECT_EQ(reads()["BigDial.png"], 0) << "no strip an editor does not show";
    EXPECT_EQ(gButtonSupportImage, shellImage(kShellSupport)) << "the system page reads the same slot";
    CBitmap* background = shellImage(kShellBackground);
    delete first;
    // The same pointer shows that the picture was kept, not freed and loaded again.
    EXPECT_EQ(shellImage(kShellBackground), background) << "the second shell keeps them";
    delete second;
    for (int32_t i = 0; i < kShellImageCount; ++i) EXPECT_EQ(shellImage(i), nullptr) << shellImageName(i);
    EXPECT_EQ(gNormalDialImage, nullptr);
    {
        Module third(&callback_);
        for (int32_t i = 0; i < kShellImageCount; ++i) {
            EXPECT_NE(shellImage(i), nullptr);
            // A second read proves that the pictures were really freed with the last shell; had
            // they been kept, the count would still be 1.
            EXPECT_EQ(reads()[shellImageName(i)], 2) << shellImageName(i);
        }
    }
}

TEST_F(EditorShellTest, ReopenedEditorHasNewHeaderViewsAndStartsOnTheEffectView) {
    Module m(&callback_);
    CTextLabel* label = m.shell.getReadoutLabel();
    ASSERT_TRUE(m.shell.open(host_));
    // Old views kept alive, so a new object cannot take an old address.
    std::vector<CView*> old = {m.shell.getInputMeter(),    m.shell.getOutputMeter(),  m.shell.getSysPage(),
                               m.shell.getSysPageButton(), m.shell.getBypassButton(), m.shell.getPresetBrowser()};
    for (CView* v : old) v->remember();

    Velum_ActionButton* gear = m.shell.getSysPageButton();
    EXPECT_FALSE(m.shell.getSysPage()->isVisible());
    // Setting the value does not switch the page by itself; the test then calls valueChanged(),
    // which compares the value with one half.
    gear->setValue(1.0f);
    m.shell.valueChanged(gear);
    EXPECT_TRUE(m.shell.getSysPage()->isVisible());
    EXPECT_FALSE(m.shell.getEffectEditor()->isVisible());
    gear->setValue(0.5f);
    m.shell.valueChanged(gear);
    EXPECT_FALSE(m.shell.getSysPage()->isVisible()) << "0.5 is not above the half";
    EXPECT_TRUE(m.shell.getEffectEditor()->isVisible());
    // Leaves the page shown at close, so the next opening has to go back to the effect view on its
    // own.
    gear->setValue(1.0f);
    m.shell.valueChanged(gear);

    m.shell.close();
    EXPECT_EQ(m.shell.getInputMeter(), nullptr);
    EXPECT_EQ(m.shell.getSysPage(), nullptr);
    EXPECT_EQ(m.shell.getBypassButton(), nullptr);
    EXPECT_FALSE(m.shell.getEffectEditor()->isOpened());
    EXPECT_TRUE(m.shell.getEffectEditor()->isVisible());
    m.shell.showBypass(true);  // closed: nothing to show
    // Changed while no button exists, so the new button can show it only by reading the plug-in
    // when the shell opens.
    m.plugin.setBypass(true);

    ASSERT_TRUE(m.shell.open(host_));
    std::vector<CView*> now = {m.shell.getInputMeter(),    m.shell.getOutputMeter(),  m.shell.getSysPage(),
                               m.shell.getSysPageButton(), m.shell.getBypassButton(), m.shell.getPresetBrowser()};
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_NE(now[i], nullptr);
        EXPECT_NE(now[i], old[i]) << "view " << i;
    }
    // The label is the same object in both openings, unlike the header views, which are made anew
    // each time.
    EXPECT_EQ(m.shell.getReadoutLabel(), label);
    EXPECT_TRUE(m.shell.getEffectEditor()->isVisible());
    EXPECT_FALSE(m.shell.getSysPage()->isVisible());
    EXPECT_EQ(m.shell.getSysPageButton()->getValue(), 0.0f);
    EXPECT_EQ(m.shell.getBypassButton()->getValue(), 1.0f) << "read again from the plug-in";
    // Gives back the references taken above, now that the addresses have been compared.
    for (CView* v : old) v->forget();

    m.shell.showBypass(false);
    EXPECT_EQ(m.shell.getBypassButton()->getValue(), 0.0f);
    m.shell.showBypass(true);
    EXPECT_EQ(m.shell.getBypassButton()->getValue(), 1.0f);
    // Taken as a starting count, so that only the one idle() call below is measured.
    const int idles = static_cast<ShellEffectEditor*>(m.shell.getEffectEditor())->idles;
    m.shell.idle();
    EXPECT_EQ(static_cast<ShellEffectEditor*>(m.shell.getEffectEditor())->idles, idles + 1)
        << "each idle tick reaches the effect's view";
}

TEST_F(EditorShellTest, BypassShownFromAnotherThreadFollowsAtTheNextIdle) {
    Module m(&callback_);
    ASSERT_TRUE(m.shell.open(host_));
    Velum_ActionButton* button = m.shell.getBypassButton();
    ASSERT_EQ(button->getValue(), 0.0f);
    // Joined at once, so the call has finished before the button is read and the result does not
    // depend on timing.
    std::thread([&] { m.shell.showBypass(true); }).join();
    EXPECT_EQ(button->getValue(), 0.0f) << "another thread never reaches the button";
    m.shell.idle();
    EXPECT_EQ(button->getValue(), 1.0f);
    // Closed before the idle: the next opening reads the plug-in, and what was
    // left to show does not overwrite it.
    std::thread([&] { m.shell.showBypass(true); }).join();
    m.shell.close();
    EXPECT_TRUE(m.shell.open(host_));
    m.shell.idle();
    // The plug-in's own bypass was never set, only shown. A leftover request would give 1 here,
    // the plug-in's state gives 0.
    EXPECT_EQ(m.shell.getBypassButton()->getValue(), 0.0f) << "read again from the plug-in";
    m.shell.close();
}

TEST_F(EditorShellTest, HostBypassAutomationWhileTheEditorOpensAndCloses) {
    Module m(&callback_);
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    // The host's automation thread toggles bypass the whole time.
    std::thread automation([&] {
        bool on = false;
        // Goes on until it is stopped and has made at least 100 changes, so bypass is toggled even
        // if the thread starts after the loop below is done.
        while (!stop.load(std::memory_order_relaxed) || changes.load(std::memory_order_relaxed) < 100) {
            m.plugin.setBypass(on = !on);
            changes.fetch_add(1, std::memory_order_relaxed);
        }
        // Ends on a known value, as the number of toggles, and so the last one, differs from run
        // to run.
        m.plugin.setBypass(true);
    });
    for (int k = 0; k < 40; ++k) {
        ASSERT_TRUE(m.shell.open(host_));
        m.shell.idle();
        m.shell.close();
        m.shell.idle();  // closed: nothing is left to show
    }
    stop.store(true, std::memory_order_relaxed);
    automation.join();
    ASSERT_TRUE(m.shell.open(host_));
    m.shell.idle();
    EXPECT_EQ(m.shell.getBypassButton()->getValue(), 1.0f) << "the last automated value";
    m.shell.close();
}

TEST_F(EditorShellTest, MetersAreFedEveryThirdBlockAndNotAfterClose) {
    Module m(&callback_);
    m.shell.updateMeters(4096, 44100.0f);  // closed: no views to reach
    ASSERT_TRUE(m.shell.open(host_));
    // Asks the shell for the meter on each call, because reopening replaces it and a kept pointer
    // would go stale.
    auto gainLevel = [&] { return m.shell.getGainReductionMeter()->getChannel(0).level; };
    m.shell.updateMeters(512, 44100.0f);
    m.shell.updateMeters(512, 44100.0f);
    // 25 ms at 44100 Hz are 1102.5 samples; two blocks of 512 make 1024, so the meter still has
    // its starting level of 0.
    EXPECT_EQ(gainLevel(), 0.0f) << "1024 samples are below 25 ms";
    m.shell.updateMeters(512, 44100.0f);
    EXPECT_EQ(gainLevel(), 1.0f) << "1536 > 1102.5: the limiter's gain arrives";
    m.shell.close();
    m.shell.updateMeters(512, 44100.0f);
    m.shell.updateMeters(512, 44100.0f);
    ASSERT_TRUE(m.shell.open(host_));
    m.shell.updateMeters(512, 44100.0f);
    // Had the two closed calls counted, this third one would make 1536 samples and the level would
    // be 1.
    EXPECT_EQ(gainLevel(), 0.0f) << "calls while closed counted nothing";
}

TEST_F(EditorShellTest, ShownSystemPageHoldsTheLevelMetersWhileTheGainMeterMoves) {
    Module m(&callback_);
    m.plugin.setSampleRate(44100.0f);
    ASSERT_TRUE(m.shell.open(host_));
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    auto processBlock = [&](float amplitude) {
        std::fill(left.begin(), left.end(), amplitude);
        std::fill(right.begin(), right.end(), amplitude);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        Halyard::ProcessContext context(inputs, 1, outputs, 1, 512);
        m.plugin.process(&context);
        // Claims 2048 samples, more than the 1102.5 needed, so each block feeds the meters at once
        // instead of every third time.
        m.shell.updateMeters(2048, 44100.0f);
    };
    processBlock(0.5f);
    EXPECT_FLOAT_EQ(m.shell.getInputMeter()->getChannel(0).level, 0.5f);
    EXPECT_FLOAT_EQ(m.shell.getInputMeter()->getChannel(1).level, 0.5f);
    // Read instead of assumed: the test only needs to know that it stays the same while the page
    // is shown.
    const float output = m.shell.getOutputMeter()->getChannel(0).level;

    Velum_ActionButton* gear = m.shell.getSysPageButton();
    gear->setValue(1.0f);
    m.shell.valueChanged(gear);
    // Louder than before on purpose: a level meter rises at once, so a single feed would have
    // taken it from 0.5 to 0.9.
    processBlock(0.9f);
    EXPECT_FLOAT_EQ(m.shell.getInputMeter()->getChannel(0).level, 0.5f) << "not fed while the page is shown";
    EXPECT_FLOAT_EQ(m.shell.getOutputMeter()->getChannel(0).level, output);
    EXPECT_FLOAT_EQ(m.shell.getGainReductionMeter()->getChannel(0).level, 1.0f);

    gear->setValue(0.0f);
    m.shell.valueChanged(gear);
    processBlock(0.9f);
    EXPECT_FLOAT_EQ(m.shell.getInputMeter()->getChannel(0).level, 0.9f);
}

TEST_F(EditorShellTest, OpeningAndClosingWhileTheAudioThreadFeedsTheMeters) {
    Module m(&callback_);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) m.shell.updateMeters(2048, 44100.0f);
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m.shell.open(host_));
        // Every second round closes with the system page shown, so close() meets the audio thread
        // in both states.
        if (i % 2) {
            m.shell.getSysPageButton()->setValue(1.0f);
            m.shell.valueChanged(m.shell.getSysPageButton());
        }
        // Gives the audio thread a chance to run while the editor is open. How many calls land
        // there is left open, so no level is checked.
        std::this_thread::yield();
        m.shell.close();
    }
    stop = true;
    // Has to come before the end of the test, as the thread uses the module by reference.
    audio.join();
    EXPECT_EQ(m.shell.getInputMeter(), nullptr);
}

}  // namespace
