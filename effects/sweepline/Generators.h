// Control-rate oscillators behind one base, and an LFO that owns one of them,
// restarts it once per cycle and can lock its rate to a tempo.
#pragma once
#include <cstdint>
#include <memory>

namespace DSP::Generators {

class GeneratorBase {
public:
    virtual ~GeneratorBase() = default;
    virtual void setSampleRate(double rate);
    virtual double getSampleRate() const { return m_sampleRate; }
    virtual void updateCoefficients() {}
    virtual void setFrequency(double hz);
    virtual double getFrequency() const { return m_frequency; }
    virtual double tickDouble() = 0;
    virtual float tick() = 0;
    virtual void fillBuffer(float* out, int32_t count);
    virtual void fillBufferDouble(double* out, int32_t count);
    virtual void reset() {}
    virtual void reseed() {}
    // Cycles.
    virtual void setPhase(double phase) { m_phase = phase; }
    virtual void syncPhase(double) {}

protected:
    double m_phase = 0.0;
    double m_sampleRate = 44100.0;
    double m_frequency = 100.0;
};

// A single generator: frequencies held to at most rate / 2 - 10, no lower limit.
class CSingleGenerator : public GeneratorBase {
public:
    void setFrequency(double hz) override;
};

// A rotating phasor: sin w, sin 2w, ... from the reset state.
class CSineOSC final : public CSingleGenerator {
public:
    CSineOSC();
    void updateCoefficients() override;
    double tickDouble() override;
    float tick() override;
    void reset() override;
    void setPhase(double phase) override;
    void syncPhase(double phase) override;

private:
    float m_x = 0.0f, m_y = -1.0f;
    float m_cos = 1.0f, m_sin = 0.0f;
    double m_X = 0.0, m_Y = -1.0;
    double m_cosD = 1.0, m_sinD = 0.0;
    bool m_pending = false;
    double m_pendingX = 0.0, m_pendingY = -1.0;
    double m_lastPhase = 0.0;
};

// Rises from 0 to 1, falls to -1 and rises again, reflecting at the edges.
class CTriangleOSC final : public CSingleGenerator {
public:
    CTriangleOSC();
    void updateCoefficients() override;
    double tickDouble() override;
    float tick() override;
    void reset() override;
    void setPhase(double phase) override;
    void syncPhase(double phase) override;

private:
    float m_value = 0.0f, m_direction = 1.0f;
    float m_step = 0.0f;
    double m_stepD = 0.0;
    double m_valueD = 0.0, m_directionD = 1.0;
    bool m_pending = false;
    float m_pendingValue = 0.0f, m_pendingDirection = 1.0f;
    double m_lastPhase = 0.0;
};

// tick falls from 1 to -1, tickDouble rises from -1 to 1.
class CSawOSC final : public CSingleGenerator {
public:
    CSawOSC();
    void updateCoefficients() override;
    double tickDouble() override;
    float tick() override;
    void reset() override;
    void setPhase(double phase) override;
    void syncPhase(double phase) override;

private:
    float m_accumulator = 0.0f, m_step = 0.0f;
    double m_accumulatorD = 0.0, m_stepD = 0.0;
    bool m_pending = false;
    float m_pendingAccumulator = 0.0f;
    double m_lastPhase = 0.0;
};

// Two sine partials at f and 2f; their own base fields keep the defaults.
class CDoubleSineBase : public GeneratorBase {
public:
    CDoubleSineBase();
    void setSampleRate(double rate) override;
    double getSampleRate() const override { return m_first.getSampleRate(); }
    void updateCoefficients() override;
    void setFrequency(double hz) override;
    double getFrequency() const override { return m_first.getFrequency(); }
    void reset() override;
    void setPhase(double phase) override;
    void syncPhase(double phase) override;

protected:
    CSineOSC m_first, m_second;
};

class CDoubleSineOSC final : public CDoubleSineBase {
public:
    double tickDouble() override;
    float tick() override;
};

class CDoubleAbsSineOSC final : public CDoubleSineBase {
public:
    double tickDouble() override;
    float tick() override;
};

// A 32-bit linear congruential sequence read four times per cycle.
class CRandomGeneratorBase : public CSingleGenerator {
public:
    static constexpr uint32_t kSeedState = 0xFFE6CC59u;
    static constexpr uint32_t kSeedMultiplier = 0x972702CDu;

    void updateCoefficients() override;
    double tickDouble() override { return double(tick()); }
    void syncPhase(double phase) override { m_accumulator = float(phase); }
    void reseed() override;

protected:
    CRandomGeneratorBase(uint32_t state, uint32_t multiplier);
    // Advances the accumulator; true when a new value was drawn into `value`.
    bool advance(float& value);

    float m_step = 0.0f;
    float m_accumulator = 0.0f;
    uint32_t m_state;
    uint32_t m_multiplier;
};

// Holds each drawn value for a quarter cycle.
class CRandomSqrOsc final : public CRandomGeneratorBase {
public:
    CRandomSqrOsc();
    float tick() override;
    void reset() override;

private:
    float m_held = 1.0f;
};

// Straight ramps from one drawn value to the next.
class CRandomSqrTri final : public CRandomGeneratorBase {
public:
    CRandomSqrTri();
    float tick() override;
    void reset() override;
    void reseed() override;

private:
    float m_target = 0.0f;
    float m_slope = 0.0f;
};

class LFO {
public:
    enum Kind : int32_t {
        kSine = 0,
        kTriangle,
        kSaw,
        kDoubleSine,
        kDoubleAbsSine,
        kRandomSquare,
        kRandomRamp,
    };
    static constexpr int32_t kSyncModeCount = 24;

    LFO();
    virtual ~LFO();
    LFO(const LFO&) = delete;
    LFO& operator=(const LFO&) = delete;

    // Kinds outside 1..6 make a sine and store kind 0; the current kind keeps
    // the generator and its state.
    void setShape(int32_t kind);
    void setFrequency(double hz);
    // Samples per cycle is not recomputed.
    void setSampleRate(double rate);
    void setPhaseOffset(float phase);
    void reseed();
    // The first tick and every samples-per-cycle ticks after it restart the generator.
    float tick();
    // Block forms: restart only in a sync mode.
    void fillBuffer(float* out, int32_t count);
    void fillBufferDouble(double* out, int32_t count);

    int32_t getShape() const { return m_kind; }
    int32_t getSamplesPerCycle() const { return m_samplesPerCycle; }
    GeneratorBase* getGenerator() const { return m_generator.get(); }

    // The cycle rate of sync modes 1..24 at a tempo in BPM; free otherwise.
    static double syncedFrequency(int32_t mode, double tempo, double free);

private:
    static std::unique_ptr<GeneratorBase> makeGenerator(int32_t kind);
    void updateSamplesPerCycle();
    void startCycle();
    template <class T, class Tick>
    void fill(T* out, int32_t count, Tick next);

    int32_t m_countdown = 0;
    double m_sampleRate = 44100.0;
    double m_frequency = 10.0;
    int32_t m_kind = kSine;
    int32_t m_syncMode = 0;
    double m_tempo = 10.0;
    double m_startPhase = 0.0;
    std::unique_ptr<GeneratorBase> m_generator;
    float m_phaseOffset = 0.0f;
    int32_t m_samplesPerCycle = 0;
};

}  // namespace DSP::Generators
