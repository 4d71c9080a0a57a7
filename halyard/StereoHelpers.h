// Small stereo buffer helpers beside copyStereoChannels: cross-fades whose mix
// glides by 0.005 of the distance to its target per sample (the caller keeps
// the mix), and buffer sums.
#pragma once
#include <cmath>
#include <cstdint>

#include "dsp/FXBase.h"
#include "dsp/CopyStereoChannels.h"

// destination := destination + (source - destination) * mix, per sample.
inline void crossfadeMono(float* destination, const float* source, int32_t frames, float* mix, float targetMix) {
    float m = *mix;
    for (int32_t i = 0; i < frames; ++i) {
        m = m + (targetMix - m) * 0.005f;
        destination[i] = destination[i] + (source[i] - destination[i]) * m;
    }
    *mix = m;
}

inline void crossfadeStereo(StereoBuffers& destination, const StereoBuffers& source, int32_t frames, float* mix,
                            float targetMix) {
    float m = *mix;
    for (int32_t i = 0; i < frames; ++i) {
        m = m + (targetMix - m) * 0.005f;
        destination.left[i] = destination.left[i] + (source.left[i] - destination.left[i]) * m;
        destination.right[i] = destination.right[i] + (source.right[i] - destination.right[i]) * m;
    }
    *mix = m;
}

// destination += source.
inline void addBuffer(float* destination, const float* source, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) destination[i] += source[i];
}

// Adds both channels; non-null peaks are raised to the largest absolute
// sample of the added source.
inline void addStereo(StereoBuffers& destination, const StereoBuffers& source, int32_t frames,
                      float* peakLeft = nullptr, float* peakRight = nullptr) {
    float pl = peakLeft ? *peakLeft : 0.0f, pr = peakRight ? *peakRight : 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        destination.left[i] += source.left[i];
        destination.right[i] += source.right[i];
        pl = std::fmax(pl, std::fabs(source.left[i]));
        pr = std::fmax(pr, std::fabs(source.right[i]));
    }
    if (peakLeft) *peakLeft = pl;
    if (peakRight) *peakRight = pr;
}
