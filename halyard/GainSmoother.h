// A gain stage that glides to a new gain by 0.005 of the remaining distance
// per sample and applies the target itself once within 1e-4 of it.
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/FXBase.h"

class GainSmoother {
public:
    // The target may be set from another thread while a block runs.
    void setTarget(float gain) { m_target.store(gain, std::memory_order_relaxed); }
    float getTarget() const { return m_target.load(std::memory_order_relaxed); }
    float getCurrent() const { return m_current; }
    // current := target; the tracked extremes := 0.
    void snap();

    // Multiplies both channels in place.
    void applyStereo(StereoBuffers& pair, int32_t frames);
    void applyMono(float* buffer, int32_t frames);
    // Also scales a second pair with the same gains.
    void applyStereo2(StereoBuffers& pair, StereoBuffers& second, int32_t frames);
    // Applies the gain and records each channel's sample extremes.
    void applyStereoTracking(StereoBuffers& pair, int32_t frames);

    void setModulation(float depth, float lower, float upper) {
        m_depth = depth;
        m_lower = lower;
        m_upper = upper;
    }

    float leftMin = 0.0f, leftMax = 0.0f, rightMin = 0.0f, rightMax = 0.0f;

private:
    template <int N>
    void applyChannels(float* const (&channels)[N], int32_t frames);
    float modulationOffset(float current) const;
    bool settled(float target) const;

    std::atomic<float> m_target{1.0f};
    float m_current = 1.0f;
    float m_depth = 0.0f;
    float m_lower = 0.0f;
    float m_upper = 0.0f;
};
