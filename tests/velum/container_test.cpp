/*
 * Checks how a container passes mouse, wheel, key, notify and focus calls to its children, and how
 * it keeps its child list. Recording views write into one shared log, whose order shows who was
 * asked and when. Mouse and wheel calls on the container take frame points, while children and log
 * see them less the container's origin (100, 50). The log grows over a whole case, so cases clear
 * it between steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "recording_views.h"
#include "velum/CFrame.h"
#include "velum/CViewContainer.h"

using namespace Velum;
using velum_test::EventLog;
using velum_test::ModifierListener;
using velum_test::Recording;
using velum_test::RecordingControl;
using velum_test::RecordingView;
using Names = std::vector<std::string>;

namespace {

using RecordingContainer = Recording<CViewContainer>;

// A frame holding one container at (100, 50); children are added to the container.
struct ContainerFixture : ::testing::Test {
    // Declared first and so destroyed last: the recording views hold a pointer to it until the
    // destructor below has removed them.
    EventLog log;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
    CViewContainer* box = new CViewContainer(CRect(100, 50, 300, 250), nullptr);

    ContainerFixture() { frame->addView(box); }
    ~ContainerFixture() override {
        frame->removeAll(true);  // children hold references on the frame
        frame->forget();
    }

    // Later children lie above earlier ones, so the order of these calls decides who is asked
    // first for a press.
    RecordingView* child(const char* name, const CRect& r) {
        auto* v = new RecordingView(&log, name, r);
        box->addView(v);
        return v;
    }
    // Calls the container directly, not through the frame, but with a frame point: press(130, 80)
    // reaches a child as (30, 30).
    CMouseEventResult press(double x, double y, CMouseButtons buttons = kLButton) {
        CPoint p(x, y);
        return box->onMouseDown(p, buttons);
    }
    CMouseEventResult release(double x, double y) {
        CPoint p(x, y);
        return box->onMouseUp(p, kLButton);
    }
    // The left button counts as held here, even in cases that never pressed it.
    CMouseEventResult move(double x, double y) {
        CPoint p(x, y);
        return box->onMouseMoved(p, kLButton);
    }
};

}  // namespace

TEST_F(ContainerFixture, PressGoesToTheTopChildAndNotHandledPassesItDown) {
    RecordingView* bottom = child("bottom", CRect(0, 0, 50, 50));
    RecordingView* top = child("top", CRect(20, 20, 80, 80));
    // top was added last and is asked first. Its refusal sends the press on to bottom, which then
    // becomes the mouse-down view.
    top->downAnswer = kMouseEventNotHandled;
    EXPECT_EQ(press(130, 80), kMouseEventHandled);
    EXPECT_EQ(log.names(), (Names{"top.down", "bottom.down"}));
    EXPECT_EQ(log.events[0].where, CPoint(30, 30));  // in the container's coordinates
    EXPECT_EQ(box->getMouseDownView(), bottom);

    top->downAnswer = kMouseEventHandled;
    log.clear();
    // No release came, so bottom is still the mouse-down view, yet a new press starts from the top
    // again.
    EXPECT_EQ(press(130, 80), kMouseEventHandled);
    EXPECT_EQ(log.names(), (Names{"top.down"}));
    EXPECT_EQ(press(390, 290), kMouseEventNotHandled);  // nobody under the point
}

TEST_F(ContainerFixture, MouseDownViewGetsMovesFirstAndTheRelease) {
    RecordingView* target = child("target", CRect(0, 0, 50, 50));
    child("other", CRect(60, 0, 100, 50));
    EXPECT_EQ(press(110, 60), kMouseEventHandled);
    log.clear();
    // The move below lands at (70, 10), outside target and inside other. Only the first event is
    // compared, which leaves open what else the move may log.
    target->moveAnswer = kMouseEventHandled;
    EXPECT_EQ(move(170, 60), kMouseEventHandled);  // over "other", still goes to the target first
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0].view + "." + log.events[0].what, "target.moved");
    EXPECT_EQ(log.events[0].where, CPoint(70, 10));
    log.clear();
    EXPECT_EQ(release(170, 60), kMouseEventHandled);
    EXPECT_EQ(log.names(), (Names{"target.up"}));
    EXPECT_EQ(log.events[0].where, CPoint(70, 10));
    // The release ends the pairing even with the pointer away from target, so a second release
    // finds no receiver.
    EXPECT_EQ(box->getMouseDownView(), nullptr);
    EXPECT_EQ(release(170, 60), kMouseEventNotHandled);
}

TEST_F(ContainerFixture, ChildAnsweringThreeIsNotRemembered) {
    RecordingView* v = child("v", CRect(0, 0, 50, 50));
    v->downAnswer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    child("below", CRect(0, 0, 50, 50));
    // below was added later and covers the same area, so v must be raised to be asked first.
    box->bringToFront(v);
    // The special answer comes back unchanged. It ends the search like a handled press but sets no
    // mouse-down view, so the release has nowhere to go.
    EXPECT_EQ(press(110, 60), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(log.names(), (Names{"v.down"}));
    EXPECT_EQ(box->getMouseDownView(), nullptr);
    log.clear();
    EXPECT_EQ(release(110, 60), kMouseEventNotHandled);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ContainerFixture, ModifierClickTakenByTheListenerNeverReachesTheControl) {
    // The argument is the listener's answer to a modifier click: 1 takes the click, 0 lets it
    // through.
    ModifierListener taking(1), passing(0);
    auto* control = new RecordingControl(&log, "control", CRect(0, 0, 50, 50), &taking, 7);
    box->addView(control);

    // The listener is asked before the control. When it takes the click, the control must not
    // become the mouse-down view, or it would get a release without a press.
    EXPECT_EQ(press(110, 60, kLButton | kShift), kMouseEventHandled);
    EXPECT_TRUE(log.events.empty());
    ASSERT_EQ(taking.clicks.size(), 1u);
    EXPECT_EQ(taking.clicks[0], kLButton | kShift);
    EXPECT_EQ(box->getMouseDownView(), nullptr);

    EXPECT_EQ(press(110, 60, kLButton), kMouseEventHandled);  // no modifier: the listener is not asked
    EXPECT_EQ(taking.clicks.size(), 1u);
    EXPECT_EQ(log.names(), (Names{"control.down"}));

    control->setListener(&passing);
    log.clear();
    // Another button and another modifier also lead to the listener. Its 0 lets the press continue
    // to the control.
    EXPECT_EQ(press(110, 60, kRButton | kAlt), kMouseEventHandled);
    EXPECT_EQ(passing.clicks.size(), 1u);
    EXPECT_EQ(log.names(), (Names{"control.down"}));
}

TEST_F(ContainerFixture, GatedChildrenGetNoMouseOrWheelButAllGetKeys) {
    // All five share one rectangle, so only the flags decide who is asked. From the top they are
    // noWheel, disabled, noMouse, hidden, shown.
    RecordingView* shown = child("shown", CRect(0, 0, 50, 50));
    RecordingView* hidden = child("hidden", CRect(0, 0, 50, 50));
    RecordingView* noMouse = child("noMouse", CRect(0, 0, 50, 50));
    RecordingView* disabled = child("disabled", CRect(0, 0, 50, 50));
    RecordingView* noWheel = child("noWheel", CRect(0, 0, 50, 50));
    hidden->setVisible(false);
    noMouse->setMouseEnabled(false);
    disabled->setEnabled(false);
    noWheel->setWheelEnabled(false);
    // Both views that can get the press refuse it, so the search runs to the bottom and the log
    // shows everyone asked.
    noWheel->downAnswer = kMouseEventNotHandled;
    shown->downAnswer = kMouseEventNotHandled;

    press(110, 60);
    EXPECT_EQ(log.names(), (Names{"noWheel.down", "shown.down"}));
    log.clear();
    CPoint p(110, 60);
    EXPECT_TRUE(box->onWheel(p, 2.0f, 0));
    EXPECT_EQ(log.names(), (Names{"shown.wheel"}));
    // Checked after the wheel: shown is the mouse-down view although it refused the press.
    EXPECT_EQ(box->getMouseDownView(), shown);
    log.clear();

    CKeyCode key;
    // An answer of 1 stops the key at disabled, second from the top. With -1 the key goes on
    // through all five, and the container itself answers -1.
    disabled->keyAnswer = 1;
    EXPECT_EQ(box->onKeyDown(key), 1);
    EXPECT_EQ(log.names(), (Names{"noWheel.key", "disabled.key"}));
    disabled->keyAnswer = -1;
    log.clear();
    EXPECT_EQ(box->onKeyDown(key), -1);
    EXPECT_EQ(log.names(), (Names{"noWheel.key", "disabled.key", "noMouse.key", "hidden.key", "shown.key"}));
}

TEST_F(ContainerFixture, PointerTrackingEntersAndExitsChildren) {
    child("a", CRect(0, 0, 50, 50));
    child("b", CRect(60, 0, 100, 50));
    // In the container the points are (10, 10), (20, 10), (70, 10) and (150, 150): into a, within
    // a, over to b, then over neither. Within one move the moved call comes first, then the exit,
    // then the entry.
    move(110, 60);
    move(120, 60);
    move(170, 60);
    move(250, 200);
    EXPECT_EQ(log.names(), (Names{"a.moved", "a.entered", "a.moved", "b.moved", "a.exited", "b.entered", "b.exited"}));
    // Event 4 is a.exited, and it carries the new pointer position, which is already outside a.
    EXPECT_EQ(log.events[4].where, CPoint(70, 10));
}

TEST_F(ContainerFixture, MessagesAreRecognisedByAddressNotByText) {
    RecordingView* first = child("first", CRect());
    RecordingView* second = child("second", CRect());
    EXPECT_EQ(box->notify(nullptr, kMsgCheckIfViewContainer), 1);
    EXPECT_TRUE(log.events.empty());

    // The string has storage of its own, so the characters match but the address does not, and the
    // message goes on to the children.
    const std::string sameText = "kMsgCheckIfViewContainer";
    second->notifyAnswer = 5;
    // Unlike presses, messages visit the children in the order they were added. The first non-zero
    // answer ends the round and is returned.
    EXPECT_EQ(box->notify(nullptr, sameText.c_str()), 5);
    EXPECT_EQ(log.names(), (Names{"first.notify", "second.notify"}));
    log.clear();
    first->notifyAnswer = 1;
    EXPECT_EQ(box->notify(nullptr, sameText.c_str()), 1);
    EXPECT_EQ(log.names(), (Names{"first.notify"}));
    CViewContainer empty(CRect(), nullptr);
    EXPECT_EQ(empty.notify(nullptr, sameText.c_str()), 0);
}

TEST_F(ContainerFixture, FocusTravelRunsBothWaysIntoSubContainers) {
    RecordingView* a = child("a", CRect());
    auto* sub = new CViewContainer(CRect(), nullptr);
    box->addView(sub);
    auto* b = new CView(CRect());
    auto* c = new CView(CRect());
    auto* skip = new CView(CRect());
    sub->addView(b);
    sub->addView(skip);
    sub->addView(c);
    RecordingView* d = child("d", CRect());
    // Travel order is a, then b, skip and c inside sub, then d. skip is left out here, so travel
    // passes over it.
    for (CView* v : {static_cast<CView*>(a), b, c, static_cast<CView*>(d)}) v->setWantsFocus(true);

    EXPECT_TRUE(box->advanceNextFocusView(nullptr, false));
    EXPECT_EQ(frame->getFocusView(), a);
    EXPECT_TRUE(box->advanceNextFocusView(a, false));
    EXPECT_EQ(frame->getFocusView(), b);  // first focus-taker inside the sub-container
    // b is a child of sub, not of box, so the step from b is asked of sub.
    EXPECT_TRUE(sub->advanceNextFocusView(b, false));
    EXPECT_EQ(frame->getFocusView(), c);
    // Travel starts from the view passed in, not from the frame's focus view, which is still c.
    EXPECT_FALSE(box->advanceNextFocusView(d, false));  // the last one: nothing follows

    frame->setFocusView(d);
    EXPECT_TRUE(box->advanceNextFocusView(d, true));
    EXPECT_EQ(frame->getFocusView(), c);  // descends from the sub-container's end
    // c lies inside sub, so box is given its own child sub as the place to step back from.
    EXPECT_TRUE(box->advanceNextFocusView(sub, true));
    EXPECT_EQ(frame->getFocusView(), a);
    // Only a and d record: a lost the focus to b, and d lost it to c.
    EXPECT_EQ(log.names(), (Names{"a.loseFocus", "d.loseFocus"}));

    CView stranger{CRect()};
    stranger.setWantsFocus(true);
    EXPECT_FALSE(box->advanceNextFocusView(&stranger, false));  // not a child: no candidate
    EXPECT_EQ(frame->getFocusView(), a);
}

TEST_F(ContainerFixture, ChildListOperations) {
    RecordingView* a = child("a", CRect(0, 0, 10, 10));
    EXPECT_TRUE(a->isAttached());
    EXPECT_EQ(a->getFrame(), frame);
    EXPECT_FALSE(box->addView(nullptr));
    EXPECT_FALSE(box->addView(a));  // already attached

    CView stranger{CRect()};
    EXPECT_FALSE(box->removeView(&stranger, false));
    EXPECT_EQ(box->getNbViews(), 1);
    EXPECT_EQ(box->getView(0), a);
    EXPECT_EQ(box->getView(box->getNbViews()), nullptr);

    auto* b = new CView(CRect());
    EXPECT_TRUE(box->addViewBefore(b, a));
    EXPECT_EQ(box->getView(0), b);
    EXPECT_FALSE(b->isAttached());  // inserted, not attached
    EXPECT_TRUE(box->isChild(b));

    // The extra reference keeps a alive once the removal gives up the container's: the count goes
    // from 1 to 2 and back to 1. Without it the checks below would read a deleted object.
    a->remember();
    EXPECT_TRUE(box->removeView(a, true));
    EXPECT_FALSE(a->isAttached());
    EXPECT_EQ(a->getNbReference(), 1);
    EXPECT_EQ(box->getNbViews(), 1);
    a->forget();
}

TEST_F(ContainerFixture, RemovingTheMouseDownViewLeavesNoStalePointer) {
    RecordingView* v = child("v", CRect(0, 0, 50, 50));
    EXPECT_EQ(press(110, 60), kMouseEventHandled);
    // v goes away while it still waits for its release, so the container has to drop its pointer
    // here.
    EXPECT_TRUE(box->removeView(v, true));
    EXPECT_EQ(box->getMouseDownView(), nullptr);
    EXPECT_EQ(release(110, 60), kMouseEventNotHandled);
}

TEST_F(ContainerFixture, ViewAtAndContainerAtSearchFromTheTop) {
    auto* sub = new CViewContainer(CRect(10, 10, 60, 60), nullptr);
    box->addView(sub);
    auto* inner = new CView(CRect(0, 0, 20, 20));
    sub->addView(inner);
    // Points here are in box's own coordinates, where inner covers (10, 10) to (30, 30). (55, 55)
    // is therefore in sub but misses inner.
    EXPECT_EQ(box->getViewAt(CPoint(15, 15), false), sub);
    EXPECT_EQ(box->getViewAt(CPoint(15, 15), true), inner);
    EXPECT_EQ(box->getViewAt(CPoint(55, 55), false), sub);
    EXPECT_EQ(box->getViewAt(CPoint(55, 55), true), nullptr);  // the search goes on inside sub
    // getContainerAt takes frame points instead: (115, 65) is the same spot as (15, 15) above.
    // Where no sub-container is hit, box itself is the answer.
    EXPECT_EQ(box->getContainerAt(CPoint(115, 65), true), sub);
    EXPECT_EQ(box->getContainerAt(CPoint(115, 65), false), box);
    EXPECT_EQ(box->getContainerAt(CPoint(290, 240), true), box);
    // Hiding sub takes inner out of the search too, though inner's own flag is unchanged.
    sub->setVisible(false);
    EXPECT_EQ(box->getViewAt(CPoint(15, 15), true), nullptr);
}

TEST_F(ContainerFixture, CopyHoldsCopiesOfTheChildren) {
    child("a", CRect(0, 0, 10, 10));
    box->setBackgroundColor(kColorRed);
    box->setMode(3);
    CViewContainer copy(*box);
    EXPECT_EQ(copy.getNbViews(), 1);
    // Children are duplicated, not shared. The copy is in no frame, so its child is not attached.
    EXPECT_NE(copy.getView(0), box->getView(0));
    EXPECT_FALSE(copy.getView(0)->isAttached());
    EXPECT_EQ(copy.getBackgroundColor(), kColorRed);
    EXPECT_EQ(copy.getMode(), 3);
}
