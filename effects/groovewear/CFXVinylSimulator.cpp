#include "effects/groovewear/CFXVinylSimulator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effects/groovewear/CFXVinylSimulatorEditor.h"
#include "halyard/CopyStereoChannels.h"
#include "halyard/ResourcePack.h"
#include "halyard/ParameterChunk.h"

namespace Groovewear {

CFXVinylSimulator::CFXVinylSimulator(const SoundPacks& packs) {
    m_engine.reset(new (std::nothrow) libFX::libFXVinylSimulator);
    loadSounds(packs, m_samples);
    if (m_engine)
        for (int slot = 0; slot < kSoundSlotCount; ++slot) m_engine->setSample(&m_samples[slot], slot, true, false);
    bindParameters();
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXVinylSimulator::~CFXVinylSimulator() {
    releaseEditor();
    m_engine.reset();
}

void loadSounds(const SoundPacks& packs, libFX::CWavSample* samples) {
    // The readers are the module's: nobody else switches packs meanwhile.
    ResourcePackSession session;
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        const SoundEntry& entry = kSoundTable[slot];
        const SoundPack& pack = entry.pack == 1 ? packs.first : packs.second;
        closeResourcePacks();
        openResourcePack(pack.bytes, pack.size);
        uint32_t size = 0;
        void* bytes = getResource(entry.name, &size);
        uint8_t* copy = bytes && size > 0 && size <= 0x7fffffffu ? new (std::nothrow) uint8_t[size] : nullptr;
        if (copy) std::memcpy(copy, bytes, size);
        // A missing entry reads as an empty stream: the sample stays empty.
        if (auto* stream = new (std::nothrow) libFX::wavStream(copy, copy ? int32_t(size) : 0)) {
            samples[slot].load(stream);
            stream->release();
        } else {
            delete[] copy;
        }
        if (bytes) releaseResource(bytes);
    }
    closeResourcePacks();
}

void CFXVinylSimulator::bindParameters() {
    for (int i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kGroovewearParameters[size_t(i)]);
        if (!p) continue;
        p->plainFormatter = formatterOf(i);
        p->addListener(this, true);
    }
}

Halyard::IEffectEditor* CFXVinylSimulator::makeEditor() { return new (std::nothrow) Velum::CFXVinylSimulatorEditor(this); }

Velum::CFXVinylSimulatorEditor* CFXVinylSimulator::editor() const { return static_cast<Velum::CFXVinylSimulatorEditor*>(madeEditor()); }

Halyard::ParameterProperty* CFXVinylSimulator::getParameter(int32_t code) {
    return code >= 0 && code < kParameterCount ? m_properties.findParameterById(code) : nullptr;
}

void CFXVinylSimulator::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_engine) m_engine->setSampleRate(rate);
}

void CFXVinylSimulator::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_engine) m_engine->setMaxBlockSize(frames);
}

void CFXVinylSimulator::reset() {
    if (m_engine) m_engine->reset();
}

void CFXVinylSimulator::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*,
                                int32_t frames) {
    if (m_engine) m_engine->process(in, out, frames);
    else copyStereoChannels(out, in, frames);
}

void CFXVinylSimulator::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p || !m_engine) return;
    const int code = p->parameterCode;
    if (code < 0 || code >= kParameterCount) return;
    m_engine->setParameter(code, p->getModulatedValue(m_modulation[code]));
}

float CFXVinylSimulator::getAutoOffTime() { return m_engine ? m_engine->getAutoOffTime() : 0.5f; }

void CFXVinylSimulator::setAutoOffTime(float seconds) {
    if (m_engine) m_engine->setAutoOffTime(seconds);
}

void CFXVinylSimulator::getChunk(const void** data, uint32_t* size) {
    if (m_engine) m_engine->releaseRetired();
    m_store.clear();
    m_store.addFloat(kAutoOffEntry, getAutoOffTime());
    Halyard::addParameterBlock(m_properties, m_store);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXVinylSimulator::readChunk(const void* data, int32_t size) {
    // Suspended for a preset too; read whole before anything changes.
    struct Load : Halyard::ParameterChunkLoad {
        CFXVinylSimulator& fx;
        explicit Load(CFXVinylSimulator& effect) : fx(effect) { suspendForPreset = true; }
        // A missing entry reads as 0 seconds.
        void loaded(const CSettingStore& chunk) override { fx.setAutoOffTime(chunk.getFloat(kAutoOffEntry)); }
    } load(*this);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(0, 0, presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load)) return false;
    Velum::CFXVinylSimulatorEditor* view = editor();
    if (view && view->isOpened()) view->setDirty(true);
    return true;
}

}  // namespace Groovewear
