/*
 * Carries the host's calls to the transposing processor and saves and restores the effect's state.
 * Parameter notices end in parameterChanged, which passes the modulated value on. A chunk holds
 * the parameter block plus the anti-alias entry, and readChunk marks each load with a flag and a
 * counter that the transpose dial reads.
 */
#include "effects/tonelift/CFXTonelift.h"

#include <cstring>
#include <new>

#include "effects/tonelift/CFXToneliftEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Tonelift {

// A failed allocation leaves m_processor null; process then copies input to output and the other
// methods skip the processor.
CFXTonelift::CFXTonelift() : m_processor(new (std::nothrow) libFXTonelift(kMaxGrainMs)) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kToneliftParameters[i]);
        if (!p) continue;
        p->addListener(this, true);
        if (i == kTranspose) p->plainFormatter = &formatTransposeCents;
    }
    // Names and preset come after the loop, when the parameters exist and this listener is
    // attached.
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXTonelift::~CFXTonelift() {
    // The editor goes first, because its views hold a plain pointer to this effect.
    releaseEditor();
    m_processor.reset();
}

void CFXTonelift::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    if (m_processor)
        m_processor->process(in, out, frames);
    else
        copyStereoChannels(out, in, frames);
}

void CFXTonelift::setSampleRate(float rate) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(rate > 0.0f && rate <= libFXTonelift::kMaxRate)) return;
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_processor) m_processor->setSampleRate(rate);
}

void CFXTonelift::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_processor) m_processor->setMaxBlockSize(frames);
}

void CFXTonelift::reset() {
    if (m_processor) m_processor->reset();
}

int32_t CFXTonelift::getSubBlockSize() {
    // 44100 Hz gives 44 frames; a rate below 1000 Hz would give 0, so the answer is held at 1 or
    // more.
    const int32_t n = int32_t(m_sampleRate * 0.001);
    return n > 0 ? n : 1;
}

void CFXTonelift::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t index = p->parameterCode;
    if (index < 0 || index >= kParameterCount) return;
    if (m_processor) m_processor->setParameter(index, p->getModulatedValue(m_modulation[index]));
}

void CFXTonelift::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    m_store.addInt(kAntiAliasEntry, isAntiAliasOn() ? 1 : 0);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXTonelift::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXTonelift& fx;
        bool presetLoading;
        Load(CFXTonelift& effect, bool preset) : fx(effect), presetLoading(preset) {}
        void begin() override {
            fx.m_loadingChunk.store(true, std::memory_order_relaxed);
            // The count stays raised after end() drops the flag, so a notice handled later can
            // still be told apart from a user's switch.
            fx.m_chunkLoads.fetch_add(1, std::memory_order_relaxed);
        }
        void loaded(const CSettingStore& chunk) override {
            // A preset never changes the option; a host chunk without the entry keeps it.
            if (!presetLoading && chunk.hasEntry(kAntiAliasEntry)) fx.setAntiAlias(chunk.getInt(kAntiAliasEntry) == 1);
        }
        void end(const CSettingStore&) override { fx.m_loadingChunk.store(false, std::memory_order_relaxed); }
    } load(*this, isPresetLoading());
    CInsertFX::CPadNameConverter converter(load.presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, load.presetLoading, converter, load)) return false;
    if (CFXToneliftEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Tonelift
