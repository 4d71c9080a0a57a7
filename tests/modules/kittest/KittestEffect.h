// A pass-through effect with one gain parameter and a plain editor view, for
// the module kit's own tests.
#pragma once
#include <atomic>

#include "halyard/CInsertFX.h"
#include "halyard/ParameterDescriptor.h"
#include "halyard/ParameterProperty.h"

namespace Kittest {

// New parameters go before kParameterCount, which sizes kRows and bounds both lookups; with kGain
// at 0 it is 1.
enum ParameterIndex : int { kGain, kParameterCount };

class KittestEditor;

class CFXKittest : public CInsertFX, public Halyard::ParameterChangeListener {
public:
    CFXKittest();
    ~CFXKittest() override;
    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    Halyard::IEffectEditor* makeEditor() override;
    int32_t getParameterCount() override { return kParameterCount; }
    const char* getEffectName() override { return "Kittest"; }
    Halyard::ParameterProperty* getParameter(int32_t index) override;
    // Null for every index: this effect offers no modulation amount.
    float* getModulationAmount(int32_t) override { return nullptr; }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

private:
    // Passes the signal unchanged until parameterChanged stores another value. Atomic, so that
    // store and the load in process may run on different threads; relaxed order is enough because
    // no other data is published with it.
    std::atomic<float> m_gain{1.0f};
};

}  // namespace Kittest
