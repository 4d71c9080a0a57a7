/*
 * Filters one channel through two cascades in series and, for type 1 with directHighpass at 0,
 * subtracts the result from an all-passed copy of the input to get the high-pass. The setters end
 * in updateCoefficients, which loads the cascades from a cache keyed by cutoff alone, or designs
 * them and fills the entry. process and processPair pick a kernel by stage count that keeps the
 * filter state in locals for the block and writes it back at the end; other stage counts run
 * sample by sample on the stored state. processDouble runs the same two cascades with gliding
 * coefficients instead.
 */
#include "dsp/CutoffTableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/BiquadRecurrence.h"
#include "dsp/ButterworthSplit.h"
#include "dsp/quill/IirDesigner.h"

namespace {
// Keeps decaying recursions out of the slow denormal range. Added to 0.5 it vanishes in double
// rounding; added to 0 it leaves 1e-19.
constexpr double kDenormalGuard = 1e-19;

int heldOrder(int maxOrder) { return std::min(maxOrder, static_cast<int>(CutoffTableFilter::kMaxOrder)); }
}  // namespace

// A section count outside 1 .. the held maximum falls back to 2, or to the maximum if that is
// smaller: 9 sections with a maximum of 8 give 2.
CutoffTableFilter::CutoffTableFilter(int maxOrderArg, int sections, int typeArg, double hz)
    : lowpass1(heldOrder(maxOrderArg)),
      lowpass2(heldOrder(maxOrderArg)),
      allpass(12),
      sampleRate(44100.0),
      cutoff(std::min(std::max(std::floor(hz), 10.0), 22000.0)),
      order(sections >= 1 && sections <= heldOrder(maxOrderArg) ? sections : std::min(heldOrder(maxOrderArg), 2)),
      maxOrder(heldOrder(maxOrderArg)),
      type(typeArg),
      directHighpass(0) {
    // The first update already looks at the valid flags, so they must be cleared before it.
    invalidateCache();
    updateCoefficients();
}

// Warps the frequency so that low cutoffs get finer buckets: 10 Hz falls in 26, 1000 Hz in 1376
// and 22000 Hz in 2755. Near the top many cutoffs share one: 20000 and 20020 Hz both give 2742,
// and the second then loads what the first designed.
int CutoffTableFilter::cutoffBucket(double cutoffHz) {
    const float c = static_cast<float>(cutoffHz / 22050.0);
    return static_cast<int>((21.0f * c) / (20.0f * c + 1.0f) * 2756.0f);
}

// The bank's setRates copies a single entry from lane to lane by this index, so lookups must go
// through it too.
int CutoffTableFilter::cacheIndex(double cutoffHz) {
    return std::min(std::max(cutoffBucket(cutoffHz), 0), kCacheSize - 1);
}

// The index knows only the cutoff, while an entry also depends on sample rate, order and response.
// A change to one of those must clear the flags before the next update, or coefficients of the old
// setup are loaded.
void CutoffTableFilter::invalidateCache() { std::fill(std::begin(cacheValid), std::end(cacheValid), false); }

void CutoffTableFilter::setSampleRate(double fs) {
    // Written as a negation so that NaN is turned away along with zero and negative rates; an
    // unchanged rate keeps the filled cache.
    if (!(fs > 0.0) || fs == sampleRate) return;
    sampleRate = fs;
    invalidateCache();
    updateCoefficients();
}

void CutoffTableFilter::setCutoff(double hz) {
    // Whole hertz only: 999.9 becomes 999. The filter state is left alone, so the cutoff can move
    // while audio runs.
    cutoff = std::min(std::max(std::floor(hz), 10.0), 22000.0);
    updateCoefficients();
}

// Integer division: 48 gives 4 sections, 30 gives 2, and 6 gives 0, which setSectionCount does not
// take over.
void CutoffTableFilter::setSlope(int dBPerOctave) { setSectionCount(dBPerOctave / 12); }

void CutoffTableFilter::setSectionCount(int n) {
    // A count out of range keeps the previous order.
    if (n >= 1 && n <= maxOrder) order = n;
    invalidateCache();
    updateCoefficients();
}

// With directHighpass at 0 both types design the same low-pass; the type then decides only how
// process combines the cascades.
void CutoffTableFilter::setType(int t) {
    type = t;
    invalidateCache();
    updateCoefficients();
}

void CutoffTableFilter::updateCoefficients() {
    // cutoff stays within 10 .. 22000 Hz, so the bucket lies within 26 .. 2755;
    // the clamp only guards a cutoff written directly.
    const int index = cacheIndex(cutoff);
    CutoffCacheEntry& e = cache[index];
    // A negative order would turn into a huge byte count once cast to size_t; at 0 the copies move
    // nothing.
    const int n = std::max(order, 0);
    const size_t bytes = sizeof(double) * static_cast<size_t>(n);
    // An entry holds lowpass1's coefficients alone; derive rebuilds the other two cascades from
    // them. The copies carry no stage count, which is one more reason a new order has to empty the
    // cache.
    if (cacheValid[index]) {
        std::memcpy(lowpass1.b0, e.b0, bytes);
        std::memcpy(lowpass1.b1, e.b1, bytes);
        std::memcpy(lowpass1.b2, e.b2, bytes);
        std::memcpy(lowpass1.a1, e.a1, bytes);
        std::memcpy(lowpass1.a2, e.a2, bytes);
        butterworth_split::derive(lowpass1, lowpass2, allpass);
        return;
    }

    // A true high-pass is designed only for the direct form; the complement form needs a low-pass
    // to subtract.
    butterworth_split::design(
        lowpass1, lowpass2, allpass, sampleRate, order, cutoff,
        type == 1 && directHighpass != 0 ? quill::IirDesigner::HIGHPASS : quill::IirDesigner::LOWPASS);

    // Entries hold `order` values per coefficient, as the copy above reads them.
    std::memcpy(e.b0, lowpass1.b0, bytes);
    std::memcpy(e.b1, lowpass1.b1, bytes);
    std::memcpy(e.b2, lowpass1.b2, bytes);
    std::memcpy(e.a1, lowpass1.a1, bytes);
    std::memcpy(e.a2, lowpass1.a2, bytes);
    cacheValid[index] = true;
}

// Two cascades with equal coefficients square the gain of one: 0.5 becomes 0.25. The guard goes in
// again between them because the first output can decay to nothing as well.
inline double CutoffTableFilter::doubledLowpass(double x) {
    const double a = biquad_run::directFormI(lowpass1, x + kDenormalGuard);
    return biquad_run::directFormI(lowpass2, a + kDenormalGuard);
}

// Unlike the low-pass path, the input is rounded to single precision after the guard is added. The
// kernels round at the same place, which their results depend on.
inline double CutoffTableFilter::complementAllpass(float x) {
    return biquad_run::directFormI<true>(allpass, biquad_run::leftState(allpass),
                                         static_cast<float>(static_cast<double>(x) + kDenormalGuard));
}

namespace {
// The two forms of process over cascades of N stages each, state in locals.
template <int N>
void runLane(CutoffTableFilter& f, const float* in, float* out, int frames, bool complement) {
    using biquad_run::leftState;
    // The state is copied into locals here, and without the store calls at the end the next block
    // would start from the old history.
    biquad_run::LocalCascade<N> l1(f.lowpass1, leftState(f.lowpass1));
    biquad_run::LocalCascade<N> l2(f.lowpass2, leftState(f.lowpass2));
    if (complement) {
        biquad_run::LocalCascade<N> ap(f.allpass, leftState(f.allpass));
        for (int i = 0; i < frames; ++i) {
            // Read before out[i] is written, so in and out may be the same buffer.
            const float x = in[i];
            const double l = l2.run(l1.run(x + kDenormalGuard) + kDenormalGuard);
            const double a = ap.template run<true>(static_cast<float>(static_cast<double>(x) + kDenormalGuard));
            // Each path is rounded to float before the subtraction; rounding the double difference
            // once could give other low bits than the other loops.
            out[i] = static_cast<float>(a) - static_cast<float>(l);
        }
        // Only the complement form advances the all-pass, so only it writes that state back.
        ap.store(leftState(f.allpass));
    } else {
        for (int i = 0; i < frames; ++i)
            out[i] = static_cast<float>(l2.run(l1.run(in[i] + kDenormalGuard) + kDenormalGuard));
    }
    l1.store(leftState(f.lowpass1));
    l2.store(leftState(f.lowpass2));
}

using LaneKernel = void (*)(CutoffTableFilter&, const float*, float*, int, bool);
// Indexed by stage count. The null entry is not called, since callers take 0 from kernelStages as
// no kernel; the last index must match the limit of 6 there.
constexpr LaneKernel kLaneKernels[] = {nullptr, runLane<1>, runLane<2>, runLane<3>, runLane<4>, runLane<5>, runLane<6>};

// runLane for two lanes of N stages each, the left in lane 0 of the pairs.
template <int N>
void runLanePair(CutoffTableFilter& f, CutoffTableFilter& g, const float* inL, const float* inR, float* outL,
                 float* outR, int frames, bool complement) {
    using biquad_run::DoublePair;
    using biquad_run::FloatPair;
    using biquad_run::leftState;
    using biquad_run::single;
    using biquad_run::widened;
    const DoublePair guard = {kDenormalGuard, kDenormalGuard};
    biquad_run::LocalCascadePair<N> l1, l2;
    l1.load(f.lowpass1, leftState(f.lowpass1), g.lowpass1, leftState(g.lowpass1));
    l2.load(f.lowpass2, leftState(f.lowpass2), g.lowpass2, leftState(g.lowpass2));
    if (complement) {
        biquad_run::LocalCascadePair<N> ap;
        ap.load(f.allpass, leftState(f.allpass), g.allpass, leftState(g.allpass));
        for (int i = 0; i < frames; ++i) {
            // Both channels of a frame are read before either output is written.
            const DoublePair x = widened(FloatPair{inL[i], inR[i]});
            const DoublePair l = l2.run(l1.run(x + guard) + guard);
            // Narrowed and widened again to match the single-precision input of the one-lane
            // all-pass.
            const DoublePair a = ap.template run<true>(widened(single(x + guard)));
            const FloatPair y = single(a) - single(l);
            outL[i] = y[0];
            outR[i] = y[1];
        }
        ap.store(leftState(f.allpass), leftState(g.allpass));
    } else {
        for (int i = 0; i < frames; ++i) {
            const FloatPair y = single(l2.run(l1.run(widened(FloatPair{inL[i], inR[i]}) + guard) + guard));
            outL[i] = y[0];
            outR[i] = y[1];
        }
    }
    l1.store(leftState(f.lowpass1), leftState(g.lowpass1));
    l2.store(leftState(f.lowpass2), leftState(g.lowpass2));
}

using PairKernel = void (*)(CutoffTableFilter&, CutoffTableFilter&, const float*, const float*, float*, float*, int,
                            bool);
// Same indexing and same limit as kLaneKernels.
constexpr PairKernel kPairKernels[] = {nullptr,        runLanePair<1>, runLanePair<2>, runLanePair<3>,
                                       runLanePair<4>, runLanePair<5>, runLanePair<6>};

// The stage count both forms of the lane's process run with, or 0 where it
// runs neither kernel.
int kernelStages(const CutoffTableFilter& f, bool complement) {
    const int n = f.lowpass1.numStages;
    // The kernels run N stages in every cascade they load, so the counts must agree. The all-pass
    // matters only when it is used: counts of 4, 4 and 3 give 4 for the direct form and 0 for the
    // complement.
    return n >= 1 && n <= 6 && f.lowpass2.numStages == n && (!complement || f.allpass.numStages == n) ? n : 0;
}
}  // namespace

void CutoffTableFilter::processPair(CutoffTableFilter& left, CutoffTableFilter& right, const float* inL,
                                    const float* inR, float* outL, float* outR, int frames) {
    const bool complement = left.type == 1 && left.directHighpass == 0;
    const int n = kernelStages(left, complement);
    // One kernel serves both lanes, so they must share the form as well as the stage count.
    if (n == 0 || complement != (right.type == 1 && right.directHighpass == 0) ||
        kernelStages(right, complement) != n) {
        // Here the left lane finishes its whole block before the right one starts, so outL must
        // not overlap inR.
        left.process(inL, outL, frames);
        right.process(inR, outR, frames);
        return;
    }
    kPairKernels[n](left, right, inL, inR, outL, outR, frames, complement);
}

void CutoffTableFilter::process(const float* in, float* out, int frames) {
    const bool complement = type == 1 && directHighpass == 0;
    // The three cascades always share lowpass1's stage count.
    if (const int n = kernelStages(*this, complement)) {
        kLaneKernels[n](*this, in, out, frames, complement);
        return;
    }
    if (complement) {
        for (int i = 0; i < frames; ++i) {
            const float x = in[i];
            const double l = doubledLowpass(x);
            const double a = complementAllpass(x);
            out[i] = static_cast<float>(a) - static_cast<float>(l);
        }
    } else {
        for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(doubledLowpass(in[i]));
    }
}

// Both halves of the split come from one pass. Since high is the all-pass minus low, the two
// outputs add up to the all-passed input, apart from rounding.
void CutoffTableFilter::processSplit(const float* in, float* primary, float* complement, int frames) {
    // type decides which output is primary: the low-pass for other types, the high-pass for 1.
    float* const low = type == 1 ? complement : primary;
    float* const high = type == 1 ? primary : complement;
    // The low-pass runs through lowpass2 first here; both hold the same
    // coefficients, so from equal states the result is that of process.
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        // With the cascades swapped, each one gathers the history that the other would have in
        // process, so the states of the two methods match only after a reset.
        const double m = biquad_run::directFormI(lowpass2, x + kDenormalGuard);
        const float l = static_cast<float>(biquad_run::directFormI(lowpass1, m + kDenormalGuard));
        const float a = static_cast<float>(complementAllpass(x));
        low[i] = l;
        high[i] = a - l;
    }
}

namespace {
// One sample through a cascade in direct form II whose coefficients glide
// toward their targets (or snap to them while the flag is set).
double glidingDirectFormII(quill::BiquadArrays& c, double x, bool snap) {
    for (int i = 0; i < c.numStages; ++i) {
        if (snap) {
            c.smoothA1[i] = c.a1[i];
            c.smoothA2[i] = c.a2[i];
            c.smoothB0[i] = c.b0[i];
            c.smoothB1[i] = c.b1[i];
            c.smoothB2[i] = c.b2[i];
        } else {
            // Each sample closes 0.4 percent of the remaining distance: from 0 toward 1 the values
            // go 0.004, 0.007984 and so on, with about 37 percent left after 250 samples.
            c.smoothA1[i] = c.smoothA1[i] + (c.a1[i] - c.smoothA1[i]) * 0.004 + kDenormalGuard;
            c.smoothA2[i] = c.smoothA2[i] + (c.a2[i] - c.smoothA2[i]) * 0.004 + kDenormalGuard;
            c.smoothB0[i] = c.smoothB0[i] + (c.b0[i] - c.smoothB0[i]) * 0.004 + kDenormalGuard;
            c.smoothB1[i] = c.smoothB1[i] + (c.b1[i] - c.smoothB1[i]) * 0.004 + kDenormalGuard;
            c.smoothB2[i] = c.smoothB2[i] + (c.b2[i] - c.smoothB2[i]) * 0.004 + kDenormalGuard;
        }
        // In this form y1 and y2 hold past values of w, not past outputs as in direct form I.
        const double w = x - c.smoothA1[i] * c.y1[i] - c.smoothA2[i] * c.y2[i];
        const double y = c.smoothB0[i] * w + c.smoothB1[i] * c.y1[i] + c.smoothB2[i] * c.y2[i];
        // The older value moves first; the other order would put w in both slots.
        c.y2[i] = c.y1[i];
        c.y1[i] = w;
        x = y;
    }
    return x;
}
}  // namespace

// Only the two cascades in series run here, whatever type says.
void CutoffTableFilter::processDouble(const double* in, double* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        // The flags are read before the frame and cleared after it, so a snap lasts one sample and
        // the glide takes over from there. A call with no frames leaves them set.
        const bool snap1 = lowpass1.snapSmoothed;
        const bool snap2 = lowpass2.snapSmoothed;
        const double a = glidingDirectFormII(lowpass1, in[i] + kDenormalGuard, snap1);
        out[i] = glidingDirectFormII(lowpass2, a + kDenormalGuard, snap2);
        lowpass1.snapSmoothed = false;
        lowpass2.snapSmoothed = false;
    }
}

// All three are cleared together, so the all-pass and the low-pass it is reduced by start from the
// same silence.
void CutoffTableFilter::reset() {
    lowpass1.reset();
    lowpass2.reset();
    allpass.reset();
}

void CutoffTableFilter::getMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels,
                                             bool accumulate) const {
    // Starts from the neutral value, 0 in decibels or 1 as a gain, because both cascades below
    // accumulate onto out: 3 dB down in each gives 6 dB down. With accumulate set, the caller must
    // have filled out already.
    if (!accumulate) std::fill(out, out + std::max(count, 0), inDecibels ? 0.0 : 1.0);
    lowpass1.getMagnitudeResponse(hz, sampleRate, out, count, inDecibels, true);
    lowpass2.getMagnitudeResponse(hz, sampleRate, out, count, inDecibels, true);
}
