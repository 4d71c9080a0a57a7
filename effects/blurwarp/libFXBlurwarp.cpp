#include "effects/blurwarp/libFXBlurwarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/blurwarp/BlurwarpParameters.h"
#include "halyard/CopyStereoChannels.h"

namespace libFX {

using namespace Blurwarp;

const float libFXBlurwarp::kOverlapGains[4] = {0.50118721f, 0.25118864f, 0.12589253f, 0.063095726f};

namespace {
constexpr int kSpectralPad = 8;
constexpr int kInitialFrames = 1024 + kSpectralPad;
constexpr float kSemitoneUp = 1.0594631f;
constexpr float kSemitoneDown = 0.94387424f;
constexpr float kEqQ = 2.1f;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

int tableIndex(float value, int last) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(int(std::clamp(value, -1.0f, float(last) + 1.0f) + 0.02f), 0, last);
}

float bandRatio(float semitones) {
    return semitones >= 0.0f ? std::pow(kSemitoneUp, semitones) : std::pow(kSemitoneDown, -semitones);
}
}  // namespace

libFXBlurwarp::libFXBlurwarp() : m_vibrato(std::make_unique<DSP::FX::CVibrato>()) {
    m_lock.create();
    m_dry.resize(kInitialFrames, 2);
    m_wet.resize(kInitialFrames, 2);
    for (auto& b : m_spectral) b.resize(kInitialFrames, 4);
    m_wetDelay.init(kLatency);
    m_dryDelay.init(kLatency);
    m_dryDelay.setDelay(kLatency);
    const float frequencies[2] = {2000.0f, 4000.0f};
    for (int i = 0; i < 2; ++i) {
        CCookbookBiquad& eq = m_eq[i];
        eq.setSampleRate(kInternalRate);
        eq.setType(6);
        eq.setFrequency(frequencies[i]);
        eq.setGain(0.0f);
        eq.setQ(kEqQ);
        eq.setBandwidthMode(true);
        m_eqSettings[i].frequency = eq.frequency;
        m_eqSettings[i].gain = 0.0f;
        m_eqSettings[i].q = kEqQ;
        m_eqSettings[i].changed = false;
    }
    m_vibrato->setSampleRate(float(kInternalRate));
    m_converter.setMaxBlockSize(maxBlockSize);
}

libFXBlurwarp::~libFXBlurwarp() {
    m_engine.reset();
    m_lock.destroy();
}

void libFXBlurwarp::seedPhases() {
    float* const* phase = m_spectral[kLastPhase].channels;
    if (!phase) return;
    uint32_t m = 1;
    for (int j = 0; j < m_spectral[kLastPhase].frames; ++j) {
        m = m * 1103515245u + 12345u;
        const float v = float((m >> 16) & 0x7FFFu) * 0.00019174759848570515f;
        for (uint32_t c = 0; c < m_spectral[kLastPhase].channelCount; ++c) phase[c][j] = v;
    }
}

void libFXBlurwarp::rebuildEngine() {
    for (auto& b : m_spectral) b.resize(unsigned(m_fftSize + kSpectralPad), 4);
    seedPhases();
    m_engine.reset();
    try {
        m_engine = std::make_unique<libFXFFTEffect>(m_fftSize, m_overlap, maxBlockSize);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_engine->setWindowType(libFXFFTEffect::kHann);
    m_engine->setFrameCallback(&libFXBlurwarp::processFrame, this);
}

// Both hold the largest block the converter hands over, whatever the rates.
void libFXBlurwarp::resizeBuffers() {
    const int frames = std::max(m_converter.maxInputFrames, m_converter.maxOutputFrames);
    m_dry.resize(unsigned(frames), 2);
    m_wet.resize(unsigned(frames), 2);
}

void libFXBlurwarp::setSampleRate(float hz) {
    CScopedLock guard(&m_lock);
    sampleRate = hz;
    m_converter.setInputRate(hz);
    resizeBuffers();
}

void libFXBlurwarp::setMaxBlockSize(int frames) {
    if (frames < 1) return;
    CScopedLock guard(&m_lock);
    maxBlockSize = frames;
    m_converter.setMaxBlockSize(frames);
    resizeBuffers();
    if (m_fftSize >= 1 && m_overlap >= 1) rebuildEngine();
}

void libFXBlurwarp::updateSolo() {
    const bool lower = m_bands[0].solo, upper = m_bands[1].solo;
    m_anySolo = lower || upper;
    m_bands[0].soloGain = lower || !upper ? 1.0f : 0.0f;
    m_bands[1].soloGain = upper || !lower ? 1.0f : 0.0f;
}

void libFXBlurwarp::setParameter(int row, float value) {
    auto relaxed = [](auto& field, auto v) { field.store(v, std::memory_order_relaxed); };
    switch (row) {
    case kMix: relaxed(m_mix.target, value); break;
    case kFFTSize: {
        const int i = tableIndex(value, 5);
        CScopedLock guard(&m_lock);
        if (kFFTSizes[i] == m_fftSize) break;
        m_fftSize = kFFTSizes[i];
        m_fftSizeIndex = i;
        m_wetDelay.setDelay(kLatency - m_fftSize);
        if (m_overlap > 0) rebuildEngine();
        break;
    }
    case kFFTOversample: {
        const int i = tableIndex(value, 3);
        CScopedLock guard(&m_lock);
        if (kOverlaps[i] == m_overlap) break;
        m_overlapIndex = i;
        m_overlap = kOverlaps[i];
        relaxed(m_wetGain, kOverlapGains[i]);
        if (m_fftSize > 0) rebuildEngine();
        break;
    }
    case kEQ1Frequency:
    case kEQ2Frequency: {
        EqSettings& s = m_eqSettings[row == kEQ1Frequency ? 0 : 1];
        relaxed(s.frequency, value);
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kEQ1Gain:
    case kEQ2Gain: {
        EqSettings& s = m_eqSettings[row == kEQ1Gain ? 0 : 1];
        relaxed(s.gain, value);
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kEQ1Q:
    case kEQ2Q: {
        EqSettings& s = m_eqSettings[row == kEQ1Q ? 0 : 1];
        relaxed(s.q, 4.0f * value + 0.1f);
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kSplitFrequency: relaxed(m_splitFrequency, value); break;
    case kSplitMode: relaxed(m_pre, value > 0.5f); break;
    case kLowerTranspose:
    case kUpperTranspose: relaxed(m_bands[row - kLowerTranspose].transpose.target, value); break;
    case kLowerFine:
    case kUpperFine: relaxed(m_bands[row - kLowerFine].fine, value); break;
    case kLowerSolo:
    case kUpperSolo:
        relaxed(m_bands[row - kLowerSolo].solo, value > 0.5f);
        updateSolo();
        break;
    case kLowerVolume:
    case kUpperVolume: relaxed(m_bands[row - kLowerVolume].volume, value); break;
    case kLowerPitchMod:
    case kUpperPitchMod: relaxed(m_bands[row - kLowerPitchMod].pitchModifier.target, value); break;
    case kVibratoRate:
    case kVibratoAmount:
        if (row == kVibratoRate) relaxed(m_vibratoRate, value);
        else relaxed(m_vibratoDepth, 0.5f * value);
        m_vibratoChanged.store(true, std::memory_order_release);
        break;
    default: break;
    }
}

// Settings other threads left for the audio thread.
void libFXBlurwarp::applySettings() {
    for (int i = 0; i < 2; ++i) {
        EqSettings& s = m_eqSettings[i];
        if (!s.changed.exchange(false, std::memory_order_acquire)) continue;
        m_eq[i].gain = s.gain.load(std::memory_order_relaxed);
        m_eq[i].q = s.q.load(std::memory_order_relaxed);
        m_eq[i].setFrequency(s.frequency.load(std::memory_order_relaxed));
    }
    if (m_vibratoChanged.exchange(false, std::memory_order_acquire)) {
        m_vibrato->setParameter(DSP::FX::CVibrato::kRate, m_vibratoRate.load(std::memory_order_relaxed));
        m_vibrato->setParameter(DSP::FX::CVibrato::kDepth, m_vibratoDepth.load(std::memory_order_relaxed));
    }
}

void libFXBlurwarp::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (frames < 1) return;
    if (bypass || !m_lock.tryEnter()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    applySettings();
    const float* inputs[2] = {in.left, in.right};
    int n = m_converter.convertIn(inputs, frames);
    float* const* internal = m_converter.buffer.channels;
    // A bank that cannot hold the block (-1) gives silence for it.
    if (n < 0 || !internal || !m_dry.channels || !m_wet.channels) n = 0;
    n = std::min(n, m_dry.frames);
    for (int c = 0; c < 2 && n > 0; ++c) {
        std::memcpy(m_dry.channels[c], internal[c], size_t(n) * sizeof(float));
        std::memcpy(m_wet.channels[c], internal[c], size_t(n) * sizeof(float));
    }
    for (Band& b : m_bands) {
        const float s = b.transpose.step() + b.fine.load(std::memory_order_relaxed) + b.pitchModifier.step();
        b.ratio = bandRatio(s);
    }
    if (n > 0) {
        float* dryL = m_dry.channels[0];
        float* dryR = m_dry.channels[1];
        float* wetL = m_wet.channels[0];
        float* wetR = m_wet.channels[1];
        if (m_engine) {
            StereoBuffers wet{wetL, wetR};
            m_engine->process(wet, wet, n);
        }
        m_dryDelay.process(dryL, dryR, dryL, dryR, n);
        m_wetDelay.process(wetL, wetR, wetL, wetR, n);
        const float wetGain = m_wetGain.load(std::memory_order_relaxed);
        const bool anySolo = m_anySolo.load(std::memory_order_relaxed);
        float* outL = internal[2];
        float* outR = internal[3];
        for (int i = 0; i < n; ++i) {
            float l = wetL[i], r = wetR[i];
            m_vibrato->processStereo(l, r, &l, &r);
            for (CCookbookBiquad& eq : m_eq) {
                l = eq.tick(eq.left, l);
                r = eq.tick(eq.right, r);
            }
            const float mix = m_mix.step();
            const float wetFactor = anySolo ? wetGain : mix * wetGain;
            const float dryFactor = anySolo ? 0.0f : 1.0f - mix;
            outL[i] = dryL[i] * dryFactor + l * wetFactor;
            outR[i] = dryR[i] * dryFactor + r * wetFactor;
        }
    }
    float* outputs[2] = {out.left, out.right};
    m_converter.convertOut(outputs);
    m_lock.leave();
}

// A reset while a rebuild holds the lock is left out: the rebuild starts afresh.
void libFXBlurwarp::reset() {
    if (!m_lock.tryEnter()) return;
    m_converter.reset();
    for (auto& b : m_spectral) b.clear();
    seedPhases();
    if (m_engine) m_engine->reset();
    for (CCookbookBiquad& eq : m_eq) eq.reset();
    m_mix.settle();
    for (Band& b : m_bands) {
        b.transpose.settle();
        b.pitchModifier.settle();
    }
    m_lock.leave();
}

void libFXBlurwarp::processFrame(FFTFrame* frame, void* user) {
    auto* d = static_cast<libFXBlurwarp*>(user);
    if (!d || !frame) return;
    const int n = frame->fftSize, half = n / 2, overlap = d->m_overlap;
    if (overlap < 1 || d->m_spectral[kLastPhase].frames < half || !d->m_spectral[kLastPhase].channels) return;
    const float fs = float(kInternalRate);
    const float binWidth = fs / float(n);
    const float expected = float(kTwoPi * double(n / overlap) / double(n));
    float* const* lastPhase = d->m_spectral[kLastPhase].channels;
    float* const* phaseSum = d->m_spectral[kPhaseSum].channels;
    float* const* magnitude = d->m_spectral[kAnalysisMagnitude].channels;
    float* const* frequency = d->m_spectral[kAnalysisFrequency].channels;
    float* const* outMagnitude = d->m_spectral[kSynthesisMagnitude].channels;
    float* const* outFrequency = d->m_spectral[kSynthesisFrequency].channels;

    for (int c = 0; c < 2; ++c) {
        const float* bins = frame->spectra[c];
        for (int k = 0; k < half; ++k) {
            const float re = bins[2 * k], im = bins[2 * k + 1];
            magnitude[c][k] = 2.0f * std::sqrt(re * re + im * im);
            const float p = std::atan2(im, re);
            double delta = p - lastPhase[c][k] - float(k) * expected;
            lastPhase[c][k] = p;
            long q = long(delta / kPi);
            if (q % 2 != 0) q += q > 0 ? 1 : -1;
            delta -= double(q) * kPi;
            frequency[c][k] = (float(overlap) * float(delta) / float(kTwoPi)) * binWidth + float(k) * binWidth;
        }
    }

    for (int c = 0; c < 2; ++c) {
        std::fill_n(outMagnitude[c], d->m_spectral[kSynthesisMagnitude].frames, 0.0f);
        std::fill_n(outFrequency[c], d->m_spectral[kSynthesisFrequency].frames, 0.0f);
    }
    const float split = d->m_splitFrequency.load(std::memory_order_relaxed);
    const bool pre = d->m_pre.load(std::memory_order_relaxed);
    struct Placement {
        bool on;
        float ratio, gain;
    };
    const Placement lower{split > 0.0f, d->m_bands[0].ratio,
                          d->m_bands[0].volume.load(std::memory_order_relaxed) *
                              d->m_bands[0].soloGain.load(std::memory_order_relaxed)};
    const Placement upper{split < kSplitOff, d->m_bands[1].ratio,
                          d->m_bands[1].volume.load(std::memory_order_relaxed) *
                              d->m_bands[1].soloGain.load(std::memory_order_relaxed)};
    auto place = [&](const Placement& b, int k, int target) {
        for (int c = 0; c < 2; ++c) {
            outMagnitude[c][target] += magnitude[c][k] * b.gain;
            outFrequency[c][target] = frequency[c][k] * b.ratio;
        }
    };
    for (int k = 0; k < half; ++k) {
        const float f = frequency[0][k];
        const int lowerTarget = int(lower.ratio * float(k)), upperTarget = int(upper.ratio * float(k));
        const bool lowerFits = lower.on && lowerTarget < half, upperFits = upper.on && upperTarget < half;
        if (!lowerFits && !upperFits) break;
        // The bands divide at the set split frequency.
        if (lowerFits && (pre ? f : f * lower.ratio) < split) place(lower, k, lowerTarget);
        if (upperFits && (pre ? f : f * upper.ratio) >= split) place(upper, k, upperTarget);
    }

    for (int c = 0; c < 2; ++c) {
        float* bins = frame->spectra[c];
        for (int k = 0; k < half; ++k) {
            const double step = (double(outFrequency[c][k]) - double(k) * binWidth) / binWidth * kTwoPi / overlap;
            // Kept within one turn: the same angle, without the precision a
            // growing sum loses.
            const double sum = std::remainder(double(phaseSum[c][k]) + float(step) + double(float(k) * expected), kTwoPi);
            phaseSum[c][k] = float(sum);
            bins[2 * k] = outMagnitude[c][k] * std::cos(phaseSum[c][k]);
            bins[2 * k + 1] = outMagnitude[c][k] * std::sin(phaseSum[c][k]);
        }
        std::fill(bins + 2 * half, bins + 2 * n, 0.0f);
    }
}

}  // namespace libFX
