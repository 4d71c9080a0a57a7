/*
 * Sweeps stereo input through vowel-like resonances, one block at a time. process() derives the
 * right phase from the left, filterChannels() runs both channels side by side in SSE lanes and
 * writes the dry and wet sum, and the bitcrusher then works in place on that output. Phases,
 * filter memories and the last vowel position live in members between blocks; filterChannels()
 * loads them into registers before its loop and stores them back after it. Parameter setters only
 * store values for the next block to read, and speed must be set before setPhaseFromPosition(),
 * which takes its period from it.
 */
#include "effects/mouthform/CFX_Mouthform.h"

#include <emmintrin.h>

#include <cmath>

namespace Mouthform {

namespace {

// Keeps the sign: 1.25 gives 0.25, but -1.25 gives -0.25.
inline float fraction(float x) { return x - std::trunc(x); }

// h with 1e-19 added in double precision and rounded back to float: above
// 1e-9 the sum rounds to h itself, so only tiny values take the long way.
inline float guarded(float h) { return std::fabs(h) > 1e-9f ? h : float(double(h) + 1e-19); }

}  // namespace

// filterChannels() repeats these three formulas in lanes, so a change here must be made there too.
// At p = 0 they give 2250, 2900 and 270 Hz, at p = 1 they give 850, 2200 and 315 Hz.
CFX_Mouthform::Formants CFX_Mouthform::centreFrequencies(float p) {
    return {2250.0f - 1400.0f * p, 2900.0f - 700.0f * p, 270.0f + 1513.0f * p - 1468.0f * p * p};
}

CFX_Mouthform::CFX_Mouthform() : robotizer(new libFX::libFXBitcrusher) {
    robotizer->setSampleRate(sampleRate);
    robotizer->setParameter(libFX::libFXBitcrusher::kBits, 1.0f);
    robotizer->setParameter(libFX::libFXBitcrusher::kMix, 1.0f);
    robotizer->setParameter(libFX::libFXBitcrusher::kRate, 44100.0f);
    ready = true;
}

CFX_Mouthform::~CFX_Mouthform() = default;

void CFX_Mouthform::setSampleRate(float hz) {
    sampleRate = hz;
    robotizer->setSampleRate(hz);
}

// Values are stored without clamping. Mix overwrites both gains, so whichever of mix, dry and wet
// is set last wins.
void CFX_Mouthform::setParameter(int index, float value) {
    switch (index) {
    case kDryGain: dryGain = value; break;
    case kWetGain: wetGain = value; break;
    case kMix:
        mix = value;
        wetGain = value;
        dryGain = 1.0f - value;
        break;
    case kSpeed: speed = value; break;
    case kRightOffset: rightOffset = value; break;
    case kFormant: formant = value; break;
    case kRobotize: robotize = value; break;
    default: break;
    }
}

void CFX_Mouthform::reset() {
    resetSilence();
    for (int i = 0; i < 6; ++i) low[i] = band[i] = high[i] = 0.0f;
    robotizer->reset();
}

// The phase is the remainder within one cycle: at 2 Hz and 44100 Hz the period is 22050 samples,
// so position 33075 gives 0.5. Negative positions are mirrored, and a position that isn't finite
// gives 0. Both channels get the same phase because process() applies the right offset itself.
void CFX_Mouthform::setPhaseFromPosition(float samples) {
    if (speed > 0.0f) {
        const float period = sampleRate / speed;
        const float p = std::fmod(std::fabs(samples), period) / period;
        phase[0] = phase[1] = std::isfinite(p) ? p : 0.0f;
    } else {
        phase[0] = phase[1] = 0.0f;
    }
}

void CFX_Mouthform::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (!ready || frames <= 0) return;
    if (speed == 0.0f) phase[0] = phase[1] = 0.0f;
    // Recomputed from the left phase in every block, so the channels can't drift apart and a new
    // offset acts at once: 0.75 with offset 0.5 gives 0.25.
    phase[1] = fraction(phase[0] + rightOffset);
    filterChannels(in, out, frames);
    robotizer->setParameter(libFX::libFXBitcrusher::kMix, wetGain);
    robotizer->setParameter(libFX::libFXBitcrusher::kRate, robotize);
    robotizer->process(out, out, frames);
}

namespace {

// x - trunc(x) for a phase that stays below 2 without the conversion each step.
inline float wrapPhase(float x) { return x < 1.0f ? x : (x < 2.0f ? x - 1.0f : fraction(x)); }

}  // namespace

namespace {

// Lanes 0 and 1 carry the left and the right channel; every lane does the
// same float operations in the same order as one channel would alone.
inline __m128 splat(float v) { return _mm_set1_ps(v); }
inline __m128 pair(float left, float right) { return _mm_setr_ps(left, right, 0.0f, 0.0f); }
// Only the two low bits count, as lanes 2 and 3 carry no audio.
inline bool bothLanes(__m128 mask) { return (_mm_movemask_ps(mask) & 3) == 3; }
inline bool anyLane(__m128 mask) { return (_mm_movemask_ps(mask) & 3) != 0; }

template <class F>
inline __m128 perLane(__m128 v, F f) {
    alignas(16) float a[4];
    _mm_store_ps(a, v);
    a[0] = f(a[0]);
    a[1] = f(a[1]);
    return _mm_load_ps(a);
}

// x in [0, 2) wrapped to [0, 1): exact, as x - trunc(x).
inline __m128 wrapBelowTwo(__m128 x, __m128 one) { return _mm_sub_ps(x, _mm_and_ps(_mm_cmpge_ps(x, one), one)); }

// The negated compare also picks up NaN, which guarded() passes on unchanged. Lanes 2 and 3 hold
// zeros and would look tiny on every frame, so anyLane() has to ignore them or the slow path would
// always run.
inline __m128 guardedLanes(__m128 h, __m128 magnitude, __m128 limit) {
    const __m128 tiny = _mm_cmpngt_ps(_mm_and_ps(h, magnitude), limit);
    return anyLane(tiny) ? perLane(h, guarded) : h;
}

}  // namespace

void CFX_Mouthform::filterChannels(const StereoBuffers& in, StereoBuffers& out, int frames) {
    // Formant scales all three centres together, from 0.5 times at 0 to 2 times at 1. At 44100 Hz
    // and formant 0.5, a 2900 Hz centre gives a coefficient of about 0.493.
    const float kScalar = 6.0f / sampleRate * (0.5f + 1.5f * formant);
    const float incrementScalar = speed / sampleRate;
    const bool steady = incrementScalar >= 0.0f;
    float start[2];
    for (int c = 0; c < 2; ++c) {
        float ph = phase[c];
        // The negated test turns NaN into 0 as well as negative phases.
        if (!(ph > 0.0f)) ph = 0.0f;
        if (ph > 1.0f) ph = 1.0f;
        start[c] = ph;
    }
    const __m128 one = splat(1.0f), two = splat(2.0f), zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 limit = splat(1e-9f), gain = splat(kSvfGain), cap = splat(kMaxCoefficient);
    const __m128 k = splat(kScalar), increment = splat(incrementScalar), offset = splat(vowelOffset);
    const __m128 dry = splat(dryGain), wet8 = splat(8.0f * wetGain);
    __m128 ph = pair(start[0], start[1]), p = pair(lastPosition[0], lastPosition[1]);
    __m128 l0 = pair(low[0], low[3]), l1 = pair(low[1], low[4]), l2 = pair(low[2], low[5]);
    __m128 b0 = pair(band[0], band[3]), b1 = pair(band[1], band[4]), b2 = pair(band[2], band[5]);
    __m128 h0 = pair(high[0], high[3]), h1 = pair(high[1], high[4]), h2 = pair(high[2], high[5]);
    const float* inL = in.left;
    const float* inR = in.right;
    float* outL = out.left;
    float* outR = out.right;
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output of the frame is written, so in and out may be
        // the same buffers.
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i));
        const __m128 s = _mm_add_ps(ph, offset);
        const __m128 position = bothLanes(_mm_and_ps(_mm_cmpge_ps(s, zero), _mm_cmplt_ps(s, two)))
                                    ? wrapBelowTwo(s, one)
                                    : perLane(s, [](float v) { return fraction(fraction(v)); });
        const __m128 t = _mm_add_ps(ph, increment);
        if (steady && bothLanes(_mm_cmplt_ps(t, two)))
            ph = wrapBelowTwo(t, one);
        else
            ph = steady ? perLane(t, wrapPhase) : perLane(t, fraction);
        // Folds the phase into a triangle: position 0 gives 1, 0.25 gives 0.5 and 0.5 gives 0. It
        // uses the phase from before this frame's step.
        p = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(two, position), one), magnitude);
        const __m128 f1 = _mm_sub_ps(splat(2250.0f), _mm_mul_ps(splat(1400.0f), p));
        const __m128 f2 = _mm_sub_ps(splat(2900.0f), _mm_mul_ps(splat(700.0f), p));
        const __m128 f3 = _mm_sub_ps(_mm_add_ps(splat(270.0f), _mm_mul_ps(splat(1513.0f), p)),
                                     _mm_mul_ps(_mm_mul_ps(splat(1468.0f), p), p));
        const __m128 c0 = _mm_min_ps(_mm_mul_ps(k, f1), cap), c1 = _mm_min_ps(_mm_mul_ps(k, f2), cap),
                     c2 = _mm_min_ps(_mm_mul_ps(k, f3), cap);
        // The order matters: low takes the previous band, high takes the new low and the previous
        // band, and band then takes the new high. Swapping steps changes the filter's response and
        // stability.
        l0 = _mm_add_ps(l0, _mm_mul_ps(c0, b0));
        l1 = _mm_add_ps(l1, _mm_mul_ps(c1, b1));
        l2 = _mm_add_ps(l2, _mm_mul_ps(c2, b2));
        h0 = guardedLanes(_mm_sub_ps(_mm_mul_ps(gain, _mm_sub_ps(x, b0)), l0), magnitude, limit);
        h1 = guardedLanes(_mm_sub_ps(_mm_mul_ps(gain, _mm_sub_ps(x, b1)), l1), magnitude, limit);
        h2 = guardedLanes(_mm_sub_ps(_mm_mul_ps(gain, _mm_sub_ps(x, b2)), l2), magnitude, limit);
        b0 = _mm_add_ps(b0, _mm_mul_ps(c0, h0));
        b1 = _mm_add_ps(b1, _mm_mul_ps(c1, h1));
        b2 = _mm_add_ps(b2, _mm_mul_ps(c2, h2));
        const __m128 w0 = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(splat(0.3f), p), p));
        // The third formant's weight peaks mid-sweep: 0.2 at p = 0 and p = 1, 0.65 at p = 0.5.
        const __m128 w2 = _mm_add_ps(splat(0.2f), _mm_mul_ps(_mm_mul_ps(splat(1.8f), p), _mm_sub_ps(one, p)));
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, b0), _mm_mul_ps(splat(0.9f), b1)), _mm_mul_ps(w2, b2));
        const __m128 o = _mm_add_ps(_mm_mul_ps(dry, x), _mm_mul_ps(wet8, y));
        _mm_store_ss(outL + i, o);
        _mm_store_ss(outR + i, _mm_shuffle_ps(o, o, 1));
    }
    alignas(16) float v[4];
    // The stride is the distance from a left value to its right one: 3 in the filter arrays, 1 in
    // the per-channel pairs.
    const auto keep = [&v](__m128 lanes, float* to, int index, int stride) {
        _mm_store_ps(v, lanes);
        to[index] = v[0];
        to[index + stride] = v[1];
    };
    keep(l0, low, 0, 3), keep(l1, low, 1, 3), keep(l2, low, 2, 3);
    keep(b0, band, 0, 3), keep(b1, band, 1, 3), keep(b2, band, 2, 3);
    keep(h0, high, 0, 3), keep(h1, high, 1, 3), keep(h2, high, 2, 3);
    keep(ph, phase, 0, 1);
    keep(p, lastPosition, 0, 1);
}

}  // namespace Mouthform
