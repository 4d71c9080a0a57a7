// The Groovewear insert effect: owns the 28 parameters, the twelve recorded
// noises and the vinyl engine that plays them, and stores the auto-off time
// beside the parameter block.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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
// The same for one slot.
void loadSound(const SoundPacks& packs, int slot, libFX::CWavSample& sample);

// The twelve noises of a pair of packs, each read when first asked for, and
// their recordings at each rate asked for, each slot converted when an engine
// first plays it; both read-only once made. A slot an audio thread asks for is
// made on the libraries' thread, which the program keeps once one started it.
class SoundLibrary {
public:
    explicit SoundLibrary(const SoundPacks& packs);
    ~SoundLibrary();
    // The libraries' thread: makes the slots asked for of each rate.
    void serveRequests();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    // Any thread but an audio thread: the slot's noise, read now if it is not yet.
    const libFX::CWavSample& sample(int slot) const;
    // The slot's sample object for an engine's players, read or not.
    libFX::CWavSample* playable(int slot) { return &m_samples[slot]; }
    // Any thread but an audio thread: the recordings at `rate`, made on the
    // first request and kept while someone holds them; their slots are made
    // as the engines ask.
    std::shared_ptr<const libFX::SampleRecordings> recordingsAt(float rate);
    // How many noises have been read so far.
    int readCount() const;

private:
    class Recordings;
    class Worker;
    void read(int slot) const;
    void make(const Recordings& set, int slot);

    SoundPacks m_packs;
    mutable libFX::CWavSample m_samples[kSoundSlotCount];
    mutable std::atomic<bool> m_read[kSoundSlotCount] = {};
    mutable std::mutex m_lock;
    std::vector<std::pair<float, std::weak_ptr<const Recordings>>> m_rates;
    const bool m_served;  // known to the libraries' thread
};

// The library of the module's own packs is made once and shared by every effect
// alive (it goes with the last); other packs get a library of their own.
std::shared_ptr<SoundLibrary> soundLibraryFor(const SoundPacks& packs);

class CFXVinylSimulator
    : public CEffectFX<"Groovewear", CFXVinylSimulator, Velum::CFXVinylSimulatorEditor,
                       CTableInsertFX<kGroovewearParameters, kParameterCount>, ParameterLookup::OwnCode> {
public:
    static constexpr const char* kAutoOffEntry = "AUTOOFFTIME";

    // Takes the twelve noises of the packs; a missing entry leaves its slot silent.
    explicit CFXVinylSimulator(const SoundPacks& packs = moduleSoundPacks());
    ~CFXVinylSimulator() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: false, and nothing changed, for bytes that do
    // not parse as a settings store.
    bool readChunk(const void* data, int32_t size);
    void reset() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Seconds of quiet input before the sources fade; 0.5 without an engine.
    float getAutoOffTime();
    void setAutoOffTime(float seconds);

    libFX::libFXVinylSimulator* engine() { return m_engine.get(); }
    const libFX::CWavSample& sample(int slot) const;
    const SoundLibrary* sounds() const { return m_sounds.get(); }

private:
    void bindParameters();

    CSettingStore m_store;
    std::shared_ptr<SoundLibrary> m_sounds;
    // Declared after the samples it plays, so it goes first.
    std::unique_ptr<libFX::libFXVinylSimulator> m_engine;
};

}  // namespace Groovewear
