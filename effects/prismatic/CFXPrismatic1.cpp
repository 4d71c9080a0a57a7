/*
 * Runs stereo audio through an FFT engine at a fixed internal rate while envelopes, LFOs and a
 * morph LFO supply modulation for the curves. A block takes the lock in one try, converts slices
 * of input to the internal rate, advances the modulators, delays and transforms the audio, and
 * converts it back. Parameter changes store values and rates, and the next block hands on the
 * modulator settings that differ from those already applied. A new engine or converter is built
 * first and then swapped in under the lock. The constructor makes the engine before it renders
 * curves, because bin width and size come from it.
 */
#include "effects/prismatic/CFXPrismatic1.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include <xmmintrin.h>

#include "CORE/CoreTrace.h"
#include "dsp/NoteValues.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "effects/shared/libFXFFTEffect.h"
#include "dsp/CopyStereoChannels.h"

namespace Prismatic {

namespace {

// Modulation delay (samples at 44.1 kHz) per FFT size.
int32_t modulationDelayFor(int32_t fftSize) {
    // Longer frames get a shorter delay, and a size outside these three gets none.
    switch (fftSize) {
    case 1024: return 3456;
    case 2048: return 3072;
    case 4096: return 2560;
    default: return 0;
    }
}

// Host samples the bypass lags by: the engine's latency at the host rate and the converter's delay.
int32_t bypassFramesFor(float rate, double converterDelay) {
    // The engine's latency is scaled from the internal rate to the host's, so a host at twice the
    // internal rate lags by twice kLatency, plus the converter's delay. The cap of 16777216 frames
    // bounds the line's memory and keeps the rounded value within int32_t.
    const double latency =
        double(CFXPrismatic1::kLatency) * double(rate) / double(CFXPrismatic1::kInternalRate) + converterDelay;
    return int32_t(std::lround(std::min(latency, double(1 << 24))));
}

float noteLengthInBars(int32_t index) {
    // An index outside the list counts as one bar, which parameterChanged turns into 4 beats.
    const NoteValueList& list = prismaticNoteValues();
    return index >= 0 && size_t(index) < list.size() ? float(list[size_t(index)].lengthInBars) : 1.0f;
}

}  // namespace

CFXPrismatic1::CFXPrismatic1() {
    // The lock has to exist first, since rebuildConverter and the later steps enter it.
    m_lock.create();
    for (Relaxed<float>& w : m_weights) w = 0.0f;
    for (Relaxed<int32_t>& s : m_syncModifier) s = 0;
    for (CurveState& c : m_curves) {
        std::fill(std::begin(c.lpShape), std::end(c.lpShape), 1.0f);
        std::fill(std::begin(c.hpShape), std::end(c.hpShape), 1.0f);
    }
    // Later delays are kLatency minus an FFT size, so a line made for kLatency frames has room for
    // them.
    m_preDelay.init(kLatency);
    rebuildConverter();

    addTableParameters([](int32_t i, Halyard::ParameterProperty* p) {
        // The remainder finds the speed row in each envelope's group of rows. These rows and the
        // morph speed hold note value indices, so they are shown as note values.
        if (i == kMorphSpeed || (i >= kEnv1LPF && i < kLFO1LPF && (i - kEnv1LPF) % kEnvelopeRows == kEnvSpeedOffset))
            p->plainFormatter = &formatNoteValue;
    });
    for (int32_t l = 0; l < kLFOCount; ++l) {
        if (Halyard::ParameterProperty* shape = getParameter(lfoRow(l, kLFOShapeOffset)))
            shape->plainFormatter = &formatLFOShape;
        if (Halyard::ParameterProperty* speed = getParameter(lfoRow(l, kLFOSpeedOffset))) {
            speed->contextFormatter = &formatLFOSpeedHook;
            // The speed row's formatter is handed the same LFO's sync row, because the speed means
            // a note value when synced and a free rate otherwise.
            speed->userData = getParameter(lfoRow(l, kLFOSyncOffset));
        }
    }
    // The rows' ids and names hold no numbers to fill in, and every listener
    // has heard each value: renaming them would change nothing.
    rebuildEngine();
    resizeCurveStore();
    applyFFTSize(m_fftSize);
    loadDefaultPreset();
    // Every curve starts on the default nodes: one rendering serves them all, and other instances.
    m_defaultNodeCurve = sharedDefaultNodeCurve(getBinWidth(), getFFTSize());
    for (int c = 0; c < kCurveCount; ++c) {
        m_nodes[c].setDefaultNodes();
        m_nodes[c].adoptCurve(m_defaultNodeCurve->values.get(), m_defaultNodeCurve->size);
        storeNodeCurve(c);
    }
    {
        CScopedLock guard(&m_lock);
        computeMorphWeights();
    }
    // Setting the tempo to its current value still has an effect: it runs updateLFOSpeeds, so the
    // LFO frequencies match the tempo before the first block.
    setTempo(getTempo());
}

CFXPrismatic1::~CFXPrismatic1() {
    // The editor goes first because it refers to this effect, then the engine, whose callback
    // holds this object's pointer. The lock goes last.
    releaseEditor();
    m_engine.reset();
    m_lock.destroy();
}

Halyard::IEffectEditor* CFXPrismatic1::makeEditor() {
    // With no memory for the view the result is null, and nothing is posted.
    auto* view = new (std::nothrow) CFXPrismatic1Editor(this);
    // The edit state and envelopes a state loaded before the editor existed holds, at its first idle.
    if (view)
        view->post(CFXPrismatic1Editor::kEditModeChanged | CFXPrismatic1Editor::kEnvelopeChanged |
                   CFXPrismatic1Editor::kMorphEnvelopeChanged);
    return view;
}

// One millisecond of host frames, rounded down but at least 1: 44100 gives 44.
int32_t CFXPrismatic1::getSubBlockSize() { return std::max(1, int32_t(m_sampleRate * 0.001f)); }

void CFXPrismatic1::rebuildConverter() {
    const int32_t block = std::max(m_blockSize, int32_t(1));
    {
        // A bank and bypass line no block has run since they were made take the
        // new rate where they are: zeros as they were, the line's pages kept
        // where they hold it.
        CScopedLock guard(&m_lock);
        if (m_converterUnused && m_converter && m_bypassDelay) {
            m_converter->configure(m_sampleRate, float(kInternalRate), block, true);
            const double delay = m_converter->getDelay();
            const int32_t frames = bypassFramesFor(m_sampleRate, delay);
            // If the line can't be refitted to the new length, control falls through and a new
            // pair is made.
            if (m_bypassDelay->refit(frames)) {
                m_bypassDelay->setDelay(frames);
                m_converterDelay = delay;
                return;
            }
        }
    }
    std::unique_ptr<CSampleRateConvertBank> bank(new (std::nothrow) CSampleRateConvertBank(2));
    std::unique_ptr<DelayCompensator> bypass(new (std::nothrow) DelayCompensator);
    if (!bank || !bypass) {
        // The old converter and bypass line stay in use when memory runs out.
        Core::trace("Prismatic", "no memory for the rate converter");
        return;
    }
    // Rates and block size set together, the buffers made once.
    bank->configure(m_sampleRate, float(kInternalRate), block);
    const double delay = bank->getDelay();
    const int32_t bypassFrames = bypassFramesFor(m_sampleRate, delay);
    bypass->init(bypassFrames);
    bypass->setDelay(bypassFrames);
    {
        CScopedLock guard(&m_lock);
        // After the swap the locals own the old pair. They are destroyed when the function ends,
        // after the guard's scope has released the lock, so freeing doesn't keep a block from
        // getting it.
        m_converter.swap(bank);
        m_bypassDelay.swap(bypass);
        m_converterDelay = delay;
        m_converterUnused = true;
    }
}

void CFXPrismatic1::setSampleRate(float rate) {
    // Written as a negated comparison so that a NaN is turned away too; the old rate then stays.
    if (!(rate > 1.0f) || !std::isfinite(rate)) return;
    m_sampleRate = rate;
    m_counterLimit = 1;
    rebuildConverter();
    CScopedLock guard(&m_lock);
    for (LFOModulator& l : m_lfos) l.lfo.syncToPosition(0.0);
}

void CFXPrismatic1::reset() {
    CScopedLock guard(&m_lock);
    if (m_engine) m_engine->reset();
    // A bank no block has run holds only the zeros it was prepared with.
    if (m_converter && !m_converterUnused) m_converter->reset();
    m_preDelay.clear();
    if (m_bypassDelay) m_bypassDelay->clear();
}

void CFXPrismatic1::setBlockSize(int32_t frames) {
    if (frames < 1) return;
    // An engine or converter made for this block size that no block has run is
    // what a new one would be.
    bool keepEngine, keepConverter;
    {
        CScopedLock guard(&m_lock);
        const bool same = frames == m_blockSize;
        // The size is compared as well, since after a failed allocation the engine can still have
        // an earlier size than m_fftSize. Once a block has run, even a call with the same block
        // size makes a new engine and converter.
        keepEngine = same && m_engineUnused && m_engine && m_engineSize == m_fftSize;
        keepConverter = same && m_converterUnused && m_converter;
    }
    // Stored before the rebuilds, which read the block size from this member.
    m_blockSize = frames;
    if (!keepEngine) {
        rebuildEngine();
        resizeCurveStore();
        if (CFXPrismatic1Editor* view = editor()) view->fftSizeChanged();
    }
    {
        CScopedLock guard(&m_lock);
        snapSweeps();
        m_preDelay.setDelay(kLatency - m_fftSize);
    }
    if (!keepConverter) rebuildConverter();
}

void CFXPrismatic1::rebuildEngine() {
    const int32_t size = m_fftSize;
    // No snapshots: the one reader, getOutputSpectrum, holds the lock a block
    // holds throughout and reads the spectra the last frame left.
    std::unique_ptr<libFX::libFXFFTEffect> engine(new (std::nothrow) libFX::libFXFFTEffect(
        size, kOverlap, std::max(m_blockSize, int32_t(1)), m_windowType, false));
    if (!engine) {
        Core::trace("Prismatic", "no memory for an FFT engine of size %d", size);
        return;
    }
    // Set before the swap, so the engine already has its callback when the first block reaches it.
    engine->setFrameCallback(&CFXPrismatic1::frameCallback, this);
    {
        CScopedLock guard(&m_lock);
        m_engine.swap(engine);
        // The size changes together with the engine. After a failed allocation both keep their old
        // values, which is why getFFTSize and getBinWidth go by m_engineSize rather than by the
        // requested size.
        m_engineSize = size;
        m_engineUnused = true;
    }
}

void CFXPrismatic1::setFFTSize(int32_t size) {
    // The trip through the index turns an arbitrary request into one of the supported sizes.
    size = fftSizeFromIndex(fftSizeToIndex(size));
    m_fftSize = size;
    rebuildEngine();
    resizeCurveStore();
    if (CFXPrismatic1Editor* view = editor()) view->fftSizeChanged();
    applyFFTSize(size);
}

void CFXPrismatic1::applyFFTSize(int32_t size) {
    CScopedLock guard(&m_lock);
    snapSweeps();
    // Delay and frame size add up to kLatency, so the total latency stays the same whichever FFT
    // size is chosen.
    m_preDelay.setDelay(kLatency - size);
    for (CurveState& c : m_curves) {
        // A new size changes the bins' spacing, so each curve is marked for recalculation and its
        // remembered filter values are set to -1 before the curves are prepared.
        c.changed = true;
        c.rememberedLPF = c.rememberedHPF = -1.0f;
    }
    prepareHeldCurves();
    const int32_t length = modulationDelayFor(size);
    for (EnvelopeModulator& e : m_envelopes) e.delay.setLength(length);
    for (LFOModulator& l : m_lfos) l.delay.setLength(length);
}

// Ends a glide at once by jumping to the target. Both callers hold the lock.
void CFXPrismatic1::snapSweeps() {
    for (CurveState& c : m_curves) c.smoothedSweep = c.sweepTarget;
}

void CFXPrismatic1::setWindowType(int32_t type) {
    // Stored outside the engine as well, so that the next engine is built with the same window.
    m_windowType = type;
    CScopedLock guard(&m_lock);
    if (m_engine) m_engine->setWindowType(type);
}

int CFXPrismatic1::getFFTSize() {
    const int32_t size = m_engineSize;
    return size > 0 ? size : 1024;
}

float CFXPrismatic1::getBinWidth() {
    const int32_t size = m_engineSize;
    // Half the rate spread over half the frame: 44100 Hz and a size of 2048 give 22050 / 1024,
    // about 21.5 Hz.
    if (size > 0) return m_sampleRate * 0.5f / (float(size) * 0.5f);
    return 22050.0f / (float(int32_t(m_fftSize)) * 0.5f);
}

int CFXPrismatic1::frequencyToBin(float hz) {
    const int32_t size = m_engineSize > 0 ? int32_t(m_engineSize) : int32_t(m_fftSize);
    const float bins = hz / getBinWidth();
    // Rounds down: at 21.5 Hz per bin, 1000 Hz falls in bin 46. Negative and NaN input gives 0,
    // and input past the top gives size / 2. Both tests come before the conversion, which would be
    // undefined for such values.
    if (!(bins > 0.0f)) return 0;
    return bins >= float(size / 2) ? size / 2 : int(bins);
}

void CFXPrismatic1::getOutputSpectrum(float* left, float* right, int fftSize) {
    if (!left || !right) return;
    float* destinations[2] = {left, right};
    // The audio thread holds the lock for a whole block: a busy lock leaves the last copy.
    const CScopedTryLock guard(m_lock);
    // The caller's buffers are laid out for its own FFT size, which can lag behind the engine's,
    // so a differing size copies nothing.
    if (guard.owns() && m_engine && m_engineSize == fftSize)
        m_engine->getSpectrum(libFX::libFXFFTEffect::kProcessedSnapshot, destinations, 2, 0, false);
}

void CFXPrismatic1::setMorphPath(const MorphPoint* path) {
    if (!path) return;
    // The points are replaced under the lock, so a block or copyMorphPath can't see half of an old
    // path and half of a new one. The caller has to supply kMorphPathPoints points.
    CScopedLock guard(&m_lock);
    std::copy(path, path + kMorphPathPoints, m_morphPath);
}

bool CFXPrismatic1::copyMorphPath(MorphPoint* out) {
    const CScopedTryLock guard(m_lock);
    // On false the caller's points are untouched, so it can go on with its earlier copy.
    if (!guard.owns()) return false;
    std::copy(m_morphPath, m_morphPath + kMorphPathPoints, out);
    return true;
}

bool CFXPrismatic1::isMorphActive() const { return loadStateWord(m_editState.morphMix) != 0; }

void CFXPrismatic1::setMorphActive(bool active) { storeStateWord(m_editState.morphMix, active ? 1 : 0); }

void CFXPrismatic1::setEQMode(int32_t curve) {
    if (curve < 0 || curve >= kCurveCount) return;
    storeStateWord(m_editState.activeCurve, curve);
}

int32_t CFXPrismatic1::getEQMode() const { return loadStateWord(m_editState.activeCurve); }

// The index is used unchecked here and in setEditMode, so callers must pass 0 to kCurveCount - 1.
int32_t CFXPrismatic1::editMode(int32_t curve) const { return loadStateWord(m_editState.editMode[curve]); }

void CFXPrismatic1::setEditMode(int32_t curve, int32_t mode) { storeStateWord(m_editState.editMode[curve], mode); }

void CFXPrismatic1::setTempo(float bpm) {
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) return;
    bpm = std::clamp(bpm, kMinTempo, kMaxTempo);
    m_tempo = bpm;
    // process can get here on the audio thread, so the view is only posted a flag.
    if (CFXPrismatic1Editor* view = editor(); view && view->isOpened()) view->post(CFXPrismatic1Editor::kBPMChanged);
    updateLFOSpeeds();
}

void CFXPrismatic1::setSyncModifier(int32_t lfo, int32_t modifier) {
    if (lfo < 0 || lfo >= kLFOCount) return;
    m_syncModifier[lfo] = modifier >= 0 && modifier <= 2 ? modifier : 0;
}

int32_t CFXPrismatic1::getSyncModifier(int32_t lfo) const {
    return lfo >= 0 && lfo < kLFOCount ? int32_t(m_syncModifier[lfo]) : 0;
}

double CFXPrismatic1::getLFOFrequency(int32_t lfo) const {
    return lfo >= 0 && lfo < kLFOCount ? double(m_lfos[lfo].frequency) : 0.0;
}

void CFXPrismatic1::updateLFOSpeeds() {
    const double tempo = getTempo();
    for (int32_t l = 0; l < kLFOCount; ++l) {
        LFOModulator& m = m_lfos[l];
        if (m.synced) {
            const int32_t modifier = std::clamp(int32_t(m_syncModifier[l]), 0, 2);
            // The modifier picks one of three equal stretches of the note list, and the speed
            // picks an entry within it.
            const int32_t offset = int32_t(float(modifier) * (float(kNoteValueCount) / 3.0f));
            // Higher speeds give lower indices: speed 1 gives 0 and speed 0 gives 10 beyond the
            // offset. The 0.02 keeps a product such as 2.9999 from being cut down to 2.
            const int32_t index = offset + int32_t(10.0f * (1.0f - m.speed) + 0.02f);
            m.frequency = noteValueToRate(prismaticNoteValues(), index, tempo);
            m.syncOffset = offset;
        } else {
            m.syncOffset = 0;
            m.frequency = double(lfoFreeRate(m.speed));
        }
    }
}

void CFXPrismatic1::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto [p, index, v] = rowChange(parameter);
    if (!p) return;
    // A NaN or infinity is replaced before it can be stored or converted to an integer index.
    if (!std::isfinite(v)) v = 0.0f;

    // The tests from here on rely on the order of the rows: curves, morph, envelopes, LFOs. Within
    // a group the quotient picks the curve or modulator and the remainder its setting.
    if (index < kMorphEnable) {
        CurveState& c = m_curves[index / kCurveParameterRows];
        switch (index % kCurveParameterRows) {
        case kCurveLPFrequency: c.lpFrequency = v; break;
        case kCurveHPFrequency: c.hpFrequency = v; break;
        case kCurveSlope: c.slope = v; break;
        case kCurveSweep:
            // A sweep only gets a new target to move to, so it returns before the curve is marked
            // changed.
            c.sweepTarget = v;
            c.sweepMoving = true;
            return;
        }
        c.changed = true;
        return;
    }
    switch (index) {
    case kMorphEnable: m_morphLFOEnabled = v != 0.0f; return;
    case kMorphSpeed: m_morphRate = noteValueToRate(prismaticNoteValues(), int32_t(v + 0.02f), getTempo()); return;
    case kMorphOffset: m_morphPhaseOffset = v; return;
    case kMorphRotate: m_morphRotate = v; return;
    case kMorphPosX: m_morphX = v; return;
    case kMorphPosY: m_morphY = v; return;
    default: break;
    }
    if (index < kLFO1LPF) {
        EnvelopeModulator& e = m_envelopes[(index - kEnv1LPF) / kEnvelopeRows];
        const int32_t offset = (index - kEnv1LPF) % kEnvelopeRows;
        if (offset < kTargetCount)
            e.targets[offset] = v;
        else if (offset == kEnvEnableOffset)
            e.enabled = v != 0.0f;
        else if (offset == kEnvSpeedOffset)
            e.lengthInBeats = noteLengthInBars(int32_t(v + 0.02f)) * 4.0f;
        else
            e.offset = v;
        return;
    }
    LFOModulator& l = m_lfos[(index - kLFO1LPF) / kLFORows];
    const int32_t offset = (index - kLFO1LPF) % kLFORows;
    switch (offset) {
    case kLFOEnableOffset: l.enabled = v != 0.0f; break;
    case kLFOShapeOffset:
        // A value outside the map selects nothing.
        if (const int32_t shape = lfoShapeIndex(float(v + 0.02f)); shape >= 0) l.shape = shape;
        break;
    case kLFOSpeedOffset:
        l.speed = v;
        updateLFOSpeeds();
        break;
    case kLFOSyncOffset:
        l.synced = v > 0.5f;
        updateLFOSpeeds();
        break;
    // The phase runs the other way: 0.25 becomes 0.75 and 0 becomes 1. The value -1 is mapped to 1
    // as well, where the formula would give 2.
    case kLFOPhaseOffsetOffset: l.phaseOffset = v == -1.0f ? 1.0f : 1.0f - v; break;
    case kLFOOffsetOffset:
        l.offset = v;
        l.halfOffset = v / 2.0f;
        // Shrinks the swing by as much as the offset shifts it: with v = 1, an LFO value between
        // -1 and 1 becomes 0 to 1, and with v = -1 it becomes -1 to 0.
        l.scale = 1.0f - std::fabs(v / 2.0f);
        break;
    default: l.targets[offset] = v; break;
    }
}

void CFXPrismatic1::applyModulatorSettings() {
    const float tempo = getTempo();
    // Each setting is read once into a local and compared with the value last handed on, so a
    // setter runs only on a change and the remembered value is the one that was used.
    const bool tempoMoved = tempo != m_appliedTempo;
    m_appliedTempo = tempo;
    for (EnvelopeModulator& e : m_envelopes) {
        if (tempoMoved) e.envelope.setTempo(tempo);
        const float beats = e.lengthInBeats;
        if (beats != e.appliedBeats) e.envelope.setLengthInBeats(e.appliedBeats = beats);
        const float offset = e.offset;
        if (offset != e.appliedOffset) e.envelope.setOffset(e.appliedOffset = offset);
    }
    for (LFOModulator& l : m_lfos) l.applySettings();
    const double rate = m_morphRate;
    if (rate != m_appliedMorphRate) m_morphLFO.setFrequency(m_appliedMorphRate = rate);
    const float phase = m_morphPhaseOffset;
    if (phase != m_appliedMorphPhaseOffset) m_morphLFO.setPhaseOffset(m_appliedMorphPhaseOffset = phase);
}

void CFXPrismatic1::runModulator(Modulator& m, float value, int32_t frames, float (*sums)[kTargetLanes]) {
    static_assert(kTargetCount == 7 && kTargetLanes == 8);
    // The modulator's value passes through its delay line first, and the delayed value d scales
    // all targets: 0.5 with a target of 0.4 adds 0.2 to the sum.
    const float d = m.delay.push(value, frames);
    m.currentValue = d;
    // The targets go into the lanes straight from their loads: a vector load of
    // a local array's scalar stores would wait for them.
    const __m128 delayed = _mm_set1_ps(d);
    const __m128 low = _mm_mul_ps(_mm_setr_ps(m.targets[0], m.targets[1], m.targets[2], m.targets[3]), delayed);
    // There are seven targets for eight lanes, so the last lane is filled with 0 and its sum stays
    // 0.
    const __m128 high = _mm_mul_ps(_mm_setr_ps(m.targets[4], m.targets[5], m.targets[6], 0.0f), delayed);
    for (int32_t c = 0; c <= kCurveCount; ++c) {
        // A curve's row takes the modulator only if the two are linked. The last row, index
        // kCurveCount, holds the global sums and takes it in any case.
        if (c < kCurveCount && !m.links[c]) continue;
        float* row = sums[c];
        _mm_storeu_ps(row, _mm_add_ps(_mm_loadu_ps(row), low));
        _mm_storeu_ps(row + 4, _mm_add_ps(_mm_loadu_ps(row + 4), high));
    }
}

void CFXPrismatic1::runModulators(double position, bool playing, int32_t frames) {
    CScopedLock guard(&m_lock);
    // Takes the lock for callers outside a block. process already holds it and calls the held
    // version directly.
    runHeldModulators(position, playing, frames);
}

void CFXPrismatic1::runHeldModulators(double position, bool playing, int32_t frames) {
    applyModulatorSettings();
    // The curves' sums and (last) the global ones, added up here in the modulators' order.
    float sums[kCurveCount + 1][kTargetLanes] = {};
    // While the morph LFO is off, the last x and y stay as they are, but the phase below is still
    // published.
    if (m_morphLFOEnabled) {
        if (playing) m_morphLFO.syncToPosition(position);
        m_morphLFO.tick(frames);
        m_morphOutX = m_morphLFO.getX();
        m_morphOutY = m_morphLFO.getY();
    }
    m_morphPhase = m_morphLFO.getPhase();
    for (EnvelopeModulator& e : m_envelopes) {
        if (!e.enabled) continue;
        // Envelopes are placed by the position whether or not the transport plays. The LFOs below
        // are tied to it only during playback and otherwise run on from where they are.
        e.envelope.setPosition(position);
        runModulator(e, e.envelope.getNextValue(frames), frames, sums);
    }
    for (LFOModulator& l : m_lfos) {
        if (!l.enabled) continue;
        if (playing) l.lfo.syncToPosition(position);
        runModulator(l, l.lfo.tick(frames) * l.scale + l.halfOffset, frames, sums);
    }
    for (int32_t t = 0; t < kTargetCount; ++t) {
        // The limit applies to the finished sum, not to each share: 0.8 + 0.6 - 0.5 gives 0.9,
        // while 0.8 + 0.6 alone is cut to 1.
        m_globalSums[t] = std::clamp(sums[kCurveCount][t], -1.0f, 1.0f);
        for (int32_t c = 0; c < kCurveCount; ++c) m_curves[c].sums[t] = std::clamp(sums[c][t], -1.0f, 1.0f);
    }
}

void CFXPrismatic1::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                            int32_t frames) {
    if (frames < 1) return;
    // The lock for the whole block, in one try: while another thread holds it
    // the block is silent and every state stays as it was.
    const CScopedTryLock guard(m_lock);
    if (!guard.owns()) {
        std::fill_n(out.left, frames, 0.0f);
        std::fill_n(out.right, frames, 0.0f);
        return;
    }
    // Cleared under the lock and before the bypass test, since a bypassed block also fills the
    // bypass line, which must then no longer be refitted as if it held zeros.
    m_converterUnused = m_engineUnused = false;
    if (isBypassed()) {
        // The dry signal gets the same latency as the processed one, so switching bypass doesn't
        // shift it in time. Without a line it is copied undelayed.
        if (m_bypassDelay)
            m_bypassDelay->process(in.left, in.right, out.left, out.right, frames);
        else
            copyStereoChannels(out, in, frames);
        return;
    }
    CSampleRateConvertBank* bank = m_converter.get();
    if (!bank || !m_engine) {
        copyStereoChannels(out, in, frames);
        return;
    }
    const Halyard::TransportInfo idle{};
    const Halyard::TransportInfo& t = transport ? *transport : idle;
    // Without a transport the last tempo stays, and the position counts as that of a
    // default-constructed TransportInfo.
    if (transport && t.tempo != getTempo()) setTempo(t.tempo);
    // Turns host positions into internal ones: a host at twice the internal rate gives 0.5, so
    // sample 1000 becomes position 500.
    const double ratio = double(kInternalRate) / double(m_sampleRate);
    // At least 1, or the loop below would make no progress. A block of 512 with a limit of 200 is
    // handled as 200, 200 and 112 frames.
    const int32_t slice = std::max(bank->maxInputFrames, 1);
    float* const* ch = bank->buffer.channels;
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(slice, frames - done);
        const float* inputs[2] = {in.left + done, in.right + done};
        float* outputs[2] = {out.left + done, out.right + done};
        const int32_t m = bank->convertIn(inputs, n);
        // A negative count skips modulators and engine for this slice. A count of 0 still updates
        // the modulators, though there is no audio for the engine yet.
        if (m >= 0) {
            double position = (t.samplePosition + double(done)) * ratio;
            if (!std::isfinite(position)) position = 0.0;
            runHeldModulators(position, t.playing, m);
            m_lastPlaying = t.playing;
            if (m > 0) {
                // Works in place on the converted input. When the engine's size equals kLatency
                // there is nothing left to delay.
                if (m_engineSize < kLatency) m_preDelay.process(ch[0], ch[1], ch[0], ch[1], m);
                // Channels 0 and 1 of the bank's buffer are the engine's input and channels 2 and
                // 3 take its output.
                StereoBuffers internalOut{ch[2], ch[3]};
                m_engine->process(StereoBuffers{ch[0], ch[1]}, internalOut, m);
            }
        }
        // Runs for each slice, even if the engine got no frames, because the host expects output
        // for the whole block.
        bank->convertOut(outputs);
        if (m >= 0)
            if (CFXPrismatic1Editor* view = editor()) view->audioProcessed(m);
        done += n;
    }
}

}  // namespace Prismatic
