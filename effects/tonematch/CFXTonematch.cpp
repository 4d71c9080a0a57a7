#include "effects/tonematch/CFXTonematch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "effects/tonematch/CFXTonematchEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "ipps.h"

namespace Tonematch {

const char kNotifyRecordStopped[] = "kNotifyRecordStopped";
const char kNotifyUpdateFingerprintLabel[] = "kNotifyUpdateFingerprintLabel";
const char kNotifyUpdateAutogainButton[] = "kNotifyUpdateAutogainButton";
const char kNotifyUpdateLockState[] = "kNotifyUpdateLockState";

namespace {
// "#FX#kPad<instance>FX<variant>" in front of a converted effect ID.
constexpr size_t kPrefixLength = 12;
// The largest block the engine takes.
int32_t engineBlockSize(int32_t frames) { return std::clamp(frames, 1, 1 << 16); }

// Zeroes the last magnitude and band-curve entries, the band values and the count.
void zeroTails(FingerprintRecord& record) {
    record.magnitudes[kFFTSize] = 0.0f;
    record.bandCurve[kFFTSize] = 0.0f;
    std::fill(std::begin(record.bandValues), std::end(record.bandValues), 0.0f);
    record.bandCount = 0;
}

// One engine that an instance destroyed beside others left for the next one
// made: its mapping and the pages its blocks wrote stay, and the window and
// tables it shares with the others. The last instance releases it.
struct EnginePool {
    std::mutex lock;
    int32_t instances = 0;
    std::unique_ptr<libFX::libFXFFTEffect> spare;
    int32_t blockSize = 0;
};

EnginePool& enginePool() {
    // Never destroyed, as instances may outlive the statics of this file, and
    // kept off the heap, so that an unloaded module leaves nothing behind.
    alignas(EnginePool) static unsigned char storage[sizeof(EnginePool)];
    static EnginePool* const pool = new (storage) EnginePool;
    return *pool;
}
}  // namespace

CFXTonematch::Counted::Counted() {
    EnginePool& pool = enginePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    ++pool.instances;
}

CFXTonematch::Counted::~Counted() {
    EnginePool& pool = enginePool();
    std::unique_ptr<libFX::libFXFFTEffect> last;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        if (--pool.instances == 0) last = std::move(pool.spare);
    }
}

const char* CTonematchConverter::convertId(const char* storedId) {
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    if (id && id[0] == '#' && std::strlen(id) > kPrefixLength) return id + kPrefixLength;
    return id;
}

CFXTonematch::CFXTonematch() {
    m_label.assign(kNoFingerprint);
    zeroTails(m_work);
    zeroTails(m_current);
    zeroTails(m_target);
    m_engineLock.create();
    m_recordsLock.create();
    // The band-count jobs the parameters post while they are set up run once, at the end.
    lockRecords();
    m_engine = takeEngine(getBlockSize());
    m_engineBlockSize = engineBlockSize(getBlockSize());
    for (int32_t i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kTonematchParameters[size_t(i)]);
        if (!p) continue;
        p->addListener(this, true);
        if (i == kNumBands) p->plainFormatter = &formatBandCount;
    }
    applyParameterNames(0, 0);
    // The band-count job recomputes the band curves and the delta at the end.
    silenceRecords(!(m_pendingJobs.load(std::memory_order_relaxed) & kJobBandCount));
    CInsertFX::loadDefaultPreset();
    unlockRecords();
}

CFXTonematch::~CFXTonematch() {
    releaseEditor();
    leaveEngine();
    m_recordsLock.destroy();
    m_engineLock.destroy();
}

std::unique_ptr<libFX::libFXFFTEffect> CFXTonematch::makeEngine(int32_t frames) {
    const int32_t blockSize = engineBlockSize(frames);
    std::unique_ptr<libFX::libFXFFTEffect> engine;
    try {
        engine = std::make_unique<libFX::libFXFFTEffect>(kFFTSize, kOverlap, blockSize, kWindowType);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    engine->setFrameCallback(&CFXTonematch::processFrame, this);
    return engine;
}

std::unique_ptr<libFX::libFXFFTEffect> CFXTonematch::takeEngine(int32_t frames) {
    EnginePool& pool = enginePool();
    std::unique_ptr<libFX::libFXFFTEffect> engine;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.spare && pool.blockSize == engineBlockSize(frames)) engine = std::move(pool.spare);
    }
    if (!engine) return makeEngine(frames);
    engine->setFrameCallback(&CFXTonematch::processFrame, this);
    return engine;
}

void CFXTonematch::leaveEngine() {
    EnginePool& pool = enginePool();
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.instances > 1 && !pool.spare && m_engine && m_engine->rewindUnframed()) {
            m_engine->setFrameCallback(nullptr, nullptr);
            pool.spare = std::move(m_engine);
            pool.blockSize = m_engineBlockSize;
        }
    }
    m_engine.reset();
}

Halyard::IEffectEditor* CFXTonematch::makeEditor() {
    auto* e = new (std::nothrow) CFXTonematchEditor(this);
    if (!e) return nullptr;
    // Frames write the bins below the last before every display; the tail stays silent.
    if (!m_displayTailsSilent) {
        ippsSet_32f(kSilence, m_inputCurve + kLastDisplayBin, kCurveSize - kLastDisplayBin);
        ippsSet_32f(kSilence, m_outputCurve + kLastDisplayBin, kCurveSize - kLastDisplayBin);
        m_displayTailsSilent = true;
    }
    // What a state loaded before the editor existed holds.
    lockRecords();
    showRecords(*e);
    unlockRecords();
    return e;
}

void CFXTonematch::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    if (frames < 1) return;
    if (isBypassed() || !in.left || !in.right || !out.left || !out.right || !m_engineLock.tryEnter()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    libFX::libFXFFTEffect* engine = m_engine.get();
    if (!engine) {
        m_engineLock.leave();
        copyStereoChannels(out, in, frames);
        return;
    }
    takeFreshDelta();
    // The window's gain fits overlap 4; overlap 8 doubles the sum.
    ippsMulC_32f(in.left, 0.5f, out.left, frames);
    ippsMulC_32f(in.right, 0.5f, out.right, frames);
    engine->process(out, out, frames);
    if (isAutoGainEnabled() && !isRecording()) {
        const float range = std::max(getBoostRange(), 0.0f);
        const float g = std::clamp(m_deltas.front().autoGain * getFingerprintMix(), -range, range);
        if (g != 0.0f) {
            const float f = std::pow(10.0f, 0.05f * g);
            ippsMulC_32f_I(f, out.left, frames);
            ippsMulC_32f_I(f, out.right, frames);
        }
    }
    m_engineLock.leave();
}

void CFXTonematch::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
}

void CFXTonematch::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    // The engine made for this size already serves.
    if (m_engine && m_engineBlockSize == engineBlockSize(frames)) return;
    std::unique_ptr<libFX::libFXFFTEffect> fresh = makeEngine(frames);
    if (!fresh) return;
    m_engineLock.enter();
    std::swap(m_engine, fresh);
    m_engineBlockSize = engineBlockSize(frames);
    m_engineLock.leave();
}

void CFXTonematch::reset() {
    if (isRecording()) endRecordingSoon();
    // The transform's buffers start from silence; an engine being swapped in
    // is fresh already.
    if (m_engineLock.tryEnter()) {
        if (m_engine) m_engine->reset();
        m_engineLock.leave();
    }
}

// Reset and parameter changes may come on the audio thread: the editor learns
// of the stop at its next idle.
void CFXTonematch::endRecordingSoon() {
    m_stopRequested.store(true, std::memory_order_release);
    m_recordStoppedNotice.store(true, std::memory_order_release);
}

void CFXTonematch::startRecording() {
    m_restartPending.store(true, std::memory_order_relaxed);
    m_recording.store(true, std::memory_order_release);
}

void CFXTonematch::requestRecordingStop() { m_stopRequested.store(true, std::memory_order_release); }

// The parameter whose ID number is the index: the effect's rows only.
void CFXTonematch::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t index = p->parameterCode;
    if (index < 0 || index >= kParameterCount) return;
    const float value = p->getModulatedValue(m_modulation[index]);
    if (!std::isfinite(value)) return;
    switch (index) {
    case kFingerprintMix: m_mix.store(value, std::memory_order_relaxed); break;
    case kBoostRange: m_boostRange.store(value, std::memory_order_relaxed); break;
    case kNumBands:
        m_bandCount.store(bandCountForValue(value), std::memory_order_relaxed);
        if (isRecording()) endRecordingSoon();
        postJob(kJobBandCount);
        break;
    default: break;
    }
}

// Host and GUI threads; recursive.
void CFXTonematch::lockRecords() {
    m_recordsLock.enter();
    ++m_recordsDepth;
}

bool CFXTonematch::tryLockRecords() {
    if (!m_recordsLock.tryEnter()) return false;
    ++m_recordsDepth;
    return true;
}

void CFXTonematch::unlockRecords() {
    if (m_recordsDepth == 1) runPendingJobs();
    const bool outermost = --m_recordsDepth == 0;
    m_recordsLock.leave();
    // A job posted while this thread still held the lock after its run.
    if (outermost && m_pendingJobs.load(std::memory_order_acquire) && tryLockRecords()) unlockRecords();
}

std::string CFXTonematch::copyFingerprintLabel() {
    lockRecords();
    std::string label = m_label.getBuffer();
    unlockRecords();
    return label;
}

// Any thread, never waiting: the job runs now or when the holder lets go.
void CFXTonematch::postJob(uint32_t job) {
    m_pendingJobs.fetch_or(job, std::memory_order_acq_rel);
    if (tryLockRecords()) unlockRecords();
}

void CFXTonematch::runPendingJobs() {
    const uint32_t jobs = m_pendingJobs.exchange(0, std::memory_order_acq_rel);
    if (!(jobs & kJobBandCount)) return;
    const int32_t n = getBandCount();
    m_current.bandCount = n;
    m_target.bandCount = n;
    // A recording ends with the new count at its next frame.
    if (!isRecording()) {
        computeBandCurve(m_current, n);
        computeBandCurve(m_target, n);
    }
    updateDeltaLocked();
}

void CFXTonematch::loadDefaultPreset() {
    silenceRecords(true);
    CInsertFX::loadDefaultPreset();
}

void CFXTonematch::silenceRecords(bool curvesNow) {
    lockRecords();
    if (!isCurrentLocked()) {
        ippsSet_32f(kSilence, m_current.magnitudes, kFFTSize);
        if (curvesNow) ippsSet_32f(kSilence, m_current.bandCurve, kFFTSize);
        m_currentHasData.store(false, std::memory_order_relaxed);
    }
    ippsSet_32f(kSilence, m_target.magnitudes, kFFTSize);
    if (curvesNow) ippsSet_32f(kSilence, m_target.bandCurve, kFFTSize);
    m_label.assign(kNoFingerprint);
    m_targetHasData.store(false, std::memory_order_relaxed);
    if (curvesNow) updateDeltaLocked();
    m_displayButtons = kAllDisplayButtons;
    if (CFXTonematchEditor* e = editor()) {
        e->clearCurve(kSlotTarget);
        if (!currentHasData()) e->clearCurve(kSlotCurrent);
        e->notify(nullptr, kNotifyUpdateFingerprintLabel);
        e->setDisplayButtonStates(-1);
        e->setDirty(true);
    }
    unlockRecords();
}

}  // namespace Tonematch
