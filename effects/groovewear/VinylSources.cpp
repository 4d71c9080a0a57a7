// The engine's noise sources: the coloured noise generator and the four
// sampled sources, each adding into the wet buffer.
#include <cmath>

#include "CORE/CoreSampleVector.h"
#include "effects/groovewear/libFXVinylSimulator.h"

namespace libFX {

namespace {

constexpr float kSilent = 1e-19f;

// Pole and gain of the six one-pole sections of the pink filter.
constexpr float kPinkPoles[6] = {0.99886f, 0.99332f, 0.969f, 0.8665f, 0.55f, 0.7616f};
constexpr float kPinkGains[6] = {0.0555179f, 0.0750759f, 0.153852f, 0.3104856f, 0.5329522f, 0.016898f};

}  // namespace

// Returns a value from the current state, then steps a linear congruential generator. It skips the
// lowest sixteen bits, which repeat soonest: a shifted state of 0 gives -1 and 32768 gives 0.
float libFXVinylSimulator::drawNoise() {
    const float w = float(m_random >> 16) * (1.0f / 32768.0f) - 1.0f;
    m_random = m_random * m_randomMultiplier + 1u;
    return w;
}

// A silent gain returns before out is written, so in and out have to be the same buffers, as in
// addSources.
void libFXVinylSimulator::noiseStage(const StereoBuffers& in, const StereoBuffers& out, int n, float gain,
                                     float colour) {
    if (gain < kSilent) return;
    float white, pink, brown;
    // Colour 0.25 gives white 0.5 and pink 0.625; 0.75 gives pink 0.625 and brown 3.75.
    if (colour < 0.5f) {
        white = 1.0f - 2.0f * colour;
        pink = 1.25f * (2.0f * colour);
        brown = 0.0f;
    } else if (colour > 0.5f) {
        white = 0.0f;
        pink = 1.25f * (2.0f - 2.0f * colour);
        brown = 7.5f * (2.0f * colour - 1.0f);
    } else {
        white = 0.0f;
        pink = 1.25f;
        brown = 0.0f;
    }
    // The less white is left in the mix, the lower the corner of its high-pass.
    const double g = std::exp(-2.0 * M_PI * 1000.0 * double(white) / double(m_rate.load(std::memory_order_relaxed)));
    // White 0.5 puts the corner at 500 Hz. At white 0, g is 1 and m_white just holds its value.
    m_whiteG = float(g);
    m_whiteOneMinusG = float(1.0 - g);

    const float* inputs[2] = {in.left, in.right};
    float* outputs[2] = {out.left, out.right};
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            // Each channel takes its own draw, so left and right differ.
            const float w = drawNoise();
            m_brown[c] = m_brownA * m_brown[c] + m_brownOneMinusA * w;
            PinkState& p = m_pink[c];
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k) {
                p.s[k] = kPinkPoles[k] * p.s[k] + kPinkGains[k] * w;
                sum += p.s[k];
            }
            // Uses the share kept from the previous frame's draw before the next line replaces it.
            sum += p.delayed;
            p.delayed = 0.115926f * w;
            const float shaped = float(0.5362 * double(w) + double(sum));
            const float pinkValue = float(double(shaped) * 0.1428 + 0.2);
            m_white[c] = m_whiteG * m_white[c] + m_whiteOneMinusG * w;
            float value = white * (w - m_white[c]) + pink * pinkValue + brown * m_brown[c];
            // Takes out the pink term's offset and everything below 80 Hz.
            m_noiseHighPass[c].process(&value, &value, 1);
            outputs[c][i] = inputs[c][i] + value * gain;
        }
    }
}

void libFXVinylSimulator::sampledSource(LowCut& cut, float target, int slot, float gain, const StereoBuffers& wet,
                                        StereoBuffers& play, int n) {
    // Each call covers 18.5% of the remaining distance until it is within 1 Hz: from 10 towards
    // 1000 the first step lands on 193.15. The glide therefore runs per block, not per second.
    if (std::fabs(target - cut.current) > 1.0f) {
        cut.current = float(double(cut.current) + double(target - cut.current) * 0.185);
        cut.left.setCutoff(cut.current);
        cut.right.setCutoff(cut.current);
    }
    SamplePlayer& player = m_players[slot];
    if (player.playing) {
        player.copyTo(play, n);
    } else {
        // Zeros still pass through the filters, so their tails ring out when the player has
        // stopped.
        clearFloats(play.left, n);
        clearFloats(play.right, n);
    }
    cut.left.process(play.left, play.left, n);
    cut.right.process(play.right, play.right, n);
    multiplyAdd(play.left, gain, wet.left, n);
    multiplyAdd(play.right, gain, wet.right, n);
}

// A source runs only when its own flag equals before, so one call with true and one with false
// play each source once. The crackles and scratches use play in turn as scratch space.
void libFXVinylSimulator::addSources(bool before, const Settings& s, const StereoBuffers& wet, StereoBuffers& play,
                                     int n) {
    // Copies the pointers, not the samples: addTo needs a non-const out and works in place.
    StereoBuffers io = wet;
    if (s.noiseBefore == before) noiseStage(wet, wet, n, s.noiseGain, s.noiseColour);
    if (s.humBefore == before) m_players[s.humSlot].addTo(wet, io, n, s.humGain);
    // Counts backwards: type 0 picks kSlotLowRumble2, type 1 kSlotLowRumble1.
    if (s.rumbleBefore == before) m_players[Groovewear::kSlotLowRumble2 - s.rumbleType].addTo(wet, io, n, s.rumbleGain);
    // Slots follow the enum, not the file numbers: types 0 to 3 play crackles 4, 2, 3 and 1.
    if ((s.crackleBefore != 0.0f) == before && s.crackleGain >= kSilent)
        sampledSource(m_crackleCut, s.crackleCutTarget, Groovewear::kSlotCrackles4 + s.crackleType, s.crackleGain, wet,
                      play, n);
    if (s.scratchBefore == before && s.scratchGain >= kSilent)
        sampledSource(m_scratchCut, s.scratchCutTarget, Groovewear::kSlotScratches1 + s.scratchType, s.scratchGain, wet,
                      play, n);
}

}  // namespace libFX
