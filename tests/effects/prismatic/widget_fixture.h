// The Prismatic editor widgets on a headless frame of the editor's size around a
// real effect: host gestures and read-out texts logged, the messages that reach
// the frame's views logged, and a scripted 64-bit clock for the timers.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "effects/prismatic/CFXPrismatic1.h"
#include "tests/velum/control_fixture.h"
#include "velum/CTimerObject.h"
#include "win32/user.h"

namespace prismatic_test {

// Sees every message the frame passes down its views.
class MessageLog : public Velum::CView {
public:
    explicit MessageLog(std::vector<const char*>& log) : CView(Velum::CRect(0, 0, 1, 1)), log_(log) {}
    int32_t notify(Velum::IMessageResponder*, const char* message) override {
        log_.push_back(message);
        return 0;
    }

private:
    std::vector<const char*>& log_;
};

// A frame that answers a tempo.
class TempoFrame : public control_test::ReadoutFrame {
public:
    using ReadoutFrame::ReadoutFrame;
    float getTempo() const override { return tempo; }
    float tempo = 120.0f;
};

class WidgetTest : public ::testing::Test {
protected:
    static inline uint64_t clock = 0;
    static ULONGLONG now() { return clock; }

    WidgetTest() : frame(new TempoFrame(Velum::CRect(0, 0, 700, 466), host.handle, &editor)) {
        editor.frame = frame;
        clock = 5000;
        qor_platform::setTimerClock64(&now);
        frame->addView(new MessageLog(messages));
    }
    ~WidgetTest() override {
        velum_test::releaseFrame(frame);
        Velum::clearTimerClients(true);
        qor_platform::setTimerClock64(nullptr);
    }

    Halyard::ParameterProperty* param(int32_t row) { return fx.getParameter(row); }
    bool heard(const char* message) const {
        for (const char* m : messages)
            if (m == message) return true;
        return false;
    }

    Prismatic::CFXPrismatic1 fx;
    control_test::Log log;
    std::vector<const char*> messages;
    velum_test::HostWindow host;
    control_test::HostEditor editor{log};
    TempoFrame* frame;
};

}  // namespace prismatic_test
