/*
 * Gates stereo audio in step with a pattern. Parameters go to the gate engine or to fields kept
 * here, and process combines those fields with the host transport into a sample position for the
 * engine. A reset only leaves a flag, which the next call that is not bypassed consumes. Each such
 * call then decides whether the pattern runs and whether it restarts, locates the engine if
 * needed, and lets it write the output.
 */
#include "effects/chopstep/libFXChopstep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/chopstep/ChopstepParameters.h"
#include "halyard/ParameterNumbers.h"

namespace Chopstep {

using Halyard::roundedIntOf;

libFXChopstep::libFXChopstep() { engine.setRunning(true); }

void libFXChopstep::setSampleRate(float hz) {
    if (!std::isfinite(hz) || hz <= 0.0f) return;
    sampleRate = hz;
    engine.setSampleRate(hz);
}

void libFXChopstep::setTempo(float bpm) {
    // NaN has to be stopped here, as std::clamp would pass it through.
    if (!std::isfinite(bpm) || bpm <= 0.0f) return;
    bpm = std::clamp(bpm, kMinTempo, kMaxTempo);
    tempo = bpm;
    engine.tempo = bpm;
    engine.updateTiming();
}

void libFXChopstep::setParameter(int index, float value) {
    if (!std::isfinite(value)) return;
    switch (index) {
    case kMix: engine.mix = value; break;
    case kSpeed: {
        const int32_t row = std::clamp(roundedIntOf(value), 0, int32_t(kSpeedCount) - 1);
        speedIndex = row;
        engine.setSpeed(row);
        break;
    }
    case kLength: {
        const int32_t steps = std::clamp(roundedIntOf(value), 1, kMaxSteps);
        lengthSteps = steps;
        engine.stepCount = steps;
        break;
    }
    // Not sent to the engine: hostPosition adds it, so a change counts from the next locate.
    case kOffset: offsetSteps = std::clamp(roundedIntOf(value), -kMaxSteps, kMaxSteps); break;
    case kShuffle: engine.setShuffle(value); break;
    case kMode: engine.mode = value >= 1.0f ? kModeStereo : kModeMono; break;
    case kWidth: engine.width = value; break;
    case kGate: engine.updateGate(value); break;
    case kDecay: engine.decay = value; break;
    case kContour: engine.setContour(value); break;
    case kFreeRun: freeRun = value > 0.5f; break;
    default: break;
    }
}

// Any thread (a host's bypass switch); the next block does it.
void libFXChopstep::reset() { resetPending = true; }

double libFXChopstep::hostPosition(const Halyard::TransportInfo* transport) const {
    double quarters = transport ? transport->musicalPosition : 0.0;
    if (!std::isfinite(quarters)) quarters = 0.0;
    // Steps become quarter notes, four to a whole note. With a fraction of 1/16, length 16 and
    // offset -4 this is 4 * 1/16 * 12 = 3 quarters, or 72000 samples at 120 bpm and 48 kHz.
    const double pattern = 4.0 * speedFraction(speedIndex) * double(offsetSteps + lengthSteps);
    return (quarters + pattern) * 60.0 / double(float(engine.tempo)) * double(float(engine.sampleRate));
}

void libFXChopstep::process(const StereoBuffers& in, StereoBuffers& out, int frames,
                            const Halyard::TransportInfo* transport) {
    if (frames <= 0 || !in.left || !in.right || !out.left || !out.right) return;
    if (bypass) {
        if (in.left != out.left) std::memmove(out.left, in.left, sizeof(float) * size_t(frames));
        if (in.right != out.right) std::memmove(out.right, in.right, sizeof(float) * size_t(frames));
        return;
    }
    // Taking and clearing the flag in one step keeps a request that arrives later in the block for
    // the next one.
    if (resetPending.exchange(false)) {
        CFXBase::reset();
        engine.locate(0.0, true);
    }

    const bool playing = transport && transport->playing;
    const bool free = freeRun;
    bool running;
    bool restart = false;
    if (playing != lastPlaying) {
        restart = playing;
        running = playing || free;
    } else {
        running = free || playing;
    }

    const double position = hostPosition(transport);
    if (running) {
        if (!engine.started && engine.restartCountdown <= 0) restart = true;
        // In free run the engine is located only to restart; otherwise each running block follows
        // the host.
        if (!free || restart) engine.locate(position, restart);
    } else {
        // Stopped: the gains show the level at the host position; the audio stays dry.
        engine.locate(position, false);
        // With started false and the countdown at -1, the next running block restarts the pattern.
        engine.started = false;
        engine.currentLevels(engine.gainL, engine.gainR);
        engine.lastGainL = engine.gainL;
        engine.lastGainR = engine.gainR;
        engine.phase = 0.0;
        engine.currentStep = 0;
        engine.restartCountdown = -1;
    }
    // The engine copies where it does not gate.
    engine.process(in.left, in.right, out.left, out.right, frames);
    lastPlaying = playing;
}

}  // namespace Chopstep
