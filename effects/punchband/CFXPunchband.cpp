/*
 * Runs stereo blocks through the two-band DSP, or copies them when bypassed, and ties that DSP to
 * the parameters and the editor. Meter traces come back from the DSP through metersWritten, which
 * feeds the scope histories and then the open editor. Parameter changes arrive in
 * parameterChanged, which settles link switches, solo and linked boosts before a value goes to the
 * DSP. m_soloBusy and m_linkBusy mark the threads inside a change the effect makes itself, so that
 * it does not start another round.
 */
#include "effects/punchband/CFXPunchband.h"

#include <cmath>
#include <cstring>

#include "effects/punchband/CFXPunchbandEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Punchband {

namespace {

using Halyard::ParameterDescriptor;
using Velum::ScopeLayerSource;

// Attack first, sustain second: m_links, getLinkParameter and the chunk entries all use this
// order.
const ParameterDescriptor kLinkRows[2] = {
    {"Link Attack Boost", "Link Attack Boost", "Link Attack Boost", 0.0f, 1.0f, 0.0f, 0.0f, false, 0.0f,
     Halyard::kDisplaySwitch, kLinkAttackBoost},
    {"Link Sustain Boost", "Link Sustain Boost", "Link Sustain Boost", 0.0f, 1.0f, 0.0f, 0.0f, false, 0.0f,
     Halyard::kDisplaySwitch, kLinkSustainBoost},
};

// Per band: the band signal (both channels, lower minimum and higher
// maximum), the attack gain trace, the sustain gain trace.
constexpr int kSignalTrace = TransientDetector::kLeft;
constexpr int kAttackTrace = TransientDetector::kAttackGain;
constexpr int kSustainTrace = TransientDetector::kSustainGain;

}  // namespace

CFXPunchband::CFXPunchband() {
    m_dsp.setMaxBlockSize(1024);
    // Picks out the two solo rows while the table is added. The index holds only while kB2Solo
    // directly follows kB1Solo.
    addTableParameters([this](int32_t i, Halyard::ParameterProperty* p) {
        if (i == kB1Solo || i == kB2Solo) m_soloParameters[i - kB1Solo] = p;
    });
    for (auto& h : m_histories) {
        h.setLayerCount(kLayers);
        h.setTimeWindow(kHistoryMs);
    }
    for (int k = 0; k < 2; ++k) {
        m_links[k].setFromDescriptor(&kLinkRows[k]);
        m_links[k].resetToDefault();
        m_links[k].addListener(this, true);
    }
    applyParameterNames(0, 0);
    loadDefaultPreset();
    // The kinds of the three layers are fixed here; their buffers stay null until pointSources
    // sets them for a block.
    for (int b = 0; b < 2; ++b) {
        m_sources[b][0] = {ScopeLayerSource::kTwoBuffers, ScopeLayerSource::kBoth, nullptr, nullptr};
        m_sources[b][1] = {ScopeLayerSource::kOneBuffer, 0, nullptr, nullptr};
        m_sources[b][2] = {ScopeLayerSource::kOneBuffer, 0, nullptr, nullptr};
        for (int k = 0; k < kLayers; ++k) m_sourceTable[b][k] = &m_sources[b][k];
    }
    // Connected last, when the histories and source tables that metersWritten uses are set up.
    m_dsp.setMeterSink(this);
}

CFXPunchband::~CFXPunchband() {
    for (auto& link : m_links) link.removeListener(this);
    releaseEditor();
}

// The traces of both bands lie in one pointer array, band 1 starting at kTraceCount. Only pointers
// are stored, so they must be set again for each block before pushSamples.
void CFXPunchband::pointSources(float* const* channels) {
    for (int b = 0; b < 2; ++b) {
        float* const* band = channels + TransientDetector::kTraceCount * b;
        m_sources[b][0].first = band[kSignalTrace];
        m_sources[b][0].second = band[kSignalTrace + 1];
        m_sources[b][1].first = band[kAttackTrace];
        m_sources[b][2].first = band[kSustainTrace];
    }
}

// The histories take samples only while an editor is open, so they have a gap for the time it was
// closed.
void CFXPunchband::metersWritten(float* const* channels, int frames) {
    CFXPunchbandEditor* view = editor();
    if (!view || !view->isOpened()) return;
    pointSources(channels);
    for (int b = 0; b < 2; ++b) m_histories[b].pushSamples(m_sourceTable[b], frames);
    view->updateMeters(channels, frames);
}

void CFXPunchband::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    if (isBypassed())
        copyStereoChannels(out, in, frames);
    else
        m_dsp.process(in, out, frames);
}

// An unusable rate is dropped before anything takes it, so the effect and both histories stay on
// the same one.
void CFXPunchband::setSampleRate(float rate) {
    if (!isUsableRate(rate)) return;
    CDspInsertFX::setSampleRate(rate);
    m_histories[1].setSampleRate(rate);
    m_histories[0].setSampleRate(rate);
}

Halyard::ParameterProperty* CFXPunchband::getLinkParameter(int32_t index) {
    return index == 0 || index == 1 ? &m_links[index] : nullptr;
}

// Notifications that setValue raises on this thread find the mark, skip the exclusion and carry
// the value on to the DSP. Switching a solo off leaves the other band alone, so both may be off.
void CFXPunchband::soloExclusion(Halyard::ParameterProperty* p, float v) {
    if (!m_soloParameters[0] || !m_soloParameters[1]) return;
    const CThreadMarks::Scope busy(m_soloBusy);
    if (v > 0.5f) {
        // The other band goes off first, so that the two are not both on in between.
        for (Halyard::ParameterProperty* other : m_soloParameters)
            if (other != p) other->setValue(0.0f);
        p->setValue(1.0f);
    } else {
        p->setValue(0.0f);
    }
}

// Needs the band 2 row directly after the band 1 row. Without the mark, each setValue would enter
// parameterChanged and link again.
void CFXPunchband::linkBoosts(int32_t first, float v) {
    const CThreadMarks::Scope busy(m_linkBusy);
    for (int32_t row : {first, first + 1})
        if (Halyard::ParameterProperty* p = getParameter(row)) p->setValue(v);
}

void CFXPunchband::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t i = p->parameterCode;
    if (i == kLinkAttackBoost || i == kLinkSustainBoost) {
        if (m_linkBusy.isMarked()) return;
        const bool on = p->getValue() > 0.5f;
        const int32_t first = i == kLinkAttackBoost ? kB1AttackBoost : kB1SusBoost;
        (i == kLinkAttackBoost ? m_attackLinked : m_sustainLinked) = on;
        Halyard::ParameterProperty* band1 = getParameter(first);
        // Switching a link on copies band 1 over band 2: boosts of 0.3 and -0.5 both become 0.3.
        // Switching it off changes neither.
        if (on && band1 && getParameter(first + 1)) {
            const CThreadMarks::Scope busy(m_linkBusy);
            getParameter(first + 1)->setValue(band1->getValue());
        }
        return;
    }
    // The link switches were handled above; this check keeps the index inside m_modulation and the
    // DSP's rows.
    if (i < 0 || i >= kParameterCount) return;
    const float v = p->getModulatedValue(m_modulation[i]);
    // Returns without a DSP call of its own: the value gets there through the nested notification,
    // already snapped to 0 or 1.
    if ((i == kB1Solo || i == kB2Solo) && !m_soloBusy.isMarked()) {
        soloExclusion(p, v);
        return;
    }
    const bool linking = !m_linkBusy.isMarked();
    if ((i == kB1AttackBoost || i == kB2AttackBoost) && linking && m_attackLinked) linkBoosts(kB1AttackBoost, v);
    if ((i == kB1SusBoost || i == kB2SusBoost) && linking && m_sustainLinked) linkBoosts(kB1SusBoost, v);
    m_dsp.setParameter(i, v);
}

void CFXPunchband::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    m_store.addInt(kLinkAttackEntry, m_links[0].getValue() > 0.5f ? 1 : 0);
    m_store.addInt(kLinkSustainEntry, m_links[1].getValue() > 0.5f ? 1 : 0);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXPunchband::readChunk(const void* data, int32_t size) {
    // Notifications are suspended for a preset too, which resets only the
    // effect's own rows and keeps the framework's ("_" IDs); the link entries
    // apply after the parameters are in.
    struct Load : Halyard::ParameterChunkLoad {
        explicit Load(CFXPunchband& fx) : fx(fx) { suspendForPreset = true; }
        // For a preset, rows go back to their defaults first, so one the preset does not name
        // keeps no value from before.
        void beforeBlock() override {
            if (!fx.isPresetLoading()) return;
            for (int32_t k = 0; k < fx.m_properties.getParameterCount(); ++k) {
                Halyard::ParameterProperty* p = fx.m_properties.getParameter(k);
                const char* id = p ? p->getId() : nullptr;
                if (p && !(id && id[0] == '_')) p->resetToDefault();
            }
        }
        // A missing entry leaves its switch as it is. Switching a link on here copies the band 1
        // boost just loaded over band 2.
        void end(const CSettingStore& chunk) override {
            if (chunk.hasEntry(kLinkAttackEntry))
                fx.m_links[0].setValue(chunk.getInt(kLinkAttackEntry) > 0 ? 1.0f : 0.0f);
            if (chunk.hasEntry(kLinkSustainEntry))
                fx.m_links[1].setValue(chunk.getInt(kLinkSustainEntry) > 0 ? 1.0f : 0.0f);
        }
        CFXPunchband& fx;
    } load(*this);
    CInsertFX::CPadNameConverter converter(isPresetLoading());
    if (!Halyard::readParameterChunk(m_properties, data, size, isPresetLoading(), converter, load)) return false;
    if (CFXPunchbandEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Punchband
