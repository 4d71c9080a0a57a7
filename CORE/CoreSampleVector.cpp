/*
 * Thin wrappers pass buffers to Intel IPP and hand back its status, while hand-written loops do
 * the filtering, 16-bit conversion, resampling and ramps. The functions keep no state between
 * calls, so they can be called in any order. copyFinite is copyWithin with the widest finite
 * limit, and both resamplers become a plain vectorOpA copy when the two lengths agree.
 */
#include "CORE/CoreSampleVector.h"

#include <emmintrin.h>
#include <ipps.h>

#include <cmath>
#include <cstring>
#include <limits>

int vectorOpA(const float* source, float* destination, int count) { return ippsCopy_32f(source, destination, count); }

int vectorFill(float value, float* destination, int count) { return ippsSet_32f(value, destination, count); }

int clearFloats(float* destination, int count) { return ippsZero_32f(destination, count); }

int vectorMultiplyConstant(const float* source, float factor, float* destination, int count) {
    return ippsMulC_32f(source, factor, destination, count);
}

int vectorBinaryOpA(const float* first, const float* second, float* destination, int count) {
    return ippsAdd_32f(first, second, destination, count);
}

int vectorBinaryOpB(const float* first, const float* second, float* destination, int count) {
    // The library subtracts its first operand from its second.
    return ippsSub_32f(second, first, destination, count);
}

int vectorOpC(const float* first, const float* second, float* destination, int count) {
    return ippsMul_32f(first, second, destination, count);
}

int getPeakLevel(const float* source, int count, float* peak) {
    float lo = 0.0f, hi = 0.0f;
    const int status = ippsMinMax_32f(source, count, &lo, &hi);
    // The larger magnitude of the two extremes is the peak: a minimum of -0.8 and a maximum of 0.5
    // give 0.8.
    if (peak) *peak = status == ippStsNoErr ? std::fmax(std::fabs(lo), std::fabs(hi)) : 0.0f;
    return peak ? status : ippStsNullPtrErr;
}

namespace {
// Lanes whose magnitude bits lie above the limit's (NaN and infinities always
// do) are cleared.
inline __m128i lanesWithin(__m128i v, __m128i magnitude, __m128i limit) {
    // With the sign bit masked off, float bit patterns order like integers, so one integer compare
    // tests the magnitude. The mask is applied to v itself, so samples that pass keep their sign.
    return _mm_andnot_si128(_mm_cmpgt_epi32(_mm_and_si128(v, magnitude), limit), v);
}
}  // namespace

void copyWithin(const float* source, float* destination, int count, float limit) {
    // NaN fails the comparison and becomes 0. A limit of -0.0 passes it, and fabs then drops the
    // sign bit, which would otherwise make the integer bound the lowest possible value.
    limit = limit >= 0.0f ? std::fabs(limit) : 0.0f;
    int32_t limitBits = 0;
    std::memcpy(&limitBits, &limit, sizeof limitBits);
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF), bound = _mm_set1_epi32(limitBits);
    auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at)); };
    auto store = [&](int at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), v); };
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // All four blocks are loaded before the first store; loads and stores are the unaligned
        // kind, so the buffers need no 16-byte alignment.
        const __m128i a = load(i), b = load(i + 4), c = load(i + 8), d = load(i + 12);
        store(i, lanesWithin(a, magnitude, bound));
        store(i + 4, lanesWithin(b, magnitude, bound));
        store(i + 8, lanesWithin(c, magnitude, bound));
        store(i + 12, lanesWithin(d, magnitude, bound));
    }
    for (; i + 4 <= count; i += 4) store(i, lanesWithin(load(i), magnitude, bound));
    // NaN fails this comparison too, so the last one to three samples are treated like the vector
    // lanes.
    for (; i < count; ++i) destination[i] = std::fabs(source[i]) <= limit ? source[i] : 0.0f;
}

void copyFinite(const float* source, float* destination, int count) {
    // The largest finite float has the bits 0x7F7FFFFF; infinity starts at 0x7F800000 and NaN lies
    // above that, so just these are cleared.
    copyWithin(source, destination, count, std::numeric_limits<float>::max());
}

void multiplyAdd(const float* source, float gain, float* destination, int count) {
    // Without this exit an infinite or NaN source sample times 0 would put NaN into the
    // destination.
    if (gain == 0.0f) return;
    for (int i = 0; i < count; ++i) destination[i] = source[i] * gain + destination[i];
}

void floatToInt16(const float* source, int16_t* destination, int count) {
    for (int i = 0; i < count; ++i) {
        const double v = static_cast<double>(source[i] * 32768.0f);
        int16_t out;
        // NaN must be caught first: it fails both range tests and would reach the integer cast,
        // which is undefined for it. For ordinary values, 0.5 gives 16384, while 1.0 scales to
        // 32768 and is clipped to 32767.
        if (std::isnan(v))
            out = 0;
        else if (v < -32767.0)
            out = -32767;
        else if (v > 32767.0)
            out = 32767;
        else
            out = static_cast<int16_t>(v);
        destination[i] = out;
    }
}

void int16ToFloat(const int16_t* source, float* destination, int count) {
    // Since the scale is slightly above 1/32768, -32768 becomes about -1.00003, just outside full
    // scale. Truncation in floatToInt16 undoes the small excess: 16384 becomes about 0.500015,
    // scales to 16384.5 and returns as 16384.
    constexpr float kScale = 0x1.0002p-15f;
    for (int i = 0; i < count; ++i) destination[i] = static_cast<float>(source[i]) * kScale;
}

void resampleLinear(const float* source, int sourceCount, float* destination, int destinationCount) {
    if (sourceCount == destinationCount) {
        vectorOpA(source, destination, destinationCount);
        return;
    }
    if (sourceCount <= 0 || destinationCount <= 0) return;
    // Going from 4 samples to 8 gives a step of 0.5 and positions 0, 0.5 up to 3.5. Going from 8
    // to 4 reads samples 0, 2, 4 and 6 without smoothing the ones between.
    const double step = static_cast<float>(sourceCount) / static_cast<float>(destinationCount);
    double position = 0.0;
    for (int i = 0; i < destinationCount; ++i) {
        int index = static_cast<int>(position);
        // The rounded step is summed many times and could carry the position to the end of the
        // source. At the last sample b equals a, so the value is held whatever frac is.
        if (index > sourceCount - 1) index = sourceCount - 1;
        const float a = source[index];
        const float b = index + 1 < sourceCount ? source[index + 1] : a;
        const float frac = static_cast<float>(position - index);
        destination[i] = a + frac * (b - a);
        position += step;
    }
}

void resampleSinc(const float* source, int sourceCount, float* destination, int destinationCount, int halfWidth) {
    if (sourceCount == destinationCount) {
        vectorOpA(source, destination, destinationCount);
        return;
    }
    if (sourceCount <= 0 || destinationCount <= 0) return;
    const int h = halfWidth < 1 ? 1 : halfWidth;
    const float step = static_cast<float>(sourceCount) / static_cast<float>(destinationCount);
    // When shrinking, the cutoff falls with the step: 8 samples to 4 give step 2 and cutoff 0.5.
    // When stretching it stays at 1.
    const double cutoff = std::fmin(1.0, 1.0 / std::fabs(static_cast<double>(step)));
    constexpr double kPi = 3.14159265358979323846;
    double position = 0.0;
    for (int i = 0; i < destinationCount; ++i) {
        int j = static_cast<int>(position);
        float f = static_cast<float>(position - j);
        // Narrowing to float can round a fraction just below 1 up to 1.0; the centre then moves on
        // to the next sample.
        if (f >= 1.0f) {
            j += 1;
            f -= std::floor(f);
        }
        // An exact 0 would make the centre tap 0/0. With this tiny offset the centre tap evaluates
        // to the cutoff, and at cutoff 1 the other taps are practically 0, so the source sample
        // comes through.
        if (f == 0.0f) f = 1e-25f;
        double sum = 0.0;
        for (int k = -h; k <= h; ++k) {
            const int at = j + k;
            // Taps outside the source count as silence and the rest are not rescaled, so the
            // output near both ends can be weaker.
            if (at < 0 || at >= sourceCount) continue;
            const double x = static_cast<float>(static_cast<float>(k) - f);
            const double w = 0.5 + 0.5 * std::cos(kPi * x / h);
            const double g = std::sin(cutoff * kPi * x) / (kPi * x);
            sum += source[at] * (w * g);
        }
        destination[i] = static_cast<float>(sum);
        position += step;
    }
}

void fillRamp(float* destination, float start, float end, int count) {
    if (count <= 0) return;
    // Dividing by count leaves the end value out: 0 to 1 over 4 samples writes 0, 0.25, 0.5, 0.75.
    // A following ramp can start at 1 without repeating a value.
    const float step = (end - start) / static_cast<float>(count);
    float value = start;
    for (int i = 0; i < count; ++i) {
        destination[i] = value;
        value += step;
    }
}

void multiplyRamp(float* destination, float start, float end, int count) {
    if (count <= 0) return;
    const float step = (end - start) / static_cast<float>(count);
    float value = start;
    for (int i = 0; i < count; ++i) {
        destination[i] *= value;
        value += step;
    }
}
