#include "effects/groovewear/CFXVinylSimulator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effects/groovewear/CFXVinylSimulatorEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ResourcePack.h"
#include "halyard/ParameterChunk.h"

namespace Groovewear {

CFXVinylSimulator::CFXVinylSimulator(const SoundPacks& packs) {
    m_engine.reset(new (std::nothrow) libFX::libFXVinylSimulator);
    m_sounds = soundLibraryFor(packs);
    if (m_engine && m_sounds) {
        for (int slot = 0; slot < kSoundSlotCount; ++slot)
            m_engine->setSample(m_sounds->playable(slot), slot, true, false);
        SoundLibrary* sounds = m_sounds.get();
        m_engine->setRecordingSource([sounds](float rate) { return sounds->recordingsAt(rate); });
    }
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

std::shared_ptr<const libFX::SampleRecordings> SoundLibrary::recordingsAt(float rate) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase_if(m_rates, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [at, made] : m_rates)
        if (at == rate)
            if (auto kept = made.lock()) return kept;
    std::shared_ptr<libFX::SampleRecordings> made(new (std::nothrow) libFX::SampleRecordings,
                                                  [](libFX::SampleRecordings* r) { delete r; });
    if (!made) return nullptr;
    // A player of its own per slot, as the engine converts with each slot's player.
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        libFX::SamplePlayer converter;
        converter.sample = &m_samples[slot];
        converter.convert(rate, made->recordings[slot]);
    }
    m_rates.emplace_back(rate, made);
    return made;
}

std::shared_ptr<SoundLibrary> soundLibraryFor(const SoundPacks& packs) {
    const SoundPacks own = moduleSoundPacks();
    const bool shared = packs.first.bytes == own.first.bytes && packs.first.size == own.first.size &&
                        packs.second.bytes == own.second.bytes && packs.second.size == own.second.size;
    auto make = [&packs] {
        return std::shared_ptr<SoundLibrary>(new (std::nothrow) SoundLibrary(packs), [](SoundLibrary* l) { delete l; });
    };
    if (!shared) return make();
    static std::mutex lock;
    static std::weak_ptr<SoundLibrary> alive;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<SoundLibrary> library = alive.lock();
    if (!library) {
        library = make();
        alive = library;
    }
    return library;
}

const libFX::CWavSample& CFXVinylSimulator::sample(int slot) const {
    static const libFX::CWavSample kSilent;
    return m_sounds ? m_sounds->sample(slot) : kSilent;
}

void CFXVinylSimulator::bindParameters() {
    for (int i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kGroovewearParameters[size_t(i)]);
        if (!p) continue;
        p->plainFormatter = formatterOf(i);
        p->addListener(this, true);
    }
}

Halyard::IEffectEditor* CFXVinylSimulator::makeEditor() {
    return new (std::nothrow) Velum::CFXVinylSimulatorEditor(this);
}

Velum::CFXVinylSimulatorEditor* CFXVinylSimulator::editor() const {
    return static_cast<Velum::CFXVinylSimulatorEditor*>(madeEditor());
}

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
    if (m_engine)
        m_engine->process(in, out, frames);
    else
        copyStereoChannels(out, in, frames);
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
