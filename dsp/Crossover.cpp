/*
 * Designs the crossover filters, computes their responses and runs the audio through them. A
 * setter stores its value and leads to a design, at once or when a hold is released; the bank then
 * copies all-pass coefficients of its sub pairs into the compensation cascades, so these have to
 * be refreshed after the designs. For each sample the main split makes two branches, a branch
 * passes the all-pass of the opposite sub split if that one is active, and then its own sub split.
 * The response queries read the same coefficients and leave the filter state alone.
 */
#include "dsp/Crossover.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/BiquadRecurrence.h"
#include "dsp/ButterworthSplit.h"
#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/FilterAnalyzer.h"
#include "dsp/quill/IirDesigner.h"

using quill::Complex;

namespace {
constexpr double kTwoPi = 6.283185307179586;
// 20 / ln 10, which turns a natural logarithm into decibels: a magnitude of 0.5 gives 8.6859 x
// -0.6931 = -6.02 dB.
constexpr double kDbPerNeper = 8.685889638065037;
// Keeps the recursive filters from decaying into denormal numbers, which are slow on many
// processors, once the input falls silent.
constexpr double kDenormalGuard = 1e-19;

// Everything in double precision, direct form I.
struct FullPrecision {
    using Value = double;
    // Both paths start from the same guarded sample d, and low must be ready before high, which is
    // the all-pass output minus it. The second low-pass half gets its own guard because its input
    // is the decaying output of the first.
    static void split(CrossoverSplit& s, double x, double& low, double& high) {
        const double d = x + kDenormalGuard;
        low = biquad_run::directFormI(s.lowPassB, biquad_run::directFormI(s.lowPassA, d) + kDenormalGuard);
        high = biquad_run::directFormI(s.allPass, d) - low;
    }
    // Both channels share one set of coefficients but each has its own state, so channel has to
    // stay the same for a given signal.
    static double compensate(quill::BiquadArraysStereo& c, int channel, double x) {
        const biquad_run::StateSet st = channel == 0 ? biquad_run::leftState(c) : biquad_run::rightState(c);
        return biquad_run::directFormI(c, st, x + kDenormalGuard);
    }
};

// Direct form II in the splits with single-precision band values, single
// precision in the compensation cascades.
struct SinglePrecision {
    using Value = float;
    static void split(CrossoverSplit& s, float x, float& low, float& high) { crossover_frame::split(s, x, low, high); }
    static float compensate(quill::BiquadArraysStereo& c, int channel, float x) {
        return crossover_frame::compensate<crossover_frame::Compensation::Single>(c, channel, x);
    }
};

// Doubled low-pass L and all-pass A of a split, A - L into out.
void highpassResponse(const CrossoverSplit& s, const double* hz, Complex* out, int count) {
    std::vector<double> omega(count);
    // Hz to radians per sample: 11025 Hz at a rate of 44100 becomes pi / 2.
    for (int k = 0; k < count; ++k) omega[k] = hz[k] * kTwoPi / s.sampleRate;
    // low starts at 1 because both low-pass halves are multiplied into it; all needs no start
    // value, being replaced.
    std::vector<Complex> low(count, Complex(1.0, 0.0)), all(count);
    s.lowPassA.getComplexResponse(omega.data(), low.data(), count, quill::FilterAnalyzer::COMBINE_MULTIPLY);
    s.lowPassB.getComplexResponse(omega.data(), low.data(), count, quill::FilterAnalyzer::COMBINE_MULTIPLY);
    s.allPass.getComplexResponse(omega.data(), all.data(), count, quill::FilterAnalyzer::COMBINE_REPLACE);
    // At the split frequency each Butterworth half has magnitude 0.7071, so L has 0.5; A has 1 and
    // the same phase there, which leaves 0.5 for the high band as well.
    for (int k = 0; k < count; ++k) out[k] = all[k] - low[k];
}

// These three serve both as a new split's stored settings and as the design of the shared starting
// cascades, so the copied coefficients match the settings.
constexpr double kStartRate = 44100.0;
constexpr double kStartHz = 1000.0;
constexpr int kStartOrder = 2;

// The cascades every split that can hold the starting order starts with,
// designed once.
struct StartingCascades {
    quill::BiquadArrays lowA{1}, lowB{1}, all{1};
    StartingCascades() {
        butterworth_split::design(lowA, lowB, all, kStartRate, kStartOrder, kStartHz, quill::IirDesigner::LOWPASS);
    }
};
}  // namespace

CrossoverSplit::CrossoverSplit(int maxOrderArg)
    : lowPassA(maxOrderArg / 2),
      lowPassB(maxOrderArg / 2),
      allPass(maxOrderArg / 2),
      sampleRate(kStartRate),
      frequency(kStartHz),
      order(std::min(maxOrderArg, kStartOrder)),
      maxOrder(maxOrderArg) {
    // The shared cascades are of order 2 only; a split limited to a lower order has to design its
    // own.
    if (order != kStartOrder) {
        design();
        return;
    }
    // Built when the first such split is constructed and only read after that, so the six splits
    // of a bank cost one design between them.
    static const StartingCascades start;
    lowPassA.copyCoefficients(start.lowA);
    lowPassB.copyCoefficients(start.lowB);
    allPass.copyCoefficients(start.all);
}

void CrossoverSplit::design() {
    butterworth_split::design(lowPassA, lowPassB, allPass, sampleRate, order, frequency, quill::IirDesigner::LOWPASS);
}

// While held this only marks the split, so several setter calls end in a single design at release;
// otherwise it designs now and leaves no mark.
void CrossoverSplit::redesign() {
    m_stale = m_held;
    if (!m_held) design();
}

// The twin must already have its design, since its coefficients are taken as they are. The exact
// comparisons suffice because equal settings give equal designs, and the last condition requires
// room for the order: order 3 needs (3 + 1) / 2 = 2 stages.
void CrossoverSplit::release(const CrossoverSplit* twin) {
    m_held = false;
    if (!m_stale) return;
    m_stale = false;
    // A design that holds its order writes the same stages from the same
    // values; copying takes just those.
    const bool same = twin && twin->sampleRate == sampleRate && twin->frequency == frequency && twin->order == order &&
                      twin->maxOrder == maxOrder && order >= 1 && order <= quill::AnalogPrototype::kMaxOrder &&
                      (order + 1) / 2 <= lowPassA.maxNumStages;
    if (!same) {
        design();
        return;
    }
    // Only coefficients are copied; each split keeps the filter state of its own channel.
    lowPassA.copyCoefficients(twin->lowPassA);
    lowPassB.copyCoefficients(twin->lowPassB);
    allPass.copyCoefficients(twin->allPass);
}

void CrossoverSplit::setFrequency(double hz) {
    frequency = hz;
    redesign();
}

void CrossoverSplit::setSlope(int dBPerOctave) {
    // Integer division: 24 and 30 both give order 2, while 6 gives 0 and leaves the order as it
    // was.
    const int n = dBPerOctave / 12;
    if (n >= 1 && n <= maxOrder) order = n;
    redesign();
}

void CrossoverSplit::setSampleRate(double fs) {
    // Written as a negation so that a NaN rate is turned away too.
    if (!(fs > 0.0) || fs == sampleRate) return;
    sampleRate = fs;
    redesign();
}

void CrossoverSplit::reset() {
    lowPassA.reset();
    lowPassB.reset();
    allPass.reset();
}

void CrossoverSplit::getLowpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels,
                                                 bool accumulate) const {
    // Starts from the neutral value, 0 dB or a factor of 1, so that both halves below can
    // accumulate. The max keeps a negative count from forming a range that ends before it begins.
    if (!accumulate) std::fill(out, out + std::max(count, 0), inDecibels ? 0.0 : 1.0);
    lowPassA.getMagnitudeResponse(hz, sampleRate, out, count, inDecibels, true);
    lowPassB.getMagnitudeResponse(hz, sampleRate, out, count, inDecibels, true);
}

void CrossoverSplit::getLowpassComplexResponse(const double* hz, Complex* out, int count, bool accumulate) const {
    if (count <= 0) return;
    std::vector<double> omega(count);
    for (int k = 0; k < count; ++k) omega[k] = hz[k] * kTwoPi / sampleRate;
    if (!accumulate) std::fill(out, out + count, Complex(1.0, 0.0));
    lowPassA.getComplexResponse(omega.data(), out, count, quill::FilterAnalyzer::COMBINE_MULTIPLY);
    lowPassB.getComplexResponse(omega.data(), out, count, quill::FilterAnalyzer::COMBINE_MULTIPLY);
}

void CrossoverSplit::getHighpassComplexResponse(const double* hz, Complex* out, int count, bool accumulate) const {
    if (count <= 0) return;
    // A separate buffer, because accumulating still needs the previous contents of out.
    std::vector<Complex> h(count);
    highpassResponse(*this, hz, h.data(), count);
    for (int k = 0; k < count; ++k) out[k] = accumulate ? out[k] * h[k] : h[k];
}

void CrossoverSplit::getHighpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels,
                                                  bool accumulate) const {
    if (count <= 0) return;
    std::vector<Complex> h(count);
    highpassResponse(*this, hz, h.data(), count);
    for (int k = 0; k < count; ++k) {
        double m = quill::abs(h[k]);
        // A magnitude of 0 becomes minus infinity here; getBandMagnitudeResponse later raises it
        // to -150.
        if (inDecibels) m = kDbPerNeper * std::log(m);
        if (!accumulate)
            out[k] = m;
        else if (inDecibels)
            out[k] += m;
        else
            out[k] *= m;
    }
}

void CrossoverBank::setSampleRate(double fs) {
    for (CrossoverPair* p : {&mainPair, &subPairs[0], &subPairs[1]}) {
        p->left.setSampleRate(fs);
        p->right.setSampleRate(fs);
    }
    compensationChanged();
}

CrossoverPair* CrossoverBank::pairAt(int level, int index) {
    if (level == 0) return &mainPair;
    if (level == 1 && (index == 0 || index == 1)) return &subPairs[index];
    return nullptr;
}

void CrossoverBank::setSplitActive(int value, int level, int index) {
    if (CrossoverPair* p = pairAt(level, index)) p->active = value != 0;
}

void CrossoverBank::setSplitFrequency(double hz, int level, int index) {
    if (CrossoverPair* p = pairAt(level, index)) {
        p->left.setFrequency(hz);
        p->right.setFrequency(hz);
    }
    compensationChanged();
}

void CrossoverBank::setSplitSlope(int dBPerOctave, int level, int index) {
    if (CrossoverPair* p = pairAt(level, index)) {
        p->left.setSlope(dBPerOctave);
        p->right.setSlope(dBPerOctave);
    }
    compensationChanged();
}

// The two bands of a sub split add up to its all-passed input, so the other branch needs the same
// all-pass to stay in phase with them; hence the crossed assignment. The left split can stand for
// both channels because the bank's setters give left and right the same values.
void CrossoverBank::refreshCompensation() {
    lowBranchCompensation.copyCoefficients(subPairs[1].left.allPass);
    highBranchCompensation.copyCoefficients(subPairs[0].left.allPass);
    highBranchCompensation.prepareStages();
}

// While held the sub pairs still have their old all-passes, so the copy waits until
// releaseDesigns() has designed them.
void CrossoverBank::compensationChanged() {
    if (m_held)
        m_compensationStale = true;
    else
        refreshCompensation();
}

void CrossoverBank::holdDesigns() {
    for (CrossoverPair* p : {&mainPair, &subPairs[0], &subPairs[1]}) {
        p->left.hold();
        p->right.hold();
    }
    m_held = true;
}

void CrossoverBank::releaseDesigns() {
    for (CrossoverPair* p : {&mainPair, &subPairs[0], &subPairs[1]}) {
        // Read before release(), which clears the mark. The right split may copy from the left
        // only if the left has just been designed.
        const bool leftDesigns = p->left.owesDesign();
        p->left.release();
        p->right.release(leftDesigns ? &p->left : nullptr);
    }
    m_held = false;
    if (!m_compensationStale) return;
    m_compensationStale = false;
    refreshCompensation();
}

void CrossoverBank::reset() {
    for (CrossoverPair* p : {&mainPair, &subPairs[0], &subPairs[1]}) {
        p->left.reset();
        p->right.reset();
    }
    lowBranchCompensation.reset();
    highBranchCompensation.reset();
}

void CrossoverBank::setMono(bool on) {
    mono = on;
    mainPair.mono = on;
    subPairs[0].mono = on;
    subPairs[1].mono = on;
}

void CrossoverBank::getBandMagnitudeResponse(const double* hz, double* out, int count, int band,
                                             bool inDecibels) const {
    if (count <= 0) return;
    std::fill(out, out + count, -100.0);
    const CrossoverSplit& main = mainPair.left;
    const CrossoverSplit& lower = subPairs[0].left;
    const CrossoverSplit& upper = subPairs[1].left;
    const bool hasLower = subPairs[0].active;
    const bool hasUpper = subPairs[1].active;
    enum Part { LOW, HIGH };
    auto apply = [&](const CrossoverSplit& s, Part part, bool accumulate) {
        if (part == LOW)
            s.getLowpassMagnitudeResponse(hz, out, count, inDecibels, accumulate);
        else
            s.getHighpassMagnitudeResponse(hz, out, count, inDecibels, accumulate);
    };
    // Bands are numbered from the lowest without gaps.
    const Part mainPart = band == 0 || (band == 1 && hasLower) ? LOW : HIGH;
    // With both sub pairs active mainBands is 2 and last is 4, so band 2 is the main high times
    // the upper low. With only the upper one they are 1 and 3, and that same product is band 1.
    const int mainBands = hasLower ? 2 : 1;
    const int last = mainBands + (hasUpper ? 2 : 1);
    if (band >= 0 && band < last) {
        // The first part overwrites the -100 fill and the second accumulates onto it. Compensation
        // is left out because an all-pass does not change the magnitude.
        apply(main, mainPart, false);
        if (mainPart == LOW && hasLower) apply(lower, band == 0 ? LOW : HIGH, true);
        if (mainPart == HIGH && hasUpper) apply(upper, band == mainBands ? LOW : HIGH, true);
    }
    quill::FilterAnalyzer::overwriteAboveNyquist(hz, out, count, main.sampleRate, -100.0);
    for (int k = 0; k < count; ++k) out[k] = std::min(std::max(out[k], -150.0), 10.0);
}

template <typename Form>
void CrossoverBank::run(float* const* channels, int frames) {
    using V = typename Form::Value;
    const bool hasLower = subPairs[0].active;
    const bool hasUpper = subPairs[1].active;
    // A single cleared flag, in the bank or in any pair, brings back filtering of both channels.
    const bool monoAll = mono && mainPair.mono && subPairs[0].mono && subPairs[1].mono;
    const int filtered = monoAll ? 1 : 2;
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before anything is written, since channels 0 and 1 are also the
        // outputs of band 0.
        const float input[2] = {channels[0][i], channels[1][i]};
        float bands[2][4] = {};
        for (int ch = 0; ch < filtered; ++ch) {
            V low, high;
            Form::split(crossover_frame::splitOf(mainPair, ch), static_cast<V>(input[ch]), low, high);
            // Compensating ahead of the branch's own split covers both of its bands with one
            // cascade. If the opposite split is inactive there is no phase shift to match.
            if (hasUpper) low = Form::compensate(lowBranchCompensation, ch, low);
            if (hasLower) high = Form::compensate(highBranchCompensation, ch, high);
            V v[4] = {};
            // b is the next free band. Without a lower split low takes v[0] and the high branch
            // starts at v[1]; with one it starts at v[2]. Slots not reached stay zero.
            int b = 0;
            if (hasLower) {
                Form::split(crossover_frame::splitOf(subPairs[0], ch), low, v[0], v[1]);
                b = 2;
            } else {
                v[b++] = low;
            }
            if (hasUpper)
                Form::split(crossover_frame::splitOf(subPairs[1], ch), high, v[b], v[b + 1]);
            else
                v[b] = high;
            for (int k = 0; k < 4; ++k) bands[ch][k] = static_cast<float>(v[k]);
        }
        // In mono the right filters do not run, so their state stays where the last stereo frame
        // left it.
        if (monoAll) std::copy(bands[0], bands[0] + 4, bands[1]);
        for (int k = 0; k < 4; ++k) {
            // All eight buffers are written on every frame, so each must be valid even when fewer
            // bands are in use.
            channels[2 * k][i] = bands[0][k];
            channels[2 * k + 1][i] = bands[1][k];
        }
    }
}

// The precision is chosen once per block, which keeps the test out of the per-sample loop; a
// change of the flag takes effect with the next call.
void CrossoverBank::process(float* const* channels, int frames) {
    if (fullPrecision)
        run<FullPrecision>(channels, frames);
    else
        run<SinglePrecision>(channels, frames);
}
