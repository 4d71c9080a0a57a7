#include "dsp/CutoffFilterBank.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "dsp/BiquadRecurrence.h"
#include "dsp/CookbookDesign.h"

namespace {
constexpr int kSlopes[4] = {12, 24, 48, 96};
constexpr double kDenormalGuard = 1e-19;

int slopeOf(int choice) { return kSlopes[std::min(std::max(choice - 1, 0), 3)]; }

// v + 1e-19 + k (target - v): the product in single precision, the sum in double.
float approach(float v, float target, float k) {
    const float step = k * (target - v);
    return static_cast<float>(static_cast<double>(v) + kDenormalGuard + static_cast<double>(step));
}

bool sameSetup(const CutoffTableFilter& a, const CutoffTableFilter& b) {
    return a.sampleRate == b.sampleRate && a.order == b.order && a.maxOrder == b.maxOrder && a.type == b.type &&
           a.directHighpass == b.directHighpass;
}

void copyStages(const quill::BiquadArrays& from, quill::BiquadArrays& to) {
    to.numStages = from.numStages;
    for (int i = 0; i < from.numStages; ++i) {
        to.b0[i] = from.b0[i];
        to.b1[i] = from.b1[i];
        to.b2[i] = from.b2[i];
        to.a1[i] = from.a1[i];
        to.a2[i] = from.a2[i];
    }
}

// Both lanes of a side to one cutoff. The bank sets up and moves the two lanes
// of a side together, so their caches hold the same entries and a right lane
// set up as its left one would load the coefficients the left one has just
// loaded or designed: it takes them over instead.
void setCutoffs(CutoffTableFilter& left, CutoffTableFilter& right, double hz) {
    left.setCutoff(hz);
    if (!sameSetup(left, right)) {
        right.setCutoff(hz);
        return;
    }
    right.cutoff = left.cutoff;
    copyStages(left.lowpass1, right.lowpass1);
    copyStages(left.lowpass2, right.lowpass2);
    copyStages(left.allpass, right.allpass);
}

// Both lanes of a side to a new rate. A right lane set up as its left one and
// at its cutoff would design, into its emptied cache, what the left one has
// just designed into its own: it takes the coefficients and that entry over.
void setRates(CutoffTableFilter& left, CutoffTableFilter& right, double fs) {
    const bool twins = sameSetup(left, right) && left.cutoff == right.cutoff && fs > 0.0 && fs != left.sampleRate;
    left.setSampleRate(fs);
    if (!twins) {
        right.setSampleRate(fs);
        return;
    }
    right.sampleRate = fs;
    std::fill(std::begin(right.cacheValid), std::end(right.cacheValid), false);
    const int index = CutoffTableFilter::cacheIndex(right.cutoff);
    right.cache[index] = left.cache[index];
    right.cacheValid[index] = left.cacheValid[index];
    copyStages(left.lowpass1, right.lowpass1);
    copyStages(left.lowpass2, right.lowpass2);
    copyStages(left.allpass, right.allpass);
}

struct Side {
    float& target;
    float& cutoff;
    float& amount;
    float amountTarget;
    float width;
    CutoffTableFilter& left;
    CutoffTableFilter& right;
    RbjBiquad& resonance;
};

void glide(const Side& s, float steepGlideFactor) {
    const float t = s.target <= 0.0f ? 0.0f : std::min(s.target, 22050.0f);
    const float c = s.cutoff;
    bool retuned = false;
    if (std::fabs(t - c) > 1.0f) {
        float k = 0.505f;
        float r = 8.05f;
        if (12 * s.left.order > 24) {
            k = 0.505f - 0.4f * steepGlideFactor;
            r = 8.05f - 7.0095f * steepGlideFactor;
        }
        const float p = approach(c, t, k);
        const float b = std::max(c, 20.0f);
        // One step moves at most by the factor r, measured from at least 20 Hz.
        const float next = p > b ? std::min(b * r, p) : std::max(b / r, p);
        s.cutoff = next;
        setCutoffs(s.left, s.right, next);
        // As setFrequency would, but designed once, below, with the new gain.
        const float f = cookbookFrequency(std::min(next, 22050.0f), s.resonance.sampleRate);
        retuned = f != s.resonance.frequency;
        s.resonance.frequency = f;
    }
    s.amount = approach(s.amount, s.amountTarget, 0.105f);
    const float x = std::min(std::max(t, 40.0f), 22050.0f);
    const float low = x < 100.0f ? (x - 5.0f) / 100.0f : 1.0f;
    float high = 24.0f;
    if (x > 15000.0f) {
        const float u = 1.0f - (x - 15000.0f) / 7050.0f;
        high = 24.0f * u * u;
    }
    const float gainDb = s.amount * high * low;
    // The same settings design the same coefficients: skip the transcendentals.
    if (retuned || gainDb != s.resonance.gainDb || s.width != s.resonance.q) {
        s.resonance.gainDb = gainDb;
        s.resonance.q = s.width;
        s.resonance.updateCoefficients();
    }
}

// One side-signal sample through an all-pass: input rounded to single
// precision with the guard, every stage output rounded too.
float sideAllpass(quill::BiquadArrays& c, float x) {
    const double in = static_cast<float>(static_cast<double>(x) + kDenormalGuard);
    return static_cast<float>(biquad_run::directFormI<true>(c, biquad_run::leftState(c), in));
}

// N direct-form-I stages of a left and a right cascade side by side, the left
// channel in the low half of each register and the right in the high half:
// biquad_run::LocalCascade's operations in its order, two at a time.
template <int N>
struct PairedCascade {
    __m128d b0[N], b1[N], b2[N], a1[N], a2[N];
    __m128d x1[N], x2[N], y1[N], y2[N];

    PairedCascade(quill::BiquadArrays& left, quill::BiquadArrays& right) {
        const biquad_run::StateSet l = biquad_run::leftState(left), r = biquad_run::leftState(right);
        for (int i = 0; i < N; ++i) {
            b0[i] = _mm_set_pd(right.b0[i], left.b0[i]);
            b1[i] = _mm_set_pd(right.b1[i], left.b1[i]);
            b2[i] = _mm_set_pd(right.b2[i], left.b2[i]);
            a1[i] = _mm_set_pd(right.a1[i], left.a1[i]);
            a2[i] = _mm_set_pd(right.a2[i], left.a2[i]);
            x1[i] = _mm_set_pd(r.x1[i], l.x1[i]);
            x2[i] = _mm_set_pd(r.x2[i], l.x2[i]);
            y1[i] = _mm_set_pd(r.y1[i], l.y1[i]);
            y2[i] = _mm_set_pd(r.y2[i], l.y2[i]);
        }
    }
    void store(quill::BiquadArrays& left, quill::BiquadArrays& right) const {
        const biquad_run::StateSet l = biquad_run::leftState(left), r = biquad_run::leftState(right);
        for (int i = 0; i < N; ++i) {
            _mm_storel_pd(&l.x1[i], x1[i]);
            _mm_storeh_pd(&r.x1[i], x1[i]);
            _mm_storel_pd(&l.x2[i], x2[i]);
            _mm_storeh_pd(&r.x2[i], x2[i]);
            _mm_storel_pd(&l.y1[i], y1[i]);
            _mm_storeh_pd(&r.y1[i], y1[i]);
            _mm_storel_pd(&l.y2[i], y2[i]);
            _mm_storeh_pd(&r.y2[i], y2[i]);
        }
    }
    // With roundStages every stage output is rounded to single precision.
    template <bool roundStages>
    __m128d run(__m128d x) {
        for (int i = 0; i < N; ++i) {
            __m128d y = _mm_add_pd(_mm_mul_pd(b0[i], x), _mm_mul_pd(b1[i], x1[i]));
            y = _mm_add_pd(y, _mm_mul_pd(b2[i], x2[i]));
            y = _mm_sub_pd(y, _mm_mul_pd(a1[i], y1[i]));
            y = _mm_sub_pd(y, _mm_mul_pd(a2[i], y2[i]));
            if (roundStages) y = _mm_cvtps_pd(_mm_cvtpd_ps(y));
            x2[i] = x1[i];
            x1[i] = x;
            y2[i] = y1[i];
            y1[i] = y;
            x = y;
        }
        return x;
    }
};

// A resonance peak's two channels in the low two floats of a register, with
// RbjBiquad::process's single-precision operations in its order.
struct PairedPeak {
    RbjBiquad& f;
    __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;

    explicit PairedPeak(RbjBiquad& filter)
        : f(filter),
          b0(_mm_set1_ps(filter.b0)),
          b1(_mm_set1_ps(filter.b1)),
          b2(_mm_set1_ps(filter.b2)),
          a1(_mm_set1_ps(filter.a1)),
          a2(_mm_set1_ps(filter.a2)),
          x1(_mm_setr_ps(filter.x1, filter.x1R, 0.0f, 0.0f)),
          x2(_mm_setr_ps(filter.x2, filter.x2R, 0.0f, 0.0f)),
          y1(_mm_setr_ps(filter.y1, filter.y1R, 0.0f, 0.0f)),
          y2(_mm_setr_ps(filter.y2, filter.y2R, 0.0f, 0.0f)) {}
    void store() const {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1);
        _mm_store_ps(v[1], x2);
        _mm_store_ps(v[2], y1);
        _mm_store_ps(v[3], y2);
        f.x1 = v[0][0], f.x1R = v[0][1];
        f.x2 = v[1][0], f.x2R = v[1][1];
        f.y1 = v[2][0], f.y1R = v[2][1];
        f.y2 = v[3][0], f.y2R = v[3][1];
    }
    __m128 run(__m128 x) {
        __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1));
        y = _mm_add_ps(y, _mm_mul_ps(b2, x2));
        y = _mm_sub_ps(y, _mm_mul_ps(a1, y1));
        y = _mm_sub_ps(y, _mm_mul_ps(a2, y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

inline __m128 loadPair(const float* left, const float* right, int i) {
    return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
}

inline void storePair(float* left, float* right, int i, __m128 v) {
    _mm_store_ss(left + i, v);
    _mm_store_ss(right + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// (float)(x + 1e-19) back in double, per half.
inline __m128d guardedSingle(__m128d x) {
    return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(x, _mm_set1_pd(kDenormalGuard))));
}

// One sub-block of the whole bank, both channels at once, every state in
// registers: the low-pass lanes (NL stages per cascade), the high-pass lanes
// as their all-pass minus their low-pass (NH stages), the side signal through
// its two all-passes when given, then both resonance peaks. Sample for sample
// the arithmetic of the lanes' own loops, so the result is the same to the bit.
template <int NL, int NH, bool withSide>
void runBank(CutoffFilterBank& b, const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* side, int n) {
    PairedCascade<NL> low1(b.lowpassLeft.lowpass1, b.lowpassRight.lowpass1);
    PairedCascade<NL> low2(b.lowpassLeft.lowpass2, b.lowpassRight.lowpass2);
    PairedCascade<NH> high1(b.highpassLeft.lowpass1, b.highpassRight.lowpass1);
    PairedCascade<NH> high2(b.highpassLeft.lowpass2, b.highpassRight.lowpass2);
    PairedCascade<NH> highAll(b.highpassLeft.allpass, b.highpassRight.allpass);
    PairedCascade<NL> sideLow(b.sideLowpassAllpassLeft, b.sideLowpassAllpassRight);
    PairedCascade<NH> sideHigh(b.sideHighpassAllpassLeft, b.sideHighpassAllpassRight);
    PairedPeak lowPeak(b.lowpassResonance), highPeak(b.highpassResonance);
    const __m128d guard = _mm_set1_pd(kDenormalGuard);
    for (int i = 0; i < n; ++i) {
        const __m128d x = _mm_cvtps_pd(loadPair(in.left, in.right, i));
        const __m128 low =
            _mm_cvtpd_ps(low2.template run<false>(_mm_add_pd(low1.template run<false>(_mm_add_pd(x, guard)), guard)));
        const __m128d lowD = _mm_cvtps_pd(low);
        const __m128d l =
            high2.template run<false>(_mm_add_pd(high1.template run<false>(_mm_add_pd(lowD, guard)), guard));
        const __m128d a = highAll.template run<true>(guardedSingle(lowD));
        __m128 y = _mm_sub_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(l));
        if (withSide) {
            const __m128d s = _mm_cvtps_pd(loadPair(side->left, side->right, i));
            const __m128d phased =
                sideHigh.template run<true>(guardedSingle(sideLow.template run<true>(guardedSingle(s))));
            storePair(side->left, side->right, i, _mm_cvtpd_ps(phased));
        }
        y = highPeak.run(lowPeak.run(y));
        storePair(out.left, out.right, i, y);
    }
    low1.store(b.lowpassLeft.lowpass1, b.lowpassRight.lowpass1);
    low2.store(b.lowpassLeft.lowpass2, b.lowpassRight.lowpass2);
    high1.store(b.highpassLeft.lowpass1, b.highpassRight.lowpass1);
    high2.store(b.highpassLeft.lowpass2, b.highpassRight.lowpass2);
    highAll.store(b.highpassLeft.allpass, b.highpassRight.allpass);
    if (withSide) {
        sideLow.store(b.sideLowpassAllpassLeft, b.sideLowpassAllpassRight);
        sideHigh.store(b.sideHighpassAllpassLeft, b.sideHighpassAllpassRight);
    }
    lowPeak.store();
    highPeak.store();
}

using BankKernel = void (*)(CutoffFilterBank&, const StereoBuffers&, StereoBuffers&, const StereoBuffers*, int);
constexpr int kKernelStages = 4;  // the lanes' maximum order of 8

template <size_t... I>
constexpr std::array<BankKernel, sizeof...(I)> bankKernels(std::index_sequence<I...>) {
    return {&runBank<int(I / (2 * kKernelStages)) + 1, int(I / 2 % kKernelStages) + 1, I % 2 == 1>...};
}
constexpr auto kBankKernels = bankKernels(std::make_index_sequence<2 * kKernelStages * kKernelStages>());

// The stage count all cascades of a side share, or 0.
int sharedStages(const CutoffTableFilter& l, const CutoffTableFilter& r, bool complement) {
    const int n = l.lowpass1.numStages;
    for (const CutoffTableFilter* lane : {&l, &r}) {
        const bool isComplement = lane->type == 1 && lane->directHighpass == 0;
        if (isComplement != complement || lane->lowpass1.numStages != n || lane->lowpass2.numStages != n ||
            (complement && lane->allpass.numStages != n))
            return 0;
    }
    return n >= 1 && n <= kKernelStages ? n : 0;
}

// Whether n samples from a and from b share none.
bool apart(const float* a, const float* b, int n) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = sizeof(float) * static_cast<uintptr_t>(n);
    return x + bytes <= y || y + bytes <= x;
}

bool sameOrApart(const float* a, const float* b, int n) { return a == b || apart(a, b, n); }

// Two lanes of N stages at once, as their own loops run them.
template <int N>
void runLanePair(CutoffTableFilter& l, CutoffTableFilter& r, const StereoBuffers& in, const StereoBuffers& out, int n,
                 bool complement) {
    PairedCascade<N> c1(l.lowpass1, r.lowpass1), c2(l.lowpass2, r.lowpass2), all(l.allpass, r.allpass);
    const __m128d guard = _mm_set1_pd(kDenormalGuard);
    for (int i = 0; i < n; ++i) {
        const __m128d x = _mm_cvtps_pd(loadPair(in.left, in.right, i));
        const __m128d low = c2.template run<false>(_mm_add_pd(c1.template run<false>(_mm_add_pd(x, guard)), guard));
        __m128 y = _mm_cvtpd_ps(low);
        if (complement) y = _mm_sub_ps(_mm_cvtpd_ps(all.template run<true>(guardedSingle(x))), y);
        storePair(out.left, out.right, i, y);
    }
    c1.store(l.lowpass1, r.lowpass1);
    c2.store(l.lowpass2, r.lowpass2);
    if (complement) all.store(l.allpass, r.allpass);
}

using LanePairKernel = void (*)(CutoffTableFilter&, CutoffTableFilter&, const StereoBuffers&, const StereoBuffers&, int,
                                bool);
constexpr LanePairKernel kLanePairKernels[kKernelStages + 1] = {nullptr, runLanePair<1>, runLanePair<2>, runLanePair<3>,
                                                                runLanePair<4>};

// The kernel for the bank's settings, or null where the lanes' own loops must
// run: other stage counts or lane types, or buffers that overlap other than as
// the same buffer (the output or the side signal on the input).
BankKernel fusedKernel(const CutoffFilterBank& b, const StereoBuffers& in, const StereoBuffers& out,
                       const StereoBuffers* side, int n) {
    const int low = sharedStages(b.lowpassLeft, b.lowpassRight, false);
    const int high = sharedStages(b.highpassLeft, b.highpassRight, true);
    if (low == 0 || high == 0) return nullptr;
    if (!sameOrApart(in.left, out.left, n) || !sameOrApart(in.right, out.right, n)) return nullptr;
    if (side) {
        for (const quill::BiquadArrays* c : {&b.sideLowpassAllpassLeft, &b.sideLowpassAllpassRight})
            if (c->numStages != low) return nullptr;
        for (const quill::BiquadArrays* c : {&b.sideHighpassAllpassLeft, &b.sideHighpassAllpassRight})
            if (c->numStages != high) return nullptr;
        for (const auto [s, i, o] : {std::array{side->left, in.left, out.left}, {side->right, in.right, out.right}})
            if (!sameOrApart(s, i, n) || !apart(s, o, n)) return nullptr;
    }
    return kBankKernels[size_t((low - 1) * 2 * kKernelStages + (high - 1) * 2 + (side ? 1 : 0))];
}
}  // namespace

CutoffFilterBank::CutoffFilterBank() {
    for (RbjBiquad* r : {&lowpassResonance, &highpassResonance}) {
        r->type = RbjBiquad::PEAKING;
        r->useBandwidth = true;
        r->setSampleRate(44100);
    }
    lowpassResonance.q = lowpassResonanceWidth;
    highpassResonance.q = highpassResonanceWidth;
    // Cutoffs at their targets, resonances on them, one glide step, state clear.
    reset();
}

void CutoffFilterBank::setSampleRate(float fs) {
    lowpassResonance.setSampleRate(static_cast<int>(fs));
    highpassResonance.setSampleRate(static_cast<int>(fs));
    setRates(lowpassLeft, lowpassRight, fs);
    setRates(highpassLeft, highpassRight, fs);
    // Below 1000 Hz the millisecond would be 0 samples and processing would stall.
    glideStep = std::max(static_cast<int>(fs * 0.001), 1);
    glideLeft = std::min(glideLeft, glideStep);
}

void CutoffFilterBank::setLowpassCutoff(float hz) { lowpassTarget = hz; }

void CutoffFilterBank::setHighpassCutoff(float hz) { highpassTarget = hz; }

void CutoffFilterBank::setLowpassSlope(int choice) {
    lowpassSlope = slopeOf(choice);
    lowpassLeft.setSlope(lowpassSlope);
    lowpassRight.setSlope(lowpassSlope);
    lowpassLeft.reset();
    lowpassRight.reset();
}

void CutoffFilterBank::setHighpassSlope(int choice) {
    highpassSlope = slopeOf(choice);
    highpassLeft.setSlope(highpassSlope);
    highpassRight.setSlope(highpassSlope);
    highpassLeft.reset();
    highpassRight.reset();
}

void CutoffFilterBank::reset() {
    lowpassCutoff = lowpassTarget;
    highpassCutoff = highpassTarget;
    lowpassResonanceAmount = lowpassResonanceTarget;
    highpassResonanceAmount = highpassResonanceTarget;
    setCutoffs(lowpassLeft, lowpassRight, lowpassCutoff);
    setCutoffs(highpassLeft, highpassRight, highpassCutoff);
    lowpassResonance.setFrequency(lowpassCutoff);
    highpassResonance.setFrequency(highpassCutoff);
    updateGlide();
    for (CutoffTableFilter* lane : {&lowpassLeft, &lowpassRight, &highpassLeft, &highpassRight}) lane->reset();
    lowpassResonance.reset();
    highpassResonance.reset();
    glideLeft = 0;
}

void CutoffFilterBank::clearSideSignal() {
    for (quill::BiquadArraysStereo* c :
         {&sideHighpassAllpassLeft, &sideHighpassAllpassRight, &sideLowpassAllpassLeft, &sideLowpassAllpassRight})
        c->reset();
}

void CutoffFilterBank::updateGlide() {
    glide(Side{lowpassTarget, lowpassCutoff, lowpassResonanceAmount, lowpassResonanceTarget, lowpassResonanceWidth,
               lowpassLeft, lowpassRight, lowpassResonance},
          steepGlideFactor);
    glide(Side{highpassTarget, highpassCutoff, highpassResonanceAmount, highpassResonanceTarget, highpassResonanceWidth,
               highpassLeft, highpassRight, highpassResonance},
          steepGlideFactor);
}

bool CutoffFilterBank::glideSteady() const {
    for (const auto [target, cutoff, amount, amountTarget] :
         {std::array{lowpassTarget, lowpassCutoff, lowpassResonanceAmount, lowpassResonanceTarget},
          std::array{highpassTarget, highpassCutoff, highpassResonanceAmount, highpassResonanceTarget}}) {
        const float t = target <= 0.0f ? 0.0f : std::min(target, 22050.0f);
        // As glide decides: a cutoff within 1 Hz stays, and so do the peak's settings
        // once the amount no longer moves.
        if (std::fabs(t - cutoff) > 1.0f || approach(amount, amountTarget, 0.105f) != amount) return false;
    }
    return true;
}

void CutoffFilterBank::processBlock(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal,
                                    int offset, int n) {
    const StereoBuffers src{in.left + offset, in.right + offset};
    StereoBuffers dst{out.left + offset, out.right + offset};
    StereoBuffers side{};
    if (sideSignal) {
        sideHighpassAllpassLeft.copyCoefficients(highpassLeft.allpass);
        sideHighpassAllpassRight.copyCoefficients(highpassLeft.allpass);
        sideLowpassAllpassLeft.copyCoefficients(lowpassLeft.allpass);
        sideLowpassAllpassRight.copyCoefficients(lowpassLeft.allpass);
        side = {sideSignal->left + offset, sideSignal->right + offset};
    }

    if (const BankKernel kernel = fusedKernel(*this, src, dst, sideSignal ? &side : nullptr, n)) {
        kernel(*this, src, dst, sideSignal ? &side : nullptr, n);
        return;
    }

    lowpassLeft.process(src.left, dst.left, n);
    lowpassRight.process(src.right, dst.right, n);
    highpassLeft.process(dst.left, dst.left, n);
    highpassRight.process(dst.right, dst.right, n);

    if (sideSignal) {
        for (int i = 0; i < n; ++i) {
            side.left[i] = sideAllpass(sideHighpassAllpassLeft, sideAllpass(sideLowpassAllpassLeft, side.left[i]));
            side.right[i] = sideAllpass(sideHighpassAllpassRight, sideAllpass(sideLowpassAllpassRight, side.right[i]));
        }
    }

    lowpassResonance.process(dst, dst, n);
    highpassResonance.process(dst, dst, n);
}

void CutoffFilterBank::process(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal,
                               int frames) {
    // The glide steps once per glideStep samples of audio, however the
    // audio comes: a step left unfinished at the end of a block goes on in the next.
    for (int done = 0; done < frames;) {
        if (glideLeft <= 0) {
            updateGlide();
            glideLeft = glideStep;
        }
        int n = std::min(glideLeft, frames - done);
        // When this step changed what it will change, the later ones change
        // nothing: one run for the rest, the step count going on as if they ran.
        if (glideSteady()) n = frames - done;
        if (bypass == 0) processBlock(in, out, sideSignal, done, n);
        glideLeft -= n;
        if (glideLeft < 0) glideLeft = (glideLeft % glideStep + glideStep) % glideStep;
        done += n;
    }
}

void CutoffFilterBank::processSingleStep(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal,
                                         int frames) {
    updateGlide();
    if (bypass == 0 && frames > 0) processBlock(in, out, sideSignal, 0, frames);
}

void processLanePair(CutoffTableFilter& left, CutoffTableFilter& right, const StereoBuffers& in,
                     const StereoBuffers& out, int frames) {
    if (frames <= 0) return;
    const bool complement = left.type == 1 && left.directHighpass == 0;
    const int n = sharedStages(left, right, complement);
    const bool buffersFit = sameOrApart(out.left, in.left, frames) && sameOrApart(out.right, in.right, frames) &&
                            apart(out.left, in.right, frames) && apart(out.right, in.left, frames) &&
                            apart(out.left, out.right, frames);
    if (n > 0 && buffersFit) {
        kLanePairKernels[n](left, right, in, out, frames, complement);
        return;
    }
    left.process(in.left, out.left, frames);
    right.process(in.right, out.right, frames);
}
