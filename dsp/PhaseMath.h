// Angle functions on vectors of doubles for per-bin spectral loops:
// arctangent, sine and cosine to within a few double ulps, so a result rounded
// to float is the float nearest the exact value but in the rarest cases, and
// the remainder by 2 pi exactly as std::remainder gives it. The same bits
// come from the SSE2 set (two doubles a vector) and the AVX one (four).
// Both sets hold float vectors of twice as many lanes, with the conversions
// and (re, im) pair loads a bin loop needs.
#pragma once

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define QOR_PHASE_MATH 1
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

// Code between these two is compiled for AVX, to be run only where
// qor_cpu::hasAvx() holds.
#if defined(__clang__)
#define QOR_PHASE_MATH_AVX_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define QOR_PHASE_MATH_AVX_END _Pragma("clang attribute pop")
#else
#define QOR_PHASE_MATH_AVX_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx\")")
#define QOR_PHASE_MATH_AVX_END _Pragma("GCC pop_options")
#endif

namespace DSP::PhaseMath {

// atan(i / 8) for i = 0 .. 8.
extern const double kAtanEighths[9];

namespace constants {
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
// v with its lowest mantissa bits cleared: an integer below 2^(53 - bits) times it is exact.
constexpr double highPart(double v, int lowBits) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) & ~((uint64_t(1) << lowBits) - 1));
}
constexpr double kHalfPiHigh = highPart(kHalfPi, 20);
constexpr double kHalfPiLow = kHalfPi - kHalfPiHigh;
// pi / 2 less its nearest double.
constexpr double kHalfPiTail = 6.123233995736766e-17;
constexpr double kTwoPiHigh = highPart(kTwoPi, 27);
constexpr double kTwoPiLow = kTwoPi - kTwoPiHigh;
}  // namespace constants

struct Sse2 {
    static constexpr int W = 2;
    using D = __m128d;
    using F = __m128;
    // W int32 values in the low lanes.
    using I = __m128i;
    static D set(double v) { return _mm_set1_pd(v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D div(D a, D b) { return _mm_div_pd(a, b); }
    static D andBits(D a, D b) { return _mm_and_pd(a, b); }
    static D andNot(D a, D b) { return _mm_andnot_pd(a, b); }
    static D orBits(D a, D b) { return _mm_or_pd(a, b); }
    static D xorBits(D a, D b) { return _mm_xor_pd(a, b); }
    static D greater(D a, D b) { return _mm_cmpgt_pd(a, b); }
    static D less(D a, D b) { return _mm_cmplt_pd(a, b); }
    static D equal(D a, D b) { return _mm_cmpeq_pd(a, b); }
    static D ordered(D a) { return _mm_cmpord_pd(a, a); }
    static bool all(D mask) { return _mm_movemask_pd(mask) == 3; }
    static void store(double* p, D v) { _mm_storeu_pd(p, v); }
    static D load(const double* p) { return _mm_loadu_pd(p); }
    // Round to nearest (the current mode) and truncate; NaN and overflow give INT32_MIN.
    static I roundToInts(D v) { return _mm_cvtpd_epi32(v); }
    static I truncToInts(D v) { return _mm_cvttpd_epi32(v); }
    static D fromInts(I v) { return _mm_cvtepi32_pd(v); }
    // Each int32 spread over its double's lane, for lane masks.
    static D spread(I v) { return _mm_castsi128_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 0, 0))); }
    // yes where the sign bit of s is set (-0 too), else no.
    static D selectBySign(D s, D yes, D no) {
        const D mask =
            _mm_castsi128_pd(_mm_srai_epi32(_mm_shuffle_epi32(_mm_castpd_si128(s), _MM_SHUFFLE(3, 3, 1, 1)), 31));
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    }
    static D gather(const double* table, I index) {
        return _mm_set_pd(table[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))], table[_mm_cvtsi128_si32(index)]);
    }

    static F setF(float v) { return _mm_set1_ps(v); }
    static F iota() { return _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f); }
    static F loadF(const float* p) { return _mm_loadu_ps(p); }
    static void storeF(float* p, F v) { _mm_storeu_ps(p, v); }
    static F addF(F a, F b) { return _mm_add_ps(a, b); }
    static F subF(F a, F b) { return _mm_sub_ps(a, b); }
    static F mulF(F a, F b) { return _mm_mul_ps(a, b); }
    static F divF(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrtF(F a) { return _mm_sqrt_ps(a); }
    static D lowHalf(F v) { return _mm_cvtps_pd(v); }
    static D highHalf(F v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
    static F toFloats(D low, D high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
    // The real and imaginary parts of the 2W (re, im) pairs at p, and back.
    static void loadPairs(const float* p, F& re, F& im) {
        const F a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void storePairs(float* p, F re, F im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
    }
};

namespace sse2 {
using V = Sse2;
#include "dsp/PhaseMathKernels.inc"
}  // namespace sse2

QOR_PHASE_MATH_AVX_BEGIN
struct Avx {
    static constexpr int W = 4;
    using D = __m256d;
    using F = __m256;
    using I = __m128i;
    static D set(double v) { return _mm256_set1_pd(v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D div(D a, D b) { return _mm256_div_pd(a, b); }
    static D andBits(D a, D b) { return _mm256_and_pd(a, b); }
    static D andNot(D a, D b) { return _mm256_andnot_pd(a, b); }
    static D orBits(D a, D b) { return _mm256_or_pd(a, b); }
    static D xorBits(D a, D b) { return _mm256_xor_pd(a, b); }
    static D greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static D less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static D ordered(D a) { return _mm256_cmp_pd(a, a, _CMP_ORD_Q); }
    static bool all(D mask) { return _mm256_movemask_pd(mask) == 15; }
    static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D load(const double* p) { return _mm256_loadu_pd(p); }
    static I roundToInts(D v) { return _mm256_cvtpd_epi32(v); }
    static I truncToInts(D v) { return _mm256_cvttpd_epi32(v); }
    static D fromInts(I v) { return _mm256_cvtepi32_pd(v); }
    static D spread(I v) {
        return _mm256_castsi256_pd(
            _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi32(v, v)), _mm_unpackhi_epi32(v, v), 1));
    }
    static D selectBySign(D s, D yes, D no) { return _mm256_blendv_pd(no, yes, s); }
    static D gather(const double* table, I index) {
        alignas(16) int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        return _mm256_set_pd(table[i[3]], table[i[2]], table[i[1]], table[i[0]]);
    }

    static F setF(float v) { return _mm256_set1_ps(v); }
    static F iota() { return _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f); }
    static F loadF(const float* p) { return _mm256_loadu_ps(p); }
    static void storeF(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F addF(F a, F b) { return _mm256_add_ps(a, b); }
    static F subF(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mulF(F a, F b) { return _mm256_mul_ps(a, b); }
    static F divF(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrtF(F a) { return _mm256_sqrt_ps(a); }
    static D lowHalf(F v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
    static D highHalf(F v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
    static F toFloats(D low, D high) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    }
    static void loadPairs(const float* p, F& re, F& im) {
        const F a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
        const F first = _mm256_permute2f128_ps(a, b, 0x20), second = _mm256_permute2f128_ps(a, b, 0x31);
        re = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void storePairs(float* p, F re, F im) {
        const F low = _mm256_unpacklo_ps(re, im), high = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
};

namespace avx {
using V = Avx;
#include "dsp/PhaseMathKernels.inc"
}  // namespace avx
QOR_PHASE_MATH_AVX_END

}  // namespace DSP::PhaseMath
#endif
