/*
 * Mixes, delays and measures blocks of float samples. The mixers share one ramp loop, which steps
 * the gain and hands it to a lambda frame by frame; the delays share one ring loop and differ in
 * how they cap the delay. The magnitude scans compare squares and take roots only at the end. The
 * correlation meter gathers samples into windows that can span several calls, so its fill count
 * and last result persist between them.
 */
#include "dsp/BlockRoutines.h"

#include <algorithm>
#include <cmath>

namespace {
// Steps the ramp once per frame while it moves, then mixes with `mix`.
template <typename Mix>
void rampBlock(GainRamp& ramp, int frames, Mix mix) {
    if (std::fabs(static_cast<double>(ramp.target) - ramp.current) >= 1e-6) {
        float current = ramp.current;
        for (int i = 0; i < frames; ++i) {
            // The step comes before the mix: from 0 towards 1 the first frame uses 0.005 and the
            // second 0.009975.
            current = static_cast<float>(current + (static_cast<double>(ramp.target) - current) * 0.005);
            mix(i, current);
        }
        ramp.current = current;
    } else {
        // current keeps its last value here; mixing with target itself drops the remaining gap of
        // under 1e-6.
        for (int i = 0; i < frames; ++i) mix(i, ramp.target);
    }
}

inline float unit(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// One channel through a fractional-delay ring; delay already limited.
void ringDelay(const float* in, float* out, float delay, float* ring, int length, int& writeIndex, int frames) {
    for (int i = 0; i < frames; ++i) {
        float a = static_cast<float>(writeIndex) - delay;
        // Wraps below 1 rather than 0 because idx - 1 is read too. With length 4, writeIndex 2 and
        // delay 1.5, a goes from 0.5 to 4.5, and the output lies halfway between entries 3 and 4.
        if (a < 1.0f) a += static_cast<float>(length);
        const int idx = static_cast<int>(a);
        const float b = ring[idx - 1];
        const float c = ring[idx];
        ring[writeIndex] = in[i];
        if (++writeIndex > length) {
            // Entry length has just been written; copying it to entry 0 lets a read at idx 1
            // interpolate across the wrap.
            ring[0] = ring[length];
            writeIndex = 1;
        }
        out[i] = b + (a - static_cast<float>(idx)) * (c - b);
    }
}

// Negative (and NaN) delays act as 0, delays above length as `top`.
inline float limitDelay(float delay, int length, float top) {
    // The negated test is what catches NaN, since an ordered comparison with NaN is false.
    if (!(delay >= 0.0f)) return 0.0f;
    return delay > static_cast<float>(length) ? top : delay;
}
}  // namespace

void mixRampLinear(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames) {
    rampBlock(ramp, frames, [&](int i, float g) {
        dst.left[i] = dst.left[i] * g + src.left[i] * (1.0f - g);
        dst.right[i] = dst.right[i] * g + src.right[i] * (1.0f - g);
    });
}

void mixRampDualHalf(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames) {
    rampBlock(ramp, frames, [&](int i, float g) {
        // At g = 0.75 gd is clamped to 1 and gs is 0.5, so only one side fades in each half of the
        // ramp.
        const float gd = unit(2.0f * g), gs = unit(2.0f * (1.0f - g));
        dst.left[i] = dst.left[i] * gd + src.left[i] * gs;
        dst.right[i] = dst.right[i] * gd + src.right[i] * gs;
    });
}

void mixRampLinearInvertLeft(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames) {
    rampBlock(ramp, frames, [&](int i, float g) {
        dst.left[i] = dst.left[i] * g - src.left[i] * (1.0f - g);
        dst.right[i] = dst.right[i] * g + src.right[i] * (1.0f - g);
    });
}

void fractionalDelayMono(const float* in, float* out, float delay, float* ring, int length, int* writeIndex,
                         int frames) {
    ringDelay(in, out, limitDelay(delay, length, static_cast<float>(length)), ring, length, *writeIndex, frames);
}

void FractionalDelay::processClamped(const float* in, float* out, float delay, int frames) {
    ringDelay(in, out, limitDelay(delay, length, static_cast<float>(length - 1)), ring, length, writeIndex, frames);
}

void FractionalDelay::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    float delayLeft, float delayRight, int frames) {
    const float top = static_cast<float>(length);
    if (ringLeft)
        ringDelay(inLeft, outLeft, limitDelay(delayLeft, length, top), ringLeft, length, writeIndexLeft, frames);
    if (ringRight)
        ringDelay(inRight, outRight, limitDelay(delayRight, length, top), ringRight, length, writeIndexRight, frames);
}

float peakWithIndex(const float* values, int n, int* index) {
    float best = -9999.0f;
    for (int i = 0; i < n; ++i) {
        const float sq = values[i] * values[i];
        // The strict comparison keeps the first of equal peaks. An empty block leaves *index
        // unwritten and returns NaN, the root of -9999.
        if (sq > best) {
            best = sq;
            *index = i;
        }
    }
    return std::sqrt(best);
}

float minValue(const float* values, int n) {
    float lo = 9999.0f;
    for (int i = 0; i < n; ++i) lo = std::min(lo, values[i]);
    return lo;
}

float peakMagnitude(const float* values, int n) {
    float best = 0.0f;
    for (int i = 0; i < n; ++i) best = std::max(best, values[i] * values[i]);
    return std::sqrt(best);
}

float minMaxMagnitude(const float* values, int n, float* minOut, float* maxOut) {
    float lo = 9999.0f * 9999.0f, hi = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float sq = values[i] * values[i];
        lo = std::min(lo, sq);
        hi = std::max(hi, sq);
    }
    *minOut = std::sqrt(lo);
    *maxOut = std::sqrt(hi);
    return *maxOut;
}

void FloatArray::resize(int n) {
    release();
    data = new float[n];
    count = n;
}

void FloatArray::release() {
    delete[] data;
    data = nullptr;
    count = 0;
}

namespace {
struct Moments {
    double mean, deviation;
};
Moments moments(const float* v, int n) {
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += v[i];
        squares += static_cast<double>(v[i]) * v[i];
    }
    const double mean = sum / n;
    // Rounding can push the variance of a near-constant window just below zero, and its root would
    // then be NaN.
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}
}  // namespace

float CorrelationMeter::process() {
    if (frames < 1 || windowLength < 1) return lastResult;
    double total = 0.0;
    int completed = 0;
    const int n = windowLength;
    for (int i = 0; i < frames; ++i) {
        if (filled < n) {
            windowLeft[filled] = inputLeft[i];
            windowRight[filled] = inputRight[i];
            ++filled;
        }
        // A window still part full when the frames run out is continued by the next call.
        if (filled < n) continue;
        filled = 0;
        if (workLeft.count != n) workLeft.resize(n);
        if (workRight.count != n) workRight.resize(n);
        for (int k = 0; k < n; ++k) {
            // Gates near-silence in the copies, so a window below 0.0001 throughout has zero
            // deviation and counts as correlation 0.
            workLeft.data[k] = std::fabs(windowLeft[k]) < 0.0001f ? 0.0f : windowLeft[k];
            workRight.data[k] = std::fabs(windowRight[k]) < 0.0001f ? 0.0f : windowRight[k];
        }
        const Moments l = moments(workLeft.data, n), r = moments(workRight.data, n);
        double corr = 0.0;
        if (l.deviation != 0.0 && r.deviation != 0.0 && n > 1) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += (workLeft.data[k] - l.mean) / l.deviation * ((workRight.data[k] - r.mean) / r.deviation);
            corr = sum / (n - 1);
        }
        // The deviations divide by n but the sum by n - 1, so full correlation overshoots: a
        // window of 1, -1 on both sides gives 2 and is clamped to 1.
        total += std::clamp(corr, -1.0, 1.0);
        ++completed;
    }
    // FloatArray has no destructor, so the copies are freed by hand; count returns to 0, which
    // makes a later call allocate again.
    workLeft.release();
    workRight.release();
    if (completed == 0) return lastResult;
    lastResult = static_cast<float>(total / completed);
    return lastResult;
}
