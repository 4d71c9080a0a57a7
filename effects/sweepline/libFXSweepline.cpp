/*
 * Filters, equalises, pans and mixes stereo audio while envelopes, LFOs and two matrices move the
 * settings. Setters leave target values behind; processBlock takes up rate, tempo and reset once
 * per block, and the remaining settings at the start of a sub-block. A sub-block then runs in a
 * fixed order: length, envelopes, matrices, LFOs, targets, filter bank, equaliser, output mix.
 * m_records links these steps: moveTargets writes the modulated values, applyTargets and mixOutput
 * read them. The matrices work on member arrays through addresses handed over in registerModSlots.
 */
#include "effects/sweepline/libFXSweepline.h"

#include <algorithm>
#include <cmath>

namespace Sweepline {

namespace {

// The names of the handlers' entries, written out rather than formatted each time.
constexpr const char* kLfoSourceNames[2] = {"LFO 2", "LFO 1"};
constexpr const char* kEnvelopeSourceNames[2] = {"Envelope 1", "Envelope 2"};
constexpr const char* kAutomationSourceNames[2] = {"Aut 1", "Aut 2"};
constexpr const char* kTargetDestinationNames[12] = {
    "LFO To LPF Cut",  "LFO To LPF Res",  "LFO To HPF Cut", "LFO To HPF Res",  "LFO To Pan",      "LFO To Vol",
    "LFO To EQ1 Freq", "LFO To EQ1 Gain", "LFO To EQ1 Q",   "LFO To EQ2 Freq", "LFO To EQ2 Gain", "LFO To EQ2 Q"};
// setSampleRate ignores rates above this.
constexpr float kMaxRate = 1e7f;
constexpr int kSlopeOfChoice1 = 12;  // dB per octave

// Within -1..1; not a number counts as 0.
float limit1(float x) { return x == x ? std::min(std::max(x, -1.0f), 1.0f) : 0.0f; }

// One smoothing step: from 0 toward 1 with k = 0.05 the value goes to 0.05, then 0.0975. The 1e-19
// is added in double precision and keeps a fade toward 0 from sinking into denormal floats: it
// comes to rest near 1e-19 / k instead.
float glide(float current, float target, float k) {
    return float(double(current) + 1e-19 + double((target - current) * k));
}

float finiteOr0(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

// The order matters: the lock exists before the handlers receive it, and entries are registered
// before resetModulation points slots at them. applySettings finds the applied envelope notes
// still at -1 and so sets the envelope lengths for the first time.
libFXSweepline::libFXSweepline() {
    m_lock.create();
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float v = kSweeplineParameters[i].defaultValue;
        // All three values start equal, so nothing glides in from 0 at the first block.
        m_records[i].current = v;
        m_records[i].target = v;
        m_records[i].modulated = v;
    }
    for (int32_t k = 0; k < 2; ++k) {
        m_envelopeOn[k] = true;
        m_envelopeNote[k] = kNoteValueBar;
        m_lfoOn[k] = true;
        m_lfoSynced[k] = true;
        m_lfoFreeRate[k] = 2.0;
        m_lfoSyncedNote[k] = kNoteValueQuarter;
        m_lfoShape[k] = libFX::kLFOSine;
    }
    for (libFX::libFXPingPongEnvelope& env : m_envelopes) {
        env.setRanges(0.0f, 1.0f, 0.0f, 50000.0f, -20.0f, 20.0f);
        env.setLoop(true);
    }
    for (libFX::ClibFXLFO& lfo : m_lfos) {
        lfo.setPhaseOffset(0.0f);
        lfo.setFrequency(1.0);
    }
    m_bank.setLowpassCutoff(22050.0f);
    m_bank.setLowpassResonance(0.0f);
    m_bank.setLowpassResonanceWidth(0.9f);
    m_bank.setHighpassCutoff(0.0f);
    m_bank.setHighpassResonance(0.0f);
    m_bank.setHighpassResonanceWidth(0.9f);
    // A new bank has the slopes of choice 1 designed and its state clear;
    // setting them again would design the same coefficients.
    if (m_bank.lowpassSlope != kSlopeOfChoice1) m_bank.setLowpassSlope(1);
    if (m_bank.highpassSlope != kSlopeOfChoice1) m_bank.setHighpassSlope(1);
    for (int32_t b = 0; b < 2; ++b) {
        // Each setter designs from all the settings: only the last design stays.
        m_eq[b].type = 6;
        m_eq[b].gain = 0.0f;
        m_eq[b].bandwidthMode = true;
        m_eq[b].q = 2.1f;
        m_eq[b].setFrequency(1000.0f * float(b + 1));
    }
    // The rate goes first because applyTempo computes the beats per sample from the stored sample
    // rate; its result replaces the one made here with the earlier tempo.
    applyRate(44100.0f);
    applyTempo(120.0f);
    m_bank.reset();
    for (int32_t k = 0; k < 2; ++k) {
        m_handlers[k].setLock(&m_lock);
        m_handlers[k].setMinSlots(5);
    }
    registerModSlots();
    applySettings();
    resetModulation();
}

// The handlers are members and outlive this body, so they are emptied and lose their pointer to
// the lock before the lock is destroyed.
libFXSweepline::~libFXSweepline() {
    for (CModHandler& h : m_handlers) {
        h.clear();
        h.setLock(nullptr);
    }
    m_lock.destroy();
}

// Sources and destinations are registered as addresses of m_lfoOutput, m_envelopeOutput,
// m_automation and m_destinations. The handlers therefore depend on this object staying where it
// is, which the deleted copy operations in the class help to ensure.
void libFXSweepline::registerModSlots() {
    for (int32_t k = 0; k < 2; ++k) {
        CModHandler& h = m_handlers[k];
        // Its empty entries, then five sources and fourteen destinations.
        h.reserve(h.getNumSources() + 5, h.getNumDestinations() + kLfoDestinationCount);
        const char* lfo = kLfoSourceNames[k];
        // The LFOs are crossed: handler 0 receives the output of LFO 2 and handler 1 that of LFO
        // 1, so an LFO can be modulated by the other one but not by itself.
        h.addSource(newModSource(lfo, lfo, &m_lfoOutput[1 - k], nullptr, -1, nullptr), nullptr);
        for (int32_t e = 0; e < 2; ++e) {
            const char* name = kEnvelopeSourceNames[e];
            h.addSource(newModSource(name, name, &m_envelopeOutput[e], nullptr, -1, nullptr), nullptr);
        }
        for (int32_t a = 0; a < 2; ++a) {
            const char* name = kAutomationSourceNames[a];
            h.addSource(newModSource(name, name, &m_automation[a], nullptr, -1, nullptr), nullptr);
        }
        h.addDestination(
            newModDestination("LFO Speed", "LFO Speed", &m_destinations[k][kLfoSpeed], nullptr, -1, nullptr), nullptr);
        h.addDestination(
            newModDestination("LFO Offset", "LFO Offset", &m_destinations[k][kLfoOffset], nullptr, -1, nullptr),
            nullptr);
        // The order of the names must match the order of the target rows: moveTargets reads from
        // kLfoTo for the filters, pan and volume, and from kLfoTo + 6 for the equaliser.
        for (int32_t t = 0; t < 12; ++t) {
            const char* name = kTargetDestinationNames[t];
            h.addDestination(newModDestination(name, name, &m_destinations[k][kLfoTo + t], nullptr, -1, nullptr),
                             nullptr);
        }
    }
}

void libFXSweepline::resetModulation() {
    for (libFX::libFXPingPongEnvelope& env : m_envelopes) env.setDefaultShape();
    for (CModHandler& h : m_handlers) {
        // Counted before resetSlots, so that trimSlots runs once for every row the handler had.
        const int32_t rows = h.getNumRows();
        h.resetSlots();
        for (int32_t r = 0; r < rows; ++r) h.trimSlots();
        for (int32_t s = 0; s <= 5; ++s) {
            h.setSlotSource(s, 0);
            h.setSlotDestination(s, 0);
        }
    }
}

// Holds note rates in Hz at 128 beats per minute, where a beat lasts 60 / 128 = 0.46875 seconds: a
// one-beat note gives about 2.133 Hz. updateModulation scales by bpm / 128, so the entries
// themselves do not depend on the tempo.
void libFXSweepline::buildNoteRateTable() {
    for (int32_t i = 0; i < kNoteValueCount; ++i)
        m_noteRates[i] = sampleRate > 0.0f ? 1.0 / (0.46875 * double(noteValueToBeats(i))) : 0.0;
    // Forgets the remembered searches, since their answers belong to the old table; the fresh
    // value is not a number and matches no request.
    for (NearestNote& n : m_nearest) n = {};
}

int32_t libFXSweepline::nearestNote(int32_t k, double want) {
    // The same rate finds the same note: search again only when it moved.
    NearestNote& last = m_nearest[k];
    if (want == last.want) return last.note;
    // A linear search by absolute distance in Hz; the strict comparison below keeps the lower
    // index on a tie.
    int32_t best = 0;
    for (int32_t i = 1; i < kNoteValueCount; ++i)
        if (std::fabs(m_noteRates[i] - want) < std::fabs(m_noteRates[best] - want)) best = i;
    last = {want, best};
    return best;
}

void libFXSweepline::applyRate(float rate) {
    sampleRate = rate;
    m_appliedRate = rate;
    buildNoteRateTable();
    // Seconds per beat times frames per second, inverted: at 120 beats per minute and 44100 Hz a
    // beat is 22050 frames, so a frame is 1/22050 of a beat.
    m_beatsPerSample = 1.0 / (60.0 / double(tempo) * double(rate));
    for (libFX::libFXPingPongEnvelope& env : m_envelopes) env.setSampleRate(rate);
    for (libFX::ClibFXLFO& lfo : m_lfos) lfo.setSampleRate(rate);
    m_bank.setSampleRate(rate);
    for (CCookbookBiquad& band : m_eq) band.setSampleRate(int(rate));
    // Scaled with the rate so that the volume glide takes about the same time at any rate: 0.05 at
    // 44100 Hz, 0.025 at 88200 Hz. The cap keeps rates below 2205 Hz from overshooting the target.
    m_volumeCoefficient = std::min(2205.0f / rate, 1.0f);
}

void libFXSweepline::applyTempo(float bpm) {
    tempo = bpm;
    m_appliedTempo = bpm;
    buildNoteRateTable();
    m_beatsPerSample = 1.0 / (60.0 / double(bpm) * double(sampleRate));
    for (libFX::libFXPingPongEnvelope& env : m_envelopes) env.setTempo(bpm);
}

// Stores the rate for applyPending; a rejected value leaves the last accepted one in force.
void libFXSweepline::setSampleRate(float rate) {
    if (!std::isfinite(rate) || !(rate > 0.0f) || rate > kMaxRate) return;
    m_rate = rate;
}

void libFXSweepline::setTempo(float bpm) {
    if (!std::isfinite(bpm) || !(bpm > 0.0f)) return;
    // A tempo of 5 becomes 20 and one of 2000 becomes 999, which also keeps the divisions by the
    // tempo away from 0.
    m_tempo = std::min(std::max(bpm, kMinTempo), kMaxTempo);
}

void libFXSweepline::setMaxBlockSize(int frames) { maxBlockSize = std::max(frames, 0); }

// Raises a flag that applyPending takes down, so several requests before the next block lead to
// one reset.
void libFXSweepline::reset() { m_resetPending.store(true, std::memory_order_release); }

void libFXSweepline::setIndependentPlay(bool on) {
    // The exchange returns the former setting, so a reset is requested on the change from on to
    // off and not when off is set again.
    const bool was = m_independentPlay.exchange(on);
    if (was && !on) reset();
}

// Stores the target for every valid row, then also a converted copy for rows that act as switches,
// choices or note values. Rows without a case below, such as modulation depths, are read from the
// target by moveTargets.
void libFXSweepline::setParameter(int index, float value) {
    if (index < 0 || index >= kParameterCount || !std::isfinite(value)) return;
    m_records[index].target = value;
    // The nudge of 0.02 away from 0 makes up for values that fall just short of a whole number:
    // 2.99 becomes 3.01 and is cut to 3, while 2.5 still gives 2. The limits of a million keep the
    // conversion within int32_t.
    const int32_t whole =
        value < 0.0f ? int32_t(std::max(value - 0.02f, -1e6f)) : int32_t(std::min(value + 0.02f, 1e6f));
    const int32_t env = envelopeOfParameter(index);
    const int32_t k = lfoOfParameter(index);
    switch (index) {
    case kMix: m_mix = value; return;
    case kTimeOffset: m_timeOffset = whole; return;
    case kLPSlope: m_lowpassSlope = value > 0.5f ? 2 : 1; return;
    case kHPSlope: m_highpassSlope = value > 0.5f ? 2 : 1; return;
    case kEQState: m_eqOn = value > 0.5f; return;
    default: break;
    }
    if (env >= 0) {
        // Subtracting the rows of the envelopes before it maps envelope 2 onto the cases of
        // envelope 1; the LFO switch below does the same.
        switch (index - kEnvelopeRows * env) {
        case kEnv1State: m_envelopeOn[env] = value > 0.5f; break;
        case kEnv1Length:
            // Held within the table of note values, because applySettings passes it to
            // noteValueToBeats as it is.
            m_envelopeNote[env] = std::min(std::max(whole, 0), kNoteValueCount - 1);
            // Asks applySettings to set the beat counter back to 0, even if the same length was
            // set again. During playback the host's clock then overwrites the counter in the same
            // sub-block.
            m_beatReset.store(true, std::memory_order_release);
            break;
        case kEnv1PingPong: m_envelopePingPong[env] = value > 0.5f; break;
        default: break;
        }
        return;
    }
    if (k < 0) return;
    switch (index - kLfoRows * k) {
    case kLFO1State: m_lfoOn[k] = value > 0.5f; break;
    case kLFO1Shape: m_lfoShape[k] = whole; break;
    case kLFO1Sync: m_lfoSynced[k] = value > 0.5f; break;
    case kLFO1Rate: m_lfoFreeRate[k] = double(value); break;
    case kLFO1RateSynced: m_lfoSyncedNote[k] = whole; break;
    case kLFO1Phase: m_lfoPhase[k] = value; break;
    case kLFO1Offset: m_lfoOffset[k] = value; break;
    default: break;
    }
}

double libFXSweepline::effectiveRate(int32_t k) const {
    return m_lfoSynced[k] ? noteValueToRate(m_lfoSyncedNote[k], tempo, sampleRate) : double(m_lfoFreeRate[k]);
}

// Runs once at the top of a block, before tempo or sampleRate is read, so both stay constant
// through the block. The reset comes last and clears state that already has the new rate and
// tempo.
void libFXSweepline::applyPending() {
    const float rate = m_rate, bpm = m_tempo;
    if (bpm != m_appliedTempo) applyTempo(bpm);
    if (rate != m_appliedRate) applyRate(rate);
    if (m_resetPending.exchange(false, std::memory_order_acq_rel)) clearState();
}

// Returns envelopes, LFOs, filter histories and target glides to their start. The beat counter and
// the volume glide keep their values.
void libFXSweepline::clearState() {
    silentFrames = 0;
    // The dry and wet buffers need no clearing: each sub-block writes what it reads of them.
    for (libFX::libFXPingPongEnvelope& env : m_envelopes) env.setPosition(0.0);
    for (libFX::ClibFXLFO& lfo : m_lfos) lfo.syncToPosition(0.0);
    m_bank.reset();
    for (CCookbookBiquad& band : m_eq) band.reset();
    for (SweeplineTargetRecord& r : m_records) {
        r.current = r.target;
        r.modulated = float(r.target);
    }
}

// Each setting is read once into a local, so the value compared is also the value applied even if
// a host thread writes in between. The comparison spares a new filter design or envelope length
// when nothing changed.
void libFXSweepline::applySettings() {
    if (const int32_t s = m_lowpassSlope; s != m_appliedLowpassSlope) m_bank.setLowpassSlope(m_appliedLowpassSlope = s);
    if (const int32_t s = m_highpassSlope; s != m_appliedHighpassSlope)
        m_bank.setHighpassSlope(m_appliedHighpassSlope = s);
    for (int32_t k = 0; k < 2; ++k) {
        if (const int32_t note = m_envelopeNote[k]; note != m_appliedEnvelopeNote[k]) {
            m_appliedEnvelopeNote[k] = note;
            m_envelopes[k].setLengthInBeats(noteValueToBeats(note));
        }
        m_envelopes[k].pingPong = m_envelopePingPong[k];
        if (const int32_t shape = m_lfoShape[k]; shape != m_appliedLfoShape[k]) {
            m_appliedLfoShape[k] = shape;
            m_lfos[k].setShape(shape);
        }
        if (const float phase = m_lfoPhase[k]; phase != m_appliedLfoPhase[k])
            m_lfos[k].setPhaseOffset(m_appliedLfoPhase[k] = phase);
        // Copied into plain floats because the "Aut 1" and "Aut 2" sources point at them; they
        // hold still for the whole sub-block.
        m_automation[k] = m_records[kAutomation1 + k].target;
    }
    if (m_beatReset.exchange(false, std::memory_order_acq_rel)) m_beat = 0.0;
}

// Maps x to 0..1, bends it by the skew, moves it by m, then undoes the bend. With range 0..100,
// skew 1, x = 50 and m = 0.5: 0.5 bends to 0.667, moves to 0.833 and returns as 0.714, so about
// 71.4. An m of 1 reaches the maximum and -1 the minimum; the result stays in range as long as x
// does and m is within -1..1.
float libFXSweepline::move(float x, float m, int32_t row) const {
    const SweeplineParameterRange* ranges = m_ranges.load(std::memory_order_acquire);
    // No amount leaves the value where it is (the round trip through the skew would only round it).
    if (!(m != 0.0f)) return x;
    // Without ranges the value is taken to lie in 0..1: 0.5 moved by 0.5 gives 0.75, and by -0.5
    // gives 0.25.
    if (!ranges) return m > 0.0f ? x + m * (1.0f - x) : x + m * x;
    const SweeplineParameterRange& r = ranges[clampRow(row)];
    const float span = r.max - r.min;
    // A row whose minimum equals its maximum has nowhere to move, and the division below would be
    // by 0.
    if (!(span != 0.0f)) return x;
    const float s = r.skew;
    float u = (x - r.min) / span;
    u = s > 0.0f ? (1.0f + s) * u / (1.0f + s * u) : 1.0f - (1.0f - u) * (1.0f - s) / (1.0f - s * (1.0f - u));
    u = m > 0.0f ? u + m * (1.0f - u) : u + m * u;
    const float w =
        s < 0.0f ? (1.0f - s) * u / (1.0f - s * u) : 1.0f - (1.0f - u) * (1.0f + s) / (1.0f + s * (1.0f - u));
    return r.min + w * span;
}

// Starts from a millisecond, 44 frames at 44100 Hz, and shortens it so that an LFO cycle end or an
// envelope step falls on a sub-block boundary. Switched-off generators do not shorten it.
int32_t libFXSweepline::getSubBlockLength(double pos, int32_t remaining) {
    int32_t n = int32_t(sampleRate * 0.001f);
    for (int32_t k = 0; k < 2; ++k)
        if (n >= 2 && m_lfoOn[k]) n = std::min(n, m_lfos[k].samplesToCycleEnd(pos));
    for (int32_t k = 0; k < 2; ++k)
        if (n >= 2 && m_envelopeOn[k]) n = std::min(n, m_envelopes[k].samplesToNextStep(pos));
    // At least 1, so the loop in processBlock advances; the last limit protects the dry and wet
    // buffers at very high rates, where 10000000 Hz would ask for 10000 frames.
    n = std::max(n, 1);
    return std::min({n, remaining, kBufferFrames});
}

// Works through consecutive rows: a target, its envelope depth and its two LFO depths share the
// offset t. The matrices do not add to the target directly; they move the LFO depths, which then
// weight the LFO outputs.
void libFXSweepline::moveTargets(int32_t first, int32_t envelopeAmounts, int32_t lfoAmounts0, int32_t lfoAmounts1,
                                 int32_t destinationFirst, int32_t envelope, bool squareFrequencies) {
    for (int32_t t = 0; t < kFilterTargetCount; ++t) {
        for (int32_t row : {first + t, envelopeAmounts + t, lfoAmounts0 + t, lfoAmounts1 + t}) {
            SweeplineTargetRecord& r = m_records[row];
            // One step per sub-block, not per frame. With the record's default coefficient of 1 it
            // reaches the target at once, apart from rounding.
            r.current = glide(r.current, r.target, r.coefficient);
        }
        const float a1 =
            move(m_records[lfoAmounts0 + t].current, m_destinations[0][destinationFirst + t], lfoAmounts0 + t);
        const float a2 =
            move(m_records[lfoAmounts1 + t].current, m_destinations[1][destinationFirst + t], lfoAmounts1 + t);
        float sum = m_envelopeOutput[envelope] * m_records[envelopeAmounts + t].current + m_lfoOutput[0] * a1 +
                    m_lfoOutput[1] * a2;
        // Offsets 0 and 3 are the two band frequencies. Multiplying by the magnitude squares the
        // amount but keeps its sign: 0.5 becomes 0.25 and -0.5 becomes -0.25, which gives finer
        // control near 0.
        if (squareFrequencies && (t == 0 || t == 3)) sum *= std::fabs(sum);
        sum = limit1(sum);
        SweeplineTargetRecord& target = m_records[first + t];
        // getModulationSum hands out the address of this plain float, so the store is made atomic
        // for readers on other threads.
        std::atomic_ref<float>(target.modulationSum).store(sum, std::memory_order_relaxed);
        target.modulated = move(target.current, sum, first + t);
    }
}

// Takes the beat from the host while playing, or counts on by itself in independent play. With
// neither, it returns false and leaves the modulated values and filter settings of the last
// sub-block in place.
bool libFXSweepline::updateModulation(int32_t n, double clock, bool playing, bool handlers) {
    if (playing)
        m_beat = clock;
    else if (m_independentPlay)
        m_beat += double(n) * m_beatsPerSample;
    else {
        m_beat = 0.0;
        return false;
    }
    const double rate = sampleRate, bpm = tempo;
    // The position in frames: beat 2 at 120 beats per minute and 44100 Hz is frame 44100. One step
    // of the time offset is a quarter of a beat, here 5512.5 frames.
    const double p = m_beat * 60.0 * rate / bpm + double(int32_t(m_timeOffset)) * (60000.0 / bpm * 0.00025 * rate);
    const double position = std::isfinite(p) ? p : 0.0;
    for (int32_t k = 0; k < 2; ++k) {
        m_envelopes[k].setPosition(position);
        m_envelopeOutput[k] = m_envelopeOn[k] ? finiteOr0(m_envelopes[k].getNextValue(n)) : 0.0f;
    }
    // The matrices run after the envelopes but before the LFOs, so they see this sub-block's
    // envelopes and the previous sub-block's LFO outputs; that delay is what lets the two LFOs
    // modulate each other. When skipped, the destinations keep their last values.
    if (handlers)
        for (CModHandler& h : m_handlers) h.update(n);
    for (int32_t k = 0; k < 2; ++k) {
        libFX::ClibFXLFO& lfo = m_lfos[k];
        const float speed = m_destinations[k][kLfoSpeed];
        double r = move(float(effectiveRate(k)), speed, lfoRow(k, kLFO1Rate));
        if (m_lfoSynced[k]) {
            // Snaps a synced rate to a note value after modulation, so it jumps between notes
            // instead of sliding. At 120 beats per minute s is 0.9375: 2 Hz becomes 2.133 in the
            // table's terms, matches a one-beat note and returns as 2 Hz.
            const double s = bpm * 0.0078125;
            r = s * m_noteRates[nearestNote(k, r / s)];
        }
        lfo.setFrequency(r);
        const float o = move(m_lfoOffset[k], m_destinations[k][kLfoOffset], lfoRow(k, kLFO1Offset));
        const float half = 0.5f * o;
        // Shrinking the swing by the size of the shift keeps the output within -1..1: an offset of
        // 0.5 gives a scale of 0.75 and a shift of 0.25, so the LFO spans -0.5 to 1.
        const float scale = 1.0f - std::fabs(half);
        // The LFO is tied to the song position unless its speed is being modulated downward; then
        // it runs on from its own phase.
        if (playing && speed >= 0.0f) lfo.syncToPosition(position);
        m_lfoOutput[k] = m_lfoOn[k] ? finiteOr0(scale * lfo.tick(n) + half) : 0.0f;
    }
    moveTargets(kLPCutoff, kEnv1ToLPCut, kLFO1ToLPCut, kLFO2ToLPCut, kLfoTo, 0, false);
    moveTargets(kEQ1Frequency, kEnv2ToEQ1Freq, kLFO1ToEQ1Freq, kLFO2ToEQ1Freq, kLfoTo + 6, 1, true);
    applyTargets();
    return true;
}

// Hands the modulated filter and equaliser values over; pan and volume are left to mixOutput.
void libFXSweepline::applyTargets() {
    m_bank.setLowpassCutoff(m_records[kLPCutoff].modulated);
    m_bank.setLowpassResonance(m_records[kLPResonance].modulated);
    m_bank.setHighpassCutoff(m_records[kHPCutoff].modulated);
    m_bank.setHighpassResonance(m_records[kHPRes].modulated);
    for (int32_t b = 0; b < 2; ++b) {
        const float f = m_records[kEQ1Frequency + 3 * b].modulated;
        const float g = m_records[kEQ1Gain + 3 * b].modulated;
        // Maps 0..1 to 0.1..4.1, so the bandwidth value stays above 0; 0.5 gives the 2.1 set in
        // the constructor.
        const float q = 0.1f + 4.0f * float(m_records[kEQ1Q + 3 * b].modulated);
        float* applied = m_eqApplied[b];
        // An exact match skips the design, which would otherwise be repeated every sub-block.
        if (f == applied[0] && g == applied[1] && q == applied[2]) continue;
        applied[0] = f, applied[1] = g, applied[2] = q;
        // One design for the three settings.
        m_eq[b].gain = g;
        m_eq[b].q = q;
        m_eq[b].setFrequency(f);
    }
}

namespace {

// A band whose numerator equals its denominator (a peaking band at 0 dB),
// with no transient left in its history, passes the signal through.
bool settled(const CCookbookBiquad::State& s) { return s.x1 == s.y1 && s.x2 == s.y2; }
bool isFlat(const CCookbookBiquad& band) {
    // With equal coefficients and past inputs equal to past outputs, the feedback cancels the
    // feedforward terms and leaves the input. Exact comparison means a band that is still ringing
    // goes on being run.
    return band.b0 == 1.0f && band.b1 == band.a1 && band.b2 == band.a2 && settled(band.left) && settled(band.right);
}

// The history a flat band keeps after passing x[0..n).
void passThrough(CCookbookBiquad::State& s, const float* x, int32_t n) {
    // The older samples are set first: with n = 1 they take over x1 and y1, which the last line
    // overwrites. n must be at least 1.
    s.x2 = n >= 2 ? x[n - 2] : s.x1;
    s.y2 = n >= 2 ? x[n - 2] : s.y1;
    s.x1 = s.y1 = x[n - 1];
}

// One band over both channels, its state in locals: the stores into the
// buffers cannot touch it.
void runBand(CCookbookBiquad& band, float* left, float* right, int32_t n) {
    if (isFlat(band)) {
        passThrough(band.left, left, n);
        passThrough(band.right, right, n);
        return;
    }
    const CCookbookBiquad b = band;
    CCookbookBiquad::State l = band.left, r = band.right;
    for (int32_t i = 0; i < n; ++i) {
        left[i] = b.tick(l, left[i]);
        right[i] = b.tick(r, right[i]);
    }
    band.left = l;
    band.right = r;
}

}  // namespace

void libFXSweepline::processEqualiser(int32_t n) {
    if (n <= 0) return;
    // With a flat band the two run one after the other, so runBand can skip the flat one and just
    // update its history.
    if (isFlat(m_eq[0]) || isFlat(m_eq[1])) {
        for (CCookbookBiquad& band : m_eq) runBand(band, m_wet[0], m_wet[1], n);
        return;
    }
    // Both bands in one loop, so their recursions overlap.
    const CCookbookBiquad first = m_eq[0], second = m_eq[1];
    CCookbookBiquad::State state[2][2] = {{first.left, first.right}, {second.left, second.right}};
    for (int32_t i = 0; i < n; ++i) {
        m_wet[0][i] = second.tick(state[1][0], first.tick(state[0][0], m_wet[0][i]));
        m_wet[1][i] = second.tick(state[1][1], first.tick(state[0][1], m_wet[1][i]));
    }
    for (int32_t b = 0; b < 2; ++b) {
        m_eq[b].left = state[b][0];
        m_eq[b].right = state[b][1];
    }
}

void libFXSweepline::mixOutput(StereoBuffers& out, int32_t n, float mix) {
    const float p = m_records[kPan].modulated;
    // Pan turns down the opposite side and leaves the other at full level: 0.5 gives left 0.5 and
    // right 1, -0.25 gives left 1 and right 0.75. The centre leaves both at 1.
    const float leftGain = 1.0f - std::min(std::max(p, 0.0f), 1.0f);
    const float rightGain = std::min(std::max(p + 1.0f, 0.0f), 1.0f);
    const float v = m_records[kVolume].modulated;
    const float dryGain = 1.0f - mix;
    // The volume in a local: the stores into the output cannot touch it.
    float volume = m_volume;
    const float coefficient = m_volumeCoefficient;
    if (glide(volume, v, coefficient) == volume) {
        // The glide has come to rest: every frame would take the same step to the same volume.
        const float g = mix * volume;
        for (int32_t i = 0; i < n; ++i) {
            out.left[i] = m_dry[0][i] * dryGain + m_wet[0][i] * leftGain * g;
            out.right[i] = m_dry[1][i] * dryGain + m_wet[1][i] * rightGain * g;
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        // Gliding per frame smooths the steps that modulation makes between sub-blocks. Volume and
        // pan act on the wet signal; the dry copy is scaled by the mix alone.
        volume = glide(volume, v, coefficient);
        const float g = mix * volume;
        out.left[i] = m_dry[0][i] * dryGain + m_wet[0][i] * leftGain * g;
        out.right[i] = m_dry[1][i] * dryGain + m_wet[1][i] * rightGain * g;
    }
    m_volume = volume;
}

// Input and output may be the same buffers: a sub-block's input is copied to m_dry before its
// output is written. Invalid arguments return early, leaving the output untouched and pending
// changes waiting.
void libFXSweepline::processBlock(const StereoBuffers& in, StereoBuffers& out, int32_t frames, double samplePosition,
                                  const Halyard::TransportInfo* time) {
    if (frames <= 0 || !in.left || !in.right || !out.left || !out.right) return;
    applyPending();
    // The handlers' editors hold the lock only to swap a table: then this block skips them.
    const bool locked = m_lock.tryEnter();
    const bool playing = time && time->playing;
    double clock = time && std::isfinite(time->musicalPosition) ? time->musicalPosition : 0.0;
    double position = std::isfinite(samplePosition) ? samplePosition : 0.0;
    for (int32_t done = 0; done < frames;) {
        // Comes before the length is chosen, because envelope length, ping-pong and LFO shape
        // decide where the next step falls.
        applySettings();
        const int32_t n = getSubBlockLength(position, frames - done);
        for (int32_t i = 0; i < n; ++i) {
            // A single infinite or not-a-number sample would otherwise stay in the recursive
            // filters' histories.
            m_dry[0][i] = finiteOr0(in.left[done + i]);
            m_dry[1][i] = finiteOr0(in.right[done + i]);
        }
        updateModulation(n, clock, playing, locked);
        // Read once, so the choice to phase-match the dry copy and the gains in mixOutput agree
        // for the whole sub-block.
        const float mix = m_mix;
        // At full mix the dry copy is weighted by 0 and its phase match is skipped;
        // when the dry copy comes back in, its all-passes start from silence.
        const bool dryHeard = 1.0f - mix != 0.0f;
        if (dryHeard && !m_dryPhased) m_bank.clearSideSignal();
        m_dryPhased = dryHeard;
        StereoBuffers wet{m_wet[0], m_wet[1]};
        StereoBuffers dry{m_dry[0], m_dry[1]};
        // The bank reads each stretch of the dry copy before it phase-matches it in place.
        m_bank.process(dry, wet, dryHeard ? &dry : nullptr, n);
        if (m_eqOn) processEqualiser(n);
        StereoBuffers o{out.left + done, out.right + done};
        mixOutput(o, n, mix);
        done += n;
        position += double(n);
        clock += double(n) * m_beatsPerSample;
    }
    if (locked) m_lock.leave();
}

// Mirrors the values around 0.5, so 0.2 becomes 0.8, and keeps times, curves and flags. The new
// list is complete before it is swapped in; if an append fails, the envelope stays as it was.
void libFXSweepline::invertEnvelope(int32_t k) {
    libFX::libFXPingPongEnvelope* env = getEnvelope(k);
    if (!env) return;
    DSP::EnvelopePointList list;
    for (int32_t j = 0; j < env->getNumPoints(); ++j) {
        EnvelopePoint p = *env->getPoint(j);
        p.value = 1.0f - p.value;
        if (!list.append(p)) return;
    }
    list.setStartValue(1.0f - env->getStartValue());
    env->swapPoints(list);
}

// Treats the start value as node 0 and point j as the end of segment j. Start 0 with segments 100
// ms to 1 and 300 ms to 0.5 becomes start 0.5 with 300 ms to 1 and 100 ms to 0.
void libFXSweepline::reverseEnvelope(int32_t k) {
    libFX::libFXPingPongEnvelope* env = getEnvelope(k);
    if (!env) return;
    const int32_t n = env->getNumPoints();
    if (n == 0) return;
    auto value = [&](int32_t j) { return j == 0 ? env->getStartValue() : env->getPoint(j - 1)->value; };
    auto point = [&](int32_t j) { return env->getPoint(j - 1); };
    DSP::EnvelopePointList list;
    for (int32_t j = 1; j <= n; ++j) {
        // Time and curve belong to a segment, so they come from the mirrored segment, with the
        // curve negated because it is now run backwards. Value and flags belong to the node it
        // ends on; the last node is the old start, which has no flags.
        EnvelopePoint p(point(n - j + 1)->timeMs, value(n - j), -point(n - j + 1)->curve,
                        j == n ? 0 : point(n - j)->flags);
        if (!list.append(p)) return;
    }
    list.setStartValue(value(n));
    env->swapPoints(list);
}

}  // namespace Sweepline
