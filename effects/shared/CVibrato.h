// A stereo vibrato: a delay swung around its centre by a sine oscillator and
// read with linear interpolation, one stereo sample per call.
#pragma once
#include <cstdint>
#include <memory>

#include "dsp/ZeroPages.h"

namespace DSP::FX {

// A modulation oscillator of eight kinds: 0 sine (by rotation), 1 triangle,
// 2 falling ramp, 3 mean of the sines at f and 2f, 4 sine with its negative half
// inverted and halved, 5 random steps, 6 random ramps, 7 square; others give 0.
class CModOscillator {
public:
    enum Kind : int32_t {
        kNone = -1,
        kSine = 0,
        kTriangle = 1,
        kFallingRamp = 2,
        kTwoSines = 3,
        kHalfFoldedSine = 4,
        kRandomSteps = 5,
        kRandomRamps = 6,
        kSquare = 7,
    };

    // A kind equal to the current one is ignored.
    void setKind(int32_t kind);
    // The running state is kept.
    void setFrequency(double hz);
    // Restarts the oscillator.
    void setSampleRate(double hz);
    // The change since the last applied phase moves the state at the next tick.
    void setPhase(double cycles);
    void restart();
    double tick();

    int32_t kind() const { return m_kind; }
    double phase() const { return m_phase; }

private:
    void updateIncrement();
    void resetState();
    void advance(double cycles);
    void drawRandom();

    double m_sampleRate = 44100.0;
    double m_frequency = 10.0;
    double m_phase = 0.0;
    int32_t m_kind = kNone;
    // Sine kinds: x = sin, y = -cos of the running angle; the increment pair.
    double m_x = 0.0, m_y = -1.0;
    double m_sinW = 0.0, m_cosW = 1.0;
    // Phase kinds: position in the cycle and its step per tick.
    double m_t = 0.0, m_step = 0.0;
    // Triangle: value and direction.
    double m_value = 0.0, m_direction = 1.0;
    double m_lastRandom = 0.0, m_nextRandom = 0.0;
    double m_appliedPhase = 0.0;
    bool m_phasePending = false;
    uint32_t m_random = 0xCAC6701Fu;
};

class CVibrato {
public:
    static constexpr int kRingSize = 65538;
    static constexpr int kLastIndex = 65535;

    enum Parameter : int { kPhase = 0, kRate = 2, kDepth = 3 };

    CVibrato();
    virtual ~CVibrato() = default;

    // kPhase: cycles (oscillator 2 a tenth ahead); kRate: Hz, at 0.0101 Hz or
    // less the modulation fades out; kDepth: 0..1. Other ids do nothing.
    void setParameter(int id, float value);
    void setSampleRate(float hz);
    // Clears both delay lines, writes from element 1 again with no delay and
    // restarts both oscillators.
    void reset();
    // Writes 0 over every sample of the delay lines that is not finite; the
    // rest and the oscillators stay.
    void dropNonFinite();
    // The outputs may be the input locations.
    void processStereo(float inLeft, float inRight, float* outLeft, float* outRight);

    float delay() const { return m_delay; }
    float targetSwing() const { return m_targetSwing; }
    float level() const { return m_level; }

private:
    CModOscillator m_osc1;
    CModOscillator m_osc2;
    // Element 0 mirrors element 65535; samples go to elements 1..65535. Both
    // on fresh zero pages (on the heap when none can be had).
    ZeroPages m_ringPages;
    std::unique_ptr<float[]> m_ringHeap;
    float* m_ringL = nullptr;
    float* m_ringR = nullptr;
    bool m_written = false;  // a sample went in since the last clear
    int32_t m_writeIndex = 1;
    float m_delay = 0.0f;
    float m_swing = 0.0f;
    float m_targetSwing = 0.0f;
    float m_phase = 0.0f;
    float m_depth = 0.0f;
    float m_sampleRate = 44100.0f;
    float m_level = 1.0f;
    float m_targetLevel = 1.0f;
};

}  // namespace DSP::FX
