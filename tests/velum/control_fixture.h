// A headless frame whose editor logs host gestures, parameters that log writes and
// control listeners that log reports, all into one ordered log.
#pragma once
#include <string>
#include <vector>

#include "frame_fixtures.h"
#include "halyard/ParameterProperty.h"
#include "velum/CControl.h"

namespace control_test {

using Log = std::vector<std::string>;

class HostEditor : public Velum::CVelumineEditor {
public:
    explicit HostEditor(Log& log) : CVelumineEditor(nullptr), log_(log) { setEditorRect(Velum::CRect(0, 0, 200, 100)); }
    void beginEdit(Velum::ParameterProperty* p) override {
        if (frame && frame->getFocusView()) log_.push_back("frame focus");
        log_.push_back(std::string("host begin ") + p->getId());
    }
    void endEdit(Velum::ParameterProperty* p) override { log_.push_back(std::string("host end ") + p->getId()); }
    void performEdit(Velum::ParameterProperty* p) override {
        log_.push_back(std::string("host perform ") + p->getId() + " " + std::to_string(p->getNormalizedValue()));
    }

    Velum::CFrame* frame = nullptr;

private:
    Log& log_;
};

// Hears every write of the parameters it is registered with.
class WriteLogger : public Halyard::ParameterChangeListener {
public:
    explicit WriteLogger(Log& log) : log_(log) {}
    void parameterChanged(Halyard::IPluginParameter* p) override {
        auto* pp = static_cast<Velum::ParameterProperty*>(p);
        log_.push_back(std::string("write ") + pp->getId() + " " + std::to_string(pp->getNormalizedValue()));
    }

private:
    Log& log_;
};

class ListenerLogger : public Velum::CControlListener {
public:
    explicit ListenerLogger(Log& log) : log_(log) {}
    void valueChanged(Velum::CControl* c) override { log_.push_back("valueChanged " + std::to_string(c->getValue())); }
    void controlBeginEdit(Velum::CControl*) override { log_.push_back("listener begin"); }
    void controlEndEdit(Velum::CControl*) override { log_.push_back("listener end"); }

private:
    Log& log_;
};

class ReadoutFrame : public Velum::CFrame {
public:
    using CFrame::CFrame;
    void setReadoutText(const char* text) override {
        readout = text;
        ++readoutCalls;
    }
    std::string readout;
    int readoutCalls = 0;
};

// A frame of the given size on a host window of its own with the logging editor,
// read-out kept; the frame is released by the window.
struct ReadoutWindow {
    explicit ReadoutWindow(const Velum::CRect& size)
        : editor(log), frame(new ReadoutFrame(size, host.handle, &editor)) {
        editor.frame = frame;
    }
    ~ReadoutWindow() { velum_test::releaseFrame(frame); }

    Log log;
    velum_test::HostWindow host;
    HostEditor editor;
    ReadoutFrame* frame;
};

// A frame of 200 x 100 with the logging editor; views added to it are attached.
struct ControlFrame {
    ControlFrame()
        : editor(log),
          writes(log),
          listener(log),
          frame(new ReadoutFrame(Velum::CRect(0, 0, 200, 100), host.handle, &editor)) {
        editor.frame = frame;
    }
    ~ControlFrame() { velum_test::releaseFrame(frame); }

    // A parameter 0..1 named after its id, registered with the write logger.
    Velum::ParameterProperty& param(const char* id, float defaultValue = 0.0f, int32_t displayType = 1) {
        auto& p = params.emplace_back(std::make_unique<Velum::ParameterProperty>());
        p->setId(id);
        p->setName(id);
        p->setDisplayType(displayType);
        p->setDefault(defaultValue);
        p->addListener(&writes, false);
        return *p;
    }

    Log log;
    velum_test::HostWindow host;
    HostEditor editor;
    WriteLogger writes;
    ListenerLogger listener;
    ReadoutFrame* frame;
    std::vector<std::unique_ptr<Velum::ParameterProperty>> params;
};

}  // namespace control_test

#include <filesystem>
#include <test_support.h>

#include "velum/CBitmap.h"

namespace control_test {

// A loaded bitmap of the given size, every pixel one opaque grey; the caller owns the reference.
inline Velum::CBitmap* makeBitmap(const qor_test::TempHome& home, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    const auto path = home.root() / ("bitmap" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    qor_test::writePngBGRA(path, pixels.data(), width, height, width * 4);
    return new Velum::CBitmap(path.string().c_str(), true);
}

}  // namespace control_test
