/*
 * Runs the vinyl engine as an insert effect and supplies its sounds. A SoundLibrary reads samples
 * from two resource packs when first needed and converts them into recordings for one sample rate,
 * which effects at that rate share. A slot asked for with request is only flagged; a single Worker
 * thread then makes it. The Worker's lock is taken before a library's, and that order must hold.
 * Libraries refer to recordings weakly, and recordings to their library by plain reference, so
 * whoever holds recordings must also keep the library alive.
 */
#include "effects/groovewear/CFXVinylSimulator.h"

#include <cmath>
#include <cstring>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>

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
    // The engine's recording source captured a raw SoundLibrary pointer, so the engine must go
    // while m_sounds still holds the library.
    m_engine.reset();
}

void loadSound(const SoundPacks& packs, int slot, libFX::CWavSample& sample) {
    // The readers are the module's: nobody else switches packs meanwhile.
    ResourcePackSession session;
    const SoundEntry& entry = kSoundTable[slot];
    const SoundPack& pack = entry.pack == 1 ? packs.first : packs.second;
    closeResourcePacks();
    openResourcePack(pack.bytes, pack.size);
    uint32_t size = 0;
    void* bytes = getResource(entry.name, &size);
    // The stream takes its length as int32_t, hence the upper limit. A missing, empty or oversized
    // entry, or a failed allocation, leaves a null copy.
    uint8_t* copy = bytes && size > 0 && size <= 0x7fffffffu ? new (std::nothrow) uint8_t[size] : nullptr;
    if (copy) std::memcpy(copy, bytes, size);
    // A missing entry reads as an empty stream: the sample stays empty.
    if (auto* stream = new (std::nothrow) libFX::wavStream(copy, copy ? int32_t(size) : 0)) {
        sample.load(stream);
        stream->release();
    } else {
        // Reached when no stream could be made to take the copy.
        delete[] copy;
    }
    if (bytes) releaseResource(bytes);
    closeResourcePacks();
}

void loadSounds(const SoundPacks& packs, libFX::CWavSample* samples) {
    for (int slot = 0; slot < kSoundSlotCount; ++slot) loadSound(packs, slot, samples[slot]);
}

// The thread that makes the slots audio threads ask for, started by the
// first library that hands out recordings and kept by the program.
class SoundLibrary::Worker {
public:
    static Worker& instance() {
        static Worker worker;
        return worker;
    }
    // The flag is set before the wake, so the thread sees it and returns. It has to be joined
    // before the members it uses are destroyed.
    ~Worker() {
        if (!m_thread.joinable()) return;
        m_quit.store(true, std::memory_order_release);
        m_wake.release();
        m_thread.join();
    }
    // Host threads. False without a thread to serve it.
    bool add(SoundLibrary* library) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable()) {
            // If no thread can be started, the library is not listed and its m_served stays false;
            // the next library tries again.
            try {
                m_thread = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        m_libraries.push_back(library);
        return true;
    }
    // Waits while the thread serves the library.
    void remove(SoundLibrary* library) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The thread walks the list under this lock, so once remove returns it can no longer reach
        // the library. The library's destructor depends on that.
        std::erase(m_libraries, library);
    }
    // Any thread; never waits.
    void wake() { m_wake.release(); }

private:
    Worker() = default;
    void work() {
        while (true) {
            // The semaphore counts, so a wake that arrives during a pass leads to another pass and
            // is not lost. An extra pass finds no bits set and makes nothing.
            m_wake.acquire();
            if (m_quit.load(std::memory_order_acquire)) return;
            std::lock_guard<std::mutex> guard(m_lock);
            for (SoundLibrary* library : m_libraries) library->serveRequests();
        }
    }

    std::mutex m_lock;
    std::vector<SoundLibrary*> m_libraries;
    std::counting_semaphore<> m_wake{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

// One rate's recordings, whose slots the library makes when asked.
class SoundLibrary::Recordings : public libFX::SampleRecordings {
public:
    Recordings(SoundLibrary& library, float rate) : m_library(library), m_rate(rate) {}

    float rate() const { return m_rate; }
    void make(int slot) const override {
        // A quick test without the lock; SoundLibrary::make tests again under it.
        if (!isMade(slot)) m_library.make(*this, slot);
    }
    // Never waits: the libraries' thread takes it up.
    void request(int slot) const override {
        // One bit per slot, so slots must stay below the width of unsigned. fetch_or returns the
        // old mask, and only the call that sets the bit wakes the thread: for slot 2 the mask is
        // 4, and a second request before the thread takes it finds 4 already set.
        const unsigned bit = 1u << slot;
        if (!isMade(slot) && !(m_requested.fetch_or(bit, std::memory_order_acq_rel) & bit)) Worker::instance().wake();
    }
    // The slots asked for and not yet made, taken by the libraries' thread.
    unsigned takeRequests() const { return m_requested.exchange(0, std::memory_order_acq_rel); }
    // Under the library's lock.
    void fill(int slot, libFX::SamplePlayer& converter) const {
        // The conversion has to be complete before the mark, since make and request take a marked
        // slot as done.
        converter.convert(m_rate, const_cast<libFX::SampleRecording&>(recordings[slot]));
        markMade(slot);
    }

private:
    SoundLibrary& m_library;
    float m_rate;
    mutable std::atomic<unsigned> m_requested{0};
};

// Without the libraries' thread, a slot first played on an audio thread stays
// silent until a host thread sets a source or a rate.
SoundLibrary::SoundLibrary(const SoundPacks& packs) : m_packs(packs), m_served(Worker::instance().add(this)) {}

SoundLibrary::~SoundLibrary() {
    if (m_served) Worker::instance().remove(this);
}

void SoundLibrary::serveRequests() {
    // Strong references keep the sets alive during the conversions, even if their last engine lets
    // go meanwhile; such a set is then freed on this thread.
    std::vector<std::shared_ptr<const Recordings>> live;
    {
        // Held just to collect the sets. Making a slot locks the same mutex, which is not
        // recursive, so doing that in here would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [rate, made] : m_rates)
            if (auto kept = made.lock()) live.push_back(std::move(kept));
    }
    for (const auto& set : live) {
        // Takes all flagged slots at once. A slot requested after this sets its bit anew and wakes
        // the thread for another pass.
        const unsigned asked = set->takeRequests();
        for (int slot = 0; slot < kSoundSlotCount; ++slot)
            if (asked & (1u << slot)) set->make(slot);
    }
}

// Loads a slot's sample once. Callers hold m_lock, which keeps two threads from loading the same
// slot. The release store comes after the load and pairs with the acquire in sample, so a thread
// that sees true also sees the finished sample.
void SoundLibrary::read(int slot) const {
    if (m_read[slot].load(std::memory_order_acquire)) return;
    loadSound(m_packs, slot, m_samples[slot]);
    m_read[slot].store(true, std::memory_order_release);
}

const libFX::CWavSample& SoundLibrary::sample(int slot) const {
    // A slot already read costs no lock. Otherwise read tests the flag again, as another thread
    // may have loaded it during the wait.
    if (!m_read[slot].load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(m_lock);
        read(slot);
    }
    return m_samples[slot];
}

int SoundLibrary::readCount() const {
    int n = 0;
    for (const auto& read : m_read) n += read.load(std::memory_order_acquire) ? 1 : 0;
    return n;
}

void SoundLibrary::make(const Recordings& set, int slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The slot may have been made while this call waited for the lock.
    if (set.isMade(slot)) return;
    read(slot);
    // A player of its own, as an engine converts with each slot's player.
    libFX::SamplePlayer converter;
    converter.sample = &m_samples[slot];
    set.fill(slot, converter);
}

std::shared_ptr<const libFX::SampleRecordings> SoundLibrary::recordingsAt(float rate) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Sets no longer in use are dropped here, so the list does not grow with every rate ever asked
    // for.
    std::erase_if(m_rates, [](const auto& entry) { return entry.second.expired(); });
    // Rates match exactly. The last holder can still let go after the erase above; lock then gives
    // null and a new set is made.
    for (const auto& [at, made] : m_rates)
        if (at == rate)
            if (auto kept = made.lock()) return kept;
    std::shared_ptr<const Recordings> made(new (std::nothrow) Recordings(*this, rate),
                                           [](const Recordings* r) { delete r; });
    if (!made) return nullptr;
    // The list keeps a weak reference, so the set lives only as long as someone holds the returned
    // pointer.
    m_rates.emplace_back(rate, made);
    return made;
}

std::shared_ptr<SoundLibrary> soundLibraryFor(const SoundPacks& packs) {
    const SoundPacks own = moduleSoundPacks();
    // Compares addresses and sizes, not contents. The module's own packs share one library; any
    // others get a new library with each call.
    const bool shared = packs.first.bytes == own.first.bytes && packs.first.size == own.first.size &&
                        packs.second.bytes == own.second.bytes && packs.second.size == own.second.size;
    auto make = [&packs] {
        return std::shared_ptr<SoundLibrary>(new (std::nothrow) SoundLibrary(packs), [](SoundLibrary* l) { delete l; });
    };
    if (!shared) return make();
    static std::mutex lock;
    static std::weak_ptr<SoundLibrary> alive;
    // Makes the lookup and the creation one step, so two effects built at the same time get the
    // same library. The weak pointer lets it go with its last user, and a later effect makes a new
    // one.
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<SoundLibrary> library = alive.lock();
    if (!library) {
        library = make();
        alive = library;
    }
    return library;
}

const libFX::CWavSample& CFXVinylSimulator::sample(int slot) const {
    // Static, so the returned reference stays valid when there is no library.
    static const libFX::CWavSample kSilent;
    return m_sounds ? m_sounds->sample(slot) : kSilent;
}

void CFXVinylSimulator::bindParameters() {
    addTableParameters([](int32_t i, Halyard::ParameterProperty* p) { p->plainFormatter = formatterOf(i); });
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
    const RowChange change = rowChange(parameter);
    if (change.property && m_engine) m_engine->setParameter(change.row, change.value);
}

// Without an engine the answer is 0.5 seconds, which getChunk then also saves.
float CFXVinylSimulator::getAutoOffTime() { return m_engine ? m_engine->getAutoOffTime() : 0.5f; }

void CFXVinylSimulator::setAutoOffTime(float seconds) {
    if (m_engine) m_engine->setAutoOffTime(seconds);
}

void CFXVinylSimulator::getChunk(const void** data, uint32_t* size) {
    if (m_engine) m_engine->releaseRetired();
    // The store is reused from save to save, so the previous entries go first.
    m_store.clear();
    // The auto-off time is not in the parameter block, so it has its own entry, which Load::loaded
    // reads back.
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
    // Passing load brings in the auto-off time along with the parameters. On failure the view is
    // not marked for redrawing.
    if (!Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load)) return false;
    Velum::CFXVinylSimulatorEditor* view = editor();
    if (view && view->isOpened()) view->setDirty(true);
    return true;
}

}  // namespace Groovewear
