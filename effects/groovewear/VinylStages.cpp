// The engine's colouring stages, each in place on the wet buffer; the wow
// works on the dry buffer, and the tone and age stages give the dry buffer
// the phase of the wet path.
#include <cmath>
#include <cstring>

#include "dsp/BiquadRecurrence.h"
#include "dsp/CutoffFilterBank.h"
#include "effects/groovewear/libFXVinylSimulator.h"

namespace libFX {

namespace {

constexpr float kSilent = 1e-19f;

// Four filters in a row per sample, each channel with its own state.
void runCascade(CCookbookBiquad* filters, const StereoBuffers& io, int n) {
    for (int i = 0; i < n; ++i) {
        float l = io.left[i], r = io.right[i];
        for (int k = 0; k < 4; ++k) {
            CCookbookBiquad& f = filters[k];
            l = f.tick(f.left, l);
            r = f.tick(f.right, r);
        }
        io.left[i] = l;
        io.right[i] = r;
    }
}

// One sample through the all-pass copy of an age lane, in double with every
// stage output rounded to single precision.
template <class Cascade, class State>
inline float allpassCopyStep(const Cascade& c, State& st, int stages, float v) {
    for (int s = 0; s < stages; ++s) {
        const double y =
            c.b0[s] * v - c.a1[s] * st.y1[s] - c.a2[s] * st.y2[s] + c.b1[s] * st.x1[s] + c.b2[s] * st.x2[s];
        st.x2[s] = st.x1[s];
        st.x1[s] = v;
        v = float(y);
        st.y2[s] = st.y1[s];
        st.y1[s] = v;
    }
    return v;
}

// N stages held in locals for the block.
template <int N>
void runAllpassLocal(quill::BiquadArrays& c, float* x, int n) {
    const biquad_run::StateSet state = biquad_run::leftState(c);
    biquad_run::LocalCascade<N> local(c, state);
    for (int i = 0; i < n; ++i) x[i] = allpassCopyStep(local, local, N, float(double(x[i]) + 1e-19));
    local.store(state);
}

// The all-pass copy of an age lane on one channel, its left state.
void runAllpassCopy(quill::BiquadArrays& c, float* x, int n) {
    using Kernel = void (*)(quill::BiquadArrays&, float*, int);
    static constexpr Kernel kKernels[] = {nullptr, runAllpassLocal<1>, runAllpassLocal<2>, runAllpassLocal<3>,
                                          runAllpassLocal<4>};
    if (c.numStages >= 1 && c.numStages <= 4) return kKernels[c.numStages](c, x, n);
    for (int i = 0; i < n; ++i) x[i] = allpassCopyStep(c, c, c.numStages, float(double(x[i]) + 1e-19));
}

}  // namespace

void libFXVinylSimulator::wowStage(const StereoBuffers& dry, int n, float target, int speed) {
    m_wow.setParameter(DSP::FX::CVibrato::kRate, kEngineRates[speed]);
    float depth = m_wowDepth;
    for (int i = 0; i < n; ++i) {
        depth = float(double(depth) + double(target - depth) * 0.0001);
        m_wow.setParameter(DSP::FX::CVibrato::kDepth, depth);
        m_wow.processStereo(dry.left[i], dry.right[i], &dry.left[i], &dry.right[i]);
    }
    m_wowDepth = depth;
}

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

void libFXVinylSimulator::hornStage(const StereoBuffers& wet, int n, float horn) {
    if (horn < kSilent) return;
    runCascade(m_hornFilters, wet, n);
}

void libFXVinylSimulator::toneStage(const StereoBuffers& wet, const StereoBuffers& dry, int n, float tone) {
    if (m_multiband[0] && m_multiband[1]) {
        StereoBuffers w = wet, d = dry;
        m_multiband[0]->process(wet, w, n);
        m_multiband[1]->process(dry, d, n);
    }
    runCascade(m_toneFilters, wet, n);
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
        m_rateReducer->setParameter(libFXBitcrusher::kRate, float((1.0 - double(age) * 0.1) * 44100.0));
        m_rateReducer->process(wet, io, n);
    }
    // The low limit moves the high-pass lanes, the high limit the low-pass lanes.
    for (int k = 0; k < 2; ++k) {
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
    runAllpassCopy(m_ageAllpass[2], dry.left, n);
    runAllpassCopy(m_ageAllpass[3], dry.right, n);
    runAllpassCopy(m_ageAllpass[0], dry.left, n);
    runAllpassCopy(m_ageAllpass[1], dry.right, n);
}

void libFXVinylSimulator::vintageStage(const StereoBuffers& wet, int n, float vintage) {
    if (vintage < kSilent) return;
    for (float* channel : {wet.left, wet.right})
        for (int i = 0; i < n; ++i) {
            const float u = 2.0f * channel[i];
            channel[i] = (u + u * u * vintage) * 0.5f;
        }
}

void libFXVinylSimulator::distortionStage(const StereoBuffers& wet, int n, float distortion) {
    if (distortion < kSilent) return;
    if (m_secondDistortion) {
        StereoBuffers io = wet;
        m_secondDistortion->process(wet, io, n);
    }
    runCascade(m_distortionFilters, wet, n);
}

}  // namespace libFX
