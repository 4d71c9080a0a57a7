/*
 * Keeps a list of EQ nodes and turns it into one gain per frequency bin. Each node is designed as
 * a biquad and reduced to the terms of its squared magnitude, so a bin can be evaluated from
 * cosines alone; computeMagnitudes multiplies the nodes' results, and renderCurve or adoptCurve
 * stores a curve for copyCurveAsComplexGains. Methods that change the list or the curve hold the
 * object's lock, and some call each other while holding it, so it must be re-entrant. Nodes travel
 * in and out as a tagged binary block.
 */
#include "effects/prismatic/CNodeEQCurve.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "dsp/CookbookDesign.h"

namespace Prismatic {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// |H|^2 = (n0 + n1 cos w + n2 cos 2w) / (d0 + d1 cos w + d2 cos 2w).
struct MagnitudeTerms {
    // The defaults describe 1 / 1, so terms returned unfilled act as a node that changes nothing.
    double n0 = 1.0, n1 = 0.0, n2 = 0.0, d0 = 1.0, d1 = 0.0, d2 = 0.0;

    double numerator(double c1, double c2) const { return n0 + n1 * c1 + n2 * c2; }
    double denominator(double c1, double c2) const { return d0 + d1 * c1 + d2 * c2; }
    // Numerator and denominator alike (a node at 0 dB): no sample point of a
    // bin beats its first, so the bin's magnitude is that point's d / d.
    bool flat() const { return n0 == d0 && n1 == d1 && n2 == d2; }
};

MagnitudeTerms termsOf(const EQNode& node) {
    MagnitudeTerms m;
    // The design frequency is held to 10..22050 Hz, well below half the design rate of 96 kHz. A
    // width of 0.25 becomes 1.1 on the next line.
    const double hz = std::fmin(std::fmax(double(node.frequency), 10.0), 22050.0);
    const double width = double(4.0f * node.width + 0.1f);
    static constexpr int kCookbookType[kNodeTypeCount] = {6, 7, 8};  // peaking, low shelf, high shelf
    // An unknown type becomes -1, and whenever the design is refused the node counts as unity
    // gain.
    const int type = node.type >= 0 && node.type < kNodeTypeCount ? kCookbookType[node.type] : -1;
    CookbookTerms t;
    if (!designCookbookTerms(type, hz, CNodeEQCurve::kDesignRate, width, node.gain, true, t)) return m;
    const double b0 = t.b0 / t.a0, b1 = t.b1 / t.a0, b2 = t.b2 / t.a0;
    const double a1 = t.a1 / t.a0, a2 = t.a2 / t.a0;
    // A degenerate design (no width) leaves the node out rather than poisoning the curve.
    if (!(std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) && std::isfinite(a2)))
        return m;
    // This is |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle, multiplied out into cosines of w and
    // 2w; the denominator is the same with a0 scaled to 1. For b = (1, 1, 0) the terms are 2, 2
    // and 0, which at w = 0 gives 4, the square of 1 + 1.
    m.n0 = b0 * b0 + b1 * b1 + b2 * b2;
    m.n1 = 2.0 * b1 * (b0 + b2);
    m.n2 = 2.0 * b0 * b2;
    m.d0 = 1.0 + a1 * a1 + a2 * a2;
    m.d1 = 2.0 * a1 * (1.0 + a2);
    m.d2 = 2.0 * a2;
    return m;
}

// Whether d0 + d1 cos w + d2 cos 2w keeps well clear of 0 for every w, with room
// for rounding: as (d0 - d2) + d1 c + 2 d2 c^2 over c in -1..1.
bool denominatorClearOfZero(const MagnitudeTerms& m) {
    const double scale = std::fabs(m.d0) + std::fabs(m.d1) + std::fabs(m.d2);
    if (!std::isfinite(scale)) return false;
    auto at = [&m](double c) { return (m.d0 - m.d2) + m.d1 * c + 2.0 * m.d2 * c * c; };
    double lowest = std::min(at(-1.0), at(1.0));
    // Only a parabola that opens upwards can dip below its ends. With a1 = 0 and a2 = 0.5 the
    // expression is 0.25 + 2c^2: both ends give 2.25, but the vertex at c = 0 gives the true
    // minimum of 0.25.
    if (m.d2 > 0.0) {
        const double vertex = -m.d1 / (4.0 * m.d2);
        if (vertex > -1.0 && vertex < 1.0) lowest = std::min(lowest, at(vertex));
    }
    return lowest > 1e-12 * scale;
}

double magnitudeAt(const MagnitudeTerms& m, double hz) {
    const double w = kTwoPi * hz / CNodeEQCurve::kDesignRate;
    const double c1 = std::cos(w), c2 = std::cos(2.0 * w);
    return std::sqrt(m.numerator(c1, c2) / m.denominator(c1, c2));
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

const char* eqNodeTypeName(int type) {
    static const char* const kNames[kNodeTypeCount] = {"Peak", "Low Shelf", "High Shelf"};
    return type >= 0 && type < kNodeTypeCount ? kNames[type] : "";
}

double nodeMagnitude(const EQNode& node, double hz) { return magnitudeAt(termsOf(node), hz); }

CNodeEQCurve::CNodeEQCurve() { lock.create(); }

CNodeEQCurve::~CNodeEQCurve() { lock.destroy(); }

void CNodeEQCurve::setDefaultNodes() {
    // Holding the lock over the whole refill keeps other lock holders from seeing a half-built
    // list; addNode takes it again inside.
    CScopedLock guard(&lock);
    count = 0;
    for (float hz : {100.0f, 500.0f, 2000.0f, 8000.0f}) addNode(kNodePeak, hz, 0.0f, 0.25f);
}

int CNodeEQCurve::addNode(int type, float frequency, float gain, float width) {
    CScopedLock guard(&lock);
    if (count >= kMaxNodes) return -1;
    const int index = count;
    nodes[index] = EQNode{index, type, frequency, gain, width};
    count = index + 1;
    return index;
}

void CNodeEQCurve::removeNode(int index) {
    CScopedLock guard(&lock);
    if (index >= 0 && index < count) {
        // Later records close the gap: removing index 1 of 4 moves two. The loop below then
        // restores the rule that a node's id equals its index.
        std::memmove(&nodes[index], &nodes[index + 1], sizeof(EQNode) * size_t(count - index - 1));
        --count;
    }
    for (int i = 0; i < count; ++i) nodes[i].id = i;
}

// Bin j covers j * binWidth up to, but not including, the next bin's start. For each node it takes
// the value at the node's own frequency if that lies in the bin, otherwise the strongest effect
// among 20 sample points, and multiplies these over the nodes.
void CNodeEQCurve::computeMagnitudes(float* values, int binCount, float binWidth) {
    CScopedLock guard(&lock);
    if (!values || binCount <= 0) return;
    if (count <= 0) {
        for (int j = 0; j < binCount; ++j) values[j] = 1.0f;
        return;
    }
    MagnitudeTerms terms[kMaxNodes];
    bool allFlat = true, allUnit = true;
    for (int n = 0; n < count; ++n) {
        terms[n] = termsOf(nodes[n]);
        allFlat = allFlat && terms[n].flat();
        allUnit = allUnit && allFlat && denominatorClearOfZero(terms[n]);
    }
    // Every point of every node is then d / d with d finite and not 0: exactly 1.
    if (allUnit) {
        std::fill(values, values + binCount, 1.0f);
        return;
    }

    // The sample points of a bin are jW + kW/20: one rotation by the step from the bin's start.
    const double width = binWidth;
    // The angle between neighbouring sample points is the same in all bins, so its sine and cosine
    // are computed once.
    const double step = kTwoPi * (width / kSamplesPerBin) / kDesignRate;
    const double cosStep = std::cos(step), sinStep = std::sin(step);
    double c1[kSamplesPerBin], c2[kSamplesPerBin];
    for (int j = 0; j < binCount; ++j) {
        const double low = j * width, high = low + width;
        double c = std::cos(kTwoPi * low / kDesignRate);
        c1[0] = c;
        c2[0] = 2.0 * c * c - 1.0;
        // Flat nodes read only the first sample point, so the other 19 are needed only if some
        // node is not flat.
        if (!allFlat) {
            double s = std::sin(kTwoPi * low / kDesignRate);
            for (int k = 1; k < kSamplesPerBin; ++k) {
                // The angle-sum formulas replace a cosine call per point. Starting afresh from
                // each bin's lower edge limits rounding drift to 19 steps.
                const double next = c * cosStep - s * sinStep;
                s = s * cosStep + c * sinStep;
                c = next;
                c1[k] = c;
                c2[k] = 2.0 * c * c - 1.0;
            }
        }
        float value = 1.0f;
        for (int n = 0; n < count; ++n) {
            const MagnitudeTerms& m = terms[n];
            const double hz = nodes[n].frequency;
            float magnitude;
            // The exact frequency is used so that a narrow peak's top is not missed between sample
            // points. With bins of 23.4375 Hz, a node at 500 Hz falls in bin 21, which starts at
            // 492.1875.
            if (hz >= low && hz < high) {
                magnitude = float(magnitudeAt(m, hz));
            } else if (m.flat()) {
                const double d = m.denominator(c1[0], c2[0]);
                magnitude = float(std::sqrt(d / d));
            } else {
                // Largest |H| for a boost, smallest for a cut; ratios compared crosswise.
                const bool boost = nodes[n].gain > 0.0f;
                double bestNum = m.numerator(c1[0], c2[0]), bestDen = m.denominator(c1[0], c2[0]);
                for (int k = 1; k < kSamplesPerBin; ++k) {
                    const double num = m.numerator(c1[k], c2[k]), den = m.denominator(c1[k], c2[k]);
                    // Comparing num * bestDen with bestNum * den orders the two fractions without
                    // dividing, which holds because the denominators are squared magnitudes and so
                    // not negative. One square root after the loop is then enough.
                    if (boost ? num * bestDen > bestNum * den : num * bestDen < bestNum * den) {
                        bestNum = num;
                        bestDen = den;
                    }
                }
                magnitude = float(std::sqrt(bestNum / bestDen));
            }
            value = n == 0 ? magnitude : value * magnitude;
        }
        values[j] = value;
    }
}

void CNodeEQCurve::renderCurve(float binWidth, int size) {
    if (size < 0) throw std::bad_alloc();
    CScopedLock guard(&lock);
    // The old curve is dropped and its size zeroed before allocating, so a failed allocation
    // leaves an empty curve rather than a size without data.
    curve.reset();
    curveSize = 0;
    curve.reset(new float[size_t(size)]());
    curveSize = size;
    // Only the first half is filled, since the complex output needs two floats per bin; the rest
    // stays 0.
    computeMagnitudes(curve.get(), size / 2, binWidth);
}

void CNodeEQCurve::adoptCurve(const float* values, int size) {
    if (size < 0) throw std::bad_alloc();
    CScopedLock guard(&lock);
    // The old curve is freed before the copy, so values must not point into it.
    curve.reset();
    curveSize = 0;
    curve.reset(new float[size_t(size)]());
    if (values) std::copy(values, values + size, curve.get());
    curveSize = size;
}

std::shared_ptr<const DefaultNodeCurve> sharedDefaultNodeCurve(float binWidth, int size) {
    static std::mutex guard;
    static std::weak_ptr<const DefaultNodeCurve> last;
    std::lock_guard<std::mutex> hold(guard);
    // The weak pointer remembers only the latest curve and does not keep it alive. Another width
    // or size replaces the entry, while earlier holders keep theirs. The mutex stays held during
    // rendering, so simultaneous requests for the same curve render it once.
    if (std::shared_ptr<const DefaultNodeCurve> held = last.lock())
        if (held->binWidth == binWidth && held->size == size) return held;
    CNodeEQCurve nodes;
    nodes.setDefaultNodes();
    nodes.renderCurve(binWidth, size);
    auto made = std::make_shared<DefaultNodeCurve>();
    made->binWidth = binWidth;
    made->size = size;
    made->values = std::move(nodes.curve);
    last = made;
    return made;
}

void CNodeEQCurve::copyCurveAsComplexGains(float* output, int outputCount) const {
    if (!curve || !output) return;
    const int n = std::min(outputCount / 2, curveSize / 2);
    // Real and imaginary parts get the same gain: 1024 floats take the first 512 curve values,
    // fewer if the curve is shorter.
    for (int k = 0; k < n; ++k) output[2 * k] = output[2 * k + 1] = curve[size_t(k)];
}

const uint8_t* CNodeEQCurve::saveNodes(int32_t* size) {
    CScopedLock guard(&lock);
    // Four nodes take 8 + 4 * 20 = 88 bytes: tag, count, then the records as they lie in memory.
    const int32_t bytes = kHeaderSize + int32_t(sizeof(EQNode)) * count;
    saveBuffer.reset(new uint8_t[size_t(bytes)]);
    const uint32_t tag = kTag;
    std::memcpy(saveBuffer.get(), &tag, 4);
    std::memcpy(saveBuffer.get() + 4, &count, 4);
    std::memcpy(saveBuffer.get() + kHeaderSize, nodes, sizeof(EQNode) * size_t(count));
    if (size) *size = bytes;
    return saveBuffer.get();
}

bool CNodeEQCurve::loadNodes(const void* block, int64_t size) {
    if (!block || size < kHeaderSize) return false;
    const auto* bytes = static_cast<const uint8_t*>(block);
    uint32_t tag;
    int32_t n;
    std::memcpy(&tag, bytes, 4);
    std::memcpy(&n, bytes + 4, 4);
    // The count must be bounded before it is used for the size check and the copy into the fixed
    // array.
    if (tag != kTag || n < 0 || n > kMaxNodes) return false;
    if (size < kHeaderSize + int64_t(sizeof(EQNode)) * n) return false;
    EQNode loaded[kMaxNodes];
    std::memcpy(loaded, bytes + kHeaderSize, sizeof(EQNode) * size_t(n));
    // Checking a local copy first means a block refused at its last node leaves the current list
    // as it was.
    for (int i = 0; i < n; ++i) {
        const EQNode& e = loaded[i];
        if (e.type < 0 || e.type >= kNodeTypeCount) return false;
        if (!finite(e.frequency) || !finite(e.gain) || !finite(e.width)) return false;
    }
    CScopedLock guard(&lock);
    // Frees the last saved block, so a pointer from saveNodes ends its life here.
    saveBuffer.reset();
    std::memcpy(nodes, loaded, sizeof(EQNode) * size_t(n));
    count = n;
    return true;
}

}  // namespace Prismatic
