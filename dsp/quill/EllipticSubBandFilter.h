// Order-12 elliptic anti-aliasing low-pass (0.1 dB ripple, 96 dB rejection)
// as six biquad stages, passband edge 0.9 x Nyquist / subdivision. The analog
// prototype is designed once; a redesign for a new subdivision only maps the
// stored roots and allocates nothing, so it may run every sample of a glide.
//
// Per-sample protocol of the users: glideSubDivision(), add kDenormalOffset to
// the input, processSample().
#pragma once

#include <cfloat>
#include <cmath>

#include "dsp/quill/BiquadCascade.h"
#include "dsp/quill/Complex.h"

namespace quill {

class EllipticSubBandFilter : public BiquadCascade {
public:
    static constexpr int kPrototypePairs = 6;
    static constexpr double kDenormalOffset = 1.1754943508222875e-38;  // 2^-126

    EllipticSubBandFilter();

    void setTargetSubDivision(double target) { targetSubDivision = target; }
    // x > 1 redesigns for x; anything else (NaN included) makes every stage
    // neutral and keeps subDivision.
    void setSubDivision(double x);
    // One tenth of the way toward the target, when further than 1e-5 from it.
    void glideSubDivision() {
        const double d = targetSubDivision - subDivision;
        if (d > 1e-5 || d < -1e-5) {
            subDivision = subDivision + 0.1 * d;
            setSubDivision(subDivision);
        }
    }
    // Jumps to the target subdivision and clears the state without redesigning.
    void reset() override;
    // BiquadCascade::processSample bit for bit. Neutral stages whose history
    // holds nothing but the input hand a normal sample on as it is and keep
    // only the last two inputs, written into the states when the stages run
    // again. Coefficients change through setSubDivision or after reset().
    double processSample(double in) {
        if (m_passing) {
            if (!isNormal(in)) return leavePassing(in);
            m_beforeLast = m_last;
            m_last = in;
            return in;
        }
        const double out = BiquadCascade::processSample(in);
        if (m_mayBeNeutral) beginPassing();
        return out;
    }

    double subDivision;
    double targetSubDivision;
    Complex prototypePoles[kPrototypePairs];
    Complex prototypeZeros[kPrototypePairs];

private:
    static bool isNormal(double x) {
        const double a = std::fabs(x);
        return a >= DBL_MIN && a <= DBL_MAX;
    }
    // The history written back, then the stages run on `in`.
    double leavePassing(double in);
    // Passing from here on where the stages are neutral and their history the input.
    void beginPassing();
    // The history the passed samples left, written into every stage's state.
    void settleHistory();
    bool neutralStages() const;
    // A normal last input, and every stage's last input and output equal to
    // it and the two before equal to the first stage's, bit for bit.
    bool historyIsInput() const;

    bool m_mayBeNeutral = true;  // false once found designed
    bool m_passing = false;
    double m_last = 0.0;
    double m_beforeLast = 0.0;
};

}  // namespace quill
