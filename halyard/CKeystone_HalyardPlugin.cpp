/*
 * Runs audio through input gain, an insert effect, a limiter or a plain delay of the same length,
 * and output gain; bypass sends the input through two delay lines instead. Listener callbacks and
 * state loads may come while a block runs, so they leave values in atomics and post bits that
 * process() applies before its first slice. A rate change rebuilds stages directly, and keeps
 * blocks out with a flag and a gate while it does. Peaks and limiter gain travel back to the
 * editor through atomics. Saved state is a setting store that wraps the effect's own chunk and
 * preset name.
 */
#include "halyard/CKeystone_HalyardPlugin.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <xmmintrin.h>

#include "CORE/CoreSampleVector.h"
#include "CORE/CoreTrace.h"
#include "halyard/HostLimits.h"

using namespace Halyard;

namespace {

// All exceptions masked, round to nearest, flush-to-zero and
// denormals-are-zero off: the register the effects run under.
constexpr unsigned kEffectCsr = 0x1F80;

// The rows must stand in FrameworkRow order, because the constructor stores the property made from
// row i at index i and later picks the release by kRowLimiterRelease. The IDs matter as well:
// CPropertyManager::isOwnChunk() disregards those that begin with '_' and "kBypass".
const ParameterDescriptor kFrameworkRows[kFrameworkRowCount] = {
    {kIdInputGain, "Input Gain", "Input Gain", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, kDisplayGain, kCodeInputGain},
    {kIdOutputGain, "Output Gain", "Output Gain", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, kDisplayGain, kCodeOutputGain},
    {kIdLimiterEnable, "Output Limiter", "Output Limiter", 0.0f, 1.0f, 0.0f, 0.0f, true, 0.0f, kDisplaySwitch,
     kCodeLimiterEnable},
    {kIdLimiterRelease, "Output Limiter Release", "Output Limiter RLS", 0.9f, 1000.0f, 45.0f, 45.0f, true, 0.0f,
     kDisplayMilliseconds, kCodeLimiterRelease},
    {kIdBypass, "Bypass", "Bypass", 0.0f, 1.0f, 0.0f, 0.0f, true, 0.0f, kDisplaySwitch, kCodeBypass},
};

// The range starts at 0.9, so values from 0.9 up to and including 1.0 read "Auto"; 45 reads
// "45.00ms".
void formatRelease(float value, char* text, bool) {
    if (value > 1.0f)
        std::snprintf(text, kDisplayTextSize, "%.2fms", value);
    else
        std::snprintf(text, kDisplayTextSize, "Auto");
}

}  // namespace

// Holds the highest level since the last read. The first slice after a read replaces the old peak
// and later ones can only raise it: slices of 0.3, 0.8 and 0.5 leave 0.8, and after a read a slice
// of 0.2 gives 0.2.
void CKeystone_HalyardPlugin::PeakPair::take(const float* l, const float* r, int32_t n) {
    float pl = 0.0f, pr = 0.0f;
    getPeakLevel(l, n, &pl);
    getPeakLevel(r, n, &pr);
    if (!held.load(std::memory_order_relaxed)) {
        left.store(pl, std::memory_order_relaxed);
        right.store(pr, std::memory_order_relaxed);
        held.store(true, std::memory_order_relaxed);
    } else {
        left.store(std::max(left.load(std::memory_order_relaxed), pl), std::memory_order_relaxed);
        right.store(std::max(right.load(std::memory_order_relaxed), pr), std::memory_order_relaxed);
    }
}

// Only the held flag drops, the values stay. Two reads with no slice between them return the same
// peaks, so a meter polled faster than blocks arrive does not flicker to zero. A null pointer
// still releases the hold.
void CKeystone_HalyardPlugin::PeakPair::read(float* out) {
    if (out) {
        out[0] = left.load(std::memory_order_relaxed);
        out[1] = right.load(std::memory_order_relaxed);
    }
    held.store(false, std::memory_order_relaxed);
}

// Unlike read(), this zeroes the levels, so the meters show silence until the next slice.
void CKeystone_HalyardPlugin::PeakPair::clear() {
    left.store(0.0f, std::memory_order_relaxed);
    right.store(0.0f, std::memory_order_relaxed);
    held.store(false, std::memory_order_relaxed);
}

CKeystone_HalyardPlugin::CKeystone_HalyardPlugin(HalyardCallback* callback)
    : HalyardOS(callback), m_lookAheadSamples(FXLimiter::kInitialWindowFrames) {
    // The lines grow beyond these capacities only in updateLatency(true) and applyLimiterDelay(),
    // which the constructor and setSampleRate() call; a block just sets a delay.
    m_effectDelay.init(kEffectDelayCapacity);
    m_limiterDelay.init(kLimiterDelayCapacity);

    m_effect = createInsertFX();
    if (m_effect) {
        m_effect->setHostCallback(this);
        m_effect->setTempo(120.0f);
        CPropertyManager* manager = m_effect->getPropertyManager();
        // The framework parameters go into the effect's own manager, so one set of lookups serves
        // both kinds. If the effect already has a parameter with the same ID, addParameter()
        // returns that one and the row is not used.
        for (int i = 0; i < kFrameworkRowCount; ++i)
            m_frameworkParameters[i] = manager->addParameter(kFrameworkRows[i]);
        m_frameworkParameters[kRowLimiterRelease]->plainFormatter = &formatRelease;
        // Must follow the loop above, so that the count includes the framework rows.
        reserveParameterChanges(manager->getParameterCount());
        for (ParameterProperty* p : m_frameworkParameters) p->addListener(this, true);
    }

    // Without a hook m_shell stays null, which is why its uses test it first. m_editor is the same
    // pointer, not a second owner.
    if (const auto create = Halyard::shellHooks().createEditorShell) m_shell = create(this);
    m_editor = m_shell;

    // Rate and look-ahead time have to be set before the length in samples is asked for, and the
    // length must be known before the delay and the total latency are derived from it. 2 ms at
    // 44100 Hz is about 88 samples.
    m_limiter.setSampleRate(44100.0f);
    m_limiter.setLookAheadMs(kLookAheadMs);
    m_lookAheadSamples = m_limiter.getLookAheadSamples();
    applyLimiterDelay();
    updateLatency(true);

    // Allocates the work buffers, without which process() returns at once. Changes posted so far
    // are then drained here, so that the first block does not start with them.
    setBlockSize(512);
    applyPendingChanges();
    reset();
}

// The shell was created with a pointer to this object, so it goes first, while the effect and the
// buffers still exist. m_editor aliases it and is only cleared.
CKeystone_HalyardPlugin::~CKeystone_HalyardPlugin() {
    delete m_shell;
    m_shell = nullptr;
    m_editor = nullptr;
    delete m_effect;
    m_effect = nullptr;
    freeFloatBuffer(m_workLeft);
    freeFloatBuffer(m_workRight);
    freeFloatBuffer(m_sideLeft);
    freeFloatBuffer(m_sideRight);
}

// Call it after each change of m_lookAheadSamples, and only while no block runs, because a block
// may be using the line.
void CKeystone_HalyardPlugin::applyLimiterDelay() {
    // The line grows with the look-ahead, so that the limiter-off and bypass
    // paths lag by the reported latency at every rate.
    if (m_lookAheadSamples > m_limiterDelay.getCapacity()) m_limiterDelay.init(m_lookAheadSamples);
    m_limiterDelay.setDelay(m_lookAheadSamples);
}

// Sums look-ahead and effect latency for the host. The look-ahead counts even with the limiter
// off, since m_limiterDelay then supplies the same lag.
void CKeystone_HalyardPlugin::updateLatency(bool now) {
    const int32_t effect = m_effect ? m_effect->getHostLatency() : 0;
    // Also what a change still posted applies, so the newest figure wins.
    m_pendingEffectDelay.store(effect, std::memory_order_relaxed);
    if (now) {
        // No block runs: the line may grow.
        if (effect > m_effectDelay.getCapacity()) m_effectDelay.init(std::min(effect, kMaxDelayCapacity));
        m_effectDelay.setDelay(effect);
    } else {
        // Audio may be running, so the line is left alone here. The figure was stored before this
        // post, so the block that sees the bit also sees the figure.
        post(kPendingEffectDelay);
    }
    // Added in 64 bits and capped, because a large effect latency plus the look-ahead could
    // overflow an int32_t. The host is told only when the total differs from the last one.
    const int32_t total = int32_t(std::min<int64_t>(int64_t(m_lookAheadSamples) + effect, INT32_MAX));
    if (total != m_latency) setLatency(total);
}

// The effect may call this during playback, hence the posted route.
void CKeystone_HalyardPlugin::latencyChanged() { updateLatency(false); }

// Told apart by parameterCode, not by row. The gains take their target directly, while whatever
// touches the limiter or the stages is posted for the next block.
void CKeystone_HalyardPlugin::parameterChanged(IPluginParameter* parameter) {
    auto* p = static_cast<ParameterProperty*>(parameter);
    if (!p) return;
    switch (p->parameterCode) {
    case kCodeInputGain: m_inputGain.setTarget(p->getValue()); break;
    case kCodeOutputGain: m_outputGain.setTarget(p->getValue()); break;
    case kCodeLimiterEnable: {
        const bool off = !p->getBoolValue();
        // The exchange returns the old state, so the reset is posted only on a real switch:
        // setting the parameter to on twice posts once.
        if (m_limiterOff.exchange(off, std::memory_order_relaxed) != off) post(kPendingLimiterReset);
        break;
    }
    case kCodeLimiterRelease:
        // Stored before the bit is posted; the other way round a block could take the bit and
        // apply the old release.
        m_pendingRelease.store(p->getValue(), std::memory_order_relaxed);
        post(kPendingRelease);
        break;
    case kCodeBypass:
        // Read as the switch reads (0.5 and up is on), as the display and the
        // preset load's remembered state do, so a preset cannot flip it.
        setBypass(p->getBoolValue());
        if (isBypassed()) post(kPendingReset);
        break;
    default: break;
    }
}

// This and the lookups below keep no list of their own. They forward to the effect's manager and
// return null, or 0 for the counts, when there is no effect.
ParameterProperty* CKeystone_HalyardPlugin::findParameterByName(const char* id) {
    return m_effect ? m_effect->getPropertyManager()->findParameterByName(id) : nullptr;
}

ParameterProperty* CKeystone_HalyardPlugin::getParameter(int32_t index) {
    return m_effect ? m_effect->getPropertyManager()->getParameter(index) : nullptr;
}

ParameterProperty* CKeystone_HalyardPlugin::findParameterById(int32_t code) {
    return m_effect ? m_effect->getPropertyManager()->findParameterById(code) : nullptr;
}

ParameterProperty* CKeystone_HalyardPlugin::getHostParameter(int32_t hostIndex) {
    return m_effect ? m_effect->getPropertyManager()->getHostParameter(hostIndex) : nullptr;
}

// The parameter's own position in the host list, so that edit gestures reach
// the host for the parameter that was touched.
int32_t CKeystone_HalyardPlugin::getHostParameterIndex(ParameterProperty* parameter) {
    return parameter ? parameter->hostIndex : -1;
}

int32_t CKeystone_HalyardPlugin::getParameterCount() {
    return m_effect ? m_effect->getPropertyManager()->getParameterCount() : 0;
}

int32_t CKeystone_HalyardPlugin::getHostParameterCount() {
    return m_effect ? m_effect->getPropertyManager()->getHostParameterCount() : 0;
}

void CKeystone_HalyardPlugin::process(ProcessContext* context) {
    if (!context || context->validInputs() < 1 || context->validOutputs() < 1 || !m_workLeft || !m_workRight ||
        (hasSidechainInput() && (!m_sideLeft || !m_sideRight)))
        return;
    // The pass is taken before the flag is read, while setSampleRate() raises the flag before it
    // waits for passes. So either this block sees the flag or the rate change sees the pass. Both
    // sides need sequentially consistent order, since with less each could miss the other.
    CReaderGate::Pass pass(m_blockGate);
    if (m_rateChanging.load(std::memory_order_seq_cst)) {
        for (int32_t b = 0; b < context->validOutputs(); ++b) {
            clearFloats(context->outputs[b].left, context->frames);
            clearFloats(context->outputs[b].right, context->frames);
        }
        return;
    }
    const bool editorOpen = m_shell && m_shell->isOpen();
    // The control register belongs to the host's thread, so its value is kept for the end of the
    // block.
    const unsigned host = _mm_getcsr();
    if (host != kEffectCsr) _mm_setcsr(kEffectCsr);
    // Done once per block, before the first slice, so a change posted meanwhile waits for the next
    // block.
    applyPendingChanges();

    const StereoBuffer& in = context->inputs[0];
    // With a single input the main signal also serves as side-chain.
    const StereoBuffer& side = context->validInputs() > 1 ? context->inputs[1] : context->inputs[0];
    StereoBuffer& out = context->outputs[0];
    const int32_t frames = context->frames;
    // Slices of at most the block size, so that a longer block cannot overrun
    // the work buffers.
    for (int32_t done = 0; done < frames;) {
        // With a block size of 512, a block of 1200 frames runs as 512, 512 and 176.
        const int32_t n = std::min(frames - done, m_blockSize);
        processSlice(in.left + done, in.right + done, side.left + done, side.right + done, out.left + done,
                     out.right + done, &context->transport, n, editorOpen);
        done += n;
    }

    // Compares the register as it is now, because arithmetic sets sticky exception flags in it.
    // Even a host that came in with 0x1F80 may find the inexact flag set, 0x1FA0, and gets its own
    // value back.
    if (_mm_getcsr() != host) _mm_setcsr(host);
}

// Takes at most m_blockSize frames, the length of the work buffers. Input is copied before output
// is written, so a host may pass the same memory for both.
void CKeystone_HalyardPlugin::processSlice(const float* inLeft, const float* inRight, const float* sideLeft,
                                           const float* sideRight, float* outLeft, float* outRight,
                                           const TransportInfo* transport, int32_t n, bool editorOpen) {
    // Infinities, NaNs and magnitudes no signal has are read as 0, so that
    // none can stay in a delay line, a record buffer or a filter's state.
    copyWithin(inLeft, m_workLeft, n, kMaxInputMagnitude);
    copyWithin(inRight, m_workRight, n, kMaxInputMagnitude);
    if (m_effect && transport->tempo != m_effect->getTempo()) m_effect->setTempo(transport->tempo);

    if (isBypassed()) {
        // The two lines in series give the dry signal the latency reported to the host: an effect
        // latency of 1000 and a look-ahead of 88 delay it by 1088 samples. Neither gain is
        // applied.
        m_effectDelay.process(m_workLeft, m_workRight, m_workLeft, m_workRight, n);
        m_limiterDelay.process(m_workLeft, m_workRight, outLeft, outRight, n);
        if (editorOpen) {
            m_shell->updateMeters(n, m_sampleRate);
            m_outputPeaks.take(outLeft, outRight, n);
            // Input and output are the same signal here, so one measurement feeds both meters. The
            // fields are copied singly because atomics make PeakPair uncopyable.
            m_inputPeaks.left.store(m_outputPeaks.left.load(std::memory_order_relaxed), std::memory_order_relaxed);
            m_inputPeaks.right.store(m_outputPeaks.right.load(std::memory_order_relaxed), std::memory_order_relaxed);
            m_inputPeaks.held.store(m_outputPeaks.held.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        return;
    }

    StereoBuffers work{m_workLeft, m_workRight};
    m_inputGain.applyStereo(work, n);
    if (editorOpen && m_workChannels.channelCount >= 2 && m_workChannels.frames >= n) {
        // The delayed copy goes to separate channels, since the effect below still needs the
        // undelayed work buffers. Metering the delayed input lines it up with the effect's output.
        float* const channels[2] = {m_workChannels.channels[0], m_workChannels.channels[1]};
        m_effectDelay.process(m_workLeft, m_workRight, channels[0], channels[1], n);
        m_inputPeaks.take(channels[0], channels[1], n);
    } else {
        // Kept current while nobody watches, so that bypass replays no old audio.
        m_effectDelay.push(m_workLeft, m_workRight, n);
    }

    StereoBuffers output{outLeft, outRight};
    if (m_effect) {
        if (hasSidechainInput()) {
            // A copy of its own, cleaned like the main input, so that the host's side-chain buffer
            // stays unchanged.
            copyWithin(sideLeft, m_sideLeft, n, kMaxInputMagnitude);
            copyWithin(sideRight, m_sideRight, n, kMaxInputMagnitude);
            StereoBuffers side{m_sideLeft, m_sideRight};
            m_effect->processSidechain(work, side, output, transport, n);
        } else {
            m_effect->process(work, output, transport, n);
        }
    }

    if (!m_limiterOff.load(std::memory_order_relaxed)) {
        // The limiter adds the look-ahead itself, so the line is only fed. Without the push,
        // switching the limiter off would replay audio from before it was switched on.
        m_limiterDelay.push(outLeft, outRight, n);
        m_limiter.process(outLeft, outRight, n);
        m_limiterGain.store(m_limiter.lastGain, std::memory_order_relaxed);
    } else {
        m_limiterDelay.process(outLeft, outRight, outLeft, outRight, n);
    }
    // Comes after the limiter, so a gain of 2.0 doubles the limited signal; the output peaks below
    // are taken after it.
    m_outputGain.applyStereo(output, n);

    if (editorOpen) {
        m_outputPeaks.take(outLeft, outRight, n);
        m_shell->updateMeters(n, m_sampleRate);
    }
}

// The mutex admits one change at a time. The flag goes up before the wait, so blocks that arrive
// later turn silent instead of prolonging it. An unusable rate is refused before anything changes.
void CKeystone_HalyardPlugin::setSampleRate(float rate) {
    if (!isUsableSampleRate(rate)) return;
    std::lock_guard<std::mutex> guard(m_rateLock);
    m_rateChanging.store(true, std::memory_order_seq_cst);
    m_blockGate.waitForReaders();
    // Must be compared before m_sampleRate is overwritten. The same rate given again is reapplied
    // but resets nothing.
    const bool changed = rate != m_sampleRate;
    m_sampleRate = rate;
    m_limiter.setSampleRate(rate);
    m_lookAheadSamples = m_limiter.getLookAheadSamples();
    // The effect needs the new rate before updateLatency() asks for its latency.
    if (m_effect) m_effect->setSampleRate(rate);
    applyLimiterDelay();
    updateLatency(true);
    // A host that changes the rate while the audio runs gets what a stop and
    // a start around it give: what the filters and lines hold at the old rate
    // would ring at the new one.
    if (changed) reset();
    // Lowered last and with release order, so a block that reads false finds the stages complete.
    m_rateChanging.store(false, std::memory_order_release);
}

// Uses neither the flag nor the gate, so it must run while no block does: the work buffers are
// reallocated here. A size below 1 leaves the old one in force.
void CKeystone_HalyardPlugin::setBlockSize(int32_t frames) {
    frames = heldBlockSize(frames);
    if (frames < 1) return;
    m_blockSize = frames;
    m_limiter.setMaxBlockSize(frames);
    if (m_effect) m_effect->setBlockSize(frames);
    reallocZeroedFloats(&m_workLeft, frames);
    reallocZeroedFloats(&m_workRight, frames);
    if (hasSidechainInput()) {
        reallocZeroedFloats(&m_sideLeft, frames);
        reallocZeroedFloats(&m_sideRight, frames);
    }
    m_workChannels.resize(frames > 0 ? static_cast<unsigned>(frames) : 0u, 2);
    reset();
}

void CKeystone_HalyardPlugin::reset() {
    resetStages();
    // The latency lines of the bypass and limiter-off paths hold samples too.
    m_effectDelay.clear();
    m_limiterDelay.clear();
}

void CKeystone_HalyardPlugin::resetStages() {
    suspend();
    resume();
    m_inputGain.snap();
    m_outputGain.snap();
    if (m_effect) m_effect->reset();
    m_inputPeaks.clear();
    m_outputPeaks.clear();
    m_limiter.reset();
    // A gain of 1 is no reduction, so the meter rests until the limiter runs again.
    m_limiterGain.store(1.0f, std::memory_order_relaxed);
    if (m_workLeft) clearFloats(m_workLeft, m_blockSize);
    if (m_workRight) clearFloats(m_workRight, m_blockSize);
}

void CKeystone_HalyardPlugin::setBypass(bool on) {
    HalyardOS::setBypass(on);
    if (m_effect) m_effect->setBypass(on);
    if (m_shell && m_shell->isOpen()) m_shell->showBypass(on);
    // Posted when bypass goes off as well as on, so the effect starts from reset stages when it is
    // heard again.
    post(kPendingReset);
}

// Bits merge, so several posts of one change before a block cost a single application. The release
// order publishes values stored beforehand.
void CKeystone_HalyardPlugin::post(uint32_t change) { m_pending.fetch_or(change, std::memory_order_release); }

void CKeystone_HalyardPlugin::applyPendingChanges() {
    // Taking and clearing in one step loses no bit: one posted just after stays for the next
    // block.
    const uint32_t pending = m_pending.exchange(0, std::memory_order_acquire);
    if (pending == 0) return;
    if (pending & kPendingRelease)
        m_limiter.setParameter(FXLimiter::kParamReleaseMs, m_pendingRelease.load(std::memory_order_relaxed));
    if (pending & kPendingEffectDelay) m_effectDelay.setDelay(m_pendingEffectDelay.load(std::memory_order_relaxed));
    // Only the widest reset runs, as each contains the narrower ones. With release, limiter reset
    // and stage reset pending (4 + 2 + 1 = 7), the release is set first and resetStages() then
    // resets the limiter once.
    if (pending & kPendingFullReset)
        reset();
    else if (pending & kPendingReset)
        resetStages();
    else if (pending & kPendingLimiterReset)
        m_limiter.reset();
}

int32_t CKeystone_HalyardPlugin::getSubBlockSize() { return m_effect ? m_effect->getSubBlockSize() : -1; }

// Builds in the member m_store, which setChunk() parses into as well, so the two must not run at
// the same time.
int32_t CKeystone_HalyardPlugin::getChunk(const void** data) {
    m_store.clear();
    if (m_effect) {
        const void* chunk = nullptr;
        uint32_t size = 0;
        m_effect->getChunk(&chunk, &size);
        // A size above INT32_MAX would turn negative in the cast, so it is capped first.
        m_store.addData("FX_DATA", chunk, static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)));
        m_store.addString("PRESET_NAME", m_effect->getPresetName());
    }
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    m_store.serialize(&blob, &size);
    if (data) *data = blob;
    return size;
}

// Each refusal returns before the name and the reset, so a state that is not taken leaves the
// preset name and the running audio alone.
bool CKeystone_HalyardPlugin::setChunk(const void* data, int32_t size) {
    if (!m_effect) return false;
    if (!m_store.parse(data, size)) {
        Core::trace("chunk refused", "%d bytes are no setting store", int(size));
        return false;
    }
    const uint8_t* chunk = nullptr;
    int32_t length = 0;
    m_store.findData("FX_DATA", &chunk, &length);
    if (!chunk) {
        Core::trace("chunk refused", "no FX_DATA entry");
        return false;
    }
    if (!m_effect->setChunk(chunk, length)) {
        Core::trace("chunk refused", "%s refused its %d bytes of FX_DATA", m_effect->getEffectName(), int(length));
        return false;
    }
    // The name is optional; a store without it keeps the current one.
    if (m_store.hasEntry("PRESET_NAME")) m_effect->setPresetName(m_store.findString("PRESET_NAME"));
    // What the stages and the latency lines hold belongs to the settings
    // before; they start from silence at the next block, as after a stop and a start.
    post(kPendingFullReset);
    return true;
}

void CKeystone_HalyardPlugin::notifyParametersChanged() {
    if (m_callback) m_callback->notifyParametersChanged();
}

IEffectEditor* CKeystone_HalyardPlugin::getEffectEditor() { return m_effect ? m_effect->createEditor() : nullptr; }
const char* CKeystone_HalyardPlugin::getEffectName() { return m_effect ? m_effect->getEffectName() : ""; }
void CKeystone_HalyardPlugin::readInputPeaks(float* peaks) { m_inputPeaks.read(peaks); }
void CKeystone_HalyardPlugin::readOutputPeaks(float* peaks) { m_outputPeaks.read(peaks); }

// processSlice() does not update m_limiterGain while the limiter is off, so the stored figure
// would be stale; 1 is reported instead.
void CKeystone_HalyardPlugin::getLimiterGain(float* gain) {
    if (gain)
        *gain = m_limiterOff.load(std::memory_order_relaxed) ? 1.0f : m_limiterGain.load(std::memory_order_relaxed);
}

void CKeystone_HalyardPlugin::resetMeters() {
    m_inputPeaks.clear();
    m_outputPeaks.clear();
}
