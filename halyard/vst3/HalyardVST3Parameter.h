// The VST 3 parameter object standing for one framework parameter.
#pragma once
#include <atomic>

#include <vst3/sdk.h>

#include "halyard/ParameterProperty.h"

namespace Halyard {

// 8-bit text into a UTF-16 field byte by byte, each byte sign-extended, at most
// capacity - 1 characters and a terminator.
void widenToField(Steinberg::TChar* field, const char* text, int32_t capacity);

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
    void parameterChanged(IPluginParameter* parameter) override;

    // The host's value without touching the framework parameter (queued changes).
    void storeNormalized(Steinberg::Vst::ParamValue v) { valueNormalized.store(v, std::memory_order_relaxed); }
    ParameterProperty* property() const { return m_parameter; }
    bool isProgramChange() const { return m_isProgramChange; }
    void setBeingEdited(bool on) { m_beingEdited.store(on, std::memory_order_relaxed); }
    bool isBeingEdited() const { return m_beingEdited.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_beingEdited{false};
    ParameterProperty* m_parameter;
    bool m_isProgramChange;
};

} // namespace Halyard
