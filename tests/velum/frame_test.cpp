// Frame: dirty lists and redraw ticks, event routing with modal and focus views, Tab travel,
// edit gestures and the thread hand-over of dirty rectangles.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/velum/frame_fixtures.h"
#include "tests/velum/recording_views.h"
#include "velum/CDrawContext.h"
#include "velum/IFrame.h"

namespace velum_test {
namespace {

using namespace Velum;

// Counts its draws; may add a dirty rectangle from inside its own draw.
class DrawCounter : public CView {
public:
    using CView::CView;
    // The rectangle is added from inside the frame's own drawing pass, which is the case where a
    // frame could lose it or draw it twice.
    void draw(CDrawContext*) override {
        ++draws;
        if (dirtyWhileDrawing && frame_) frame_->addDirtyRect(dirtyWhileDrawing_rect);
    }
    int draws = 0;
    bool dirtyWhileDrawing = false;
    CRect dirtyWhileDrawing_rect;
};

// Reads the pending list through a copy, so looking at it doesn't consume what the next tick is to
// draw.
std::vector<CRect> pendingOf(const CFrame& frame) {
    CDirtyRectHelper copy;
    frame.copyPendingRects(copy);
    std::vector<CRect> out;
    for (int32_t i = 0; i < copy.getCount(); ++i) out.push_back(copy.getRect(i));
    return out;
}

// Draws the first, whole-frame tick so later ticks see only what the test adds.
void settle(WindowedFrame& f) {
    f.frame->idle();
    // Drops the calls recorded by the first tick, so that a test's counts start from zero.
    qor_platform::clearWindowCalls();
}

// A new rectangle is skipped when a listed one already covers it, shared edges included. The
// reverse isn't tidied up: a larger newcomer is appended and the smaller one stays, which gives
// two entries. Partial overlaps aren't merged either.
TEST(FrameDirtyList, CoveredRectanglesAreListedOnce) {
    struct Case {
        const char* name;
        CRect first, second;
        size_t listed;
    } cases[] = {
        {"same twice", CRect(10, 10, 20, 20), CRect(10, 10, 20, 20), 1},
        {"inside a listed one", CRect(10, 10, 50, 50), CRect(20, 20, 30, 30), 1},
        {"sharing an edge inside", CRect(10, 10, 50, 50), CRect(10, 10, 50, 30), 1},
        {"containing a listed one", CRect(20, 20, 30, 30), CRect(10, 10, 50, 50), 2},
        {"overlapping", CRect(10, 10, 30, 30), CRect(20, 20, 40, 40), 2},
    };
    for (const Case& c : cases) {
        // A new frame for each case keeps the rectangles of one case from covering those of the
        // next.
        WindowedFrame f;
        settle(f);
        f.frame->addDirtyRect(c.first);
        f.frame->addDirtyRect(c.second);
        const std::vector<CRect> listed = pendingOf(*f.frame);
        ASSERT_EQ(listed.size(), c.listed) << c.name;
        EXPECT_EQ(listed[0], c.first) << c.name;
        if (c.listed == 2) {
            EXPECT_EQ(listed[1], c.second) << c.name;
        }
    }
}

// The list holds 64 rectangles. One more isn't stored but marks the whole frame dirty, and the
// next tick then replaces the listed rectangles with a single full pass.
TEST(FrameDirtyList, The65thRectangleMakesTheFrameDirtyAndTheNextTickDrawsAll) {
    WindowedFrame f;
    auto* view = new DrawCounter(CRect(0, 0, 200, 100));
    f.frame->addView(view);
    settle(f);
    view->draws = 0;
    // Each rectangle is half a unit wide and starts one unit after the previous one, so none
    // covers another and all 65 count as new.
    for (int i = 0; i < 65; ++i) f.frame->addDirtyRect(CRect(i, 0, i + 0.5, 1));
    EXPECT_EQ(pendingOf(*f.frame).size(), 64u);
    EXPECT_TRUE(f.frame->isDirty());
    f.frame->idle();
    EXPECT_FALSE(f.frame->isDirty());
    EXPECT_TRUE(pendingOf(*f.frame).empty());
    EXPECT_EQ(view->draws, 1) << "one whole-frame pass, not 64 small ones";
    const auto* call = qor_platform::lastWindowCall("InvalidateRect");
    ASSERT_NE(call, nullptr);
    // c and d are compared with the frame's width and height, 200 by 100.
    EXPECT_EQ(call->c, 200);
    EXPECT_EQ(call->d, 100);
}

TEST(FrameDraw, ACleanTickInvalidatesNothingAndADirtyOneInvalidatesTheWholeFrame) {
    WindowedFrame f;
    auto* view = new DrawCounter(CRect(10, 10, 40, 40));
    f.frame->addView(view);
    f.frame->idle();
    EXPECT_EQ(qor_platform::windowCallCount("InvalidateRect"), 1) << "construction leaves the frame dirty";
    qor_platform::clearWindowCalls();
    view->draws = 0;

    f.frame->idle();
    EXPECT_EQ(qor_platform::windowCallCount("InvalidateRect"), 0);
    EXPECT_EQ(view->draws, 0);

    // The rectangle reaches from 0 to 20 and the view starts at 10, so they overlap and the view
    // is drawn once. The window is still invalidated over its full 200 by 100, not just over the
    // rectangle.
    f.frame->addDirtyRect(CRect(0, 0, 20, 20));
    f.frame->idle();
    EXPECT_EQ(view->draws, 1);
    ASSERT_EQ(qor_platform::windowCallCount("InvalidateRect"), 1);
    const auto* call = qor_platform::lastWindowCall("InvalidateRect");
    EXPECT_EQ(call->a, 0);
    EXPECT_EQ(call->b, 0);
    EXPECT_EQ(call->c, 200);
    EXPECT_EQ(call->d, 100);
}

// A tick draws only what was pending when it began. What a view adds during the pass must neither
// vanish with the rectangles being drawn nor prolong the same tick.
TEST(FrameDraw, ARectangleAddedWhileDrawingIsDrawnAtTheNextTickOnly) {
    WindowedFrame f;
    auto* view = new DrawCounter(CRect(10, 10, 40, 40));
    f.frame->addView(view);
    settle(f);
    view->draws = 0;
    view->dirtyWhileDrawing = true;
    view->dirtyWhileDrawing_rect = CRect(10, 10, 40, 40);
    f.frame->addDirtyRect(CRect(10, 10, 40, 40));
    f.frame->idle();
    EXPECT_EQ(view->draws, 1);
    EXPECT_EQ(pendingOf(*f.frame).size(), 1u);
    // Switched off so the second tick's draw adds nothing; otherwise the list would never become
    // empty.
    view->dirtyWhileDrawing = false;
    f.frame->idle();
    EXPECT_EQ(view->draws, 2);
    EXPECT_TRUE(pendingOf(*f.frame).empty());
}

// Records every rectangle it draws and stamps where each whole-frame drawing begins: what
// was marked before the stamp is on the screen after it. (A stamp on entering draw would
// come before the pass takes the marks, and a mark made in between would look lost.)
class RecordingFrame : public CFrame {
public:
    RecordingFrame(HWND parent, CVelumineEditor* editor, std::atomic<int>* clock)
        : CFrame(CRect(0, 0, 200, 100), parent, editor), clock_(clock) {}
    void drawRect(CDrawContext* context, const CRect& r) override {
        // A pass over exactly the frame's own size counts as a whole-frame drawing. It is stamped
        // before the base class draws, so a mark with a lower stamp was made before the views were
        // painted.
        if (r == size_) {
            wholePasses.push_back(clock_->fetch_add(1));
            // The vector belongs to the GUI thread, so another thread can't read it during the
            // test. The latest stamp is published in an atomic for that purpose.
            lastWhole_.store(wholePasses.back());
        }
        drawn.push_back(r);
        CFrame::drawRect(context, r);
    }
    int lastWholeStart() const { return lastWhole_.load(); }
    std::vector<CRect> drawn;
    std::vector<int> wholePasses;

private:
    // Borrowed from the test and shared with the marking thread, so marks and drawings take their
    // stamps from one sequence. It must outlive the frame.
    std::atomic<int>* clock_;
    std::atomic<int> lastWhole_{-1};
};

// One thread adds rectangles while this one keeps ticking. Stamps from a common counter decide
// afterwards whether a mark was followed by a drawing that covers it.
TEST(FrameDraw, RectanglesFromAnotherThreadAreNeverLost) {
    HostWindow host;
    LoggingEditor editor;
    std::atomic<int> clock{0};
    auto* frame = new RecordingFrame(host.handle, &editor, &clock);
    // The first tick draws the new frame and its records are dropped. fetch_add returns the old
    // value, so any later mark gets a stamp above that drawing's and can't be counted as covered
    // by it.
    frame->idle();
    frame->drawn.clear();
    frame->wholePasses.clear();

    // Short runs of marks that each wait for a whole-frame drawing to begin after them: the
    // last mark of a run may come while the GUI thread takes the first ones, and nothing
    // later would bring it back if it were dropped. Then a burst. Marks are stamped before
    // they are made, as a drawing that begins after them can begin before a later stamp.
    constexpr int kRects = 2000, kRun = 4;
    // Lays the index out in rows of 200: index 457 gives x = 57 and y = 2. The 2000 rectangles
    // fill ten rows without a repeat, so each can be looked up by its own value.
    auto rectAt = [](int i) { return CRect(i % 200, i / 200 % 100, i % 200 + 1, i / 200 % 100 + 1); };
    std::vector<int> burstAt(kRects);
    int pacedLost = 0;  // the count of marks made when one was lost
    std::atomic<bool> done{false};
    std::thread listener([&] {
        for (int i = 0; i < kRects; i += kRun) {
            const int markedAt = clock.fetch_add(1);
            for (int k = 0; k < kRun; ++k) frame->addDirtyRect(rectAt(i + k));
            // The time limit turns a lost mark into a failed expectation; without it the thread
            // would spin forever and the test would hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (frame->lastWholeStart() < markedAt && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (frame->lastWholeStart() < markedAt) {
                // Adding kRun keeps the value above zero even when the very first run is lost (0 +
                // 4), since zero means that nothing was lost.
                pacedLost = i + kRun;
                break;
            }
        }
        for (int i = 0; i < kRects; ++i) {
            burstAt[i] = clock.fetch_add(1);
            frame->addDirtyRect(rectAt(i));
        }
        done = true;
    });
    while (!done) frame->idle();
    // After the join, burstAt can be read without a lock. One more tick is still needed: the last
    // marks may have come after the loop's final idle had taken its rectangles.
    listener.join();
    frame->idle();

    // Each rectangle of the burst was drawn itself, or a whole-frame drawing began after
    // its stamp.
    int burstLost = 0;
    for (int i = 0; i < kRects; ++i) {
        bool covered = std::find(frame->drawn.begin(), frame->drawn.end(), rectAt(i)) != frame->drawn.end();
        // Stamps come from one counter and are unique, so a strict comparison is enough: a drawing
        // stamped 12 covers a mark stamped 11, but not one stamped 13.
        for (int start : frame->wholePasses) covered = covered || start > burstAt[i];
        burstLost += covered ? 0 : 1;
    }
    EXPECT_EQ(burstLost, 0);
    EXPECT_EQ(pacedLost, 0) << "a run of marks was never drawn";
    EXPECT_TRUE(pendingOf(*frame).empty());
    EXPECT_FALSE(frame->isDirty());
    releaseFrame(frame);
}

// Lets a test hold the pending list's lock as a drawing GUI thread would.
class LockableFrame : public RecordingFrame {
public:
    using RecordingFrame::RecordingFrame;
    // pendingLock_ comes from the base class; the test takes it directly to create contention
    // without depending on timing.
    std::mutex& pendingLock() { return pendingLock_; }
};

// A mark from another thread must finish even while the list's lock is taken. It does so by
// leaving the list alone and setting the dirty state, at the price of a full redraw.
TEST(FrameDraw, MarksFromAnotherThreadNeverWaitAndRedrawTheWholeFrame) {
    HostWindow host;
    LoggingEditor editor;
    std::atomic<int> clock{0};
    auto* frame = new LockableFrame(host.handle, &editor, &clock);
    frame->idle();
    frame->wholePasses.clear();
    // The frame has to be clean here, or the dirty state checked later would prove nothing about
    // the mark.
    ASSERT_FALSE(frame->isDirty());
    // Declared outside the locked block on purpose. The destructor of a future from std::async
    // waits for its task, so if the mark did block on the lock, destroying the future inside the
    // block would hang the test instead of failing it.
    std::future<void> marked;
    {
        std::lock_guard<std::mutex> held(frame->pendingLock());
        // launch::async forces a separate thread. A deferred task wouldn't have started, and
        // wait_for would report it as deferred.
        marked = std::async(std::launch::async, [&] { frame->addDirtyRect(CRect(5, 5, 9, 9)); });
        EXPECT_EQ(marked.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "a mark from another thread waited for the list's lock";
    }
    marked.wait();
    EXPECT_TRUE(pendingOf(*frame).empty()) << "the GUI thread's list is left alone";
    EXPECT_TRUE(frame->isDirty());
    frame->idle();
    EXPECT_EQ(frame->wholePasses.size(), 1u);
    EXPECT_FALSE(frame->isDirty());
    releaseFrame(frame);
}

TEST(FrameMouse, ControlLeftReachesViewsAsMiddle) {
    WindowedFrame f;
    EventLog log;
    auto* view = new RecordingView(&log, "v", CRect(0, 0, 50, 50));
    f.frame->addView(view);
    CPoint p(10, 10);
    f.frame->onMouseDown(p, kLButton | kControl | kShift);
    ASSERT_EQ(log.events.size(), 1u);
    // The whole mask has to equal 0x4, so the left button and both modifiers are gone by the time
    // the view sees the press.
    EXPECT_EQ(log.events[0].buttons, 0x4);
    CPoint last;
    f.frame->getLastMousePosition(last);
    EXPECT_EQ(last, CPoint(10, 10));
}

// The minus one pair lets a caller tell that no mouse event has come yet from a real position at
// the origin.
TEST(FrameMouse, BeforeAnyEventTheLastPositionIsMinusOne) {
    WindowedFrame f;
    CPoint last;
    f.frame->getLastMousePosition(last);
    EXPECT_EQ(last, CPoint(-1, -1));
}

TEST(FrameModal, OutsidePressesAnswerTwoAndReachNoOtherChild) {
    WindowedFrame f;
    EventLog log;
    // Covers the entire frame, so the press at (10, 10) would hit this view if the modal view
    // didn't shut it out.
    auto* other = new RecordingView(&log, "other", CRect(0, 0, 200, 100));
    f.frame->addView(other);
    auto* modal = new RecordingView(&log, "modal", CRect(50, 20, 100, 60));
    ASSERT_TRUE(f.frame->setModalView(modal));

    CPoint outside(10, 10);
    EXPECT_EQ(f.frame->onMouseDown(outside, kLButton), kMouseEventNotHandled);
    EXPECT_TRUE(log.events.empty());
    CPoint inside(60, 30);
    EXPECT_EQ(f.frame->onMouseDown(inside, kLButton), kMouseEventHandled);
    EXPECT_EQ(log.names(), std::vector<std::string>{"modal.down"});
    EXPECT_EQ(f.frame->getMouseDownView(), modal);

    // While one modal view is set, another is refused and the frame doesn't take it over, so the
    // test releases it itself.
    auto* second = new RecordingView(&log, "second", CRect(0, 0, 10, 10));
    EXPECT_FALSE(f.frame->setModalView(second));
    second->forget();

    EXPECT_TRUE(f.frame->setModalView(nullptr));
    EXPECT_EQ(f.frame->getModalView(), nullptr);
    EXPECT_FALSE(f.frame->isChild(modal));
    // Clearing the modal view takes it out of the frame but leaves one reference, which the code
    // that created the view must give up.
    EXPECT_EQ(modal->getNbReference(), 1) << "the owner keeps its reference";
    modal->forget();
}

TEST(FrameKeys, FocusViewFirstThenModalViewThenChildren) {
    WindowedFrame f;
    EventLog log;
    auto* child = new RecordingView(&log, "child", CRect(0, 0, 20, 20));
    auto* focus = new RecordingView(&log, "focus", CRect(20, 0, 40, 20));
    auto* modal = new RecordingView(&log, "modal", CRect(40, 0, 60, 20));
    f.frame->addView(child);
    f.frame->addView(focus);
    f.frame->setModalView(modal);
    f.frame->setFocusView(focus);
    // Setting the modal and focus views may log events of their own; they are cleared so that only
    // key events are compared.
    log.clear();

    CKeyCode key;
    key.virt = VKEY_RETURN;
    // The focus view is asked first and leaves the key unanswered, so the modal view gets it and
    // its 1 is returned. The plain child appears in neither log.
    modal->keyAnswer = 1;
    EXPECT_EQ(f.frame->onKeyDown(key), 1);
    EXPECT_EQ(log.names(), (std::vector<std::string>{"focus.key", "modal.key"}));

    log.clear();
    // An answer from the focus view ends the search, and its value is passed back unchanged: 7
    // rather than a plain yes.
    focus->keyAnswer = 7;
    EXPECT_EQ(f.frame->onKeyDown(key), 7);
    EXPECT_EQ(log.names(), std::vector<std::string>{"focus.key"});
    f.frame->setModalView(nullptr);
    modal->forget();
}

// Starting without a focus view, Tab picks the first view that wants focus, then the second.
// Shift+Tab goes back to the first; one step further finds no taker, so the answer is -1 and the
// focus is cleared.
TEST(FrameKeys, TabTravelsForwardAndBackAndAnswersMinusOneWithoutATaker) {
    WindowedFrame f;
    CKeyCode tab;
    tab.virt = VKEY_TAB;
    EXPECT_EQ(f.frame->onKeyDown(tab), -1) << "nothing wants focus";

    EventLog log;
    CView* views[3];
    for (int i = 0; i < 3; ++i) {
        // The views lie side by side (0 to 20, 20 to 40, 40 to 60) and are added in that order, so
        // order of insertion and position agree.
        views[i] = new RecordingView(&log, "v" + std::to_string(i), CRect(i * 20, 0, i * 20 + 20, 20));
        views[i]->setWantsFocus(true);
        f.frame->addView(views[i]);
    }
    EXPECT_EQ(f.frame->onKeyDown(tab), 1);
    EXPECT_EQ(f.frame->getFocusView(), views[0]);
    EXPECT_EQ(f.frame->onKeyDown(tab), 1);
    EXPECT_EQ(f.frame->getFocusView(), views[1]);
    CKeyCode back = tab;
    back.modifier = MODIFIER_SHIFT;
    EXPECT_EQ(f.frame->onKeyDown(back), 1);
    EXPECT_EQ(f.frame->getFocusView(), views[0]);
    EXPECT_EQ(f.frame->onKeyDown(back), -1) << "past the first view the focus is taken away";
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
}

// The frame must drop its focus pointer when the view is removed, as the view may no longer exist
// afterwards.
TEST(FrameFocus, ARemovedFocusViewLosesTheFocus) {
    WindowedFrame f;
    auto* view = new CView(CRect(0, 0, 10, 10));
    f.frame->addView(view);
    f.frame->setFocusView(view);
    f.frame->removeView(view, true);
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
}

TEST(FrameEdits, GesturesGoToTheEditorOnlyWithAParameter) {
    WindowedFrame f;
    Halyard::ParameterProperty* none = nullptr;
    // A control without a parameter passes null; the frame filters it out, so the editor doesn't
    // have to check.
    f.frame->beginEdit(none);
    EXPECT_TRUE(f.editor.gestures.empty());
    // Any non-null address will do, because LoggingEditor ignores the argument and only logs the
    // name of the gesture.
    auto* parameter = reinterpret_cast<Halyard::ParameterProperty*>(&f);  // never dereferenced by the fake
    f.frame->beginEdit(parameter);
    f.frame->performEdit(parameter);
    f.frame->endEdit(parameter);
    EXPECT_EQ(f.editor.gestures, (std::vector<std::string>{"begin", "perform", "end"}));
}

// A frame may exist without an editor. Asking it for the tempo must then give -1 instead of going
// through a null pointer.
TEST(FrameEdits, WithoutAnEditorTempoIsMinusOne) {
    HostWindow host;
    auto* frame = new CFrame(CRect(0, 0, 10, 10), host.handle, nullptr);
    EXPECT_FLOAT_EQ(frame->getTempo(), -1.0f);
    releaseFrame(frame);
}

// Starting from the leaf's (1, 1, 5, 5), the inner origin (5, 7) gives (6, 8, 10, 12) and the
// outer origin (10, 20) gives (16, 28, 20, 32). The ancestor's own origin isn't added, so with
// inner as the ancestor the rectangle stays as it was.
TEST(FrameGeometry, OffsetToAncestorAddsEveryContainerOriginBelowIt) {
    WindowedFrame f;
    auto* outer = new CViewContainer(CRect(10, 20, 150, 90), f.frame);
    auto* inner = new CViewContainer(CRect(5, 7, 100, 60), f.frame);
    auto* leaf = new CView(CRect(1, 1, 5, 5));
    f.frame->addView(outer);
    outer->addView(inner);
    inner->addView(leaf);
    struct Case {
        const CView* ancestor;
        CRect expected;
    } cases[] = {
        {f.frame, CRect(16, 28, 20, 32)},
        {outer, CRect(6, 8, 10, 12)},
        {inner, CRect(1, 1, 5, 5)},
    };
    for (const Case& c : cases) {
        CRect r(1, 1, 5, 5);
        EXPECT_EQ(CFrame::offsetRectToAncestor(c.ancestor, leaf, r), c.expected);
    }
}

}  // namespace
}  // namespace velum_test
