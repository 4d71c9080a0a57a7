// The step gate: a pattern of steps in two lanes turned into a smoothed gain
// per channel, following a clock of steps at a musical speed.
//
// Settings and steps are written by other threads (parameters, the pattern
// display, chunk loads) while the audio thread runs; they are relaxed atomics
// and a block may meet a half-written step. The play state (step, phase,
// gains, shuffle delays) belongs to the thread that processes.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"

namespace Chopstep {

// Rows of the speed table; the step length as a fraction of a 4-beat bar.
enum SpeedIndex : int32_t {
    kSpeed1_128 = 0,
    kSpeed1_64,
    kSpeed1_32,
    kSpeed1_16,
    kSpeed1_8,
    kSpeed1_4,
    kSpeed1_2,
    kSpeed1_1,
    kSpeed1_128T,
    kSpeed1_64T,
    kSpeed1_32T,
    kSpeed1_16T,
    kSpeed1_8T,
    kSpeed1_4T,
    kSpeed1_2T,
    kSpeed1_1T,
    kSpeed1_128D,
    kSpeed1_64D,
    kSpeed1_32D,
    kSpeed1_16D,
    kSpeed1_8D,
    kSpeed1_4D,
    kSpeed1_2D,
    kSpeed1_1D,
    kSpeedCount
};

enum GateLane : int32_t { kLane1 = 0, kLane2 = 1, kLaneCount = 2 };
enum GateMode : int32_t { kModeMono = 0, kModeStereo = 1 };

constexpr int32_t kMaxSteps = 128;

// The speed's name ("1/32", "1/16T", "1/8D"); "" outside the table.
const char* speedName(int32_t index);
// The step length as a fraction of a bar; the row 0 value outside the table.
double speedFraction(int32_t index);
// Steps that shuffle delays: 2, 6, 10, ... at "1/32", the odd ones at "1/16".
bool isShuffledStep(int32_t step, int32_t speedIndex);
// The row whose name equals the text ignoring case; row 0 when none does.
int32_t speedIndexFromName(const char* text);

struct GateStep {
    uint8_t on = 1;
    float level = 1.0f;
    float spare = 1.0f;       // carried and stored, never read by the gain
    uint32_t link = 0;        // tied to the next step
    float chainLevel = 1.0f;  // the gain inside a linked run

    bool operator==(const GateStep&) const = default;
};

// A step as the lanes hold it: each field a word of its own.
class SharedGateStep {
public:
    GateStep load() const { return {on, level, spare, link, chainLevel}; }
    void store(const GateStep& s) {
        on = s.on;
        level = s.level;
        spare = s.spare;
        link = s.link;
        chainLevel = s.chainLevel;
    }

    Relaxed<uint8_t> on{1};
    Relaxed<float> level{1.0f};
    Relaxed<float> spare{1.0f};
    Relaxed<uint32_t> link{0};
    Relaxed<float> chainLevel{1.0f};
};

class CGateEngine {
public:
    CGateEngine();
    CGateEngine(const CGateEngine&) = delete;
    CGateEngine& operator=(const CGateEngine&) = delete;

    // Gates both buffers in place.
    void process(float* left, float* right, int32_t frames);
    // The same from the inputs into the outputs, which may be the inputs.
    void process(const float* inL, const float* inR, float* left, float* right, int32_t frames);
    // Step and phase from a position in samples (not finite: 0); true when the
    // located step is a shuffled one.
    bool locate(double position, bool reprime);
    // Gains of the current step and phase, then back to step 0 with no restart pending.
    void primeLevels();
    void setRunning(bool on);
    void setRestartDelay(int32_t samples);
    void setSampleRate(float rate);
    void setSpeed(int32_t index);
    void setContour(float value);
    void updateGate(float value);
    void setShuffle(float value);
    void updateTiming();
    void resetSteps();
    // Mono: lane 1 copied over lane 2.
    void mirrorLanes();

    float getPlayPosition(bool& active, int32_t& step, float& phaseOut) const;
    double getStepLength() const { return stepLength; }

    GateStep getStep(int32_t lane, int32_t index) const { return lanes[lane][index].load(); }
    void setStep(int32_t lane, int32_t index, const GateStep& step) { lanes[lane][index].store(step); }
    // Levels of both lanes at the current step and phase with the current delays.
    void currentLevels(float& left, float& right) const;

    // Settings, written by any thread.
    Relaxed<bool> running{false};
    Relaxed<float> sampleRate{44100.0f};
    Relaxed<float> tempo{120.0f};
    Relaxed<float> mix{1.0f};
    Relaxed<float> contour{0.0f};
    Relaxed<float> width{1.0f};
    Relaxed<float> gateLength{1.0f};
    Relaxed<float> gate{1.0f};
    Relaxed<float> decay{0.0f};
    Relaxed<float> shuffle{0.0f};
    Relaxed<float> shuffleDelay{0.0f};
    Relaxed<int32_t> stepCount{32};
    Relaxed<int32_t> mode{kModeMono};
    Relaxed<int32_t> speedIndex{kSpeed1_64};
    SharedGateStep lanes[kLaneCount][kMaxSteps];

    // Play state, the processing thread's.
    int32_t restartCountdown = -1;
    int32_t currentStep = 0;
    double phase = 0.0;
    float gainL = 0.0f;
    float gainR = 0.0f;
    float shuffleDelayL = 0.0f;
    float shuffleDelayR = 0.0f;
    float meterL = 0.0f;
    float meterR = 0.0f;
    bool started = false;
    float lastGainL = 0.0f;
    float lastGainR = 0.0f;

    // Derived from the settings, written with them; a block derives its own.
    Relaxed<double> phaseIncrement{0.0};
    Relaxed<float> contourCoefficient{0.0f};
    Relaxed<float> invGateLength{1.0f};
    Relaxed<float> releaseCoefficient{0.03f};
    Relaxed<double> rampFraction{0.0};
    Relaxed<float> rateFactor{1.0f};
    Relaxed<double> stepLength{1.0};
    Relaxed<float> attackCoefficient{0.3f};

private:
    // The settings one block works with, read once.
    struct Settings {
        int32_t count;
        bool stereo;
        int32_t speed;
        float mix, width, decay, invGate, shuffleDelay, smoothing, attack, release;
        double length, increment, ramp;
    };
    // What a step's level needs of its lane, taken once per step.
    struct StepShape {
        enum Kind : uint8_t {
            kSilent,      // off
            kOpen,        // tied into a sounding step: the run's level throughout
            kClosing,     // tied into a silent step: closed after the open part, unshaped
            kShaped,      // closed after the open part, its end shaped
            kShapedOpen,  // the pattern's last step tied into step 0: shaped, never closed
        };
        Kind kind;
        float delay;
        double scale;  // from the phase after the delay to the position in the open part
        float level;
        float target;  // of the 5 ms ramp
    };
    Settings settings() const;
    StepShape shapeOf(const Settings& s, int32_t lane, int32_t step, float delay) const;
    static float levelOf(const Settings& s, const StepShape& shape, double at);
    float stepLevel(const Settings& s, int32_t lane, int32_t step, double at, float delay) const;
    void levelsAt(const Settings& s, int32_t step, double at, float& left, float& right) const;
    // The delays on entering step q, from the entries of step `from` of each lane.
    void enterStep(const Settings& s, int32_t q, int32_t from);
    // Timing, coefficients, gate length and shuffle delay from the settings they follow.
    void storeDerived();
};

// The module's engine for a pattern display made without an effect.
CGateEngine& staticGateEngine();

}  // namespace Chopstep
