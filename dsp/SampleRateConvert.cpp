#include "dsp/SampleRateConvert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <xmmintrin.h>

#include "CORE/CoreSampleVector.h"
#include "dsp/FXBase.h"

namespace libFX {

namespace {
inline void recursion(const float* in, float* out, int n, float b0, float b1, float b2, float a1, float a2,
                      float& state1, float& state2) {
    // The state stays in registers: out may alias the caller's state members.
    float s1 = state1, s2 = state2;
    for (int j = 0; j < n; ++j) {
        const float w = in[j] + a1 * s1 + a2 * s2;
        const float y = b0 * w + b1 * s1 + b2 * s2;
        s2 = s1;
        s1 = w;
        out[j] = y;
    }
    state1 = s1;
    state2 = s2;
}

// The four-point reader at fraction t past x[0], from x[-1] .. x[2].
inline float catmullRom(const float* x, float t) {
    const float x0 = x[-1], x1 = x[0], x2 = x[1], x3 = x[2];
    return x1 +
           t * ((x2 - x0) * 0.5f + t * ((((x1 - x2) * 3.0f - x0 + x3) * t - (5.0f * x1 + x3)) * 0.5f + (x0 + x2 + x2)));
}

// The reader for two channels at once, one channel per lane: the same operations
// in the same order as catmullRom, so each lane's result is that of the scalar code.
inline void catmullRomPair(const float* a, const float* b, float t, float& ya, float& yb) {
    const __m128 va = _mm_loadu_ps(a - 1);  // a[-1] .. a[2]
    const __m128 vb = _mm_loadu_ps(b - 1);
    const __m128 lo = _mm_unpacklo_ps(va, vb);  // a[-1] b[-1] a[0] b[0]
    const __m128 hi = _mm_unpackhi_ps(va, vb);  // a[1] b[1] a[2] b[2]
    const __m128 x0 = lo, x1 = _mm_movehl_ps(lo, lo), x2 = hi, x3 = _mm_movehl_ps(hi, hi);
    const __m128 vt = _mm_set1_ps(t), half = _mm_set1_ps(0.5f);
    const __m128 inner =
        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x1, x2), _mm_set1_ps(3.0f)), x0), x3), vt),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(5.0f), x1), x3));
    const __m128 second = _mm_add_ps(_mm_mul_ps(inner, half), _mm_add_ps(_mm_add_ps(x0, x2), x2));
    const __m128 first = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x2, x0), half), _mm_mul_ps(vt, second));
    const __m128 y = _mm_add_ps(x1, _mm_mul_ps(vt, first));
    ya = _mm_cvtss_f32(y);
    yb = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The reader for four outputs of one channel, one output per lane, reading at
// x + at[k] with fractions t: the operations of catmullRomPair, so each lane's
// result is that of the scalar code.
inline __m128 catmullRomQuad(const float* x, const int* at, __m128 vt) {
    __m128 x0 = _mm_loadu_ps(x + at[0] - 1), x1 = _mm_loadu_ps(x + at[1] - 1);
    __m128 x2 = _mm_loadu_ps(x + at[2] - 1), x3 = _mm_loadu_ps(x + at[3] - 1);
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 inner =
        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x1, x2), _mm_set1_ps(3.0f)), x0), x3), vt),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(5.0f), x1), x3));
    const __m128 second = _mm_add_ps(_mm_mul_ps(inner, half), _mm_add_ps(_mm_add_ps(x0, x2), x2));
    const __m128 first = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x2, x0), half), _mm_mul_ps(vt, second));
    return _mm_add_ps(x1, _mm_mul_ps(vt, first));
}

// Two recursions with one coefficient set, interleaved, a sample at a time.
struct RecursionPair {
    float b0, b1, b2, a1, a2;
    float s1, s2, u1, u2;
    static RecursionPair of(const CBiQuad_32& f, const CBiQuad_32& g) {
        return {f.b0, f.b1, f.b2, f.a1, f.a2, f.state1, f.state2, g.state1, g.state2};
    }
    // The pair on the coefficients and states a change fades from.
    static RecursionPair ofOld(const CBiQuad_32& f, const CBiQuad_32& g) {
        return {f.oldB0, f.oldB1, f.oldB2, f.oldA1, f.oldA2, f.oldState1, f.oldState2, g.oldState1, g.oldState2};
    }
    void step(float inA, float inB, float& outA, float& outB) {
        const float w = inA + a1 * s1 + a2 * s2;
        const float v = inB + a1 * u1 + a2 * u2;
        const float y = b0 * w + b1 * s1 + b2 * s2;
        const float z = b0 * v + b1 * u1 + b2 * u2;
        s2 = s1;
        s1 = w;
        u2 = u1;
        u1 = v;
        outA = y;
        outB = z;
    }
    void store(CBiQuad_32& f, CBiQuad_32& g) const {
        f.state1 = s1;
        f.state2 = s2;
        g.state1 = u1;
        g.state2 = u2;
    }
    void storeOld(CBiQuad_32& f, CBiQuad_32& g) const {
        f.oldState1 = s1;
        f.oldState2 = s2;
        g.oldState1 = u1;
        g.oldState2 = u2;
    }
};

// Output k of the new filter in a fade of `fade` samples from the old one's
// outputs: the old one's for the first ten, then blended as CBiQuad_32::process
// blends them.
inline void fadeFrom(const float* old, int fade, int k, float& out) {
    if (k < 10) {
        out = old[k];
        return;
    }
    const int blend = fade - 10, j = k - 10;
    const float wOld = static_cast<float>(blend - j) / static_cast<float>(blend);
    const float wNew = static_cast<float>(j) / static_cast<float>(blend);
    out = old[k] * wOld + out * wNew;
}

inline void flushTiny(float& s) {
    if (s > -1e-19f && s < 1e-19f) s = 0.0f;
}
}  // namespace

void CBiQuad_32::setSampleRate(float hz) { samplePeriod = 1.0f / hz; }

void CBiQuad_32::beginCoefficientChange() {
    if (changePending != 1) {
        oldB0 = b0;
        oldB1 = b1;
        oldB2 = b2;
        oldA1 = a1;
        oldA2 = a2;
        oldState1 = state1;
        oldState2 = state2;
    }
    changePending = 1;
}

float CBiQuad_32::warp(float cutoff) const {
    const float f = std::min(0.499f / samplePeriod, cutoff);
    return std::tan(f * 3.14159274f * samplePeriod);
}

void CBiQuad_32::setLowPass(float cutoff, float damping) {
    beginCoefficientChange();
    const float k = warp(cutoff);
    const float d = (damping + k) * k + 1.0f;
    b0 = b2 = k * k / d;
    b1 = 2.0f * k * k / d;
    a1 = -2.0f * (k * k - 1.0f) / d;
    a2 = -((k - damping) * k + 1.0f) / d;
}

void CBiQuad_32::setHighPass(float cutoff, float damping) {
    beginCoefficientChange();
    const float k = warp(cutoff);
    const float d = (damping + k) * k + 1.0f;
    b0 = b2 = 1.0f / d;
    b1 = -2.0f / d;
    a1 = -2.0f * (k * k - 1.0f) / d;
    a2 = -((k - damping) * k + 1.0f) / d;
}

void CBiQuad_32::setHighShelf(float corner, float gainDb) {
    beginCoefficientChange();
    const float k = warp(corner);
    const float v = std::pow(10.0f, std::fabs(gainDb) / 20.0f);
    const float r = 1.41421354f;
    const float k2 = k * k;
    const float root2v = std::sqrt(2.0f * v);
    if (gainDb >= 0.0f) {
        const float d = 1.0f + r * k + k2;
        b0 = (v + root2v * k + k2) / d;
        b1 = 2.0f * (k2 - v) / d;
        b2 = (v - root2v * k + k2) / d;
        a1 = -2.0f * (k2 - 1.0f) / d;
        a2 = -(1.0f - r * k + k2) / d;
    } else {
        const float e = v + root2v * k + k2;
        b0 = (1.0f + r * k + k2) / e;
        b1 = 2.0f * (k2 - 1.0f) / e;
        b2 = (1.0f - r * k + k2) / e;
        const float s = std::sqrt(2.0f / v) * k;
        const float q = k2 / v;
        a1 = -2.0f * (q - 1.0f) / (1.0f + s + q);
        a2 = -(1.0f - s + q) / (1.0f + s + q);
    }
}

void CBiQuad_32::setCoefficients(float nb0, float nb1, float nb2, float na1, float na2) {
    beginCoefficientChange();
    b0 = nb0;
    b1 = nb1;
    b2 = nb2;
    a1 = na1;
    a2 = na2;
}

void CBiQuad_32::reset() {
    state1 = state2 = oldState1 = oldState2 = 0.0f;
    std::fill(std::begin(fadeBuffer), std::end(fadeBuffer), 0.0f);
}

void CBiQuad_32::process(const float* in, float* out, int n) {
    if (changePending == 0) {
        recursion(in, out, n, b0, b1, b2, a1, a2, state1, state2);
    } else {
        const int m = std::min(n, 40);
        if (m > 0) recursion(in, fadeBuffer, m, oldB0, oldB1, oldB2, oldA1, oldA2, oldState1, oldState2);
        recursion(in, out, n, b0, b1, b2, a1, a2, state1, state2);
        const int head = std::min(n, 10);
        for (int j = 0; j < head; ++j) out[j] = fadeBuffer[j];
        const int blend = m - 10;
        for (int j = 0; j < blend; ++j) {
            const float wOld = static_cast<float>(blend - j) / static_cast<float>(blend);
            const float wNew = static_cast<float>(j) / static_cast<float>(blend);
            out[10 + j] = fadeBuffer[10 + j] * wOld + out[10 + j] * wNew;
        }
        changePending = 0;
    }
    flushTiny(state1);
    flushTiny(oldState1);
}

double CBiQuad_32::impulsePeak() const {
    // Between samples by a parabola through the largest and its neighbours.
    double s1 = 0.0, s2 = 0.0, h[64];
    for (int j = 0; j < 64; ++j) {
        const double w = (j == 0 ? 1.0 : 0.0) + a1 * s1 + a2 * s2;
        h[j] = b0 * w + b1 * s1 + b2 * s2;
        s2 = s1;
        s1 = w;
    }
    int k = 0;
    for (int j = 1; j < 64; ++j)
        if (h[j] > h[k]) k = j;
    if (k == 0 || k == 63) return k;
    const double den = h[k - 1] - 2.0 * h[k] + h[k + 1];
    return den < 0.0 ? k + 0.5 * (h[k - 1] - h[k + 1]) / den : k;
}

CSampleRateConvert_32::CSampleRateConvert_32() : filter(new CBiQuad_32) {
    filter->reset();
    clearBuffers();
    updateFilter();
}

CSampleRateConvert_32::~CSampleRateConvert_32() {
    delete filter;
    releaseBuffers();
}

void CSampleRateConvert_32::releaseBuffers() {
    freeFloatBuffer(historyStore);
    freeFloatBuffer(ring);
    historyStore = history = ring = nullptr;
    ringRoom = 0;
    writePos = readPos = ringEnd = nullptr;
}

void CSampleRateConvert_32::updateFilter() {
    float base;
    if (inRate < outRate) {
        filter->setSampleRate(outRate);
        base = inRate;
    } else {
        filter->setSampleRate(inRate);
        base = outRate;
    }
    filter->setLowPass(0.5f * base, 0.8f);
    ratio = static_cast<double>(inRate) / static_cast<double>(outRate);
    position = 2.0;
}

void CSampleRateConvert_32::setInputRate(float hz) {
    ready = false;
    inRate = hz;
    updateFilter();
}

void CSampleRateConvert_32::setOutputRate(float hz) {
    ready = false;
    outRate = hz;
    updateFilter();
}

namespace {
// The FIFO's prefill at an output rate, before it is held to an int.
float prefillOf(float outRate) { return outRate / 12000.0f + 0.5f; }
}  // namespace

double CSampleRateConvert_32::fifoFrames(float outputRate, int maxOut) {
    return double(maxOut) + 2.0 * std::trunc(double(prefillOf(outputRate))) + 2.0;
}

bool CSampleRateConvert_32::setupBuffers(int maxIn, int maxOut, bool keepZeroed, bool withFifo) {
    ready = false;
    // Counts the arrays cannot hold are refused like a failed allocation.
    constexpr int kLimit = 1 << 28;
    const float half = prefillOf(outRate);
    if (!(half >= 0.0f && half < static_cast<float>(kLimit)) || maxIn < 0 || maxIn > kLimit || maxOut < 0 ||
        maxOut > kLimit) {
        releaseBuffers();
        return false;
    }
    const int c = static_cast<int>(half);
    const int ringFrames = maxOut + 2 * c + 2, historyFrames = maxIn + 10;
    // Past ringLength a ring holds zeros: a kept one may grow into its room,
    // and one much longer than needed goes.
    if (!withFifo) {
        freeFloatBuffer(ring);
        ring = nullptr;
        ringRoom = 0;
    } else if (!keepZeroed || !ring || ringFrames > ringRoom || ringFrames < ringRoom / 2) {
        freeFloatBuffer(ring);
        // An owner that keeps zeroed buffers gets room for the longer prefill
        // of a higher output rate too.
        const int room = keepZeroed ? ringFrames + ringFrames / 8 : ringFrames;
        ring = allocZeroedFloats(room);
        ringRoom = ring ? room : 0;
    }
    if (!keepZeroed || !historyStore || historyFrames != historyLength) {
        freeFloatBuffer(historyStore);
        // A block writes the history past the guard and the four samples it
        // carries before reading it: only those start as zeros.
        historyStore = allocFloats(historyFrames + 1);
        if (historyStore) clearFloats(historyStore, 5);
    }
    ringLength = withFifo ? ringFrames : 0;
    historyLength = historyFrames;
    maxOutFrames = maxOut;
    prefill = c + 1;
    if ((withFifo && !ring) || !historyStore) {
        releaseBuffers();
        return false;
    }
    history = historyStore + 1;
    ringEnd = ring ? ring + ringLength : nullptr;
    readPos = ring;
    writePos = ring ? ring + prefill : nullptr;
    filter->reset();
    return true;
}

void CSampleRateConvert_32::clearBuffers() {
    if (ring) {
        clearFloats(ring, ringLength);
        readPos = ring;
        writePos = ring + prefill;
    }
    if (historyStore) clearFloats(historyStore, historyLength + 1);
}

void CSampleRateConvert_32::reset() {
    filter->reset();
    clearBuffers();
}

template <typename Put>
int CSampleRateConvert_32::convert(const float* in, int frames, Put put) {
    // An empty block yields nothing and changes nothing; a restarted reader
    // with a ratio below 0.5 would otherwise get a negative count.
    if (frames < 1) return 0;
    if (inRate < outRate)
        vectorOpA(in, history + 4, frames);
    else
        filter->process(in, history + 4, frames);
    const double p0 = position;
    const int count = static_cast<int>((frames + 1.0 - p0) / ratio + 1.0);
    const float* h = history;
    const double step = ratio;
    double at = p0;
    for (int j = 0; j < count; ++j) {
        const int i = static_cast<int>(at);
        const float t = static_cast<float>(at) - static_cast<float>(i);
        put(catmullRom(h + i, t));
        at += step;
    }
    position = (p0 - frames) + count * ratio;
    for (int k = 0; k < 4; ++k) history[k] = history[frames + k];
    return count;
}

int CSampleRateConvert_32::process(const float* in, float* out, int frames) {
    if (copies()) {
        vectorOpA(in, out, frames);
        return frames;
    }
    int j = 0;
    return convert(in, frames, [&](float y) { out[j++] = y; });
}

void CSampleRateConvert_32::processFixed(const float* in, float* out, int inFrames, int outFrames) {
    if (copies()) {
        vectorOpA(in, out, outFrames);
        return;
    }
    if (!ring) {
        clearFloats(out, outFrames);
        return;
    }
    float* w = writePos;
    float* const end = ringEnd;
    float* const start = ring;
    convert(in, inFrames, [&](float y) {
        *w = y;
        if (++w >= end) w = start;
    });
    writePos = w;
    drainFifo(out, outFrames);
}

double CSampleRateConvert_32::delaySeconds(bool fixed) const {
    if (copies()) return 0.0;
    // The reader starts two samples into its history of the input.
    double seconds = 2.0 / inRate;
    if (inRate >= outRate) seconds += filter->impulsePeak() / inRate;
    if (fixed) seconds += prefill / double(outRate);
    return seconds;
}

void CSampleRateConvert_32::drainFifo(float* out, int frames) {
    // At most two runs per wrap of the ring.
    float* r = readPos;
    while (frames > 0) {
        const int run = static_cast<int>(std::min<ptrdiff_t>(frames, ringEnd - r));
        std::memcpy(out, r, static_cast<size_t>(run) * sizeof(float));
        out += run;
        frames -= run;
        r += run;
        if (r >= ringEnd) r = ring;
    }
    readPos = r;
}

bool CSampleRateConvert_32::canPair(const CSampleRateConvert_32& a, const CSampleRateConvert_32& b) {
    if (a.copies() || b.copies() || &a == &b) return false;
    if (a.inRate != b.inRate || a.outRate != b.outRate || a.ratio != b.ratio || a.position != b.position) return false;
    // Upward conversion leaves the filter unused.
    if (a.inRate < a.outRate) return true;
    const CBiQuad_32& f = *a.filter;
    const CBiQuad_32& g = *b.filter;
    // A pending change fades from the old coefficients, which must agree too.
    if (f.changePending != g.changePending) return false;
    if (f.changePending != 0 &&
        (f.oldB0 != g.oldB0 || f.oldB1 != g.oldB1 || f.oldB2 != g.oldB2 || f.oldA1 != g.oldA1 || f.oldA2 != g.oldA2))
        return false;
    return f.b0 == g.b0 && f.b1 == g.b1 && f.b2 == g.b2 && f.a1 == g.a1 && f.a2 == g.a2;
}

template <typename Put, typename PutFour>
int CSampleRateConvert_32::convertPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA,
                                       const float* inB, int frames, Put put, PutFour putFour) {
    if (frames < 1) return 0;
    const double p0 = a.position;
    const int count = static_cast<int>((frames + 1.0 - p0) / a.ratio + 1.0);
    float* const ha = a.history;
    float* const hb = b.history;
    const double step = a.ratio;
    double at = p0;
    int j = 0;
    // Four outputs a pass, their places stepped one by one as below.
    int places[4];
    __m128 vt = _mm_setzero_ps();
    bool stepped = false;
    auto stepFour = [&] {
        // The fractions are joined one by one: a vector load of their four
        // stores would wait until the stores had left for the cache.
        float t[4];
        for (int k = 0; k < 4; ++k) {
            places[k] = static_cast<int>(at);
            t[k] = static_cast<float>(at) - static_cast<float>(places[k]);
            at += step;
        }
        const __m128 low = _mm_unpacklo_ps(_mm_set_ss(t[0]), _mm_set_ss(t[1]));
        const __m128 high = _mm_unpacklo_ps(_mm_set_ss(t[2]), _mm_set_ss(t[3]));
        vt = _mm_movelh_ps(low, high);
        stepped = true;
    };
    auto putStepped = [&] {
        putFour(catmullRomQuad(ha, places, vt), catmullRomQuad(hb, places, vt));
        j += 4;
        stepped = false;
    };
    if (a.inRate < a.outRate) {
        vectorOpA(inA, ha + 4, frames);
        vectorOpA(inB, hb + 4, frames);
    } else {
        // The filter runs a sample at a time, and four outputs are read as soon
        // as the history holds the last sample they need: the reads fill the
        // recursion's waits.
        CBiQuad_32& f = *a.filter;
        CBiQuad_32& g = *b.filter;
        // A pending coefficient change: the old filter's first outputs, faded
        // into the new one's sample by sample as CBiQuad_32::process fades them.
        const int fade = f.changePending != 0 ? std::min(frames, 40) : 0;
        if (fade > 0) {
            RecursionPair old = RecursionPair::ofOld(f, g);
            for (int k = 0; k < fade; ++k) old.step(inA[k], inB[k], f.fadeBuffer[k], g.fadeBuffer[k]);
            old.storeOld(f, g);
        }
        RecursionPair r = RecursionPair::of(f, g);
        if (j + 4 <= count) stepFour();
        for (int k = 0; k < frames; ++k) {
            r.step(inA[k], inB[k], ha[4 + k], hb[4 + k]);
            if (k < fade) {
                fadeFrom(f.fadeBuffer, fade, k, ha[4 + k]);
                fadeFrom(g.fadeBuffer, fade, k, hb[4 + k]);
            }
            if (stepped && places[3] + 2 <= 4 + k) {
                putStepped();
                if (j + 4 <= count) stepFour();
            }
        }
        r.store(f, g);
        if (fade > 0) f.changePending = g.changePending = 0;
        flushTiny(f.state1);
        flushTiny(f.oldState1);
        flushTiny(g.state1);
        flushTiny(g.oldState1);
    }
    for (;;) {
        if (!stepped) {
            if (j + 4 > count) break;
            stepFour();
        }
        putStepped();
    }
    for (; j < count; ++j) {
        const int i = static_cast<int>(at);
        const float fraction = static_cast<float>(at) - static_cast<float>(i);
        float ya, yb;
        catmullRomPair(ha + i, hb + i, fraction, ya, yb);
        put(ya, yb);
        at += step;
    }
    a.position = b.position = (p0 - frames) + count * a.ratio;
    for (int k = 0; k < 4; ++k) {
        a.history[k] = a.history[frames + k];
        b.history[k] = b.history[frames + k];
    }
    return count;
}

int CSampleRateConvert_32::processPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA,
                                       const float* inB, float* outA, float* outB, int frames) {
    if (!canPair(a, b)) {
        a.process(inA, outA, frames);
        return b.process(inB, outB, frames);
    }
    int j = 0;
    return convertPair(
        a, b, inA, inB, frames,
        [&](float y, float z) {
            outA[j] = y;
            outB[j] = z;
            ++j;
        },
        [&](__m128 y, __m128 z) {
            _mm_storeu_ps(outA + j, y);
            _mm_storeu_ps(outB + j, z);
            j += 4;
        });
}

void CSampleRateConvert_32::processFixedPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA,
                                             const float* inB, float* outA, float* outB, int inFrames, int outFrames) {
    // The two FIFOs must also stand at the same places.
    if (!canPair(a, b) || a.ringLength != b.ringLength || a.writePos - a.ring != b.writePos - b.ring) {
        a.processFixed(inA, outA, inFrames, outFrames);
        b.processFixed(inB, outB, inFrames, outFrames);
        return;
    }
    float* wa = a.writePos;
    float* wb = b.writePos;
    float* const endA = a.ringEnd;
    auto put = [&](float y, float z) {
        *wa = y;
        *wb = z;
        ++wb;
        if (++wa >= endA) {
            wa = a.ring;
            wb = b.ring;
        }
    };
    convertPair(a, b, inA, inB, inFrames, put, [&](__m128 y, __m128 z) {
        if (endA - wa > 4) {
            _mm_storeu_ps(wa, y);
            _mm_storeu_ps(wb, z);
            wa += 4;
            wb += 4;
            return;
        }
        alignas(16) float ys[4], zs[4];
        _mm_store_ps(ys, y);
        _mm_store_ps(zs, z);
        for (int k = 0; k < 4; ++k) put(ys[k], zs[k]);
    });
    a.writePos = wa;
    b.writePos = wb;
    a.drainFifo(outA, outFrames);
    b.drainFifo(outB, outFrames);
}

}  // namespace libFX
