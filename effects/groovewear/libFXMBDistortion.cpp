#include "effects/groovewear/libFXMBDistortion.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/CopyStereoChannels.h"

namespace libFX {

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;
constexpr double kGlide = 0.007;
constexpr double kGuard = 1e-19;
// A split is redesigned while its glide is farther than this from the target (squared Hz).
constexpr double kRedesignDistance = 0.5;
constexpr float kMaxRate = 1536000.0f;

// current + (target - current) x 0.007 + 1e-19, in double, stored as float.
inline float glide(float current, float target) {
    return float(double(current) + (double(target) - double(current)) * kGlide + kGuard);
}

// A glide at its fixed point: every further step gives the same bits.
inline bool held(float before, float after) {
    return std::bit_cast<uint32_t>(before) == std::bit_cast<uint32_t>(after);
}

}  // namespace

// Held designs: each split designed once, its right channel copying the left's.
libFXMBDistortion::libFXMBDistortion() {
    m_crossover.holdDesigns();
    m_crossover.setSampleRate(double(getSampleRate()));
    m_crossover.setSplitSlope(12, 0, 0);
    m_crossover.setSplitSlope(12, 1, 0);
    m_crossover.setSplitSlope(12, 1, 1);
    m_crossover.releaseDesigns();
    m_crossover.reset();
    m_crossover.setSplitActive(0, 1, 1);
}

void libFXMBDistortion::setSampleRate(float hz) {
    if (!(hz > 0.0f && hz <= kMaxRate)) return;
    sampleRate = hz;
    m_postedRate.store(hz, relaxed);
    m_posted.fetch_or(kPostRate, std::memory_order_release);
}

void libFXMBDistortion::reset() { m_posted.fetch_or(kPostReset, std::memory_order_release); }

void libFXMBDistortion::applyPosted() {
    const unsigned posted = m_posted.exchange(0, std::memory_order_acquire);
    if (!posted) return;
    // A new rate and the splits a reset sets come to one design per split.
    m_crossover.holdDesigns();
    if (posted & kPostRate) m_crossover.setSampleRate(double(m_postedRate.load(relaxed)));
    if (posted & kPostReset) applyReset();
    m_crossover.releaseDesigns();
}

void libFXMBDistortion::applyReset() {
    silentFrames = 0;
    m_crossover.reset();
    m_mixCurrent = m_mixTarget.load(relaxed);
    // A split never set stays where it is: a design at 0 Hz has no poles to speak of.
    m_lowSplitCurrent = m_lowSplitTarget.load(relaxed);
    if (m_lowSplitCurrent > 0.0f) m_crossover.setSplitFrequency(double(m_lowSplitCurrent), 1, 0);
    m_highSplitCurrent = m_highSplitTarget.load(relaxed);
    if (m_highSplitCurrent > 0.0f) m_crossover.setSplitFrequency(double(m_highSplitCurrent), 0, 0);
    for (int k = 0; k < kBands; ++k) m_gainCurrent[k] = m_gainTarget[k].load(relaxed);
}

void libFXMBDistortion::setParameter(int index, float value) {
    if (!std::isfinite(value)) return;
    if (index == kMix) {
        m_mixTarget.store(value, relaxed);
    } else if (index == kLowSplit || index == kHighSplit) {
        if (value > 0.0f) (index == kLowSplit ? m_lowSplitTarget : m_highSplitTarget).store(value, relaxed);
    } else if (index >= kSolo0 && index <= kMute2) {
        updateBandSwitches(index, value > 0.5f);
    } else if (index >= kDrive0 && index <= kDrive2) {
        setDrive(index - kDrive0, value);
    } else if (index >= kGain0 && index <= kGain2) {
        m_gainTarget[index - kGain0].store(std::pow(10.0f, 0.05f * value), relaxed);
    }
}

void libFXMBDistortion::setDrive(int band, float drive) {
    const float e = 1.0f - drive;
    const float a = 1.0f - 3.0f * e / (2.0f * e + 1.0f);
    BandShaper& s = m_shapers[band];
    s.dry.store(1.0f - a, relaxed);
    s.wet.store(a, relaxed);
    s.shape.store(150.0f * a + 10.0f, relaxed);
    const double strength = 0.72 - 0.15 * double(e);
    const float curve = 6.5f * a / (1.0f + 5.5f * a);
    s.makeup.store(float(1.0 - strength * double(curve)), relaxed);
}

void libFXMBDistortion::updateBandSwitches(int index, bool on) {
    const bool solo = index <= kSolo2;
    const int k = solo ? index - kSolo0 : index - kMute0;
    if (k < 0 || k >= kBands) return;
    int soloed = 0;
    for (const auto& s : m_solo) soloed += s.load(relaxed) ? 1 : 0;
    auto setAll = [](std::atomic<bool>* flags, bool v) {
        for (int j = 0; j < kBands; ++j) flags[j].store(v, relaxed);
    };
    if (solo && on) {
        if (soloed == 0) {
            // The only soloed band.
            for (int j = 0; j < kBands; ++j) {
                m_solo[j].store(j == k, relaxed);
                m_mute[j].store(j != k, relaxed);
            }
        } else {
            m_solo[k].store(true, relaxed);
            m_mute[k].store(false, relaxed);
        }
    } else if (solo) {
        if (soloed < 2) {
            setAll(m_solo, false);
            setAll(m_mute, false);
        } else {
            m_solo[k].store(false, relaxed);
            m_mute[k].store(true, relaxed);
        }
    } else if (on) {
        m_mute[k].store(true, relaxed);
        m_solo[k].store(false, relaxed);
    } else {
        m_mute[k].store(false, relaxed);
        m_solo[k].store(soloed > 0, relaxed);
    }
    bool allSoloed = true;
    for (const auto& s : m_solo) allSoloed = allSoloed && s.load(relaxed);
    if (allSoloed) setAll(m_solo, false);
    for (int j = 0; j < kBands; ++j) m_gate[j].store(m_mute[j].load(relaxed) ? 0.0f : 1.0f, relaxed);
}

namespace {

using Lanes = crossover_frame::lanes::Floats;

// The bank as it is: every cascade read through its arrays.
struct BankBands {
    CrossoverBank& bank;
    void split(Lanes x, Lanes* band) {
        float b[2][libFXMBDistortion::kBands];
        for (int c = 0; c < 2; ++c) crossover_frame::threeBandsLower(bank, c, x[c], b[c]);
        for (int k = 0; k < libFXMBDistortion::kBands; ++k) band[k] = Lanes{b[0][k], b[1][k]};
    }
    template <class Redesign>
    void redesign(Redesign&& f) {
        f();
    }
};

// Both channels at once in locals; a redesign goes through the bank between a store and a load.
template <int N>
struct LocalBands {
    explicit LocalBands(CrossoverBank& bank) : pair(bank) {}
    ~LocalBands() { pair.store(); }
    void split(Lanes x, Lanes* band) { pair.threeBandsLower(x, band); }
    template <class Redesign>
    void redesign(Redesign&& f) {
        pair.store();
        f();
        pair.load();
    }
    crossover_frame::LocalPair<N> pair;
};

Lanes magnitude(Lanes v) {
    using Bits = uint32_t __attribute__((vector_size(8)));
    return (Lanes)((Bits)v & 0x7FFFFFFFu);
}

// Whether sum + (shaped - sum) x mix rounds to sum in both lanes whatever the
// bands are: each shaped band lies in -gain .. gain, so the step is at most
// (gains + |sum|) x |mix|, and below a quarter of sum's unit in the last place
// (more than |sum| x 2^-26 for a normal sum) it cannot move sum. Twice that
// margin covers the roundings of the bound itself.
bool shapingIsLost(Lanes sum, float gains, float mix) {
    constexpr float kLowest = 0x1p-100f, kHighest = 0x1p100f, kBelowUnit = 0x1p27f;
    const Lanes a = magnitude(sum);
    const Lanes step = (gains + a) * (std::fabs(mix) * kBelowUnit);
    const auto lost = (a >= kLowest) & (a <= kHighest) & (step <= a);
    return lost[0] && lost[1];
}

}  // namespace

void libFXMBDistortion::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    applyPosted();
    if (getBypass()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (frames < 1) return;
    if (crossover_frame::LocalPair<1>::fits(m_crossover)) {
        LocalBands<1> bands(m_crossover);
        shapeFrames(bands, in, out, frames);
    } else {
        BankBands bands{m_crossover};
        shapeFrames(bands, in, out, frames);
    }
}

template <class Bands>
void libFXMBDistortion::shapeFrames(Bands& bands, const StereoBuffers& in, StereoBuffers& out, int frames) {
    const float lowTarget = m_lowSplitTarget.load(relaxed);
    const float highTarget = m_highSplitTarget.load(relaxed);
    const float mixTarget = m_mixTarget.load(relaxed);
    float gainTarget[kBands], gate[kBands], shape[kBands], wet[kBands], dry[kBands], makeup[kBands];
    for (int k = 0; k < kBands; ++k) {
        gainTarget[k] = m_gainTarget[k].load(relaxed);
        gate[k] = m_gate[k].load(relaxed);
        shape[k] = m_shapers[k].shape.load(relaxed);
        wet[k] = m_shapers[k].wet.load(relaxed);
        dry[k] = m_shapers[k].dry.load(relaxed);
        makeup[k] = m_shapers[k].makeup.load(relaxed);
    }
    // The glides in locals, stored back after the block.
    float lowSplit = m_lowSplitCurrent, highSplit = m_highSplitCurrent, mix = m_mixCurrent;
    float gain[kBands];
    for (int k = 0; k < kBands; ++k) gain[k] = m_gainCurrent[k];
    // Once the splits and gains stop moving (and no redesign is due) they stay.
    bool steady = false;
    for (int i = 0; i < frames; ++i) {
        if (!steady) {
            const float lowBefore = lowSplit, highBefore = highSplit;
            bool redesigned = false;
            lowSplit = glide(lowSplit, lowTarget);
            const double lowOff = double(lowSplit) - double(lowTarget);
            if (lowOff * lowOff > kRedesignDistance) {
                bands.redesign([&] { m_crossover.setSplitFrequency(double(lowSplit), 1, 0); });
                redesigned = true;
            }
            highSplit = glide(highSplit, highTarget);
            const double highOff = double(highSplit) - double(highTarget);
            if (highOff * highOff > kRedesignDistance) {
                bands.redesign([&] { m_crossover.setSplitFrequency(double(highSplit), 0, 0); });
                redesigned = true;
            }
            steady = !redesigned && held(lowBefore, lowSplit) && held(highBefore, highSplit);
            for (int k = 0; k < kBands; ++k) {
                const float before = gain[k];
                gain[k] = glide(gain[k], gainTarget[k]);
                steady = steady && held(before, gain[k]);
            }
        }
        mix = glide(mix, mixTarget);

        // Both channels side by side, each operation as the one-channel form has it.
        Lanes band[kBands];
        bands.split(Lanes{in.left[i], in.right[i]}, band);
        const Lanes sum = band[0] + band[1] + band[2];
        if (std::fabs(mix) < 0x1p-30f &&
            shapingIsLost(sum, std::fabs(gain[0]) + std::fabs(gain[1]) + std::fabs(gain[2]), mix)) {
            out.left[i] = sum[0];
            out.right[i] = sum[1];
            continue;
        }
        Lanes shaped = {0.0f, 0.0f};
        for (int k = 0; k < kBands; ++k) {
            const Lanes s = band[k] * gate[k];
            const Lanes m = magnitude(s);
            Lanes y = dry[k] * s + wet[k] * makeup[k] * (shape[k] + m) * s / (s * s + 1.0f + (shape[k] - 1.0f) * m);
            // Held to -1 .. 1, NaN to 1 (as fmin would).
            y = y <= -1.0f ? Lanes{-1.0f, -1.0f} : (y < 1.0f ? y : Lanes{1.0f, 1.0f});
            shaped += y * gain[k];
        }
        const Lanes result = sum + (shaped - sum) * mix;
        out.left[i] = result[0];
        out.right[i] = result[1];
    }
    m_lowSplitCurrent = lowSplit;
    m_highSplitCurrent = highSplit;
    m_mixCurrent = mix;
    for (int k = 0; k < kBands; ++k) m_gainCurrent[k] = gain[k];
}

}  // namespace libFX
