// The parameter interface listeners receive, and the listener interface.
#pragma once
#include <atomic>

#include "CORE/CoreString.h"

namespace Halyard {

class IPluginParameter {
public:
    virtual Core::IString* getIdString() = 0;
    virtual Core::IString* getNameString() = 0;
    virtual Core::IString* getUnitString() = 0;
    virtual double getNormalized() = 0;
    virtual void setNormalized(double x) = 0;
    // Formats a plain value without flags and assigns the text to out.
    virtual void getDisplayText(double value, Core::IString* out) = 0;
    // Unused slot: raises a debugger break.
    virtual void debugBreak() = 0;
    virtual double plainToNormalized(double plain) = 0;
    virtual double normalizedToPlain(double x) = 0;
    // Unused slot: answers 0.
    virtual int32_t reservedSlot() = 0;
    virtual double getDefaultNormalized() = 0;
    virtual ~IPluginParameter() = default;
};

// What a listener that belongs to one thread (an editor view) puts in front of
// itself: a change the gate takes is not delivered on the thread it arrived on,
// so that the listener is never entered there, not even while it is being made
// or destroyed on its own thread.
class ParameterChangeGate {
public:
    // Any thread; never waits or allocates.
    virtual bool takeChange(IPluginParameter* parameter) = 0;
    // On the registering thread: the listener now hears parameter (on), or no
    // longer does (off; no notification of it can still reach the gate then).
    virtual void listening(IPluginParameter* parameter, bool on) = 0;

protected:
    ~ParameterChangeGate() = default;
};

class ParameterChangeListener {
public:
    ParameterChangeListener() = default;
    // A copy puts a gate of its own in front of itself, or none.
    ParameterChangeListener(const ParameterChangeListener&) {}
    ParameterChangeListener& operator=(const ParameterChangeListener&) { return *this; }
    virtual ~ParameterChangeListener() = default;
    // Called after the parameter's value, range or skew changed.
    virtual void parameterChanged(IPluginParameter* parameter) = 0;

    // Set before the listener registers; without one every change is delivered
    // where it arrives. Read on whichever thread a change arrives on.
    std::atomic<ParameterChangeGate*> changeGate{nullptr};
    // The gate finder had none for it; it is not asked again.
    std::atomic<bool> noGateFound{false};
};

// Installed by the GUI toolkit: the gate a listener that belongs to one thread
// takes when it is first added to a parameter without one; null for the rest,
// which it is asked about once.
using ListenerGateFinder = ParameterChangeGate* (*)(ParameterChangeListener* listener);
// Returns true, for a static initialiser to call.
bool setListenerGateFinder(ListenerGateFinder finder);

}  // namespace Halyard
