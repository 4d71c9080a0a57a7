#include "effects/sibilcut/CFXSibilcut.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Sibilcut {

using Halyard::ParameterProperty;

CFXSibilcut::CFXSibilcut() {
    registerParameters();
    applyParameterNames(0, 0);
    loadDefaultPreset();
    m_gainTrace.resize(kInitialFrames, 1);
    m_detectionCopy.resize(kInitialFrames, 2);
}

CFXSibilcut::~CFXSibilcut() {
    releaseEditor();
    m_engine.reset();
}

void CFXSibilcut::registerParameters() {
    addTableParameters([this](int32_t i, ParameterProperty* p) {
        switch (i) {
        case kLowFrequency: m_low = p; break;
        case kHighFrequency: m_high = p; break;
        case kDetectionSolo: m_detectionSolo = p; break;
        case kProcessingSolo: m_processingSolo = p; break;
        case kProcessWidth: p->plainFormatter = &formatOctaves; break;
        case kSpeed: p->plainFormatter = &formatPercent; break;
        default: break;
        }
    });
}

float CFXSibilcut::getGainReduction() const { return m_engine ? m_engine->getGainChange() : 0.0f; }

bool CFXSibilcut::isDetectionSolo() const { return m_engine && m_engine->isDetectionSolo(); }

void CFXSibilcut::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_engine) m_engine->setMaxBlockSize(frames);
    libFX::refitBuffer(m_gainTrace, frames, 1);
    libFX::refitBuffer(m_detectionCopy, frames, 2);
}

void CFXSibilcut::reset() {
    if (m_engine) m_engine->reset();
}

void CFXSibilcut::keepBandInOrder(ParameterProperty* changed) {
    if (!m_low || !m_high || m_ordering.load(std::memory_order_relaxed)) return;
    ParameterProperty* other = changed == m_low ? m_high : changed == m_high ? m_low : nullptr;
    if (!other || m_low->getValue() < m_high->getValue()) return;
    m_ordering.store(true, std::memory_order_relaxed);
    changed->setValue(other->getValue());
    m_ordering.store(false, std::memory_order_relaxed);
}

void CFXSibilcut::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, index, v] = rowChange(parameter);
    if (!p) return;
    keepBandInOrder(p);
    if (v > 0.5f) {
        if (p == m_detectionSolo && m_processingSolo) m_processingSolo->setValue(0.0f);
        if (p == m_processingSolo && m_detectionSolo) m_detectionSolo->setValue(0.0f);
    }
    if (m_engine) m_engine->setParameter(index, v);
}

void CFXSibilcut::markEditor() {
    if (CFXSibilcutEditor* view = editor()) view->requestRedraw();
}

void CFXSibilcut::runSlice(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int32_t frames,
                           bool feed) {
    float* trace = m_gainTrace.channels ? m_gainTrace.channels[0] : nullptr;
    float* const* copy =
        m_detectionCopy.channelCount == 2 && m_detectionCopy.channels[0] ? m_detectionCopy.channels : nullptr;
    m_engine->processBlock(in, sidechain, out, frames, trace, copy);
    if (feed) editor()->pushDisplaySamples(in, out, copy, trace, frames);
}

void CFXSibilcut::processSidechain(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                                   const Halyard::TransportInfo*, int32_t frames) {
    if (frames < 1) return;
    if (!m_engine) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (m_resetPending.exchange(false, std::memory_order_relaxed)) m_engine->reset();
    m_engine->setBypass(m_engineBypass.load(std::memory_order_acquire));

    const CFXSibilcutEditor* view = editor();
    const bool feed = view && view->isOpened();
    // Slices as long as the display buffers, so that none is overrun.
    const int32_t room = std::min(m_gainTrace.frames, m_detectionCopy.frames);
    const bool buffers = room > 0 && m_gainTrace.channels && m_detectionCopy.channels;
    const int32_t step = buffers ? room : frames;
    for (int32_t done = 0; done < frames; done += step) {
        const int32_t n = std::min(step, frames - done);
        const StereoBuffers sliceIn{in.left + done, in.right + done};
        const StereoBuffers sliceSide{sidechain.left ? sidechain.left + done : nullptr,
                                      sidechain.right ? sidechain.right + done : nullptr};
        StereoBuffers sliceOut{out.left + done, out.right + done};
        runSlice(sliceIn, sliceSide, sliceOut, n, feed && buffers);
    }
    if (feed) markEditor();
}

void CFXSibilcut::getChunk(const void** data, uint32_t* size) {
    Halyard::writeParameterChunk(m_properties, m_store, data, size);
}

bool CFXSibilcut::readChunk(const void* data, int32_t size) {
    // Suspended for presets too, so that the band's two edges land as a pair.
    Halyard::ParameterChunkLoad load;
    load.suspendForPreset = true;
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(0, 0, presetLoading);
    const bool applied = Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load);
    // The engine took the edges in list order, the low one against the old
    // high one; once more now that both are in.
    if (applied && m_low && m_engine) m_engine->setParameter(kLowFrequency, m_low->getValue());
    markEditor();
    return applied;
}

}  // namespace Sibilcut
