/*
 * Turns a two-lane step pattern into a gain for each sample and applies it to stereo audio.
 * process takes one snapshot of the settings, has shapeOf reduce the current step to a small
 * shape, and lets levelOf evaluate that shape at the running phase; width, smoothing and mix then
 * act on the result. Position lives in currentStep and phase, which process advances and locate
 * sets from a sample position. enterStep must run before shapes are taken for a new step, because
 * it sets the shuffle delays they contain.
 */
#include "effects/chopstep/CGateEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <strings.h>

namespace Chopstep {

namespace {

struct SpeedRow {
    const char* name;
    double fraction;
};

// Fractions of a four-beat bar. A T row is two thirds of the plain value (1/8T is 1/12) and a D
// row one and a half times it (1/8D is 3/16). speedIndex is a row number, so moving rows changes
// what an index means.
const SpeedRow kSpeeds[kSpeedCount] = {
    {"1/128", 1.0 / 128}, {"1/64", 1.0 / 64},    {"1/32", 1.0 / 32},   {"1/16", 1.0 / 16},    {"1/8", 1.0 / 8},
    {"1/4", 1.0 / 4},     {"1/2", 1.0 / 2},      {"1/1", 1.0},         {"1/128T", 1.0 / 192}, {"1/64T", 1.0 / 96},
    {"1/32T", 1.0 / 48},  {"1/16T", 1.0 / 24},   {"1/8T", 1.0 / 12},   {"1/4T", 1.0 / 6},     {"1/2T", 1.0 / 3},
    {"1/1T", 2.0 / 3},    {"1/128D", 3.0 / 256}, {"1/64D", 3.0 / 128}, {"1/32D", 3.0 / 64},   {"1/16D", 3.0 / 32},
    {"1/8D", 3.0 / 16},   {"1/4D", 3.0 / 8},     {"1/2D", 3.0 / 4},    {"1/1D", 3.0 / 2},
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// What the rate, tempo, speed, contour, gate and shuffle give.
struct Derived {
    double length, increment, ramp;
    float factor, attack, release, smoothing, gateLength, invGate, shuffleDelay;
};

Derived derive(float rate, float bpm, int32_t speed, float contour, float gate, float shuffle) {
    Derived d;
    // Samples in four beats: at 120 bpm and 48000 Hz this is 96000, so a 1/16 step lasts 6000
    // samples.
    const double bar = 60.0 / double(bpm) * 4.0 * double(rate);
    d.length = speedFraction(speed) * bar;
    // A zero length would make the two divisions below infinite, so it becomes one sample.
    if (d.length == 0.0) d.length = 1.0;
    d.increment = 1.0 / d.length;
    // Five milliseconds as a share of the step: 240 of 6000 samples is 0.04.
    d.ramp = 0.005 * double(rate) / d.length;
    d.factor = 44100.0f / rate;
    // The attack never falls below 0.3 and the release never below 0.03. The factor only raises
    // them at low rates: at 22050 Hz it is 2, which lifts the release to 0.06 and leaves the
    // attack at 0.3.
    d.attack = 0.1f * d.factor <= 0.3f ? 0.3f : std::min(1.0f, 0.1f * d.factor);
    d.release = 0.03f * d.factor <= 0.03f ? 0.03f : std::min(1.0f, 0.03f * d.factor);
    // Contour 1 gives c2 = 1, so at 44100 Hz the gain jumps straight to its target; contour 0
    // gives 0.0005, a slow glide. The fourth power keeps most of the range near the slow end.
    const float u = 1.0f - contour;
    const float c1 = 1.0f - u * 11.0f / (10.0f * u + 1.0f);
    const float c2 = c1 * c1 * c1 * c1 * 0.9995f + 0.0005f;
    d.smoothing = std::min(1.0f, c2 * d.factor);
    // Gate 0 still leaves half the step open and gate 1 all of it, so invGate runs from 2 down to
    // 1.
    d.gateLength = 1.0f - (1.0f - gate) * 0.5f;
    d.invGate = 1.0f / d.gateLength;
    d.shuffleDelay = 0.75f * shuffle;
    return d;
}

}  // namespace

const char* speedName(int32_t index) { return index >= 0 && index < kSpeedCount ? kSpeeds[index].name : ""; }

// An index outside the table falls back to row 0 here, whereas speedName answers with an empty
// string.
double speedFraction(int32_t index) { return kSpeeds[index >= 0 && index < kSpeedCount ? index : 0].fraction; }

bool isShuffledStep(int32_t step, int32_t speedIndex) {
    // At 1/32 these are steps 2, 6, 10 and so on; at 1/16 they are the odd steps. Other speeds
    // have no shuffle.
    if (speedIndex == kSpeed1_32) return step % 4 == 2;
    if (speedIndex == kSpeed1_16) return step % 2 == 1;
    return false;
}

// Case is ignored, so "1/8t" matches. Null and unknown text give 0, which cannot be told apart
// from a real match on the first row.
int32_t speedIndexFromName(const char* text) {
    if (!text) return 0;
    for (int32_t i = 0; i < kSpeedCount; ++i)
        if (strcasecmp(text, kSpeeds[i].name) == 0) return i;
    return 0;
}

CGateEngine::CGateEngine() {
    storeDerived();
    resetSteps();
    primeLevels();
}

CGateEngine::Settings CGateEngine::settings() const {
    // Taken from the primary settings, so that a block never meets what a
    // setter on another thread has half derived.
    const Derived d = derive(sampleRate, tempo, speedIndex, contour, gate, shuffle);
    Settings s;
    // Holding the count within 1 and kMaxSteps keeps the modulo operations from dividing by zero
    // and the step index inside the lanes.
    s.count = std::clamp<int32_t>(stepCount, 1, kMaxSteps);
    s.stereo = mode != kModeMono;
    s.speed = speedIndex;
    s.mix = mix;
    s.width = width;
    s.decay = decay;
    s.invGate = d.invGate;
    s.shuffleDelay = d.shuffleDelay;
    s.smoothing = d.smoothing;
    s.attack = d.attack;
    s.release = d.release;
    s.length = d.length;
    s.increment = d.increment;
    s.ramp = d.ramp;
    return s;
}

CGateEngine::StepShape CGateEngine::shapeOf(const Settings& s, int32_t lane, int32_t step, float delay) const {
    const SharedGateStep* entries = lanes[lane];
    const SharedGateStep& e = entries[step];
    // The scale makes step time reach 1 where the gate ends. With invGate 2 and a delay of 0.375
    // it is 3.2, so the gate closes at 0.375 + 0.3125 = 0.6875 of the step.
    StepShape shape{StepShape::kSilent, delay, double(s.invGate) / (1.0 - double(delay)), 0.0f, 0.0f};
    if (!e.on) return shape;
    const int32_t next = (step + 1) % s.count;
    const bool last = step >= s.count - 1;
    const bool nextOn = entries[next].on;
    // Only a full gate leading into a sounding step aims at that step's level; otherwise the
    // closing ramp ends in silence.
    shape.target = s.invGate == 1.0f && nextOn ? float(entries[next].level) : 0.0f;
    if (e.link && nextOn) {
        // A tie into a sounding step stays open; only the pattern's last step closes.
        shape.level = e.chainLevel;
        shape.kind = last ? StepShape::kShapedOpen : StepShape::kOpen;
        return shape;
    }
    const int32_t previous = step > 0 ? (step - 1) % s.count : 0;
    shape.level = entries[previous].link ? float(e.chainLevel) : float(e.level);
    // A link that leads into a silent step holds its level flat up to the gate's end; a step
    // without a link gets the decay or the ramp.
    shape.kind = e.link && !last ? StepShape::kClosing : StepShape::kShaped;
    return shape;
}

// Inlined: it runs twice a sample.
__attribute__((always_inline)) inline float CGateEngine::levelOf(const Settings& s, const StepShape& shape, double at) {
    if (shape.kind == StepShape::kSilent || at < double(shape.delay)) return 0.0f;
    if (shape.kind == StepShape::kOpen) return shape.level;
    const double t = std::max(0.0, at - double(shape.delay)) * shape.scale;
    // Past the gate's end the step is silent, except for kShapedOpen, which runs on to the end
    // value of its decay or ramp.
    if (t > 1.0 && shape.kind != StepShape::kShapedOpen) return 0.0f;
    if (shape.kind == StepShape::kClosing) return shape.level;
    float level = shape.level;
    if (s.decay > 0.0f) {
        // Decay is the share of the gate spent falling, along a square curve. With decay 0.25 the
        // fall starts at t = 0.75; at 0.875 k is 0.5 and a quarter of the level is left. This
        // returns before the ramp, so target plays no part.
        const float a = 1.0f - s.decay;
        const float k = clamp01(1.0f - (float(t) - a) / (1.0f - a));
        return level * k * k;
    }
    // Without decay, the last part of the gate glides to target. With a ramp of 0.04 it starts at
    // 0.96, and at 0.98 a level of 1 aiming at 0 has reached 0.5.
    const double r = 1.0 - s.ramp;
    if (t >= r) {
        const float span = 1.0f - float(r);
        const float k = span > 0.0f ? clamp01(1.0f - (float(t) - float(r)) / span) : 0.0f;
        level = level - (level - shape.target) * (1.0f - k);
    }
    return level;
}

float CGateEngine::stepLevel(const Settings& s, int32_t lane, int32_t step, double at, float delay) const {
    return levelOf(s, shapeOf(s, lane, step, delay), at);
}

void CGateEngine::levelsAt(const Settings& s, int32_t step, double at, float& left, float& right) const {
    left = stepLevel(s, kLane1, step, at, shuffleDelayL);
    right = s.stereo ? stepLevel(s, kLane2, step, at, shuffleDelayR) : left;
}

void CGateEngine::currentLevels(float& left, float& right) const {
    levelsAt(settings(), currentStep, phase, left, right);
}

void CGateEngine::enterStep(const Settings& s, int32_t q, int32_t from) {
    if (!isShuffledStep(q, s.speed)) {
        shuffleDelayL = shuffleDelayR = 0.0f;
        return;
    }
    auto delay = [&](int32_t lane) {
        const SharedGateStep& o = lanes[lane][from];
        // A sounding, linked step before this one cancels the delay, since the gap would break the
        // tie.
        return o.on && o.link ? 0.0f : s.shuffleDelay;
    };
    shuffleDelayL = delay(kLane1);
    shuffleDelayR = delay(kLane2);
    if (s.speed == kSpeed1_16) {
        // Halving matches the two speeds in time: at full shuffle, 0.375 of a 1/16 step lasts as
        // long as 0.75 of a 1/32 step.
        shuffleDelayL *= 0.5f;
        shuffleDelayR *= 0.5f;
    }
}

// Working in place is possible because each output sample needs only the input sample of the same
// channel and index.
void CGateEngine::process(float* left, float* right, int32_t frames) { process(left, right, left, right, frames); }

void CGateEngine::process(const float* inL, const float* inR, float* left, float* right, int32_t frames) {
    if (!inL || !inR || !left || !right) return;
    // Setting changes made during a block are heard from the next one; step edits can enter
    // earlier, whenever the shapes are taken again.
    const Settings s = settings();
    // The steps' shapes are taken again at every step, restart and block.
    StepShape shapeL{}, shapeR{};
    auto takeShapes = [&] {
        shapeL = shapeOf(s, kLane1, currentStep, shuffleDelayL);
        if (s.stereo) shapeR = shapeOf(s, kLane2, currentStep, shuffleDelayR);
    };
    if (started) takeShapes();
    for (int32_t i = 0; i < frames;) {
        if (!started || restartCountdown >= 0) {
            if (restartCountdown != 0) {
                // A count of n lets n samples pass before the restart. A negative count just keeps
                // falling and never starts the engine; the test stops it from overflowing at
                // INT32_MIN.
                if (restartCountdown > INT32_MIN) --restartCountdown;
            } else {
                restartCountdown = -1;
                currentStep = 0;
                phase = 0.0;
                // The delays are cleared before levelsAt reads them. Gains and meters then jump to
                // the first step's level without smoothing.
                shuffleDelayL = shuffleDelayR = 0.0f;
                levelsAt(s, 0, 0.0, gainL, gainR);
                meterL = gainL;
                meterR = gainR;
                started = true;
                takeShapes();
            }
            if (!started) {
                left[i] = inL[i];
                right[i] = inR[i];
                ++i;
                continue;
            }
        }
        // Up to the end, or one sample while a restart is pending; the gains and
        // the phase in locals, which the outputs cannot alias.
        const int32_t end = restartCountdown >= 0 ? i + 1 : frames;
        float gL = gainL, gR = gainR, mL = meterL, mR = meterR;
        double at = phase;
        for (; i < end; ++i) {
            const float lL = levelOf(s, shapeL, at);
            const float lR = s.stereo ? levelOf(s, shapeR, at) : lL;
            const float m = std::max(lL, lR);
            // Width 1 leaves each side its own level and width 0 gives both the louder one. For
            // levels 0.8 and 0.2 at width 0.5, the right side becomes 0.5.
            const float tL = lL + (m - lL) * (1.0f - s.width);
            const float tR = lR + (m - lR) * (1.0f - s.width);
            // The tiny constant keeps the feedback from sinking into denormal floats, which many
            // processors handle slowly.
            gL = gL + 1e-19f + (tL - gL) * s.smoothing;
            gR = gR + 1e-19f + (tR - gR) * s.smoothing;
            mL = mL + 1e-19f + (gL - mL) * (gL > mL ? s.attack : s.release);
            mR = mR + 1e-19f + (gR - mR) * (gR > mR ? s.attack : s.release);
            // Mix blends the gain toward 1: a gain of 0.5 at mix 0.5 multiplies the input by 0.75,
            // and at mix 0 the input passes unchanged.
            left[i] = inL[i] * ((gL - 1.0f) * s.mix + 1.0f);
            right[i] = inR[i] * ((gR - 1.0f) * s.mix + 1.0f);

            at += s.increment;
            if (at >= 1.0) {
                at -= std::floor(at);
                // Written as a negated range test so that NaN, which an infinite phase leaves
                // after the subtraction, also ends up as 0.
                if (!(at >= 0.0 && at < 1.0)) at = 0.0;
                const int32_t from = currentStep;
                currentStep = (currentStep + 1) % s.count;
                enterStep(s, currentStep, from);
                takeShapes();
            }
        }
        gainL = lastGainL = gL;
        gainR = lastGainR = gR;
        meterL = mL;
        meterR = mR;
        phase = at;
    }
}

bool CGateEngine::locate(double position, bool reprime) {
    const Settings s = settings();
    if (!std::isfinite(position)) position = 0.0;
    // Position is in samples and wraps over the pattern. With 16 steps of 6000 samples, 99000 is
    // 16.5 steps and lands halfway into step 0; -3000 becomes 15.5, halfway into step 15.
    double x = std::fmod(position / s.length, double(s.count));
    if (!std::isfinite(x)) x = 0.0;
    if (x < 0.0) x += double(s.count);
    currentStep = int32_t(x);
    // Adding the count to a tiny negative x can round to the count itself, one step past the end.
    if (currentStep < 0 || currentStep >= s.count) {
        currentStep = 0;
        x = 0.0;
    }
    phase = x - double(currentStep);
    // With reprime the gains jump to the new position's level; without it they glide there from
    // their present values through the smoothing in process.
    if (reprime) {
        shuffleDelayL = shuffleDelayR = 0.0f;
        levelsAt(s, currentStep, phase, gainL, gainR);
        meterL = gainL;
        meterR = gainR;
    }
    started = true;
    restartCountdown = -1;
    enterStep(s, currentStep, currentStep);
    return isShuffledStep(currentStep, s.speed);
}

void CGateEngine::primeLevels() {
    // The levels are taken at the position held on entry, before step and phase go back to zero.
    levelsAt(settings(), currentStep, phase, gainL, gainR);
    lastGainL = gainL;
    lastGainR = gainR;
    phase = 0.0;
    currentStep = 0;
    restartCountdown = -1;
}

void CGateEngine::setRunning(bool on) {
    running = on;
    started = false;
    // Clearing started makes process pass its input unchanged; the count of 1 lets one such sample
    // through before the pattern begins.
    if (on) restartCountdown = 1;
}

void CGateEngine::setRestartDelay(int32_t samples) { restartCountdown = running ? samples : -1; }

void CGateEngine::setSampleRate(float rate) {
    sampleRate = rate;
    storeDerived();
}

void CGateEngine::setSpeed(int32_t index) {
    speedIndex = index;
    storeDerived();
}

void CGateEngine::setContour(float value) {
    contour = value;
    storeDerived();
}

void CGateEngine::updateGate(float value) {
    gate = value;
    storeDerived();
}

void CGateEngine::setShuffle(float value) {
    shuffle = value;
    storeDerived();
}

void CGateEngine::updateTiming() { storeDerived(); }

// Refreshes the stored copies after a setter. process and locate derive their own values through
// settings(), so these members do not feed the audio.
void CGateEngine::storeDerived() {
    const Derived d = derive(sampleRate, tempo, speedIndex, contour, gate, shuffle);
    stepLength = d.length;
    phaseIncrement = d.increment;
    rampFraction = d.ramp;
    rateFactor = d.factor;
    attackCoefficient = d.attack;
    releaseCoefficient = d.release;
    contourCoefficient = d.smoothing;
    gateLength = d.gateLength;
    invGateLength = d.invGate;
    shuffleDelay = d.shuffleDelay;
}

void CGateEngine::resetSteps() {
    const GateStep fresh;
    for (auto& lane : lanes)
        for (SharedGateStep& step : lane) step.store(fresh);
}

void CGateEngine::mirrorLanes() {
    // Copies lane 1 over lane 2 in mono only; in stereo this would destroy lane 2's own pattern.
    if (mode != kModeMono) return;
    for (int32_t i = 0; i < kMaxSteps; ++i) lanes[kLane2][i].store(lanes[kLane1][i].load());
}

float CGateEngine::getPlayPosition(bool& active, int32_t& step, float& phaseOut) const {
    active = started;
    step = currentStep;
    phaseOut = float(phase);
    return phaseOut;
}

CGateEngine& staticGateEngine() {
    // Built on the first call and shared by all callers, so a change made through one reference is
    // seen through the others.
    static CGateEngine engine;
    return engine;
}

}  // namespace Chopstep
