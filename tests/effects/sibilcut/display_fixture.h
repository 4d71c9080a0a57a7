// A headless frame that keeps the read-out and the cursor, for the displays
// and the editor.
#pragma once
#include <string>

#include "tests/velum/control_fixture.h"

namespace sibilcut_test {

class DisplayFrame : public control_test::ReadoutFrame {
public:
    using ReadoutFrame::ReadoutFrame;
    void setCursor(int32_t type) override { cursor = type; }
    int32_t cursor = -1;
};

// A frame of the given size on a host window of its own; the window releases the frame.
struct DisplayWindow {
    explicit DisplayWindow(const Velum::CRect& size)
        : editor(log), frame(new DisplayFrame(size, host.handle, &editor)) {
        editor.frame = frame;
    }
    ~DisplayWindow() { velum_test::releaseFrame(frame); }

    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor editor;
    DisplayFrame* frame;
};

}  // namespace sibilcut_test
