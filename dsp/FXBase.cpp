/*
 * Hands out IPP float buffers, measures peaks and gives effects a base class holding rate, tempo,
 * bypass and a count of silent frames. The base's process and setParameter do nothing. For
 * silence, detectSilence keeps the count from block to block and isActive compares it with the
 * hold.
 */
#include "dsp/FXBase.h"

#include <ipps.h>

#include <cmath>
#include <cstdlib>

float* allocZeroedFloats(int count) {
    if (count < 1) return nullptr;
    float* p = ippsMalloc_32f(count);
    if (p) ippsZero_32f(p, count);
    return p;
}

float* allocFloats(int count) { return count < 1 ? nullptr : ippsMalloc_32f(count); }

void freeFloatBuffer(float* p) {
    if (p) ippsFree(p);
}

// The old contents are not copied. If the new block cannot be made, or count is below 1, the slot
// becomes null and the old block is still freed.
void reallocZeroedFloats(float** slot, int count) {
    float* old = *slot;
    *slot = allocZeroedFloats(count);
    freeFloatBuffer(old);
}

float maxValue(const float* p, int n) {
    float m = -99.0f;
    ippsMax_32f(p, n, &m);  // leaves m alone when it refuses
    return m;
}

float peakAbs(const float* p, int n) {
    float hi = -9999.0f, lo = 0.0f;
    ippsMax_32f(p, n, &hi);
    ippsMin_32f(p, n, &lo);
    return std::fmax(std::fabs(hi), std::fabs(lo));
}

// Pairs with std::malloc; IPP buffers go through freeFloatBuffer instead.
void freeAndNull(void** slot) {
    if (*slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

namespace libFX {

void CFXBase::process(const StereoBuffers&, StereoBuffers&, int) {}
CFXBase& CFXBase::operator=(const CFXBase& other) {
    bypass = other.bypass;
    tempo = other.tempo;
    sampleRate = float(other.sampleRate);
    silenceHold = other.silenceHold;
    silentFrames = other.silentFrames;
    maxBlockSize = other.maxBlockSize;
    return *this;
}

void CFXBase::setSampleRate(float hz) { sampleRate = hz; }
float CFXBase::getSampleRate() { return sampleRate; }
void CFXBase::setTempo(float bpm) { tempo = bpm; }
float CFXBase::getTempo() { return tempo; }
void CFXBase::setParameter(int, float) {}
void CFXBase::reset() { silentFrames = 0; }

void CFXBase::detectSilence(const StereoBuffers& in, int frames) {
    constexpr float kLimit = 1e-10f;
    for (int i = 0; i < frames; ++i) {
        const float l = in.left[i], r = in.right[i];
        if (l >= -kLimit && l <= kLimit && r >= -kLimit && r <= kLimit) {
            ++silentFrames;
        } else {
            silentFrames = 0;
            // The first audible frame ends the scan, so silence after it in the same block is not
            // counted. NaN fails the range test and counts as sound.
            return;
        }
    }
}

void CFXBase::setSilenceHold(int frames) { silenceHold = frames; }
// With a hold of 64, 63 silent frames in a row still give true and the 64th gives false.
bool CFXBase::isActive() { return silentFrames < silenceHold; }
void CFXBase::resetSilence() { silentFrames = 0; }
void CFXBase::setBypass(bool on) { bypass = on; }
bool CFXBase::getBypass() { return bypass; }
void CFXBase::setMaxBlockSize(int frames) { maxBlockSize = frames; }

}  // namespace libFX
