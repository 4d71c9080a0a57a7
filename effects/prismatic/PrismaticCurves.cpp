// The equaliser itself: the four curves shaped by their cut-offs, slope and
// sweep, mixed by the morph weights and applied to every FFT frame; the
// curve store and the edits the editor makes to it.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include <emmintrin.h>

#include "CORE/CoreTrace.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "effects/shared/libFXFFTEffect.h"

namespace Prismatic {

namespace {

// -200 dB: free-hand or node gains are lifted to it before the cut-off shapes multiply them.
constexpr float kFloor = 1e-10f;

// The share of the remaining way the sweep covers in one pass of prepareCurve(): with 1024 bins a
// distance of 1 shrinks to 0.84, then to about 0.71. Bin counts not listed, small ones included,
// take 0.2.
float smoothingFor(int32_t bins) {
    switch (bins) {
    case 128: return 0.01f;
    case 256: return 0.04f;
    case 512: return 0.08f;
    case 1024: return 0.16f;
    default: return 0.2f;
    }
}

// A modulation sum as it moves a cut-off: squared, keeping its sign's side.
float shapeModulation(float m) { return m < 0.0f ? (1.0f + m) * (1.0f + m) - 1.0f : m * m; }

// A positive sum moves the cut-off towards 22050 Hz, a negative one towards 0. At 11025 Hz a sum
// of 0.5 becomes 0.25 and gives 13781.25 Hz; -0.5 becomes -0.75 and gives 2756.25 Hz.
float modulatedCutoff(float hz, float sum) {
    const float m = shapeModulation(sum);
    const float u = hz / 22050.0f;
    return (m > 0.0f ? u + m * (1.0f - u) : u + m * u) * 22050.0f;
}

// The cut-off edges, 10^(-2.4 (1 - a x / (b x + 1))) from -48 dB at x = 0 to
// 0 dB at x = 1, tabled once for the high-pass (a = 11, b = 10) and the
// low-pass (a = 1.5, b = 0.5) and read between entries.
constexpr int32_t kEdgeSteps = 4096;

// One entry past x = 1 is kept because edgeGain() reads table[i + 1] even at i = 4096; x is capped
// there, so that entry repeats the last.
struct EdgeTables {
    float highPass[kEdgeSteps + 2];
    float lowPass[kEdgeSteps + 2];
    EdgeTables() {
        for (int32_t i = 0; i <= kEdgeSteps + 1; ++i) {
            const double x = std::min(double(i) / kEdgeSteps, 1.0);
            highPass[i] = exactEdge(x, 11.0, 10.0);
            lowPass[i] = exactEdge(x, 1.5, 0.5);
        }
    }
    static float exactEdge(double x, double a, double b) {
        const double gain = std::pow(10.0, -2.4 * (1.0 - a * x / (b * x + 1.0)));
        return gain < 1e-9 ? 0.0f : float(gain);
    }
};

const EdgeTables kEdges;

// x in 0..1.
float edgeGain(const float* table, double x) {
    const double p = x * kEdgeSteps;
    const int32_t i = int32_t(p);
    const float f = float(p - double(i));
    return table[i] + (table[i + 1] - table[i]) * f;
}

double unitRandom() { return double(libFX::lfoRandom()) / 32767.0; }

void fillPairs(float* pairs, int32_t count, float value) { std::fill(pairs, pairs + 2 * count, value); }

}  // namespace

void CFXPrismatic1::frameCallback(libFX::FFTFrame* frame, void* user) {
    static_cast<CFXPrismatic1*>(user)->processFrame(frame);
}

void CFXPrismatic1::processFrame(libFX::FFTFrame* frame) {
    // A frame larger than the store was sized for goes by with its spectra untouched.
    if (!frame || !m_store || m_store->binCount < frame->fftSize / 2) return;
    prepareHeldCurves(frame);
}

// Takes m_lock for callers that do not hold it; processFrame() goes straight to
// prepareHeldCurves() and so relies on its caller holding the lock.
void CFXPrismatic1::prepareCurves() {
    CScopedLock guard(&m_lock);
    prepareHeldCurves();
}

// Mixing comes last because it needs both the final gains and the weights. With no frame the mixed
// curve is still refreshed, and no spectrum is touched.
void CFXPrismatic1::prepareHeldCurves(libFX::FFTFrame* frame) {
    if (!m_store) return;
    for (int32_t c = 0; c < kCurveCount; ++c) prepareCurve(c);
    computeMorphWeights();
    mixCurves(frame);
}

// Turns one curve's stored gains into its final gains: cut-off shapes are rebuilt if their inputs
// moved, the sweep is smoothed one step, the stored gains are filtered into s.filtered, and that
// is warped by the sweep. The caller holds m_lock.
void CFXPrismatic1::prepareCurve(int32_t curve) {
    CurveStore& store = *m_store;
    CurveState& s = m_curves[curve];
    // At most 4096, which leaves room for the extra entry written at index n.
    const int32_t n = std::clamp(store.binCount, int32_t(1), kCurvePairs - 2);
    const float* source = editMode(curve) == kEditNodes ? store.nodeCurves[curve] : store.freeCurves[curve];

    // The flag is cleared before anything is read, so a change that arrives during this pass is
    // met by the next one.
    const bool rebuild = s.changed.exchange(false);
    const float lpSum = s.sums[kTargetLPF], hpSum = s.sums[kTargetHPF];
    // Written as !(a == b) so that a NaN sum counts as moved.
    if (rebuild || !(lpSum == s.rememberedLPF)) buildShape(curve, false);
    if (rebuild || !(hpSum == s.rememberedHPF)) buildShape(curve, true);
    s.rememberedLPF = lpSum;
    s.rememberedHPF = hpSum;

    // The sweep first: it reads nothing the cut-off stage writes.
    const float k = smoothingFor(n);
    const float target = s.sweepTarget;
    if (std::fabs(target - s.smoothedSweep) < 0.00001f) {
        s.smoothedSweep = target;
        s.sweepMoving = false;
    } else {
        s.smoothedSweep = float(double(s.smoothedSweep) + double(k * (target - s.smoothedSweep)) + 1e-19);
    }
    float h = (s.smoothedSweep + 1.0f) * 0.5f;
    const float sweepSum = s.sums[kTargetSweep];
    // Modulation moves h within 0..1 by a share of the room left on its side. A sweep resting at 0
    // with a sum of 0.5 gives h = 0.75, g = 0.5, t = -5 and a factor of 1/6; a sum of -0.5 gives
    // the inverse, 6.
    h = sweepSum > 0.0f ? h + (1.0f - h) * sweepSum : h + sweepSum * h;
    const float g = 2.0f * h - 1.0f;
    const float t = -10.0f * g;
    const float factor = t > 0.0f ? t + 1.0f : 1.0f / (1.0f - t);
    s.sweepFactor = factor;
    const bool warp = !(g == 0.0f && std::isfinite(factor));

    // The cut-off stage writes the filtered curve itself, which the sweep then
    // reads; a curve without sweep takes it as its gains in the same pass.
    float* f = s.filtered;
    float* gains = s.finalGains;
    int32_t moved = 0;
    auto take = [&](int32_t b, float v) {
        moved |= std::fabs(gains[b] - v) > 0.00001f ? 1 : 0;
        gains[b] = v;
    };
    // How many gains the filter pass has already taken; the loop after the warp does the rest.
    // With slope and no warp, only the entry at n remains for it.
    int32_t taken = 0;
    if (s.slopeActive) {
        const float* lp = s.lpShape;
        const float* hp = s.hpShape;
        const __m128 floor = _mm_set1_ps(kFloor), apart = _mm_set1_ps(0.00001f);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 any = _mm_setzero_ps();
        int32_t b = 0;
        for (; b + 4 <= n; b += 4) {
            const __m128 pairs =
                _mm_shuffle_ps(_mm_loadu_ps(source + 2 * b), _mm_loadu_ps(source + 2 * b + 4), _MM_SHUFFLE(2, 0, 2, 0));
            // max(floor, x) is x where x is not below the floor, as std::max(x, floor).
            const __m128 v =
                _mm_mul_ps(_mm_mul_ps(_mm_max_ps(floor, pairs), _mm_loadu_ps(lp + b)), _mm_loadu_ps(hp + b));
            _mm_storeu_ps(f + b, v);
            if (!warp) {
                const __m128 old = _mm_loadu_ps(gains + b);
                any = _mm_or_ps(any, _mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(old, v), magnitude), apart));
                _mm_storeu_ps(gains + b, v);
            }
        }
        moved = _mm_movemask_ps(any) != 0 ? 1 : 0;
        for (; b < n; ++b) {
            f[b] = std::max(source[2 * b], kFloor) * lp[b] * hp[b];
            if (!warp) take(b, f[b]);
        }
        if (!warp) taken = n;
    } else {
        const int32_t low = std::clamp(s.hpBin, int32_t(0), n);
        // Without slope the cut is hard: bins hpBin..lpBin pass. Holding high to at least low
        // keeps crossed cut-offs from giving a negative range: hpBin 10 with lpBin 3 yields high =
        // 10 and an empty pass band.
        const int32_t high = std::clamp(s.lpBin + 1, low, n);
        std::fill(f, f + low, 0.0f);
        for (int32_t b = low; b < high; ++b) f[b] = std::max(source[2 * b], kFloor);
        std::fill(f + high, f + n, 0.0f);
    }
    // The entry past the last bin repeats it; the warp and the mix read up to index n.
    f[n] = f[n - 1];

    const float* w = f;
    if (warp) {
        // m_warped is shared by the four curves, so its content has to be taken into gains before
        // the next curve is prepared.
        warpCurve(factor, f, m_warped, n + 1);
        w = m_warped;
    }
    for (int32_t b = taken; b <= n; ++b) take(b, w[b]);
    if (moved) s.changed = true;
}

// Takes the lock that buildShape() expects and flags the curve, so the next pass rebuilds both of
// its shapes.
void CFXPrismatic1::buildFilterShape(int32_t curve, bool highPass) {
    if (curve < 0 || curve >= kCurveCount) return;
    CScopedLock guard(&m_lock);
    buildShape(curve, highPass);
    m_curves[curve].changed = true;
}

// Compares bits, not values: a NaN matches itself, while 0 and -0 differ, which costs no more than
// a rebuild.
bool ShapeInputs::same(const ShapeInputs& o) const {
    return bins == o.bins && std::bit_cast<uint32_t>(cutoff) == std::bit_cast<uint32_t>(o.cutoff) &&
           std::bit_cast<uint32_t>(slope) == std::bit_cast<uint32_t>(o.slope) &&
           std::bit_cast<uint32_t>(width) == std::bit_cast<uint32_t>(o.width);
}

// Both cut-off bins are refreshed whichever shape is asked for, because the hard cut in
// prepareCurve() reads them even when no slope is set. The caller holds m_lock.
void CFXPrismatic1::buildShape(int32_t curve, bool highPass) {
    CurveState& s = m_curves[curve];
    const float width = getBinWidth();
    const int32_t n = m_store ? m_store->binCount : getFFTSize() / 2;
    const float lpCut = modulatedCutoff(s.lpFrequency, s.sums[kTargetLPF]);
    const float hpCut = modulatedCutoff(s.hpFrequency, s.sums[kTargetHPF]);
    // Bins past n are never read: the fills stop there.
    const int32_t used = std::min(n + 2, kShapeTableSize);
    // Positions past the tables (a low host rate) are held to them.
    auto toBin = [n](double position) { return position > 0.0 ? int32_t(std::min(position, double(n))) : 0; };
    const double h = double(hpCut) / double(width);
    s.lpBin = toBin(double(lpCut) / double(width));
    s.hpBin = toBin(h);
    const float slope = s.slope;
    s.slopeActive = slope > 0.000001f ? 1 : 0;
    const double steep = 6.0 * double(slope) + 1.0;

    // A table another curve built from the same inputs is this one's shape too.
    const ShapeInputs inputs{highPass ? hpCut : lpCut, slope, width, n};
    (highPass ? s.hpBuilt : s.lpBuilt) = inputs;
    for (const CurveState& other : m_curves) {
        if (&other == &s || !inputs.same(highPass ? other.hpBuilt : other.lpBuilt)) continue;
        const float* from = highPass ? other.hpShape : other.lpShape;
        std::copy(from, from + used, highPass ? s.hpShape : s.lpShape);
        return;
    }

    // Each entry is written once: the pass band 1, the edge, the stop band 0.
    if (highPass) {
        float* shape = s.hpShape;
        if (!(hpCut > 0.0f)) {
            std::fill(shape, shape + used, 1.0f);
            return;
        }
        // The edge rises from h / steep to h. With h = 40 bins and steep = 4 it covers entries 10
        // to 39: entry 10 has u = 1 and the -48 dB end of the table, entry 39 has u = 1/30, and
        // full gain starts at 40.
        const double a = h / steep;
        const double w = h - a;
        const int32_t first = int32_t(std::min(std::floor(a), double(used)));
        const int32_t end = int32_t(std::min(std::ceil(h), double(used)));
        std::fill(shape, shape + first, 0.0f);
        const double top = std::ceil(w), step = w > 0.0 ? 1.0 / w : 0.0;
        for (int32_t i = first; i < end; ++i) {
            const double u = std::clamp((top - double(i - first)) * step, 0.0, 1.0);
            shape[i] = edgeGain(kEdges.highPass, 1.0 - u);
        }
        std::fill(shape + end, shape + used, 1.0f);
        return;
    }
    float* shape = s.lpShape;
    if (!(lpCut < 22050.0f)) {
        std::fill(shape, shape + used, 1.0f);
        return;
    }
    const double l = std::max(double(lpCut) / double(width), 0.0);
    // Mirror of the high-pass: with l = 10 and steep = 4 the edge ends at e = 40. Entries 0 to 10
    // are 1, entry 11 starts the edge at u = 0, still full gain, entry 40 has u = 29/30, and zeros
    // begin at 41.
    const double e = l * steep;
    const double w = e - l;
    // The edge sits one entry above its bins: entries start + 1 .. end.
    const int32_t start = int32_t(std::min(std::floor(l), double(n)));
    const int32_t end = int32_t(std::min({std::ceil(e), double(n), double(kShapeTableSize - 1)}));
    const int32_t edgeFrom = std::min(start + 1, used);
    const int32_t edgeTo = std::max(edgeFrom, end + 1);
    // The stop band runs from ceil(e) + 1 through n.
    int32_t stopFrom = used, stopTo = used;
    const double stop = std::ceil(e) + 1.0;
    // If the edge runs past bin n there is no stop band: both limits stay at used and the last two
    // fills are empty.
    if (stop <= double(n)) {
        stopFrom = int32_t(stop);
        stopTo = std::min(n + 1, kShapeTableSize);
    }
    std::fill(shape, shape + edgeFrom, 1.0f);
    const double step = w > 0.0 ? 1.0 / w : 0.0;
    for (int32_t i = start; i < end; ++i) {
        const double u = std::clamp(double(i - start) * step, 0.0, 1.0);
        shape[i + 1] = edgeGain(kEdges.lowPass, 1.0 - u);
    }
    std::fill(shape + edgeTo, shape + stopFrom, 1.0f);
    std::fill(shape + stopFrom, shape + stopTo, 0.0f);
    std::fill(shape + stopTo, shape + used, 1.0f);
}

void CFXPrismatic1::computeMorphWeights() {
    float w[kCurveCount] = {};
    if (!isMorphActive()) {
        const int32_t mode = getEQMode();
        // With morph off the chosen curve is applied alone; an index outside 0..3 leaves every
        // weight at 0.
        if (mode >= 0 && mode < kCurveCount) w[mode] = 1.0f;
    } else {
        const bool lfo = m_morphLFOEnabled;
        const float x0 = (lfo ? float(m_morphOutX) : float(m_morphX)) - 0.5f;
        const float y0 = (lfo ? float(m_morphOutY) : float(m_morphY)) - 0.5f;
        const float mx = m_globalSums[kTargetMorphX], my = m_globalSums[kTargetMorphY];
        const float mr = m_globalSums[kTargetMorphRotate];
        const float x1 = mx > 0.0f ? x0 + mx * (1.0f - x0) : x0 + mx * x0;
        const float y1 = my > 0.0f ? y0 + my * (1.0f - y0) : y0 + my * y0;
        const float r = m_morphRotate;
        const float rotation = mr > 0.0f ? r + mr * (1.0f - r) : r + mr * r;
        const float angle = 2.0f * float(M_PI) * (1.0f - rotation);
        const float c = std::cos(angle), sn = std::sin(angle);
        const float x = x1 * c - y1 * sn + 0.5f;
        const float y = x1 * sn + y1 * c + 0.5f;
        // Bilinear weights, with curves 0, 1, 2 and 3 at the corners (0,0), (0,1), (1,1) and
        // (1,0). At x = 0.25, y = 0.5 they are 0.375, 0.375, 0.125 and 0.125.
        w[0] = (1.0f - x) * (1.0f - y);
        w[1] = (1.0f - x) * y;
        w[2] = x * y;
        w[3] = x * (1.0f - y);
        // Rotation can carry a point outside the square: at x = 1.2, y = 0.5 the raw weights are
        // -0.1, -0.1, 0.6 and 0.6, and the clamp leaves 0, 0, 0.6 and 0.6, which add up to more
        // than 1. A NaN becomes 0.
        for (float& v : w) v = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    }
    for (int32_t i = 0; i < kCurveCount; ++i) m_weights[i] = w[i];
}

void CFXPrismatic1::mixCurves(libFX::FFTFrame* frame) {
    const int32_t n = std::clamp(m_store->binCount, int32_t(1), kCurvePairs - 2);
    const float w0 = m_weights[0], w1 = m_weights[1], w2 = m_weights[2], w3 = m_weights[3];
    const float *g0 = m_curves[0].finalGains, *g1 = m_curves[1].finalGains, *g2 = m_curves[2].finalGains,
                *g3 = m_curves[3].finalGains;
    float* mixed = m_store->mixed;
    // A frame's spectra take each gain as it is mixed: the pairs of bins below
    // its size, both values of a pair.
    float* left = frame ? frame->spectra[0] : nullptr;
    float* right = frame ? frame->spectra[1] : nullptr;
    const int32_t scaled = frame ? std::min(frame->fftSize, 2 * kCurvePairs) / 2 : 0;
    int32_t b = 0;
    // The vector loop multiplies the spectra without a test, so it runs only when the frame has
    // every bin below n. Without a frame scaled is 0 and the null spectra are not reached.
    if (scaled >= n) {
        const __m128 v0 = _mm_set1_ps(w0), v1 = _mm_set1_ps(w1), v2 = _mm_set1_ps(w2), v3 = _mm_set1_ps(w3);
        for (; b + 4 <= n; b += 4) {
            const __m128 g = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, _mm_loadu_ps(g0 + b)), _mm_mul_ps(v1, _mm_loadu_ps(g1 + b))),
                           _mm_mul_ps(v2, _mm_loadu_ps(g2 + b))),
                _mm_mul_ps(v3, _mm_loadu_ps(g3 + b)));
            const __m128 low = _mm_unpacklo_ps(g, g), high = _mm_unpackhi_ps(g, g);
            _mm_storeu_ps(mixed + 2 * b, low);
            _mm_storeu_ps(mixed + 2 * b + 4, high);
            for (float* spectrum : {left, right}) {
                float* at = spectrum + 2 * b;
                _mm_storeu_ps(at, _mm_mul_ps(_mm_loadu_ps(at), low));
                _mm_storeu_ps(at + 4, _mm_mul_ps(_mm_loadu_ps(at + 4), high));
            }
        }
    }
    // Runs through n, one past the last bin, so that mixed gets its extra pair; the test against
    // scaled keeps the spectra out of it.
    for (; b <= n; ++b) {
        const float g = w0 * g0[b] + w1 * g1[b] + w2 * g2[b] + w3 * g3[b];
        mixed[2 * b] = mixed[2 * b + 1] = g;
        if (b < scaled) {
            left[2 * b] *= g;
            left[2 * b + 1] *= g;
            right[2 * b] *= g;
            right[2 * b + 1] *= g;
        }
    }
}

void CFXPrismatic1::resizeCurveStore() {
    const int32_t size = m_engineSize;
    if (size <= 0) return;
    const int32_t n = size / 2;
    if (!m_store) {
        // The memory comes uninitialised, so each member is set below before the swap makes the
        // store visible. On failure m_store stays null, which prepareHeldCurves() and the edits
        // test for.
        std::unique_ptr<CurveStore> fresh(new (std::nothrow) CurveStore);
        if (!fresh) {
            Core::trace("Prismatic", "no memory for the curve store");
            return;
        }
        fresh->binCount = n;
        fresh->first = 0.0f;
        fresh->second = float(n) * 0.2f / 2048.0f;
        for (int32_t c = 0; c < kCurveCount; ++c) {
            fillPairs(fresh->freeCurves[c], kCurvePairs, 1.0f);
            fillPairs(fresh->nodeCurves[c], kCurvePairs, 1.0f);
        }
        fillPairs(fresh->mixed, kCurvePairs, 1.0f);
        CScopedLock guard(&m_lock);
        m_store.swap(fresh);
        return;
    }
    CScopedLock guard(&m_lock);
    const int32_t old = m_store->binCount;
    if (old == n) return;
    // In place, so that readers without the lock never meet freed memory.
    auto resample = [&](float* pairs) {
        std::copy(pairs, pairs + 2 * kCurvePairs, m_resampleScratch);
        resampleSpectrum(m_resampleScratch, old, pairs, n);
    };
    for (int32_t c = 0; c < kCurveCount; ++c) {
        resample(m_store->freeCurves[c]);
        resample(m_store->nodeCurves[c]);
    }
    resample(m_store->mixed);
    // Set under the same lock as the arrays, so that a holder of the lock sees gains and count
    // that match.
    m_store->binCount = n;
    m_store->second = float(n) * 0.2f / 2048.0f;
}

// Points at the live array, which the next pass overwrites; copyAppliedCurve() gives a steady
// copy.
const float* CFXPrismatic1::getAppliedCurve(int curve) {
    return curve >= 0 && curve < kCurveCount ? m_curves[curve].filtered : nullptr;
}

bool CFXPrismatic1::copyAppliedCurve(int curve, float* destination) {
    if (curve < 0 || curve >= kCurveCount || !destination) return false;
    // A block holds the lock throughout: the GUI keeps its last copy rather than wait.
    const CScopedTryLock guard(m_lock);
    if (!guard.owns()) return false;
    std::copy(m_curves[curve].filtered, m_curves[curve].filtered + kCurvePairs, destination);
    return true;
}

int CFXPrismatic1::copyStoredGains(int curve, bool nodes, float* destination, int capacity) {
    const CScopedTryLock guard(m_lock);
    // 0 also means that the lock was busy, not just that there is no store or no valid curve.
    return guard.owns() ? ICurveEditHost::copyStoredGains(curve, nodes, destination, capacity) : 0;
}

CNodeEQCurve* CFXPrismatic1::getNodeCurve(int curve) {
    return curve >= 0 && curve < kCurveCount ? &m_nodes[curve] : nullptr;
}

float CFXPrismatic1::getSweepFactor(int curve) {
    return curve >= 0 && curve < kCurveCount ? float(m_curves[curve].sweepFactor) : 1.0f;
}

void CFXPrismatic1::setFreeCurve(int curve, const float* values, int count) {
    if (curve < 0 || curve >= kCurveCount || !values) return;
    CScopedLock guard(&m_lock);
    if (!m_store || count != m_store->binCount) return;
    float* pairs = m_store->freeCurves[curve];
    // Reads values[count] too, so the caller has to supply count + 1 floats.
    for (int b = 0; b <= count; ++b) pairs[2 * b] = pairs[2 * b + 1] = values[b];
    m_curves[curve].changed = true;
}

// Leaves changed alone and does not check the index, both of which renderNodeCurve() adds.
// Rendering happens before storeNodeCurve() takes m_lock, so the lock is held only for the copy.
void CFXPrismatic1::renderNodeCurveUnflagged(int curve) {
    m_nodes[curve].renderCurve(getBinWidth(), getFFTSize());
    storeNodeCurve(curve);
}

void CFXPrismatic1::storeNodeCurve(int curve) {
    const int32_t size = m_nodes[curve].getCurveSize();
    CScopedLock guard(&m_lock);
    if (!m_store) return;
    float* pairs = m_store->nodeCurves[curve];
    const int32_t n = std::min(size / 2, m_store->binCount);
    m_nodes[curve].copyCurveAsComplexGains(pairs, 2 * n);
    pairs[2 * n] = pairs[2 * n + 1] = n > 0 ? pairs[2 * n - 2] : 1.0f;
}

void CFXPrismatic1::renderNodeCurve(int curve) {
    if (curve < 0 || curve >= kCurveCount) return;
    renderNodeCurveUnflagged(curve);
    m_curves[curve].changed = true;
}

void CFXPrismatic1::fillCurveArrays(int curve) {
    CScopedLock guard(&m_lock);
    if (!m_store) return;
    const int32_t n = m_store->binCount;
    fillPairs(m_store->mixed, n, 1.0f);
    fillPairs(m_store->freeCurves[curve], n, 1.0f);
    fillPairs(m_store->nodeCurves[curve], n, 1.0f);
}

void CFXPrismatic1::resetCurve(int curve) {
    if (curve < 0 || curve >= kCurveCount) return;
    if (editMode(curve) != kEditFree) {
        m_nodes[curve].setDefaultNodes();
        renderNodeCurve(curve);
        return;
    }
    fillCurveArrays(curve);
    m_curves[curve].changed = true;
}

// Does not flag the curve as changed, unlike resetCurve().
void CFXPrismatic1::resetCurveArrays(int curve) {
    if (curve >= 0 && curve < kCurveCount) fillCurveArrays(curve);
}

void CFXPrismatic1::randomizeCurve(int curve) {
    if (curve < 0 || curve >= kCurveCount) return;
    if (editMode(curve) != kEditFree) {
        CNodeEQCurve& nodes = m_nodes[curve];
        {
            CScopedLock guard(&nodes.lock);
            for (int32_t i = 0; i < nodes.count; ++i) {
                EQNode& node = nodes.nodes[i];
                const double u1 = unitRandom(), u2 = unitRandom();
                node.frequency = float(18000.0 * u1 * u2 + 25.0);
                node.gain = float(40.0 * unitRandom() - 20.0);
                node.width = float(unitRandom());
            }
        }
        renderNodeCurve(curve);
        return;
    }
    // Drawn on a copy, so that the lock a block waits for is held only to copy.
    std::vector<float> pairs(size_t(2 * kCurvePairs));
    int32_t bins = 0;
    {
        CScopedLock guard(&m_lock);
        if (!m_store) return;
        bins = m_store->binCount;
        std::copy(m_store->freeCurves[curve], m_store->freeCurves[curve] + 2 * kCurvePairs, pairs.begin());
    }
    const int32_t count = std::min(2 * bins, kCurvePairs);
    const int32_t base = int32_t(100.0 * unitRandom());
    int32_t tolerance = 4;
    bool narrowed = false;
    for (int32_t p = 0; p < count; ++p) {
        // After the first tenth of the loop the tolerance falls from 4 to int32_t(0.8) = 0, so new
        // gains become rare; with 1024 bins, count is 2048 and this happens at p = 205.
        if (!narrowed && p > count / 10) {
            tolerance = int32_t(4 * 0.2);
            narrowed = true;
        }
        int32_t d = int32_t(100.0 * unitRandom()) - base;
        for (int32_t tries = 0;; ++tries) {
            if (std::abs(d) <= tolerance) {
                double t = 20.0 * (2.0 * unitRandom() - 1.0);
                // Cuts reach five times as deep as boosts: t = 10 gives a gain of about 3.16, t =
                // -10 becomes -50 dB, about 0.00316.
                if (t < 0.0) t *= 5.0;
                pairs[2 * p] = pairs[2 * p + 1] = float(std::pow(10.0, 0.05 * t));
                break;
            }
            // Up to five more draws are made, each let through with odds of about one in three,
            // and only in the first fifth; a pair that never hits keeps its old gain.
            if (tries >= 5 || p >= count / 5 || !(15.0 * unitRandom() > 10.0)) break;
            d = int32_t(100.0 * unitRandom()) - base;
        }
    }
    CScopedLock guard(&m_lock);
    // A size change meanwhile resampled the store: this curve no longer fits it.
    if (!m_store || m_store->binCount != bins) return;
    std::copy(pairs.begin(), pairs.end(), m_store->freeCurves[curve]);
    m_curves[curve].changed = true;
}

void CFXPrismatic1::markCurvesDirty() {
    for (CurveState& c : m_curves) c.changed = true;
}

}  // namespace Prismatic
