/*
 * Produces oscillator and LFO samples one tick at a time from stored positions, with separate
 * state for float and double output. In the sine, triangle and saw, setPhase stages a shifted
 * position that the next float tick adopts, while syncPhase moves the float position directly. The
 * LFO owns one generator, chosen by setShape, and passes rate, frequency and phase on to it. Its
 * tick counts down the samples of a cycle and has startCycle realign the generator when they run
 * out.
 */
#include "effects/sweepline/Generators.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace DSP::Generators {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kHalfPi = 0.5 * kPi;

template <class T>
T unit(T v) {
    // Rounding can push a value just past 1, where asin would return NaN.
    return std::clamp(v, T(-1), T(1));
}

// Into [0, 2 pi).
double reduceAngle(double theta) {
    theta -= kTwoPi * std::floor(theta / kTwoPi);
    // A tiny negative angle can round to exactly 2 pi after the subtraction; this folds it to 0.
    return theta >= kTwoPi ? theta - kTwoPi : theta;
}

// A phase in cycles reduced by 1 at most twice while 1 or more, then held to 0..1.
float reduceCycles(float a) {
    // So 1.25 becomes 0.25 and exactly 1 becomes 0, while 3.5 ends at 1 and -0.25 at 0.
    for (int i = 0; i < 2 && a >= 1.0f; ++i) a -= 1.0f;
    return std::clamp(a, 0.0f, 1.0f);
}

// One triangle step, reflected at -1 and 1.
template <class T>
T reflect(T v, T& direction) {
    if (v > T(1)) {
        // The overshoot is folded back: 1.2 becomes 0.8 and the triangle now falls.
        v = T(1) + std::floor(v) - v;
        direction = -direction;
    }
    if (v < T(-1)) {
        v = T(-1) - std::floor(-v) - v;
        direction = -direction;
    }
    return v;
}

// Triangle position (value, direction) at an angle in [0, 2 pi) and back.
void trianglePosition(double theta, float& value, float& direction) {
    // One branch per quarter cycle. At 3 pi / 4, for example, the value is 0.5 and falling.
    double v;
    if (theta < kHalfPi) {
        v = theta / kHalfPi;
        direction = 1.0f;
    } else if (theta < kPi) {
        v = 1.0 - (theta - kHalfPi) / kHalfPi;
        direction = -1.0f;
    } else if (theta < 3.0 * kHalfPi) {
        v = (kPi - theta) / kHalfPi;
        direction = -1.0f;
    } else {
        v = -1.0 + (theta - 3.0 * kHalfPi) / kHalfPi;
        direction = 1.0f;
    }
    value = float(unit(v));
}

double triangleAngle(float value, float direction) {
    if (direction < 0.0f) return kPi - kHalfPi * value;
    return value >= 0.0f ? kHalfPi * value : kTwoPi + kHalfPi * value;
}

}  // namespace

// Base.

void GeneratorBase::setSampleRate(double rate) {
    m_sampleRate = rate;
    updateCoefficients();
}

void GeneratorBase::setFrequency(double hz) {
    m_frequency = hz;
    updateCoefficients();
}

// Holds the frequency 10 Hz below half the sample rate, 22040 at 44100. The limit uses the rate
// known now, so set the rate first.
void CSingleGenerator::setFrequency(double hz) {
    const double limit = m_sampleRate * 0.5 - 10.0;
    GeneratorBase::setFrequency(hz > limit ? limit : hz);
}

void GeneratorBase::fillBuffer(float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = tick();
}

void GeneratorBase::fillBufferDouble(double* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = tickDouble();
}

// Sine.

CSineOSC::CSineOSC() { updateCoefficients(); }

void CSineOSC::updateCoefficients() {
    const float w = float(kTwoPi * m_frequency / m_sampleRate);
    m_sin = std::sin(w);
    m_cos = std::cos(w);
    m_sinD = m_sin;
    m_cosD = m_cos;
}

// Rotates the point (x, y) by the angle of one sample, which needs no sine call per tick. From the
// reset point (0, -1) the first output is sin(w), so the wave starts at zero and rises.
float CSineOSC::tick() {
    if (m_pending) {
        m_x = float(m_pendingX);
        m_y = float(m_pendingY);
        m_pending = false;
    }
    const float x = m_x * m_cos - m_y * m_sin;
    const float y = m_y * m_cos + m_x * m_sin;
    m_x = x;
    m_y = y;
    return x;
}

double CSineOSC::tickDouble() {
    const double x = m_X * m_cosD - m_Y * m_sinD;
    const double y = m_Y * m_cosD + m_X * m_sinD;
    m_X = float(x);
    m_Y = y;
    return m_X;
}

void CSineOSC::reset() {
    m_x = 0.0f;
    m_y = -1.0f;
    m_X = 0.0;
    m_Y = -1.0;
    m_pendingX = 0.0;
    m_pendingY = -1.0;
    m_pending = false;
    m_lastPhase = 0.0;
}

// The phase is in cycles, and just the change since m_lastPhase is applied. Calls made before the
// next tick build on the pending position instead of replacing it.
void CSineOSC::setPhase(double phase) {
    m_phase = phase;
    const float delta = float(phase - m_lastPhase);
    if (delta == 0.0f) {
        if (!m_pending) {
            m_pendingX = m_x;
            m_pendingY = m_y;
        }
        return;
    }
    const double d = kTwoPi * delta;
    const double x = m_pending ? m_pendingX : m_x;
    const double y = m_pending ? m_pendingY : m_y;
    // From the reset point (0, -1), a shift of a quarter cycle gives y = sin(0) = 0 and x = sin(pi
    // / 2) = 1, the peak.
    m_pendingY = unit(double(std::sin(float(std::asin(unit(y)) + d))));
    m_pendingX = unit(double(std::sin(float(std::asin(unit(x)) + d))));
    m_pending = true;
    m_lastPhase = phase;
}

void CSineOSC::syncPhase(double phase) {
    const float delta = float(phase - m_lastPhase);
    if (delta == 0.0f) {
        m_x = 0.0f;
        m_y = -1.0f;
    } else {
        const double d = kTwoPi * delta;
        m_x = float(unit(std::sin(d)));
        m_y = float(unit(std::sin(d - 1.5707963705062866)));
    }
    m_pendingX = m_x;
    m_pendingY = m_y;
    m_pending = false;
    // Zeroed so that a following setPhase applies its full value on top of the position set here.
    m_lastPhase = 0.0;
}

// Triangle.

CTriangleOSC::CTriangleOSC() { updateCoefficients(); }

void CTriangleOSC::updateCoefficients() {
    // A cycle travels 4 units, from 0 to 1 to -1 and back to 0. At 1 Hz and a rate of 100 the step
    // is 0.04, reaching the peak after 25 ticks.
    m_stepD = 4.0 * m_frequency / m_sampleRate;
    m_step = float(m_stepD);
}

float CTriangleOSC::tick() {
    if (m_pending) {
        m_value = m_pendingValue;
        m_direction = m_pendingDirection;
        m_pending = false;
    }
    m_value = reflect(m_value + m_direction * m_step, m_direction);
    return m_value;
}

double CTriangleOSC::tickDouble() {
    m_valueD = reflect(m_valueD + m_directionD * m_stepD, m_directionD);
    return m_valueD;
}

void CTriangleOSC::reset() {
    m_value = 0.0f;
    m_direction = 1.0f;
    m_valueD = 0.0;
    m_directionD = 1.0;
    m_pendingValue = 0.0f;
    m_pendingDirection = 1.0f;
    m_pending = false;
    m_lastPhase = 0.0;
}

void CTriangleOSC::setPhase(double phase) {
    m_phase = phase;
    const float delta = float(phase - m_lastPhase);
    if (delta == 0.0f) {
        if (!m_pending) {
            m_pendingValue = m_value;
            m_pendingDirection = m_direction;
        }
        return;
    }
    const float v = m_pending ? m_pendingValue : m_value;
    const float d = m_pending ? m_pendingDirection : m_direction;
    // Goes through the angle so that the direction comes out right as well: 0 rising plus a
    // quarter cycle lands on the peak, already marked as falling.
    trianglePosition(reduceAngle(triangleAngle(v, d) + kTwoPi * delta), m_pendingValue, m_pendingDirection);
    m_pending = true;
    m_lastPhase = phase;
}

void CTriangleOSC::syncPhase(double phase) {
    const float delta = float(phase - m_lastPhase);
    // Without a shift the direction is left as it was; it is rising here if reset ran first, as
    // startCycle does.
    if (delta == 0.0f)
        m_value = 0.0f;
    else
        trianglePosition(reduceAngle(kTwoPi * delta), m_value, m_direction);
    m_pendingValue = m_value;
    m_pendingDirection = m_direction;
    m_pending = false;
    m_lastPhase = 0.0;
}

// Saw.

CSawOSC::CSawOSC() { updateCoefficients(); }

void CSawOSC::updateCoefficients() {
    m_stepD = m_frequency / m_sampleRate;
    m_step = float(m_stepD);
}

float CSawOSC::tick() {
    float a = m_pending ? m_pendingAccumulator : m_accumulator;
    m_pending = false;
    a += m_step;
    // Exactly 1 is let through for one tick, giving -1, the lowest output; anything above wraps to
    // its fraction.
    if (a > 1.0f) a -= std::floor(a);
    m_accumulator = a;
    return 1.0f - 2.0f * a;
}

double CSawOSC::tickDouble() {
    double a = m_accumulatorD + m_stepD;
    if (a > 1.0) a -= std::floor(a);
    m_accumulatorD = a;
    return 2.0 * a - 1.0;
}

void CSawOSC::reset() {
    m_accumulator = 0.0f;
    m_accumulatorD = 0.0;
    m_pending = false;
    m_lastPhase = 0.0;
}

void CSawOSC::setPhase(double phase) {
    m_phase = phase;
    const float delta = float(phase - m_lastPhase);
    if (delta == 0.0f) {
        if (!m_pending) m_pendingAccumulator = m_accumulator;
        return;
    }
    m_pendingAccumulator = reduceCycles((m_pending ? m_pendingAccumulator : m_accumulator) + delta);
    m_pending = true;
    m_lastPhase = phase;
}

void CSawOSC::syncPhase(double phase) {
    m_accumulator = reduceCycles(float(phase - m_lastPhase));
    m_pending = false;
    m_lastPhase = 0.0;
}

// Two partials.

CDoubleSineBase::CDoubleSineBase() {
    m_first.setSampleRate(44100.0);
    m_second.setSampleRate(44100.0);
}

void CDoubleSineBase::setSampleRate(double rate) {
    m_first.setSampleRate(rate);
    m_second.setSampleRate(rate);
}

void CDoubleSineBase::updateCoefficients() {
    m_first.updateCoefficients();
    m_second.updateCoefficients();
}

void CDoubleSineBase::setFrequency(double hz) {
    m_first.setFrequency(hz);
    // The second partial runs at twice the frequency, so its phases are doubled too: a quarter
    // cycle of the first is half a cycle of the second.
    m_second.setFrequency(2.0 * hz);
}

void CDoubleSineBase::reset() {
    m_first.reset();
    m_second.reset();
}

void CDoubleSineBase::setPhase(double phase) {
    m_first.setPhase(phase);
    m_second.setPhase(2.0 * phase);
}

void CDoubleSineBase::syncPhase(double phase) {
    m_first.syncPhase(phase);
    m_second.syncPhase(2.0 * phase);
}

float CDoubleSineOSC::tick() { return (m_first.tick() + m_second.tick()) * 0.5f; }
double CDoubleSineOSC::tickDouble() { return (m_first.tickDouble() + m_second.tickDouble()) * 0.5; }

// Halving the sum keeps it within -1..1, and the absolute value folds it into 0..1.
float CDoubleAbsSineOSC::tick() { return std::fabs(m_first.tick() + m_second.tick()) * 0.5f; }
double CDoubleAbsSineOSC::tickDouble() { return std::fabs(m_first.tickDouble() + m_second.tickDouble()) * 0.5; }

// Random.

CRandomGeneratorBase::CRandomGeneratorBase(uint32_t state, uint32_t multiplier)
    : m_state(state), m_multiplier(multiplier) {}

// The accumulator reaches 1 four times per cycle, so a new random value is due each quarter cycle:
// at 1 Hz and a rate of 200, every 50 ticks.
void CRandomGeneratorBase::updateCoefficients() { m_step = float(4.0 * m_frequency / m_sampleRate); }

// Puts both random shapes on the same state and multiplier, whatever they were constructed with,
// so their draws repeat from here.
void CRandomGeneratorBase::reseed() {
    m_state = kSeedState;
    m_multiplier = kSeedMultiplier;
    m_accumulator = 0.0f;
}

// Answers true when a new value was drawn; otherwise value is left untouched, which CRandomSqrOsc
// relies on to hold its level. At most one value is drawn per tick, however large the step.
bool CRandomGeneratorBase::advance(float& value) {
    const float a = m_accumulator + m_step;
    if (!(a >= 1.0f)) {
        m_accumulator = a;
        return false;
    }
    m_accumulator = a - std::floor(a);
    const uint32_t r = m_state;
    m_state = r * m_multiplier + 1u;
    // Uses the state from before the update, and its upper half because the low bits of such a
    // generator repeat quickly. The remainder 0..31999 maps to -1..0.9999375.
    value = float(int32_t((r >> 16) % 32000u) - 16000) / 16000.0f;
    return true;
}

CRandomSqrOsc::CRandomSqrOsc() : CRandomGeneratorBase(0xCAC6701Fu, 0x2E687B5Bu) { updateCoefficients(); }

float CRandomSqrOsc::tick() {
    advance(m_held);
    return m_held;
}

// Restarts the timing but not the number sequence, so each cycle draws fresh values. The output
// stays at 1 until the first draw.
void CRandomSqrOsc::reset() {
    m_held = 1.0f;
    m_accumulator = 0.0f;
}

CRandomSqrTri::CRandomSqrTri() : CRandomGeneratorBase(kSeedState, kSeedMultiplier) { updateCoefficients(); }

float CRandomSqrTri::tick() {
    float value;
    if (advance(value)) {
        m_slope = value - m_target;
        m_target = value;
    }
    // Runs in a straight line from the old target to the new one as the accumulator goes from 0 to
    // 1. From 0.2 to 0.8 the slope is 0.6, and halfway the output is 0.5.
    return m_target - m_slope * (1.0f - m_accumulator);
}

void CRandomSqrTri::reset() {
    m_target = 0.0f;
    m_slope = 0.0f;
    m_accumulator = 0.0f;
}

void CRandomSqrTri::reseed() {
    CRandomGeneratorBase::reseed();
    m_slope = 0.0f;
}

// LFO.

LFO::LFO() : m_generator(std::make_unique<CSineOSC>()) {
    m_generator->setSampleRate(m_sampleRate);
    m_generator->setFrequency(m_frequency);
    updateSamplesPerCycle();
    m_generator->setPhase(m_phaseOffset);
}

LFO::~LFO() = default;

std::unique_ptr<GeneratorBase> LFO::makeGenerator(int32_t kind) {
    switch (kind) {
    case kTriangle: return std::make_unique<CTriangleOSC>();
    case kSaw: return std::make_unique<CSawOSC>();
    case kDoubleSine: return std::make_unique<CDoubleSineOSC>();
    case kDoubleAbsSine: return std::make_unique<CDoubleAbsSineOSC>();
    case kRandomSquare: return std::make_unique<CRandomSqrOsc>();
    case kRandomRamp: return std::make_unique<CRandomSqrTri>();
    default: return std::make_unique<CSineOSC>();
    }
}

void LFO::setShape(int32_t kind) {
    if (kind == m_kind) return;
    std::unique_ptr<GeneratorBase> generator = makeGenerator(kind);
    // Unknown kinds are recorded as kSine, matching the default case of makeGenerator.
    m_kind = kind >= kTriangle && kind <= kRandomRamp ? kind : kSine;
    // The rate goes in before the frequency because CSingleGenerator limits the frequency by its
    // current rate.
    generator->setSampleRate(m_sampleRate);
    generator->setFrequency(m_frequency);
    generator->setPhase(m_phaseOffset);
    updateSamplesPerCycle();
    m_generator = std::move(generator);
}

void LFO::setFrequency(double hz) {
    m_frequency = hz;
    m_generator->setFrequency(hz);
    updateSamplesPerCycle();
}

// m_samplesPerCycle is not refreshed here; it keeps the old rate's count until setFrequency, a
// change of shape or the next startCycle.
void LFO::setSampleRate(double rate) {
    m_sampleRate = rate;
    m_generator->setSampleRate(rate);
}

void LFO::setPhaseOffset(float phase) {
    m_phaseOffset = phase;
    m_generator->setPhase(phase);
}

void LFO::reseed() { m_generator->reseed(); }

void LFO::updateSamplesPerCycle() {
    const double samples = m_sampleRate / m_frequency;
    // Zero frequency at a positive rate gives infinity, which is held at INT32_MAX because
    // converting it would be undefined. Negative and NaN results become 0.
    m_samplesPerCycle = !(samples > 0.0) ? 0 : samples >= double(INT32_MAX) ? INT32_MAX : int32_t(samples);
}

// Modes come in three groups of eight over the same divisors, given in beats per cycle. At tempo
// 120, mode 4 gives 0.5 Hz, mode 12 gives 0.75 and mode 20 about 0.333. kSyncModeCount must not
// exceed 24, or the last group would read past the table.
double LFO::syncedFrequency(int32_t mode, double tempo, double free) {
    static constexpr double kDivisors[8] = {16.0, 12.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25};
    const double beats = tempo / 60.0;
    if (mode >= 1 && mode <= 8) return beats / kDivisors[mode - 1];
    if (mode >= 9 && mode <= 16) return float(beats / kDivisors[mode - 9]) * 1.5f;
    if (mode >= 17 && mode <= kSyncModeCount) return float(beats / kDivisors[mode - 17]) * 0.6666667f;
    return free;
}

void LFO::startCycle() {
    m_frequency = syncedFrequency(m_syncMode, m_tempo, m_frequency);
    m_generator->setFrequency(m_frequency);
    updateSamplesPerCycle();
    // This order matters: reset clears the remembered phase, syncPhase places the start, and
    // setPhase then adds the whole offset to it. Were setPhase called first, syncPhase would
    // discard its pending shift.
    m_generator->reset();
    m_generator->syncPhase(m_startPhase);
    m_generator->setPhase(m_phaseOffset);
    // The start phase serves one cycle; later ones begin at 0 plus the offset.
    m_startPhase = 0.0;
    m_countdown = m_samplesPerCycle;
}

float LFO::tick() {
    // A cycle shorter than one sample restarts at every tick.
    if (m_countdown <= 0) startCycle();
    --m_countdown;
    return m_generator->tick();
}

// With a sync mode set, cycles are counted and restarted as in tick. Otherwise the generator runs
// freely and m_countdown is left alone.
template <class T, class Tick>
void LFO::fill(T* out, int32_t count, Tick next) {
    const bool synced = m_syncMode >= 1 && m_syncMode <= kSyncModeCount;
    for (int32_t i = 0; i < count; ++i) {
        if (synced) {
            if (m_countdown <= 0) startCycle();
            --m_countdown;
        }
        out[i] = next();
    }
}

void LFO::fillBuffer(float* out, int32_t count) {
    fill(out, count, [this] { return m_generator->tick(); });
}

void LFO::fillBufferDouble(double* out, int32_t count) {
    fill(out, count, [this] { return m_generator->tickDouble(); });
}

}  // namespace DSP::Generators
