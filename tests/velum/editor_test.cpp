// Editor base: open, idle and close, the pending message, key and wheel forwarding, redraws,
// edit gestures to the plug-in, and closing from inside running handlers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CORE/CoreFile.h"
#include "CORE/CoreMessageBox.h"
#include "halyard/HalyardOS.h"
#include "halyard/IdleList.h"
#include "tests/support/test_support.h"
#include "tests/velum/frame_fixtures.h"
#include "tests/velum/recording_views.h"
#include "tests/velum/scroll_fixture.h"
#include "velum/CFrameWin32.h"

namespace velum_test {
namespace {

using namespace Velum;

// Logs each edit gesture as a word in call order, so a test can check both that it arrived and in
// what sequence. The ParameterProperty pointer is never read, which lets a test pass one that
// points at something else.
class FakePlugin : public Halyard::HalyardOS {
public:
    FakePlugin() : HalyardOS(nullptr) {}
    bool beginEdit(Halyard::ParameterProperty*) override {
        log.push_back("begin");
        return true;
    }
    bool endEdit(Halyard::ParameterProperty*) override {
        log.push_back("end");
        return true;
    }
    bool performEdit(Halyard::ParameterProperty*) override {
        log.push_back("perform");
        return true;
    }
    float getHostTempo() override { return 133.5f; }
    std::vector<std::string> log;
};

// Notes the rectangle before handing it to CFrame, so drawn holds the request as it arrived while
// the real drawing still takes place.
class RedrawFrame : public CFrame {
public:
    using CFrame::CFrame;
    void drawRect(CDrawContext* context, const CRect& r) override {
        drawn.push_back(r);
        CFrame::drawRect(context, r);
    }
    std::vector<CRect> drawn;
};

class TestEditor : public CVelumineEditor {
public:
    explicit TestEditor(HalyardOS* plugin) : CVelumineEditor(plugin) { setEditorRect(CRect(0, 0, 600, 400)); }
    // The frame made here must stay a RedrawFrame, because EditorTest::frame() casts to that type
    // without a check.
    CFrame* createFrame(const CRect& rect, void* parent, CVelumineEditor* editor) override {
        return new RedrawFrame(rect, parent, editor);
    }
    // The open state is noted before the hook runs, since the hook may close the editor and change
    // the answer.
    void onIdle() override {
        openDuringIdle.push_back(isOpen());
        if (idleHook) idleHook();
    }
    // Moves the open time back, as if the editor had been open that long.
    void openedAgo(uint32_t ms) { openTime_ = getTickCount() - ms; }
    std::vector<bool> openDuringIdle;
    // Empty unless a test sets it; onIdle tests it first because calling an empty std::function
    // throws.
    std::function<void()> idleHook;
};

// The editor is declared last and so destroyed first, while the plug-in and the host window it was
// given still exist.
struct EditorTest : ::testing::Test {
    void SetUp() override {
        // Editors closed by other tests of the program wait in the list for a tick.
        Halyard::IdleList::stopAndClear();
        qor_platform::resetDialogScript();
    }
    void TearDown() override {
        // A test may end with its editor open, so it is closed here before the idle list is
        // emptied for the next test, which may count the entries.
        if (editor.isOpen()) editor.close();
        Halyard::IdleList::stopAndClear();
        qor_platform::resetDialogScript();
    }
    // Gives null while the editor is closed, so a test must open the editor before it uses the
    // result.
    RedrawFrame* frame() { return static_cast<RedrawFrame*>(editor.getFrame()); }
    HostWindow host;
    FakePlugin plugin;
    TestEditor editor{&plugin};
};

TEST_F(EditorTest, GetRectGivesTheScaledRectangle) {
    CRect* rect = nullptr;
    EXPECT_TRUE(editor.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(*rect, CRect(0, 0, 600, 400));
}

TEST_F(EditorTest, OpenIdlesOnceBeforeItCountsAsOpen) {
    EXPECT_FALSE(editor.isOpen());
    EXPECT_TRUE(editor.open(host.handle));
    // One false in the list means that open ran a single tick itself and that isOpen still
    // answered false during it.
    EXPECT_EQ(editor.openDuringIdle, std::vector<bool>{false});
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(Halyard::IdleList::entryCount(), 1);
    ASSERT_NE(frame(), nullptr);
    EXPECT_FALSE(frame()->isDirty()) << "the idle inside open drew the whole frame";
    editor.idle();
    EXPECT_EQ(editor.openDuringIdle, (std::vector<bool>{false, true}));
}

TEST_F(EditorTest, ThePendingMessageWaitsASecondAndIsShownOnceVerbatim) {
    TestClock clock(5000);  // the wait is measured exactly, however slowly the test runs
    editor.open(host.handle);
    // The per cent signs show that the text is never used as a format string; as one, %s and %n
    // would ask for arguments that are not there.
    editor.setPendingMessage("Caption", "100% %s %n");
    // Together with the 1001 below this pins the limit: an elapsed time of exactly 1000 ms still
    // waits, one more shows the box.
    editor.openedAgo(1000);
    editor.idle();
    EXPECT_TRUE(qor_platform::dialogRequests().empty()) << "1000 ms is not past the wait";
    EXPECT_TRUE(editor.isMessagePending());
    editor.openedAgo(1001);
    editor.idle();
    // The second tick would ask again if showing the message did not also clear it.
    editor.idle();
    const auto asked = qor_platform::dialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Caption");
    EXPECT_EQ(asked[0].text, "100% %s %n");
    EXPECT_FALSE(editor.isMessagePending());
}

TEST_F(EditorTest, KeysAndWheelNeedAnOpenFrame) {
    CKeyCode key;
    key.virt = VKEY_RETURN;
    EXPECT_FALSE(editor.onKeyDown(key));
    EXPECT_FALSE(editor.onWheel(1.0f));
    editor.open(host.handle);
    EXPECT_FALSE(editor.onKeyDown(key)) << "no view takes it";
    EventLog log;
    auto* view = new RecordingView(&log, "v", CRect(0, 0, 600, 400));
    // The same key was refused above without a view, so the true that follows comes from this
    // answer.
    view->keyAnswer = 1;
    frame()->addView(view);
    EXPECT_TRUE(editor.onKeyDown(key));
    CPoint p(30, 40);
    // onWheel takes no position. The wheel event is expected at (30, 40), the place of this last
    // mouse move.
    frame()->onMouseMoved(p, 0);
    // Drops what the move logged, so the single event left is the wheel.
    log.clear();
    EXPECT_TRUE(editor.onWheel(-1.0f));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].where, CPoint(30, 40));
    EXPECT_FLOAT_EQ(log.events[0].distance, -1.0f);
}

TEST_F(EditorTest, RedrawRectNormalisesItsRectangle) {
    editor.redrawRect(nullptr);  // closed: nothing
    editor.open(host.handle);
    // The tick inside open has already drawn, so the record is emptied before the redraw under
    // test.
    frame()->drawn.clear();
    // Left 100 is greater than right 10 and top 50 greater than bottom 5; swapping each pair gives
    // (10, 5, 100, 50).
    const CRect reversed(100, 50, 10, 5);
    editor.redrawRect(&reversed);
    ASSERT_EQ(frame()->drawn.size(), 1u);
    EXPECT_EQ(frame()->drawn[0], CRect(10, 5, 100, 50));
}

TEST_F(EditorTest, GesturesAndTempoComeFromThePlugin) {
    editor.open(host.handle);
    auto* parameter = reinterpret_cast<Halyard::ParameterProperty*>(&plugin);  // passed through, not read
    frame()->beginEdit(parameter);
    frame()->performEdit(parameter);
    frame()->endEdit(parameter);
    EXPECT_EQ(plugin.log, (std::vector<std::string>{"begin", "perform", "end"}));
    EXPECT_FLOAT_EQ(frame()->getTempo(), 133.5f);
    // Without a plug-in there is nobody to ask for the tempo, and the answer is 0.
    TestEditor orphan(nullptr);
    EXPECT_FLOAT_EQ(orphan.getTempo(), 0.0f);
}

TEST_F(EditorTest, CloseTwiceOnlyLeavesTheIdleListAgain) {
    editor.open(host.handle);
    editor.close();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getFrame(), nullptr);
    // Counted after the first close, so an equal count later shows that the second close destroys
    // no further window.
    const int windows = qor_platform::liveWindowCount();
    editor.close();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(qor_platform::liveWindowCount(), windows);
    editor.idle();  // an idle tick after close draws nothing and does not fail
}

// A view that asks a question when pressed or drawn and closes the editor on Yes, as a host
// may do from inside the box's modal loop.
class ClosingView : public CView {
public:
    ClosingView(const CRect& r, CVelumineEditor* editor) : CView(r), editor_(editor) {}
    CMouseEventResult onMouseDown(CPoint&, const CMouseButtons&) override {
        askAndClose();
        return kMouseEventHandled;
    }
    void draw(CDrawContext* context) override {
        // The base draws first, so the view is painted before the box can close the editor.
        CView::draw(context);
        if (closeWhileDrawing) askAndClose();
    }
    // Off by default, so the mouse test closes from the press and not from an earlier draw.
    bool closeWhileDrawing = false;

private:
    void askAndClose() {
        // close runs while the press or draw that called this is still on the stack, so the view
        // and its frame have to outlive that call.
        if (showMessageBox(getFrame(), kMessageQuestion, "Close?", "%s", "close the editor")) editor_->close();
    }
    CVelumineEditor* editor_;
};

TEST_F(EditorTest, ACloseFromAMessageBoxInAMouseHandlerWaitsForTheHandler) {
    editor.open(host.handle);
    frame()->addView(new ClosingView(CRect(0, 0, 600, 400), &editor));
    // Taken before the press, because getFrame gives null once the editor has closed.
    HWND window = frame()->getPlatformFrame()->getWindowHandle();
    qor_test::answerDialog("messagebox", IDYES);
    // SendMessageW returns after the window procedure has finished, so the checks below see the
    // state after the handler.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_FALSE(IsWindow(window)) << "the window went once the handler returned";
}

TEST_F(EditorTest, ACloseFromAMessageBoxDuringIdleWaitsForTheIdle) {
    editor.open(host.handle);
    auto* view = new ClosingView(CRect(0, 0, 600, 400), &editor);
    frame()->addView(view);
    view->closeWhileDrawing = true;
    HWND window = frame()->getPlatformFrame()->getWindowHandle();
    qor_test::answerDialog("messagebox", IDYES);
    // Gives the tick something to draw; that draw reaches the view, which then asks and closes.
    frame()->addDirtyRect(CRect(0, 0, 10, 10));
    editor.idle();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_FALSE(IsWindow(window));

    // The pending message's own box: the idle hook closes while the tick runs.
    editor.open(host.handle);
    // Set after open, since open runs a tick of its own and the hook would close the editor in the
    // middle of opening.
    editor.idleHook = [&] { editor.close(); };
    editor.idle();
    EXPECT_FALSE(editor.isOpen());
    editor.idleHook = nullptr;
}

}  // namespace
}  // namespace velum_test
