/*
 * Sets up and runs ring-buffer delay lines of whole-sample length, single and in pairs. Lengths
 * given in milliseconds or changed by a new rate are turned into samples and end in the mono
 * setDelaySamples, which owns the storage and puts both ring positions back to their start. The
 * audio calls then store at the write position, read at the read position and wrap each at
 * ringEnd. There is no buffer until a length has been set.
 */
#include "dsp/DelayLines.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace DSP::DELAY {
namespace {
// Truncates a sample count toward zero; negatives and NaN give 0, the top is held.
int wholeSamples(double v) {
    // Stopping one short of INT_MAX leaves room for the + 1 in setDelayMs.
    if (v >= static_cast<double>(INT_MAX - 1)) return INT_MAX - 1;
    return v > 0.0 ? static_cast<int>(v) : 0;
}
}  // namespace

CMonoDelayBase::~CMonoDelayBase() { freeFloatBuffer(buffer); }

void CMonoDelayBase::setSampleRate(float hz) {
    const float old = sampleRate;
    sampleRate = hz;
    // Nothing to rescale without a length or from a rate of 0.
    if (hz == 0.0f || old == 0.0f || delaySamples == 0) return;
    // The stored length is rescaled, not worked out again from delayMs, so the + 1 grows too: 1 ms
    // at 44100 Hz is 45 samples and becomes 90 at 88200 Hz, where setDelayMs would give 89.
    const float ratio = hz / old;
    const float scaled = static_cast<float>(delaySamples) * ratio;
    setDelaySamples(wholeSamples(scaled));
}

float CMonoDelayBase::getSampleRate() { return sampleRate; }

void CMonoDelayBase::clear() {
    if (buffer) std::memset(buffer, 0, static_cast<size_t>(allocCount) * sizeof(float));
}

void CMonoDelayBase::processSampleHook(const float*, float*) {}
void CMonoDelayBase::processFrameHook(const float*, const float*, float*, float*) {}

void CMonoDelayBase::process(const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i) processSampleHook(in + i, out + i);
}

void CMonoDelayBase::processStereo(const StereoBuffers& in, StereoBuffers& out, int frames) {
    for (int i = 0; i < frames; ++i) processFrameHook(in.left + i, in.right + i, out.left + i, out.right + i);
}

void CMonoDelayBase::processFrameInPlace(float* left, float* right) { processFrameHook(left, right, left, right); }
void CMonoDelayBase::processSampleInPlace(float* sample) { processSampleHook(sample, sample); }
void CMonoDelayBase::processInPlace(float* samples, int frames) { process(samples, samples, frames); }
void CMonoDelayBase::processStereoInPlace(StereoBuffers& io, int frames) { processStereo(io, io, frames); }
int CMonoDelayBase::zeroQuery() { return 0; }

void CMonoDelayBase::setDelayMs(float ms) {
    delayMs = ms;
    setDelaySamples(wholeSamples(static_cast<double>(ms * sampleRate) * 0.001) + 1);
}

void CMonoDelayBase::setDelaySamples(int n) {
    if (n < 1) n = 1;
    delaySamples = n;
    if (n > capacity || !buffer) {
        float* fresh = n <= (INT_MAX - 1) / 2 ? allocZeroedFloats(2 * n + 1) : nullptr;
        freeFloatBuffer(buffer);
        buffer = fresh;
        if (!fresh) {
            // No storage: the line outputs silence until a later length succeeds.
            allocCount = capacity = 0;
            readPos = writePos = ringEnd = nullptr;
            return;
        }
        allocCount = 2 * n + 1;
        capacity = n;
    }
    // Half a ring ahead is also half a ring behind: with n = 3 the read starts at 3 of 6, wraps to
    // 0 three samples later and finds the first sample stored. A reused buffer is not zeroed here;
    // clear() does that.
    writePos = buffer;
    readPos = buffer + n;
    ringEnd = buffer + 2 * n;
}

int CMonoDelayBase::getDelaySamples() { return delaySamples; }

int CMonoDelayBase::getDelayMs() {
    const float ms = static_cast<float>(delaySamples) / sampleRate * 1000.0f;
    // The negated test also catches NaN, so a rate of 0 gives 0 and not an undefined cast.
    if (!(std::fabs(ms) < static_cast<float>(INT_MAX))) return 0;
    return static_cast<int>(ms);
}

void CSimpleMonoDelay::process(const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i) out[i] = processSample(in[i]);
}

void CSimpleMonoDelay::processBlockInPlace(float* samples, int frames) {
    if (!buffer) {
        for (int i = 0; i < frames; ++i) samples[i] = 0.0f;
        return;
    }
    float* w = writePos;
    float* r = readPos;
    for (int i = 0; i < frames; ++i) {
        *w = samples[i];
        // The input has to be in the ring before this overwrites it with the delayed sample.
        samples[i] = *r;
        if (++w >= ringEnd) w = buffer;
        if (++r >= ringEnd) r = buffer;
    }
    writePos = w;
    readPos = r;
}

// Moving the write position alone changes the delay of what is stored next: with a length of 3,
// two samples written here make it 5. setDelaySamples restores the distance.
void CSimpleMonoDelay::write(const float* samples, int frames) {
    if (!buffer) return;
    for (int i = 0; i < frames; ++i) {
        *writePos = samples[i];
        if (++writePos >= ringEnd) writePos = buffer;
    }
}

void CStereoDelayBase::setDelayMs(float ms) {
    setDelaySamples(wholeSamples(static_cast<double>(ms * sampleRate) * 0.001));
}

void CStereoDelayBase::setDelaySamples(int n) {
    left.setDelaySamples(n);
    right.setDelaySamples(n);
}

void CStereoDelayBase::setSampleRate(float hz) {
    sampleRate = hz;
    left.setSampleRate(hz);
    right.setSampleRate(hz);
}

float CStereoDelayBase::getSampleRate() { return sampleRate; }
int CStereoDelayBase::getDelaySamples() { return left.getDelaySamples(); }

void CStereoDelayBase::clear() {
    left.clear();
    right.clear();
}

}  // namespace DSP::DELAY
