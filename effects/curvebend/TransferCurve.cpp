/*
 * Turns control points into a table of output values. A curve gives a point for a parameter t,
 * along straight segments, one Bezier curve or a fade polygon between them, and render walks t
 * from 0 to 1 and fills the table with straight pieces between successive points. Evaluation is
 * virtual, so render takes whichever curve it is handed. addPoint and clear report to changed,
 * which marks the fade polygon stale until the next evaluation that needs it. Bezier evaluation
 * writes to scratch held in the object, so one curve must not be evaluated from two threads at
 * once.
 */
#include "effects/curvebend/TransferCurve.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "CORE/CoreCpu.h"

namespace Core::Math {

namespace {

// p + (q - p) * f, in double precision.
inline CurvePoint lerp(const CurvePoint& p, const CurvePoint& q, double f) {
    return {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
}

}  // namespace

void CBasicCurve::addPoint(float x, float y) { addPoint(CurvePoint{double(x), double(y)}); }

void CBasicCurve::addPoint(const CurvePoint& point) {
    const CurvePoint copy = point;  // the argument may live in the array
    m_points.push_back(copy);
    changed();
}

void CBasicCurve::clear() {
    m_points.clear();
    changed();
}

int CBasicCurve::size() const { return int(m_points.size()); }

void CBasicCurve::reserve(int points) { m_points.reserve(size_t(std::max(points, 0))); }

// The whole part of t * (n - 1) picks the segment and the rest the place in it: with 3 points, t =
// 0.75 gives c = 1.5, halfway from point 1 to point 2.
void CBasicCurve::evaluate(const float& t, CurvePoint& out) {
    const int n = size();
    if (n == 0) {
        out = {0.0, 0.0};
        return;
    }
    const float a = float(n - 1);
    const float c = t * a;
    // False for t of 1 or more and for a single point, which give the last point. When it holds, k
    // is at most n - 2, so point k + 1 exists.
    if (a > c) {
        const int k = std::max(int(c), 0);
        const float f = c - float(k);
        out = lerp(m_points[size_t(k)], m_points[size_t(k) + 1], double(f));
        return;
    }
    out = m_points[size_t(n) - 1];
}

CurvePoint CBasicCurve::pointAt(float t) {
    CurvePoint p{};
    evaluate(t, p);
    return p;
}

namespace {

#define TRANSFER_CURVE_AVX2 __attribute__((target("avx2")))

using Core::hasAvx2;

// dst[0 ..] set to -1 eight entries at a time while eight remain; answers
// where it stopped.
TRANSFER_CURVE_AVX2 int unsetOctets(float* dst, int n) {
    int k = 0;
    for (const __m256 unset = _mm256_set1_ps(-1.0f); k + 8 <= n; k += 8) _mm256_storeu_ps(dst + k, unset);
    return k;
}

// renderPiece's entries eight at a time from j while eight remain; answers
// the entry it stopped at.
TRANSFER_CURVE_AVX2 int renderOctets(float* dst, int a, int j, int to, float inverse, double y0, double dy) {
    const __m256 inverses = _mm256_set1_ps(inverse), zeros = _mm256_setzero_ps();
    const __m256d starts = _mm256_set1_pd(y0), rises = _mm256_set1_pd(dy);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (; j + 8 <= to; j += 8) {
        const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(j), steps)), inverses);
        // Each half is widened to double before the rise is applied, as in renderPiece's narrower
        // loops, so an entry's value does not depend on which loop made it.
        const __m256d low = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)), rises));
        const __m256d high = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)), rises));
        const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
        const __m256 old = _mm256_loadu_ps(dst + (a + j));
        const __m256 kept = _mm256_cmp_ps(old, zeros, _CMP_GE_OQ);
        _mm256_storeu_ps(dst + (a + j), _mm256_blendv_ps(v, old, kept));
    }
    return j;
}

// Entries a + from .. a + to - 1 of a piece from y0 rising by dy over e - 1
// entries; an entry written already (0 or more) keeps its value. Eight or
// four entries at a time with the same operations per entry as one at a time.
void renderPiece(float* dst, int a, int from, int to, float inverse, double y0, double dy) {
    // Each loop hands its leftover entries to the next, with j counted from the piece's start. For
    // e = 5 the inverse is 0.25, so y0 = 0 and dy = 1 give 0, 0.25, 0.5, 0.75 and 1.
    int j = hasAvx2() ? renderOctets(dst, a, from, to, inverse, y0, dy) : from;
    const __m128 inverses = _mm_set1_ps(inverse), zeros = _mm_setzero_ps();
    const __m128d starts = _mm_set1_pd(y0), rises = _mm_set1_pd(dy);
    for (; j + 4 <= to; j += 4) {
        const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(j, j + 1, j + 2, j + 3)), inverses);
        const __m128d low = _mm_add_pd(starts, _mm_mul_pd(_mm_cvtps_pd(f), rises));
        const __m128d high = _mm_add_pd(starts, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), rises));
        const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        const __m128 old = _mm_loadu_ps(dst + (a + j));
        const __m128 kept = _mm_cmpge_ps(old, zeros);
        _mm_storeu_ps(dst + (a + j), _mm_or_ps(_mm_and_ps(kept, old), _mm_andnot_ps(kept, v)));
    }
    for (; j < to; ++j) {
        const float f = float(j) * inverse;
        const float v = float(y0 + double(f) * dy);
        float& slot = dst[a + j];
        slot = slot >= 0.0f ? slot : v;
    }
}

}  // namespace

void CBasicCurve::render(CBasicCurve& curve, float* dst, int n, int steps) {
    if (!dst || n < 1) return;
    int k = hasAvx2() ? unsetOctets(dst, n) : 0;
    for (const __m128 unset = _mm_set1_ps(-1.0f); k + 4 <= n; k += 4) _mm_storeu_ps(dst + k, unset);
    std::fill(dst + k, dst + n, -1.0f);
    CurvePoint p = curve.pointAt(0.0f);
    const float step = 1.0f / float(steps);
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) * step;
        CurvePoint q{};
        curve.evaluate(t, q);
        // A piece owns the entries from a up to but not including b, where the next one starts:
        // with n = 64, x from 0.25 to 0.5 gives a = 16, b = 32 and entries 16 to 31.
        const int a = int(p.x * double(n));
        const int b = int(double(n) * q.x);
        const int e = b - a;
        // A piece within one entry, or running back to a smaller x, sets at most entry a. This
        // also keeps e - 1 above 0 for the division below.
        if (e <= 1) {
            if (a >= 0 && a < n && dst[a] < 0.0f) dst[a] = float(q.y);
        } else {
            const float inverse = 1.0f / float(e - 1);
            // The piece's entries inside dst; an entry written already keeps its value.
            const int from = int(std::clamp(-(long long)a, 0LL, (long long)e));
            // A piece starting at a = -3 has from = 3 and skips what lies before dst; one starting
            // past the end has to equal to from and writes nothing.
            const int to = int(std::clamp((long long)n - a, (long long)from, (long long)e));
            renderPiece(dst, a, from, to, inverse, p.y, q.y - p.y);
        }
        p = q;
    }
}

CurvePoint CBezierCurve::deCasteljau(const CurvePoint* points, int count, std::vector<CurvePoint>& scratch, float t) {
    if (int(scratch.size()) < count) scratch.resize(size_t(count) + 10);
    CurvePoint* s = scratch.data();
    std::copy(points, points + count, s);
    const double f = t;
    // Two levels per pass: each point of the second is made as soon as the two
    // of the first it needs exist. The same operations as level by level.
    int m = count;
    // A pass turns m points into m - 2, in place: s[j - 1] is written only after s[j + 1] has been
    // read. Four points leave two for the last lerp, an odd count ends on one.
    for (; m >= 3; m -= 2) {
        CurvePoint a = s[0];
        CurvePoint next = s[1];
        CurvePoint b = lerp(a, next, f);
        for (int j = 1; j + 1 < m; ++j) {
            a = next;
            next = s[j + 1];
            const CurvePoint c = lerp(a, next, f);
            s[j - 1] = lerp(b, c, f);
            b = c;
        }
    }
    if (m == 2) s[0] = lerp(s[0], s[1], f);
    return s[0];
}

void CBezierCurve::evaluate(const float& t, CurvePoint& out) {
    const int n = size();
    if (n == 0) {
        out = {0.0, 0.0};
        return;
    }
    m_dirty = false;
    out = deCasteljau(m_points.data(), n, m_scratch, t);
}

// The root is what evaluate and buildFadePolygon work with: 0.25 is kept as 0.5, where the blend
// towards the Bezier curve begins.
void CBezierCurveLinFade::setSmoothness(float value) { m_smoothness = std::sqrt(value); }

void CBezierCurveLinFade::reserveFor(int points) {
    points = std::max(points, 0);
    // Ten extra points for each segment: 3 points need 3 + 10 * 2 = 23.
    const size_t fade = size_t(points) + 10u * size_t(std::max(points - 1, 0));
    reserve(points);
    if (m_scratch.size() < size_t(points) + 10) m_scratch.resize(size_t(points) + 10);
    m_fade.reserve(fade);
    if (m_fadeScratch.size() < fade + 10) m_fadeScratch.resize(fade + 10);
}

void CBezierCurveLinFade::buildFadePolygon() {
    // With w at most 0.5 the farthest fraction is 0.4, so the points set from p never pass those
    // set from q, which begin at 0.6.
    const float w = std::min(m_smoothness, 0.5f);
    m_fade.clear();
    const int n = size();
    const float near[5] = {0.0625f * w, 0.125f * w, 0.25f * w, 0.5f * w, 0.8f * w};
    for (int m = 0; m < n; ++m) {
        const CurvePoint& p = m_points[size_t(m)];
        m_fade.push_back(p);
        if (m + 1 >= n) continue;
        const CurvePoint& q = m_points[size_t(m) + 1];
        for (float f : near) m_fade.push_back(lerp(p, q, double(f)));
        for (int k = 4; k >= 0; --k) m_fade.push_back(lerp(p, q, double(1.0f - near[k])));
    }
}

void CBezierCurveLinFade::evaluateFadePolygon(const float& t, CurvePoint& out) {
    if (size() == 0) {
        out = {0.0, 0.0};
        return;
    }
    if (m_fadeDirty) buildFadePolygon();
    m_fadeDirty = false;
    out = deCasteljau(m_fade.data(), int(m_fade.size()), m_fadeScratch, t);
}

void CBezierCurveLinFade::evaluate(const float& t, CurvePoint& out) {
    const double a = m_smoothness;
    if (a <= 0.0) {
        CBasicCurve::evaluate(t, out);  // the polyline exactly, without the fade's cost
        return;
    }
    CurvePoint fade{};
    evaluateFadePolygon(t, fade);
    if (a <= 0.1) {
        CurvePoint line{};
        CBasicCurve::evaluate(t, line);
        // The weight grows from 0 to 1 across this range, so the curve reaches the fade polygon's
        // without a jump; a = 0.05 is half of each.
        out = lerp(line, fade, 10.0 * a);
    } else if (a < 0.5) {
        out = fade;
    } else {
        CurvePoint bezier{};
        CBezierCurve::evaluate(t, bezier);
        // Zero at a = 0.5, which joins the branch above; a = 0.75 gives g = 0.5 and a quarter of
        // the Bezier curve, a = 1 all of it.
        const double g = (a - 0.5) * 2.0;
        out = lerp(fade, bezier, g * g);
    }
}

}  // namespace Core::Math
