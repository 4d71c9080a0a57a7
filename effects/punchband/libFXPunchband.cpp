/*
 * Shapes the attack and sustain of a stereo signal in one or two frequency bands, and records
 * meter traces as it goes. Each block first adopts the buffers and flags posted by the setters,
 * then runs in pieces no longer than the meter buffer. Within a piece a sample is split, passed
 * through the detector of each enabled band and summed from the audible bands. Memory for a new
 * rate or block size is allocated in the setter and handed over, so the processing path allocates
 * none. Parameter changes set targets that the audio loop glides to, or switches that the next
 * piece picks up.
 */
#include "effects/punchband/libFXPunchband.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/punchband/PunchbandParameters.h"
#include "dsp/CopyStereoChannels.h"

namespace Punchband {

namespace {

// The natural logarithm of 100: a one-pole filter built with it closes 99 percent of a step in its
// stated time.
constexpr double kLn100 = 4.605170185988091;

// NaN fails as well. The upper limit keeps the window lengths small enough for an int: 20 ms at
// 1.0e7 is 200000 samples.
inline bool usableRate(float hz) { return std::isfinite(hz) && hz >= 1.0f && hz <= 1.0e7f; }
// A single NaN or infinity would stay in the recursive filters and followers for good, so it is
// silenced at the input.
inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }
// A glide coefficient above 1 would overshoot and diverge at absurdly low rates.
inline float heldCoefficient(double c) { return static_cast<float>(std::min(c, 1.0)); }
// At least one sample, as a window of length 0 could not be pushed to. 10 ms at 44100 gives 441.
inline int windowLength(float ms, double rate) { return std::max(1, static_cast<int>(double(ms) * 0.001 * rate)); }

struct FollowerTimes {
    float attack, release, hold;
};
// Times in milliseconds, indexed by follower. Where the hold is 0 the follower rises by its attack
// time; where it is not, a new peak is taken at once.
constexpr FollowerTimes kFollowerTimes[TransientDetector::kFollowerCount] = {
    {0.1f, 50.0f, 3.0f},    {100.0f, 60.0f, 0.0f}, {0.1f, 90.0f, 5.0f},   {0.1f, 50.0f, 3.0f},
    {50.0f, 3500.0f, 0.0f}, {0.0f, 100.0f, 0.0f},  {150.0f, 25.0f, 0.0f},
};

}  // namespace

// 0 means the follower reaches its input in one step. An attack of 0.1f does not take that path:
// as a double it is slightly above 0.1, and at 44100 it gives about 0.35.
float onePoleCoefficient(float ms, double rate) {
    if (!(double(ms) > 0.1)) return 0.0f;
    return static_cast<float>(std::exp(-kLn100 / (double(ms) * 0.001 * rate)));
}

// Scaled so that a glide takes about the same time at any rate: at 88200 the step is half of that
// at 44100.
void ParameterSmoother::setSampleRate(float rate) { coefficient = heldCoefficient(kBaseStep * 44100.0 / double(rate)); }

float ParameterSmoother::step() {
    // Read once, since the target can be set while audio runs.
    const float t = target;
    // Lands exactly on the target. The detector's test for a boost of exactly 0 depends on this,
    // as the glide alone might only come close.
    if (std::fabs(double(t) - double(current)) < 1e-5)
        current = t;
    else
        current += (t - current) * coefficient;
    return current;
}

// Takes up storage owned by a Rings object, which has to outlive its use here. Known zeros need a
// single entry in the order, so a fresh ring skips the scan.
void WindowMaximum::useRing(const WindowRing& storage) {
    ring = storage.values;
    order = storage.order;
    length = storage.length;
    if (writeIndex >= length) writeIndex = 0;
    m_zeroed = storage.zeroed && ring && order && length > 0;
    if (m_zeroed)
        orderOfOneValue();
    else
        rebuildOrder();
}

void WindowMaximum::clear() {
    counter = 0;
    maximum = 0.0f;
    writeIndex = 0;
    // A ring still holding zeros is not filled again, which keeps repeated resets cheap on the
    // audio thread.
    if (m_zeroed) {
        orderOfOneValue();
        return;
    }
    if (ring) std::fill_n(ring, length, 0.0f);
    rebuildOrder();
    m_zeroed = ring && order && length > 0;
}

// Needs an order array and a length of at least 1, which the callers check. At write index 0 the
// newest slot is the last one.
void WindowMaximum::orderOfOneValue() {
    head = 0;
    order[0] = writeIndex > 0 ? writeIndex - 1 : length - 1;
    count = 1;
}

// Keeps the slots from oldest to newest with falling values, so the head holds the largest.
// Smaller or equal values at the back can never be the maximum again and are dropped: after 5, 3,
// 1 a new 3 leaves 5, 3.
void WindowMaximum::enqueue(int slot) {
    const float x = ring[slot];
    // The last slot of the deque is head + count - 1, wrapped once at most.
    for (int back = head + count - 1; count > 0 && ring[order[back < length ? back : back - length]] <= x; --back)
        --count;
    const int at = head + count;
    order[at < length ? at : at - length] = slot;
    ++count;
}

// Derives the order from the ring's contents alone, for storage whose values are not known to be
// zero.
void WindowMaximum::rebuildOrder() {
    head = 0;
    count = 0;
    if (!ring || !order || length < 1) return;
    // A ring of one value (a fresh or cleared one) keeps only its newest slot:
    // each value outlasts the equal ones before it.
    const float first = ring[0];
    if (std::all_of(ring + 1, ring + length, [first](float v) { return v == first; })) {
        orderOfOneValue();
        return;
    }
    // Oldest first: the slot written next holds the oldest value.
    for (int k = 0; k < length; ++k) {
        const int slot = writeIndex + k;
        enqueue(slot < length ? slot : slot - length);
    }
}

// Returns a maximum that rises at once but comes down only at a rescan, when more than
// rescanThreshold pushes have passed without a higher value.
float WindowMaximum::push(float x) {
    // The value written over leaves the window.
    if (count > 0 && order[head] == writeIndex) {
        // The oldest entry has to go before its slot is overwritten, or the order would hold a
        // slot whose value is no longer the one it was sorted by.
        if (++head >= length) head = 0;
        --count;
    }
    ring[writeIndex] = x;
    m_zeroed = false;
    enqueue(writeIndex);
    if (++writeIndex >= length) writeIndex = 0;
    int c;
    // An equal value does not restart the count.
    if (x > maximum) {
        maximum = x;
        c = 0;
    } else {
        c = counter;
    }
    counter = c + 1;
    if (c > rescanThreshold) {
        maximum = largest();
        counter = 0;
    }
    return maximum;
}

PeakHoldFollower::PeakHoldFollower(float attack, float release, float hold)
    : attackMs(attack), releaseMs(release), holdMs(hold) {
    setSampleRate(44100.0f);
}

void PeakHoldFollower::setSampleRate(float rate) {
    attackCoefficient = onePoleCoefficient(attackMs, rate);
    releaseCoefficient = onePoleCoefficient(releaseMs, rate);
    holdLength = static_cast<int>(double(holdMs) * 0.001 * double(rate));
}

// A value above the held peak is output at once and kept for holdLength samples, after which the
// output decays towards the input. With a hold of 0 the middle step is skipped and rises go by the
// attack coefficient.
float PeakHoldFollower::step(float x) {
    if (x > heldPeak) {
        heldPeak = x;
        holdCounter = 0;
    }
    if (holdCounter < holdLength) {
        ++holdCounter;
        output = heldPeak;
        return output;
    }
    // Also brings the counter back into range when a lower sample rate has shortened the hold.
    holdCounter = holdLength;
    const float v = output;
    // The held peak follows the falling output, so a later, smaller hit can start a new hold
    // without beating the old peak.
    heldPeak = v;
    output = x + (v - x) * (x > v ? attackCoefficient : releaseCoefficient);
    return output;
}

void PeakHoldFollower::clear() {
    output = 0.0f;
    heldPeak = 0.0f;
    holdCounter = 0;
}

TransientDetector::TransientDetector()
    : followers{{kFollowerTimes[0].attack, kFollowerTimes[0].release, kFollowerTimes[0].hold},
                {kFollowerTimes[1].attack, kFollowerTimes[1].release, kFollowerTimes[1].hold},
                {kFollowerTimes[2].attack, kFollowerTimes[2].release, kFollowerTimes[2].hold},
                {kFollowerTimes[3].attack, kFollowerTimes[3].release, kFollowerTimes[3].hold},
                {kFollowerTimes[4].attack, kFollowerTimes[4].release, kFollowerTimes[4].hold},
                {kFollowerTimes[5].attack, kFollowerTimes[5].release, kFollowerTimes[5].hold},
                {kFollowerTimes[6].attack, kFollowerTimes[6].release, kFollowerTimes[6].hold}} {}

// Everything counted in samples is worked out again for the new rate. The retrigger gap of 75 ms
// becomes 3307 samples at 44100.
void TransientDetector::setSampleRate(float rate, const WindowRing& ring1, const WindowRing& ring2) {
    sampleRate = rate;
    for (ParameterSmoother* s : {&attackBoost, &sustainBoost, &sensitivity}) s->setSampleRate(rate);
    for (WindowMaximum* w : {&window1, &window2}) w->windowMs = std::trunc(w->windowMs);
    window1.useRing(ring1);
    window2.useRing(ring2);
    for (PeakHoldFollower& f : followers) f.setSampleRate(rate);
    retriggerInterval = static_cast<int>(0.075 * double(rate));
}

// Smoothers jump to their targets instead of gliding from old values. The ratio and sustain
// envelope followers are not in the list and keep their state.
void TransientDetector::reset() {
    for (ParameterSmoother* s : {&attackBoost, &sustainBoost, &sensitivity}) s->current = s->target;
    window1.clear();
    window2.clear();
    for (Follower f : {kFast1, kFast2, kSlow1, kSlow2, kAttackEnvelope}) followers[f].clear();
    // Lets the very first sample trigger, since the count is then one above the interval.
    sinceTrigger = retriggerInterval;
}

// Works out one gain from the louder channel and applies it to both, so the stereo image stays
// put. The gain is an attack part times a sustain part.
void TransientDetector::process(float& left, float& right, float* const* traces, int i) {
    const float S = sensitivity.step();
    const float x = std::max({std::fabs(left), std::fabs(right), kFloor1});
    const float m1 = window1.push(x);
    const float f1 = followers[kFast1].step(m1);
    const float s1 = followers[kSlow1].step(m1);
    // How far the fast follower is ahead of the slow one, from 0 to 1: 0.8 against 0.2 gives 0.75.
    const float t = f1 > kFloor1 ? std::max(0.0f, f1 - s1) / f1 : 0.0f;
    const int c = sinceTrigger + 1;
    float p = 0.0f;
    // Full sensitivity makes S 0.65, so t has to pass 0.35; at S = 0 it would have to pass 1,
    // which it cannot. The count stops one hit from triggering repeatedly.
    if (t > 1.0f - S && c > retriggerInterval) {
        p = 1.0f;
        sinceTrigger = 0;
    } else {
        sinceTrigger = c;
    }
    // The trigger lasts a single sample; the follower stretches it into the attack envelope.
    const float a = followers[kAttackEnvelope].step(p);
    const float A = attackBoost.step();
    const float m2 = window2.push(x);
    const float f2 = followers[kFast2].step(m2);
    const float s2 = followers[kSlow2].step(m2);
    float U = sustainBoost.step();
    // Sustain is found where the fast level has fallen below 95 percent of the slow one. With s2 =
    // 0.8 and f2 = 0.2 the ratio is 3.8, so k settles at 3.8. A quiet window gives ratio 1 and no
    // boost.
    const float s95 = static_cast<float>(double(s2) * 0.95);
    const float ratio = m2 > kFloor2 ? s95 / f2 : 1.0f;
    const float q = followers[kRatio].step(1.0f / std::max(1.0f, ratio));
    float k = 1.0f / q;
    // A negative boost uses the inverse factor, so it turns the tail down. In the example k
    // becomes about 0.26, which is also the sustain gain at -1.
    if (U < 0.0f) {
        k = 1.0f / (1.0f / q);
        U = std::fabs(U);
    }
    // 10^0 is 1 to the bit: no boost or no attack needs no power.
    const float boost = 0.6f * a * A;
    const float gA = boost == 0.0f ? 1.0f : std::pow(10.0f, boost);
    // U blends between no change and k: with k = 3.8, half boost gives 0.5 * 2.8 + 1 = 2.4.
    const float g = gA * (U * (k - 1.0f) + 1.0f);
    // The traces show the input, so they are written before the gain is applied.
    traces[kLeft][i] = left;
    traces[kRight][i] = right;
    traces[kTransient][i] = t;
    traces[kAttack][i] = a;
    left *= g;
    right *= g;
    const float u = s95 > 0.0f ? std::max(0.0f, s95 - f2) / s95 : 0.0f;
    const float e = followers[kSustainEnvelope].step(u);
    traces[kSustain][i] = e;
    traces[kAttackGain][i] = a * A;
    // Uses the smoother's own value because U has lost its sign by now, and the trace has to show
    // cuts as negative.
    traces[kSustainGain][i] = e * sustainBoost.current;
}

// Allocates both windows of both bands, 10 and 20 ms, and may throw. The order arrays start
// uninitialised and are filled when a window takes up its ring.
libFXPunchband::Rings::Rings(float r) : rate(r) {
    for (int b = 0; b < 2; ++b)
        for (int w = 0; w < 2; ++w) {
            length[b][w] = windowLength(w == 0 ? 10.0f : 20.0f, r);
            data[b][w].assign(size_t(length[b][w]), 0.0f);
            order[b][w].reset(new int[size_t(length[b][w])]);
        }
}

// Fresh rings only: the windows take them up as zeroed.
WindowRing libFXPunchband::Rings::window(int b, int w) {
    return {data[b][w].data(), order[b][w].get(), length[b][w], true};
}

namespace {
// Floats per meter channel: a whole number of 64-byte lines.
constexpr int kMeterLine = 16;
// Rounds up to a multiple of 16: 1000 frames take 1008 floats, 1024 stay 1024.
inline int meterStride(int frames) { return (frames + kMeterLine - 1) / kMeterLine * kMeterLine; }
}  // namespace

libFXPunchband::Meters::Meters(int n) : frames(n) {
    const int stride = meterStride(n);
    // The size is checked by division first, as the product could overflow an int. Either failure
    // leaves ok false, and the caller drops the object.
    block = stride <= INT_MAX / kMeterChannels ? allocZeroedFloats(stride * kMeterChannels) : nullptr;
    ok = block != nullptr;
    for (int c = 0; ok && c < kMeterChannels; ++c) channels[c] = block + size_t(c) * size_t(stride);
}

libFXPunchband::Meters::~Meters() { freeFloatBuffer(block); }

void libFXPunchband::Meters::clear() {
    // Saves the fill when nothing was written since the last clear; runPiece takes the flag down.
    if (zeroed) return;
    for (float* c : channels) std::fill_n(c, frames, 0.0f);
    zeroed = true;
}

libFXPunchband::libFXPunchband() {
    // One split of 12 dB per octave, designed at the first block.
    for (CrossoverSplit* s : {&m_split.left, &m_split.right}) s->order = 1;
    m_splitStale = true;
    m_rings.offer(new Rings(44100.0f));
    // Adopted right here, so the detectors have valid windows before the first block.
    if (const Rings* r = m_rings.adopt()) applyRate(*r);
    m_tickCounter = 0;
    m_tickLength = 0;
}

// Null as long as no meter buffer has been adopted.
float* const* libFXPunchband::meterChannels() const {
    const Meters* m = m_meters.current();
    return m ? m->channels : nullptr;
}

int libFXPunchband::meterFrames() const {
    const Meters* m = m_meters.current();
    return m ? m->frames : 0;
}

// An unusable rate or a failed allocation changes nothing. The audio side goes on with its own
// copy of the rate until it adopts the new rings.
void libFXPunchband::setSampleRate(float rate) {
    if (!usableRate(rate)) return;
    Rings* fresh = nullptr;
    try {
        fresh = new Rings(rate);
    } catch (const std::bad_alloc&) {
        return;
    }
    sampleRate = rate;
    m_rings.offer(fresh);
}

void libFXPunchband::setMaxBlockSize(int frames) {
    if (frames < 1 || frames > (1 << 24)) return;
    // A buffer of this size is in use or waiting already.
    if (frames + kMeterSpare == m_offeredMeterFrames) {
        maxBlockSize = frames;
        return;
    }
    // Built and checked before any member changes, so a failure keeps the old size and buffer in
    // step.
    auto* fresh = new (std::nothrow) Meters(frames + kMeterSpare);
    if (!fresh) return;
    if (!fresh->ok) {
        delete fresh;
        return;
    }
    maxBlockSize = frames;
    m_offeredMeterFrames = fresh->frames;
    m_meters.offer(fresh);
}

// Only raises a flag; the filters and detectors belong to the audio thread, which clears them at
// its next block.
void libFXPunchband::reset() { m_pendingReset.store(true, std::memory_order_release); }

void libFXPunchband::applyRate(const Rings& r) {
    m_ringsInUse = &r;
    m_rateCopy = r.rate;
    m_glide = heldCoefficient(double(kGlideBase) * 44100.0 / double(r.rate));
    m_tickLength = static_cast<int>(0.001 * double(r.rate));
    // A full counter makes the next sample run the split update straight away.
    m_tickCounter = m_tickLength;
    for (CrossoverSplit* s : {&m_split.left, &m_split.right})
        if (double(r.rate) != s->sampleRate) {
            s->sampleRate = r.rate;
            m_splitStale = true;
        }
    // Adopted rings come back const, but the windows write into them.
    auto& rings = const_cast<Rings&>(r);
    for (int b = 0; b < 2; ++b) m_detectors[b].setSampleRate(r.rate, rings.window(b, 0), rings.window(b, 1));
}

// The order matters: the rate goes first, so that a reset in the same call clears the new windows
// and uses the new tick length.
void libFXPunchband::adoptPosted() {
    if (const Rings* r = m_rings.adopt(); r && r != m_ringsInUse) applyRate(*r);
    Meters* meters = m_meters.adopt();
    if (m_clearMeters.exchange(false, std::memory_order_acq_rel) && meters) meters->clear();
    if (m_pendingReset.exchange(false, std::memory_order_acq_rel)) {
        silentFrames = 0;
        // After a reset the split starts at its target instead of sweeping there.
        m_currentSplit = m_targetSplit;
        m_tickCounter = m_tickLength;
        m_split.left.reset();
        m_split.right.reset();
        for (TransientDetector& d : m_detectors) d.reset();
        if (meters) meters->clear();
    }
}

// Index follows ParameterIndex, and values that are not finite are dropped.
void libFXPunchband::setParameter(int index, float value) {
    if (!std::isfinite(value)) return;
    switch (index) {
    case 0:
        m_targetSplit = value;
        // Two bands need a split strictly between 0 and 22050.
        bandLogic(value > 0.0f && value < kOneBandSplit ? 2 : 1);
        break;
    case 1:
    case 2: m_enabled[index - 1] = value > 0.5f; break;
    case 3:
    case 4: {
        const int band = index - 3;
        // Solos exclude each other: turning one on turns the other off, and turning either off
        // clears both.
        if (value > 0.5f) {
            m_solo[band] = true;
            m_solo[1 - band] = false;
        } else {
            m_solo[0] = m_solo[1] = false;
        }
        if (m_bandCount == 1) {
            m_audible[0] = true;
            m_audible[1] = false;
        } else {
            audibleFromSolo();
        }
        break;
    }
    case 5:
    // The detector triggers above 1 minus this target, so the lowest threshold is 0.35.
    case 6: m_detectors[index - 5].sensitivity.target = 0.65f * value; break;
    case 7:
    case 8: m_detectors[index - 7].attackBoost.target = value; break;
    case 9:
    case 10: m_detectors[index - 9].sustainBoost.target = value; break;
    default: break;
    }
}

// Without a solo both bands sound; with one, that band alone.
void libFXPunchband::audibleFromSolo() {
    const bool s1 = m_solo[0], s2 = m_solo[1];
    m_audible[0] = s1 || !s2;
    m_audible[1] = !s1;
}

// Going to one band saves the solos and going back restores a saved one. Both happen only when the
// count changes, so moving the split within one mode does not overwrite what was saved.
void libFXPunchband::bandLogic(int bands) {
    if (bands == 2) {
        if (m_bandCount != 2) {
            if (m_savedSolo[0]) {
                m_solo[0] = true;
                m_solo[1] = false;
            }
            if (m_savedSolo[1]) {
                m_solo[0] = false;
                m_solo[1] = true;
            }
            m_clearMeters.store(true, std::memory_order_release);
            m_bandCount = 2;
        }
        audibleFromSolo();
    } else {
        if (m_bandCount != 1) {
            m_savedSolo[0] = bool(m_solo[0]);
            m_savedSolo[1] = bool(m_solo[1]);
            m_clearMeters.store(true, std::memory_order_release);
            m_bandCount = 1;
        }
        m_audible[0] = true;
        m_audible[1] = false;
    }
}

// Switches are copied first, so a change during the piece waits for the next one.
void libFXPunchband::runPiece(const float* inL, const float* inR, float* outL, float* outR, int frames,
                              Meters& meters) {
    const int bands = m_bandCount;
    const bool enabled[2] = {m_enabled[0], m_enabled[1]};
    // With one band the second pair of samples is never filled, so it must not reach the sum.
    const bool audible[2] = {m_audible[0], bands == 2 && m_audible[1]};
    meters.zeroed = false;
    CrossoverPair& main = m_split;
    for (int i = 0; i < frames; ++i) {
        const int tick = m_tickCounter++;
        // Runs about once per millisecond, as designing the filters for each sample would be
        // costly. At 44100 the tick length is 44 and the update comes every 45 samples.
        if (tick >= m_tickLength) {
            const float target = m_targetSplit;
            if (std::fabs(double(target) - double(m_currentSplit)) < 1e-5)
                m_currentSplit = target;
            else
                m_currentSplit += (target - m_currentSplit) * m_glide;
            // A split already there would be designed to the coefficients it has.
            if (m_splitStale || double(m_currentSplit) != main.left.frequency ||
                double(m_currentSplit) != main.right.frequency) {
                main.left.setFrequency(m_currentSplit);
                main.right.setFrequency(m_currentSplit);
                m_splitStale = false;
            }
            m_tickCounter = 0;
        }
        float band[2][2];  // [band][channel]
        // Both inputs are read before either output is written, so input and output may be the
        // same buffers.
        const float l = finiteOrZero(inL[i]), r = finiteOrZero(inR[i]);
        if (bands == 2) {
            crossover_frame::split(main.left, l, band[0][0], band[1][0]);
            crossover_frame::split(main.right, r, band[0][1], band[1][1]);
        } else {
            band[0][0] = l;
            band[0][1] = r;
        }
        // A disabled band skips its detector: it passes without gain, and its traces and followers
        // stay as they were. Band 2's traces follow band 1's in the channel list.
        for (int b = 0; b < bands; ++b)
            if (enabled[b])
                m_detectors[b].process(band[b][0], band[b][1], meters.channels + TransientDetector::kTraceCount * b, i);
        // Band 1 alone is passed as it is, so one band at unit gain is exact.
        float sumL = audible[0] ? band[0][0] : 0.0f, sumR = audible[0] ? band[0][1] : 0.0f;
        if (audible[1]) {
            sumL += band[1][0];
            sumR += band[1][1];
        }
        outL[i] = sumL;
        outR[i] = sumR;
    }
}

// Posted changes are taken up even for an empty or bypassed block. Without a meter buffer the
// input is copied through, since the detectors need somewhere to write.
void libFXPunchband::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    adoptPosted();
    if (frames <= 0) return;
    Meters* meters = m_meters.current();
    if (getBypass() || !meters) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // Blocks longer than the meter buffer run in pieces of its length.
    for (int at = 0; at < frames; at += meters->frames) {
        const int n = std::min(meters->frames, frames - at);
        runPiece(in.left + at, in.right + at, out.left + at, out.right + at, n, *meters);
        // Called once per piece, before the next piece overwrites the same channels from index 0.
        // With 512 meter frames a block of 1000 reports 512 and then 488.
        if (m_sink) m_sink->metersWritten(meters->channels, n);
    }
}

}  // namespace Punchband
