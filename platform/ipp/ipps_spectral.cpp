/*
 * Runs elementwise operations over float arrays: copying, arithmetic, thresholds, a running
 * maximum, a sum, and conversion between Cartesian and polar form. Arguments are checked before
 * data is touched, either here or in the function a call is forwarded to, and the outcome comes
 * back as a status. On x86, the split-array conversions pass through one block runner that feeds
 * SSE kernels four lanes at a time; other targets use plain loops over the standard math
 * functions. Nothing is kept between calls, so they can be made in any order.
 */
#include "ipps.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates both the kernels and the code that calls them, so a target without it must find a scalar
// path in each function.
#define QOR_SPECTRAL_X86 1
#endif

namespace {
// Pointers are tested before the length. Success is zero, which is why callers can write the check
// as an if condition and return only on an error.
inline IppStatus check(const void* a, const void* b, int len) {
    if (!a || !b) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    return ippStsNoErr;
}

#ifdef QOR_SPECTRAL_X86
// Four lanes at a time; a tail shorter than four goes through the same kernel
// on a padded copy, so a result never depends on where a block ends.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// atan on [0, 1]: reduced around tan(pi/8), then an odd polynomial.
inline __m128 atanUnit(__m128 t) {
    const __m128 one = _mm_set1_ps(1.0f);
    // Above tan(pi/8), atan(t) = pi/4 + atan((t - 1) / (t + 1)) keeps the polynomial argument
    // within about 0.4142 of zero. For t = 1 the reduced value is 0 and the result is just the
    // base, 0.7854.
    const __m128 big = _mm_cmpgt_ps(t, _mm_set1_ps(0.414213562373f));
    const __m128 reduced = _mm_div_ps(_mm_sub_ps(t, one), _mm_add_ps(t, one));
    const __m128 x = select(big, reduced, t);
    const __m128 base = _mm_and_ps(big, _mm_set1_ps(0.785398163397f));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(8.05374449538e-2f);
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.38776856032e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.99777106478e-1f));
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(3.33329491539e-1f));
    p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), x), x);
    return _mm_add_ps(base, p);
}

// Folds the point into the first octant, takes atan of the smaller over the larger magnitude, then
// undoes the folds in order. For y = 2, x = -1: t = 0.5 gives 0.4636, the axis swap gives 1.1071,
// and the left half-plane gives 2.0344.
inline __m128 atan2Kernel(__m128 y, __m128 x) {
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 ax = _mm_andnot_ps(signMask, x);
    const __m128 ay = _mm_andnot_ps(signMask, y);
    const __m128 lo = _mm_min_ps(ax, ay);
    const __m128 hi = _mm_max_ps(ax, ay);
    const __m128 nonZero = _mm_cmpgt_ps(hi, _mm_setzero_ps());
    // At the origin the divisor becomes 1 and the quotient is masked to 0, so 0/0 is never
    // evaluated and the angle comes only from the signs of x and y.
    const __m128 t = _mm_and_ps(nonZero, _mm_div_ps(lo, select(nonZero, hi, _mm_set1_ps(1.0f))));
    __m128 r = atanUnit(t);
    r = select(_mm_cmpgt_ps(ay, ax), _mm_sub_ps(_mm_set1_ps(1.57079632679f), r), r);
    // The sign bit of x, so that a negative zero also selects the left half-plane.
    const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    r = select(xNegative, _mm_sub_ps(_mm_set1_ps(3.14159265359f), r), r);
    // r is not negative at this point, so OR-ing in the sign bit of y is enough to mirror the
    // angle into the lower half-plane.
    return _mm_or_ps(r, _mm_and_ps(y, signMask));
}

// sin and cos after reduction by multiples of pi/2 (three-part constant).
inline void sinCosKernel(__m128 a, __m128* s, __m128* c) {
    // Rounds to the nearest multiple of pi/2, leaving a remainder within about pi/4 of zero. For a
    // = 2, k = 1 and x is about 0.4292; the swap then gives sin = cos(0.4292) = 0.909 and cos =
    // -sin(0.4292) = -0.416.
    const __m128i k = _mm_cvtps_epi32(_mm_mul_ps(a, _mm_set1_ps(0.636619772368f)));
    const __m128 kf = _mm_cvtepi32_ps(k);
    // The three constants add up to pi/2 and must be subtracted largest first. The first has only
    // 8 significant bits, so its product with a k of up to 16 bits is exact and the cancellation
    // loses nothing.
    __m128 x = _mm_sub_ps(a, _mm_mul_ps(kf, _mm_set1_ps(1.5703125f)));
    x = _mm_sub_ps(x, _mm_mul_ps(kf, _mm_set1_ps(4.8375129699707031e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(kf, _mm_set1_ps(7.5497899548918821e-8f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 ps = _mm_set1_ps(-1.9515295891e-4f);
    ps = _mm_add_ps(_mm_mul_ps(ps, z), _mm_set1_ps(8.3321608736e-3f));
    ps = _mm_sub_ps(_mm_mul_ps(ps, z), _mm_set1_ps(1.6666654611e-1f));
    ps = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(ps, z), x), x);
    __m128 pc = _mm_set1_ps(2.443315711809948e-5f);
    pc = _mm_sub_ps(_mm_mul_ps(pc, z), _mm_set1_ps(1.388731625493765e-3f));
    pc = _mm_add_ps(_mm_mul_ps(pc, z), _mm_set1_ps(4.166664568298827e-2f));
    pc = _mm_mul_ps(_mm_mul_ps(pc, z), z);
    pc = _mm_add_ps(_mm_sub_ps(pc, _mm_mul_ps(z, _mm_set1_ps(0.5f))), _mm_set1_ps(1.0f));
    // Quadrant q: sin = (q odd ? cos : sin), negated for q 2, 3; cos likewise shifted by one.
    const __m128i q = _mm_and_si128(k, _mm_set1_epi32(3));
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    // Shifting by 30 moves bit 1 of the quadrant to bit 31, the float sign bit, ready for the XOR
    // below.
    const __m128 sinNeg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30));
    const __m128i q1 = _mm_add_epi32(q, _mm_set1_epi32(1));
    const __m128 cosNeg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q1, _mm_set1_epi32(2)), 30));
    *s = _mm_xor_ps(select(swap, pc, ps), sinNeg);
    *c = _mm_xor_ps(select(swap, ps, pc), cosNeg);
}

// The kernel reads four floats from each input and writes four to each non-null output. It must
// load its inputs before storing, so that an output may be the same array as an input. A null outB
// is handed on as null.
template <typename Kernel>
inline void runTwoInTwoOut(const float* a, const float* b, float* outA, float* outB, int len, Kernel kernel) {
    int i = 0;
    for (; i + 4 <= len; i += 4) kernel(a + i, b + i, outA + i, outB ? outB + i : nullptr);
    if (i < len) {
        // With len = 7, the last three elements are processed here. Zero padding gives the spare
        // lane a defined value, and copying back only rest elements keeps accesses inside the
        // caller's arrays.
        float ta[4] = {}, tb[4] = {}, ra[4], rb[4];
        const int rest = len - i;
        std::memcpy(ta, a + i, sizeof(float) * rest);
        std::memcpy(tb, b + i, sizeof(float) * rest);
        kernel(ta, tb, ra, outB ? rb : nullptr);
        std::memcpy(outA + i, ra, sizeof(float) * rest);
        if (outB) std::memcpy(outB + i, rb, sizeof(float) * rest);
    }
}
#endif
}  // namespace

IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (IppStatus st = check(pSrc, pDst, len)) return st;
    // memmove allows the two ranges to overlap.
    std::memmove(pDst, pSrc, sizeof(Ipp32f) * static_cast<size_t>(len));
    return ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
    // The destination doubles as the second operand; arguments are passed on unchecked and the
    // status is returned as is.
    return ippsAdd_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
    return ippsMul_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsThreshold_LTAbsVal_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, Ipp32f value) {
    // There is only one buffer, so it fills both pointer slots of the check.
    if (IppStatus st = check(pSrcDst, pSrcDst, len)) return st;
    int i = 0;
#ifdef QOR_SPECTRAL_X86
    const __m128 signMask = _mm_set1_ps(-0.0f), lv = _mm_set1_ps(level), vv = _mm_set1_ps(value);
    for (; i + 4 <= len; i += 4) {
        const __m128 v = _mm_loadu_ps(pSrcDst + i);
        _mm_storeu_ps(pSrcDst + i, select(_mm_cmplt_ps(_mm_andnot_ps(signMask, v), lv), vv, v));
    }
#endif
    for (; i < len; ++i) {
        const float v = pSrcDst[i];
        // Matches the vector test on the absolute value: the bound is strict, a NaN is kept, and a
        // level of zero or less changes nothing.
        pSrcDst[i] = (v < level && v > -level) ? value : v;
    }
    return ippStsNoErr;
}

IppStatus ippsMagnitude_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMag, int len) {
    // The shared check takes two pointers, so the third is tested separately.
    if (!pDstMag) return ippStsNullPtrErr;
    if (IppStatus st = check(pSrcRe, pSrcIm, len)) return st;
#ifdef QOR_SPECTRAL_X86
    runTwoInTwoOut(pSrcRe, pSrcIm, pDstMag, nullptr, len, [](const float* re, const float* im, float* m, float*) {
        const __m128 r = _mm_loadu_ps(re), j = _mm_loadu_ps(im);
        _mm_storeu_ps(m, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(j, j))));
    });
#else
    for (int i = 0; i < len; ++i) pDstMag[i] = std::sqrt(pSrcRe[i] * pSrcRe[i] + pSrcIm[i] * pSrcIm[i]);
#endif
    return ippStsNoErr;
}

IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMag, int len) {
    if (IppStatus st = check(pSrc, pDstMag, len)) return st;
    // Real and imaginary parts are interleaved here, so this is a scalar loop on every target
    // rather than a call to the split-array runner.
    for (int i = 0; i < len; ++i) pDstMag[i] = std::sqrt(pSrc[i].re * pSrc[i].re + pSrc[i].im * pSrc[i].im);
    return ippStsNoErr;
}

IppStatus ippsPhase_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstPhase, int len) {
    if (!pDstPhase) return ippStsNullPtrErr;
    if (IppStatus st = check(pSrcRe, pSrcIm, len)) return st;
#ifdef QOR_SPECTRAL_X86
    runTwoInTwoOut(pSrcRe, pSrcIm, pDstPhase, nullptr, len, [](const float* re, const float* im, float* p, float*) {
        // The kernel takes y first, hence the imaginary part before the real one. Angles run from
        // -pi to pi.
        _mm_storeu_ps(p, atan2Kernel(_mm_loadu_ps(im), _mm_loadu_ps(re)));
    });
#else
    for (int i = 0; i < len; ++i) pDstPhase[i] = std::atan2(pSrcIm[i], pSrcRe[i]);
#endif
    return ippStsNoErr;
}

IppStatus ippsPolarToCart_32f(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              int len) {
    if (!pDstRe || !pDstIm) return ippStsNullPtrErr;
    if (IppStatus st = check(pSrcMagn, pSrcPhase, len)) return st;
#ifdef QOR_SPECTRAL_X86
    runTwoInTwoOut(pSrcMagn, pSrcPhase, pDstRe, pDstIm, len,
                   [](const float* mag, const float* ph, float* re, float* im) {
                       __m128 s, c;
                       sinCosKernel(_mm_loadu_ps(ph), &s, &c);
                       const __m128 m = _mm_loadu_ps(mag);
                       // Both outputs are computed before either is stored: they may alias the inputs.
                       const __m128 outRe = _mm_mul_ps(m, c), outIm = _mm_mul_ps(m, s);
                       _mm_storeu_ps(re, outRe);
                       _mm_storeu_ps(im, outIm);
                   });
#else
    for (int i = 0; i < len; ++i) {
        // Both inputs are read before the first store, since pDstRe may be the same array as
        // pSrcPhase and the sine still needs the phase.
        const float m = pSrcMagn[i], p = pSrcPhase[i];
        pDstRe[i] = m * std::cos(p);
        pDstIm[i] = m * std::sin(p);
    }
#endif
    return ippStsNoErr;
}

IppStatus ippsMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
    if (IppStatus st = check(pSrc, pSrcDst, len)) return st;
    // A NaN in pSrc fails the comparison and leaves the destination value; a NaN already in the
    // destination stays.
    for (int i = 0; i < len; ++i) pSrcDst[i] = pSrc[i] > pSrcDst[i] ? pSrc[i] : pSrcDst[i];
    return ippStsNoErr;
}

IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm) {
    if (IppStatus st = check(pSrc, pSum, len)) return st;
    // Accumulating in double keeps small terms that float would drop: 16777216 + 1 + 1 gives
    // 16777218, where float steps would stay at 16777216. The algorithm hint is ignored.
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += double(pSrc[i]);
    *pSum = static_cast<Ipp32f>(sum);
    return ippStsNoErr;
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
    if (IppStatus st = check(pSrcDst, pSrcDst, len)) return st;
    for (int i = 0; i < len; ++i) pSrcDst[i] += val;
    return ippStsNoErr;
}

IppStatus ippsThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f levelLT, Ipp32f valueLT,
                                       Ipp32f levelGT, Ipp32f valueGT) {
    if (IppStatus st = check(pSrc, pDst, len)) return st;
    // Crossed levels are rejected before anything is written; equal levels are accepted.
    if (levelLT > levelGT) return ippStsThresholdErr;
    for (int i = 0; i < len; ++i) {
        const Ipp32f v = pSrc[i];
        // Both tests use the original sample, so a substituted valueLT is not compared with
        // levelGT. Samples equal to a level, and NaNs, pass through unchanged.
        pDst[i] = v < levelLT ? valueLT : (v > levelGT ? valueGT : v);
    }
    return ippStsNoErr;
}
