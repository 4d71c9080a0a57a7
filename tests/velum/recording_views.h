// Views that write every event they receive into a shared log.
#pragma once
#include <string>
#include <vector>

#include "velum/CControl.h"
#include "velum/CView.h"

namespace velum_test {

using namespace Velum;

// One received event. Key, notify and loseFocus events carry a default point and zero buttons, and
// distance is set only by the wheel.
struct Event {
    std::string view;
    std::string what;
    CPoint where;
    CMouseButtons buttons = 0;
    float distance = 0.0f;
};

struct EventLog {
    std::vector<Event> events;
    // Joins view and event as in "a.down", so a test can compare the order of events across
    // several views that share one log.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.view + "." + e.what);
        return out;
    }
    void clear() { events.clear(); }
};

// Adds logging to any view class. The overrides record the event and return a preset answer
// without calling Base, so the handling Base would do for these events does not take place.
template <class Base>
class Recording : public Base {
public:
    // The log comes first, the name second, and the rest goes to the constructor of Base. The log
    // is not owned and must outlive the view.
    template <class... Args>
    Recording(EventLog* log, std::string name, Args&&... args)
        : Base(std::forward<Args>(args)...), log_(log), name_(std::move(name)) {}

    // Tests change these answers to steer how the caller goes on after an event. By default
    // presses and wheel steps count as handled and moves do not.
    CMouseEventResult downAnswer = kMouseEventHandled;
    CMouseEventResult moveAnswer = kMouseEventNotImplemented;
    bool wheelAnswer = true;
    int32_t keyAnswer = -1;
    int32_t notifyAnswer = 0;

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override {
        add("down", where, buttons);
        return downAnswer;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override {
        add("up", where, buttons);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override {
        add("moved", where, buttons);
        return moveAnswer;
    }
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override {
        add("entered", where, buttons);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override {
        add("exited", where, buttons);
        return kMouseEventHandled;
    }
    using Base::onWheel;
    // The using-declaration above keeps the other onWheel overloads of Base visible, which this
    // override would otherwise hide.
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override {
        add("wheel", where, buttons, distance);
        return wheelAnswer;
    }
    int32_t onKeyDown(CKeyCode&) override {
        add("key", CPoint(), 0);
        return keyAnswer;
    }
    int32_t notify(IMessageResponder*, const char*) override {
        add("notify", CPoint(), 0);
        return notifyAnswer;
    }
    void loseFocus() override { add("loseFocus", CPoint(), 0); }

private:
    void add(const char* what, const CPoint& where, CMouseButtons buttons, float distance = 0.0f) {
        log_->events.push_back({name_, what, where, buttons, distance});
    }
    EventLog* log_;
    std::string name_;
};

using RecordingView = Recording<CView>;

// A control that paints nothing and returns null from newCopy, so it must not be used where a real
// copy is needed.
class PlainControl : public CControl {
public:
    using CControl::CControl;
    void draw(CDrawContext*) override {}
    CView* newCopy() const override { return nullptr; }
};
using RecordingControl = Recording<PlainControl>;

// Gives one fixed answer to every modifier click and keeps the buttons of each in order of
// arrival.
class ModifierListener : public CControlListener {
public:
    explicit ModifierListener(int32_t answer) : answer_(answer) {}
    void valueChanged(CControl*) override {}
    int32_t controlModifierClicked(CControl*, CMouseButtons buttons) override {
        clicks.push_back(buttons);
        return answer_;
    }
    std::vector<CMouseButtons> clicks;

private:
    int32_t answer_;
};

}  // namespace velum_test
