// The Groovewear insert effect: owns the 28 parameters, the twelve recorded
// noises and the vinyl engine that plays them, and stores the auto-off time
// beside the parameter block.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/groovewear/GroovewearParameters.h"
#include "effects/groovewear/GroovewearSounds.h"
#include "effects/groovewear/WavSample.h"
#include "effects/groovewear/libFXVinylSimulator.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Velum {
class CFXVinylSimulatorEditor;
}

namespace Groovewear {

// A "RESOURCE2" pack of recorded noises held in memory.
struct SoundPack {
    const void* bytes = nullptr;
    int32_t size = 0;
};
struct SoundPacks {
    SoundPack first;   // pack 1
    SoundPack second;  // pack 2
};

// The two packs the effect library carries.
SoundPacks moduleSoundPacks();

// Reads the twelve noises into samples[0..11] from the packs that hold them;
// a missing entry leaves its sample empty. Holds the resource packs' lock and
// leaves the packs closed.
void loadSounds(const SoundPacks& packs, libFX::CWavSample* samples);

class CFXVinylSimulator : public CTableInsertFX<kGroovewearParameters, kParameterCount> {
public:
    static constexpr const char* kAutoOffEntry = "AUTOOFFTIME";
    static constexpr const char* kParameterEntry = "PP_DATA";

    // Reads the twelve noises from the packs; a missing entry leaves its slot silent.
    explicit CFXVinylSimulator(const SoundPacks& packs = moduleSoundPacks());
    ~CFXVinylSimulator() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    bool setChunk(const void* data, int32_t size) override { return readChunk(data, size); }
    // setChunk with an answer: false, and nothing changed, for bytes that do
    // not parse as a settings store.
    bool readChunk(const void* data, int32_t size);
    // The editor view, made at the first request and kept until the effect goes.
    Halyard::IEffectEditor* makeEditor() override;
    void reset() override;
    const char* getEffectName() override { return "Groovewear"; }
    Halyard::ParameterProperty* getParameter(int32_t code) override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Seconds of quiet input before the sources fade; 0.5 without an engine.
    float getAutoOffTime();
    void setAutoOffTime(float seconds);

    libFX::libFXVinylSimulator* engine() { return m_engine.get(); }
    const libFX::CWavSample& sample(int slot) const { return m_samples[slot]; }
    Velum::CFXVinylSimulatorEditor* editor() const;

private:
    void bindParameters();

    CSettingStore m_store;
    libFX::CWavSample m_samples[kSoundSlotCount];
    // Declared after the samples it plays, so it goes first.
    std::unique_ptr<libFX::libFXVinylSimulator> m_engine;
};

}  // namespace Groovewear
