// A frame on a headless host window with an editor that logs the edit gestures.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/IFrame.h"

namespace velum_test {

class LoggingEditor : public Velum::CVelumineEditor {
public:
    LoggingEditor() : CVelumineEditor(nullptr) { setEditorRect(Velum::CRect(0, 0, 200, 100)); }
    void beginEdit(Velum::ParameterProperty*) override { gestures.push_back("begin"); }
    void endEdit(Velum::ParameterProperty*) override { gestures.push_back("end"); }
    void performEdit(Velum::ParameterProperty*) override { gestures.push_back("perform"); }
    std::vector<std::string> gestures;
};

// Closes a frame as the editor does: children hold references on it until removed.
inline void releaseFrame(Velum::CFrame* frame) {
    frame->removeAll(true);
    frame->forget();
}

struct HostWindow {
    HostWindow() : handle(qor_platform::createHostWindow(100, 50, 400, 300)) {}
    ~HostWindow() { DestroyWindow(handle); }
    HWND handle;
};

// A frame of 200 x 100 on a host window; the frame is released by the fixture.
struct WindowedFrame {
    WindowedFrame() : frame(new Velum::CFrame(Velum::CRect(0, 0, 200, 100), host.handle, &editor)) {
        qor_platform::clearWindowCalls();
    }
    ~WindowedFrame() { releaseFrame(frame); }
    HWND window() const { return static_cast<HWND>(frame->getPlatformFrame()->getWindowHandle()); }

    HostWindow host;
    LoggingEditor editor;
    Velum::CFrame* frame;
};

}  // namespace velum_test
