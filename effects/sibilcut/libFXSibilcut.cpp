#include "effects/sibilcut/libFXSibilcut.h"

#include <algorithm>
#include <cmath>

#include "dsp/CutoffFilterBank.h"
#include "effects/sibilcut/SibilcutParameters.h"

namespace libFX {

namespace {
constexpr float kDecibelsPerNeper = 8.685889638065037f;
constexpr double kDetectionGainStep = 0.00185;
constexpr float kEdgeStep = 0.00385f;
constexpr float kCentreStep = 0.01f;
constexpr float kThresholdStep = 0.001f;
constexpr int kPeakingType = 6;
constexpr float kInitialCentre = 8000.0f;
constexpr float kInitialBandwidth = 2.1f;
constexpr double kHoldMs = 50.0;
constexpr double kDesignRate = 44100.0;
constexpr double kHighestCountedRate = 1.0e9;

// 2^(-1 / frames): the factor that halves a distance in that many frames.
double halvingFactor(double frames) { return frames > 0.0 ? std::pow(2.0, -1.0 / frames) : 1.0; }

// The recurrence of the processing filter, each input tap beside its output
// tap: at 0 dB (b1 = a1, b2 = a2) the pairs cancel exactly and the input
// passes unchanged, but for the offset against denormals.
float runPeak(const CCookbookBiquad& f, CCookbookBiquad::State& s, float x) {
    const float sum = f.b0 * x + (f.b1 * s.x1 - f.a1 * s.y1) + (f.b2 * s.x2 - f.a2 * s.y2);
    const float y = float(double(sum) + 1e-24);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// setCutoff, but for a cutoff the filter holds already: its coefficients are
// then the ones setCutoff would load again.
void moveCutoff(CutoffTableFilter& f, float hz) {
    if (std::floor(double(hz)) != f.cutoff) f.setCutoff(hz);
}

void copyFrames(const float* from, float* to, int frames) {
    if (from != to) std::copy(from, from + frames, to);
}
}  // namespace

libFXSibilcut::libFXSibilcut()
    : detectorAttack_(float(1.0 - halvingFactor(0.001 * kDesignRate))),
      detectorRelease_(float(halvingFactor(10.0 * 0.001 * kDesignRate))) {
    initFilters();
    detection_.resize(kInitialFrames, 2);
}

libFXSibilcut::~libFXSibilcut() = default;

void libFXSibilcut::initFilters() {
    for (int c = 0; c < 2; ++c) {
        for (CutoffTableFilter* f : {&lowpass_[c], &highpass_[c]}) {
            const bool high = f == &highpass_[c];
            f->setSampleRate(kDesignRate);
            // The slope empties the cache and designs, as the type would first;
            // with the edge's cutoff (a whole number in range) in place, that
            // one design is the one kept.
            f->type = high ? 1 : 0;
            f->cutoff = high ? Sibilcut::kLowestFrequency : Sibilcut::kHighestFrequency;
            f->setSlope(kBandSlope);
            f->reset();
        }
    }
    peak_.setSampleRate(int(kDesignRate));
    peak_.setType(kPeakingType);
    peak_.setFrequency(kInitialCentre);
    peak_.setQ(kInitialBandwidth);
    peak_.setBandwidthMode(true);
    peak_.setGain(0.0f);
}

void libFXSibilcut::process(const StereoBuffers&, StereoBuffers&, int) {}

void libFXSibilcut::setSampleRate(float hz) {
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    for (int c = 0; c < 2; ++c) {
        lowpass_[c].setSampleRate(hz);
        highpass_[c].setSampleRate(hz);
    }
    // Counts stay within an int at absurd rates.
    const double rate = std::min(double(hz), kHighestCountedRate);
    peak_.setSampleRate(int(rate));
    holdLength_ = int(kHoldMs * rate * 0.001);
    retuneInterval_ = int(rate * 0.001);
}

void libFXSibilcut::setParameter(int index, float value) {
    // A damaged value must not reach the sound.
    if (!std::isfinite(value)) return;
    constexpr auto relaxed = std::memory_order_relaxed;
    using namespace Sibilcut;
    switch (index) {
    case kSidechain: sidechain_.store(value > 0.5f, relaxed); break;
    case kDetectionGain: detectionGainTarget_.store(value, relaxed); break;
    case kLowFrequency: {
        const float high = highTarget_.load(relaxed);
        lowTarget_.store(value > high ? high : std::max(kLowestFrequency, value), relaxed);
        break;
    }
    case kHighFrequency:
        highTarget_.store(value > kHighestFrequency ? kHighestFrequency : std::max(lowTarget_.load(relaxed), value),
                          relaxed);
        break;
    case kDetectionSolo:
        detectionSolo_.store(value > 0.5f, relaxed);
        if (value > 0.5f) processingSolo_.store(false, relaxed);
        break;
    case kProcessingSolo:
        processingSolo_.store(value > 0.5f, relaxed);
        if (value > 0.5f) detectionSolo_.store(false, relaxed);
        break;
    case kThreshold: thresholdTarget_.store(value, relaxed); break;
    case kRange: range_.store(std::log(value) * kDecibelsPerNeper, relaxed); break;
    case kProcessWidth:
        width_.store(value, relaxed);
        retunePending_.store(true, std::memory_order_release);
        break;
    case kSpeed: {
        const float s = 1.0f - value;
        inverseSpeed_.store(s, relaxed);
        const double a = 24.0f * s + 1.0f, r = 40.0f * s + 10.0f;
        const double f = double(sampleRate) * 0.001;
        gainAttack_.store(float(halvingFactor(a * f)), relaxed);
        gainRelease_.store(float(halvingFactor(r * f)), relaxed);
        break;
    }
    default: break;
    }
}

void libFXSibilcut::reset() {
    for (int c = 0; c < 2; ++c) {
        lowpass_[c].reset();
        highpass_[c].reset();
    }
    peak_.reset();
    detection_.clear();
    level_ = 0.0f;
    follower_ = 0.0f;
    detectionGain_ = detectionGainTarget_.load(std::memory_order_relaxed);
    lowCurrent_ = lowTarget_.load(std::memory_order_relaxed);
    highCurrent_ = highTarget_.load(std::memory_order_relaxed);
    threshold_ = thresholdTarget_.load(std::memory_order_relaxed);
}

void libFXSibilcut::setMaxBlockSize(int frames) {
    maxBlockSize = frames;
    detection_.resize(frames > 0 ? unsigned(frames) : 0u, 2);
}

void libFXSibilcut::tuneProcessingFilter() {
    peak_.setFrequency(centre_);
    peak_.setQ(width_.load(std::memory_order_relaxed) * 4.0f + 0.1f);
}

void libFXSibilcut::retune() {
    lowCurrent_ += (lowTarget_.load(std::memory_order_relaxed) - lowCurrent_) * kEdgeStep;
    highCurrent_ += (highTarget_.load(std::memory_order_relaxed) - highCurrent_) * kEdgeStep;
    for (int c = 0; c < 2; ++c) {
        moveCutoff(highpass_[c], lowCurrent_);
        moveCutoff(lowpass_[c], highCurrent_);
    }
    centre_ += ((highCurrent_ + lowCurrent_) * 0.5f - centre_) * kCentreStep;
    tuneProcessingFilter();
}

void libFXSibilcut::processBlock(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                                 int frames, float* gainTrace, float* const* detectionCopy) {
    if (frames < 1 || !in.left || !in.right || !out.left || !out.right) return;
    const int capacity = getBlockCapacity();
    if (bypass || capacity < 1) {
        copyFrames(in.left, out.left, frames);
        copyFrames(in.right, out.right, frames);
        return;
    }
    if (retunePending_.exchange(false, std::memory_order_acquire)) retune();
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, capacity);
        const StereoBuffers sliceIn{in.left + done, in.right + done};
        const StereoBuffers sliceSide{sidechain.left ? sidechain.left + done : nullptr,
                                      sidechain.right ? sidechain.right + done : nullptr};
        StereoBuffers sliceOut{out.left + done, out.right + done};
        float* copy[2] = {nullptr, nullptr};
        if (detectionCopy && detectionCopy[0] && detectionCopy[1]) {
            copy[0] = detectionCopy[0] + done;
            copy[1] = detectionCopy[1] + done;
        }
        runSlice(sliceIn, sliceSide, sliceOut, n, gainTrace ? gainTrace + done : nullptr, copy[0] ? copy : nullptr);
        done += n;
    }
    gainChange_.store(peak_.gain, std::memory_order_relaxed);
}

void libFXSibilcut::runSlice(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int frames,
                             float* gainTrace, float* const* detectionCopy) {
    constexpr auto relaxed = std::memory_order_relaxed;
    float* dl = detection_.channels[0];
    float* dr = detection_.channels[1];

    const StereoBuffers& source = sidechain_.load(relaxed) ? sidechain : in;
    if (source.left && source.right) {
        copyFrames(source.left, dl, frames);
        copyFrames(source.right, dr, frames);
    } else {
        detection_.clearFirst(frames);
    }

    const float gainTarget = detectionGainTarget_.load(relaxed);
    for (int j = 0; j < frames; ++j) {
        detectionGain_ = float(double(detectionGain_) + double(gainTarget - detectionGain_) * kDetectionGainStep);
        dl[j] *= detectionGain_;
        dr[j] *= detectionGain_;
    }
    if (detectionCopy) {
        copyFrames(dl, detectionCopy[0], frames);
        copyFrames(dr, detectionCopy[1], frames);
    }
    // Both channels at once, each lane to the bit as its own process runs it.
    const StereoBuffers band{dl, dr};
    processLanePair(lowpass_[0], lowpass_[1], band, band, frames);
    processLanePair(highpass_[0], highpass_[1], band, band, frames);

    const float thresholdTarget = thresholdTarget_.load(relaxed);
    const float range = range_.load(relaxed);
    const float attack = gainAttack_.load(relaxed), release = gainRelease_.load(relaxed);
    const bool detectionSolo = detectionSolo_.load(relaxed);
    const bool processingSolo = processingSolo_.load(relaxed);
    const float lowest = std::min(0.0f, range), highest = std::max(0.0f, range);
    int counter = 0;
    for (int j = 0; j < frames; ++j) {
        if (++counter > retuneInterval_) {
            counter = 0;
            retune();
        }
        float l = in.left[j], r = in.right[j];

        const float x = std::clamp(std::max(std::fabs(dl[j]), std::fabs(dr[j])), 0.0f, 1.0f);
        level_ = x + (level_ - x) * (x > level_ ? detectorAttack_ : detectorRelease_);
        threshold_ += (thresholdTarget - threshold_) * kThresholdStep;

        float target = 0.0f;
        bool active;
        if (level_ > threshold_) {
            target = 1.0f;
            holdCounter_ = 0;
            active = true;
        } else {
            active = holdCounter_ < holdLength_;
        }
        ++holdCounter_;
        follower_ = target + (follower_ - target) * (target > follower_ ? attack : release);
        const float gainChange = std::clamp(follower_ * range, lowest, highest);
        if (gainTrace) gainTrace[j] = follower_;

        if (gainChange != peak_.gain) peak_.setGain(gainChange);
        l = runPeak(peak_, peak_.left, l);
        r = runPeak(peak_, peak_.right, r);

        if (detectionSolo) {
            l = dl[j];
            r = dr[j];
        } else if (processingSolo && !active) {
            l = r = 0.0f;
        }
        out.left[j] = l;
        out.right[j] = r;
    }
    holdCounter_ = std::min(holdCounter_, holdLength_);
}

}  // namespace libFX
