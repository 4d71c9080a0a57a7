/*
 * Produces low-frequency modulation values from a phase counted in cycles. setShape picks a wave
 * function and its start offset; tick evaluates that function on the current LFOWaveState and then
 * advances the phase by the increment derived from frequency and sample rate. Smooth shapes read
 * tables built once, while random ones draw from a generator state shared by all oscillators.
 * syncToPosition ties the phase to a sample position, and it is there that the phase and shape
 * offsets enter the running phase.
 */
#include "effects/shared/ClibFXLFO.h"

#include <atomic>
#include <cmath>

namespace libFX {

namespace {

constexpr int kTableCount = 11;
// The mask wraps an index correctly only if kTableSize is a power of two.
constexpr int kMask = ClibFXLFO::kTableSize - 1;

struct WaveTables {
    float t[kTableCount][ClibFXLFO::kTableSize];

    WaveTables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < ClibFXLFO::kTableSize; ++i) {
            const double a = i / double(ClibFXLFO::kTableSize);
            const double b = 1.0 - a;
            t[0][i] = float(std::sin(2.0 * pi * a));
            t[1][i] = float((std::sin(2.0 * pi * a) + 1.0) / 2.0);
            // Tables 2 to 5 bend a ramp with 11a / (10a + 1), which runs from 0 to 1 with a steep
            // start: a = 0.1 gives 1.1 / 2 = 0.55. Feeding it b, subtracting it from 1, or both
            // give the other three.
            t[2][i] = float(2.0 * (11.0 * a / (10.0 * a + 1.0)) - 1.0);
            t[3][i] = float(2.0 * (1.0 - 11.0 * b / (10.0 * b + 1.0)) - 1.0);
            t[4][i] = float(2.0 * (11.0 * b / (10.0 * b + 1.0)) - 1.0);
            t[5][i] = float(2.0 * (1.0 - 11.0 * a / (10.0 * a + 1.0)) - 1.0);
            double h = 2.5 * (2.0 * std::fabs(2.0 * a - 1.0) - 1.0);
            h = h < -1.0 ? -1.0 : (h > 1.0 ? 1.0 : h);
            // The curve is applied to the magnitude and the sign put back, so both halves match:
            // 0.1 gives 2.1 / 3 = 0.7.
            t[6][i] = float(h > 0.0 ? 21.0 * h / (20.0 * h + 1.0) : -(21.0 * -h / (20.0 * -h + 1.0)));
            const double narrow = std::exp(-0.5 * std::pow((0.5 - a) / 0.035, 2.0));
            const double wide = std::exp(-0.5 * std::pow((0.5 - a) / 0.15, 2.0));
            t[7][i] = float(narrow);
            t[8][i] = float(2.0 * narrow - 1.0);
            t[9][i] = float(wide);
            t[10][i] = float(2.0 * wide - 1.0);
        }
    }
};

const WaveTables& tables() {
    static const WaveTables built;
    return built;
}
// Built when the module loads, before any LFO runs on the audio thread.
const bool kTablesBuilt = (tables(), true);

std::atomic<uint32_t> g_randomState{1};

inline float frac(float x) { return x - std::floor(x); }
inline float read(int table, float phase) {
    // The lower table entry is taken without interpolation. For a tiny negative phase frac can
    // round to 1, and the mask then brings the index back to 0.
    return tables().t[table][int(frac(phase) * ClibFXLFO::kTableSize) & kMask];
}
inline float hold(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

float triU(LFOWaveState* s) { return std::fabs(2.0f * s->phase - 1.0f); }
float tri(LFOWaveState* s) { return 2.0f * std::fabs(2.0f * s->phase - 1.0f) - 1.0f; }
float sineU(LFOWaveState* s) { return read(1, s->phase); }
float sine(LFOWaveState* s) { return read(0, s->phase); }
float dblSine(LFOWaveState* s) { return (read(0, s->phase) + read(0, 2.0f * s->phase)) / 2.0f; }
float absDblSine(LFOWaveState* s) {
    const float v = read(0, s->phase);
    return v >= 0.0f ? v : -0.5f * v;
}
float rampUpU(LFOWaveState* s) { return frac(s->phase); }
float rampUp(LFOWaveState* s) { return 2.0f * frac(s->phase) - 1.0f; }
float rampUpPlus(LFOWaveState* s) { return read(2, s->phase); }
float rampUpMinus(LFOWaveState* s) { return read(3, s->phase); }
float rampDownU(LFOWaveState* s) { return 1.0f - frac(s->phase); }
float rampDown(LFOWaveState* s) { return 1.0f - 2.0f * frac(s->phase); }
float rampDownPlus(LFOWaveState* s) { return read(4, s->phase); }
float rampDownMinus(LFOWaveState* s) { return read(5, s->phase); }
float squareU(LFOWaveState* s) { return s->phase >= 0.5f ? 1.0f : 0.0f; }
float square(LFOWaveState* s) { return s->phase >= 0.5f ? 1.0f : -1.0f; }
float squareSoft(LFOWaveState* s) { return hold(7.0f * (2.0f * std::fabs(2.0f * s->phase - 1.0f) - 1.0f)); }
float squareRound(LFOWaveState* s) { return read(6, s->phase); }
float peakU(LFOWaveState* s) { return read(7, s->phase); }
float peak(LFOWaveState* s) { return read(8, s->phase); }
float peakSoftU(LFOWaveState* s) { return read(9, s->phase); }
float peakSoft(LFOWaveState* s) { return read(10, s->phase); }
float randomSquareU(LFOWaveState* s) {
    // This holds only near the start of a cycle; the number drawn is kept in the state and
    // repeated afterwards. Draws run from 0 to 15999/16000.
    if (s->phase <= s->increment) s->randomValue = float(lfoRandom() % 16000) / 16000.0f;
    return s->randomValue;
}
float randomSquare(LFOWaveState* s) {
    if (s->phase <= s->increment) s->randomValue = float((lfoRandom() % 16000) - 8000) / 8000.0f;
    return s->randomValue;
}
float randomTri(LFOWaveState* s) { return s->randomDelta * s->phase + s->randomValue; }

struct ShapeEntry {
    const char* name;
    LFOWaveFunction function;
    float offset;
};

// The shape number is the index, so the order must match the shape constants. Offsets choose where
// position 0 falls: at 0.75 Tri is at 0 and rising, at 0.5 Square begins its high half.
constexpr ShapeEntry kShapes[kLFOShapeCount] = {
    {"Tri U", triU, 0.75f},
    {"Tri", tri, 0.75f},
    {"Sine U", sineU, 0.0f},
    {"Sine", sine, 0.0f},
    {"Dbl Sine", dblSine, 0.0f},
    {"Abs Dbl Sine", absDblSine, 0.0f},
    {"Rmp Up U", rampUpU, 0.0f},
    {"Rmp Up", rampUp, 0.0f},
    {"Rmp Up+", rampUpPlus, 0.0f},
    {"Rmp Up-", rampUpMinus, 0.0f},
    {"Rmp Dwn U", rampDownU, 0.0f},
    {"Rmp Dwn", rampDown, 0.0f},
    {"Rmp Dwn+", rampDownPlus, 0.0f},
    {"Rmp Dwn-", rampDownMinus, 0.0f},
    {"Sqr U", squareU, 0.5f},
    {"Square", square, 0.5f},
    {"Sqr Soft", squareSoft, 0.75f},
    {"Sqr Round", squareRound, 0.75f},
    {"Peak U", peakU, 0.0f},
    {"Peak", peak, 0.0f},
    {"Peak Soft U", peakSoftU, 0.0f},
    {"Peak Soft", peakSoft, 0.0f},
    {"Rnd Sqr U", randomSquareU, 0.0f},
    {"Rnd Sqr", randomSquare, 0.0f},
    {"Rnd Tri U", randomTri, 0.0f},
    {"Rnd Tri", randomTri, 0.0f},
};

}  // namespace

const char* lfoShapeName(int shape) { return shape >= 0 && shape < kLFOShapeCount ? kShapes[shape].name : ""; }

int32_t lfoRandom() {
    uint32_t state = g_randomState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // On failure compare_exchange_weak reloads state, so concurrent callers each take their
        // own step. From state 1 the next is 1103527590, whose bits 16 to 30 give 16838.
        next = state * 1103515245u + 12345u;
    } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return int32_t((next >> 16) & 0x7FFF);
}

void seedLfoRandom(uint32_t seed) { g_randomState.store(seed, std::memory_order_relaxed); }

const float* lfoTable(int table) { return table >= 0 && table < kTableCount ? tables().t[table] : nullptr; }

ClibFXLFO::ClibFXLFO() : m_waveFunction(kShapes[kLFOSine].function), m_waveState(&m_ownState) { updateIncrement(); }

void ClibFXLFO::setWaveFunction(LFOWaveFunction function) {
    if (function) m_waveFunction = function;
}

void ClibFXLFO::setWaveState(LFOWaveState* state) {
    // The running state overwrites the one passed in, so the wave goes on without a jump. The
    // pointer is kept, so the state must stay valid while in use.
    if (!state || state == m_waveState) return;
    *state = *m_waveState;
    m_waveState = state;
}

float ClibFXLFO::tick(int samples) {
    LFOWaveState* s = m_waveState;
    const float v = m_waveFunction(s);
    s->phase += float(samples) * s->increment;
    if (s->phase >= 1.0f) {
        s->phase = std::fmod(s->phase, 1.0f);
        // The test relies on the random shapes coming after kLFOPeakSoft. The ramp's end becomes
        // the next start and the slope aims at a fresh number: from 0.25 with delta 0.5 the start
        // becomes 0.75, and a draw of 0.25 sets delta to -0.5.
        if (m_shape > kLFOPeakSoft) {
            s->randomValue += s->randomDelta;
            s->randomDelta = float(lfoRandom() % 16000) / 16000.0f - s->randomValue;
        }
    }
    // A negative count or an endless sum must still leave a phase the tables can read.
    if (!(s->phase >= 0.0f && s->phase < 1.0f)) s->phase = std::isfinite(s->phase) ? frac(s->phase) : 0.0f;
    return v;
}

void ClibFXLFO::updateIncrement() { m_waveState->increment = float(m_frequency / m_sampleRate); }

void ClibFXLFO::setSampleRate(float hz) {
    if (!(hz > 0.0f)) hz = 1.0f;
    if (hz == m_sampleRate) return;
    m_sampleRate = hz;
    updateIncrement();
}

void ClibFXLFO::setFrequency(double hz) {
    // The negated test also catches NaN; a positive frequency keeps the later divisions by it
    // defined.
    if (!(hz > 0.0)) hz = 1.0;
    if (hz == m_frequency) return;
    m_frequency = hz;
    updateIncrement();
}

void ClibFXLFO::setPhaseOffset(float cycles) {
    // The running phase stays put; the offset counts from the next syncToPosition or
    // samplesToCycleEnd.
    m_phaseOffset = std::isfinite(cycles) ? cycles : 0.0f;
    updateIncrement();
}

void ClibFXLFO::setShape(int shape) {
    if (shape < 0 || shape >= kLFOShapeCount) return;
    m_shapeOffset = kShapes[shape].offset;
    setWaveFunction(kShapes[shape].function);
    m_shape = shape;
}

int ClibFXLFO::samplesToCycleEnd(double samplePosition) const {
    const double c = double(m_sampleRate) / m_frequency;
    // Below one sample a cycle int(c) would be 0 and the modulo undefined; above 2147483647 the
    // conversion to int would overflow.
    if (!(c >= 1.0) || !std::isfinite(c) || c > 2147483647.0) return 1;
    const double phase = samplePosition / c + double(m_phaseOffset) + double(m_shapeOffset);
    if (!std::isfinite(phase)) return 1;
    double f = phase - std::trunc(phase);
    if (f < 0.0) f += 1.0;
    // At the start of a cycle the modulo gives 0, not a whole cycle. At 44100 Hz and 2 Hz c is
    // 22050; position 0 with offsets totalling 0.75 leaves a quarter, int(5512.5) = 5512.
    return int(c - f * c) % int(c);
}

void ClibFXLFO::syncToPosition(double samplePosition) {
    LFOWaveState* s = m_waveState;
    if (!(m_frequency > 0.0)) {
        s->phase = 0.0f;
        return;
    }
    const double x = m_phaseOffset + m_shapeOffset + samplePosition / (m_sampleRate / m_frequency);
    if (!std::isfinite(x)) {
        s->phase = 0.0f;
        return;
    }
    // trunc rounds towards 0, so a negative sum leaves a negative remainder, which the next step
    // lifts: -0.25 becomes 0.75.
    double p = x - std::trunc(x);
    if (p < 0.0) p += 1.0;
    s->phase = float(p);
    // A fraction just below 1 may round up to 1 in single precision.
    if (s->phase >= 1.0f) s->phase = 0.0f;
}

}  // namespace libFX
