#include "effects/sibilcut/libFXSibilcut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
[[gnu::always_inline]] inline float runPeak(const CCookbookBiquad& f, CCookbookBiquad::State& s, float x) {
    const float sum = f.b0 * x + (f.b1 * s.x1 - f.a1 * s.y1) + (f.b2 * s.x2 - f.a2 * s.y2);
    // Above 1e-15 adding 1e-24 in double and rounding back gives sum itself.
    const float y = std::fabs(sum) > 1e-15f ? sum : float(double(sum) + 1e-24);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// setCutoff, but for a cutoff the filter holds already: its coefficients are
// then the ones setCutoff would load again. Whether it changed.
bool moveCutoff(CutoffTableFilter& f, float hz) {
    if (std::floor(double(hz)) == f.cutoff) return false;
    f.setCutoff(hz);
    return true;
}

// The right channel's filter given the left one's coefficients and settings.
// It has had the same settings in the same order, so these are the ones it
// would design or load itself; it never designs, and its cache stays unused.
void mirror(const CutoffTableFilter& left, CutoffTableFilter& right) {
    right.lowpass1.copyCoefficients(left.lowpass1);
    right.lowpass2.copyCoefficients(left.lowpass2);
    right.allpass.copyCoefficients(left.allpass);
    right.sampleRate = left.sampleRate;
    right.cutoff = left.cutoff;
    right.order = left.order;
    right.type = left.type;
}

// One step of the detection gain toward its target.
float approachGain(float gain, float target) {
    return float(double(gain) + double(target - gain) * kDetectionGainStep);
}

void copyFrames(const float* from, float* to, int frames) {
    if (from != to) std::copy(from, from + frames, to);
}
}  // namespace

void refitBuffer(Halyard::CNChannelBuffer& buffer, int frames, unsigned channels) {
    const unsigned n = frames > 0 ? unsigned(frames) : 0u;
    if (n > 0 && buffer.channels && buffer.channelCount == channels && buffer.frames == frames)
        buffer.clear();
    else
        buffer.resize(n, channels);
}

libFXSibilcut::libFXSibilcut()
    : detectorAttack_(float(1.0 - halvingFactor(0.001 * kDesignRate))),
      detectorRelease_(float(halvingFactor(10.0 * 0.001 * kDesignRate))),
      // The left filters made at the band's edges and slope: their one design is the one kept.
      lowpass_{CutoffTableFilter(kBandFilterOrder, kBandSlope / 12, 0, Sibilcut::kHighestFrequency),
               CutoffTableFilter(kBandFilterOrder)},
      highpass_{CutoffTableFilter(kBandFilterOrder, kBandSlope / 12, 1, Sibilcut::kLowestFrequency),
                CutoffTableFilter(kBandFilterOrder)} {
    initFilters();
    detection_.resize(kInitialFrames, 2);
}

libFXSibilcut::~libFXSibilcut() = default;

void libFXSibilcut::initFilters() {
    static_assert(kDesignRate == 44100.0, "the left filters are made at the design rate");
    mirrorRight();
    for (int c = 0; c < 2; ++c) {
        lowpass_[c].reset();
        highpass_[c].reset();
    }
    // Each setter designs from all the settings: the last one's design is the
    // one kept, so the others are only stored.
    peak_.sampleRate = float(int(kDesignRate));
    peak_.type = kPeakingType;
    peak_.q = kInitialBandwidth;
    peak_.bandwidthMode = true;
    peak_.gain = 0.0f;
    peak_.setFrequency(kInitialCentre);
}

void libFXSibilcut::process(const StereoBuffers&, StereoBuffers&, int) {}

void libFXSibilcut::setSampleRate(float hz) {
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    lowpass_[0].setSampleRate(hz);
    highpass_[0].setSampleRate(hz);
    mirrorRight();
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
    refitBuffer(detection_, frames, 2);
}

void libFXSibilcut::mirrorRight() {
    mirror(lowpass_[0], lowpass_[1]);
    mirror(highpass_[0], highpass_[1]);
}

void libFXSibilcut::tuneProcessingFilter() {
    // One design with both, as setQ after setFrequency would leave it.
    peak_.q = width_.load(std::memory_order_relaxed) * 4.0f + 0.1f;
    peak_.setFrequency(centre_);
}

void libFXSibilcut::retune() {
    lowCurrent_ += (lowTarget_.load(std::memory_order_relaxed) - lowCurrent_) * kEdgeStep;
    highCurrent_ += (highTarget_.load(std::memory_order_relaxed) - highCurrent_) * kEdgeStep;
    if (moveCutoff(highpass_[0], lowCurrent_)) mirror(highpass_[0], highpass_[1]);
    if (moveCutoff(lowpass_[0], highCurrent_)) mirror(lowpass_[0], lowpass_[1]);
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
    float gain = detectionGain_;
    if (std::bit_cast<uint32_t>(approachGain(gain, gainTarget)) == std::bit_cast<uint32_t>(gain)) {
        // A step that leaves the gain as it is leaves it so for every frame.
        for (int j = 0; j < frames; ++j) {
            dl[j] *= gain;
            dr[j] *= gain;
        }
    } else {
        for (int j = 0; j < frames; ++j) {
            gain = approachGain(gain, gainTarget);
            dl[j] *= gain;
            dr[j] *= gain;
        }
        detectionGain_ = gain;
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
    // The per-frame state in locals, kept in registers rather than stored
    // beside the buffers; retune and setGain change only coefficients.
    float level = level_, threshold = threshold_, follower = follower_;
    int holdCounter = holdCounter_;
    CCookbookBiquad::State left = peak_.left, right = peak_.right;
    int counter = 0;
    for (int j = 0; j < frames; ++j) {
        if (++counter > retuneInterval_) {
            counter = 0;
            retune();
        }
        float l = in.left[j], r = in.right[j];

        const float x = std::clamp(std::max(std::fabs(dl[j]), std::fabs(dr[j])), 0.0f, 1.0f);
        level = x + (level - x) * (x > level ? detectorAttack_ : detectorRelease_);
        threshold += (thresholdTarget - threshold) * kThresholdStep;

        float target = 0.0f;
        bool active;
        if (level > threshold) {
            target = 1.0f;
            holdCounter = 0;
            active = true;
        } else {
            active = holdCounter < holdLength_;
        }
        ++holdCounter;
        follower = target + (follower - target) * (target > follower ? attack : release);
        const float gainChange = std::clamp(follower * range, lowest, highest);
        if (gainTrace) gainTrace[j] = follower;

        if (gainChange != peak_.gain) peak_.setGain(gainChange);
        l = runPeak(peak_, left, l);
        r = runPeak(peak_, right, r);

        if (detectionSolo) {
            l = dl[j];
            r = dr[j];
        } else if (processingSolo && !active) {
            l = r = 0.0f;
        }
        out.left[j] = l;
        out.right[j] = r;
    }
    level_ = level;
    threshold_ = threshold;
    follower_ = follower;
    peak_.left = left;
    peak_.right = right;
    holdCounter_ = std::min(holdCounter, holdLength_);
}

}  // namespace libFX
