// The audio LFO of the spectral effects: a phase accumulator advanced by a
// number of samples per tick, read through one of 26 wave shapes, most of them
// looked up in eleven shared 2048-point tables.
#pragma once
#include <cstdint>

namespace libFX {

enum LFOShape : int32_t {
    kLFOTriU = 0,
    kLFOTri,
    kLFOSineU,
    kLFOSine,
    kLFODblSine,
    kLFOAbsDblSine,
    kLFORampUpU,
    kLFORampUp,
    kLFORampUpPlus,
    kLFORampUpMinus,
    kLFORampDownU,
    kLFORampDown,
    kLFORampDownPlus,
    kLFORampDownMinus,
    kLFOSquareU,
    kLFOSquare,
    kLFOSquareSoft,
    kLFOSquareRound,
    kLFOPeakU,
    kLFOPeak,
    kLFOPeakSoftU,
    kLFOPeakSoft,
    kLFORandomSquareU,
    kLFORandomSquare,
    kLFORandomTriU,
    kLFORandomTri,
    kLFOShapeCount
};

// The shape's display name; "" outside 0..25.
const char* lfoShapeName(int shape);

// The process-wide random generator of the LFOs and the curve randomiser:
// 0..32767 per call, lock-free, safe on any thread.
int32_t lfoRandom();
void seedLfoRandom(uint32_t seed);

// What a wave function reads. A subclass may point the LFO at a larger record
// that starts with this one.
struct LFOWaveState {
    float phase = 0.0f;        // cycles, 0 to below 1
    float randomDelta = 0.0f;  // rise of the random ramp over one cycle
    float randomValue = 0.0f;
    float increment = 0.0f;  // cycles per sample
};

using LFOWaveFunction = float (*)(LFOWaveState* state);

class ClibFXLFO {
public:
    static constexpr int kTableSize = 2048;

    ClibFXLFO();
    virtual ~ClibFXLFO() = default;
    // Installs the function; null is ignored.
    virtual void setWaveFunction(LFOWaveFunction function);

    // The value at the current phase; then the phase advances by samples.
    float tick(int samples);
    // Values of 0 or less (or not a number) count as 1.
    void setSampleRate(float hz);
    void setFrequency(double hz);
    // Cycles; takes effect at the next synchronisation.
    void setPhaseOffset(float cycles);
    // Shapes outside 0..25 are ignored.
    void setShape(int shape);
    // Places the phase on the song position in samples.
    void syncToPosition(double samplePosition);

    // Samples from the song position to the start of the next cycle (0 at a
    // cycle start); 1 for a cycle shorter than one sample or no usable position.
    int samplesToCycleEnd(double samplePosition) const;

    float getPhase() const { return m_waveState->phase; }
    float getPhaseOffset() const { return m_phaseOffset; }
    // The phase a shape starts from, in cycles.
    float getShapeOffset() const { return m_shapeOffset; }
    float getIncrement() const { return m_waveState->increment; }
    float getSampleRate() const { return m_sampleRate; }
    double getFrequency() const { return m_frequency; }
    int getShape() const { return m_shape; }
    LFOWaveState* getWaveState() const { return m_waveState; }

protected:
    // The record must start with an LFOWaveState and outlive the LFO's use of it;
    // the current phase, random levels and increment carry over.
    void setWaveState(LFOWaveState* state);

private:
    void updateIncrement();

    LFOWaveFunction m_waveFunction;
    LFOWaveState* m_waveState;
    LFOWaveState m_ownState;
    float m_sampleRate = 44100.0f;
    double m_frequency = 1.0;
    float m_phaseOffset = 0.0f;
    float m_shapeOffset = 0.0f;
    int32_t m_shape = kLFOSine;
};

// The shared tables, built when the module loads (T0..T10 by index).
const float* lfoTable(int table);

}  // namespace libFX
