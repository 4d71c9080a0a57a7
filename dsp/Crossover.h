// Multiband crossover. A split divides one channel at one frequency: a
// Butterworth low-pass of order k applied twice, and the all-pass of the same
// poles, the high band being that all-pass minus the doubled low-pass, so the
// two bands add up to the all-passed input. A pair holds the left and right
// split of one frequency; a bank arranges a main pair with a lower and an
// upper pair and two compensation all-passes into up to four aligned bands.
#pragma once

#include <initializer_list>

#include "dsp/BiquadRecurrence.h"
#include "dsp/quill/BiquadArrays.h"
#include "dsp/quill/Complex.h"

class CrossoverSplit {
public:
    // 44100 Hz, 1000 Hz, order min(maxOrder, 2), designed (order 2 once a
    // process, its coefficients copied after that); each cascade holds at most
    // maxOrder / 2 stages.
    explicit CrossoverSplit(int maxOrder);
    ~CrossoverSplit() = default;
    CrossoverSplit(const CrossoverSplit&) = delete;
    CrossoverSplit& operator=(const CrossoverSplit&) = delete;

    // Ignored unless fs > 0 and new; redesigns, keeping the filter state.
    void setSampleRate(double fs);
    // Clears the state of the three cascades.
    void reset();
    // Designs the three cascades from sampleRate, frequency and order; the
    // filter state stays.
    void design();
    // Stores hz and designs again; the design caps it at 0.4995 x sampleRate.
    void setFrequency(double hz);
    // order := dBPerOctave / 12 when that lies in 1 .. maxOrder; designs again
    // either way.
    void setSlope(int dBPerOctave);
    // While held, the setters above only store their values; release designs
    // once if any of them ran meanwhile. Given a twin, a split just released
    // with a design of its own, the coefficients of the same design are taken
    // from it instead.
    void hold() { m_held = true; }
    void release(const CrossoverSplit* twin = nullptr);
    // A setter ran while held.
    bool owesDesign() const { return m_stale; }

    // Doubled low-pass magnitude at sampleRate, written (from 0 dB or 1) or accumulated.
    void getLowpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels, bool accumulate) const;
    void getLowpassComplexResponse(const double* hz, quill::Complex* out, int count, bool accumulate) const;
    // High band: all-pass minus the doubled low-pass.
    void getHighpassComplexResponse(const double* hz, quill::Complex* out, int count, bool accumulate) const;
    void getHighpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels, bool accumulate) const;

    quill::BiquadArrays lowPassA;
    quill::BiquadArrays lowPassB;
    quill::BiquadArrays allPass;
    double sampleRate;
    double frequency;
    int order;
    int maxOrder;

private:
    // design(), or at release while held.
    void redesign();

    bool m_held = false;
    bool m_stale = false;
};

class CrossoverPair {
public:
    CrossoverPair() = default;

    CrossoverSplit left{8};
    CrossoverSplit right{8};
    bool active = true;
    bool mono = false;
};

class CrossoverBank {
public:
    CrossoverBank() = default;

    // Every split's rate change, then the compensation refresh.
    void setSampleRate(double fs);
    // The setters address a pair by level and index: level 0 is mainPair,
    // level 1 subPairs[index]; anything else addresses none.
    CrossoverPair* pairAt(int level, int index);
    // The pair's active flag; nothing is designed.
    void setSplitActive(int value, int level, int index);
    // Both splits of the pair, then the compensation refresh, which runs also
    // when no pair is addressed.
    void setSplitFrequency(double hz, int level, int index);
    void setSplitSlope(int dBPerOctave, int level, int index);
    // State of all six splits and both channels of both compensation cascades.
    void reset();
    // lowBranchCompensation takes the upper pair's left all-pass,
    // highBranchCompensation the lower pair's; states stay.
    void refreshCompensation();
    // Between the two the setters above store without designing; release then
    // designs each split they changed once and refreshes the compensation, as
    // the same calls unheld would have left them.
    void holdDesigns();
    void releaseDesigns();
    // With the bank's and all pairs' flags set, only the left input is filtered
    // and every right band is a copy of the left one.
    void setMono(bool on);
    // Band 0 .. 3 (lowest first) of the left channel; -100 where a band is
    // absent or above Nyquist, limited to -150 .. +10.
    void getBandMagnitudeResponse(const double* hz, double* out, int count, int band, bool inDecibels) const;
    // channels: eight buffers. Reads the stereo input from 0 and 1 and writes
    // band b to 2b (left) and 2b + 1 (right); unused bands are zero.
    void process(float* const* channels, int frames);

    CrossoverPair mainPair;
    CrossoverPair subPairs[2];
    quill::BiquadArraysStereo lowBranchCompensation{4};
    quill::BiquadArraysStereo highBranchCompensation{4};
    bool mono = false;
    bool fullPrecision = true;

private:
    template <typename Form>
    void run(float* const* channels, int frames);
    // refreshCompensation(), or at release while held.
    void compensationChanged();

    bool m_held = false;
    bool m_compensationStale = false;
};

// One frame split by hand, for users that run their own per-sample loops.
// Every cascade input carries a 1e-19 guard; band values are single precision.
// ch 0 runs the left splits and compensation state, 1 the right ones.
namespace crossover_frame {

constexpr double kGuard = 1e-19;

inline CrossoverSplit& splitOf(CrossoverPair& p, int ch) { return ch == 0 ? p.left : p.right; }

// One sample through one split, direct form II in double: low is the doubled
// low-pass (its first half rounded to single precision in between), high the
// all-pass minus low.
inline void split(CrossoverSplit& s, float x, float& low, float& high) {
    const double d = static_cast<double>(x) + kGuard;
    const float a = static_cast<float>(biquad_run::directFormII(s.lowPassA, biquad_run::leftState(s.lowPassA), d));
    low = static_cast<float>(
        biquad_run::directFormII(s.lowPassB, biquad_run::leftState(s.lowPassB), static_cast<double>(a) + kGuard));
    const float p = static_cast<float>(biquad_run::directFormII(s.allPass, biquad_run::leftState(s.allPass), d));
    high = p - low;
}

// The same split with the first low-pass half kept in double and no second
// guard: low and high are rounded to single precision only at the end.
inline void splitKeepingDouble(CrossoverSplit& s, float x, float& low, float& high) {
    const double d = static_cast<double>(x) + kGuard;
    const double a = biquad_run::directFormII(s.lowPassA, biquad_run::leftState(s.lowPassA), d);
    const double l = biquad_run::directFormII(s.lowPassB, biquad_run::leftState(s.lowPassB), a);
    const double p = biquad_run::directFormII(s.allPass, biquad_run::leftState(s.allPass), d);
    low = static_cast<float>(l);
    high = static_cast<float>(p - l);
}

inline biquad_run::StateSet stateOf(quill::BiquadArraysStereo& c, int ch) {
    return ch == 0 ? biquad_run::leftState(c) : biquad_run::rightState(c);
}

// How a compensation cascade runs: direct form II in double, or direct form I
// in single precision on the float-rounded coefficients.
enum class Compensation { Double, Single };

template <Compensation form>
inline float compensate(quill::BiquadArraysStereo& c, int ch, float x) {
    if constexpr (form == Compensation::Double)
        return static_cast<float>(biquad_run::directFormII(c, stateOf(c, ch), static_cast<double>(x) + kGuard));
    else
        return biquad_run::directFormISingle(c, stateOf(c, ch), static_cast<float>(static_cast<double>(x) + kGuard));
}

// The layouts, bands lowest first into bands[0 ..].
inline void twoBands(CrossoverBank& b, int ch, float x, float* bands) {
    split(splitOf(b.mainPair, ch), x, bands[0], bands[1]);
}

// Lower split active: the main low split again, the main high compensated.
template <Compensation form = Compensation::Double>
inline void threeBandsLower(CrossoverBank& b, int ch, float x, float* bands) {
    float low, high;
    split(splitOf(b.mainPair, ch), x, low, high);
    split(splitOf(b.subPairs[0], ch), low, bands[0], bands[1]);
    bands[2] = compensate<form>(b.highBranchCompensation, ch, high);
}

// Upper split active: the main low compensated, the main high split again.
template <Compensation form = Compensation::Double>
inline void threeBandsUpper(CrossoverBank& b, int ch, float x, float* bands) {
    float low, high;
    split(splitOf(b.mainPair, ch), x, low, high);
    bands[0] = compensate<form>(b.lowBranchCompensation, ch, low);
    split(splitOf(b.subPairs[1], ch), high, bands[1], bands[2]);
}

template <Compensation form = Compensation::Double>
inline void fourBands(CrossoverBank& b, int ch, float x, float* bands) {
    float low, high;
    split(splitOf(b.mainPair, ch), x, low, high);
    split(splitOf(b.subPairs[0], ch), compensate<form>(b.lowBranchCompensation, ch, low), bands[0], bands[1]);
    split(splitOf(b.subPairs[1], ch), compensate<form>(b.highBranchCompensation, ch, high), bands[2], bands[3]);
}

// Both channels of a bank whose cascades all have N stages, side by side in
// the two lanes of vector locals (lane 0 left) so that a per-sample loop need
// not reread them and runs the channels at once: lane by lane the arithmetic
// of the layouts above. store() writes the state back; load() takes the
// bank's coefficients and state again (after a redesign).
namespace lanes {
using Doubles = biquad_run::DoublePair;
using Floats = biquad_run::FloatPair;
inline Floats toFloats(Doubles v) { return biquad_run::single(v); }
inline Doubles toDoubles(Floats v) { return biquad_run::widened(v); }

template <int N>
using Cascade = biquad_run::LocalCascadePair<N>;
}  // namespace lanes

template <int N>
class LocalPair {
public:
    using Floats = lanes::Floats;

    explicit LocalPair(CrossoverBank& b) : m_bank(b) { load(); }

    static bool fits(const CrossoverBank& b) {
        auto splitFits = [](const CrossoverSplit& s) {
            return s.lowPassA.numStages == N && s.lowPassB.numStages == N && s.allPass.numStages == N;
        };
        for (const CrossoverPair* p : {&b.mainPair, &b.subPairs[0], &b.subPairs[1]})
            if (!splitFits(p->left) || !splitFits(p->right)) return false;
        return b.lowBranchCompensation.numStages == N && b.highBranchCompensation.numStages == N;
    }

    void load() {
        CrossoverPair* pairs[3] = {&m_bank.mainPair, &m_bank.subPairs[0], &m_bank.subPairs[1]};
        for (int k = 0; k < 3; ++k) {
            CrossoverSplit& l = pairs[k]->left;
            CrossoverSplit& r = pairs[k]->right;
            m_splits[k].lowA.load(l.lowPassA, biquad_run::leftState(l.lowPassA), r.lowPassA,
                                  biquad_run::leftState(r.lowPassA));
            m_splits[k].lowB.load(l.lowPassB, biquad_run::leftState(l.lowPassB), r.lowPassB,
                                  biquad_run::leftState(r.lowPassB));
            m_splits[k].all.load(l.allPass, biquad_run::leftState(l.allPass), r.allPass,
                                 biquad_run::leftState(r.allPass));
        }
        for (int k = 0; k < 2; ++k) {
            quill::BiquadArraysStereo& c = k == 0 ? m_bank.lowBranchCompensation : m_bank.highBranchCompensation;
            m_comps[k].load(c, biquad_run::leftState(c), c, biquad_run::rightState(c));
            for (int i = 0; i < N; ++i) {
                m_rounded[k].b0[i] = lanes::toFloats(m_comps[k].b0[i]);
                m_rounded[k].b1[i] = lanes::toFloats(m_comps[k].b1[i]);
                m_rounded[k].b2[i] = lanes::toFloats(m_comps[k].b2[i]);
                m_rounded[k].a1[i] = lanes::toFloats(m_comps[k].a1[i]);
                m_rounded[k].a2[i] = lanes::toFloats(m_comps[k].a2[i]);
            }
        }
    }
    void store() {
        CrossoverPair* pairs[3] = {&m_bank.mainPair, &m_bank.subPairs[0], &m_bank.subPairs[1]};
        for (int k = 0; k < 3; ++k) {
            CrossoverSplit& l = pairs[k]->left;
            CrossoverSplit& r = pairs[k]->right;
            m_splits[k].lowA.store(biquad_run::leftState(l.lowPassA), biquad_run::leftState(r.lowPassA));
            m_splits[k].lowB.store(biquad_run::leftState(l.lowPassB), biquad_run::leftState(r.lowPassB));
            m_splits[k].all.store(biquad_run::leftState(l.allPass), biquad_run::leftState(r.allPass));
        }
        for (int k = 0; k < 2; ++k) {
            quill::BiquadArraysStereo& c = k == 0 ? m_bank.lowBranchCompensation : m_bank.highBranchCompensation;
            m_comps[k].store(biquad_run::leftState(c), biquad_run::rightState(c));
        }
    }

    // The layouts inline into the caller's per-sample loop, which can then
    // keep some of the cascades in registers.
    [[gnu::always_inline]] void twoBands(Floats x, Floats* bands) { m_splits[0].run(x, bands[0], bands[1]); }
    template <Compensation form = Compensation::Double>
    [[gnu::always_inline]] void threeBandsLower(Floats x, Floats* bands) {
        Floats low, high;
        m_splits[0].run(x, low, high);
        m_splits[1].run(low, bands[0], bands[1]);
        bands[2] = compensate<form>(1, high);
    }
    template <Compensation form = Compensation::Double>
    [[gnu::always_inline]] void threeBandsUpper(Floats x, Floats* bands) {
        Floats low, high;
        m_splits[0].run(x, low, high);
        bands[0] = compensate<form>(0, low);
        m_splits[2].run(high, bands[1], bands[2]);
    }
    template <Compensation form = Compensation::Double>
    [[gnu::always_inline]] void fourBands(Floats x, Floats* bands) {
        Floats low, high;
        m_splits[0].run(x, low, high);
        m_splits[1].run(compensate<form>(0, low), bands[0], bands[1]);
        m_splits[2].run(compensate<form>(1, high), bands[2], bands[3]);
    }

private:
    using Doubles = lanes::Doubles;
    struct Split {
        // As split().
        [[gnu::always_inline]] void run(Floats x, Floats& low, Floats& high) {
            const Doubles d = lanes::toDoubles(x) + kGuard;
            const Floats a = lanes::toFloats(lowA.directFormII(d));
            low = lanes::toFloats(lowB.directFormII(lanes::toDoubles(a) + kGuard));
            const Floats p = lanes::toFloats(all.directFormII(d));
            high = p - low;
        }
        lanes::Cascade<N> lowA, lowB, all;
    };
    // A compensation cascade's coefficients as the single-precision form
    // rounds them, rounded once a load.
    struct Rounded {
        Floats b0[N], b1[N], b2[N], a1[N], a2[N];
    };
    // As compensate(), through m_comps[k].
    template <Compensation form>
    Floats compensate(int k, Floats x) {
        if constexpr (form == Compensation::Double)
            return lanes::toFloats(m_comps[k].directFormII(lanes::toDoubles(x) + kGuard));
        else
            return biquad_run::directFormISingleOver(m_rounded[k], m_comps[k], N,
                                                     lanes::toFloats(lanes::toDoubles(x) + kGuard));
    }

    CrossoverBank& m_bank;
    Split m_splits[3];
    lanes::Cascade<N> m_comps[2];  // low branch, high branch
    Rounded m_rounded[2];
};

}  // namespace crossover_frame
