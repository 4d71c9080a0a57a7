#include "effects/tonelift/libFXTonelift.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "dsp/CopyStereoChannels.h"
#include "halyard/AudioThread.h"

namespace Tonelift {

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;
constexpr float kStepRounding = 0.02f;

// The half window the transposer computes for ms at its own 44.1 kHz.
int32_t halfWindowAt(double ms, double rate) {
    int32_t w = int32_t(0.001 * ms * rate);
    if (w % 2) ++w;
    return w / 2;
}

// One set of clear transposer lines that an instance destroyed beside others
// left for the next one made: its mapping, page tables and the few pages it
// wrote stay in place. The last instance releases it.
struct LinePool {
    std::mutex lock;
    int32_t instances = 0;
    ZeroPages spare;
};

LinePool& linePool() {
    // Never destroyed, as instances may outlive the statics of this file, and
    // kept off the heap.
    alignas(LinePool) static unsigned char storage[sizeof(LinePool)];
    static LinePool* const pool = new (storage) LinePool;
    return *pool;
}

}  // namespace

libFXTonelift::TakenLines::TakenLines() {
    LinePool& pool = linePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    pages.swap(pool.spare);
}

libFXTonelift::libFXTonelift(float maxGrainMs) : libFXTonelift(maxGrainMs, TakenLines()) {}

libFXTonelift::libFXTonelift(float maxGrainMs, TakenLines&& lines)
    : m_engine(&lines.pages),
      m_maxGrainMs(maxGrainMs),
      m_minimumLatency(halfWindowAt(maxGrainMs, m_engine.sampleRate)),
      m_latency(int32_t(double(maxGrainMs) * 44100.0 * 0.001 + 10.0)) {
    m_engine.setSampleRate(44100.0);
    m_engine.setMix(100.0);
    m_engine.setWindowMode(CToneliftTransposer::kFixedWindow);
    m_engine.setGrainSize(25.0);
    m_engine.setSemitones(0.0);
    m_engine.setCents(0.0);
    m_engine.setPolarity(false);
    m_engine.setFormantStage(false);
    m_engine.setAntiAlias(true);
    // No block runs yet: the line is taken at once.
    m_line.offer(makeLine(m_latency.load(relaxed)));
    m_lineInUse = m_line.adopt();
    LinePool& pool = linePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    ++pool.instances;
}

libFXTonelift::~libFXTonelift() {
    delete m_clearLines.exchange(nullptr);
    delete m_usedLines.exchange(nullptr);
    // Beside another instance the lines wait, cleared, for the next one made;
    // the last one releases them.
    LinePool& pool = linePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    if (--pool.instances > 0 && !pool.spare.data())
        m_engine.handOverClearLines(pool.spare);
    else if (pool.instances == 0)
        pool.spare.release();
}

libFXTonelift::OutputLine* libFXTonelift::makeLine(int32_t latency) {
    auto* line = new (std::nothrow) OutputLine;
    if (!line) return nullptr;
    const size_t frames = size_t(latency) + 10;
    line->frames.reset(new (std::nothrow) float[2 * frames]);
    if (!line->frames) {
        delete line;
        return nullptr;
    }
    line->left = line->frames.get();
    line->right = line->left + frames;
    line->latency = latency;
    return line;
}

void libFXTonelift::setSampleRate(float hz) {
    if (!(hz > 0.0f && hz <= kMaxRate)) return;
    const int32_t latency = std::max(m_minimumLatency, int32_t(double(hz) * double(m_maxGrainMs) * 0.001));
    OutputLine* line = makeLine(latency);
    if (!line) return;
    m_transposeGlide.store(m_transposeGlide.load(relaxed) * sampleRate / hz, relaxed);
    sampleRate = hz;
    m_postedRate.store(hz, relaxed);
    m_latency.store(latency, relaxed);
    m_line.offer(line);
    post(kPostRate);
}

void libFXTonelift::setParameter(int index, float value) {
    if (!std::isfinite(value)) return;
    switch (index) {
    case kTranspose: m_targetTranspose.store(value, relaxed); break;
    case kFine: m_fine.store(value, relaxed); break;
    case kMix: m_mix.store(value, relaxed); break;
    case kGrainSize: m_grain.store(value, relaxed); break;
    case kFeedback: m_feedback.store(value, relaxed); break;
    case kTransposeSteps: m_steps.store(value > 0.5f, relaxed); break;
    case kPitchMod: m_targetPitchModifier.store(value, relaxed); break;
    default: break;
    }
}

void libFXTonelift::setAntiAlias(bool on) {
    m_antiAlias.store(on, relaxed);
    post(kPostAntiAlias);
}

void libFXTonelift::reset() {
    // Lines no block has written need no clear set beside them; a block that
    // still writes some before this reset is taken clears what it wrote. On the
    // audio thread (a bypass the host automates) nothing is made or mapped: the
    // block clears the written slots in place.
    if (m_engineRan.load(std::memory_order_acquire) && !Halyard::onAudioThread()) prepareClearLines();
    post(kPostReset);
}

void libFXTonelift::prepareClearLines() {
    if (m_clearLines.load(std::memory_order_acquire)) return;  // the last reset's are still waiting
    // Lines the block let go are mapped afresh: zeros again, and their written
    // pages go back to the system.
    Lines* lines = m_usedLines.exchange(nullptr, std::memory_order_acquire);
    // A set back from an earlier reset means the effect has run: the block that
    // swaps this one in reads it at once, far from where it writes.
    const bool swappedBefore = lines != nullptr;
    if (!lines) lines = new (std::nothrow) Lines;
    if (!lines) return;
    if (!lines->pages.map(m_engine.linesBytes())) {
        delete lines;
        return;
    }
    if (swappedBefore) lines->pages.prefaultForReading();
    Lines* none = nullptr;
    if (!m_clearLines.compare_exchange_strong(none, lines, std::memory_order_release)) delete lines;
}

void libFXTonelift::resetEngine() {
    // Only this thread fills the used slot: found empty, it stays so.
    Lines* lines = m_usedLines.load(std::memory_order_relaxed)
                       ? nullptr
                       : m_clearLines.exchange(nullptr, std::memory_order_acquire);
    if (!lines || !m_engine.linesWritten) {
        // Lines nothing wrote need no clearing; the spare goes back to be mapped again.
        if (lines) m_usedLines.store(lines, std::memory_order_release);
        m_engine.resetClearingWritten();
        return;
    }
    m_engine.exchangeLines(lines->pages);
    m_engine.resetKeepingLines();
    m_usedLines.store(lines, std::memory_order_release);
}

void libFXTonelift::applyPosted() {
    OutputLine* line = m_line.adopt();
    if (line != m_lineInUse) {
        m_lineInUse = line;
        m_lineFilled = 0;  // made clear
        m_writePos = 0;
    }
    const uint32_t posted = m_posted.exchange(0, std::memory_order_acquire);
    if (posted & kPostRate) m_engine.setSampleRate(double(m_postedRate.load(relaxed)));
    // Before a reset, so that it takes the window asked for last.
    applySettings();
    if (posted & kPostAntiAlias) m_engine.setAntiAlias(m_antiAlias.load(relaxed));
    if (posted & kPostReset) {
        silentFrames = 0;
        resetEngine();
        m_currentTranspose = m_targetTranspose.load(relaxed);
        m_writePos = 0;
        m_lineFilled = 0;
    }
}

void libFXTonelift::applySettings() {
    const float mix = m_mix.load(relaxed);
    if (mix != m_appliedMix) {
        m_appliedMix = mix;
        m_engine.setMix(double(mix) * 100.0);
    }
    const float grain = m_grain.load(relaxed);
    if (grain != m_appliedGrain) {
        m_appliedGrain = grain;
        m_engine.setGrainSize(double(grain));
    }
    const float feedback = m_feedback.load(relaxed);
    if (feedback != m_appliedFeedback) {
        m_appliedFeedback = feedback;
        m_engine.setFeedback(double(feedback) * 90.0);
    }
}

void libFXTonelift::glide() {
    m_currentTranspose += (m_targetTranspose.load(relaxed) - m_currentTranspose) * m_transposeGlide.load(relaxed);
    m_currentPitchModifier += (m_targetPitchModifier.load(relaxed) - m_currentPitchModifier) * kPitchModifierGlide;
}

void libFXTonelift::updateTransposition() {
    if (m_steps.load(relaxed)) {
        const double target = m_targetTranspose.load(relaxed);
        m_currentTranspose = float(target >= 0.0 ? std::trunc(target + double(kStepRounding))
                                                 : std::trunc(target - double(kStepRounding)));
    }
    const float p = m_currentPitchModifier;
    const float t = m_currentTranspose;
    const float pw = std::trunc(p), tw = std::trunc(t);
    float semitones = pw + tw;
    float fraction = (p - pw) + (t - tw) + m_fine.load(relaxed);
    if (fraction >= 1.0f || fraction <= -1.0f) {
        const float whole = std::trunc(fraction);
        semitones += whole;
        fraction -= whole;
    }
    m_engine.setSemitones(double(semitones));
    m_engine.setCents(double(fraction) * 100.0);
}

void libFXTonelift::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (getBypass()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    applyPosted();
    glide();
    updateTransposition();
    OutputLine* line = m_lineInUse;
    if (!line) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // The line adds what the transposer's half window leaves of the latency.
    const int32_t latency = line->latency;
    m_lineDelay = std::clamp(latency - m_engine.halfWindow, 0, latency - 1);
    if (frames <= 0) return;
    if (!m_engineRan.load(relaxed)) m_engineRan.store(true, std::memory_order_release);
    float* lineL = line->left;
    float* lineR = line->right;
    int32_t w = m_writePos;
    int32_t filled = m_lineFilled;
    for (int i = 0; i < frames; ++i) {
        const StereoSample o = m_engine.processSample(double(in.left[i]), double(in.right[i]));
        lineL[w] = float(o.left);
        lineR[w] = float(o.right);
        if (filled < latency) ++filled;
        int32_t r = w - m_lineDelay;
        if (r < 0) r += latency;
        w = w + 1 == latency ? 0 : w + 1;
        // Slot r was written m_lineDelay writes ago; before that the clear line gives 0.
        const bool written = m_lineDelay < filled;
        out.left[i] = written ? lineL[r] : 0.0f;
        out.right[i] = written ? lineR[r] : 0.0f;
    }
    m_writePos = w;
    m_lineFilled = filled;
}

}  // namespace Tonelift
