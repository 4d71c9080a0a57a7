#include "effects/hallspace/CHallspaceEngine.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "CORE/CoreSampleVector.h"
#include "ipps_cpu.h"

namespace Hallspace {

// Left/right pairs: taps 1-6, tail lines 1-8, early allpass, first tail allpass
// and its nested stage, second tail allpass and its nested stage.
const float kBaseLengths[kLengthCount] = {
    683,  717,  1149, 1263, 2253, 1983, 3183, 4103, 3849, 5349, 5853, 5997,  // taps
    2693, 1723, 3863, 4813, 6473, 5881, 6883, 7817,                          // tail lines 1-4
    2423, 1549, 3469, 4337, 5827, 5297, 6197, 7039,                          // tail lines 5-8
    263,  373,  373,  557,  383,  659,  571,  307,  541,  197,               // allpasses
};

namespace {

constexpr float kTapGains[6] = {0.6f, 0.6f, 0.55f, 0.5f, 0.4f, 0.4f};
constexpr float kTypeIncrements[2][2] = {{3.969f, 4.123f}, {0.00004f, 0.00004f}};
constexpr float kSmoothing = 0.001f;

// x moves toward t by c: the product in single, the sum in double precision.
inline float smooth(float x, float t, float c) { return float(double(x) + 1e-19 + double((t - x) * c)); }

inline double wrapInto(double r, int n) {
    while (r < 0.0) r += n;
    if (r >= n) r -= n;
    return r;
}

// A parabolic sine for theta in [-pi, pi].
inline float parabolicSine(float theta) {
    constexpr float kPi = 3.14159265f;
    while (theta > kPi) theta -= 2.0f * kPi;
    while (theta < -kPi) theta += 2.0f * kPi;
    const float y = theta >= 0.0f ? (1.27323954f - 0.405284735f * theta) * theta
                                  : (1.27323954f + 0.405284735f * theta) * theta;
    return y + 0.225f * (y * std::fabs(y) - y);
}

bool isPrime(int32_t n) {
    if (n < 2) return false;
    for (int32_t d = 2; int64_t(d) * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

}  // namespace

int32_t roundUpToPrime(int32_t n) {
    if (n == 1) return 3;
    if (n == 2 || n == 3) return n;
    if (n > 3 && n % 2 == 0) ++n;
    while (!isPrime(n)) {
        n += 2;
        while (n % 5 == 0) n += 2;
    }
    return n;
}

CHallspaceAllpass::CHallspaceAllpass() { lowpass.set(0.1f); }

void CHallspaceAllpass::clear() {
    line.clear();
    lowpass.state = 0.0f;
    if (nested) nested->clear();
}

CHallspaceEngine::CHallspaceEngine() {
    for (CHallspaceLowpass& lp : m_inputLowpass) lp.set(0.3f);
    for (int s = 2; s < 6; ++s) m_allpass[s].nested.reset(new (std::nothrow) CHallspaceAllpass);
    for (CHallspaceTailNetwork& network : m_tail) {
        for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k) network.lines[k].modPhase = float(k + 1) / 9.0f;
        network.setDamping(0.5f);
    }
    for (int c = 0; c < 2; ++c) {
        CHallspaceEarlyTaps& taps = m_early[c];
        taps.tapCount = 6;
        for (int k = 0; k < 6; ++k) {
            taps.gains[k] = kTapGains[k];
            taps.delays[k] = int32_t(kBaseLengths[2 * (kPairTap1 + k) + c]);
        }
    }
    m_lengths[kSpreadEntry] = 1.0f;
    m_lengths[kScaleEntry] = 1.0f;

    setMix(0.2f);
    m_decay = 0.7f;
    m_sizeFactor = 0.97f;
    for (CHallspaceTailNetwork& network : m_tail) network.setDamping(0.07f);
    m_earlyTarget = 1.3f;
    m_tailTarget = 1.0f;
    m_modDepth[0] = 25.0f;
    m_modDepth[1] = 125.0f;
    setModulationType(0);
    setLineModulation(m_tail[0], 1.0f, false);
    setLineModulation(m_tail[1], 1.0f, true);
    setDiffusion(1.0f);
}

CHallspaceEngine::~CHallspaceEngine() = default;

void CHallspaceEngine::setMix(float mix) {
    const float theta = mix * 1.5707964f;
    m_wetTarget = 0.45f * std::sin(theta);
    m_dryTarget = std::cos(theta);
}

void CHallspaceEngine::setDecay(float decay) {
    m_decay = decay;
    updateFeedback();
}

void CHallspaceEngine::setSize(float size) {
    m_sizeFactor = float(0.97 + 0.03 * (1.0 - double(size)));
    updateFeedback();
    m_lengths[kScaleEntry] = 0.85f * size + 0.15f;
    updateDelayLengths();
}

void CHallspaceEngine::setPreDelay(float seconds) { m_preDelayTarget = seconds * 44100.0f + 1.0f; }

void CHallspaceEngine::setDiffusion(float x) {
    const float b = 0.5f * x + 0.5f;
    for (CHallspaceEarlyTaps& taps : m_early)
        for (int k = 0; k < 6; ++k) taps.gains[k] = kTapGains[k] * b;
    for (int c = 0; c < 2; ++c) {
        m_allpass[c].gain = 0.46f * x;
        m_allpass[2 + c].gain = 0.352f * x;
        m_allpass[4 + c].gain = 0.424f * x;
        if (m_allpass[2 + c].nested) m_allpass[2 + c].nested->gain = 0.372f * x;
        if (m_allpass[4 + c].nested) m_allpass[4 + c].nested->gain = 0.48f * x;
    }
    m_oneMinusDiffusion = 1.0f - x;
    updateFeedback();
    updateDelayLengths();
}

void CHallspaceEngine::setLowCut(float c) { m_lowCutTarget = 1.0f - c * c * c; }

void CHallspaceEngine::setHighCut(float h) { m_highCutTarget = h * h; }

void CHallspaceEngine::setDamping(float x) {
    for (CHallspaceTailNetwork& network : m_tail) network.setDamping(0.7f * x);
}

void CHallspaceEngine::setModulation(float x) {
    m_modDepth[0] = 25.0f * x;
    m_modDepth[1] = 125.0f * x;
    const float depth = m_modDepth[m_modulationType == 1 ? 1 : 0];
    for (CHallspaceBlockLFO& lfo : m_lfo) lfo.amplitude = depth;
    setLineModulation(m_tail[0], x, false);
    setLineModulation(m_tail[1], x, true);
}

void CHallspaceEngine::setWetGain(float gain) { m_wetGain = gain; }

void CHallspaceEngine::setEarlyLevel(float level, bool immediate) {
    m_earlyTarget = 1.3f * level;
    if (immediate) m_earlyCurrent = 1.3f * level;
}

void CHallspaceEngine::setTailLevel(float level) { m_tailTarget = level; }

void CHallspaceEngine::setStereoSpread(float spread) {
    m_lengths[kSpreadEntry] = spread;
    updateDelayLengths();
}

void CHallspaceEngine::setModulationType(int32_t type) {
    m_modulationType = type;
    const int t = type == 1 ? 1 : 0;
    m_lfo[0].increment = kTypeIncrements[t][0];
    m_lfo[1].increment = kTypeIncrements[t][1];
    m_lfo[0].phase = 0.0f;
    m_lfo[1].phase = 0.5f;
    for (CHallspaceBlockLFO& lfo : m_lfo) lfo.amplitude = float(m_modDepth[t]);
}

void CHallspaceEngine::updateFeedback() {
    const float d = m_decay;
    const float shape = 2.0f * d - d * d;
    const double diffusion = 1.0 - double(float(m_oneMinusDiffusion));
    const float fb = float(double(shape) * (double(float(m_sizeFactor)) * 0.999 * (0.5 + 0.5 * diffusion)));
    const float g = 0.705f * fb;
    for (CHallspaceTailNetwork& network : m_tail) {
        network.matrixGain = g;
        network.negativeMatrixGain = -g;
    }
}

void CHallspaceEngine::setLineModulation(CHallspaceTailNetwork& network, float x, bool rightVariant) {
    static constexpr int32_t kDivisors[2][8] = {{3, 5, 3, 7, 3, 9, 13, 11}, {7, 3, 9, 3, 3, 11, 13, 5}};
    const float scale = rightVariant ? 0.48f : 0.25f;
    const float increment = rightVariant ? 6.0f / 44100.0f : 8.4f / 44100.0f;
    for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k) {
        const float ratio = x / float(kDivisors[rightVariant][k]);
        network.lines[k].modDepth = scale * (14.0f * ratio * std::sqrt(ratio));
        network.lines[k].modIncrement = increment;
    }
}

void CHallspaceEngine::updateDelayLengths() {
    float lengths[kLengthCount];
    vectorMultiplyConstant(kBaseLengths, 2.0f * m_oneMinusDiffusion + 1.0f, lengths, kLengthCount);
    const float spread = m_lengths[kSpreadEntry];
    const float scale = m_lengths[kScaleEntry];
    int32_t applied[kLengthCount];
    for (int p = 0; p < kLengthPairs; ++p) {
        const float l = lengths[2 * p], r = lengths[2 * p + 1];
        const float m = (l + r) * 0.5f;
        const float h = (l - r) * (spread * 0.5f);
        lengths[2 * p] = (m + h) * scale;
        lengths[2 * p + 1] = (m - h) * scale;
    }
    for (int i = 0; i < kLengthCount; ++i) {
        m_lengths[i] = lengths[i];
        applied[i] = roundUpToPrime(int32_t(lengths[i]));
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 6; ++k) m_early[c].delays[k] = applied[2 * (kPairTap1 + k) + c];
        m_allpass[c].setDelay(float(applied[2 * kPairEarlyAllpass + c]));
        m_allpass[2 + c].setDelay(float(applied[2 * kPairFirstTailAllpass + c]));
        m_allpass[4 + c].setDelay(float(applied[2 * kPairSecondTailAllpass + c]));
        if (m_allpass[2 + c].nested) m_allpass[2 + c].nested->setDelay(float(applied[2 * kPairFirstNested + c]));
        if (m_allpass[4 + c].nested) m_allpass[4 + c].nested->setDelay(float(applied[2 * kPairSecondNested + c]));
        for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k)
            m_tail[c].lines[k].targetDelay = float(applied[2 * (kPairTailLine1 + k) + c]);
    }
}

void CHallspaceEngine::reset() {
    for (CHallspaceLowpass& lp : m_inputLowpass) lp.state = 0.0f;
    for (CHallspaceEarlyTaps& taps : m_early)
        for (float& v : taps.ring) v = 0.0f;
    for (CHallspaceAllpass& stage : m_allpass) stage.clear();
    for (CHallspaceTailNetwork& network : m_tail) {
        for (auto& line : network.lines) line.clear();
        for (float& s : network.dampingStates) s = 0.0f;
    }
    for (auto& line : m_modDelay) line.clear();
    for (auto& ring : m_preDelay)
        for (float& v : ring) v = 0.0f;
}

int32_t CHallspaceEngine::preDelayReadIndex(int32_t writePosition, float delay) {
    int32_t d = 0;
    if (delay >= float(kPreDelayCells))
        d = kPreDelayCells;
    else if (delay > 0.0f)
        d = int32_t(delay);
    int32_t index = writePosition - d;
    if (index < 0) index += kPreDelayCells;
    return index;
}

namespace {

// Samples each stage runs over at once: the stages feed forward only.
constexpr int32_t kChunk = 128;
constexpr int32_t kPrefetchAhead = 48;

// A delay line's ring and write position held in locals over a run of
// samples, so that stores into the ring leave them in registers.
template <int N>
struct RingCursor {
    explicit RingCursor(CHallspaceDelayLine<N>& l) : line(l), cells(l.buffer + 1), position(l.writePosition) {}
    ~RingCursor() { line.writePosition = position; }
    RingCursor(const RingCursor&) = delete;
    RingCursor& operator=(const RingCursor&) = delete;

    float tap(int32_t delay) const {
        int32_t i = position - delay;
        if (i < 0) i += N;
        return cells[i];
    }
    void write(float v) {
        cells[position] = v;
        if (++position == N) {
            position = 0;
            cells[-1] = cells[N - 1];
        }
    }
    // Linear interpolation at a position already wrapped into [0, N).
    float interpolate(double r) const {
        const int32_t i = int32_t(r);
        const float f = float(r - double(i));
        const float before = cells[i - 1];
        return before + f * (cells[i] - before);
    }

    CHallspaceDelayLine<N>& line;
    float* const cells;
    int32_t position;
};

// A damped allpass over a run of samples: its gain, delay and low-pass state
// in locals.
struct AllpassRun {
    explicit AllpassRun(CHallspaceAllpass& s)
        : stage(s), ring(s.line), lowpass(s.lowpass), gain(s.gain), delay(int32_t(float(s.line.targetDelay))) {}
    ~AllpassRun() { stage.lowpass.state = lowpass.state; }
    AllpassRun(const AllpassRun&) = delete;
    AllpassRun& operator=(const AllpassRun&) = delete;

    float step(float e) {
        const float s = lowpass.step(ring.tap(delay));
        const float y = s + gain * e;
        ring.write(e - gain * y);
        return y;
    }

    CHallspaceAllpass& stage;
    RingCursor<CHallspaceAllpass::kCells> ring;
    CHallspaceLowpass lowpass;
    const float gain;
    const int32_t delay;
};

// The eight tail lines' modulated reads of one sample, with their smoothing
// and phase state. Positions in [0, N), each ring with its guard cell at -1;
// the caller copies its write positions in before each read.
struct ModulatedLines {
    static constexpr int kLines = CHallspaceTailNetwork::kLines;
    static constexpr int kCells = CHallspaceTailNetwork::kCells;
    alignas(32) float current[kLines];
    alignas(32) float target[kLines];
    alignas(32) float smoothing[kLines];
    alignas(32) float phase[kLines];
    alignas(32) float increment[kLines];
    alignas(32) float depth[kLines];
    alignas(32) int32_t position[kLines];
    float* cells[kLines];

    void read(float* o) {
        for (int k = 0; k < kLines; ++k) {
            current[k] = smooth(current[k], target[k], smoothing[k]);
            const float tri = std::fabs(2.0f * phase[k] - 1.0f);
            const double r =
                double(position[k]) - double(current[k]) + 0.0122 * double(current[k]) * double(tri * depth[k]);
            phase[k] += increment[k];
            if (phase[k] >= 1.0f) phase[k] -= std::floor(phase[k]);
            // Linear interpolation between the cell before and the cell at r.
            const double w = wrapInto(r, kCells);
            const int32_t i = int32_t(w);
            const float f = float(w - double(i));
            const float before = cells[k][i - 1];
            o[k] = before + f * (cells[k][i] - before);
        }
    }
};

#if defined(__x86_64__) || defined(__i386__)
// smooth() on four lanes.
__attribute__((target("avx"))) inline __m128 smoothLanes(__m128 x, __m128 product) {
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(x), _mm256_set1_pd(1e-19));
    return _mm256_cvtpd_ps(_mm256_add_pd(sum, _mm256_cvtps_pd(product)));
}

// read() on eight lanes, in the same precisions and order, so the same bits.
__attribute__((target("avx"))) void readModulatedAvx(ModulatedLines& m, float* o) {
    const __m256 cur0 = _mm256_load_ps(m.current);
    const __m256 product = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(m.target), cur0), _mm256_load_ps(m.smoothing));
    const __m256 cur = _mm256_insertf128_ps(
        _mm256_castps128_ps256(smoothLanes(_mm256_castps256_ps128(cur0), _mm256_castps256_ps128(product))),
        smoothLanes(_mm256_extractf128_ps(cur0, 1), _mm256_extractf128_ps(product, 1)), 1);
    _mm256_store_ps(m.current, cur);

    const __m256 phase = _mm256_load_ps(m.phase);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 tri = _mm256_and_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), phase), _mm256_set1_ps(1.0f)),
                                     absMask);
    const __m256 swing = _mm256_mul_ps(tri, _mm256_load_ps(m.depth));
    __m256 next = _mm256_add_ps(phase, _mm256_load_ps(m.increment));
    const __m256 wrapped = _mm256_cmp_ps(next, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
    next = _mm256_blendv_ps(next, _mm256_sub_ps(next, _mm256_floor_ps(next)), wrapped);
    _mm256_store_ps(m.phase, next);

    alignas(32) int32_t index[8];
    alignas(32) float fraction[8];
    const __m256d cells = _mm256_set1_pd(double(ModulatedLines::kCells));
    const __m256d zero = _mm256_setzero_pd();
    for (int half = 0; half < 2; ++half) {
        const __m128 c = half ? _mm256_extractf128_ps(cur, 1) : _mm256_castps256_ps128(cur);
        const __m128 sw = half ? _mm256_extractf128_ps(swing, 1) : _mm256_castps256_ps128(swing);
        const __m256d cd = _mm256_cvtps_pd(c);
        const __m256d pos = _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(m.position + 4 * half)));
        __m256d r = _mm256_add_pd(_mm256_sub_pd(pos, cd),
                                  _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.0122), cd), _mm256_cvtps_pd(sw)));
        for (__m256d below = _mm256_cmp_pd(r, zero, _CMP_LT_OQ); _mm256_movemask_pd(below);
             below = _mm256_cmp_pd(r, zero, _CMP_LT_OQ))
            r = _mm256_blendv_pd(r, _mm256_add_pd(r, cells), below);
        r = _mm256_blendv_pd(r, _mm256_sub_pd(r, cells), _mm256_cmp_pd(r, cells, _CMP_GE_OQ));
        const __m128i i = _mm256_cvttpd_epi32(r);
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * half), i);
        _mm_store_ps(fraction + 4 * half, _mm256_cvtpd_ps(_mm256_sub_pd(r, _mm256_cvtepi32_pd(i))));
    }
    alignas(32) float before[8], at[8];
    for (int k = 0; k < 8; ++k) {
        before[k] = m.cells[k][index[k] - 1];
        at[k] = m.cells[k][index[k]];
    }
    const __m256 b = _mm256_load_ps(before);
    _mm256_storeu_ps(o, _mm256_add_ps(b, _mm256_mul_ps(_mm256_load_ps(fraction), _mm256_sub_ps(_mm256_load_ps(at), b))));
}
#endif

template <int N>
float modulatedStep(RingCursor<N>& ring, float& current, float target, float smoothing, float v) {
    ring.write(v);
    current = smooth(current, target, smoothing);
    return ring.interpolate(wrapInto(double(float(float(ring.position) - current)), N));
}

}  // namespace

void CHallspaceEngine::earlyPath(CHallspaceEarlyTaps& taps, CHallspaceAllpass& stage, const float* x, float* out,
                                 int32_t frames) {
    constexpr int32_t kCells = CHallspaceEarlyTaps::kCells;
    const int32_t count = taps.tapCount;
    float gains[CHallspaceEarlyTaps::kMaxTaps];
    int32_t delays[CHallspaceEarlyTaps::kMaxTaps];
    for (int k = 0; k < count; ++k) {
        gains[k] = taps.gains[k];
        delays[k] = taps.delays[k];
    }
    float* const ring = taps.ring;
    AllpassRun allpass(stage);
    int32_t w = taps.writePosition;
    for (int32_t n = 0; n < frames; ++n) {
        float sum = x[n];
        for (int k = count - 1; k >= 0; --k) {
            int32_t i = w - delays[k];
            while (i < 0) i += kCells;
            if (i >= kCells) i -= kCells;
            sum += gains[k] * ring[i];
        }
        ring[w] = x[n];
        if (++w == kCells) w = 0;
        out[n] = allpass.step(sum);
    }
    taps.writePosition = w;
}

void CHallspaceEngine::nestedAllpass(CHallspaceAllpass& outer, float* io, int32_t frames) {
    CHallspaceAllpass* inner = outer.nested.get();
    if (!inner) {
        // Without its inner stage the outer one passes its delayed cells on.
        AllpassRun run(outer);
        RingCursor<CHallspaceAllpass::kCells>& ring = run.ring;
        for (int32_t n = 0; n < frames; ++n) {
            const float x = io[n];
            const float y = run.lowpass.step(ring.tap(run.delay)) + run.gain * x;
            ring.write(x - run.gain * y);
            io[n] = y;
        }
        return;
    }
    AllpassRun run(outer), nested(*inner);
    for (int32_t n = 0; n < frames; ++n) {
        const float x = io[n];
        const float e = nested.step(run.ring.tap(run.delay));
        const float y = run.lowpass.step(e) + run.gain * x;
        run.ring.write(x - run.gain * y);
        io[n] = y;
    }
}

void CHallspaceEngine::modulatedDelays(CHallspaceDelayLine<400>& line, float* io, int32_t frames) {
    RingCursor<400> ring(line);
    float current = line.currentDelay;
    const float target = line.targetDelay;
    for (int32_t n = 0; n < frames; ++n) io[n] = modulatedStep(ring, current, target, line.smoothing, io[n]);
    line.currentDelay = current;
}

float CHallspaceEngine::modulatedDelay(CHallspaceDelayLine<400>& line, float v) {
    modulatedDelays(line, &v, 1);
    return v;
}

void CHallspaceEngine::tailNetwork(CHallspaceTailNetwork& network, const float* v, float* out, int32_t frames,
                                   int32_t type) {
    constexpr int kLines = CHallspaceTailNetwork::kLines;
    constexpr int kCells = CHallspaceTailNetwork::kCells;
    // The lines' state in locals: stores into the rings cannot touch them.
    // The modulated reads keep theirs apart, so nothing else is seen through it.
    ModulatedLines m;
    float* cells[kLines];
    int32_t position[kLines];
    float inputGains[kLines], damped[4];
    int32_t tapDelay[kLines];
    for (int k = 0; k < kLines; ++k) {
        auto& line = network.lines[k];
        m.cells[k] = cells[k] = line.buffer + 1;
        m.target[k] = line.targetDelay;
        m.depth[k] = line.modDepth;
        m.increment[k] = line.modIncrement;
        m.smoothing[k] = line.smoothing;
        m.current[k] = line.currentDelay;
        m.phase[k] = line.modPhase;
        position[k] = line.writePosition;
        tapDelay[k] = int32_t(m.target[k]);
        inputGains[k] = network.inputGains[k];
    }
#if defined(__x86_64__) || defined(__i386__)
    const bool avx = qor_cpu::hasAvx();
#endif
    for (int j = 0; j < 4; ++j) damped[j] = network.dampingStates[j];
    const float g = network.matrixGain;
    const float damping = network.dampingCoefficient;
    const float outputGain = network.outputGain;
    for (int32_t n = 0; n < frames; ++n) {
        if ((n & 15) == 0) {
            // The lines outgrow the core's cache: fetch the cells a few samples ahead.
            for (int k = 0; k < kLines; ++k) {
                int32_t r = position[k] - tapDelay[k] + kPrefetchAhead;
                if (r < 0) r += kCells;
                if (r >= kCells) r -= kCells;
                __builtin_prefetch(cells[k] + r);
                __builtin_prefetch(cells[k] + std::min(position[k] + kPrefetchAhead, kCells), 1);
            }
        }
        float o[kLines];
        if (type == 0) {
            for (int k = 0; k < kLines; ++k) m.position[k] = position[k];
#if defined(__x86_64__) || defined(__i386__)
            if (avx) readModulatedAvx(m, o);
            else m.read(o);
#else
            m.read(o);
#endif
        } else {
            for (int k = 0; k < kLines; ++k) {
                int32_t i = position[k] - tapDelay[k];
                if (i < 0) i += kCells;
                o[k] = cells[k][i];
            }
        }
        // Sylvester-Hadamard product in three butterfly stages.
        const float a0 = o[0] + o[1], a1 = o[0] - o[1], a2 = o[2] + o[3], a3 = o[2] - o[3];
        const float a4 = o[4] + o[5], a5 = o[4] - o[5], a6 = o[6] + o[7], a7 = o[6] - o[7];
        const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
        const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
        const float h[kLines] = {b0 + b4, b1 + b5, b2 + b6, b3 + b7, b0 - b4, b1 - b5, b2 - b6, b3 - b7};
        const float x = v[n];
        double sum = 0.0;
        for (int j = 0; j < kLines; ++j) {
            float u = inputGains[j] * x + g * h[j];
            if (j < 4) {
                damped[j] = smooth(damped[j], u, damping);
                u = damped[j];
            }
            cells[j][position[j]] = 0.5f * u;
            if (++position[j] == kCells) {
                position[j] = 0;
                cells[j][-1] = cells[j][kCells - 1];
            }
            sum += double(o[j]);
        }
        out[n] = outputGain * float(sum);
    }
    for (int k = 0; k < kLines; ++k) {
        auto& line = network.lines[k];
        line.currentDelay = m.current[k];
        line.modPhase = m.phase[k];
        line.writePosition = position[k];
    }
    for (int j = 0; j < 4; ++j) network.dampingStates[j] = damped[j];
}

void CHallspaceEngine::process(float* left, float* right, int32_t frames) {
    const int32_t type = m_modulationType;
    const float depth = m_modDepth[type == 1 ? 1 : 0];
    for (int c = 0; c < 2; ++c) {
        CHallspaceBlockLFO& lfo = m_lfo[c];
        float phase = lfo.phase;
        if (frames > 0) phase += float(frames) * lfo.increment;
        if (phase >= 1.0f) phase -= std::floor(phase);
        lfo.phase = phase;
        lfo.last = lfo.amplitude * parabolicSine(2.0f * 3.14159265f * phase - 3.14159265f);
        m_modDelay[c].targetDelay = lfo.last + depth;
    }
    const float wetTarget = m_wetTarget * m_wetGain;
    for (int32_t at = 0; at < frames; at += kChunk)
        processChunk(left + at, right + at, std::min(kChunk, frames - at), type, wetTarget);
}

void CHallspaceEngine::processChunk(float* left, float* right, int32_t frames, int32_t type, float wetTarget) {
    float* io[2] = {left, right};
    float x[2][kChunk], early[2][kChunk];

    float preDelay = m_preDelayCurrent;
    const double preDelayTarget = double(float(m_preDelayTarget));
    for (int32_t n = 0; n < frames; ++n) {
        preDelay = float(double(preDelay) + 1e-19 + (preDelayTarget - double(preDelay)) * 0.001);
        const int32_t read = preDelayReadIndex(m_preDelayWrite, preDelay);
        for (int c = 0; c < 2; ++c) {
            const float delayed = m_preDelay[c][read];
            m_preDelay[c][m_preDelayWrite] = io[c][n];
            x[c][n] = m_inputLowpass[c].step(delayed);
        }
        if (++m_preDelayWrite == kPreDelayCells) m_preDelayWrite = 0;
    }
    m_preDelayCurrent = preDelay;

    for (int c = 0; c < 2; ++c) {
        earlyPath(m_early[c], m_allpass[c], x[c], early[c], frames);
        nestedAllpass(m_allpass[2 + c], x[c], frames);
        nestedAllpass(m_allpass[4 + c], x[c], frames);
        modulatedDelays(m_modDelay[c], x[c], frames);
        tailNetwork(m_tail[c], x[c], x[c], frames, type);
    }

    for (int32_t n = 0; n < frames; ++n) {
        m_tailCurrent = smooth(m_tailCurrent, m_tailTarget, kSmoothing);
        m_earlyCurrent = smooth(m_earlyCurrent, m_earlyTarget, kSmoothing);
        m_highCutCurrent = smooth(m_highCutCurrent, m_highCutTarget, kSmoothing);
        m_lowCutCurrent = smooth(m_lowCutCurrent, m_lowCutTarget, kSmoothing);
        m_wetCurrent = smooth(m_wetCurrent, wetTarget, kSmoothing);
        m_dryCurrent = smooth(m_dryCurrent, m_dryTarget, kSmoothing);
        const float earlyLevel = m_earlyCurrent;
        for (int c = 0; c < 2; ++c) {
            const float a = early[c][n] * earlyLevel + x[c][n] * m_tailCurrent;
            m_highCutState[c] = smooth(m_highCutState[c], a, m_highCutCurrent);
            const float hc = m_highCutState[c];
            m_lowCutOutput[c] = float(double((m_lowCutOutput[c] + hc - m_lowCutPrevious[c]) * m_lowCutCurrent) + 1e-19);
            m_lowCutPrevious[c] = hc;
            io[c][n] = float(double(m_lowCutOutput[c] * m_wetCurrent) + double(io[c][n] * m_dryCurrent) + 1e-19);
        }
    }
}

}  // namespace Hallspace
