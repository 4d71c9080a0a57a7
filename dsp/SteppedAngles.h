// Cosines and sines of evenly stepped angles from a few library calls, for
// tables that must hold what the library gives to the last bit of a float: a
// value is taken where everything within the error rounds to one float, and
// the caller asks the library itself for the rare rest.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SteppedAngles {

// Bound on how far a cosine or sine of a run lies from the library's at any
// argument within 1e-14 of i * step (|i * step| up to 8 pi); the arithmetic
// gives under 1e-14.
constexpr double kError = 1e-13;
// Angles per library call.
constexpr int kRun = 64;
// The first run is built from the library's first kStep angles and every
// kStep-th one after them.
constexpr int kStep = 8;

// f(first, n, c, s) for the runs of up to kRun angles in order: c[j] and
// s[j] are the cosine and sine of (first + j) * step, each a run's first
// angle plus one of the first run's, itself a multiple of kStep angles plus
// one of the first kStep.
template <class F>
void forEachRun(double step, int count, F&& f) {
    double c0[kRun], s0[kRun], c[kRun], s[kRun];
    const int first = std::min(kRun, count);
    for (int j = 0; j < kStep && j < first; ++j) {
        c0[j] = std::cos(double(j) * step);
        s0[j] = std::sin(double(j) * step);
    }
    for (int a = kStep; a < first; a += kStep) {
        const double ca = std::cos(double(a) * step), sa = std::sin(double(a) * step);
        for (int j = 0; j < kStep && a + j < first; ++j) {
            c0[a + j] = ca * c0[j] - sa * s0[j];
            s0[a + j] = sa * c0[j] + ca * s0[j];
        }
    }
    for (int base = 0; base < count; base += kRun) {
        const double cb = std::cos(double(base) * step), sb = std::sin(double(base) * step);
        const int n = std::min(kRun, count - base);
        int j = 0;
#if defined(__SSE2__)
        const __m128d cbs = _mm_set1_pd(cb), sbs = _mm_set1_pd(sb);
        for (; j + 2 <= n; j += 2) {
            const __m128d cj = _mm_loadu_pd(c0 + j), sj = _mm_loadu_pd(s0 + j);
            _mm_storeu_pd(c + j, _mm_sub_pd(_mm_mul_pd(cbs, cj), _mm_mul_pd(sbs, sj)));
            _mm_storeu_pd(s + j, _mm_add_pd(_mm_mul_pd(sbs, cj), _mm_mul_pd(cbs, sj)));
        }
#endif
        for (; j < n; ++j) {
            c[j] = cb * c0[j] - sb * s0[j];
            s[j] = sb * c0[j] + cb * s0[j];
        }
        f(base, n, static_cast<const double*>(c), static_cast<const double*>(s));
    }
}

// f(i, cos(i * step), sin(i * step)) for i = 0 .. count - 1, in order.
template <class F>
void forEach(double step, int count, F&& f) {
    forEachRun(step, count, [&](int base, int n, const double* c, const double* s) {
        for (int j = 0; j < n; ++j) f(base + j, c[j], s[j]);
    });
}

// out[j] is the float that every double within `error` of v[j] rounds to,
// for n up to kRun; where they round to two (zeros of both signs count as
// two) bit j of the answer is set and out[j] is one of them.
inline uint64_t doubtfulFloats(const double* v, int n, double error, float* out) {
    uint64_t doubt = 0;
    int j = 0;
#if defined(__SSE2__)
    // Two at a time: the conversions round as the casts below do.
    const __m128d e = _mm_set1_pd(error);
    for (; j + 2 <= n; j += 2) {
        const __m128d x = _mm_loadu_pd(v + j);
        const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(x, e)), high = _mm_cvtpd_ps(_mm_add_pd(x, e));
        const int same =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + j), low);
        doubt |= uint64_t(~same & 3) << j;
    }
#endif
    for (; j < n; ++j) {
        const float low = static_cast<float>(v[j] - error), high = static_cast<float>(v[j] + error);
        out[j] = low;
        doubt |= uint64_t(std::bit_cast<uint32_t>(low) != std::bit_cast<uint32_t>(high)) << j;
    }
    return doubt;
}

// The same for any n, doubt[j] set where bit j would be. Answers whether any
// is in doubt.
inline bool sureFloats(const double* v, int n, double error, float* out, bool* doubt) {
    bool any = false;
    for (int first = 0; first < n; first += kRun) {
        const int count = std::min(kRun, n - first);
        const uint64_t bits = doubtfulFloats(v + first, count, error, out + first);
        for (int j = 0; j < count; ++j) doubt[first + j] = (bits >> j) & 1u;
        any |= bits != 0;
    }
    return any;
}

}  // namespace SteppedAngles
