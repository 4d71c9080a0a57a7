// The engine's colouring stages, each in place on the wet buffer; the wow
// works on the dry buffer, and the tone and age stages give the dry buffer
// the phase of the wet path.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "dsp/BiquadRecurrence.h"
#include "dsp/CutoffFilterBank.h"
#include "effects/groovewear/libFXVinylSimulator.h"

namespace libFX {

namespace {

// Below this amount the horn, vintage and distortion stages return at once, so neither the buffer
// nor any filter history changes.
constexpr float kSilent = 1e-19f;

// Four filters in a row per sample, left and right in the low lanes of
// vectors for the block (the high lanes stay zero), each operation as
// CCookbookBiquad::tick has it.
void runCascade(CCookbookBiquad* filters, const StereoBuffers& io, int n) {
    // One filter of the cascade: its coefficients repeated in all lanes, and its history with left
    // in lane 0 and right in lane 1.
    struct Stage {
        __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };
    auto pair = [](float l, float r) { return _mm_setr_ps(l, r, 0.0f, 0.0f); };
    Stage local[4];
    for (int k = 0; k < 4; ++k) {
        const CCookbookBiquad& f = filters[k];
        local[k] = {_mm_set1_ps(f.b0),           _mm_set1_ps(f.b1),           _mm_set1_ps(f.b2),
                    _mm_set1_ps(f.a1),           _mm_set1_ps(f.a2),           pair(f.left.x1, f.right.x1),
                    pair(f.left.x2, f.right.x2), pair(f.left.y1, f.right.y1), pair(f.left.y2, f.right.y2)};
    }
    // A result of magnitude 1e-15 or less gets 1e-24 added, which keeps a decaying feedback path
    // out of the slow denormal range. -0.0f is the sign bit alone, so andnot with it gives the
    // absolute value.
    const __m128 sign = _mm_set1_ps(-0.0f), lowest = _mm_set1_ps(1e-15f);
    const __m128d lift = _mm_set1_pd(1e-24);
    for (int i = 0; i < n; ++i) {
        __m128 v = pair(io.left[i], io.right[i]);
#pragma GCC unroll 4
        for (Stage& f : local) {
            __m128 sum = _mm_add_ps(_mm_mul_ps(f.b0, v), _mm_mul_ps(f.b1, f.x1));
            sum = _mm_add_ps(sum, _mm_mul_ps(f.b2, f.x2));
            sum = _mm_sub_ps(sum, _mm_mul_ps(f.a1, f.y1));
            sum = _mm_sub_ps(sum, _mm_mul_ps(f.a2, f.y2));
            // The conversion to double takes only the two low lanes, and the way back fills the
            // high lanes with zero. This is why the audio has to sit in the low lanes.
            const __m128 lifted = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sum), lift));
            const __m128 large = _mm_cmpgt_ps(_mm_andnot_ps(sign, sum), lowest);
            const __m128 y = _mm_or_ps(_mm_and_ps(large, sum), _mm_andnot_ps(large, lifted));
            // The older values must move before the newer ones overwrite them. y1 takes the lifted
            // result, and the same value is the next filter's input.
            f.x2 = f.x1;
            f.x1 = v;
            f.y2 = f.y1;
            f.y1 = y;
            v = y;
        }
        io.left[i] = _mm_cvtss_f32(v);
        io.right[i] = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
    }
    // The history goes back to the filters so that the next block continues the same signal. The
    // brace order x1, x2, y1, y2 has to match the member order of the filter's channel state.
    for (int k = 0; k < 4; ++k) {
        const Stage& f = local[k];
        alignas(16) float x1[4], x2[4], y1[4], y2[4];
        _mm_store_ps(x1, f.x1);
        _mm_store_ps(x2, f.x2);
        _mm_store_ps(y1, f.y1);
        _mm_store_ps(y2, f.y2);
        filters[k].left = {x1[0], x2[0], y1[0], y2[0]};
        filters[k].right = {x1[1], x2[1], y1[1], y2[1]};
    }
}

// One sample (or a left and right pair) through the all-pass copy of an age
// lane, in double with every stage output rounded to single precision.
template <class Cascade, class State, class Value>
inline Value allpassCopyStep(const Cascade& c, State& st, int stages, Value v) {
    using biquad_run::single;
    using biquad_run::widened;
    for (int s = 0; s < stages; ++s) {
        // Regrouping these terms can change the last bits of the result, since floating-point
        // addition is not associative.
        const auto y =
            c.b0[s] * widened(v) - c.a1[s] * st.y1[s] - c.a2[s] * st.y2[s] + c.b1[s] * st.x1[s] + c.b2[s] * st.x2[s];
        st.x2[s] = st.x1[s];
        st.x1[s] = widened(v);
        // Rounding comes before y1 is stored, so the feedback and the next stage both see the
        // single-precision value and not the wider sum.
        v = single(y);
        st.y2[s] = st.y1[s];
        st.y1[s] = widened(v);
    }
    return v;
}

// The left and the right copy, N stages each, at once in locals for the block.
template <int N>
void runAllpassPair(quill::BiquadArrays& left, quill::BiquadArrays& right, const StereoBuffers& io, int n) {
    // Each channel has its own BiquadArrays here, so both use the left state. N must equal the
    // stage count of both, or the locals would not match the arrays.
    const biquad_run::StateSet ls = biquad_run::leftState(left), rs = biquad_run::leftState(right);
    biquad_run::LocalCascadePair<N> local;
    local.load(left, ls, right, rs);
    // Added to each input in double and then rounded: an input of 0 becomes 1e-19, while 0.5 comes
    // back as exactly 0.5. The recursion therefore gets a tiny signal even in silence.
    const biquad_run::DoublePair guard = {1e-19, 1e-19};
    for (int i = 0; i < n; ++i) {
        const biquad_run::FloatPair x = {io.left[i], io.right[i]};
        const biquad_run::FloatPair y =
            allpassCopyStep(local, local, N, biquad_run::single(biquad_run::widened(x) + guard));
        io.left[i] = y[0];
        io.right[i] = y[1];
    }
    local.store(ls, rs);
}

// The all-pass copies of a left and a right age lane, their left states.
void runAllpassCopies(quill::BiquadArrays& left, quill::BiquadArrays& right, const StereoBuffers& io, int n) {
    using Kernel = void (*)(quill::BiquadArrays&, quill::BiquadArrays&, const StereoBuffers&, int);
    // Indexed by stage count. Entry 0 is null, so the range test below must hold before the call.
    static constexpr Kernel kKernels[] = {nullptr, runAllpassPair<1>, runAllpassPair<2>, runAllpassPair<3>,
                                          runAllpassPair<4>};
    const int stages = left.numStages;
    if (stages >= 1 && stages <= 4 && right.numStages == stages) return kKernels[stages](left, right, io, n);
    // Unequal or larger stage counts run one channel at a time, straight on the state in the
    // arrays, with the same guard value.
    for (auto [c, x] : {std::pair{&left, io.left}, std::pair{&right, io.right}})
        for (int i = 0; i < n; ++i) x[i] = allpassCopyStep(*c, *c, c->numStages, float(double(x[i]) + 1e-19));
}

}  // namespace

void libFXVinylSimulator::wowStage(const StereoBuffers& dry, int n, float target, int speed) {
    m_wow.setParameter(DSP::FX::CVibrato::kRate, kEngineRates[speed]);
    float depth = m_wowDepth;
    for (int i = 0; i < n; ++i) {
        // Each sample closes a ten-thousandth of the gap, which avoids a jump in depth. From 0
        // towards 1 the first step gives 0.0001, and about 0.63 is reached after 10,000 samples.
        // m_wowDepth carries the glide into the next block.
        depth = float(double(depth) + double(target - depth) * 0.0001);
        m_wow.setParameter(DSP::FX::CVibrato::kDepth, depth);
        m_wow.processStereo(dry.left[i], dry.right[i], &dry.left[i], &dry.right[i]);
    }
    m_wowDepth = depth;
}

// Fills the whole wet buffer, so it has to come before the stages that work on wet in place. When
// off, wet is a full-level copy of dry and the filter histories stay put; the copy needs the two
// buffers not to overlap.
void libFXVinylSimulator::inputStage(const StereoBuffers& dry, const StereoBuffers& wet, int n, bool on) {
    if (!on) {
        std::memcpy(wet.left, dry.left, sizeof(float) * size_t(n));
        std::memcpy(wet.right, dry.right, sizeof(float) * size_t(n));
        return;
    }
    CCookbookBiquad& low = m_inputEq[0];
    CCookbookBiquad& high = m_inputEq[1];
    for (int i = 0; i < n; ++i) {
        wet.left[i] = 0.5f * high.tick(high.left, low.tick(low.left, dry.left[i]));
        wet.right[i] = 0.5f * high.tick(high.right, low.tick(low.right, dry.right[i]));
    }
}

// The amount only decides whether the cascade runs; it scales nothing here.
void libFXVinylSimulator::hornStage(const StereoBuffers& wet, int n, float horn) {
    if (horn < kSilent) return;
    runCascade(m_hornFilters, wet, n);
}

void libFXVinylSimulator::toneStage(const StereoBuffers& wet, const StereoBuffers& dry, int n, float tone) {
    if (m_multiband[0] && m_multiband[1]) {
        // process takes its output as a non-const reference, so copies of the pointer pairs are
        // passed. They name the same buffers, which makes the work in place.
        StereoBuffers w = wet, d = dry;
        m_multiband[0]->process(wet, w, n);
        m_multiband[1]->process(dry, d, n);
    }
    runCascade(m_toneFilters, wet, n);
    // Widens the stereo image by scaling the side signal: tone 0 leaves it alone, tone 1 scales it
    // by 1.2. Left 0.8 and right 0.4 give mid 0.6 and side 0.2; the side becomes 0.24 and the
    // outputs 0.84 and 0.36.
    const double width = double(tone) * 0.2 + 1.0;
    for (int i = 0; i < n; ++i) {
        const float mid = (wet.left[i] + wet.right[i]) * 0.5f;
        const float side = float(double((wet.left[i] - wet.right[i]) * 0.5f) * width);
        wet.left[i] = mid + side;
        wet.right[i] = mid - side;
    }
}

void libFXVinylSimulator::ageStage(const StereoBuffers& wet, const StereoBuffers& dry, int n, float age) {
    StereoBuffers io = wet;
    if (m_ageDistortion) {
        m_ageDistortion->setParameter(libFXDistortion::kDrive, age * 0.15f);
        m_ageDistortion->process(wet, io, n);
    }
    if (m_rateReducer) {
        // Age 0 gives 44100 and age 1 gives 39690.
        m_rateReducer->setParameter(libFXBitcrusher::kRate, float((1.0 - double(age) * 0.1) * 44100.0));
        m_rateReducer->process(wet, io, n);
    }
    // The low limit moves the high-pass lanes, the high limit the low-pass lanes.
    for (int k = 0; k < 2; ++k) {
        // Entries 0 and 1 are the current limits, 2 and 3 their targets. Each call moves a tenth
        // of the gap, so 100 towards 200 goes to 110, then 119, until less than 1 is left. The
        // refresh flag forces one update even when the gap is small.
        float& current = m_ageLimits[k];
        const float target = m_ageLimits[k + 2];
        if (std::fabs(target - current) >= 1.0f || m_ageRefresh[k]) {
            current = float(double(current) + double(target - current) * 0.1);
            CutoffTableFilter* lanes = k == 0 ? &m_ageLanes[0] : &m_ageLanes[2];
            lanes[0].setCutoff(current);
            lanes[1].setCutoff(current);
            m_ageRefresh[k] = false;
        }
    }
    processLanePair(m_ageLanes[2], m_ageLanes[3], wet, wet, n);
    processLanePair(m_ageLanes[0], m_ageLanes[1], wet, wet, n);
    // The dry path takes the same phase at flat magnitude.
    for (int i : {2, 3, 0, 1}) m_ageAllpass[i].copyCoefficients(m_ageLanes[i].allpass);
    runAllpassCopies(m_ageAllpass[2], m_ageAllpass[3], dry, n);
    runAllpassCopies(m_ageAllpass[0], m_ageAllpass[1], dry, n);
}

void libFXVinylSimulator::vintageStage(const StereoBuffers& wet, int n, float vintage) {
    if (vintage < kSilent) return;
    for (float* channel : {wet.left, wet.right})
        for (int i = 0; i < n; ++i) {
            // Works out as x + 2 * vintage * x * x, which bends both halves upwards. With vintage
            // 0.1, 0.5 becomes 0.55 and -0.5 becomes -0.45.
            const float u = 2.0f * channel[i];
            channel[i] = (u + u * u * vintage) * 0.5f;
        }
}

void libFXVinylSimulator::distortionStage(const StereoBuffers& wet, int n, float distortion) {
    if (distortion < kSilent) return;
    // The waveshaper is optional and comes first; the cascade filters the result, or the plain
    // signal when there is none.
    if (m_secondDistortion) {
        StereoBuffers io = wet;
        m_secondDistortion->process(wet, io, n);
    }
    runCascade(m_distortionFilters, wet, n);
}

}  // namespace libFX
