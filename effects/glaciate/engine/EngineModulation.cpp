// Envelope evaluation, amount mapping, control delays and derived settings.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/NoteValues.h"
#include "effects/glaciate/engine/libFXGlaciate.h"

namespace Glaciate {

namespace {
// Amount parameters of the four Misc slots, by target.
struct MiscAmounts {
    // An index of -1 marks a target the slot does not have; updateModulation skips it.
    int grainSize, overlap, volume, spectralMix, hold, highpass, lowpass, reducer;
};
constexpr MiscAmounts kMiscAmounts[4] = {
    {kMisc1GrainSize, kMisc1GrainOverlap, kMisc1Volume, kMisc1SpecMix, kMisc1SpecHold, -1, -1, -1},
    {kMisc2GrainSize, kMisc2GrainOverlap, kMisc2Volume, kMisc2SpecMix, kMisc2SpecHold, -1, -1, -1},
    {-1, -1, kMisc3Volume, kMisc3SpecMix, -1, kMisc3Highpass, kMisc3Lowpass, kMisc3Reducer},
    {-1, -1, kMisc4Volume, kMisc4SpecMix, -1, kMisc4Highpass, kMisc4Lowpass, kMisc4Reducer},
};
constexpr int kPitchSlot = 1;

uint32_t stepCount(const BlockTable* t) { return t ? t->stepsPerCycle() : 0; }

// Negative positions return before the cast, because converting a negative double to unsigned is
// undefined.
float stepLevel(BlockTable* t, double m) {
    if (m < 0.0) return 0.0f;
    BlockTable::Entry* e = t->entry(static_cast<unsigned>(m));
    // The step editor writes levels while blocks run.
    return e ? std::atomic_ref<float>(e->level).load(std::memory_order_relaxed) : 0.0f;
}
}  // namespace

// Takes one value for n samples and returns what was stored length samples before the last of
// them. After clear, pending counts the slots not yet written, for which levelValue stands in.
// With length 4 cleared to 0, three calls of run(1, 2) return 0, 0 and 1.
float ControlDelay::run(float v, int n) {
    if (n <= 0) return v;
    // Comparing bits keeps -0 apart from +0 and lets a NaN match itself. Filling would only store
    // what the untouched ring already stands for, so pending stays at length.
    if (pending == length && std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(levelValue)) {
        // Still level: only the position moves.
        index = int32_t((int64_t(index) + n) % length);
        return levelValue;
    }
    float taken = v;
    int k = 0;
    if (pending > 0) {
        // These slots still hold values from before the clear, so they are overwritten without
        // being read.
        const int first = std::min<int>(pending, n);
        while (k < first) {
            const int span = std::min(first - k, length - index);
            std::fill_n(ring + index, span, v);
            k += span;
            index += span;
            if (index >= length) index = 0;
        }
        pending -= first;
        taken = levelValue;
    }
    // Each slot is read and then written: of a span, only its last read is kept.
    while (k < n) {
        const int span = std::min(n - k, length - index);
        // When n exceeds length, a later span reads what this same call wrote, and the result is
        // v.
        taken = ring[index + span - 1];
        std::fill_n(ring + index, span, v);
        k += span;
        index += span;
        if (index >= length) index = 0;
    }
    return taken;
}

// Takes constant time: the ring is left as it is, and a full pending count makes run ignore its
// contents.
void ControlDelay::clear(float fill) {
    pending = length;
    levelValue = fill;
    index = 0;
}

int libFXGlaciate::samplesToNextStep(int slot, double songPosition) {
    EnvelopeSlot& s = slots[slot];
    if (s.mode == 0) return s.envelope.samplesToNextStep(songPosition);
    const double len = s.steps ? s.steps->stepLength : 0.0;
    // Written as a negation so that a NaN length is rejected too.
    if (!(len > 0.0)) return INT32_MAX;
    const double q = songPosition / len;
    // With steps of 100 samples, position 250 leaves 50; exactly on a boundary a whole step is
    // left. Using floor keeps this right before zero: -25 leaves 25.
    return static_cast<int>(len - (q - std::floor(q)) * len);
}

void libFXGlaciate::storeEnvelopeLength(int parameterIndex, double noteValueIndex) {
    const int slot = slotOfParameter(parameterIndex, kEnvLength);
    if (slot < 0) return;
    // An index no list can hold (NaN, huge) picks the fallback length of one bar.
    const bool usable = noteValueIndex > -1e6 && noteValueIndex < 1e6;
    slots[slot].noteValueIndex = usable ? static_cast<int32_t>(noteValueIndex) : -1;
}

void libFXGlaciate::setEnvelopeLength(int parameterIndex, double noteValueIndex) {
    // The index must be stored before refreshSlot runs for the slot.
    storeEnvelopeLength(parameterIndex, noteValueIndex);
    const int slot = slotOfParameter(parameterIndex, kEnvLength);
    if (slot >= 0) refreshSlot(slot);
}

// Moves base by sum in a skewed 0..1 scale, then maps it back. A positive sum takes that share of
// the room up to 1, a negative one that share of the way down to 0. For range 0..100, skew 1, base
// 25 and sum 0.5, f is 0.25, x goes from 0.4 to 0.7 and the result is about 53.8.
float libFXGlaciate::modulate(int parameter, float base, float sum) const {
    const float b = std::clamp(sum, -1.0f, 1.0f);
    auto move = [b](float x) { return b > 0.0f ? x + b * (1.0f - x) : x + b * x; };
    // Without a range table base is taken to be on the 0..1 scale already.
    if (!parameterRanges) return move(base);
    const ParameterRange& r = parameterRanges[parameter];
    const float span = r.maximum - r.minimum;
    if (span == 0.0f) return r.minimum;
    const float k = r.skew;
    const float f = (base - r.minimum) / span;
    float x = k > 0.0f ? (1.0f + k) * f / (k * f + 1.0f) : 1.0f - (1.0f - f) * (1.0f - k) / ((1.0f - f) * -k + 1.0f);
    x = move(x);
    // The exact inverse of the curve above, so a sum of 0 gives base back up to rounding.
    const float c =
        k < 0.0f ? (1.0f - k) * x / (1.0f - k * x) : 1.0f - (1.0f - x) * (1.0f + k) / ((1.0f - x) * k + 1.0f);
    return r.minimum + c * span;
}

// Turns the enabled envelopes into one sum per target, applies the sums to the base values, delays
// the results and hands them to the processors. While not frozen the sums stay 0, but smoothing
// and delays still run, so the delay lines keep moving with the audio.
void libFXGlaciate::updateModulation(int n, double songPosition) {
    float sumSpeed = 0, sumPitch = 0, sumGrain = 0, sumOverlap = 0, sumVolume = 0, sumMix = 0, sumHold = 0,
          sumHighpass = 0, sumLowpass = 0, sumReducer = 0;
    if (frozen) {
        const double t = std::max(0.0, songPosition);
        for (int i = 0; i < kSlots; ++i) {
            EnvelopeSlot& s = slots[i];
            if (!s.enabled) continue;
            s.envelope.setPosition(t);
            // This value stands unless the slot is in step mode with a usable table, which
            // replaces it below.
            float u = s.envelope.getNextValue(n);
            const uint32_t count = stepCount(s.steps);
            if (s.mode == 1 && count > 0 && s.steps->stepLength > 0.0) {
                const double len = s.steps->stepLength;
                const double cycle = len * count;
                // Cycles elapsed since the origin; it decides the direction and the end of a run
                // that does not loop, while the place inside the cycle comes from t.
                const double g = std::fabs(t - s.steps->origin) / cycle;
                auto within = [&] {
                    double m = std::fmod(t, cycle) / len;
                    if (m < 0.0) m += count;
                    return m;
                };
                double m;
                if (s.pingPong) {
                    // One ping-pong run is two cycles, there and back, after which it rests on the
                    // first step unless looped.
                    if (g / 2.0 < 1.0 || s.loop) {
                        m = within();
                        // Odd cycles run backwards: of 4 steps, position 1.5 becomes 2.5.
                        if (static_cast<int64_t>(g) % 2 == 1) m = count - m;
                    } else {
                        m = 0.0;
                    }
                } else {
                    m = (g < 1.0 || s.loop) ? within() : double(count) - 1.0;
                }
                s.stepPosition = m;
                u = stepLevel(s.steps, m);
                // Brings a level of -1..1 to 0..1, which the pitch sum below undoes: -0.5 becomes
                // 0.25 and counts as -0.5 again.
                if (i == kPitchSlot) u = (u + 1.0f) / 2.0f;
            }
            if (i == 0) {
                // A level of 1 leaves the speed alone, and 0 takes off the whole amount.
                sumSpeed += -stored[kTimeEnvSpeed] * (1.0f - u);
            } else if (i == kPitchSlot) {
                sumPitch += (u - (1.0f - u)) * stored[kPitchEnvGrainPitch];
            } else {
                const MiscAmounts& a = kMiscAmounts[i - 2];
                auto add = [&](float& sum, int index) {
                    if (index >= 0) sum += stored[index] * u;
                };
                add(sumGrain, a.grainSize);
                add(sumOverlap, a.overlap);
                add(sumVolume, a.volume);
                add(sumMix, a.spectralMix);
                add(sumHold, a.hold);
                add(sumHighpass, a.highpass);
                add(sumLowpass, a.lowpass);
                add(sumReducer, a.reducer);
            }
        }
    }

    // One smoothing step per millisecond of audio, however short the blocks
    // that bring it: a sub-block a block cut short does not step again.
    if (smoothingLeft <= 0) {
        // Covers 2.8% of the remaining distance. The tiny addend keeps a value decaying to 0 out
        // of the denormal range.
        pitchSmoothed += (pitchBase - pitchSmoothed) * 0.028f + 1e-19f;
        reducerSmoothed += (reducerBase - reducerSmoothed) * 0.028f + 1e-19f;
        // The overshoot is carried over so that short blocks average one step per millisecond. At
        // 44100 Hz a step lasts 44 samples; a remainder of -20 makes the next wait 24. The floor
        // of 1 limits long blocks to one step per call.
        smoothingLeft = std::max(smoothingLeft + static_cast<int>(getSampleRate() * 0.001f), 1);
    }
    smoothingLeft -= n;

    const float modSpeed = modulate(kSpeed, speedBase, sumSpeed);
    const float modGrain = std::trunc(modulate(kGrainSize, static_cast<float>(grainSizeBase), sumGrain));
    const float modOverlap = modulate(kGrainOverlap, overlapBase, sumOverlap);
    const float modPitch = modulate(kGrainSpeed, pitchSmoothed, sumPitch);
    const float modMix = modulate(kMixGrainSpect, spectralMixBase, sumMix);
    const float modHold = modulate(kSpectralSmear, holdBase, sumHold);
    const float modVolume = modulate(kVolume, volumeBase, sumVolume);
    const float modReducer = modulate(kReducer, reducerSmoothed, sumReducer);
    // Neither cutoff has a base value: without modulation the highpass sits at 0 and the lowpass
    // at 22050, and only a negative sum lowers the latter.
    const float modHighpass = 22050.0f * std::clamp(sumHighpass, 0.0f, 1.0f);
    const float modLowpass = 22050.0f * std::clamp(1.0f + std::clamp(sumLowpass, -1.0f, 1.0f), 0.0f, 1.0f);

    // The same pitch goes through two delay lines, one for the grains and one for the transposer.
    grainPitch = delays[kDelayGrainPitch].run(modPitch, n);
    pitch = delays[kDelaySpectralPitch].run(modPitch, n);
    speed = delays[kDelaySpeed].run(modSpeed, n);
    grainSize = static_cast<int32_t>(delays[kDelayGrainSize].run(modGrain, n));
    overlap = delays[kDelayOverlap].run(modOverlap, n);
    spectralMix = delays[kDelaySpectralMix].run(modMix, n);
    hold = delays[kDelayHold].run(modHold, n);
    highpassCutoff = delays[kDelayHighpass].run(modHighpass, n);
    lowpassCutoff = delays[kDelayLowpass].run(modLowpass, n);
    volume = delays[kDelayVolume].run(modVolume, n);
    reducer = delays[kDelayReducer].run(modReducer, n);

    // The freezing buffer's bounded clearing and its shortcut for unwritten frames both require a
    // rate within 0..2.
    freezing.rate = std::clamp(speed, 0.0f, 2.0f);
    // The buffer divides by the grain length, so a size of 0 keeps the previous target.
    if (grainSize > 0) {
        freezing.grainSizeTarget = static_cast<float>(grainSize);
        freezing.grainGlide = true;
    }
    freezing.overlap = overlap;
    // A pitch of 100 means 36 semitones, three octaves, hence a ratio of 8.
    const double ratio = std::pow(2.0, grainPitch / 100.0 * 36.0 / 12.0);
    freezing.pitchRatio = static_cast<float>(ratio);
    freezing.pitchRatioD = ratio;
    if (vocoder) vocoder->setHold(hold);
    const double semitones = pitch * 0.01 * 36.0;
    // Only a changed pitch reaches the transposer.
    if (semitones != transposer.semitones) transposer.setSemitones(semitones);
    filters.setHighpassCutoff(highpassCutoff);
    filters.setLowpassCutoff(lowpassCutoff);
    crusher.setParameter(libFX::libFXBitcrusher::kBits, 0.5f + 0.5f * reducer);
    crusher.setParameter(libFX::libFXBitcrusher::kRate, 39100.0f * reducer + 5000.0f);
}

}  // namespace Glaciate
