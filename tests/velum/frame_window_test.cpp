// Window layer of the frame: messages to frame events, capture, mouse tracking, keys passed on
// to the host, painting from the off-screen bitmap, classes and OLE per window.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/velum/frame_fixtures.h"
#include "tests/velum/recording_views.h"
#include "velum/CDrawContext.h"
#include "velum/CFrameWin32.h"
#include "velum/CWin32Bitmap.h"

namespace velum_test {
namespace {

using namespace Velum;

// Takes a key by default: the answer 1 is what keeps a translated key from being posted on to the
// host window. Keys are stored as copies, so they can be read after the message has returned.
class KeyView : public CView {
public:
    explicit KeyView(const CRect& r) : CView(r) {}
    int32_t onKeyDown(CKeyCode& key) override {
        keys.push_back(key);
        return answer;
    }
    std::vector<CKeyCode> keys;
    int32_t answer = 1;
};

// The answer to a press is passed in because capture depends on it. Releases, moves and exits are
// answered as handled, so the press answer is the single thing that varies between cases.
class PressView : public CView {
public:
    PressView(const CRect& r, CMouseEventResult answer) : CView(r), answer_(answer) {}
    CMouseEventResult onMouseDown(CPoint&, const CMouseButtons& buttons) override {
        downs.push_back(buttons);
        return answer_;
    }
    CMouseEventResult onMouseUp(CPoint&, const CMouseButtons& buttons) override {
        ups.push_back(buttons);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CMouseButtons&) override {
        ++exits;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint&, const CMouseButtons&) override { return kMouseEventHandled; }
    std::vector<CMouseButtons> downs, ups;
    int exits = 0;

private:
    CMouseEventResult answer_;
};

// Key state and posted messages live in the platform layer and outlast a frame. Tests here hold
// Alt, Control or Shift down and do not lift them, so the state is cleared on both sides of a
// test; otherwise a held key would add modifier bits to the next one.
struct WindowTest : ::testing::Test {
    void SetUp() override {
        qor_platform::clearKeyState();
        qor_platform::clearPosted();
    }
    void TearDown() override {
        qor_platform::clearKeyState();
        qor_platform::clearPosted();
    }
};

TEST_F(WindowTest, CaptureFollowsThePressAnswerAndEveryReleaseLetsGo) {
    struct Case {
        CMouseEventResult answer;
        int captures;
    } cases[] = {
        {kMouseEventHandled, 1}, {kMouseDownEventHandledButDontNeedMovedOrUpEvents, 0}, {kMouseEventNotHandled, 0}};
    for (const Case& c : cases) {
        // A new frame is built per case. The call counts below are absolute, 1 after the first
        // case and 0 after the second, so they rely on starting from zero with this fixture.
        WindowedFrame f;
        auto* view = new PressView(CRect(0, 0, 100, 100), c.answer);
        f.frame->addView(view);
        SendMessageW(f.window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
        EXPECT_EQ(qor_platform::windowCallCount("SetCapture"), c.captures) << c.answer;
        // The press takes the keyboard focus whatever the view answered, even when nothing is
        // captured.
        EXPECT_EQ(GetFocus(), f.window());
        SendMessageW(f.window(), WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
        // The release lets go once in all three cases, including the two where SetCapture was not
        // called.
        EXPECT_EQ(qor_platform::windowCallCount("ReleaseCapture"), 1) << c.answer;
    }
}

TEST_F(WindowTest, DoubleClicksCarryTheirBitAndButtonsAreMapped) {
    WindowedFrame f;
    auto* view = new PressView(CRect(0, 0, 100, 100), kMouseEventHandled);
    f.frame->addView(view);
    SendMessageW(f.window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(f.window(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Windows has no MK_ flag for Alt, so this modifier has to come from the key state and not
    // from the message's wParam.
    qor_platform::setKeyDown(VK_MENU, true);
    SendMessageW(f.window(), WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_XBUTTON2, MAKELPARAM(5, 5));
    ASSERT_EQ(view->downs.size(), 2u);
    // The double click arrives through onMouseDown with two bits set, the button and the
    // double-click mark. The release that follows has a wParam of 0, so its buttons are 0 as well.
    EXPECT_EQ(view->downs[0], 0x402);
    EXPECT_EQ(view->ups[0], 0);
    // Four inputs give four bits: three are translated from the wParam flags and one comes from
    // the held Alt key. The sum is 0x258.
    EXPECT_EQ(view->downs[1], 0x8 | 0x10 | 0x200 | 0x40);
}

TEST_F(WindowTest, KeysReachTheFrameTranslatedOrGoToTheRootWindow) {
    WindowedFrame f;
    auto* view = new KeyView(CRect(0, 0, 10, 10));
    f.frame->addView(view);
    // WM_KEYDOWN does not carry modifiers, so Control must be down before the message is sent. It
    // shows up below as modifier 8.
    qor_platform::setKeyDown(VK_CONTROL, true);
    SendMessageW(f.window(), WM_KEYDOWN, VK_F1, 0x3B0001);
    ASSERT_EQ(view->keys.size(), 1u);
    EXPECT_EQ(view->keys[0].virt, 40);
    EXPECT_EQ(view->keys[0].modifier, 8);
    EXPECT_EQ(view->keys[0].character, 0);
    EXPECT_EQ(qor_platform::postedMessageCount(), 0) << "a taken key stays with the editor";

    // The letter A has no toolkit code: it is not offered and goes to the host.
    SendMessageW(f.window(), WM_KEYDOWN, 0x41, 0x1E0001);
    EXPECT_EQ(view->keys.size(), 1u);
    ASSERT_EQ(qor_platform::postedMessageCount(), 1);
    const auto* posted = qor_platform::postedMessage(0);
    // The message must reach the host window unchanged. The lParam holds the repeat count and scan
    // code, which the host needs to treat the key as if it had been typed there.
    EXPECT_EQ(posted->window, f.host.handle);
    EXPECT_EQ(posted->message, WM_KEYDOWN);
    EXPECT_EQ(posted->wParam, 0x41u);
    EXPECT_EQ(posted->lParam, 0x1E0001);
}

TEST_F(WindowTest, TabWithoutAFocusTakerIsRepostedToTheRoot) {
    WindowedFrame f;
    // The frame holds no view. Tab has a toolkit code, 2 in the table test, so unlike the letter A
    // it is passed on because nothing took it, not because it lacks a translation.
    SendMessageW(f.window(), WM_KEYDOWN, VK_TAB, 0x0F0001);
    ASSERT_EQ(qor_platform::postedMessageCount(), 1);
    EXPECT_EQ(qor_platform::postedMessage(0)->window, GetAncestor(f.window(), GA_ROOT));
    EXPECT_EQ(qor_platform::postedMessage(0)->message, WM_KEYDOWN);
    EXPECT_EQ(qor_platform::postedMessage(0)->wParam, static_cast<WPARAM>(VK_TAB));
}

// A result of 0 means the key has no toolkit code. Runs are consecutive: numpad 0 is 24 and numpad
// 9 (0x69) is 24 + 9 = 33; F1 is 40 and F12 is 40 + 11 = 51. Of the digit keys listed, 0x39 has a
// code while 0x30 and 0x38 give 0.
TEST_F(WindowTest, TranslateVirtualKeyTable) {
    struct Case {
        WPARAM windows;
        int toolkit;
    } cases[] = {{VK_BACK, 1},   {VK_TAB, 2},   {VK_RETURN, 4},    {VK_ESCAPE, 6},   {VK_SPACE, 7},   {VK_END, 9},
                 {VK_PRIOR, 15}, {VK_NEXT, 16}, {VK_SNAPSHOT, 20}, {VK_NUMPAD0, 24}, {0x69, 33},      {VK_DIVIDE, 39},
                 {VK_F1, 40},    {VK_F12, 51},  {VK_NUMLOCK, 52},  {VK_SCROLL, 53},  {VK_SHIFT, 54},  {VK_MENU, 56},
                 {0x39, 57},     {0x41, 0},     {0x30, 0},         {0x38, 0},        {VK_EXECUTE, 0}, {0xBA, 0}};
    for (const Case& c : cases) EXPECT_EQ(translateVirtualKey(c.windows), c.toolkit) << c.windows;
}

TEST_F(WindowTest, MouseMoveArmsLeaveTrackingOnceAndLeaveExitsTheView) {
    WindowedFrame f;
    auto* view = new PressView(CRect(0, 0, 100, 100), kMouseEventHandled);
    f.frame->addView(view);
    SendMessageW(f.window(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // One tracking request stays in force until the pointer leaves, so this second move must not
    // ask again.
    SendMessageW(f.window(), WM_MOUSEMOVE, 0, MAKELPARAM(12, 10));
    EXPECT_EQ(qor_platform::windowCallCount("TrackMouseEvent"), 1);
    const auto* track = qor_platform::lastWindowCall("TrackMouseEvent");
    EXPECT_EQ(track->a, 24);
    EXPECT_EQ(track->b, TME_LEAVE);
    SendMessageW(f.window(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(view->exits, 1);
    // Windows drops the request once it has sent WM_MOUSELEAVE. Without a new one on the next
    // move, the following leave would go unnoticed and the view would get no exit.
    SendMessageW(f.window(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(qor_platform::windowCallCount("TrackMouseEvent"), 2) << "re-armed after a leave";
}

TEST_F(WindowTest, WheelNotchesAndModifiersOnly) {
    WindowedFrame f;
    EventLog log;
    auto* view = new RecordingView(&log, "v", CRect(0, 0, 200, 100));
    f.frame->addView(view);
    // Shift is set in the key state and left out of the wParam below, which carries MK_LBUTTON
    // instead. The expected result, Shift alone, shows which of the two sources counts for the
    // wheel.
    qor_platform::setKeyDown(VK_SHIFT, true);
    RECT r;
    // Wheel messages carry screen coordinates, unlike the button messages. The window origin is
    // added to the point when sending and must be gone again when the view sees (30, 40).
    GetWindowRect(f.window(), &r);
    // Windows counts 120 units to a notch, so the distances are 120 / 120 = 1, -1 and 60 / 120 =
    // 0.5. The half step must not be rounded away.
    const short steps[] = {120, -120, 60};
    for (short step : steps)
        EXPECT_EQ(
            SendMessageW(f.window(), WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, step), MAKELPARAM(r.left + 30, r.top + 40)),
            1);
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_FLOAT_EQ(log.events[0].distance, 1.0f);
    EXPECT_FLOAT_EQ(log.events[1].distance, -1.0f);
    EXPECT_FLOAT_EQ(log.events[2].distance, 0.5f);
    EXPECT_EQ(log.events[0].buttons, kShift) << "no mouse-button bits in a wheel event";
    EXPECT_EQ(log.events[0].where, CPoint(30, 40));
}

TEST_F(WindowTest, SwappedButtonsChangeOnlyTheLiveState) {
    qor_platform::setSystemMetric(SM_SWAPBUTTON, 1);
    {
        // The inner scope destroys the frame while the swapped metric is still set; the metric is
        // reset only afterwards.
        WindowedFrame f;
        auto* view = new PressView(CRect(0, 0, 100, 100), kMouseEventHandled);
        f.frame->addView(view);
        // The key state names the physical button. With the buttons swapped, the physical left one
        // has to be reported as the right.
        qor_platform::setKeyDown(VK_LBUTTON, true);
        CMouseButtons live = 0;
        f.frame->getPlatformFrame()->getCurrentMouseButtons(live);
        EXPECT_EQ(live, kRButton);
        SendMessageW(f.window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ASSERT_EQ(view->downs.size(), 1u);
        EXPECT_EQ(view->downs[0], kLButton) << "message bits are logical";
    }
    qor_platform::resetSystemMetrics();
}

TEST_F(WindowTest, InvalidationRoundsOutward) {
    WindowedFrame f;
    // The left and top edges go down, 10.2 to 10 and 5.7 to 5; the right and bottom go up, 20.2 to
    // 21 and 15.1 to 16. Plain truncation would leave partly covered pixels on the far edges
    // unpainted.
    f.frame->getPlatformFrame()->invalidRect(CRect(10.2, 5.7, 20.2, 15.1));
    const auto* call = qor_platform::lastWindowCall("InvalidateRect");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ((std::vector<long long>{call->a, call->b, call->c, call->d}), (std::vector<long long>{10, 5, 21, 16}));
}

// The two halves differ in colour so that a mirrored row or swapped colour channels would show in
// the pixels.
class HalvesView : public CView {
public:
    explicit HalvesView(const CRect& r) : CView(r) {}
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(kColorRed);
        context->drawRect(CRect(0, 0, 100, 100), kDrawFilled);
        context->setFillColor(kColorBlue);
        context->drawRect(CRect(100, 0, 200, 100), kDrawFilled);
    }
    int draws = 0;
};

TEST_F(WindowTest, PaintCopiesTheOffscreenBitmapAndDrawsNothing) {
    WindowedFrame f;
    auto* view = new HalvesView(CRect(0, 0, 200, 100));
    f.frame->addView(view);
    // Drawing happens here, into the off-screen bitmap. It must come before the paint, which only
    // copies, and before the GDI log is cleared, so that the log holds the copy alone.
    f.frame->idle();
    ASSERT_EQ(view->draws, 1);
    qor_platform::clearGdiCalls();
    qor_platform::paintWindows();
    EXPECT_EQ(view->draws, 1) << "painting does not draw";
    // Returning 1 tells Windows that the background is dealt with, so it does not fill the window
    // before the copy and cause flicker.
    EXPECT_EQ(SendMessageW(f.window(), WM_ERASEBKGND, 0, 0), 1);

    const auto calls = qor_platform::gdiCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SetDIBitsToDevice");
    EXPECT_EQ(calls[0].args[0], 0);
    EXPECT_EQ(calls[0].args[1], 0);
    EXPECT_EQ(calls[0].args[2], 200);
    EXPECT_EQ(calls[0].args[3], 100);

    int w = 0, h = 0;
    const BYTE* pixels = qor_platform::windowPixels(f.window(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 100);
    // The bitmap is stored bottom-up; the window shows it top row first.
    const CWin32Bitmap* bitmap = f.frame->getOffscreenBitmap();
    const uint8_t* bits = const_cast<CWin32Bitmap*>(bitmap)->getPixels();
    // Window row 0 is compared with bitmap row 99, row 1 with 98 and so on. The bitmap side steps
    // by its own row size, the window side by w * 4 bytes.
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(pixels + y * w * 4, bits + (h - 1 - y) * bitmap->getRowBytes(), w * 4), 0) << y;
    // A pixel is four bytes with blue first and red third. For x = 10, y = 10 the red byte is at
    // (10 * 200 + 10) * 4 + 2 = 8042.
    EXPECT_EQ(pixels[(10 * w + 10) * 4 + 2], 255) << "red on the left";
    EXPECT_EQ(pixels[(10 * w + 150) * 4 + 0], 255) << "blue on the right";
}

TEST_F(WindowTest, EachWindowHasItsOwnClassAndOleEndsWithTheLastWindow) {
    HostWindow host;
    LoggingEditor first, second;
    // The count is taken as a base so the test does not depend on OLE being unused beforehand. The
    // first window raises it by one, the second adds nothing, and it falls back only when the last
    // one is released.
    const int base = qor_platform::oleInitCount();
    auto* a = new CFrame(CRect(0, 0, 50, 50), host.handle, &first);
    EXPECT_EQ(qor_platform::oleInitCount(), base + 1);
    auto* b = new CFrame(CRect(0, 0, 50, 50), host.handle, &second);
    EXPECT_EQ(qor_platform::oleInitCount(), base + 1);
    const std::string classA = qor_platform::windowClassName(a->getPlatformFrame()->getWindowHandle());
    const std::string classB = qor_platform::windowClassName(b->getPlatformFrame()->getWindowHandle());
    EXPECT_NE(classA, classB);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the name free.
    EXPECT_EQ(classA.rfind("VelumGuiWin", 0), 0u);
    EXPECT_NE(qor_platform::registeredDropTarget(a->getPlatformFrame()->getWindowHandle()), nullptr);
    releaseFrame(a);
    EXPECT_EQ(qor_platform::oleInitCount(), base + 1);
    releaseFrame(b);
    EXPECT_EQ(qor_platform::oleInitCount(), base);
}

TEST_F(WindowTest, MessagesWithoutAnEditorAreDropped) {
    HostWindow host;
    auto* frame = new CFrame(CRect(0, 0, 50, 50), host.handle, nullptr);
    auto* view = new PressView(CRect(0, 0, 50, 50), kMouseEventHandled);
    frame->addView(view);
    // An lParam of 0 is the point (0, 0), which lies inside the view. The press is therefore lost
    // for want of an editor and not because it missed.
    EXPECT_EQ(SendMessageW(frame->getPlatformFrame()->getWindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
    EXPECT_TRUE(view->downs.empty());
    releaseFrame(frame);
}

}  // namespace
}  // namespace velum_test
