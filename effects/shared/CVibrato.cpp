/*
 * Delays a stereo signal by an amount that an oscillator swings, which bends its pitch. For each
 * sample, processStereo smooths swing and level towards the targets from setParameter, ticks
 * m_osc1, smooths the resulting delay, reads both rings there and then writes the input. In
 * CModOscillator a change of phase waits in m_phasePending until the next tick. The swing target
 * is counted in samples at the rate current when the depth is set, so set the sample rate before
 * the depth.
 */
#include "effects/shared/CVibrato.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "CORE/CoreSampleVector.h"

namespace DSP::FX {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32_t kRandomSeed = 0xCAC6701Fu;
constexpr uint32_t kRandomMultiplier = 0x2E687B5Bu;
// The delay stays below the ring's last element, so a read never leaves it.
constexpr float kMaxDelay = 65534.0f;
constexpr float kMaxSwing = 65526.0f;

double wrapUnit(double t) { return t - std::floor(t); }

// A step of one smoothing stage, with the denormal guard, stored as a float.
float smooth(float current, float target, double coefficient) {
    // The tiny addition keeps a value decaying to 0 out of the denormal range, where arithmetic
    // can be slow.
    return static_cast<float>(double(current) + (double(target) - double(current)) * coefficient + 1e-19);
}
}  // namespace

void CModOscillator::setKind(int32_t kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    restart();
}

void CModOscillator::setFrequency(double hz) {
    m_frequency = hz;
    updateIncrement();
}

void CModOscillator::setSampleRate(double hz) {
    m_sampleRate = hz;
    restart();
}

void CModOscillator::setPhase(double cycles) {
    m_phase = cycles;
    m_phasePending = true;
}

void CModOscillator::restart() {
    updateIncrement();
    resetState();
    m_appliedPhase = 0.0;
    // The reset state stands at phase 0, so a nonzero phase is applied again in full by the next
    // tick.
    m_phasePending = m_phase != 0.0;
}

void CModOscillator::updateIncrement() {
    const double perTick = m_sampleRate > 0.0 ? m_frequency / m_sampleRate : 0.0;
    m_sinW = std::sin(kTwoPi * perTick);
    m_cosW = std::cos(kTwoPi * perTick);
    // The triangle's path from -1 to 1 and back is 4 long, and the random kinds take a new number
    // every quarter cycle, so both move four units a cycle.
    const bool fourPerCycle = m_kind == kTriangle || m_kind == kRandomSteps || m_kind == kRandomRamps;
    m_step = fourPerCycle ? 4.0 * perTick : perTick;
}

void CModOscillator::resetState() {
    m_x = 0.0;
    m_y = -1.0;
    m_t = 0.0;
    m_value = 0.0;
    m_direction = 1.0;
    // The fixed seed makes each restart replay the same random sequence.
    m_random = kRandomSeed;
    m_lastRandom = 0.0;
    drawRandom();
}

void CModOscillator::drawRandom() {
    // The upper 16 bits give a value from -1 to 15999/16000. The seed's upper half is 51910, and
    // 51910 % 32000 = 19910, so the first number is 3910 / 16000 = 0.244375.
    m_nextRandom = (double(int32_t((m_random >> 16) & 0xFFFFu) % 32000) - 16000.0) / 16000.0;
    m_random = m_random * kRandomMultiplier + 1u;
}

// Moves the state by a number of cycles: a rotation for the sine kinds, a
// shift of the position for the others (triangle: 4 units a cycle).
void CModOscillator::advance(double cycles) {
    switch (m_kind) {
    case kSine:
    case kTwoSines:
    case kHalfFoldedSine: {
        const double a = kTwoPi * cycles, s = std::sin(a), c = std::cos(a);
        const double x = m_x * c - m_y * s;
        m_y = m_y * c + m_x * s;
        m_x = x;
        break;
    }
    case kTriangle: {
        // The path -1 .. 1 .. -1 is 4 long; fold the moved value back into it.
        const double at = m_direction > 0.0 ? m_value + 1.0 : 3.0 - m_value;
        const double u = wrapUnit((at + 4.0 * cycles) / 4.0) * 4.0;
        if (u <= 2.0) {
            m_value = u - 1.0;
            m_direction = 1.0;
        } else {
            m_value = 3.0 - u;
            m_direction = -1.0;
        }
        break;
    }
    case kRandomSteps:
    case kRandomRamps: m_t = wrapUnit(m_t + 4.0 * cycles); break;
    default: m_t = wrapUnit(m_t + cycles); break;
    }
}

double CModOscillator::tick() {
    if (m_phasePending) {
        m_phasePending = false;
        advance(m_phase - m_appliedPhase);
        m_appliedPhase = m_phase;
    }
    switch (m_kind) {
    case kSine:
    case kTwoSines:
    case kHalfFoldedSine: {
        const double x = m_x * m_cosW - m_y * m_sinW;
        m_y = m_y * m_cosW + m_x * m_sinW;
        m_x = x;
        if (m_kind == kSine) return x;
        // With x = sin and y = -cos, 2 * x * -y is the sine of twice the angle.
        if (m_kind == kTwoSines) return 0.5 * (x + 2.0 * x * -m_y);
        return x < 0.0 ? -0.5 * x : x;
    }
    case kTriangle:
        m_value += m_step * m_direction;
        // Overshoot is reflected: 1.02 becomes 0.98 and the direction turns. One reflection is
        // enough while the step is at most 2.
        if (m_value > 1.0) {
            m_value = 2.0 - m_value;
            m_direction = -1.0;
        } else if (m_value < -1.0) {
            m_value = -2.0 - m_value;
            m_direction = 1.0;
        }
        return m_value;
    case kFallingRamp:
    case kSquare:
        m_t += m_step;
        if (m_t >= 1.0) m_t = wrapUnit(m_t);
        if (m_kind == kSquare) return m_t >= 0.5 ? -1.0 : 1.0;
        return 1.0 - 2.0 * m_t;
    case kRandomSteps:
    case kRandomRamps:
        m_t += m_step;
        if (m_t >= 1.0) {
            m_t = wrapUnit(m_t);
            m_lastRandom = m_nextRandom;
            drawRandom();
        }
        if (m_kind == kRandomSteps) return m_lastRandom;
        return m_lastRandom + (m_nextRandom - m_lastRandom) * m_t;
    default: return 0.0;
    }
}

CVibrato::CVibrato() {
    float* rings = m_ringPages.map(sizeof(float) * 2 * kRingSize) ? static_cast<float*>(m_ringPages.data()) : nullptr;
    if (!rings) {
        m_ringHeap.reset(new float[2 * kRingSize]());
        rings = m_ringHeap.get();
    }
    m_ringL = rings;
    m_ringR = rings + kRingSize;
    for (CModOscillator* o : {&m_osc1, &m_osc2}) {
        o->setKind(CModOscillator::kSine);
        o->setSampleRate(44100.0);
        o->setFrequency(6.0);
    }
    m_osc2.setPhase(0.1);
    m_osc1.restart();
    m_osc2.restart();
}

void CVibrato::setParameter(int id, float value) {
    switch (id) {
    case kPhase: {
        m_phase = value;
        m_osc1.setPhase(value);
        const float ahead = value + 0.1f;
        m_osc2.setPhase(ahead > 1.0f ? ahead - 1.0f : ahead);
        break;
    }
    case kRate:
        m_osc1.setFrequency(value);
        m_osc2.setFrequency(value);
        m_targetLevel = value <= 0.0101f ? 0.0f : 1.0f;
        break;
    case kDepth: {
        m_depth = value;
        const float c = std::clamp(value, 0.0f, 1.0f);
        // This is half the full excursion, which is at most 50 ms. At 44100 Hz a depth of 0.5
        // gives int(551.25) = 551, halved to 275.5, and the delay then swings between 0 and 551.
        m_targetSwing = std::min(float(int(0.05f * m_sampleRate * c * c)) * 0.5f, kMaxSwing);
        break;
    }
    default: break;
    }
}

void CVibrato::setSampleRate(float hz) {
    m_sampleRate = hz;
    m_osc1.setSampleRate(hz);
    m_osc2.setSampleRate(hz);
}

void CVibrato::reset() {
    // Rings without a write are still zero, so the clearing is skipped and their pages stay
    // untouched.
    if (m_written) {
        std::fill(m_ringL, m_ringL + kRingSize, 0.0f);
        std::fill(m_ringR, m_ringR + kRingSize, 0.0f);
        m_written = false;
    }
    m_writeIndex = 1;
    m_delay = 0.0f;
    m_osc1.restart();
    m_osc2.restart();
}

void CVibrato::dropNonFinite() {
    if (!m_written) return;
    copyFinite(m_ringL, m_ringL, kRingSize);
    copyFinite(m_ringR, m_ringR, kRingSize);
}

void CVibrato::processStereo(float inLeft, float inRight, float* outLeft, float* outRight) {
    m_swing = smooth(m_swing, m_targetSwing, 0.01);
    m_level = smooth(m_level, m_targetLevel, 0.00011);
    m_level = smooth(m_level, m_targetLevel, 0.00011);
    const double m = m_osc1.tick();
    const float aim = static_cast<float>(double(m_swing) * (1.0 + m) * double(m_level));
    m_delay = std::clamp(smooth(m_delay, aim, 0.01), 0.0f, kMaxDelay);

    // Reading comes before writing, so even at delay 0 the result is the previous sample. With
    // index 100 and delay 0.25, p is 99.75 and the result lies three quarters of the way from
    // element 98 to 99.
    float p = float(m_writeIndex) - m_delay;
    // Keeping p at 1 or above keeps i - 1 inside the ring; 0.5 becomes 65535.5, between elements
    // 65534 and 65535.
    if (p < 1.0f) p += float(kLastIndex);
    const int i = int(p);
    const float f = p - float(i);
    const float left = m_ringL[i - 1] + (m_ringL[i] - m_ringL[i - 1]) * f;
    const float right = m_ringR[i - 1] + (m_ringR[i] - m_ringR[i - 1]) * f;

    m_written = true;
    m_ringL[m_writeIndex] = inLeft;
    m_ringR[m_writeIndex] = inRight;
    if (++m_writeIndex == kLastIndex + 1) {
        // The copy in element 0 lets a read at i = 1 interpolate across the wrap.
        m_ringL[0] = inLeft;
        m_ringR[0] = inRight;
        m_writeIndex = 1;
    }
    *outLeft = left;
    *outRight = right;
}

}  // namespace DSP::FX
