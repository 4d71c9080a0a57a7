/*
 * Blends a row of premultiplied BGRA pixels onto another, either source-over or additive.
 * blendRowOver and blendRowPlus first hand the row to blendSteps, which does what it can in groups
 * of eight and then four, and finish the rest with overPixel or plusPixel. The same arithmetic is
 * therefore written for single pixels, for SSE2 and for AVX2, and a change to one must be made in
 * the others, or the result would depend on a pixel's place in the row. Nothing is kept between
 * calls.
 */
#include "velum/canvas/CanvasRowBlend.h"

#include <cstring>

#include "CORE/CoreCpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELUM_ROW_BLEND_AVX2 1
#endif

namespace velum_canvas {

namespace {

void overPixel(uint8_t* d, const uint8_t* s, unsigned cover) {
    if (s[3] == 0) return;
    const unsigned a = multiplyBytes(s[3], cover);
    // With d 200, s 100, source alpha 128 and cover 255 this gives 200 + 100 - 100 = 200. A source
    // colour above its alpha can push the sum past 255, and the cast then wraps it.
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(d[c] + multiplyBytes(s[c], cover) - multiplyBytes(d[c], a));
}

void plusPixel(uint8_t* d, const uint8_t* s, unsigned cover) {
    if (s[3] == 0) return;
    unsigned a = d[3] + multiplyBytes(s[3], cover);
    if (a > 255) a = 255;
    // Colours are held to the new alpha so that the pixel stays premultiplied: 50 + 30 with a new
    // alpha of 60 gives 60.
    for (int c = 0; c < 3; ++c) {
        const unsigned v = d[c] + multiplyBytes(s[c], cover);
        d[c] = uint8_t(v < a ? v : a);
    }
    d[3] = uint8_t(a);
}

#if defined(__SSE2__)

// The rounded products of 16-bit lanes holding bytes.
inline __m128i multiplyLanes(__m128i a, __m128i b) {
    // Products reach 65025 and the largest sum with the rounding terms is 65407, so unsigned
    // 16-bit lanes do not overflow.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(t, 8), t), 8);
}

// Each pixel's alpha lane copied to its four lanes.
inline __m128i alphaLanes(__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

inline __m128i overLanes(__m128i d, __m128i s, __m128i cover) {
    const __m128i q = multiplyLanes(s, cover);
    const __m128i sum = _mm_sub_epi16(_mm_add_epi16(d, q), multiplyLanes(d, alphaLanes(q)));
    // Wraps as overPixel's cast does; without the mask the later pack would clamp to 255 instead.
    return _mm_and_si128(sum, _mm_set1_epi16(0xFF));
}

inline __m128i plusLanes(__m128i d, __m128i s, __m128i cover) {
    const __m128i sum = _mm_add_epi16(d, multiplyLanes(s, cover));
    // Sums are at most 510, so a signed minimum gives the right answer.
    const __m128i a = _mm_min_epi16(alphaLanes(sum), _mm_set1_epi16(255));
    return _mm_min_epi16(sum, a);
}

// Four pixels at a time; pixels of source alpha 0 keep their destination.
template <__m128i (*Lanes)(__m128i, __m128i, __m128i), bool kOver>
unsigned blendQuads(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i coverLanes = _mm_set1_epi16(short(cover));
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    unsigned i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i alpha = _mm_and_si128(s, alphaBytes);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        // An opaque source at full cover simply replaces the destination, since the product of d
        // and 255 is d again and cancels it. Plus adds to the destination, so it cannot take this
        // shortcut.
        if (kOver && cover == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
        const __m128i lo = Lanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), coverLanes);
        const __m128i hi = Lanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), coverLanes);
        const __m128i blended = _mm_packus_epi16(lo, hi);
        // Where the source alpha is 0 the old pixel is put back, matching the early return of the
        // single-pixel functions.
        const __m128i out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
    }
    return i;
}

#endif

#if defined(VELUM_ROW_BLEND_AVX2)

// The same as blendQuads, eight pixels at a time.
#define VELUM_AVX2 __attribute__((target("avx2")))

VELUM_AVX2 inline __m256i multiplyLanes8(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(t, 8), t), 8);
}

VELUM_AVX2 inline __m256i alphaLanes8(__m256i v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Compiled for AVX2 whatever the rest of the build targets, so it may run only after hasAvx2 has
// returned true.
template <bool kOver>
VELUM_AVX2 unsigned blendOctets(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i coverLanes = _mm256_set1_epi16(short(cover));
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xFF000000u));
    auto lanes = [&](__m256i d, __m256i s) VELUM_AVX2 {
        const __m256i q = multiplyLanes8(s, coverLanes);
        if (kOver) {
            const __m256i sum = _mm256_sub_epi16(_mm256_add_epi16(d, q), multiplyLanes8(d, alphaLanes8(q)));
            return _mm256_and_si256(sum, _mm256_set1_epi16(0xFF));
        }
        const __m256i sum = _mm256_add_epi16(d, q);
        return _mm256_min_epi16(sum, _mm256_min_epi16(alphaLanes8(sum), _mm256_set1_epi16(255)));
    };
    unsigned i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        const __m256i alpha = _mm256_and_si256(s, alphaBytes);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        // All 32 mask bits set read as -1 in a signed int.
        if (_mm256_movemask_epi8(clear) == -1) continue;
        if (kOver && cover == 255 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaBytes)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
        // Unpacking and packing both work within 128-bit halves, so the pixels come back in order.
        const __m256i lo = lanes(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i hi = lanes(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        const __m256i blended = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_blendv_epi8(blended, d, clear));
    }
    return i;
}

using Core::hasAvx2;

#endif

// Pixels from the start the wide steps did; the rest go one at a time.
template <bool kOver>
unsigned blendSteps(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover, BlendStep step) {
    unsigned done = 0;
    if (step == BlendStep::kOne) return done;
#if defined(VELUM_ROW_BLEND_AVX2)
    if (step == BlendStep::kWidest && hasAvx2()) done = blendOctets<kOver>(dst, src, len, cover);
#endif
#if defined(__SSE2__)
    // Takes up where the octets stopped: of 15 pixels 8 go there, 4 go here and 3 are left to the
    // caller.
    done += blendQuads < kOver ? overLanes : plusLanes, kOver > (dst + 4 * done, src + 4 * done, len - done, cover);
#endif
    return done;
}

}  // namespace

// dst and src must not partly overlap, since a wide step reads several source pixels before it
// writes; RowBlendPixfmt checks this before calling. cover runs from 0 to 255.
void blendRowOver(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover, BlendStep step) {
    for (unsigned i = blendSteps<true>(dst, src, len, cover, step); i < len; ++i)
        overPixel(dst + 4 * i, src + 4 * i, cover);
}

void blendRowPlus(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover, BlendStep step) {
    // More than a saving: with cover 0 plusPixel would still lower a colour that exceeds its
    // pixel's alpha, turning 90 at alpha 80 into 80.
    if (cover == 0) return;
    for (unsigned i = blendSteps<false>(dst, src, len, cover, step); i < len; ++i)
        plusPixel(dst + 4 * i, src + 4 * i, cover);
}

}  // namespace velum_canvas
