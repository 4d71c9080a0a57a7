/*
 * Stands between the plug-in framework and the fuzz engine: rates, parameter changes and audio
 * blocks go on to m_dsp, while chunks go through the shared parameter helpers. The engine is
 * allocated without throwing, so its users here test the pointer, and audio passes through
 * unchanged if there is none.
 */
#include "effects/grimedrive/CFXGrimedrive.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effects/grimedrive/CFXGrimedriveEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Grimedrive {

CFXGrimedrive::CFXGrimedrive() : m_dsp(new (std::nothrow) libFXGrimedrive) {
    addTableParameters();
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXGrimedrive::~CFXGrimedrive() {
    // The editor goes first, since it keeps a pointer to this effect.
    releaseEditor();
    m_dsp.reset();
}

void CFXGrimedrive::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*,
                            int32_t frames) {
    if (m_dsp)
        m_dsp->process(in, out, frames);
    else
        copyStereoChannels(out, in, frames);
}

void CFXGrimedrive::setSampleRate(float rate) {
    if (!std::isfinite(rate) || rate < 1.0f || rate > 1.0e7f) return;
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_dsp) m_dsp->setSampleRate(rate);
}

void CFXGrimedrive::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, id, value] = rowChange(parameter);
    if (!p || !m_dsp) return;
    // The level compensation follows the knob position, not the plain 0..500 value, so a Fuzz
    // change sends both.
    if (id == kFuzz) m_dsp->setFuzzNormalised(p->getNormalizedValue());
    m_dsp->setParameter(id, value);
}

void CFXGrimedrive::getChunk(const void** data, uint32_t* size) {
    Halyard::writeParameterChunk(m_properties, m_store, data, size);
}

bool CFXGrimedrive::readChunk(const void* data, int32_t size) {
    CInsertFX::CPadNameConverter converter(isPresetLoading());
    if (!Halyard::readParameterChunk(m_properties, data, size, isPresetLoading(), converter)) return false;
    // Reached only after an accepted chunk; a refused one leaves the view alone.
    if (CFXGrimedriveEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Grimedrive
