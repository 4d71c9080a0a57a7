// A headless frame that records the cursors it is asked for, a test clock that drives the
// shared timer, and a drawing context on the frame's pixels.
#pragma once
#include <windows.h>

#include <vector>

#include "frame_fixtures.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace velum_test {

class CursorFrame : public Velum::CFrame {
public:
    using CFrame::CFrame;
    void setCursor(int32_t type) override {
        cursors.push_back(type);
        CFrame::setCursor(type);
    }
    std::vector<int32_t> cursors;
};

// Replaces the tick count of the timers and of the frame while it lives.
class TestClock {
public:
    explicit TestClock(DWORD start = 1000) {
        now() = start;
        qor_platform::setTimerClock([] { return now(); });
        drain();
    }
    ~TestClock() { qor_platform::setTimerClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    static DWORD& now() {
        static DWORD clock = 0;
        return clock;
    }
    // Moves the clock on by ms and delivers what came due, as the message loop would.
    static void advance(DWORD ms) {
        now() += ms;
        drain();
    }
    static void drain() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
};

// A 200 x 100 frame with a logging editor; views added to it are attached.
struct CursorFrameFixture {
    CursorFrameFixture() : frame(new CursorFrame(Velum::CRect(0, 0, 200, 100), host.handle, &editor)) {
        context = new Velum::CDrawContext(frame, nullptr, nullptr);
    }
    ~CursorFrameFixture() {
        context->forget();
        releaseFrame(frame);
    }
    // Draws a view's whole rectangle as the frame's idle redraw would reach it.
    void draw(Velum::CView* view) { view->drawRect(context, view->getViewSize()); }

    HostWindow host;
    LoggingEditor editor;
    CursorFrame* frame;
    Velum::CDrawContext* context;
};

}  // namespace velum_test
