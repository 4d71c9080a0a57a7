/*
 * Multiplies audio buffers in place by a gain that glides towards a target, covering 0.5 % of the
 * remaining distance per sample. The mono, stereo and double-stereo entry points share
 * applyChannels, so channels passed together get the same gain at each frame; the tracking variant
 * has its own loop and also records input extremes. m_current carries the glide from one block to
 * the next, and snap ends it at once.
 */
#include "halyard/GainSmoother.h"

#include <algorithm>
#include <cmath>
#include <ipps.h>

void GainSmoother::snap() {
    m_current = getTarget();
    leftMin = leftMax = rightMin = rightMax = 0.0f;
}

float GainSmoother::modulationOffset(float current) const {
    if (m_depth == 0.0f) return 0.0f;
    // With depth 0.5, upper 1 and current 0.6 the offset is 0.5 * 0.4 = 0.2; with depth -0.5 and
    // lower 0 it is -0.5 * 0.6 = -0.3.
    return m_depth > 0.0f ? m_depth * (m_upper - current) : m_depth * (current - m_lower);
}

bool GainSmoother::settled(float target) const { return std::fabs(target - m_current) < 1e-4f; }

template <int N>
void GainSmoother::applyChannels(float* const (&channels)[N], int32_t frames) {
    if (frames < 1) return;
    const float target = getTarget();
    // Once settled, m_current keeps its remainder below 1e-4 while the gain uses the exact target,
    // so one constant multiply covers the block.
    if (settled(target)) {
        const float g = target + modulationOffset(m_current);
        for (float* c : channels) ippsMulC_32f_I(g, c, frames);
        return;
    }
    float current = m_current;
    if (m_depth != 0.0f) {
        for (int32_t i = 0; i < frames; ++i) {
            current = current + (target - current) * 0.005f;
            const float g = current + modulationOffset(current);
            for (float* c : channels) c[i] *= g;
        }
        m_current = current;
        return;
    }
    // Without modulation the distance to the target shrinks by 0.995 a
    // sample; four interleaved lanes step by 0.995^4, so the glide does not
    // wait on one long chain of dependent operations.
    constexpr int32_t kChunk = 256;
    constexpr float q = 1.0f - 0.005f;
    const float q4 = (q * q) * (q * q);
    float distance[kChunk];
    float gains[kChunk];
    float r = current - target;
    for (int32_t done = 0; done < frames; done += kChunk) {
        const int32_t n = frames - done < kChunk ? frames - done : kChunk;
        float lane[4];
        lane[0] = r * q;
        lane[1] = lane[0] * q;
        lane[2] = lane[1] * q;
        lane[3] = lane[2] * q;
        // Runs in whole fours and may fill up to three slots past n; the arrays hold them because
        // 256 is a multiple of 4. For n = 6 it fills 8, and r must then come from slot 5.
        for (int32_t i = 0; i < n; i += 4) {
            for (int j = 0; j < 4; ++j) {
                distance[i + j] = lane[j];
                gains[i + j] = target + lane[j];
                lane[j] *= q4;
            }
        }
        for (float* c : channels)
            for (int32_t i = 0; i < n; ++i) c[done + i] *= gains[i];
        r = distance[n - 1];
    }
    m_current = target + r;
}

void GainSmoother::applyStereo(StereoBuffers& pair, int32_t frames) {
    float* const channels[2] = {pair.left, pair.right};
    applyChannels(channels, frames);
}

void GainSmoother::applyMono(float* buffer, int32_t frames) {
    float* const channels[1] = {buffer};
    applyChannels(channels, frames);
}

void GainSmoother::applyStereo2(StereoBuffers& pair, StereoBuffers& second, int32_t frames) {
    float* const channels[4] = {pair.left, pair.right, second.left, second.right};
    applyChannels(channels, frames);
}

void GainSmoother::applyStereoTracking(StereoBuffers& pair, int32_t frames) {
    if (frames < 1) return;
    const float target = getTarget();
    const bool still = settled(target);
    float current = m_current;
    for (int32_t i = 0; i < frames; ++i) {
        float g;
        if (still) {
            g = target + modulationOffset(current);
        } else {
            current = current + (target - current) * 0.005f;
            g = current + modulationOffset(current);
        }
        const float l = pair.left[i], r = pair.right[i];
        // Extremes are taken before the gain and accumulate over calls; snap restarts them at 0,
        // so the range then includes 0 even for a one-sided signal.
        leftMin = std::min(leftMin, l);
        leftMax = std::max(leftMax, l);
        rightMin = std::min(rightMin, r);
        rightMax = std::max(rightMax, r);
        pair.left[i] = l * g;
        pair.right[i] = r * g;
    }
    m_current = current;
}
