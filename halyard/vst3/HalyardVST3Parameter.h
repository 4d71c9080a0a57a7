// The VST 3 parameter object standing for one framework parameter.
#pragma once
#include <atomic>

#include <vst3/sdk.h>

#include "halyard/ParameterProperty.h"

namespace Halyard {

// 8-bit text into a UTF-16 field byte by byte, each byte sign-extended, at most
// capacity - 1 characters and a terminator.
void widenToField(Steinberg::TChar* field, const char* text, int32_t capacity);

// What a parameter asks of its component when its value changes: whether it
// is the host's own change on this thread (nothing to report), what caused a
// change arriving here, and where to say a report is owed.
class ParameterReports {
public:
    enum Cause : uint8_t { kByUser = 1, kByHost = 2 };
    virtual bool isHostEcho(ParameterProperty* parameter) const = 0;
    virtual uint8_t causeHere() const = 0;
    virtual void reportOwed() = 0;

protected:
    ~ParameterReports() = default;
};

class HalyardVST3Parameter : public Steinberg::Vst::Parameter, public ParameterChangeListener {
public:
    HalyardVST3Parameter(ParameterProperty* parameter, Steinberg::Vst::ParamID id, bool isProgramChange,
                         int32_t stepCount, bool isBypass);
    ~HalyardVST3Parameter() override;

    // Ignored while the user drags the control; true either way.
    bool setNormalized(Steinberg::Vst::ParamValue v) override;
    void toString(Steinberg::Vst::ParamValue v, Steinberg::Vst::String128 string) const override;
    // The normalised value of the typed number, clamped to 0..1; sets nothing.
    bool fromString(const Steinberg::TChar* string, Steinberg::Vst::ParamValue& v) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue v) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override;
    // Keeps the controller's value; a change the host did not make itself is
    // left for the component's UI-thread pump. Any thread; never waits or allocates.
    void parameterChanged(IPluginParameter* parameter) override;

    // Where changes are reported; none until the component sets it.
    void setReports(ParameterReports* reports) { m_reports = reports; }
    // The causes (ParameterReports::Cause bits) of changes not yet reported, cleared.
    uint8_t takeUnreported() { return m_unreported.exchange(0, std::memory_order_acq_rel); }

    // The host's value without touching the framework parameter (queued changes).
    void storeNormalized(Steinberg::Vst::ParamValue v) { valueNormalized.store(v, std::memory_order_relaxed); }
    ParameterProperty* property() const { return m_parameter; }
    bool isProgramChange() const { return m_isProgramChange; }
    void setBeingEdited(bool on) { m_beingEdited.store(on, std::memory_order_relaxed); }
    bool isBeingEdited() const { return m_beingEdited.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_beingEdited{false};
    std::atomic<uint8_t> m_unreported{0};
    ParameterReports* m_reports = nullptr;
    ParameterProperty* m_parameter;
    bool m_isProgramChange;
};

}  // namespace Halyard
