/*
 * Drives a formant filter from knob values, two drawn envelopes and a level follower, and saves
 * and restores that setup. Parameter changes land in cached copies that the audio thread reads,
 * while envelope lists are built aside and swapped in whole. In process, a pending work buffer and
 * pending resets are taken up first; the block then runs in pieces that clean the input, read the
 * envelopes, run the follower, sum the routings and set and run the filter. Envelope times are
 * milliseconds, so a change of tempo or length has to rescale the points together with the stored
 * number.
 */
#include "effects/mouthform/CFXMouthform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "effects/shared/ValueTexts.h"
#include "effects/mouthform/CFXMouthformEditor.h"
#include "effects/shared/TimeOffsetFormat.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/AudioThread.h"
#include "halyard/ParameterChunk.h"

namespace Mouthform {

using Curvebend::formatDoublePercent;

namespace {

constexpr float kMinTempo = 20.0f;
constexpr float kMaxTempo = 999.0f;
// At the 20 BPM floor a quarter lasts 3000 ms, so 16 quarters take 48000 ms and still fit under
// this ceiling.
constexpr float kEnvelopeTimeMaxMs = 50000.0f;

// Gives the per-sample factor that halves the remaining distance in ms: 10 ms at 44100 Hz is 441
// samples, so the factor is 0.5^(1/441), about 0.9984. A time of 0 gives factor 0, an immediate
// jump, and avoids dividing by zero.
float smoothing(float ms, float rate) { return ms > 0.0f ? std::exp(-std::log(2.0f) / (ms * rate * 0.001f)) : 0.0f; }

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

// False when any sample is NaN, infinite or beyond +100 dBFS: magnitudes
// compare as their bit patterns.
bool allInRange(const float* x, int32_t frames) {
    constexpr uint32_t kLimitBits = 0x47c35000u;  // 1e5f
    // Masking the sign bit leaves the magnitude, and infinity and NaN have every exponent bit set,
    // so they sort above the limit without a test of their own. Results are gathered with OR
    // instead of leaving the loop early.
    uint32_t beyond = 0;
    for (int32_t i = 0; i < frames; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        beyond |= uint32_t((bits & 0x7fffffffu) > kLimitBits);
    }
    return beyond == 0;
}

template <typename T>
T readAt(const uint8_t* p, int32_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <typename T>
void writeAt(uint8_t* p, int32_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}

}  // namespace

// An envelope entry checked and turned into points before anything changes.
struct CFXMouthform::EnvelopeLoad {
    DSP::EnvelopePointList points;
    int32_t lengthIndex = -1;
    float tempo = 120.0f;
    bool valid = false;

    // Layout, as getChunk writes it: point count at byte 0, record size at 4, length in quarters
    // at 8, tempo at 12, start value at 16, records from byte 24. An entry that is absent, too
    // short or inconsistent returns with valid still false, and readChunk then keeps the envelope
    // it has.
    void read(const CSettingStore& store, const char* name) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        if (!store.hasEntry(name)) return;
        store.findData(name, &data, &length);
        if (!data || length < kEnvelopeHeaderSize) return;
        const int32_t count = readAt<int32_t>(data, 0);
        if (readAt<int32_t>(data, 4) != kPointRecordSize || count < 0) return;
        // Worked out in 64 bits because count comes from the chunk: a large count times the record
        // size could wrap in 32 bits and pass. Spare bytes after the last record are accepted.
        if (int64_t(kEnvelopeHeaderSize) + int64_t(kPointRecordSize) * count > int64_t(length)) return;
        tempo = readAt<float>(data, 12);
        const float start = readAt<float>(data, 16);
        if (!(tempo > 0.0f) || !std::isfinite(tempo) || !std::isfinite(start)) return;
        for (int32_t k = 0; k < count; ++k) {
            const EnvelopePoint point = readEnvelopePointRecord(data + kEnvelopeHeaderSize + kPointRecordSize * k);
            // The negated comparison also catches NaN. One bad record rejects the whole entry;
            // points already appended do no harm because valid is set only at the end.
            if (!(point.timeMs >= 0.0) || !std::isfinite(point.timeMs) || !std::isfinite(point.value) ||
                !std::isfinite(point.curve))
                return;
            if (!points.append(point)) return;
        }
        points.setStartValue(start);
        // The length is stored in quarters and looked up here; a negative result makes readChunk
        // keep the current row.
        lengthIndex = envelopeLengthIndex(readAt<int32_t>(data, 8));
        valid = true;
    }
};

CFXMouthform::CFXMouthform() {
    m_counterLimit = 1000;
    for (DSP::CNPointEnvelope& e : m_envelopes) {
        e.setRanges(0.0f, 1.0f, 0.0f, kEnvelopeTimeMaxMs, -20.0f, 20.0f);
        e.setSampleRate(m_sampleRate);
    }
    // clang-format off
    static constexpr Halyard::PlainFormatter kFormatters[kParameterCount] = {
        // Mix, Speed, Speed Synced, Speed Sync, Formant, Offset, Robotize
        nullptr, &formatSpeedHz, &formatSyncedSpeed, nullptr, nullptr, nullptr, nullptr,
        // Envelope 1 and 2: Length, to Mix, Speed, Formant, Offset, Robotize
        nullptr, &formatBipolarPercent, &formatDoublePercent, &formatBipolarPercent, &formatBipolarPercent, &formatBipolarPercent,
        nullptr, &formatBipolarPercent, &formatDoublePercent, &formatBipolarPercent, &formatBipolarPercent, &formatBipolarPercent,
        // Follower: Attack, Release, Area, Boost
        nullptr, nullptr, &formatArea, nullptr,
        // Follower to Mix, Speed, Formant, Offset, Robotize
        &formatBipolarPercent, &formatDoublePercent, &formatBipolarPercent, &formatBipolarPercent, &formatBipolarPercent,
        // Time Offset
        &formatTimeOffset};
    // clang-format on
    for (int32_t i = 0; i < kParameterCount; ++i) {
        m_values[i] = kMouthformParameters[i].defaultValue;
        Halyard::ParameterProperty* p = m_properties.addParameter(kMouthformParameters[i]);
        // The slot is filled before the listener is attached, because parameterChanged drops a
        // call whose parameter is not the one held in its slot. A parameter that could not be made
        // stays null here, so users of m_parameters have to test for it.
        m_parameters[i] = p;
        if (!p) continue;
        p->plainFormatter = kFormatters[i];
        p->addListener(this, true);
    }
    applyParameterNames(0, 0);
    // The base version is named outright because this class's own also draws the envelopes and
    // asks for an editor refresh. The default envelopes follow separately, drawn from the starting
    // rate, tempo and length rows.
    CInsertFX::loadDefaultPreset();
    setDefaultEnvelope(0);
    setDefaultEnvelope(1);
    // Without a work buffer process only copies input to output, so one is offered before any
    // block size is known.
    offerWorkBuffer(kInitialWorkFrames);
    m_bandFilter.setSampleRate(int32_t(m_sampleRate));
    m_bandFilter.setDesign(3, 500.0f, 0.1f, 0.0f, true);
    m_bandFilter.reset();
}

CFXMouthform::~CFXMouthform() {
    for (Halyard::ParameterProperty* p : m_parameters)
        if (p) p->removeListener(this);
    releaseEditor();
}

void CFXMouthform::offerWorkBuffer(int32_t frames) {
    auto* buffer = new (std::nothrow) Halyard::CNChannelBuffer;
    if (!buffer) return;
    buffer->resize(unsigned(frames), kWorkChannels);
    // At least one frame is required because process steps through a block by this size: with 0
    // its loop would never advance. A buffer that fails the test is deleted here; one that passes
    // is handed to m_work.
    if (buffer->frames < 1 || buffer->channelCount < unsigned(kWorkChannels)) {
        delete buffer;
        return;
    }
    m_work.offer(buffer);
}

void CFXMouthform::setSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    m_sampleRate = rate;
    m_counterLimit = 1000;
    for (DSP::CNPointEnvelope& e : m_envelopes) e.setSampleRate(rate);
    m_followerRate = rate;
    updateCoefficients();
    // The band filter is left alone here: only the wanted rate is noted, and applyPending hands it
    // over at the top of a block. The cap at 1e9 keeps the conversion within int32_t.
    m_bandRate = int32_t(std::min(rate, 1e9f));
    m_dsp.setSampleRate(rate);
    // A synced speed is derived from the sample rate, so it has to be worked out again.
    applySpeed();
}

void CFXMouthform::setBlockSize(int32_t frames) {
    if (frames < 1) return;
    m_blockSize = frames;
    offerWorkBuffer(frames);
}

void CFXMouthform::reset() {
    for (DSP::CNPointEnvelope& e : m_envelopes) e.setPosition(0.0);
    // The envelopes rewind at once, but process may be using the filter's state, so that reset is
    // left as a flag for its next call.
    m_resetPending.store(true, std::memory_order_release);
}

void CFXMouthform::applyPending() {
    if (m_resetPending.exchange(false, std::memory_order_acq_rel)) m_dsp.reset();
    const int32_t rate = m_bandRate;
    if (rate != m_appliedBandRate) {
        m_bandFilter.setSampleRate(m_appliedBandRate = rate);
        // NaN is unequal to every number, so the next banded runFollower sees a changed area and
        // designs the filter again for the new rate.
        m_designedArea = std::numeric_limits<float>::quiet_NaN();
    }
}

void CFXMouthform::setTempo(float bpm) {
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) return;
    bpm = std::clamp(bpm, kMinTempo, kMaxTempo);
    const float old = getTempo();
    if (bpm == old) return;
    // To stay on the beat, times scale by old / bpm: from 120 to 60 BPM a point at 500 ms, one
    // quarter, moves to 1000 ms.
    if (old > 0.0f && std::isfinite(old)) {
        if (Halyard::onAudioThread()) {
            // Both lists taken without waiting, or the tempo stays as it was and
            // the next block's call tries again.
            const CScopedTryLock first(*m_envelopes[0].getListLock());
            const CScopedTryLock second(*m_envelopes[1].getListLock());
            // Leaving before m_tempo is stored is what makes the retry work: with the new tempo
            // recorded and the points unscaled, the equality test above would turn later calls
            // away. Needing both locks also keeps the two envelopes at one tempo.
            if (!first.owns() || !second.owns()) return;
            // Held here: the tries take them again at once.
            for (DSP::CNPointEnvelope& e : m_envelopes) e.tryRescaleTimes(bpm, old);
        } else {
            for (DSP::CNPointEnvelope& e : m_envelopes) e.rescaleTimes(bpm, old);
        }
    }
    m_tempo = bpm;
    applySpeed();
}

// The exponentials are worked out only when attack, release or the rate changes, which leaves
// runFollower plain arithmetic per sample.
void CFXMouthform::updateCoefficients() {
    const float rate = m_followerRate;
    m_attackCoefficient = smoothing(m_values[kFollowerAttack], rate);
    m_releaseCoefficient = smoothing(m_values[kFollowerRelease], rate);
}

void CFXMouthform::applySpeed() {
    float speed = m_values[kSpeed];
    if (m_syncOn) {
        // The synced row counts from 1, with 0 for stopped, while the division index counts from
        // 0. Subtracting 0.99 instead of 1 forgives a value just under a whole number: 2.995 gives
        // 2.005 and index 2, where subtracting 1 would give index 1.
        const float synced = m_values[kSpeedSynced];
        speed = synced == 0.0f ? 0.0f
                               : float(syncDivisionToHz(int32_t(std::trunc(synced - 0.99f)), getTempo(), m_sampleRate));
    }
    // A state load and the audio thread's tempo may both get here.
    std::atomic_ref<float>(m_modulation[kModSpeed]).store(speed, std::memory_order_relaxed);
    m_effectiveSpeed = speed;
}

void CFXMouthform::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t index = p->parameterCode;
    if (index < 0 || index >= kParameterCount || m_parameters[index] != p || m_busy) return;
    const float value = p->getValue();
    m_values[index] = value;
    Halyard::ParameterProperty* speed = m_parameters[kSpeed];
    Halyard::ParameterProperty* synced = m_parameters[kSpeedSynced];
    switch (index) {
    case kSpeed:
    case kSpeedSynced:
    case kSpeedSync: {
        if (!speed || !synced) break;
        // Setting the other row below may call back into this method; m_busy makes that inner call
        // return at the top, so the rows do not keep answering each other. The inner call
        // therefore stores nothing, which is why both values are written by hand further down.
        m_busy = true;
        if (index == kSpeedSync) m_syncOn = value > 0.5f;
        // One knob position serves both rows.
        const bool toSynced = index == kSpeed || (index == kSpeedSync && m_syncOn);
        // Moving Speed or turning sync on copies the position to Speed Synced; moving Speed Synced
        // or turning sync off copies it the other way.
        if (!m_loading) {
            if (toSynced)
                synced->setNormalized(speed->getNormalizedValue());
            else
                speed->setNormalized(synced->getNormalizedValue());
        }
        // Below 0.01 the free speed counts as stopped, so 0.009 is stored as 0.
        m_values[kSpeed] = speed->getValue() < 0.01f ? 0.0f : speed->getValue();
        m_values[kSpeedSynced] = synced->getValue();
        applySpeed();
        m_busy = false;
        break;
    }
    case kFollowerAttack:
    case kFollowerRelease: updateCoefficients(); break;
    case kFollowerArea: m_area = value; break;
    case kFollowerBoost: m_boost = value; break;
    default: break;
    }
}

void CFXMouthform::setEnvelopeLength(int32_t envelope, int32_t index) {
    const int32_t e = envelope > 0 ? 1 : 0;
    index = std::clamp(index, 0, kEnvelopeLengthCount - 1);
    // The points stretch with the length: from 4 to 8 quarters, a point at 500 ms moves to 1000
    // ms. The old row is needed for the ratio, so m_lengthIndex is replaced only afterwards.
    m_envelopes[e].rescaleTimes(float(envelopeLength(m_lengthIndex[e]).quarters),
                                float(envelopeLength(index).quarters));
    m_lengthIndex[e] = index;
    updateTimeOffsetRange();
}

bool CFXMouthform::setEnvelope(int32_t envelope, float startValue, const EnvelopePoint* points, int32_t count,
                               int32_t lengthIndex) {
    const int32_t e = envelope > 0 ? 1 : 0;
    // The list is built aside, so a failed append returns before the envelope is touched. Points
    // are taken as given, with no rescaling: their times must already suit the current tempo and
    // the length passed in.
    DSP::EnvelopePointList list;
    list.setStartValue(startValue);
    for (int32_t k = 0; k < count; ++k)
        if (!list.append(points[k])) return false;
    m_envelopes[e].swapPoints(list);
    m_lengthIndex[e] = std::clamp(lengthIndex, 0, kEnvelopeLengthCount - 1);
    updateTimeOffsetRange();
    refreshEditor();
    return true;
}

void CFXMouthform::updateTimeOffsetRange() {
    Halyard::ParameterProperty* p = m_parameters[kTimeOffset];
    if (!p) return;
    const int32_t quarters =
        std::max(envelopeLength(m_lengthIndex[0]).quarters, envelopeLength(m_lengthIndex[1]).quarters);
    // The offset counts sixteenths, so this limit is half of the longer envelope: lengths of 4 and
    // 8 quarters give -16 to 16, and 8 quarters hold 32 sixteenths.
    const float limit = 2.0f * float(quarters);
    // Widen first so that a narrower range clamps the value once.
    p->setMin(std::min(p->getMin(), -limit));
    p->setMax(std::max(p->getMax(), limit));
    p->setMin(-limit);
    p->setMax(limit);
    const float v = p->getValue();
    // Cuts toward zero to whole sixteenths, with 0.01 added to forgive a value just short of one:
    // 2.995 becomes 3 and -3.6 becomes -3.
    const float whole = std::copysign(std::trunc(std::fabs(v) + 0.01f), v);
    p->setValueExcept(this, std::clamp(whole, -limit, limit));
    // This object was left out of the notification, so parameterChanged does not update the cached
    // value.
    m_values[kTimeOffset] = p->getValue();
}

void CFXMouthform::setDefaultEnvelope(int32_t n) {
    const double rate = m_sampleRate, tempo = getTempo();
    const double quarters = envelopeLength(m_lengthIndex[n]).quarters;
    // The length in ms, cut to whole samples: 4 quarters at 120 BPM and 44100 Hz are 88200
    // samples, so 2000 ms. The single point placed there makes a rise from 0 to 1 over the whole
    // length.
    const double ms = std::trunc(rate * 60.0 / tempo * quarters) / rate * 1000.0;
    DSP::EnvelopePointList list;
    list.setStartValue(0.0f);
    if (!list.append(EnvelopePoint(ms, 1.0f, 0.0f, 1))) return;
    m_envelopes[n].swapPoints(list);
}

void CFXMouthform::loadDefaultPreset() {
    CInsertFX::loadDefaultPreset();
    // The length rows keep their setting, and the new ramps are drawn to fit them.
    setDefaultEnvelope(0);
    setDefaultEnvelope(1);
    refreshEditor();
}

void CFXMouthform::refreshEditor() {
    if (CFXMouthformEditor* view = editor()) view->requestRefresh();
}

float CFXMouthform::routed(int32_t env1Row, int32_t env2Row, int32_t followerRow, float e1, float e2, float fo) const {
    // Each source is weighted by its own amount: 0.5 at 0.8 plus 1.0 at 0.7 makes 1.1, which is
    // held to 1. The finite test is needed because clamp lets NaN through.
    const float m = e1 * m_values[env1Row] + e2 * m_values[env2Row] + fo * m_values[followerRow];
    return std::isfinite(m) ? std::clamp(m, -1.0f, 1.0f) : 0.0f;
}

float CFXMouthform::modulated(int32_t row, float amount) {
    Halyard::ParameterProperty* p = m_parameters[row];
    return p ? p->getModulatedValue(amount) : float(m_values[row]);
}

void CFXMouthform::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                           int32_t frames) {
    if (frames < 1) return;
    // Adoption and pending work come before the bypass test, so a new buffer, rate or reset is
    // also taken up while bypassed.
    Halyard::CNChannelBuffer* work = m_work.adopt();
    applyPending();
    if (isBypassed() || !work) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (m_counter < m_counterLimit) m_counter = std::min(m_counter + frames, m_counterLimit);
    // The work buffer holds one piece; a longer call runs in pieces of it.
    const int32_t piece = work->frames;
    // With 1024 frames of work buffer, a call of 2500 runs as 1024, 1024 and 452. Each piece gets
    // its own transport position, so the envelopes and routings move on within a long call.
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(piece, frames - done);
        const StereoBuffers pieceIn{in.left + done, in.right + done};
        StereoBuffers pieceOut{out.left + done, out.right + done};
        processPiece(pieceIn, pieceOut, transport, transport ? transport->samplePosition + done : 0.0, *work, n);
        done += n;
    }
}

void CFXMouthform::processPiece(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                                double position, Halyard::CNChannelBuffer& work, int32_t frames) {
    float* cleanL = work.channels[kCleanLeft];
    float* cleanR = work.channels[kCleanRight];
    // Input is copied before anything is written to out, so both may be the same memory. Zeroing
    // non-finite samples here keeps them out of the recursive filters, whose state they would
    // spoil for later blocks.
    for (int32_t i = 0; i < frames; ++i) {
        cleanL[i] = finiteOrZero(in.left[i]);
        cleanR[i] = finiteOrZero(in.right[i]);
    }
    float e1 = 0.0f, e2 = 0.0f, fo = 0.0f;
    // Envelopes and follower run when the transport plays or Play is on. Otherwise e1, e2 and fo
    // stay 0, the routings add nothing and the knobs alone set the filter.
    const bool playing = transport && transport->playing;
    if (!playing && !m_play) {
        int32_t point = 0;
        float fraction = 0.0f;
        // A list another thread holds is left for the next block.
        if (m_envelopes[0].tryGetPosition(&point, &fraction) && point < 0) {
            for (DSP::CNPointEnvelope& e : m_envelopes) e.trySetPosition(0.0);
            m_dsp.setPhaseFromPosition(0.0f);
        }
    } else {
        // At 120 BPM and 44100 Hz a sixteenth is 5512.5 samples, so an offset of 2 reads the
        // envelopes about 11025 samples ahead.
        const double offset = sixteenthInSamples(getTempo(), m_sampleRate) * double(m_values[kTimeOffset]);
        m_envelopeOffset = offset;
        if (playing && std::isfinite(position)) {
            const double at = position + offset;
            // Setting the absolute position for each piece makes the envelopes follow a loop or
            // jump of the host. With the transport stopped and Play on this is skipped, and they
            // run on from where they are.
            for (DSP::CNPointEnvelope& e : m_envelopes) e.trySetPosition(at);
            if (m_syncOn) m_dsp.setPhaseFromPosition(float(at));
        }
        // While an edit or a load holds a list, its last value holds for the block.
        for (int32_t n = 0; n < 2; ++n) {
            float value = 0.0f;
            if (m_envelopes[n].tryNextValue(frames, &value)) m_envelopeValues[n] = finiteOrZero(value);
        }
        e1 = m_envelopeValues[0];
        e2 = m_envelopeValues[1];
        // Has to come before the editor is fed, since it fills the three work channels passed
        // there.
        runFollower(work, frames);
        fo = m_followerLevel;
        CFXMouthformEditor* view = editor();
        if (view && view->isOpened())
            view->feedFollower(work.channels[kWorkLeft], work.channels[kWorkRight], work.channels[kWorkLevel], frames);
    }

    float m = routed(kEnv1ToMix, kEnv2ToMix, kFollowerToMix, e1, e2, fo);
    m_modulation[kModMix] = m;
    m_dsp.setParameter(CFX_Mouthform::kMix, modulated(kMix, m));
    // The speed routing leaves the speed itself alone: its sum goes to the filter as a vowel
    // offset, beside the speed that applySpeed worked out.
    m_dsp.setVowelOffset(routed(kEnv1ToSpeed, kEnv2ToSpeed, kFollowerToSpeed, e1, e2, fo));
    m_dsp.setParameter(CFX_Mouthform::kSpeed, m_effectiveSpeed);
    m = routed(kEnv1ToFormant, kEnv2ToFormant, kFollowerToFormant, e1, e2, fo);
    m_modulation[kModFormant] = m;
    m_dsp.setParameter(CFX_Mouthform::kFormant, modulated(kFormant, m));
    m = routed(kEnv1ToOffset, kEnv2ToOffset, kFollowerToOffset, e1, e2, fo);
    m_modulation[kModOffset] = m;
    // Only half of the modulated value is passed on, so 0.6 becomes a right offset of 0.3.
    m_dsp.setParameter(CFX_Mouthform::kRightOffset, modulated(kOffset, m) * 0.5f);
    m = routed(kEnv1ToRobotize, kEnv2ToRobotize, kFollowerToRobotize, e1, e2, fo);
    m_modulation[kModRobotize] = m;
    m_dsp.setParameter(CFX_Mouthform::kRobotize, modulated(kRobotize, m));

    const StereoBuffers clean{cleanL, cleanR};
    m_dsp.process(clean, out, frames);
    // A filter driven past its stable range (an odd rate, a vowel moved hard
    // block after block) starts again rather than growing until it overflows.
    if (!allInRange(out.left, frames) || !allInRange(out.right, frames)) {
        // The whole piece is replaced by the cleaned input, so none of the bad output is heard,
        // and the reset lets the next piece start from fresh state.
        m_dsp.reset();
        copyStereoChannels(out, clean, frames);
    }
    if (CFXMouthformEditor* view = editor(); view && view->isOpened()) view->updateEnvelopeViews();
}

void CFXMouthform::runFollower(Halyard::CNChannelBuffer& work, int32_t frames) {
    const float* inL = work.channels[kCleanLeft];
    const float* inR = work.channels[kCleanRight];
    float* a = work.channels[kWorkLeft];
    float* b = work.channels[kWorkRight];
    float* level = work.channels[kWorkLevel];
    const float boost = m_boost;
    const float area = m_area;
    const bool band = area > kAreaAll;
    if (band && area != m_designedArea) {
        m_bandFilter.setFrequency(area);
        m_designedArea = area;
    }
    // The filter's states in locals, which no buffer written here can alias.
    CCookbookBiquad::State left = m_bandFilter.left, right = m_bandFilter.right;
    const float attack = m_attackCoefficient, release = m_releaseCoefficient;
    float f = m_followerLevel;
    for (int32_t i = 0; i < frames; ++i) {
        float l = inL[i] * boost, r = inR[i] * boost;
        if (band) {
            l = m_bandFilter.tick(left, l);
            r = m_bandFilter.tick(right, r);
        }
        a[i] = l;
        b[i] = r;
        const float x = std::clamp(std::max(std::fabs(l), std::fabs(r)), 0.0f, 1.0f);
        // Moves f toward x, keeping a share of the gap: from 0 toward 1 with factor 0.9 it reaches
        // 0.1, then 0.19. A rising input uses attack, a falling one release.
        f = x + (f - x) * (x > f ? attack : release);
        level[i] = f;
    }
    m_bandFilter.left = left;
    m_bandFilter.right = right;
    // The level feeds back into its own next value, so a non-finite one would never recover; it
    // restarts from 0.
    m_followerLevel = std::isfinite(f) ? f : 0.0f;
}

void CFXMouthform::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    for (int32_t n = 0; n < 2; ++n) {
        // A copy, so that an edit on the GUI thread cannot change the count under the writer.
        DSP::CNPointEnvelope snapshot(m_envelopes[n]);
        const int32_t count = snapshot.getNumPoints();
        uint8_t* entry = m_store.addEntry(kEnvelopeEntries[n], kEnvelopeHeaderSize + kPointRecordSize * count);
        if (!entry) continue;
        // Covers the header bytes after the start value, which no write below fills, and leaves
        // zeroed records if the point loop stops early.
        std::memset(entry, 0, size_t(kEnvelopeHeaderSize + kPointRecordSize * count));
        writeAt<int32_t>(entry, 0, count);
        writeAt<int32_t>(entry, 4, kPointRecordSize);
        writeAt<int32_t>(entry, 8, envelopeLength(m_lengthIndex[n]).quarters);
        // Point times hold only for the tempo they were drawn at, so it is stored with them for
        // readChunk to rescale from.
        writeAt<float>(entry, 12, getTempo());
        writeAt<float>(entry, 16, snapshot.getStartValue());
        for (int32_t k = 0; k < count; ++k) {
            const EnvelopePoint* point = snapshot.getPoint(k);
            if (!point) break;
            writeEnvelopePointRecord(entry + kEnvelopeHeaderSize + kPointRecordSize * k, *point);
        }
    }
    m_store.addInt(kActiveDisplayEntry, m_activePage);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXMouthform::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXMouthform& fx;
        EnvelopeLoad envelopes[2];
        explicit Load(CFXMouthform& effect) : fx(effect) { notifyAfterPreset = false; }
        void prepare(const CSettingStore& chunk) override {
            // Parsing fills only this object; the effect's envelopes are not replaced until loaded
            // runs.
            for (int32_t n = 0; n < 2; ++n) envelopes[n].read(chunk, kEnvelopeEntries[n]);
            fx.m_loading = true;
        }
        void beforeBlock() override {
            // The stored offset may lie beyond the range of the lengths it replaces.
            if (Halyard::ParameterProperty* offset = fx.m_parameters[kTimeOffset]) {
                // Wide enough only while the last row of the length table is the longest.
                const float widest = 2.0f * float(envelopeLength(kEnvelopeLengthCount - 1).quarters);
                offset->setMin(-widest);
                offset->setMax(widest);
            }
        }
        void loaded(const CSettingStore& chunk) override {
            const float tempo = fx.getTempo();
            for (int32_t n = 0; n < 2; ++n) {
                EnvelopeLoad& load = envelopes[n];
                if (!load.valid) continue;
                fx.m_envelopes[n].swapPoints(load.points);
                if (load.lengthIndex >= 0) fx.m_lengthIndex[n] = load.lengthIndex;
                // Brings the stored times to the running tempo: saved at 100 BPM and loaded at
                // 120, a point at 600 ms moves to 500 ms.
                if (load.tempo != tempo) fx.m_envelopes[n].rescaleTimes(tempo, load.tempo);
            }
            // The lengths are settled only now, so the widened offset range is narrowed, and the
            // loaded offset fitted into it, after both envelopes are in.
            fx.updateTimeOffsetRange();
            int32_t page = chunk.hasEntry(kActiveDisplayEntry) ? chunk.getInt(kActiveDisplayEntry) : 0;
            fx.m_activePage = page >= 0 && page < kPageCount ? page : 0;
            fx.refreshEditor();
        }
        void end(const CSettingStore&) override { fx.m_loading = false; }
    } load(*this);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadPrefixConverter converter(presetLoading);
    return Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load);
}

}  // namespace Mouthform
