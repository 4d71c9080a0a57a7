/*
 * Carries host audio through a rate converter into an engine that runs at 44.1 kHz, and back out.
 * While the transport plays with the sequencer on, process() cuts the converted block at step
 * boundaries and applyStep() sets Freeze or retriggers before the engine renders the piece.
 * Parameter changes enter at parameterChanged(), which stores sequencer values itself and sends
 * engine values on directly or leaves them to applyHandedOver(). The sequencer and the user write
 * the same Freeze parameter, so m_sequencerDriving and m_userFreeze tell them apart. Positions,
 * step lengths and record lengths count 44.1 kHz frames, not host frames.
 */
#include "effects/glaciate/CFXGlaciate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CORE/CoreRegistry.h"
#include "CORE/CoreString.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "dsp/CopyStereoChannels.h"

namespace Glaciate {

// Choices are addressed by position, and index 3 (60 seconds) is the fallback both in
// recordFramesForIndex() and in the constructor, so reordering the rows changes the fallback too.
const RecordTimeChoice RecordTimeChoices[kRecordTimeChoiceCount] = {
    {10, "10"}, {20, "20"}, {30, "30"}, {60, "60"}, {120, "120"}, {300, "300"},
};

// An index outside the table counts as 3, which gives 44100 x 60 + 10 = 2646010 frames. The
// largest product, 13230000, is below 2^24, so single precision holds it exactly.
int32_t recordFramesForIndex(int32_t index) {
    if (index < 0 || index >= kRecordTimeChoiceCount) index = 3;
    return int32_t(44100.0f * float(RecordTimeChoices[index].seconds)) + 10;
}

namespace {

// The engine receives an envelope Length as the length in bars of its note value.
float lengthInBars(float noteValueIndex) {
    // The cast truncates, so the small addend lifts an index that arrives just under a whole
    // number: 2.99 becomes 3.01 and picks entry 3. Entries outside the table count as one bar.
    const int entry = int(noteValueIndex + 0.02f);
    return entry >= 0 && entry < int(kEnvelopeLengthValues.size())
               ? float(kEnvelopeLengthValues[size_t(entry)].lengthInBars)
               : 1.0f;
}

int32_t findRecordTime(const char* text) {
    const char* names[kRecordTimeChoiceCount];
    for (int i = 0; i < kRecordTimeChoiceCount; ++i) names[i] = RecordTimeChoices[i].registryText;
    return indexOfName(text, names, kRecordTimeChoiceCount);
}

}  // namespace

CFXGlaciate::CFXGlaciate() {
    // The lock has to exist before the engine, which is given a pointer to it.
    m_lock.create();
    m_recordSizeIndex = m_defaultRecordSizeIndex = 3;

    char text[1024] = {};
    readRegistryString(vendorRegistryKey, kDefaultBufferSizeValue, text, "60");
    const int32_t found = findRecordTime(text);
    if (found >= 0) m_defaultRecordSizeIndex = found;
    m_recordSizeIndex = int32_t(m_defaultRecordSizeIndex);

    // Made with the ring the default record time asks for, which the end of construction sets again.
    m_engine.reset(new (std::nothrow) libFXGlaciate(&m_lock, recordFramesForIndex(m_recordSizeIndex)));

    // Binding fills m_ranges, so it comes before the engine is given them. The engine was
    // allocated without throwing and may be null, hence the tests of m_engine throughout.
    bindParameters();
    if (m_engine) m_engine->parameterRanges = m_ranges;
    applyParameterNames(0, 0);
    loadDefaultPreset();
    // Loading the preset may have changed the record time, so the default is put back and the ring
    // sized to match.
    m_recordSizeIndex = int32_t(m_defaultRecordSizeIndex);
    if (m_engine) m_engine->setRecordLength(recordFramesForIndex(m_recordSizeIndex));
}

// The engine goes before the lock it points to.
CFXGlaciate::~CFXGlaciate() {
    releaseEditor();
    m_engine.reset();
    m_lock.destroy();
}

void CFXGlaciate::bindParameters() {
    addTableParameters([this](int32_t i, Halyard::ParameterProperty* p) {
        if (i == kFreeze) m_freezeParameter = p;
        if (i == kReset) m_resetParameter = p;
        if (isEnvelopeModeRow(i)) p->plainFormatter = &formatEnvelopeMode;
        if (isEnvelopeLengthRow(i)) p->plainFormatter = &formatNoteLength;
        // These two texts depend on the instance's sequencer state, so their formatters get this
        // object as well as the value.
        if (i == kSeqLength || i == kSeqOffset) {
            p->contextFormatter = i == kSeqLength ? &formatSequencerLength : &formatSequencerOffset;
            p->userData = this;
        }
        if (i == kSeqResolution) p->plainFormatter = &formatSequencerResolution;
        m_ranges[i] = ParameterRange{p->getMin(), p->getMax(), p->getSkew()};
    });
}

int32_t CFXGlaciate::getSubBlockSize() { return std::max(1, int32_t(m_sampleRate * 0.001f)); }

// Measured in frames at 44100 whatever the host rate, because process() compares it with a
// position already converted to that rate. It depends on tempo and resolution, so a change of
// either must call it.
void CFXGlaciate::updateStepLength() {
    m_sequencer.samplesPerStep =
        noteValueToTime(kSequencerResolutionValues, m_sequencer.resolutionIndex, double(getTempo()), 44100.0);
}

void CFXGlaciate::setTempo(float bpm) {
    if (!std::isfinite(bpm) || bpm <= 0.0f) return;
    bpm = std::clamp(bpm, kMinTempo, kMaxTempo);
    m_tempo = bpm;
    if (m_engine) m_engine->setTempo(bpm);
    updateStepLength();
}

void CFXGlaciate::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    // As setInputRate, keeping buffers of the same size while they hold only zeros.
    m_converter.configure(rate, m_converter.outputRate, m_converter.maxInputFrames, m_converterClear);
    if (m_engine) {
        // The engine's rate stays fixed; only the converter learns the host's.
        m_engine->setSampleRate(44100.0f);
        if (editorOpen()) editor()->updateRecordTimePage();
        m_engine->setRecordLength(recordFramesForIndex(m_recordSizeIndex));
    }
}

void CFXGlaciate::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_engine) m_engine->setMaxBlockSize(frames);
    // The same size again over a prepared converter holding only zeros would make it anew as it is.
    bool prepared = m_converterClear && frames == m_converter.maxInputFrames && m_converter.buffer.channels;
    for (int c = 0; prepared && c < m_converter.channels; ++c)
        prepared = m_converter.inConverters[c].ready && m_converter.outConverters[c].ready;
    if (!prepared) m_converter.setMaxBlockSize(frames);
}

// The lock is taken here and not in restart(), because process() calls restart() while already
// holding it.
void CFXGlaciate::reset() {
    CScopedLock guard(&m_lock);
    restart();
    // What the converter still holds (a non-finite sample too) would come out after the reset.
    if (!m_converterClear) m_converter.reset();
    m_converterClear = true;
}

// Lane values are 0 or 1, so -1 differs from both and the next step writes Freeze whichever way
// its lane is set, unless the user holds it.
void CFXGlaciate::restart() {
    if (m_engine) m_engine->reset();
    m_lastLaneA = m_lastLaneB = -1;
    m_lastBlockStart = -1.0;
}

void CFXGlaciate::setRecordSize(int32_t index) {
    if (index < 0 || index >= kRecordTimeChoiceCount) return;
    m_recordSizeIndex = index;
    if (editorOpen()) editor()->updateRecordTimePage();
    if (m_engine) m_engine->setRecordLength(recordFramesForIndex(index));
}

// Writes the registry value that the constructor reads; this instance's current record time and
// ring stay as they are.
void CFXGlaciate::setDefaultRecordSize(int32_t index) {
    if (index < 0 || index >= kRecordTimeChoiceCount) return;
    writeRegistryString(vendorRegistryKey, kDefaultBufferSizeValue, RecordTimeChoices[index].registryText);
    m_defaultRecordSizeIndex = index;
}

bool CFXGlaciate::storeSequencerValue(int index, float value) {
    StepSequencerState& s = m_sequencer;
    switch (index) {
    // The value counts groups from zero: 15 with four steps per group gives 64 steps, with three
    // it gives 48.
    case kSeqLength: s.lengthInSteps = int((1.0f + value) * float(s.stepsPerGroup) + 0.02f); break;
    case kSeqOffset: s.offset = -value; break;
    case kSeqOnOff: {
        const int32_t on = value > 0.5f ? 1 : 0;
        // The exchange yields the previous state in the same step, so only a real change from on
        // to off is reported to the caller.
        const int32_t was = s.enabled.exchange(on);
        if (on) break;
        s.currentStep = 0;
        // Only switching it off releases Freeze: a chunk's stored Freeze
        // survives the notification of a sequencer that stays off.
        return was != 0;
    }
    case kSeqResolution:
        s.resolutionIndex = int(value + 0.02f);
        // Indices 0 to 7 group steps by four, higher ones by three. The length is stored in steps,
        // so it is worked out again below: a length value of 3 goes from 16 steps to 12.
        s.stepsPerGroup = value + 0.02f < 8.0f ? 4 : 3;
        updateStepLength();
        if (Halyard::ParameterProperty* length = getParameter(kSeqLength))
            storeSequencerValue(kSeqLength, length->getModulatedValue(m_modulation[kSeqLength]));
        break;
    default: break;
    }
    return false;
}

void CFXGlaciate::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, index, value] = rowChange(parameter);
    if (!p) return;

    // While a state load holds the hand-over it applies what follows at its end, with its structure.
    const bool loading = isHandOverHeld() && !inProcess();
    if (!loading && storeSequencerValue(index, value))
        if (Halyard::ParameterProperty* freeze = getParameter(kFreeze)) freeze->setNormalized(0.0f);
    if (index == kFreeze) {
        m_freezeOn = value > 0.5f;
        // Only a Freeze switched on outside the sequencer counts as the user's; while it is set,
        // applyStep() leaves Freeze and retriggers alone.
        m_userFreeze = m_freezeOn && !m_sequencerDriving;
        if (m_engine) m_engine->postEvent(m_freezeOn ? kEventFreezeOn : kEventFreezeOff, m_userFreeze);
        // After a release by the user the lane memory reads "off", so the next step set in lane A
        // switches Freeze on again and an empty one writes nothing.
        if (!m_freezeOn && !m_sequencerDriving) m_lastLaneA = 0;
    }
    if (!m_engine) return;
    const float engineValue = isEnvelopeLengthRow(index) ? lengthInBars(value) : value;
    if (handOverParameter(p)) {
        if (loading) return;
        // The plain values at once; what they do to the engine at the next block.
        if (isEnvelopeLengthRow(index)) m_engine->storeEnvelopeLength(index, value);
        m_engine->storeParameter(index, engineValue);
        return;
    }
    // An envelope length goes to the engine in two forms: the raw note value index here and the
    // length in bars through setParameter().
    if (isEnvelopeLengthRow(index)) m_engine->setEnvelopeLength(index, value);
    m_engine->setParameter(index, engineValue);
}

void CFXGlaciate::applyHandedOver(Halyard::ParameterProperty* parameter) {
    const auto [p, index, value] = rowChange(parameter);
    if (!p || !m_engine) return;
    if (isEnvelopeLengthRow(index)) m_engine->setEnvelopeLength(index, value);
    m_engine->setParameter(index, isEnvelopeLengthRow(index) ? lengthInBars(value) : value);
}

// Finds the step at a position in engine frames. With 16 steps of 5512.5 frames and offset -0.25,
// position 100000 is step count 18, base 2, shift -4, sum -2, which wraps to step 14.
void CFXGlaciate::applyStep(double position) {
    StepSequencerState& s = m_sequencer;
    const int length = s.lengthInSteps;
    if (length < 1) return;
    const long long stepCount = (long long)(position / s.samplesPerStep);
    const int base = int(stepCount % length);
    const float x = float(length) * s.offset;
    // The addend is applied to the magnitude, so positive and negative offsets round alike.
    const int shift = x >= 0.0f ? int(x + 0.02f) : -int(-x + 0.02f);
    const int sum = base + shift;
    int step;
    if (sum >= 0) {
        step = sum % length;
    } else {
        const int r = (-sum) % length;
        // An exact negative multiple of the length must give 0, since length itself would lie past
        // the last step.
        step = r == 0 ? 0 : length - r;
    }
    // The lanes hold 64 entries; in a longer pattern the steps beyond that read the last one.
    step = std::min(step, 63);

    const int previous = s.currentStep;
    s.currentStep = step;
    const int a = s.laneA[step] != 0 ? 1 : 0;
    const int b = s.laneB[step] != 0 ? 1 : 0;
    if (a != m_lastLaneA && !m_userFreeze) {
        // The flag is up only around setValue(), so that parameterChanged() does not take this
        // change for the user's.
        m_sequencerDriving = true;
        if (m_freezeParameter) m_freezeParameter->setValue(a ? 1.0f : 0.0f);
        m_lastLaneA = a;
        m_sequencerDriving = false;
    }
    // Called for each piece of a block, often several times within one step; comparing with the
    // previous step keeps a set lane B from retriggering again inside it.
    if ((b != m_lastLaneB || step != previous) && !m_userFreeze) {
        m_lastLaneB = b;
        if (b && editorOpen()) editor()->flashResetButton();
        if (b && m_engine) m_engine->postEvent(kEventRetrigger, false);
    }
}

void CFXGlaciate::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                          int32_t frames) {
    // A host thread replacing the engine's buffers or loading a state holds the
    // lock: the block passes the input through rather than wait.
    const CScopedTryLock guard(m_lock);
    if (!guard.owns()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    ProcessScope handOver(*this);
    if (!m_engine || frames < 1) {
        copyStereoChannels(out, in, frames);
        return;
    }
    const Halyard::TransportInfo idle{};
    const Halyard::TransportInfo& t = transport ? *transport : idle;
    if (transport && (t.tempo != getTempo() || std::isnan(t.tempo) || std::isnan(getTempo()))) setTempo(t.tempo);

    const float* inputs[2] = {in.left, in.right};
    float* outputs[2] = {out.left, out.right};
    // Cleared before any sample goes in, so a later reset() or setBlockSize() knows the converter
    // may hold audio.
    m_converterClear = false;
    const int n = m_converter.convertIn(inputs, frames);
    if (n < 0) {
        // A plan too large for the converter (an absurd rate or block): silence.
        m_converter.convertOut(outputs);
        return;
    }
    // Channels 0 and 1 hold the converted input; the engine writes 2 and 3.
    float* inL = m_converter.buffer.channels[0];
    float* inR = m_converter.buffer.channels[1];
    float* outL = m_converter.buffer.channels[2];
    float* outR = m_converter.buffer.channels[3];

    const double ratio = 44100.0 / double(m_sampleRate);
    // Host samples become engine frames: sample 96000 at 96 kHz is position 44100.
    double position = t.samplePosition * ratio;
    if (!std::isfinite(position)) position = 0.0;

    // A jump of more than a block (a loop or locate) moves the engine's beat.
    if (!(std::fabs(std::trunc(position - m_lastBlockStart)) <= double(m_blockSize)))
        m_engine->setBeatPosition(std::isfinite(t.musicalPosition) ? t.musicalPosition : 0.0);
    m_lastBlockStart = position;

    if (t.playing != m_wasPlaying) {
        m_wasPlaying = t.playing;
        if (t.playing) {
            restart();
        } else if (m_lastLaneA != 0 && m_sequencer.enabled && !m_userFreeze) {
            // On a stop the sequencer lets go of Freeze; one the user holds stays on.
            m_lastLaneA = 0;
            if (m_freezeParameter) m_freezeParameter->setValue(0.0f);
        }
        m_engine->setTransportPlaying(t.playing);
    }

    int remaining = n;
    while (remaining > 0) {
        int chunk = remaining;
        if (!t.playing || !m_sequencer.enabled) {
            // No real step equals -1, so the first step after the sequencer resumes counts as new.
            m_sequencer.currentStep = -1;
        } else {
            const double len = m_sequencer.samplesPerStep;
            const int whole = std::max(1, int(len));
            const int toNext =
                position < 0.0 ? int(std::fmod(std::fabs(position), len)) : int(len - std::fmod(position, len)) % whole;
            // At position 100000 with steps of 5512.5 frames, 775 have passed and 4737 are left
            // after truncation. That stops half a frame short of the boundary, where the distance
            // becomes 0; the lower limit of 1 then carries the loop across. Before position 0 the
            // pieces run towards zero and no step is applied.
            chunk = std::clamp(toNext, 1, remaining);
            if (position >= 0.0) applyStep(position);
        }
        const StereoBuffers src{inL, inR};
        StereoBuffers dst{outL, outR};
        m_engine->process(src, dst, chunk);
        inL += chunk;
        inR += chunk;
        outL += chunk;
        outR += chunk;
        position += chunk;
        remaining -= chunk;
    }
    m_converter.convertOut(outputs);
    if (editorOpen()) editor()->audioProcessed(n);
}

}  // namespace Glaciate
