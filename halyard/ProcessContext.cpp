/*
 * Wraps a host's channel pointers as stereo buses and works out distances to musical boundaries. A
 * ProcessContext borrows its buses from the channel tables, and advancing it moves those pointers
 * through the block. A bus can also own zeroed channels, and its ownership state decides whether
 * release frees them and whether advance moves them.
 */
#include "halyard/ProcessContext.h"

#include <algorithm>
#include <cmath>

#include "CORE/CoreSampleVector.h"
#include "dsp/FXBase.h"

namespace Halyard {

void StereoBuffer::borrow(float* l, float* r, int32_t n) {
    // Releasing first frees channels the bus may still own, which would leak once the pointers are
    // replaced.
    release();
    left = l;
    right = r;
    frames = n;
    bytes = 4 * n;
    ownership = kBorrowed;
}

void StereoBuffer::allocate(int32_t n) {
    release();
    reallocZeroedFloats(&left, n);
    reallocZeroedFloats(&right, n);
    frames = n;
    bytes = 4 * n;
    ownership = kOwned;
}

void StereoBuffer::release() {
    if (ownership == kOwned) {
        freeFloatBuffer(left);
        freeFloatBuffer(right);
    }
    left = right = nullptr;
    frames = 0;
    bytes = 0;
    ownership = kEmpty;
}

void StereoBuffer::clear(int32_t n) {
    // A count beyond the bus is cut to its length, so clearing stays inside the channels.
    const int32_t count = n == 0 ? frames : std::min(n, frames);
    if (left) clearFloats(left, count);
    if (right) clearFloats(right, count);
}

void StereoBuffer::advance(int32_t n) {
    // Owned pointers must keep their start address, because release passes them to
    // freeFloatBuffer.
    if (ownership != kBorrowed) return;
    if (left) left += n;
    if (right) right += n;
}

bool StereoBuffer::isChannelSilent(int32_t channel, int32_t n) const {
    if (channel != 0 && channel != 1) return false;
    if (n > frames) return false;
    const float* p = channel == 0 ? left : right;
    if (!p) return false;
    for (int32_t i = 0; i < n; ++i)
        if (p[i] * p[i] > 1e-11f) return false;
    return true;
}

bool StereoBuffer::isSilent(int32_t n) const { return isChannelSilent(0, n) && isChannelSilent(1, n); }

ProcessContext::ProcessContext(float* const* inputChannels, int32_t inPairs, float* const* outputChannels,
                               int32_t outPairs, int32_t n)
    : inputPairs(inPairs), outputPairs(outPairs), frames(n) {
    // The table needs two pointers for each pair used here: pair 1 reads channels 2 and 3.
    for (int32_t i = 0; i < validInputs(); ++i) inputs[i].borrow(inputChannels[2 * i], inputChannels[2 * i + 1], n);
    for (int32_t i = 0; i < validOutputs(); ++i) outputs[i].borrow(outputChannels[2 * i], outputChannels[2 * i + 1], n);
}

int32_t ProcessContext::validInputs() const { return std::clamp(inputPairs, 0, kMaxBuses); }
int32_t ProcessContext::validOutputs() const { return std::clamp(outputPairs, 0, kMaxBuses); }

void ProcessContext::advanceInputs(int32_t n) {
    for (int32_t i = 0; i < validInputs(); ++i) inputs[i].advance(n);
}

void ProcessContext::advanceOutputs(int32_t n) {
    for (int32_t i = 0; i < validOutputs(); ++i) outputs[i].advance(n);
}

int32_t samplesToNextBeat(float tempo, double position, double rate) {
    // Whole samples in a beat. At 120 BPM and 48000 Hz that is 24000; position 1.25 scales to
    // 30000, lies 6000 inside its beat and leaves 18000.
    const int64_t beat = static_cast<int64_t>(60.0 / std::max(static_cast<double>(tempo), 10.0) * rate);
    const double scaled = position * static_cast<double>(beat);
    // The negated comparison also catches NaN, and the range test keeps the conversion to int64_t
    // defined.
    if (beat <= 0 || !(std::fabs(scaled) < 9.0e18)) return 0;
    const int64_t inside = static_cast<int64_t>(scaled) % beat;
    const int64_t result = beat - inside;
    return result < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}

int32_t samplesToNextNote(double position, double tempo, double rate, int32_t noteType) {
    static const double kFactors[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125};
    const double factor = noteType >= 0 && noteType <= 5 ? kFactors[noteType] : 1.0;
    const double length = 60.0 / tempo * rate * factor;
    // A tempo of zero gives an infinite length and a negative one a negative length; both answer
    // 0.
    if (!(length > 0.0) || !std::isfinite(length)) return 0;
    const double q = position / length;
    // Taking the floor keeps the fraction between 0 and 1 for negative positions too. With eighths
    // of 12000 samples, position 30000 gives 0.5 and so 6000 samples.
    const double fraction = q - std::floor(q);
    const double e = std::trunc((1.0 - fraction) * length);
    // A position on a boundary of a whole-numbered length answers 0, where samplesToNextBeat would
    // give a whole beat.
    if (e == length) return 0;
    if (!(e < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(e);
}

}  // namespace Halyard
