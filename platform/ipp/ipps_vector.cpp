/*
 * Implements float vector routines: aligned allocation, fill, copy, elementwise arithmetic and
 * extrema. The entry points that return a status first test pointers and length with check, check2
 * or check3, then pass the block to an internal kernel or a C memory call. On x86 each kernel
 * wrapper asks hasAvx and runs 8-lane AVX or 4-lane SSE loops that end in a scalar tail; other
 * processors get plain loops. The kernels test nothing themselves, so a new entry point must
 * validate before calling one.
 */
#include "ipps.h"
#include "ipps_cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QOR_IPP_X86 1
#endif

namespace {
// The pointer is tested before the length, so a null block of length 0 reports ippStsNullPtrErr,
// not ippStsSizeErr.
inline IppStatus check(const void* p, int len) {
    if (!p) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    return ippStsNoErr;
}
inline IppStatus check2(const void* a, const void* b, int len) {
    if (!a || !b) return ippStsNullPtrErr;
    return check(a, len);
}
inline IppStatus check3(const void* a, const void* b, const void* c, int len) {
    if (!a || !b || !c) return ippStsNullPtrErr;
    return check(a, len);
}

// The loops below pick wide registers when the processor has them. Every lane
// computes exactly what the scalar tail computes, so a result never depends on
// the processor or on where a block is split.
enum class Op { Add, Sub, Mul };

// Subtraction is b - a: the first operand is taken from the second, so a = 2, b = 5 gives 3. The
// vector branches must keep the same order, or the tail of a block would differ in sign from the
// rest.
template <Op op>
inline Ipp32f apply(Ipp32f a, Ipp32f b) {
    if constexpr (op == Op::Add) return a + b;
    if constexpr (op == Op::Sub) return b - a;
    return a * b;
}

// Running minimum and maximum with the rule "replace when strictly smaller
// (larger)", applied to the lanes' partial results in order.
inline void reduce(const float* lo, const float* hi, int lanes, const Ipp32f* rest, int restLen, Ipp32f* pMin,
                   Ipp32f* pMax) {
    // Lane 0 seeds both results, so at least one lane is required. Comparisons with NaN are false,
    // so a NaN seed stays and a later NaN is passed over.
    Ipp32f a = lo[0], b = hi[0];
    for (int k = 1; k < lanes; ++k) {
        if (lo[k] < a) a = lo[k];
        if (hi[k] > b) b = hi[k];
    }
    for (int i = 0; i < restLen; ++i) {
        if (rest[i] < a) a = rest[i];
        if (rest[i] > b) b = rest[i];
    }
    // A null output means the caller does not want that extreme; ippsMax_32f and ippsMin_32f each
    // pass one.
    if (pMin) *pMin = a;
    if (pMax) *pMax = b;
}

#if QOR_IPP_X86
using qor_cpu::hasAvx;

// The target attribute enables AVX instructions for this function alone. It may run only after
// hasAvx returned true, since a processor without AVX would fault here.
template <Op op>
__attribute__((target("avx"))) void binaryAvx(const Ipp32f* a, const Ipp32f* b, Ipp32f* d, int len) {
    int i = 0;
    // With len 19 the wide loop covers 0 to 15 in two steps and the scalar tail covers 16 to 18.
    for (; i + 8 <= len; i += 8) {
        // Unaligned loads accept any float address. Both sources are read before the store, so the
        // destination may be exactly one of them; a destination shifted by a few elements would
        // overwrite inputs not yet read.
        const __m256 x = _mm256_loadu_ps(a + i), y = _mm256_loadu_ps(b + i);
        __m256 r;
        if constexpr (op == Op::Add)
            r = _mm256_add_ps(x, y);
        else if constexpr (op == Op::Sub)
            r = _mm256_sub_ps(y, x);
        else
            r = _mm256_mul_ps(x, y);
        _mm256_storeu_ps(d + i, r);
    }
    for (; i < len; ++i) d[i] = apply<op>(a[i], b[i]);
}

template <Op op>
void binarySse(const Ipp32f* a, const Ipp32f* b, Ipp32f* d, int len) {
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i);
        __m128 r;
        if constexpr (op == Op::Add)
            r = _mm_add_ps(x, y);
        else if constexpr (op == Op::Sub)
            r = _mm_sub_ps(y, x);
        else
            r = _mm_mul_ps(x, y);
        _mm_storeu_ps(d + i, r);
    }
    for (; i < len; ++i) d[i] = apply<op>(a[i], b[i]);
}

// The choice is made once per block, outside the element loop.
template <Op op>
inline void binary(const Ipp32f* a, const Ipp32f* b, Ipp32f* d, int len) {
    if (hasAvx())
        binaryAvx<op>(a, b, d, len);
    else
        binarySse<op>(a, b, d, len);
}

__attribute__((target("avx"))) void scaleAvx(const Ipp32f* a, Ipp32f val, Ipp32f* d, int len) {
    const __m256 v = _mm256_set1_ps(val);
    int i = 0;
    // ippsMulC_32f_I passes the same pointer as source and destination, which works because each
    // group is loaded before it is stored.
    for (; i + 8 <= len; i += 8) _mm256_storeu_ps(d + i, _mm256_mul_ps(_mm256_loadu_ps(a + i), v));
    for (; i < len; ++i) d[i] = a[i] * val;
}
void scaleSse(const Ipp32f* a, Ipp32f val, Ipp32f* d, int len) {
    const __m128 v = _mm_set1_ps(val);
    int i = 0;
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(d + i, _mm_mul_ps(_mm_loadu_ps(a + i), v));
    for (; i < len; ++i) d[i] = a[i] * val;
}
inline void scale(const Ipp32f* a, Ipp32f val, Ipp32f* d, int len) {
    if (hasAvx())
        scaleAvx(a, val, d, len);
    else
        scaleSse(a, val, d, len);
}

__attribute__((target("avx"))) void fillAvx(Ipp32f val, Ipp32f* d, int len) {
    const __m256 v = _mm256_set1_ps(val);
    int i = 0;
    for (; i + 8 <= len; i += 8) _mm256_storeu_ps(d + i, v);
    for (; i < len; ++i) d[i] = val;
}
void fillSse(Ipp32f val, Ipp32f* d, int len) {
    const __m128 v = _mm_set1_ps(val);
    int i = 0;
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(d + i, v);
    for (; i < len; ++i) d[i] = val;
}
inline void fill(Ipp32f val, Ipp32f* d, int len) {
    if (hasAvx())
        fillAvx(val, d, len);
    else
        fillSse(val, d, len);
}

// Every lane starts at the first sample, so a NaN there sticks and later NaNs
// are skipped, as in a plain loop. min(x, m) is "x < m ? x : m".
__attribute__((target("avx"))) void minMaxAvx(const Ipp32f* p, int len, Ipp32f* pMin, Ipp32f* pMax) {
    __m256 lo = _mm256_set1_ps(p[0]), hi = lo;
    int i = 1;
    // Starts at 1 because sample 0 already fills every lane.
    for (; i + 8 <= len; i += 8) {
        const __m256 x = _mm256_loadu_ps(p + i);
        // The running value must stay the second operand, since the instruction returns that one
        // when either is NaN: x = NaN with lo = 2 leaves 2. Swapped, the NaN would replace the
        // minimum.
        lo = _mm256_min_ps(x, lo);
        hi = _mm256_max_ps(x, hi);
    }
    // The aligned store below faults on an address that is not a multiple of 32.
    alignas(32) float l[8], h[8];
    _mm256_store_ps(l, lo);
    _mm256_store_ps(h, hi);
    // For len 12 the loop takes samples 1 to 8 and leaves i at 9, so reduce folds the 8 lanes and
    // then the last 3 samples.
    reduce(l, h, 8, p + i, len - i, pMin, pMax);
}
void minMaxSse(const Ipp32f* p, int len, Ipp32f* pMin, Ipp32f* pMax) {
    __m128 lo = _mm_set1_ps(p[0]), hi = lo;
    int i = 1;
    for (; i + 4 <= len; i += 4) {
        const __m128 x = _mm_loadu_ps(p + i);
        lo = _mm_min_ps(x, lo);
        hi = _mm_max_ps(x, hi);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    reduce(l, h, 4, p + i, len - i, pMin, pMax);
}
inline void minMax(const Ipp32f* p, int len, Ipp32f* pMin, Ipp32f* pMax) {
    if (hasAvx())
        minMaxAvx(p, len, pMin, pMax);
    else
        minMaxSse(p, len, pMin, pMax);
}
#else
template <Op op>
inline void binary(const Ipp32f* a, const Ipp32f* b, Ipp32f* d, int len) {
    for (int i = 0; i < len; ++i) d[i] = apply<op>(a[i], b[i]);
}
inline void scale(const Ipp32f* a, Ipp32f val, Ipp32f* d, int len) {
    for (int i = 0; i < len; ++i) d[i] = a[i] * val;
}
inline void fill(Ipp32f val, Ipp32f* d, int len) {
    for (int i = 0; i < len; ++i) d[i] = val;
}
inline void minMax(const Ipp32f* p, int len, Ipp32f* pMin, Ipp32f* pMax) {
    // Treats the first sample as a single lane for both extremes; with len 1 nothing remains to
    // compare.
    reduce(p, p, 1, p + 1, len - 1, pMin, pMax);
}
#endif
}  // namespace

// Returns uninitialised memory aligned to 64 bytes, or null when len is below 1 or allocation
// fails. The caller owns it and releases it with ippsFree.
Ipp32f* ippsMalloc_32f(int len) {
    if (len < 1) return nullptr;
    size_t bytes = static_cast<size_t>(len) * sizeof(Ipp32f);
    // Rounds up to a multiple of 64 because aligned_alloc expects a size divisible by the
    // alignment: 17 floats are 68 bytes and become 128.
    bytes = (bytes + 63) & ~static_cast<size_t>(63);
    return static_cast<Ipp32f*>(std::aligned_alloc(64, bytes));
}

void ippsFree(void* ptr) { std::free(ptr); }

IppStatus ippsZero_32f(Ipp32f* pDst, int len) {
    if (IppStatus s = check(pDst, len)) return s;
    std::memset(pDst, 0, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) {
    if (IppStatus s = check(pDst, len)) return s;
    fill(val, pDst, len);
    return ippStsNoErr;
}

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (IppStatus s = check2(pSrc, pDst, len)) return s;
    // memmove keeps the copy correct when source and destination overlap.
    std::memmove(pDst, pSrc, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    if (IppStatus s = check2(pSrc, pDst, len)) return s;
    scale(pSrc, val, pDst, len);
    return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
    if (IppStatus s = check(pSrcDst, len)) return s;
    scale(pSrcDst, val, pSrcDst, len);
    return ippStsNoErr;
}

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    binary<Op::Add>(pSrc1, pSrc2, pDst, len);
    return ippStsNoErr;
}

// Stores pSrc2[i] - pSrc1[i], so the first source is the one subtracted.
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    binary<Op::Sub>(pSrc1, pSrc2, pDst, len);
    return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    binary<Op::Mul>(pSrc1, pSrc2, pDst, len);
    return ippStsNoErr;
}

IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax) {
    if (IppStatus s = check3(pSrc, pMin, pMax, len)) return s;
    minMax(pSrc, len, pMin, pMax);
    return ippStsNoErr;
}

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax) {
    if (IppStatus s = check2(pSrc, pMax, len)) return s;
    minMax(pSrc, len, nullptr, pMax);
    return ippStsNoErr;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin) {
    if (IppStatus s = check2(pSrc, pMin, len)) return s;
    minMax(pSrc, len, pMin, nullptr);
    return ippStsNoErr;
}

namespace qor_cpu {
bool hasAvx() {
#if defined(__x86_64__) || defined(__i386__)
    // The first call probes the processor and later calls reuse the answer; initialisation of a
    // local static is thread-safe.
    static const bool yes = [] {
        // Needed in case the first call comes from a static initialiser, before the runtime has
        // filled in its processor data.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return yes;
#else
    return false;
#endif
}
}  // namespace qor_cpu
