/*
 * Scales a stereo block by a single gain that a parameter drives. The constructor builds the
 * parameter from kRows and registers the effect as its listener; from then on parameterChanged
 * copies each new value into m_gain, and process reads it from there. The audio loop therefore
 * never touches the property objects.
 */
#include "KittestEffect.h"

#include <new>

#include "halyard/ParameterNumbers.h"
#include "insertfx/CFXGenericEditor.h"

namespace Kittest {

namespace {
// Looked up by parameter code as well as registered in order, so a row's position must equal its
// ParameterIndex value.
const Halyard::ParameterDescriptor kRows[kParameterCount] = {
    {"Gain", "Gain", "Gain", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayGain, kGain},
};
}  // namespace

// The effect's side of the window: the frame's background shows through.
class KittestEditor : public Velum::CFXGenericEditor {
public:
    explicit KittestEditor(CInsertFX* effect) : CFXGenericEditor(effect) {}
};

CFXKittest::CFXKittest() {
    for (const auto& row : kRows) m_properties.addParameter(row)->addListener(this, true);
}

// The editor was built with a pointer to this effect, so it is released before the members and
// bases go.
CFXKittest::~CFXKittest() { releaseEditor(); }

void CFXKittest::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    // Read once per block: a change made meanwhile is heard from the next block on, as a step
    // without a ramp.
    const float gain = m_gain.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < frames; ++i) {
        out.left[i] = in.left[i] * gain;
        out.right[i] = in.right[i] * gain;
    }
}

// A failed allocation yields null instead of an exception.
Halyard::IEffectEditor* CFXKittest::makeEditor() { return new (std::nothrow) KittestEditor(this); }

Halyard::ParameterProperty* CFXKittest::getParameter(int32_t index) {
    return index >= 0 && index < kParameterCount ? m_properties.getParameter(index) : nullptr;
}

const Halyard::ParameterDescriptor* CFXKittest::getParameterDescriptor(int32_t code) {
    return code >= 0 && code < kParameterCount ? &kRows[code] : nullptr;
}

void CFXKittest::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (p->parameterCode == kGain) m_gain.store(p->getValue(), std::memory_order_relaxed);
}

}  // namespace Kittest
