/*
 * Turns a detector level into a gain per sample and multiplies both channels by it. setParameter
 * stores targets and has recomputeSteps derive the ramp increments from them; processBlock picks
 * these up at the start of a block. It glides threshold, shapes and floor towards their targets
 * and moves one linear gain through attack, hold and release. Only the copy applied to the audio
 * is bent, so the state carried between samples stays a straight ramp.
 */
#include "effects/hushdoor/libFXHushdoor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/hushdoor/HushdoorParameters.h"

namespace libFX {

namespace {
// The share of the remaining distance covered per sample: after 200 samples about 37 % of a change
// is left, so the glide's length in time depends on the sample rate.
constexpr double kSmoothing = 0.005;
// Keeps the smoothed values out of denormal numbers.
constexpr double kDenormalOffset = 1e-19;
constexpr double kDeClickMs = 0.1;
// The negative sign makes a positive Shape setting bend the ramp upwards: 1 becomes -20, which
// bent turns into a fast rise.
constexpr float kShapeScale = -20.0f;
// Below this opening range the ramps are not bent.
constexpr float kBendRange = 0.001f;

float smoothed(float current, float target) {
    // A value gliding to 0 settles near 1e-19 / 0.005 = 2e-17, far above the denormal range of a
    // float.
    return float(double(current) + (kDenormalOffset + (double(target) - double(current)) * kSmoothing));
}

// The ramp position c (0 .. 1) bent by s: rising fast for s < 0, slowly for s > 0.
float bent(float c, float s) {
    // Both forms map 0 to 0 and 1 to 1, and their denominators are at least 1 for c within 0 .. 1.
    // For c = 0.5, s = -20 gives 10.5 / 11 = 0.955 and s = 20 gives 0.045; s = 0 returns c.
    if (s < 0.0f) return (1.0f - s) * c / (1.0f - s * c);
    return 1.0f - (1.0f + s) * (1.0f - c) / (1.0f + s * (1.0f - c));
}
}  // namespace

libFXHushdoor::libFXHushdoor() { recomputeSteps(); }

void libFXHushdoor::recomputeSteps() {
    const float attack = deClick ? float(double(attackMs) + kDeClickMs) : float(attackMs);
    int attackSamples = int(attack * sampleRate * 0.001);
    int releaseSamples = int(sampleRate * releaseMs * 0.001);
    // At least one sample, as the count is a divisor. At 44100 Hz an attack of 0 ms with De-Click
    // gives 4.41, cut to 4 samples; with a floor of 0 the step is 0.25.
    if (attackSamples < 1) attackSamples = 1;
    if (releaseSamples < 1) releaseSamples = 1;
    const float range = 1.0f - floorTarget;
    attackStep = range / float(attackSamples);
    releaseStep = range / float(releaseSamples);
}

void libFXHushdoor::setParameter(int index, float value) {
    using namespace Hushdoor;
    // A damaged chunk can carry values no range clamps; the gate keeps what it had.
    if (!std::isfinite(value)) return;
    switch (index) {
    case kThreshold: thresholdTarget = value; break;
    case kMix:
        // The ramps span the range from the floor to 1, so a new floor needs new steps to keep the
        // set times.
        floorTarget = value;
        recomputeSteps();
        break;
    case kAttack:
        attackMs = value;
        recomputeSteps();
        break;
    case kHold: holdMs = value; break;
    case kRelease:
        releaseMs = value;
        recomputeSteps();
        break;
    case kSidechain: useSidechain = value > 0.5f; break;
    case kAttackShape: attackShapeTarget = kShapeScale * value; break;
    case kReleaseShape: releaseShapeTarget = kShapeScale * value; break;
    default: break;
    }
}

void libFXHushdoor::reset() {
    resetSilence();
    threshold = thresholdTarget;
    floor = floorTarget;
    attackShape = attackShapeTarget;
    releaseShape = releaseShapeTarget;
}

void libFXHushdoor::processBlock(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                                 int frames, bool playing, float* gainOut) {
    // Returns before lastPlaying is updated, so a start of playback that falls on an empty block
    // is still noticed by the next one.
    if (frames < 1 || !in.left || !in.right || !out.left || !out.right) return;
    // When playback starts the gate is put back to shut: a ramp or hold left over from before is
    // dropped and the gain begins at the current floor.
    if (playing && !lastPlaying) {
        attackStep = 0.0f;
        releaseStep = 0.0f;
        gain = 0.0f;
        holdCounter = 0.0f;
        holding = false;
        attacking = false;
        recomputeSteps();
        gain = floor;
    }
    lastPlaying = playing;

    if (bypass) {
        // Skipped when output and input are the same buffer; memmove also copes with a partial
        // overlap.
        if (out.left != in.left) std::memmove(out.left, in.left, sizeof(float) * size_t(frames));
        if (out.right != in.right) std::memmove(out.right, in.right, sizeof(float) * size_t(frames));
        return;
    }

    // A side-chain lacking either channel counts as none, and the main input is used for
    // detection.
    const bool side = useSidechain && sidechain.left && sidechain.right;
    const float* detectLeft = side ? sidechain.left : in.left;
    const float* detectRight = side ? sidechain.right : in.right;
    const float thresholdGoal = thresholdTarget, floorGoal = floorTarget;
    const float attackGoal = attackShapeTarget, releaseGoal = releaseShapeTarget;
    const float up = attackStep, down = releaseStep;
    const float rate = sampleRate;
    // Hold and attack times add up: 32 ms and 10 ms at 48000 Hz make 2016 samples.
    const float holdFor = float(int(rate * (holdMs + attackMs) * 0.001));

    // A value whose next step leaves it where it is stays there: those skip
    // the smoothing for the block.
    const bool thresholdMoves = smoothed(threshold, thresholdGoal) != threshold;
    const bool shapesMove =
        smoothed(attackShape, attackGoal) != attackShape || smoothed(releaseShape, releaseGoal) != releaseShape;
    const bool floorMoves = smoothed(floor, floorGoal) != floor;

    for (int i = 0; i < frames; ++i) {
        if (thresholdMoves) threshold = smoothed(threshold, thresholdGoal);
        const float detector = std::max(std::fabs(detectLeft[i]), std::fabs(detectRight[i]));
        if (shapesMove) {
            attackShape = smoothed(attackShape, attackGoal);
            releaseShape = smoothed(releaseShape, releaseGoal);
        }

        float bend;
        // Once begun, an attack runs until the gain reaches 1 even if the detector drops at once.
        // With a step of 0.25 from 0, a single loud sample still gives 0.25, 0.5, 0.75 and 1. The
        // hold is rearmed on each of these samples, so it counts from the last one.
        if (detector > threshold || attacking) {
            gain += up;
            attacking = true;
            holding = true;
            holdCounter = holdFor;
            if (gain >= 1.0f) attacking = false;
            bend = attackShape;
        } else if (holding) {
            holdCounter -= 1.0f;
            if (holdCounter <= 0.0f) holding = false;
            // The gain has already reached 1 during the hold, and bent returns 1 there for any
            // shape.
            bend = 0.0f;
        } else {
            gain -= down;
            bend = releaseShape;
        }

        if (floorMoves) floor = smoothed(floor, floorGoal);
        // The floor is moved first, so the gain is held against this sample's floor and the ramp
        // position below cannot go negative.
        gain = gain > 1.0f ? 1.0f : std::max(floor, gain);

        float g = gain;
        const float range = 1.0f - floor;
        // The range test also avoids a division by zero when Mix is 1. With a floor of 0.5, a gain
        // of 0.75 and a bend of -20, the position 0.5 becomes 0.955 and g is about 0.977.
        if (range > kBendRange) g = floor + range * bent((gain - floor) / range, bend);
        if (gainOut) gainOut[i] = g;
        // Both inputs are read before either output is written, because out may be the same
        // buffers as in.
        const float l = in.left[i], r = in.right[i];
        out.left[i] = l * g;
        out.right[i] = r * g;
    }
    detectSilence(out, frames);
}

}  // namespace libFX
