/*
 * Checks the analog low-pass and low-shelf prototypes by computing their poles and zeros and
 * comparing these, or the magnitude they imply, with closed forms. Tests set order, method, mode
 * or gains, then go through rootsOf, which has the prototype design its roots and copies them out;
 * protoMagnitude multiplies those roots back into a response. The dirty flag ties this together: a
 * setter that changes something raises it, and a successful computeRoots clears it. The counts
 * numPairs and hasRealPole must be read after the roots are computed, since they tell how many
 * entries are valid.
 */
#include "dsp/quill/AnalogPrototype.h"

#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/quill/stage_response.h"

namespace {

using quill::AnalogPrototype;
using quill::Complex;
using quill_test::cplx;
const double kInf = std::numeric_limits<double>::infinity();

// Poles and zeros share an index. Conjugate pairs come first with one member stored, and an odd
// order adds its real pole last; a missing zero is stored as infinite.
struct Roots {
    std::vector<Complex> poles, zeros;
};

// computeRoots receives bare pointers without a length, so both vectors start at kMaxRoots and are
// cut to the valid entries afterwards. Order 5 leaves 2 pairs + 1 real pole = 3 entries.
Roots rootsOf(AnalogPrototype& p) {
    Roots r{std::vector<Complex>(AnalogPrototype::kMaxRoots), std::vector<Complex>(AnalogPrototype::kMaxRoots)};
    p.computeRoots(r.poles.data(), r.zeros.data());
    r.poles.resize(p.numPairs + p.hasRealPole);
    r.zeros.resize(p.numPairs + p.hasRealPole);
    return r;
}

// |H(jw)| of the stored prototype, pairs expanded with their conjugates and
// infinite zeros left out; scaled to 1 at DC.
double protoMagnitude(const Roots& r, int numPairs, double w) {
    const cplx s(0.0, w);
    cplx h(1.0), h0(1.0);
    // Multiplies one root into h at s = jw and into h0 at s = 0, so that the final h / h0 needs no
    // separate gain constant.
    auto factor = [&](const Complex& q, bool numerator) {
        // An infinite root has no finite factor (s - c); multiplying it in would spoil both
        // products.
        if (quill::isInfinite(q)) return;
        const cplx c(q.re, q.im);
        const cplx f = (s - c), f0 = -c;
        if (numerator) {
            h *= f;
            h0 *= f0;
        } else {
            h /= f;
            h0 /= f0;
        }
    };
    for (size_t i = 0; i < r.poles.size(); ++i) {
        // The real root at the end must not be expanded, or it would count twice.
        const bool pair = static_cast<int>(i) < numPairs;
        factor(r.poles[i], false);
        factor(r.zeros[i], true);
        if (pair) {
            factor(quill::conj(r.poles[i]), false);
            factor(quill::conj(r.zeros[i]), true);
        }
    }
    return std::abs(h / h0);
}

TEST(AnalogPrototypeTest, DefaultIsSecondOrderButterworth) {
    AnalogPrototype p;
    EXPECT_FALSE(p.dirty);
    // numPoles counts both members of a pair, while the stored vector holds one entry for them.
    EXPECT_EQ(p.numPoles, 2);
    EXPECT_EQ(p.numZeros, 0);
    const Roots r = rootsOf(p);
    ASSERT_EQ(r.poles.size(), 1u);
    EXPECT_NEAR(r.poles[0].re, -M_SQRT1_2, 1e-15);
    EXPECT_NEAR(r.poles[0].im, M_SQRT1_2, 1e-15);
    EXPECT_TRUE(quill::isInfinite(r.zeros[0]));
}

TEST(AnalogPrototypeTest, FirstOrderButterworthHasTheRealPoleMinusOne) {
    AnalogPrototype p;
    p.setOrder(1);
    const Roots r = rootsOf(p);
    ASSERT_EQ(r.poles.size(), 1u);
    EXPECT_NEAR(r.poles[0].re, -1.0, 1e-15);
    EXPECT_EQ(r.poles[0].im, 0.0);
    EXPECT_TRUE(quill::isInfinite(r.zeros[0]));
}

TEST(AnalogPrototypeTest, InverseChebyshevOddOrderZeros) {
    AnalogPrototype p;
    p.setApproximationMethod(AnalogPrototype::METHOD_INVERSE_CHEBYSHEV);
    p.setOrder(3);
    const Roots r = rootsOf(p);
    EXPECT_EQ(p.numZeros, 2);
    EXPECT_EQ(p.numPoles, 3);
    // The stopband is 60 dB down: 1 / (1 + epsS^2) = 1e-6. With n = 3, k is about 6.34, and
    // dividing by cos(30 degrees) puts the zero near -7.32j.
    const double epsS = std::sqrt(1e6 - 1.0);
    const double k = std::cosh(std::acosh(epsS) / 3.0);
    EXPECT_EQ(r.zeros[0].re, 0.0);
    EXPECT_NEAR(r.zeros[0].im, -k / std::cos(M_PI / 6.0), 1e-12);
    // Third order has three poles but two finite zeros, so the zero beside the real pole is at
    // infinity.
    EXPECT_TRUE(quill::isInfinite(r.zeros[1]));
    EXPECT_LT(r.poles[1].re, 0.0);
    EXPECT_EQ(r.poles[1].im, 0.0);
}

// The low-pass prototypes against their closed-form magnitudes at 1 rad/s and elsewhere.
TEST(AnalogPrototypeTest, LowpassMagnitudesMatchClosedForms) {
    const double epsS2 = 1e6 - 1.0;
    for (int method = 1; method <= 3; ++method) {
        for (int n = 1; n <= 9; ++n) {
            AnalogPrototype p;
            p.setApproximationMethod(method);
            p.setOrder(n);
            const Roots r = rootsOf(p);
            // kappa solves T_n(kappa) = sqrt(epsS2). At w = 1 the third form below is then epsS2 /
            // (2 * epsS2) = 1/2, the same half-power point as Butterworth.
            const double kappa = std::cosh(std::acosh(std::sqrt(epsS2)) / n);
            for (double w : {0.1, 0.5, 0.9, 1.0, 1.3, 2.0, 5.0}) {
                double want2 = 0;
                if (method == 1) want2 = 1.0 / (1.0 + std::pow(w, 2.0 * n));
                if (method == 2) {
                    // Scaled to DC: ripple of 3.0103 dB means eps = 1.
                    const double t = quill_test::chebyshevT(n, w), t0 = quill_test::chebyshevT(n, 0.0);
                    // T_n(0) is 0 for odd n and 1 or -1 for even n. At w = 1 the expected square
                    // is therefore 1/2 for odd orders and 1 for even ones.
                    want2 = (1.0 + t0 * t0) / (1.0 + t * t);
                }
                if (method == 3) {
                    const double t = quill_test::chebyshevT(n, kappa / w);
                    want2 = t * t / (t * t + epsS2);
                }
                EXPECT_NEAR(protoMagnitude(r, p.numPairs, w), std::sqrt(want2), 1e-9)
                    << "method " << method << " order " << n << " w " << w;
            }
        }
    }
}

TEST(AnalogPrototypeTest, SettersMarkDirtyOnlyOnChange) {
    AnalogPrototype p;
    // Order 2, method 1 and gains of 0 are the defaults, so setting them again must not trigger a
    // redesign.
    p.setOrder(2);
    EXPECT_FALSE(p.dirty);
    p.setApproximationMethod(1);
    EXPECT_FALSE(p.dirty);
    p.setGain(0.0);
    p.setReferenceGain(0.0);
    EXPECT_FALSE(p.dirty);
    p.setPrototypeMode(AnalogPrototype::PROTOTYPE_LOWPASS);
    EXPECT_TRUE(p.dirty);
    rootsOf(p);
    // Mode 3 is rejected: the stored mode stays 1 and the flag stays down.
    p.setPrototypeMode(3);
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.prototypeMode, 1);
    p.setGain(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(p.dirty);
    rootsOf(p);
    // NaN compares unequal even to itself, so storing the same NaN again still counts as a change.
    p.setGain(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(p.dirty);
}

// Orders that do not fit the root storage are ignored like orders <= 0.
TEST(AnalogPrototypeTest, OrdersOutsideOneToTwentySixAreIgnored) {
    for (int bad : {0, -3, 27, 40, 1000}) {
        AnalogPrototype p;
        p.setOrder(5);
        // Designs order 5 first, which lowers dirty; a rejected order must then leave the design
        // and the flag as they are.
        rootsOf(p);
        p.setOrder(bad);
        EXPECT_EQ(p.order, 5) << bad;
        EXPECT_EQ(p.numPairs, 2);
        EXPECT_EQ(p.hasRealPole, 1);
        EXPECT_FALSE(p.dirty);
    }
    AnalogPrototype p;
    // The largest accepted order gives 13 pairs. A Butterworth response is 1/sqrt(2) at 1 rad/s
    // whatever its order, which makes a handy accuracy check.
    p.setOrder(26);
    const Roots r = rootsOf(p);
    EXPECT_EQ(r.poles.size(), 13u);
    EXPECT_NEAR(protoMagnitude(r, p.numPairs, 1.0), M_SQRT1_2, 1e-9);
}

TEST(AnalogPrototypeTest, UnknownMethodKeepsTheStoredRoots) {
    AnalogPrototype p;
    p.setOrder(4);
    const Roots before = rootsOf(p);
    for (int method : {9, 0, -1}) {
        // The setter stores the unknown method, but computeRoots has no design for it. It hands
        // back the earlier roots and leaves dirty raised.
        p.setApproximationMethod(method);
        const Roots after = rootsOf(p);
        EXPECT_TRUE(p.dirty);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(after.poles[i].re, before.poles[i].re);
            EXPECT_EQ(after.poles[i].im, before.poles[i].im);
        }
    }
    // Nothing is designed for the elliptic method in the shelf mode either.
    p.setApproximationMethod(AnalogPrototype::METHOD_ELLIPTIC);
    p.setPrototypeMode(AnalogPrototype::PROTOTYPE_LOWSHELF);
    rootsOf(p);
    EXPECT_TRUE(p.dirty);
}

TEST(AnalogPrototypeTest, ShelfWithoutReferenceIsTheLowpass) {
    for (int method = 1; method <= 3; ++method) {
        for (int n : {2, 3}) {
            AnalogPrototype lp, shelf;
            lp.setApproximationMethod(method);
            lp.setOrder(n);
            shelf.setApproximationMethod(method);
            shelf.setOrder(n);
            shelf.setPrototypeMode(AnalogPrototype::PROTOTYPE_LOWSHELF);
            shelf.setGain(-12.0);
            // A reference of minus infinity dB is a linear gain of 0, so nothing is left beneath
            // the low-pass and the -12 dB gain does not move the poles.
            shelf.setReferenceGain(-kInf);
            const Roots a = rootsOf(lp), b = rootsOf(shelf);
            for (size_t i = 0; i < a.poles.size(); ++i) {
                EXPECT_EQ(a.poles[i].re, b.poles[i].re);
                EXPECT_EQ(a.poles[i].im, b.poles[i].im);
                EXPECT_EQ(quill::isInfinite(a.zeros[i]), quill::isInfinite(b.zeros[i]));
            }
            EXPECT_EQ(lp.numZeros, shelf.numZeros) << method << " " << n;
        }
    }
}

TEST(AnalogPrototypeTest, ButterworthShelfZerosArePolesScaledByTheGain) {
    AnalogPrototype p;
    p.setPrototypeMode(AnalogPrototype::PROTOTYPE_LOWSHELF);
    // This is 20 * log10(0.25). Two zeros share the factor, so each is its pole times sqrt(0.25) =
    // 0.5.
    p.setGain(-12.041199826559248);
    p.setReferenceGain(0.0);
    const Roots r = rootsOf(p);
    EXPECT_EQ(p.numZeros, 2);
    EXPECT_NEAR(r.zeros[0].re, 0.5 * r.poles[0].re, 1e-15);
    EXPECT_NEAR(r.zeros[0].im, 0.5 * r.poles[0].im, 1e-15);
    // Gain 0.25 at DC relative to 1 at infinity, the geometric mean at 1 rad/s.
    const double dc = protoMagnitude(r, 1, 0.0);  // scaled to 1 there
    EXPECT_NEAR(dc, 1.0, 1e-15);
    // 1e9 rad/s stands in for infinity, where 1 / 0.25 = 4 relative to DC.
    EXPECT_NEAR(protoMagnitude(r, 1, 1e9), 4.0, 1e-6);
    // The mean sqrt(0.25 * 1) = 0.5 is 2 relative to DC. That takes poles of radius sqrt(2) and
    // zeros of radius 1/sqrt(2): sqrt(1.25 / 5) = 0.5.
    EXPECT_NEAR(protoMagnitude(r, 1, 1.0), 2.0, 1e-12);
}

}  // namespace
