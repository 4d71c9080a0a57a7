// Byte allocation and the split-array FFT: radix-4 decimation in frequency (one
// radix-2 pass first for odd orders), in place in the destination, then a tiled
// pass from bit-reversed to natural order. Twiddles are built
// once per FFT spec, in double precision, inside the caller's spec memory.
#include "ipps.h"
#include "ipps_cpu.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/SteppedAngles.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QOR_FFT_X86 1
#endif

namespace {
constexpr uint32_t kMagicC = 0x43544646u;  // "FFTC"
constexpr uint32_t kMagicR = 0x52544646u;  // "FFTR"
constexpr int kMaxStages = ippFftMaxOrder / 2 + 1;
constexpr size_t kAlign = 64;

size_t alignUp(size_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

bool validFlag(int flag) {
    return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN ||
           flag == IPP_FFT_NODIV_BY_ANY;
}

uint32_t bitReverse(uint32_t v, int order) {
    uint32_t r = 0;
    for (int b = 0; b < order; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}
}  // namespace

struct IppsFFTSpec_C_32f {
    uint32_t magic;
    int32_t order;
    int32_t flag;
    int32_t n;
    float fwdScale;
    float invScale;
    uint32_t r2Offset;    // radix-2 twiddles (re[n/2], im[n/2]); 0 when there is no radix-2 pass
    uint32_t stageCount;  // radix-4 passes with twiddles (span 16 and above)
    uint32_t stageOffset[kMaxStages];
    int32_t stageSpan[kMaxStages];
};

struct IppsFFTSpec_R_32f {
    uint32_t magic;
    int32_t order;
    int32_t flag;
    int32_t n;
    float fwdScale;
    float invScale;
    uint32_t complexOffset;  // complex spec of half the length; 0 for order 0
    uint32_t twOffset;       // e^(-2 pi i k / n), k < n/2: re then im
};

namespace {
struct Layout {
    size_t r2 = 0;
    uint32_t stages = 0;
    size_t stage[kMaxStages] = {};
    int span[kMaxStages] = {};
    size_t bytes = 0;
};

// Offsets from the (aligned) start of the FFT spec block.
Layout layoutC(int order) {
    Layout l;
    const size_t n = size_t(1) << order;
    size_t at = alignUp(sizeof(IppsFFTSpec_C_32f));
    int span = static_cast<int>(n);
    if (order >= 3 && (order & 1)) {
        l.r2 = at;
        at = alignUp(at + n * sizeof(float));
        span /= 2;
    }
    for (; span >= 16; span /= 4) {
        l.stage[l.stages] = at;
        l.span[l.stages] = span;
        ++l.stages;
        at = alignUp(at + 6 * static_cast<size_t>(span / 4) * sizeof(float));
    }
    l.bytes = at;
    return l;
}

void twiddle(double turns, float* re, float* im) {
    const double a = -2.0 * M_PI * turns;
    *re = static_cast<float>(std::cos(a));
    *im = static_cast<float>(std::sin(a));
}

// twiddle(m k / span) for k = 0 .. count - 1 into re[k], im[k], the library
// called only where the stepped values leave the float in doubt.
void twiddleRun(int m, int span, int count, float* re, float* im) {
    using namespace SteppedAngles;
    forEachRun(-2.0 * M_PI * (double(m) / span), count, [&](int first, int n, const double* c, const double* s) {
        for (uint64_t doubt = doubtfulFloats(c, n, kError, re + first) | doubtfulFloats(s, n, kError, im + first);
             doubt; doubt &= doubt - 1) {
            const int k = first + std::countr_zero(doubt);
            twiddle(double(m * k) / span, re + k, im + k);
        }
    });
}

// twiddle(k / span) for k < span / 2: the first quarter and its middle stepped,
// the rest their mirrors, e^(-i (pi - x)) = -conj e^(-i x), where both settled.
void twiddleHalf(int span, float* re, float* im) {
    using namespace SteppedAngles;
    const int half = span / 2, quarter = span / 4;
    if (quarter < 1) return twiddleRun(1, span, half, re, im);
    forEachRun(-2.0 * M_PI / span, quarter + 1, [&](int first, int n, const double* c, const double* s) {
        uint64_t doubt = doubtfulFloats(c, n, kError, re + first) | doubtfulFloats(s, n, kError, im + first);
        // Every mirror first, then the rare values in doubt and theirs from the library.
        // Bin 0 has no mirror below half; the quarter is its own.
        const int from = first == 0 ? 1 : 0, to = first + n > quarter ? quarter - first : n;
        float* const runRe = re + first;
        float* const runIm = im + first;
        float* const mirrorRe = re + (half - first);
        float* const mirrorIm = im + (half - first);
        for (int j = from; j < to; ++j) {
            mirrorRe[-j] = -runRe[j];
            mirrorIm[-j] = runIm[j];
        }
        for (; doubt; doubt &= doubt - 1) {
            const int j = std::countr_zero(doubt), k = first + j, mirror = half - k;
            twiddle(double(k) / span, re + k, im + k);
            if (j >= from && j < to) twiddle(double(mirror) / span, re + mirror, im + mirror);
        }
    });
}

Ipp8u* alignPtr(Ipp8u* p) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<Ipp8u*>((v + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
}

// Zeroes the block's bytes outside the areas that are written whole afterwards,
// given in ascending order as (offset, bytes).
void clearAround(Ipp8u* at, size_t total, const size_t (*areas)[2], int count) {
    size_t from = 0;
    for (int k = 0; k < count; ++k) {
        std::memset(at + from, 0, areas[k][0] - from);
        from = areas[k][0] + areas[k][1];
    }
    std::memset(at + from, 0, total - from);
}

// halfRe, halfIm, when given, are the twiddles of the real transform of twice
// the length, e^(-2 pi i j / 2n) for j < n: each table entry at the same angle is
// taken from them in place of being worked out again.
IppsFFTSpec_C_32f* buildC(Ipp8u* at, int order, int flag, const float* halfRe = nullptr,
                          const float* halfIm = nullptr) {
    const Layout l = layoutC(order);
    // The twiddle tables below fill their areas.
    size_t areas[kMaxStages + 1][2];
    int areaCount = 0;
    if (l.r2) {
        areas[areaCount][0] = l.r2;
        areas[areaCount++][1] = (size_t(1) << order) * sizeof(float);
    }
    for (uint32_t k = 0; k < l.stages; ++k) {
        areas[areaCount][0] = l.stage[k];
        areas[areaCount++][1] = 6 * static_cast<size_t>(l.span[k] / 4) * sizeof(float);
    }
    clearAround(at, l.bytes, areas, areaCount);
    auto* s = reinterpret_cast<IppsFFTSpec_C_32f*>(at);
    s->magic = kMagicC;
    s->order = order;
    s->flag = flag;
    s->n = 1 << order;
    const float n = static_cast<float>(s->n);
    s->fwdScale = flag == IPP_FFT_DIV_FWD_BY_N   ? 1.0f / n
                  : flag == IPP_FFT_DIV_BY_SQRTN ? static_cast<float>(1.0 / std::sqrt(double(s->n)))
                                                 : 1.0f;
    s->invScale = flag == IPP_FFT_DIV_INV_BY_N   ? 1.0f / n
                  : flag == IPP_FFT_DIV_BY_SQRTN ? static_cast<float>(1.0 / std::sqrt(double(s->n)))
                                                 : 1.0f;
    if (l.r2) {
        s->r2Offset = static_cast<uint32_t>(l.r2);
        float* w = reinterpret_cast<float*>(at + l.r2);
        const int half = s->n / 2;
        if (halfRe) {
            for (int k = 0; k < half; ++k) {
                w[k] = halfRe[2 * k];
                w[half + k] = halfIm[2 * k];
            }
        } else {
            twiddleHalf(s->n, w, w + half);
        }
    }
    s->stageCount = l.stages;
    for (uint32_t k = 0; k < l.stages; ++k) {
        s->stageOffset[k] = static_cast<uint32_t>(l.stage[k]);
        s->stageSpan[k] = l.span[k];
        float* w = reinterpret_cast<float*>(at + l.stage[k]);
        const int span = l.span[k], q = span / 4;
        // m k / span turns for m = 1, 2 lie below half a turn: entry m k (2n / span) of the real twiddles.
        const int stride = halfRe ? 2 * s->n / span : 0;
        for (int m = 1; m <= 3; ++m) {
            float* re = w + (2 * m - 2) * q;
            float* im = w + (2 * m - 1) * q;
            if (m == 3 || !halfRe) {
                twiddleRun(m, span, q, re, im);
                continue;
            }
            for (int i = 0; i < q; ++i) {
                re[i] = halfRe[m * i * stride];
                im[i] = halfIm[m * i * stride];
            }
        }
    }
    return s;
}

IppStatus checkArgs(int order, int flag) {
    if (order < 0 || order > ippFftMaxOrder) return ippStsFftOrderErr;
    if (!validFlag(flag)) return ippStsFftFlagErr;
    return ippStsNoErr;
}

// ---- register traits ----------------------------------------------------------
struct Scalar {
    static constexpr int W = 1;
    static float load(const float* p) { return *p; }
    static float loadEven(const float* p) { return p[0]; }
    static float loadOdd(const float* p) { return p[1]; }
    static void store(float* p, float v) { *p = v; }
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
};

// Final twiddle-free radix-4 pass, blocks of 4 from `from`.
void lastScalar(const float* sr, const float* si, float* dr, float* di, int from, int n, float scale) {
    for (int b = from; b + 4 <= n; b += 4) {
        const float x0r = sr[b], x0i = si[b], x1r = sr[b + 1], x1i = si[b + 1];
        const float x2r = sr[b + 2], x2i = si[b + 2], x3r = sr[b + 3], x3i = si[b + 3];
        const float s02r = x0r + x2r, s02i = x0i + x2i, d02r = x0r - x2r, d02i = x0i - x2i;
        const float s13r = x1r + x3r, s13i = x1i + x3i, d13r = x1r - x3r, d13i = x1i - x3i;
        dr[b] = (s02r + s13r) * scale;
        di[b] = (s02i + s13i) * scale;
        dr[b + 1] = (s02r - s13r) * scale;
        di[b + 1] = (s02i - s13i) * scale;
        dr[b + 2] = (d02r + d13i) * scale;
        di[b + 2] = (d02i - d13r) * scale;
        dr[b + 3] = (d02r - d13i) * scale;
        di[b + 3] = (d02i + d13r) * scale;
    }
}

// How a transform's passes end: all of them; the last two (span 16 with
// twiddles, span 4 without) as one pass over blocks of 16; or those two left
// to the caller's reordering pass.
enum class Finish { kAll, kBlocks16, kLeave16 };

namespace fft_scalar {
using Vec = Scalar;
using Narrow = Scalar;
[[maybe_unused]] inline int lastVec(const float*, const float*, float*, float*, int, float) { return 0; }
[[maybe_unused]] inline void finishBlocks16(const float*, const float*, float*, float*, int, const float*, float) {}
#include "ipps_fft_kernels.inc"
}  // namespace fft_scalar

#if QOR_FFT_X86
struct SseVec {
    static constexpr int W = 4;
    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
    // p[0], p[2], p[4], p[6] and p[1], p[3], p[5], p[7].
    static __m128 loadEven(const float* p) {
        return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
    }
    static __m128 loadOdd(const float* p) {
        return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
    static void transpose4(__m128 (&x)[4]) { _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]); }
    static __m128 twiddle4(const float* p) { return _mm_loadu_ps(p); }
    static __m128 splat(float v) { return _mm_set1_ps(v); }
    static __m128 reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
    // a[0], b[0], a[1], b[1] ... at p.
    static void storePairs(float* p, __m128 a, __m128 b) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a, b));
    }
};

namespace blocks_sse {
using V = SseVec;
#include "ipps_fft_blocks.inc"
}  // namespace blocks_sse

// Four blocks of 4 at a time: transpose so each register holds one input of
// four butterflies, compute as the scalar pass does, transpose back.
inline int lastSse(const float* sr, const float* si, float* dr, float* di, int n, float scale) {
    return blocks_sse::lastGroups(sr, si, dr, di, n, scale);
}

// The last two passes over one block of 16 in registers: the span-16 radix-4
// butterflies (twiddles tw), then the four span-4 blocks as lastSse computes them.
// The second half of the output goes Gap floats further than the first half's end.
template <int Gap = 0>
__attribute__((always_inline)) inline void finish16(const float* sr, const float* si, float* dr, float* di,
                                                    const float* tw, float scale) {
    __m128 xr[4], xi[4];
#pragma GCC unroll 4
    for (int u = 0; u < 4; ++u) {
        xr[u] = _mm_loadu_ps(sr + 4 * u);
        xi[u] = _mm_loadu_ps(si + 4 * u);
    }
    blocks_sse::span16(xr, xi, tw);
    blocks_sse::lastBlocks(xr, xi, _mm_set1_ps(scale));
#pragma GCC unroll 4
    for (int u = 0; u < 4; ++u) {
        _mm_storeu_ps(dr + 4 * u + (u >= 2 ? Gap : 0), xr[u]);
        _mm_storeu_ps(di + 4 * u + (u >= 2 ? Gap : 0), xi[u]);
    }
}

namespace fft_sse {
using Vec = SseVec;
using Narrow = Scalar;
inline void finishBlocks16(const float* sr, const float* si, float* dr, float* di, int n, const float* tw,
                           float scale) {
    for (int b = 0; b < n; b += 16) finish16(sr + b, si + b, dr + b, di + b, tw, scale);
}
inline int lastVec(const float* sr, const float* si, float* dr, float* di, int n, float scale) {
    return lastSse(sr, si, dr, di, n, scale);
}
#include "ipps_fft_kernels.inc"
}  // namespace fft_sse

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
struct AvxVec {
    static constexpr int W = 8;
    static __m256 load(const float* p) { return _mm256_loadu_ps(p); }
    // The even and the odd places of p[0 .. 15].
    static __m256 loadEven(const float* p) {
        const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
        return _mm256_shuffle_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31),
                                 _MM_SHUFFLE(2, 0, 2, 0));
    }
    static __m256 loadOdd(const float* p) {
        const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
        return _mm256_shuffle_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31),
                                 _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
    static __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
    static __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
    static __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
    // In-lane 4 x 4 transposes: each 128-bit half transposes on its own.
    static void transpose4(__m256 (&x)[4]) {
        const __m256 t0 = _mm256_unpacklo_ps(x[0], x[1]), t1 = _mm256_unpacklo_ps(x[2], x[3]);
        const __m256 t2 = _mm256_unpackhi_ps(x[0], x[1]), t3 = _mm256_unpackhi_ps(x[2], x[3]);
        x[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        x[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        x[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        x[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    // Four values in both halves.
    static __m256 twiddle4(const float* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
    static __m256 splat(float v) { return _mm256_set1_ps(v); }
    static __m256 reverse(__m256 v) {
        return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), _MM_SHUFFLE(0, 1, 2, 3));
    }
    static void storePairs(float* p, __m256 a, __m256 b) {
        const __m256 lo = _mm256_unpacklo_ps(a, b), hi = _mm256_unpackhi_ps(a, b);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};

namespace blocks_avx {
using V = AvxVec;
#include "ipps_fft_blocks.inc"
}  // namespace blocks_avx

inline __m256 loadHalves(const float* a, const float* b, int at) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + at)), _mm_loadu_ps(b + at), 1);
}

inline void storeHalves(float* a, float* b, int at, __m256 v) {
    _mm_storeu_ps(a + at, _mm256_castps256_ps128(v));
    _mm_storeu_ps(b + at, _mm256_extractf128_ps(v, 1));
}

// finish16 over two blocks at once: src and dst hold re, im of the first, then
// of the second block, which go in the low and high halves. Every input is
// read before anything is written.
template <int Gap = 0>
void finish16Pair(const float* const src[4], float* const dst[4], const float* tw, float scale) {
    __m256 xr[4], xi[4];
#pragma GCC unroll 4
    for (int u = 0; u < 4; ++u) {
        xr[u] = loadHalves(src[0], src[2], 4 * u);
        xi[u] = loadHalves(src[1], src[3], 4 * u);
    }
    blocks_avx::span16(xr, xi, tw);
    blocks_avx::lastBlocks(xr, xi, _mm256_set1_ps(scale));
    // The addresses in registers: the stores may alias anything in memory.
    float* const d0 = dst[0];
    float* const d1 = dst[1];
    float* const d2 = dst[2];
    float* const d3 = dst[3];
#pragma GCC unroll 4
    for (int u = 0; u < 4; ++u) {
        storeHalves(d0, d2, 4 * u + (u >= 2 ? Gap : 0), xr[u]);
        storeHalves(d1, d3, 4 * u + (u >= 2 ? Gap : 0), xi[u]);
    }
}

// Eight rows of eight from a tile with `stride` floats per row, transposed:
// column u goes to out[u] + at.
void transposeStore8(const float* tile, int stride, float* const out[8], int at) {
    float* const o0 = out[0];
    float* const o1 = out[1];
    float* const o2 = out[2];
    float* const o3 = out[3];
    float* const o4 = out[4];
    float* const o5 = out[5];
    float* const o6 = out[6];
    float* const o7 = out[7];
    __m256 x[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = _mm256_loadu_ps(tile + i * stride);
    __m256 t[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(x[i], x[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(x[i], x[i + 1]);
    }
    // Columns u and u + 4 of rows 0 .. 3 in q[u], of rows 4 .. 7 in q[u + 4].
    __m256 q[8];
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
        q[h] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(1, 0, 1, 0));
        q[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(3, 2, 3, 2));
        q[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(1, 0, 1, 0));
        q[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    _mm256_storeu_ps(o0 + at, _mm256_permute2f128_ps(q[0], q[4], 0x20));
    _mm256_storeu_ps(o1 + at, _mm256_permute2f128_ps(q[1], q[5], 0x20));
    _mm256_storeu_ps(o2 + at, _mm256_permute2f128_ps(q[2], q[6], 0x20));
    _mm256_storeu_ps(o3 + at, _mm256_permute2f128_ps(q[3], q[7], 0x20));
    _mm256_storeu_ps(o4 + at, _mm256_permute2f128_ps(q[0], q[4], 0x31));
    _mm256_storeu_ps(o5 + at, _mm256_permute2f128_ps(q[1], q[5], 0x31));
    _mm256_storeu_ps(o6 + at, _mm256_permute2f128_ps(q[2], q[6], 0x31));
    _mm256_storeu_ps(o7 + at, _mm256_permute2f128_ps(q[3], q[7], 0x31));
}

namespace fft_avx {
using Vec = AvxVec;
using Narrow = SseVec;
inline void finishBlocks16(const float* sr, const float* si, float* dr, float* di, int n, const float* tw,
                           float scale) {
    int b = 0;
    for (; b + 32 <= n; b += 32) {
        const float* src[4] = {sr + b, si + b, sr + b + 16, si + b + 16};
        float* dst[4] = {dr + b, di + b, dr + b + 16, di + b + 16};
        finish16Pair(src, dst, tw, scale);
    }
    if (b < n) finish16(sr + b, si + b, dr + b, di + b, tw, scale);
}
inline int lastVec(const float* sr, const float* si, float* dr, float* di, int n, float scale) {
    const int b = blocks_avx::lastGroups(sr, si, dr, di, n, scale);
    return b + lastSse(sr + b, si + b, dr + b, di + b, n - b, scale);
}
#include "ipps_fft_kernels.inc"
}  // namespace fft_avx
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

using qor_cpu::hasAvx;
#endif

// Bit-reversed to natural order, in place. The index splits into (hi, mid, lo)
// with b bits each for hi and lo; its reverse is (rev lo, rev mid, rev hi). So
// the tile of one mid value (rows hi, columns lo, each row contiguous) trades
// places with the tile of the reversed mid value, transposed and reversed:
// whole rows move at a time instead of single scattered elements.
// With tw16 each block of 16 still needs its last two passes, which finish16
// does on the way into the tile: with B = 4 a block is one row; with B = 3
// (order 6 only, one tile) rows 2q and 2q + 1, which land in tile rows
// rev(2q) and rev(2q) + 4.
template <int B>
void bitReverseTiles(float* re, float* im, int order, const float* tw16 = nullptr, float scale = 1.0f) {
    constexpr int r = 1 << B;
    const int midBits = order - 2 * B;
    const int rowStride = 1 << (order - B);
    uint8_t rb[r];
    for (int i = 0; i < r; ++i) rb[i] = static_cast<uint8_t>(bitReverse(uint32_t(i), B));
    alignas(64) float ta[2][r * r], tb[2][r * r];
    auto load = [&](float(*t)[r * r], int mid) {
        const float* pr = re + mid * r;
        const float* pi = im + mid * r;
#if QOR_FFT_X86
        if constexpr (r == 16) {
            if (tw16) {
                if (hasAvx()) {
                    for (int hi = 0; hi < r; hi += 2) {
                        const float* src[4] = {pr + hi * rowStride, pi + hi * rowStride, pr + (hi + 1) * rowStride,
                                               pi + (hi + 1) * rowStride};
                        float* dst[4] = {&t[0][rb[hi] * r], &t[1][rb[hi] * r], &t[0][rb[hi + 1] * r],
                                         &t[1][rb[hi + 1] * r]};
                        finish16Pair(src, dst, tw16, scale);
                    }
                    return;
                }
                for (int hi = 0; hi < r; ++hi)
                    finish16(pr + hi * rowStride, pi + hi * rowStride, &t[0][rb[hi] * r], &t[1][rb[hi] * r], tw16,
                             scale);
                return;
            }
        }
        if constexpr (r == 8) {
            if (tw16) {
                constexpr int kGap = 3 * r;
                if (hasAvx()) {
                    for (int q = 0; q < 4; q += 2) {
                        const float* src[4] = {pr + 16 * q, pi + 16 * q, pr + 16 * q + 16, pi + 16 * q + 16};
                        float* dst[4] = {&t[0][rb[2 * q] * r], &t[1][rb[2 * q] * r], &t[0][rb[2 * q + 2] * r],
                                         &t[1][rb[2 * q + 2] * r]};
                        finish16Pair<kGap>(src, dst, tw16, scale);
                    }
                    return;
                }
                for (int q = 0; q < 4; ++q)
                    finish16<kGap>(pr + 16 * q, pi + 16 * q, &t[0][rb[2 * q] * r], &t[1][rb[2 * q] * r], tw16, scale);
                return;
            }
        }
#endif
        for (int hi = 0; hi < r; ++hi) {
            std::memcpy(&t[0][rb[hi] * r], pr + hi * rowStride, r * sizeof(float));
            std::memcpy(&t[1][rb[hi] * r], pi + hi * rowStride, r * sizeof(float));
        }
    };
    // Rows were loaded in reversed order, so column rev(hi) of the tile, read
    // top to bottom, is output row hi.
    auto store = [&](const float(*t)[r * r], int mid) {
        float* pr = re + mid * r;
        float* pi = im + mid * r;
#if QOR_FFT_X86
        if constexpr (r == 16) {
            // 8 x 8 blocks where AVX is there.
            if (hasAvx()) {
                for (int part = 0; part < 2; ++part) {
                    const float* tile = t[part];
                    float* out = part ? pi : pr;
                    for (int c = 0; c < r; c += 8) {
                        float* const rows[8] = {out + rb[c] * rowStride,     out + rb[c + 1] * rowStride,
                                                out + rb[c + 2] * rowStride, out + rb[c + 3] * rowStride,
                                                out + rb[c + 4] * rowStride, out + rb[c + 5] * rowStride,
                                                out + rb[c + 6] * rowStride, out + rb[c + 7] * rowStride};
                        for (int lo = 0; lo < r; lo += 8) transposeStore8(tile + lo * r + c, r, rows, lo);
                    }
                }
                return;
            }
        }
        if constexpr (r >= 4) {
            // 4 x 4 blocks: columns c .. c + 3 of rows lo .. lo + 3 become
            // four pieces of the output rows rev(c) .. rev(c + 3).
            for (int part = 0; part < 2; ++part) {
                const float* tile = t[part];
                float* out = part ? pi : pr;
                for (int c = 0; c < r; c += 4) {
                    // Row addresses in registers: the stores may alias anything in memory.
                    float* const o0 = out + rb[c] * rowStride;
                    float* const o1 = out + rb[c + 1] * rowStride;
                    float* const o2 = out + rb[c + 2] * rowStride;
                    float* const o3 = out + rb[c + 3] * rowStride;
                    for (int lo = 0; lo < r; lo += 4) {
                        __m128 a = _mm_load_ps(tile + lo * r + c), b = _mm_load_ps(tile + (lo + 1) * r + c);
                        __m128 d = _mm_load_ps(tile + (lo + 2) * r + c), e = _mm_load_ps(tile + (lo + 3) * r + c);
                        _MM_TRANSPOSE4_PS(a, b, d, e);
                        _mm_storeu_ps(o0 + lo, a);
                        _mm_storeu_ps(o1 + lo, b);
                        _mm_storeu_ps(o2 + lo, d);
                        _mm_storeu_ps(o3 + lo, e);
                    }
                }
            }
            return;
        }
#endif
        for (int hi = 0; hi < r; ++hi) {
            const int c = rb[hi];
            float* orow = pr + hi * rowStride;
            float* irow = pi + hi * rowStride;
            for (int lo = 0; lo < r; ++lo) {
                orow[lo] = t[0][lo * r + c];
                irow[lo] = t[1][lo * r + c];
            }
        }
    };
    for (int mid = 0; mid < (1 << midBits); ++mid) {
        const int rmid = static_cast<int>(bitReverse(uint32_t(mid), midBits));
        if (rmid < mid) continue;
        load(ta, mid);
        if (rmid != mid) {
            load(tb, rmid);
            store(tb, mid);
        }
        store(ta, rmid);
    }
}

#if QOR_FFT_X86
// Bit-reversed split arrays into natural order, interleaved into x with the
// imaginary parts at even places (an inverse run as the forward transform of
// the exchanged parts): the tile of each mid value goes to the reversed mid
// value. With tw16 (B = 4) the last two passes are done on the way, as in
// bitReverseTiles.
template <int B>
void bitReverseJoin(const float* im, const float* re, float* x, int order, const float* tw16 = nullptr,
                    float scale = 1.0f) {
    static_assert(B >= 2, "4 x 4 blocks");
    constexpr int r = 1 << B;
    const int midBits = order - 2 * B;
    const int rowStride = 1 << (order - B);
    uint8_t rb[r];
    for (int i = 0; i < r; ++i) rb[i] = static_cast<uint8_t>(bitReverse(uint32_t(i), B));
    alignas(64) float tr[r * r], ti[r * r];
    // Row q of a tile: with tw16 a finished block in tr, ti; else read in place.
    const float* rowsRe[r];
    const float* rowsIm[r];
    for (int mid = 0; mid < (1 << midBits); ++mid) {
        for (int q = 0; q < r; ++q) {
            rowsRe[q] = tw16 ? tr + q * r : re + mid * r + rb[q] * rowStride;
            rowsIm[q] = tw16 ? ti + q * r : im + mid * r + rb[q] * rowStride;
        }
        for (int hi = 0; hi < r && tw16; ++hi) {
            const int row = mid * r + hi * rowStride;
            if constexpr (r == 16) {
                if (tw16 && hasAvx() && (hi & 1) == 0) {
                    const int next = row + rowStride;
                    const float* src[4] = {re + row, im + row, re + next, im + next};
                    float* dst[4] = {&tr[rb[hi] * r], &ti[rb[hi] * r], &tr[rb[hi + 1] * r], &ti[rb[hi + 1] * r]};
                    finish16Pair(src, dst, tw16, scale);
                    ++hi;
                    continue;
                }
                finish16(re + row, im + row, &tr[rb[hi] * r], &ti[rb[hi] * r], tw16, scale);
            }
        }
        float* out = x + 2 * static_cast<int>(bitReverse(uint32_t(mid), midBits)) * r;
        for (int c = 0; c < r; c += 4)
            for (int lo = 0; lo < r; lo += 4) {
                __m128 a0 = _mm_loadu_ps(rowsIm[lo] + c), a1 = _mm_loadu_ps(rowsIm[lo + 1] + c);
                __m128 a2 = _mm_loadu_ps(rowsIm[lo + 2] + c), a3 = _mm_loadu_ps(rowsIm[lo + 3] + c);
                __m128 b0 = _mm_loadu_ps(rowsRe[lo] + c), b1 = _mm_loadu_ps(rowsRe[lo + 1] + c);
                __m128 b2 = _mm_loadu_ps(rowsRe[lo + 2] + c), b3 = _mm_loadu_ps(rowsRe[lo + 3] + c);
                _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
                _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
                const auto put = [&](int u, __m128 a, __m128 b) {
                    float* p = out + 2 * (rb[c + u] * rowStride + lo);
                    _mm_storeu_ps(p, _mm_unpacklo_ps(a, b));
                    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a, b));
                };
                put(0, a0, b0);
                put(1, a1, b1);
                put(2, a2, b2);
                put(3, a3, b3);
            }
    }
}
#endif

template <bool Pairs = false>
void runAllPasses(const IppsFFTSpec_C_32f* s, const float* sr, const float* si, float* dr, float* di, float scale,
                  Finish finish = Finish::kAll) {
#if QOR_FFT_X86
    if (hasAvx())
        fft_avx::runPasses<Pairs>(s, sr, si, dr, di, scale, finish);
    else
        fft_sse::runPasses<Pairs>(s, sr, si, dr, di, scale, finish);
#else
    fft_scalar::runPasses<Pairs>(s, sr, si, dr, di, scale, finish);
#endif
}

const float* span16Twiddles(const IppsFFTSpec_C_32f* s) {
    return reinterpret_cast<const float*>(reinterpret_cast<const Ipp8u*>(s) + s->stageOffset[s->stageCount - 1]);
}

void bitReverse(float* re, float* im, int order) {
    switch (order) {
    case 0:
    case 1: break;
    case 2:
    case 3: bitReverseTiles<1>(re, im, order); break;
    case 4:
    case 5: bitReverseTiles<2>(re, im, order); break;
    case 6:
    case 7: bitReverseTiles<3>(re, im, order); break;
    default: bitReverseTiles<4>(re, im, order); break;
    }
}

// Passes and reordering of a transform of order 2 or more into (dr, di). With
// Pairs, sr is one interleaved array and the order at least 4.
template <bool Pairs = false>
void transform(const IppsFFTSpec_C_32f* s, const float* sr, const float* si, float* dr, float* di, float scale) {
#if QOR_FFT_X86
    if (s->order >= 8) {
        runAllPasses<Pairs>(s, sr, si, dr, di, scale, Finish::kLeave16);
        bitReverseTiles<4>(dr, di, s->order, span16Twiddles(s), scale);
        return;
    }
    if (s->order == 6) {
        runAllPasses<Pairs>(s, sr, si, dr, di, scale, Finish::kLeave16);
        bitReverseTiles<3>(dr, di, s->order, span16Twiddles(s), scale);
        return;
    }
    if (s->order >= (Pairs ? 5 : 4)) {
        runAllPasses<Pairs>(s, sr, si, dr, di, scale, Finish::kBlocks16);
        bitReverse(dr, di, s->order);
        return;
    }
#endif
    runAllPasses<Pairs>(s, sr, si, dr, di, scale);
    bitReverse(dr, di, s->order);
}

// Forward transform of (sr, si) into (dr, di), scaled by `scale`.
void forwardCore(const IppsFFTSpec_C_32f* s, const float* sr, const float* si, float* dr, float* di, float scale) {
    if (s->order == 0) {
        const float r = sr[0] * scale, i = si[0] * scale;
        dr[0] = r;
        di[0] = i;
        return;
    }
    if (s->order == 1) {
        const float ar = sr[0], ai = si[0], br = sr[1], bi = si[1];
        dr[0] = (ar + br) * scale;
        di[0] = (ai + bi) * scale;
        dr[1] = (ar - br) * scale;
        di[1] = (ai - bi) * scale;
        return;
    }
    transform(s, sr, si, dr, di, scale);
}

IppStatus checkTransform(const void* a, const void* b, const void* c, const void* d, const IppsFFTSpec_C_32f* s) {
    if (!a || !b || !c || !d || !s) return ippStsNullPtrErr;
    if (s->magic != kMagicC) return ippStsContextMatchErr;
    return ippStsNoErr;
}
}  // namespace

namespace {
struct LayoutR {
    size_t complex = 0;
    size_t tw = 0;
    size_t bytes = 0;
};

LayoutR layoutR(int order) {
    LayoutR l;
    size_t at = alignUp(sizeof(IppsFFTSpec_R_32f));
    if (order >= 1) {
        l.complex = at;
        at = alignUp(at + layoutC(order - 1).bytes);
    }
    l.tw = at;
    const size_t half = (size_t(1) << order) / 2;
    at = alignUp(at + 2 * half * sizeof(float));
    l.bytes = at;
    return l;
}

template <class LayoutFn>
IppStatus reportSizes(int order, int flag, int* pSpecSize, int* pSpecBufferSize, int* pBufferSize, LayoutFn bytes,
                      size_t workBytes = 0) {
    if (!pSpecSize || !pSpecBufferSize || !pBufferSize) return ippStsNullPtrErr;
    if (IppStatus st = checkArgs(order, flag)) return st;
    *pSpecSize = static_cast<int>(bytes(order) + kAlign);
    *pSpecBufferSize = 0;
    *pBufferSize = static_cast<int>(workBytes);
    return ippStsNoErr;
}

// The real transforms run the half-length complex transform on split arrays
// in the work buffer: N/2 real parts, then N/2 imaginary parts.
size_t realWorkBytes(int order) { return order >= 1 ? (size_t(1) << order) * sizeof(float) + kAlign : 0; }

float scaleFor(int flag, int n, int divFlag) {
    if (flag == divFlag) return 1.0f / static_cast<float>(n);
    if (flag == IPP_FFT_DIV_BY_SQRTN) return static_cast<float>(1.0 / std::sqrt(double(n)));
    return 1.0f;
}

IppStatus checkReal(const void* src, const void* dst, const IppsFFTSpec_R_32f* s, const void* buffer) {
    if (!src || !dst || !s) return ippStsNullPtrErr;
    if (s->magic != kMagicR) return ippStsContextMatchErr;
    if (s->order >= 1 && !buffer) return ippStsNullPtrErr;
    return ippStsNoErr;
}

const IppsFFTSpec_C_32f* halfSpec(const IppsFFTSpec_R_32f* s) {
    return reinterpret_cast<const IppsFFTSpec_C_32f*>(reinterpret_cast<const Ipp8u*>(s) + s->complexOffset);
}

const float* realTwiddles(const IppsFFTSpec_R_32f* s) {
    return reinterpret_cast<const float*>(reinterpret_cast<const Ipp8u*>(s) + s->twOffset);
}

// Bins from .. to - 1 of the packed spectrum from the half-length one, each
// with its partner m - k.
void forwardBinsScalar(const float* zr, const float* zi, const float* wr, const float* wi, float* dst, int m,
                       float half, int from, int to) {
    for (int k = from; k < to; ++k) {
        const int j = m - k;
        const float er = zr[k] + zr[j], ei = zi[k] - zi[j];
        const float dr = zr[k] - zr[j], di = zi[k] + zi[j];
        dst[2 * k] = (er + wr[k] * di + wi[k] * dr) * half;
        dst[2 * k + 1] = (ei + wi[k] * di - wr[k] * dr) * half;
    }
}

// The loops around the half-length transform, four values at a time where the
// instruction set allows; each returns the index it stopped at and the scalar
// loop finishes with the same arithmetic.
#if QOR_FFT_X86
int splitPairs(const float* x, float* re, float* im, int m) {
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m128 a = _mm_loadu_ps(x + 2 * i), b = _mm_loadu_ps(x + 2 * i + 4);
        _mm_storeu_ps(re + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(im + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}

int joinPairs(const float* re, const float* im, float* x, int m) {
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m128 a = _mm_loadu_ps(re + i), b = _mm_loadu_ps(im + i);
        _mm_storeu_ps(x + 2 * i, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(x + 2 * i + 4, _mm_unpackhi_ps(a, b));
    }
    return i;
}

// Bins 1 .. m - 1, eight or four at a time. With AVX bins 1 .. 7 come first,
// so that the eight-wide loop starts each step at a multiple of eight (aligned
// in the work buffer and the twiddles) and needs no tail.
void forwardBins(const float* zr, const float* zi, const float* wr, const float* wi, float* dst, int m, float half) {
    int k = 1;
    if (hasAvx() && m >= 8) {
        k = blocks_sse::forwardBins(zr, zi, wr, wi, dst, m, half, k, 8);
        forwardBinsScalar(zr, zi, wr, wi, dst, m, half, k, 8);
        k = blocks_avx::forwardBins(zr, zi, wr, wi, dst, m, half, 8, m);
    }
    k = blocks_sse::forwardBins(zr, zi, wr, wi, dst, m, half, k, m);
    forwardBinsScalar(zr, zi, wr, wi, dst, m, half, k, m);
}

int inverseBins(const float* src, const float* wr, const float* wi, float* zr, float* zi, int m) {
    const int k = hasAvx() ? blocks_avx::inverseBins(src, wr, wi, zr, zi, m, 1) : 1;
    return blocks_sse::inverseBins(src, wr, wi, zr, zi, m, k);
}
#else
int splitPairs(const float*, float*, float*, int) { return 0; }
int joinPairs(const float*, const float*, float*, int) { return 0; }
void forwardBins(const float* zr, const float* zi, const float* wr, const float* wi, float* dst, int m, float half) {
    forwardBinsScalar(zr, zi, wr, wi, dst, m, half, 1, m);
}
int inverseBins(const float*, const float*, const float*, float*, float*, int) { return 1; }
#endif
}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
    if (len < 1) return nullptr;
    return static_cast<Ipp8u*>(std::aligned_alloc(kAlign, alignUp(static_cast<size_t>(len))));
}

IppStatus ippsZero_8u(Ipp8u* pDst, int len) {
    if (!pDst) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    std::memset(pDst, 0, static_cast<size_t>(len));
    return ippStsNoErr;
}

// The work buffer holds the split copy of an interleaved transform's values.
IppStatus ippsFFTGetSize_C_32f(int order, int flag, IppHintAlgorithm, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize) {
    const size_t work = order >= 1 && order <= ippFftMaxOrder ? 2 * (size_t(1) << order) * sizeof(float) + kAlign : 0;
    return reportSizes(
        order, flag, pSpecSize, pSpecBufferSize, pBufferSize, [](int o) { return layoutC(o).bytes; }, work);
}

IppStatus ippsFFTGetSize_C_32fc(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                                int* pBufferSize) {
    return ippsFFTGetSize_C_32f(order, flag, hint, pSpecSize, pSpecBufferSize, pBufferSize);
}

IppStatus ippsFFTInit_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm, Ipp8u* pSpec,
                            Ipp8u*) {
    if (!ppFFTSpec || !pSpec) return ippStsNullPtrErr;
    if (IppStatus st = checkArgs(order, flag)) return st;
    *ppFFTSpec = buildC(alignPtr(pSpec), order, flag);
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    if (IppStatus st = checkTransform(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec)) return st;
    forwardCore(pFFTSpec, pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec->fwdScale);
    return ippStsNoErr;
}

IppStatus ippsFFTInit_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                             Ipp8u* pSpecBuffer) {
    return ippsFFTInit_C_32f(ppFFTSpec, order, flag, hint, pSpec, pSpecBuffer);
}

// Split into the work buffer, transform there, interleave into the destination.
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer) {
    if (IppStatus st = checkTransform(pSrc, pSrc, pDst, pDst, pFFTSpec)) return st;
    const float scale = pFFTSpec->fwdScale;
    if (pFFTSpec->order == 0) {
        pDst[0].re = pSrc[0].re * scale;
        pDst[0].im = pSrc[0].im * scale;
        return ippStsNoErr;
    }
    if (!pBuffer) return ippStsNullPtrErr;
    const int n = pFFTSpec->n;
    float* re = reinterpret_cast<float*>(alignPtr(pBuffer));
    float* im = re + n;
    for (int i = 0; i < n; ++i) {
        re[i] = pSrc[i].re;
        im[i] = pSrc[i].im;
    }
    forwardCore(pFFTSpec, re, im, re, im, scale);
    for (int i = 0; i < n; ++i) {
        pDst[i].re = re[i];
        pDst[i].im = im[i];
    }
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer) {
    return ippsFFTFwd_CToC_32fc(pSrcDst, pSrcDst, pFFTSpec, pBuffer);
}

// The inverse is the forward transform with real and imaginary parts exchanged.
IppStatus ippsFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    if (IppStatus st = checkTransform(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec)) return st;
    forwardCore(pFFTSpec, pSrcIm, pSrcRe, pDstIm, pDstRe, pFFTSpec->invScale);
    return ippStsNoErr;
}

IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize) {
    return reportSizes(
        order, flag, pSpecSize, pSpecBufferSize, pBufferSize, [](int o) { return layoutR(o).bytes; },
        realWorkBytes(order));
}

IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm, Ipp8u* pSpec,
                            Ipp8u*) {
    if (!ppFFTSpec || !pSpec) return ippStsNullPtrErr;
    if (IppStatus st = checkArgs(order, flag)) return st;
    const LayoutR l = layoutR(order);
    Ipp8u* at = alignPtr(pSpec);
    // The half-length complex tables clear their own area and the twiddles fill theirs.
    size_t areas[2][2];
    int areaCount = 0;
    if (l.complex) {
        areas[areaCount][0] = l.complex;
        areas[areaCount++][1] = layoutC(order - 1).bytes;
    }
    areas[areaCount][0] = l.tw;
    areas[areaCount++][1] = (size_t(1) << order) / 2 * 2 * sizeof(float);
    clearAround(at, l.bytes, areas, areaCount);
    auto* s = reinterpret_cast<IppsFFTSpec_R_32f*>(at);
    s->magic = kMagicR;
    s->order = order;
    s->flag = flag;
    s->n = 1 << order;
    s->fwdScale = scaleFor(flag, s->n, IPP_FFT_DIV_FWD_BY_N);
    s->invScale = scaleFor(flag, s->n, IPP_FFT_DIV_INV_BY_N);
    s->twOffset = static_cast<uint32_t>(l.tw);
    float* w = reinterpret_cast<float*>(at + l.tw);
    const int half = s->n / 2;
    twiddleHalf(s->n, w, w + half);
    // The half-length complex transform runs unscaled; the real pass scales.
    if (l.complex) {
        s->complexOffset = static_cast<uint32_t>(l.complex);
        buildC(at + l.complex, order - 1, IPP_FFT_NODIV_BY_ANY, w, w + half);
    }
    *ppFFTSpec = s;
    return ippStsNoErr;
}

// x splits into z[n] = x[2n] + i x[2n + 1]; with Z its half-length transform,
// X[k] = (Z[k] + conj Z[M - k]) / 2 - i w^k (Z[k] - conj Z[M - k]) / 2, w = e^(-2 pi i / N).
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer) {
    if (IppStatus st = checkReal(pSrc, pDst, pFFTSpec, pBuffer)) return st;
    const float scale = pFFTSpec->fwdScale;
    if (pFFTSpec->order == 0) {
        pDst[0] = pSrc[0] * scale;
        pDst[1] = 0.0f;
        return ippStsNoErr;
    }
    const int m = pFFTSpec->n / 2;
    float* zr = reinterpret_cast<float*>(alignPtr(pBuffer));
    float* zi = zr + m;
    const IppsFFTSpec_C_32f* c = halfSpec(pFFTSpec);
    if (c->order >= 4) {
        // The first pass reads the pairs straight from the source.
        transform<true>(c, pSrc, nullptr, zr, zi, 1.0f);
    } else {
        for (int i = splitPairs(pSrc, zr, zi, m); i < m; ++i) {
            zr[i] = pSrc[2 * i];
            zi[i] = pSrc[2 * i + 1];
        }
        forwardCore(c, zr, zi, zr, zi, 1.0f);
    }
    const float* wr = realTwiddles(pFFTSpec);
    const float* wi = wr + m;
    const float half = 0.5f * scale;
    pDst[0] = (zr[0] + zi[0]) * scale;
    pDst[1] = 0.0f;
    pDst[2 * m] = (zr[0] - zi[0]) * scale;
    pDst[2 * m + 1] = 0.0f;
    forwardBins(zr, zi, wr, wi, pDst, m, half);
    return ippStsNoErr;
}

// Z[k] = (X[k] + conj X[M - k]) + i conj(w^k) (X[k] - conj X[M - k]); its
// half-length inverse holds x[2n] + i x[2n + 1].
IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer) {
    if (IppStatus st = checkReal(pSrc, pDst, pFFTSpec, pBuffer)) return st;
    const float scale = pFFTSpec->invScale;
    if (pFFTSpec->order == 0) {
        pDst[0] = pSrc[0] * scale;
        return ippStsNoErr;
    }
    const int m = pFFTSpec->n / 2;
    float* zr = reinterpret_cast<float*>(alignPtr(pBuffer));
    float* zi = zr + m;
    const float* wr = realTwiddles(pFFTSpec);
    const float* wi = wr + m;
    zr[0] = pSrc[0] + pSrc[2 * m];
    zi[0] = pSrc[0] - pSrc[2 * m];
    for (int k = inverseBins(pSrc, wr, wi, zr, zi, m); k < m; ++k) {
        const int j = m - k;
        const float sr = pSrc[2 * k] + pSrc[2 * j], si = pSrc[2 * k + 1] - pSrc[2 * j + 1];
        const float dr = pSrc[2 * k] - pSrc[2 * j], di = pSrc[2 * k + 1] + pSrc[2 * j + 1];
        const float tr = dr * wr[k] + di * wi[k], ti = di * wr[k] - dr * wi[k];
        zr[k] = sr - ti;
        zi[k] = si + tr;
    }
    const IppsFFTSpec_C_32f* c = halfSpec(pFFTSpec);
#if QOR_FFT_X86
    // From order 4 the reordering writes the destination directly.
    if (c->order >= 4) {
        if (c->order >= 8) {
            runAllPasses(c, zi, zr, zi, zr, scale, Finish::kLeave16);
            bitReverseJoin<4>(zr, zi, pDst, c->order, span16Twiddles(c), scale);
        } else {
            runAllPasses(c, zi, zr, zi, zr, scale, Finish::kBlocks16);
            if (c->order < 6)
                bitReverseJoin<2>(zr, zi, pDst, c->order);
            else
                bitReverseJoin<3>(zr, zi, pDst, c->order);
        }
        return ippStsNoErr;
    }
#endif
    forwardCore(c, zi, zr, zi, zr, scale);
    for (int i = joinPairs(zr, zi, pDst, m); i < m; ++i) {
        pDst[2 * i] = zr[i];
        pDst[2 * i + 1] = zi[i];
    }
    return ippStsNoErr;
}
