/*
 * Filters, drives, clips and blends stereo blocks while its settings glide. The setters store
 * finite targets in relaxed atomics, and process moves the audio thread's own values towards them.
 * A block is cut into runs at the band glide steps: coefficients stay fixed within a run, while
 * fuzz and mix move on every frame. The filter histories are copied out of m_band for a run and
 * must be stored back after it.
 */
#include "effects/grimedrive/libFXGrimedrive.h"

#include <algorithm>
#include <cmath>

#include "dsp/CopyStereoChannels.h"

namespace Grimedrive {

namespace {

// One glide step in double, stored as float. A step too small to move the
// stored value any more lands on the target, so no glide sticks short of it.
inline float glide(float current, float target, double rate) {
    // From 0 towards 100 at rate 0.02 the first steps give 2 and 3.96.
    const float next = static_cast<float>(double(current) + (double(target) - double(current)) * rate);
    return next == current ? target : next;
}

}  // namespace

libFXGrimedrive::libFXGrimedrive() {
    const float startHz[2] = {0.0f, 2500.0f};
    for (int k = 0; k < 2; ++k) {
        CCookbookBiquad& b = m_band[k];
        b.setSampleRate(44100);
        b.setQ(kBandQ);
        b.setGain(0.0f);
        b.setType(kBandType);
        b.setFrequency(startHz[k]);
    }
}

void libFXGrimedrive::setParameter(int index, float value) {
    // A NaN target would make the glided value NaN, and it would stay so even after a good target
    // arrived.
    if (!std::isfinite(value)) return;
    switch (index) {
    case 0: m_mixTarget = value; break;
    case 1: m_fuzzTarget = value; break;
    case 2: m_eqFreqTarget[0] = value; break;
    case 3: m_eqGainTarget[0] = value; break;
    case 4: m_eqFreqTarget[1] = value; break;
    case 5: m_eqGainTarget[1] = value; break;
    default: break;
    }
}

void libFXGrimedrive::setFuzzNormalised(float value) {
    if (std::isfinite(value)) m_fuzzNormalised = value;
}

void libFXGrimedrive::setSampleRate(float hz) {
    if (!std::isfinite(hz) || hz < 1.0f || hz > 1.0e7f) return;
    sampleRate = hz;
    // Posted rather than applied, because the bands belong to the audio thread.
    m_pendingRate = hz;
}

void libFXGrimedrive::applyRate() {
    // Taking and clearing in one step loses no rate posted meanwhile; of several posted between
    // blocks, the last one counts.
    const float hz = m_pendingRate.exchange(0.0f);
    if (hz <= 0.0f) return;
    for (CCookbookBiquad& b : m_band) b.setSampleRate(static_cast<int>(hz));
    // 44100 Hz gives 44. Below 1000 Hz this is 0, and the bands then step on every frame.
    m_updateInterval = static_cast<int>(double(hz) * 0.001);
}

void libFXGrimedrive::glideBands() {
    for (int k = 0; k < 2; ++k) {
        m_eqFreq[k] = glide(m_eqFreq[k], m_eqFreqTarget[k], kBandGlide);
        m_eqGain[k] = glide(m_eqGain[k], m_eqGainTarget[k], kBandGlide);
        m_band[k].setFrequencyAndGain(m_eqFreq[k], m_eqGain[k]);
    }
}

namespace {

// One band's coefficients and one channel's history held in locals for a run
// of frames between glide steps; the same arithmetic as CCookbookBiquad::tick.
struct LocalBand {
    float b0, b1, b2, a1, a2;
    CCookbookBiquad::State l, r;
    explicit LocalBand(const CCookbookBiquad& b)
        : b0(b.b0), b1(b.b1), b2(b.b2), a1(b.a1), a2(b.a2), l(b.left), r(b.right) {}
    void storeTo(CCookbookBiquad& b) const {
        b.left = l;
        b.right = r;
    }
    float tick(CCookbookBiquad::State& s, float x) const {
        const float sum = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        // The tiny offset keeps a decaying history out of the denormal range, where arithmetic can
        // be very slow.
        const float y = static_cast<float>(static_cast<double>(sum) + 1e-24);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
};

// A NaN comes out as 1: it fails the first test, and std::min then returns its first argument.
inline float clip(float w) { return w <= -1.0f ? -1.0f : std::min(1.0f, w); }

}  // namespace

void libFXGrimedrive::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    // Comes before the early exits, so an empty or bypassed block takes up a new rate too.
    applyRate();
    if (frames <= 0) return;
    if (bypass) {
        copyStereoChannels(out, in, frames);
        return;
    }
    const float fuzzTarget = m_fuzzTarget, mixTarget = m_mixTarget;
    // Falls from 1 at knob position 0 to 0.5 at position 1, fixed for the whole block.
    const float compensation = 1.0f - 0.5f * m_fuzzNormalised;
    float fuzz = m_fuzz, mix = m_mix;
    for (int i = 0; i < frames;) {
        if (++m_glideCount > m_updateInterval) {
            glideBands();
            m_glideCount = 0;
        }
        // Frames up to the next glide step, the current one included.
        const int run = std::min(frames - i, m_updateInterval - m_glideCount + 1);
        // The increment above has counted the run's first frame. With an interval of 44, a run
        // after a step is up to 45 frames long and leaves the count at 44, so the next increment
        // makes 45 and triggers a step. A shorter block leaves the rest of the count to the next
        // one.
        m_glideCount += run - 1;
        LocalBand b1(m_band[0]), b2(m_band[1]);
        for (const int end = i + run; i < end; ++i) {
            // Both inputs are read before either output is written, so the block can be processed
            // in place.
            const float inL = in.left[i], inR = in.right[i];
            float wL = b2.tick(b2.l, b1.tick(b1.l, inL));
            float wR = b2.tick(b2.r, b1.tick(b1.r, inR));
            fuzz = glide(fuzz, fuzzTarget, kLevelGlide);
            const float drive = fuzz + 1.0f;
            wL = clip(wL * drive) * compensation;
            wR = clip(wR * drive) * compensation;
            mix = glide(mix, mixTarget, kLevelGlide);
            out.left[i] = inL + (wL - inL) * mix;
            out.right[i] = inR + (wR - inR) * mix;
        }
        b1.storeTo(m_band[0]);
        b2.storeTo(m_band[1]);
    }
    m_fuzz = fuzz;
    m_mix = mix;
}

}  // namespace Grimedrive
