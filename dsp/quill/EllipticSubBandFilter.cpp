/*
 * Retunes a low-pass cascade by mapping a shared set of analog roots to each new subdivision, and
 * bypasses the stage arithmetic while the stages are neutral. During the bypass only two past
 * inputs are kept and the inherited state arrays go stale, so settleHistory() has to run before
 * the stages or their coefficients are used again.
 */
#include "dsp/quill/EllipticSubBandFilter.h"

#include <cstring>

#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/FilterConversions.h"
#include "dsp/quill/FrequencyTransforms.h"
#include "dsp/quill/PoleZeroTransforms.h"

namespace quill {

namespace {

// The analog prototype's roots, the same for every filter: designed once.
struct PrototypeRoots {
    // Each entry stands for itself and its conjugate, so six entries describe order 12.
    Complex poles[EllipticSubBandFilter::kPrototypePairs];
    Complex zeros[EllipticSubBandFilter::kPrototypePairs];
    PrototypeRoots() {
        AnalogPrototype prototype;
        prototype.setApproximationMethod(AnalogPrototype::METHOD_ELLIPTIC);
        prototype.setOrder(2 * EllipticSubBandFilter::kPrototypePairs);
        prototype.setPassbandRipple(0.1);
        prototype.setStopbandRejection(96.0);
        prototype.computeRoots(poles, zeros);
    }
};

const PrototypeRoots& prototypeRoots() {
    // Built on the first call and then shared; C++ makes this initialisation happen once even with
    // concurrent callers.
    static const PrototypeRoots roots;
    return roots;
}

}  // namespace

EllipticSubBandFilter::EllipticSubBandFilter() : BiquadCascade(12) {
    initCoefficients();
    numStages = kPrototypePairs;
    const PrototypeRoots& roots = prototypeRoots();
    for (int i = 0; i < kPrototypePairs; ++i) {
        prototypePoles[i] = roots.poles[i];
        prototypeZeros[i] = roots.zeros[i];
    }
    // With both values equal, glideSubDivision() triggers no redesign until the target moves.
    subDivision = 2.0;
    targetSubDivision = 2.0;
    BiquadCascade::reset();
}

void EllipticSubBandFilter::setSubDivision(double x) {
    // Must come before m_passing is cleared, since settleHistory() does nothing once the flag is
    // false. The new coefficients then continue from the real signal history.
    settleHistory();
    m_passing = false;
    // Written as a negated comparison so that NaN also takes this branch.
    if (!(x > 1.0)) {
        initCoefficients();
        m_mayBeNeutral = true;
        return;
    }
    // Spares processSample() the scan of all stages after each sample while a real design is
    // loaded.
    m_mayBeNeutral = false;
    subDivision = x;
    Complex poles[kPrototypePairs];
    Complex zeros[kPrototypePairs];
    for (int i = 0; i < kPrototypePairs; ++i) {
        poles[i] = prototypePoles[i];
        zeros[i] = prototypeZeros[i];
    }
    // 2 * 44100 * tan(edge / 2) for the digital edge 0.9 pi / x; the rate cancels.
    const double wc = 88200.0 * std::tan(0.5 * 2.827433388230814 / x);
    // For x = 2 the edge is 0.45 pi, tan(0.225 pi) is about 0.854 and wc about 75330. The bilinear
    // step must use the same 44100, or the rate would no longer cancel.
    prototypeToLowpassInPlace(poles, kPrototypePairs, zeros, kPrototypePairs, nullptr, wc);
    bilinearTransform(poles, kPrototypePairs, zeros, kPrototypePairs, 44100.0);
    FilterConversions::conjugatePairsToBiquads(poles, kPrototypePairs, zeros, kPrototypePairs, b0, b1, b2, a1, a2,
                                               false);
    // The conversion leaves b0 at 1 with no gain applied, so levels can only be set after it.
    normalizeStageGains(b0, b1, b2, a1, a2, 0.0, kPrototypePairs, 1.0);
}

void EllipticSubBandFilter::reset() {
    subDivision = targetSubDivision;
    BiquadCascade::reset();
    // The held inputs are dropped rather than settled, because the state has just been cleared.
    // Neutrality is tested afresh on the next sample, which allows for coefficients changed after
    // the reset.
    m_passing = false;
    m_mayBeNeutral = true;
}

double EllipticSubBandFilter::leavePassing(double in) {
    settleHistory();
    m_passing = false;
    // The base version is called explicitly: the overriding one would test m_passing and
    // m_mayBeNeutral itself.
    const double out = BiquadCascade::processSample(in);
    beginPassing();
    return out;
}

void EllipticSubBandFilter::beginPassing() {
    // Stages found designed are not looked at again until the next reset.
    m_mayBeNeutral = neutralStages();
    m_passing = m_mayBeNeutral && historyIsInput();
    if (m_passing) {
        m_last = x1[0];
        m_beforeLast = x2[0];
    }
}

void EllipticSubBandFilter::settleHistory() {
    if (!m_passing) return;
    for (int m = 0; m < numStages; ++m) {
        // A neutral stage outputs its input, so inputs and outputs of all stages share the same
        // two past values.
        x1[m] = y1[m] = m_last;
        x2[m] = y2[m] = m_beforeLast;
    }
}

bool EllipticSubBandFilter::neutralStages() const {
    for (int m = 0; m < numStages; ++m)
        if (b0[m] != 1.0 || b1[m] != 0.0 || b2[m] != 0.0 || a1[m] != 0.0 || a2[m] != 0.0) return false;
    return true;
}

bool EllipticSubBandFilter::historyIsInput() const {
    // An infinite older sample times a zero coefficient would give NaN, not a clean pass, so x2
    // has to be finite.
    if (numStages < 1 || !isNormal(x1[0]) || !std::isfinite(x2[0])) return false;
    // Compares bits because == treats 0.0 and -0.0 as equal.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int m = 0; m < numStages; ++m)
        if (!same(x1[m], x1[0]) || !same(y1[m], x1[0]) || !same(x2[m], x2[0]) || !same(y2[m], x2[0])) return false;
    return true;
}

}  // namespace quill
