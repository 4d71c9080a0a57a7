/*
 * Joins the host's calls to the DSP: parameter edits become table rows with plain values handed to
 * m_dsp, audio runs through it or is copied unchanged, and the chunk functions save and restore
 * the parameter set.
 */
#include "effects/centerlock/CFXCenterlock.h"

#include <cstring>

#include "effects/centerlock/CFXCenterlockEditor.h"
#include "dsp/CopyStereoChannels.h"

namespace Centerlock {

CFXCenterlock::CFXCenterlock() {
    addTableParameters([](int32_t i, Halyard::ParameterProperty* p) {
        if (i == kSlope) p->plainFormatter = &formatSlope;
        if (i == kStereoLevel) p->plainFormatter = &formatStereoLevel;
    });
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXCenterlock::~CFXCenterlock() { releaseEditor(); }

void CFXCenterlock::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*,
                            int32_t frames) {
    // A bypassed block does not run m_dsp, so its processing state does not advance meanwhile.
    if (isBypassed())
        copyStereoChannels(out, in, frames);
    else
        m_dsp.process(in, out, frames);
}

void CFXCenterlock::parameterChanged(Halyard::IPluginParameter* parameter) {
    // A change with a null property is dropped before the DSP sees it.
    if (const RowChange change = rowChange(parameter); change.property) m_dsp.setParameter(change.row, change.value);
}

void CFXCenterlock::getChunk(const void** data, uint32_t* size) {
    Halyard::writeParameterChunk(m_properties, m_store, data, size);
}

bool CFXCenterlock::readChunk(const void* data, int32_t size) {
    CInsertFX::CPadPrefixConverter converter(isPresetLoading());
    if (!Halyard::readParameterChunk(m_properties, data, size, isPresetLoading(), converter)) return false;
    reset();
    // editor() can be null, and then there is no view to redraw.
    if (CFXCenterlockEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Centerlock
