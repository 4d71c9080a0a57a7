/*
 * Runs the effect's audio in short sub-blocks and keeps the parameters that steer it. process()
 * cuts a block at envelope steps and event delays, and for each piece fires events, updates the
 * modulation and calls runChunks, which mixes a delayed grain path with a transposed spectral path
 * and sends the sum through volume, filters and crusher. Parameter values arrive in storeParameter
 * as base values and flags, while setParameter also acts on freeze, loop and length changes.
 * Freeze and retrigger requests can also travel as delayed events that end in fire().
 */
#include "effects/glaciate/engine/libFXGlaciate.h"

#include <ipps.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CORE/CoreSampleVector.h"
#include "dsp/NoteValues.h"
#include "effects/glaciate/engine/TransposerStep.h"

namespace Glaciate {

namespace {
static_assert(libFXGlaciate::kSlots == kEnvelopeCount);
constexpr int kDelayLengths[libFXGlaciate::kDelayCount] = {4096, 7807, 4090, 2048, 2048, 7807,
                                                           4096, 7708, 7708, 7708, 7807};
constexpr int kStepCapacity = 256;
constexpr int kEventDelay = 4096;

bool on(float v) { return v > 0.5f; }
// int(v + 0.02); values no parameter can hold (NaN, huge) give 0.
int rounded(float v) {
    // The small lift brings a value just under a whole number up to it, so 2.99 gives 3, while 2.5
    // still gives 2.
    const float r = v + 0.02f;
    return r > -1e6f && r < 1e6f ? static_cast<int>(r) : 0;
}
}  // namespace

libFXGlaciate::libFXGlaciate(CCriticalSection* engineLock, int recordFrames)
    : lock(engineLock), freezing(engineLock, recordFrames) {
    for (int i = 0; i < kSlots; ++i) {
        slots[i].steps = new BlockTable();
        slots[i].steps->init(kStepCapacity);
        slots[i].envelope.setSampleRate(sampleRate);
        slots[i].envelope.setTempo(tempo);
    }
    slots[1].steps->mode = 2;
    slots[1].envelope.bipolarDisplay = true;
    for (int i = 0; i < kDelayCount; ++i) {
        // Written before read (ControlDelay::pending).
        delays[i].ring = new float[kDelayLengths[i]];
        delays[i].length = kDelayLengths[i];
        delays[i].clear();
    }
    freezing.grainSizeTarget = 512.0f;
    filters.setHighpassSlope(2);
    filters.setLowpassSlope(2);
    filters.setSampleRate(sampleRate);
    crusher.setSampleRate(sampleRate);
    transposer.setWindowLength(25.0);
    transposer.setSemitones(0.0);
    beatsPerSample = 1.0 / (60.0 / tempo * sampleRate);
    for (int i = 0; i < kSlots; ++i) refreshSlot(i);
    // Follows the transposer setup because it sizes the compensation delay from the transposer's
    // half window, and precedes reset(), which works on the buffers made here.
    setMaxBlockSize(1024);
    reset();
}

libFXGlaciate::~libFXGlaciate() {
    for (EnvelopeSlot& s : slots) {
        if (s.steps) s.steps->free();
        delete s.steps;
        s.steps = nullptr;
    }
    vocoder.reset();
    for (ControlDelay& d : delays) delete[] d.ring;
}

libFX::libFXPingPongEnvelope* libFXGlaciate::getEnvelope(int slot) {
    return slot >= 0 && slot < kSlots ? &slots[slot].envelope : nullptr;
}

BlockTable* libFXGlaciate::getStepTable(int slot) { return slot >= 0 && slot < kSlots ? slots[slot].steps : nullptr; }

double libFXGlaciate::getStepPosition(int slot) const {
    return slot >= 0 && slot < kSlots ? double(slots[slot].stepPosition) : 0.0;
}

float libFXGlaciate::getStoredParameter(int index) const {
    return index >= 0 && index < kStoredParameters ? float(stored[index]) : 0.0f;
}

// For speed, mix and volume these are the values runChunks works with, not the base values that
// storeParameter writes.
float libFXGlaciate::delayedControl(int which) const {
    switch (which) {
    case kDelayGrainPitch: return grainPitch;
    case kDelaySpectralPitch: return pitch;
    case kDelaySpeed: return speed;
    case kDelayGrainSize: return static_cast<float>(grainSize);
    case kDelayOverlap: return overlap;
    case kDelaySpectralMix: return spectralMix;
    case kDelayHold: return hold;
    case kDelayHighpass: return highpassCutoff;
    case kDelayLowpass: return lowpassCutoff;
    case kDelayVolume: return volume;
    case kDelayReducer: return reducer;
    default: return 0.0f;
    }
}

int libFXGlaciate::slotOfParameter(int index, int offset) const {
    for (int i = 0; i < kSlots; ++i)
        if (index == kEnvelopeFirstRow[i] + offset) return i;
    return -1;
}

int libFXGlaciate::slotOfParameter(int index) const {
    for (int i = 0; i < kSlots; ++i)
        if (index >= kEnvelopeFirstRow[i] && index < kEnvelopeFirstRow[i] + kEnvCommonRows) return i;
    return -1;
}

// Copies the slot's loop and ping-pong flags to its step table and envelope and works out the step
// length again. It has to run after a change of flags, step count, tempo or sample rate, as each
// of them enters here.
void libFXGlaciate::refreshSlot(int i) {
    EnvelopeSlot& s = slots[i];
    BlockTable* t = s.steps;
    if (!t || !t->block) return;
    t->block[BlockTable::kLoopOffset] = s.loop ? 1 : 0;
    t->block[BlockTable::kPingPongOffset] = s.pingPong ? 1 : 0;
    s.envelope.setLoop(s.loop);
    s.envelope.pingPong = t->block[BlockTable::kPingPongOffset] != 0;
    // At least 1, as the note length is divided by it; 16 steps get a sixteenth of the length
    // each.
    const uint32_t count = std::max<uint32_t>(1, t->stepsPerCycle());
    t->stepLength = noteValueToTime(envelopeLengthValues(), s.noteValueIndex, tempo, sampleRate) / count;
}

bool libFXGlaciate::setRecordLength(int frames) { return freezing.setRecordLength(frames); }

// Nothing changes at the call itself: process() collects the event and passes it to fire() once
// its delay has run down. The result tells whether the queue took it.
bool libFXGlaciate::postEvent(int type, bool force) {
    EngineEvent e;
    e.type = type;
    e.delay = kEventDelay;
    e.force = force;
    return events.post(e);
}

// Starting rewinds the beat and the envelopes at once but restarts the recording through a delayed
// event. Stopping restarts it directly, except while frozen, when the held material has to stay.
void libFXGlaciate::setTransportPlaying(bool playing) {
    if (playing) {
        postEvent(kEventRetrigger, false);
        beatPosition = 0.0;
        for (EnvelopeSlot& s : slots) s.envelope.setPosition(0.0);
    } else if (!frozen) {
        freezing.restart = true;
    }
    transportPlaying = playing;
}

void libFXGlaciate::setSampleRate(float hz) {
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (!(hz > 0.0f)) return;
    sampleRate = hz;
    for (int i = 0; i < kSlots; ++i) {
        slots[i].envelope.setSampleRate(hz);
        refreshSlot(i);
    }
    filters.setSampleRate(hz);
    // At 120 beats per minute and 48000 Hz a beat lasts 24000 samples, so this is 1/24000.
    beatsPerSample = 1.0 / (60.0 / tempo * sampleRate);
    crusher.setSampleRate(hz);
    transposer.update(hz);
}

void libFXGlaciate::setTempo(float bpm) {
    if (!(bpm > 0.0f)) return;
    tempo = bpm;
    for (int i = 0; i < kSlots; ++i) {
        slots[i].envelope.setTempo(bpm);
        refreshSlot(i);
    }
    beatsPerSample = 1.0 / (60.0 / bpm * sampleRate);
}

// Only remembers frames; the buffers are sized from frameSize, overlapFactor and the transposer's
// half window. Each part is replaced on its own under the lock, and a new vocoder that isn't ready
// is dropped so that the old one stays in use.
void libFXGlaciate::setMaxBlockSize(int frames) {
    maxBlockSize = frames;
    CScopedLock guard(lock);
    const int length = transposer.halfWindow + kDelayCompensationExtra;
    // What no block has run since it was made is what a new one would be.
    if (sizedUnused && length == delayCompLength) return;
    bool made = false;
    std::unique_ptr<PhaseVocoder> fresh(new (std::nothrow) PhaseVocoder(frameSize, overlapFactor));
    if (fresh && fresh->isReady()) {
        fresh->setHold(hold);
        vocoder = std::move(fresh);
        made = true;
    }
    // The frame is read in full and the vocoder writes its output before either is used.
    const bool outMade = replaceChannelsUnset(spectralOut, unsigned(frameSize + 2), 2);
    // What is still read of it before the next frame reads as zeros.
    if (outMade && samplesToNextFrame > 0) spectralOut.clearRange(spectralReadIndex, samplesToNextFrame);
    made = outMade && made;
    // The call stands before made so that an earlier failure doesn't skip it. Any failure leaves
    // sizedUnused false, and the next call tries again.
    made = replaceChannelsUnset(spectralIn, unsigned(frameSize + 2), 2) && made;
    if (replaceChannelsUnset(delayComp, unsigned(2 * length), 2)) {
        delayCompLength = length;
        delayCompIndex = 0;
        delayCompPending = length;
    } else {
        made = false;
    }
    sizedUnused = made;
}

void libFXGlaciate::reset() {
    silentFrames = 0;
    freezing.rewindClearingAhead();
    // Skipped when no samples have run since the last reset, which keeps repeated resets cheap.
    // The pending count makes the compensation delay give zeros without its ring being cleared.
    if (chunksRan) {
        spectralOut.clear();
        spectralIn.clear();
        delayCompPending = delayCompLength;
        chunksRan = false;
    }
    // Makes the next chunk start with a new frame, so old spectral output isn't read.
    samplesToNextFrame = 0;
    spectralReadIndex = 0;
    filters.reset();
    // The reducer's held sample would otherwise replay the old signal after a reset.
    crusher.reset();
    delayCompIndex = 0;
    // Speed goes back to 1, the value at which runChunks lets the vocoder follow the input.
    for (int i = 0; i < kDelayCount; ++i) delays[i].clear(i == kDelaySpeed ? 1.0f : 0.0f);
    pitchSmoothed = pitchBase;
    reducerSmoothed = reducerBase;
    smoothingLeft = 0;
}

// Stores the value and sets base values and flags only. Loop, ping-pong and step count reach the
// envelope and step length through refreshSlot, which setParameter calls afterwards.
void libFXGlaciate::storeParameter(int index, float value) {
    if (index < 0) return;
    if (index < kStoredParameters) stored[index] = value;
    if (index > kMisc4PingPong) return;  // amounts and sequencer rows are only stored
    switch (index) {
    case kReset: {
        const bool latch = value != 0.0f;
        // Acts on the rising edge: going from 0 to 1 restarts, a repeated 1 does nothing, and a 0
        // arms it again.
        if (latch && !resetLatch.exchange(latch)) freezing.restart = true;
        resetLatch = latch;
        break;
    }
    // Limited to 0..2. With 2.0f as the first argument, std::min also turns NaN into 2.
    case kSpeed: speedBase = value <= 0.0f ? 0.0f : std::min(2.0f, value); break;
    case kGrainSize: grainSizeBase = rounded(value); break;
    case kGrainOverlap: overlapBase = value; break;
    case kGrainSpeed: pitchBase = value; break;
    case kMixGrainSpect: spectralMixBase = value; break;
    case kSpectralSmear: holdBase = value; break;
    case kVolume: volumeBase = value; break;
    case kReducer: reducerBase = value; break;
    default: {
        const int i = slotOfParameter(index);
        if (i < 0) break;
        EnvelopeSlot& s = slots[i];
        switch (index - kEnvelopeFirstRow[i]) {
        case kEnvEnable: s.enabled = on(value); break;
        case kEnvMode: s.mode = rounded(value); break;
        case kEnvNumSteps:
            // Keeps the count within the table's capacity: 0 becomes 1 and 300 becomes 256.
            if (s.steps) s.steps->setStepsPerCycle(uint32_t(std::clamp(rounded(value), 1, kStepCapacity)));
            break;
        case kEnvLoop: s.loop = on(value); break;
        case kEnvPingPong: s.pingPong = on(value); break;
        default: break;
        }
        break;
    }
    }
}

// Storing comes first because refreshSlot reads the flags just stored. A freeze value that matches
// the current state returns early, so repeating it doesn't rewind the envelopes.
void libFXGlaciate::setParameter(int index, float value) {
    storeParameter(index, value);
    if (index == kFreeze) {
        const bool want = on(value);
        if (want == frozen) return;
        if (want) {
            beatPosition = 0.0;
            for (EnvelopeSlot& s : slots) s.envelope.setPosition(0.0);
        } else {
            for (EnvelopeSlot& s : slots) s.envelope.setPosition(0.0);
            // Opens both filters wide, so cutoffs reached while frozen don't linger after the
            // release.
            filters.setHighpassCutoff(20.0f);
            filters.setLowpassCutoff(22050.0f);
        }
        frozen = want;
        return;
    }
    const int i = slotOfParameter(index);
    if (i < 0) return;
    switch (index - kEnvelopeFirstRow[i]) {
    case kEnvNumSteps:
    case kEnvLoop:
    case kEnvPingPong: refreshSlot(i); break;
    case kEnvLength: slots[i].envelope.setLengthInBeats(value * 4.0f); break;
    default: break;
    }
}

void libFXGlaciate::fire(const EngineEvent& e) {
    // Without this, a freeze-on event would do nothing while already frozen, since setParameter
    // returns on an unchanged state. Forced, it rewinds the beat and envelopes and freezes anew.
    if (e.force) frozen = false;
    switch (e.type) {
    case kEventFreezeOn: setParameter(kFreeze, 1.0f); break;
    case kEventFreezeOff: setParameter(kFreeze, 0.0f); break;
    case kEventRetrigger: freezing.restart = true; break;
    default: break;
    }
}

void libFXGlaciate::runChunks(const float* inL, const float* inR, float* outL, float* outR, int n) {
    const bool spectralReady = vocoder && spectralIn.channels && spectralOut.channels;
    if (n > 0) chunksRan = true;
    while (n > 0) {
        if (samplesToNextFrame <= 0) {
            // Frames of the ring's zeros before any sound: nothing to read or transform.
            if (spectralReady && vocoder->onlySilenceSoFar() && freezing.skipUnwrittenFrame(frameSize)) {
                vocoder->silentFrame(spectralOut.channels[0], spectralOut.channels[1]);
            } else if (spectralReady) {
                float* frameL = spectralIn.channels[0];
                float* frameR = spectralIn.channels[1];
                if (freezing.ring.channels && freezing.ringLength > 0)
                    freezing.readFrame(frameL, frameR, frameSize);
                else
                    spectralIn.clear();
                // Input phases pass through at normal speed, or when the transport is stopped and
                // nothing is frozen; otherwise the vocoder runs on its own synthesis phases.
                const bool follow = speed == 1.0f || (!transportPlaying && !frozen);
                vocoder->processFrame(frameL, frameR, spectralOut.channels[0], spectralOut.channels[1], true,
                                      speed < 0.5f, follow);
            }
            spectralReadIndex = 0;
            // Has to agree with the vocoder's own hop, frameSize / overlapFactor, because that is
            // how many samples a frame writes to spectralOut.
            samplesToNextFrame = hop;
        }
        // Never crosses a frame boundary: with 100 samples left and n = 256, this pass does 100
        // and the next begins with a new frame.
        const int m = std::min(samplesToNextFrame, n);
        freezing.processGrains(inL, inR, outL, outR, m);

        if (delayComp.channels && delayCompLength > 0) {
            float* ringL = delayComp.channels[0];
            float* ringR = delayComp.channels[1];
            int idx = delayCompIndex;
            // Ring entries not yet written since a reset or resize are filled without being read,
            // giving zeros. After that each swap stores the new sample and returns the one from
            // delayCompLength samples ago: with length 3, the input a, b, c, d gives 0, 0, 0, a.
            const int fresh = std::min<int>(delayCompPending, m);
            for (int k = 0; k < fresh; ++k) {
                ringL[idx] = outL[k];
                ringR[idx] = outR[k];
                outL[k] = 0.0f;
                outR[k] = 0.0f;
                if (++idx >= delayCompLength) idx = 0;
            }
            delayCompPending -= fresh;
            for (int k = fresh; k < m; ++k) {
                std::swap(outL[k], ringL[idx]);
                std::swap(outR[k], ringR[idx]);
                if (++idx >= delayCompLength) idx = 0;
            }
            delayCompIndex = idx;
        }

        const float mix = spectralMix;
        if (mix != 0.0f) {
            ippsMulC_32f_I(1.0f - mix, outL, m);
            ippsMulC_32f_I(1.0f - mix, outR, m);
        }
        if (spectralReady) {
            float* specL = spectralOut.channels[0] + spectralReadIndex;
            float* specR = spectralOut.channels[1] + spectralReadIndex;
            // Runs even at a mix of 0, so the transposer's delay lines stay current for when the
            // mix comes up.
            transposeInPlace(transposer, specL, specR, m);
            multiplyAdd(specL, mix, outL, m);
            multiplyAdd(specR, mix, outR, m);
        }
        if (volume != 1.0f) {
            if (volume == 0.0f) {
                ippsZero_32f(outL, m);
                ippsZero_32f(outR, m);
            } else {
                ippsMulC_32f_I(volume, outL, m);
                ippsMulC_32f_I(volume, outR, m);
            }
        }
        StereoBuffers block{outL, outR};
        filters.process(block, block, nullptr, m);
        crusher.process(block, block, m);

        samplesToNextFrame -= m;
        spectralReadIndex += m;
        inL += m;
        inR += m;
        outL += m;
        outR += m;
        n -= m;
    }
}

void libFXGlaciate::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    sizedUnused = false;
    if (frames > 0 && getBypass()) {
        ippsCopy_32f(in.left, out.left, frames);
        ippsCopy_32f(in.right, out.right, frames);
        // Skips the loop, so while bypassed events are collected but their delays don't run down
        // and the beat position stands still.
        frames = 0;
    }
    freezing.rateSwitch = transportPlaying || frozen;
    const double samplesPerBeat = 60.0 / getTempo() * getSampleRate();
    events.collect();
    int done = 0;
    while (done < frames) {
        const int remaining = frames - done;
        const double song = beatPosition * samplesPerBeat;
        // A sub-block lasts at most about a millisecond, 44 samples at 44100 Hz, which sets how
        // often the modulation is updated. Steps of enabled envelopes and event delays shorten it
        // further.
        int c = static_cast<int>(getSampleRate() * 0.001f);
        if (c > 1) {
            for (int i = 0; i < kSlots; ++i)
                if (slots[i].enabled) c = std::min(c, samplesToNextStep(i, song));
        }
        c = std::min<int>(c, events.smallestDelay(INT32_MAX));
        // A step or event distance of 0 would otherwise leave done unchanged and the loop would
        // never end.
        c = std::max(c, 1);
        c = std::min(c, remaining);

        // Comes before the modulation and the audio, so a parameter changed by an event already
        // counts in this sub-block.
        events.advance(c, [this](const EngineEvent& e) { fire(e); });
        updateModulation(c, song);
        runChunks(in.left + done, in.right + done, out.left + done, out.right + done, c);

        if (subBlockObserver) subBlockObserver(subBlockObserverUser, song, c);
        beatPosition = beatPosition + c * beatsPerSample;
        done += c;
        // Picks up events posted while this sub-block ran, so they needn't wait for the next call.
        events.collect();
    }
    readOffset = freezing.readOffset();
}

}  // namespace Glaciate
