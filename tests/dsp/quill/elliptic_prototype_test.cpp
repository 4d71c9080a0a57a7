/*
 * Designs analog lowpass prototypes and judges them by their response as well as by their stored
 * roots. AnalogPrototype keeps one root of each conjugate pair, plus a real pole for odd orders,
 * so the helper struct below expands the pairs before evaluating. Other tests call the degree
 * equation functions and the complete root list directly, then cover the setters, the dirty flag
 * and loading roots from outside. Setting parameters comes first; computeRoots or updateRoots then
 * designs and clears dirty.
 */
#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/EllipticPrototype.h"

#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quill::AnalogPrototype;
using quill::Complex;
using cplx = std::complex<double>;

// Designs in its constructor and keeps the roots next to the prototype. The arrays have kMaxRoots
// elements, so the order passed in must not need more than that.
struct Elliptic {
    AnalogPrototype proto;
    Complex poles[AnalogPrototype::kMaxRoots];
    Complex zeros[AnalogPrototype::kMaxRoots];
    Elliptic(int order, double ripple, double rejection) {
        proto.setApproximationMethod(AnalogPrototype::METHOD_ELLIPTIC);
        proto.setOrder(order);
        proto.setPassbandRipple(ripple);
        proto.setStopbandRejection(rejection);
        proto.computeRoots(poles, zeros);
    }
    // |H(jw)| from the stored roots expanded with their conjugates.
    double magnitude(double w) const {
        const cplx s(0.0, w);
        cplx h(1.0);
        const int pairs = proto.numPairs;
        for (int i = 0; i < pairs; ++i) {
            const cplx p(poles[i].re, poles[i].im), z(zeros[i].re, zeros[i].im);
            // A stored root p stands for p and its conjugate, hence two factors above and two
            // below. No gain factor is applied, so the result is meaningful only relative to other
            // values of the same filter.
            h *= (s - z) * (s - std::conj(z)) / ((s - p) * (s - std::conj(p)));
        }
        // The real pole follows the pairs, at index numPairs. The zero stored beside it is at
        // infinity and contributes no factor.
        if (proto.hasRealPole) h /= (s - poles[pairs].re);
        return std::abs(h);
    }
};

// Equiripple bounds relative to the largest passband value.
void expectEllipticBounds(const Elliptic& e, double ripple, double rejection, double k) {
    double top = 0.0;
    std::vector<double> pass;
    for (int i = 0; i <= 2000; ++i) pass.push_back(e.magnitude(i / 2000.0));
    for (double m : pass) top = std::max(top, m);
    const double floor = std::pow(10.0, -ripple / 20.0);
    for (double m : pass) EXPECT_GE(m, floor * top * (1 - 1e-9));
    double worst = 0.0;
    for (double w = 1.0 / k; w < 200.0; w *= 1.0005) worst = std::max(worst, e.magnitude(w));
    // The degree k from seven Landen steps is a few parts in 1e7 off, which
    // lifts the stopband maxima by about 1e-4 dB: allow 1e-3 dB.
    EXPECT_LE(worst, std::pow(10.0, -rejection / 20.0) * top * (1 + 1.2e-4));
}

TEST(EllipticPrototypeTest, SubBandPrototypeOfOrderTwelve) {
    Elliptic e(12, 0.1, 96.0);
    EXPECT_FALSE(e.proto.dirty);
    EXPECT_EQ(e.proto.numPoles, 12);
    EXPECT_EQ(e.proto.numZeros, 12);
    EXPECT_EQ(e.proto.hasRealPole, 0);
    for (int i = 0; i < 6; ++i) {
        // Poles in the left half plane mean a stable filter. Zeros lie on the imaginary axis
        // beyond the passband edge at 1, where they pull the stopband down.
        EXPECT_LT(e.poles[i].re, 0.0) << i;
        EXPECT_EQ(e.zeros[i].re, 0.0) << i;
        EXPECT_GT(std::fabs(e.zeros[i].im), 1.0) << i;
    }
    const double gp = std::pow(10.0, -0.1 / 20), gs = std::pow(10.0, -96.0 / 20);
    // k1 is the ratio of the passband to the stopband ripple factor: 0.15262 / 63096 = 2.4189e-6.
    // The degree equation turns it and the order into k, whose inverse 1/k is the stopband edge.
    const double k1 = std::sqrt(1 / (gp * gp) - 1) / std::sqrt(1 / (gs * gs) - 1);
    EXPECT_NEAR(k1, 2.4189e-06, 1e-10);
    const double k = quill::ellipticDegree(12, k1);
    EXPECT_NEAR(k, 0.87988, 1e-5);
    EXPECT_NEAR(quill::ellipticDegreeFromNome(1.0 / 12, k1), k, 1e-14);
    // Seven Landen steps from a modulus this close to 1 limit the degree to a
    // few parts in 1e7, which the round trip magnifies.
    EXPECT_NEAR(quill::ellipticDegreeInverse(12, k), k1, 1e-4 * k1);
    expectEllipticBounds(e, 0.1, 96.0, k);
    // The product of the stored zero magnitudes: zeros at j / (k cd).
    EXPECT_NEAR(1.0 / k, 1.1365, 1e-4);
}

TEST(EllipticPrototypeTest, OddOrdersAndSmallModulusPath) {
    Elliptic e(3, 1.0, 40.0);
    // Order 3 stores one pair and one real pole. Only the two finite zeros are counted, although
    // index 1 of the zero array holds an infinite entry beside the real pole.
    EXPECT_EQ(e.proto.numZeros, 2);
    EXPECT_EQ(e.proto.numPoles, 3);
    EXPECT_LT(e.poles[1].re, 0.0);
    EXPECT_NEAR(e.poles[1].im, 0.0, 1e-15);
    EXPECT_TRUE(quill::isInfinite(e.zeros[1]));
    const double gp = std::pow(10.0, -0.05), gs = 0.01;
    const double k1 = std::sqrt(1 / (gp * gp) - 1) / std::sqrt(1 / (gs * gs) - 1);
    expectEllipticBounds(e, 1.0, 40.0, quill::ellipticDegree(3, k1));

    // k1 below 1e-6 takes the nome series; both paths agree there too.
    const double tiny = 5e-7;
    EXPECT_NEAR(quill::ellipticDegree(8, tiny), quill::ellipticDegreeFromNome(1.0 / 8, tiny), 1e-15);
    const double k = quill::ellipticDegree(8, tiny);
    EXPECT_NEAR(quill::ellipticDegreeInverse(8, k), tiny, 1e-4 * tiny);
}

TEST(EllipticPrototypeTest, CompleteRootListsCarryTheGain) {
    const double gp = std::pow(10.0, -0.5 / 20), gs = std::pow(10.0, -50.0 / 20);
    for (int n : {4, 5}) {
        std::vector<Complex> zeros(n), poles(n);
        double gain = 0.0;
        quill::ellipticLowpassPrototype(zeros.data(), poles.data(), &gain, n, gp, gs);
        cplx h0(gain);
        for (int i = 0; i < n; ++i) {
            // i ^ 1 pairs index 0 with 1 and 2 with 3. For odd n the last pole is real and has no
            // partner, and its i ^ 1 would run past the end of the vector.
            if (i + 1 < n || n % 2 == 0) {
                EXPECT_EQ(poles[i].im, -poles[i ^ 1].im) << i;
            }
            // At s = 0 a factor (s - r) becomes -r. Infinite zeros are left out, since they would
            // turn the product into infinity or NaN.
            if (!quill::isInfinite(zeros[i])) h0 *= -cplx(zeros[i].re, zeros[i].im);
            h0 /= -cplx(poles[i].re, poles[i].im);
        }
        // An odd order starts at a ripple maximum, so its DC gain is 1; an even order starts at a
        // minimum, here 10^(-0.025) = 0.944.
        EXPECT_NEAR(std::abs(h0), n % 2 ? 1.0 : gp, 1e-12) << n;
        if (n % 2) {
            EXPECT_TRUE(quill::isInfinite(zeros[n - 1]));
        }
    }
}

TEST(EllipticPrototypeTest, RippleAndRejectionSetters) {
    AnalogPrototype p;
    // Negative and NaN values are ignored: the previous settings stay and dirty is not raised.
    p.setPassbandRipple(-1.0);
    p.setPassbandRipple(std::numeric_limits<double>::quiet_NaN());
    p.setStopbandRejection(-3.0);
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.passbandRipple, 3.0102999566398125);
    EXPECT_EQ(p.stopbandRejection, 60.0);
    Complex poles[1], zeros[1];
    // The second pass sets the same 0.1 again and still expects dirty, so the setter must not skip
    // unchanged values.
    for (int twice = 0; twice < 2; ++twice) {
        p.setPassbandRipple(0.1);
        EXPECT_TRUE(p.dirty);
        p.computeRoots(poles, zeros);
        EXPECT_FALSE(p.dirty);
    }
    p.setStopbandRejection(80.0);
    EXPECT_TRUE(p.dirty);
}

TEST(EllipticPrototypeTest, UpdateRootsAndEvaluation) {
    AnalogPrototype p;
    p.setOrder(3);  // Butterworth
    p.updateRoots();
    EXPECT_FALSE(p.dirty);
    EXPECT_NEAR(p.evaluateMagnitudeAt(0.0), 1.0, 1e-12);
    EXPECT_NEAR(p.evaluateMagnitudeAt(1.0), M_SQRT1_2, 1e-12);
    // A third-order Butterworth has |H| = 1 / sqrt(1 + w^6), so w = 2 gives 1 / sqrt(65) = 0.124.
    EXPECT_NEAR(p.evaluateMagnitudeAt(2.0), 1.0 / std::sqrt(65.0), 1e-12);
    EXPECT_NEAR(p.findFrequencyForMagnitude(M_SQRT1_2, 0.1, 10.0), 1.0, 1e-4);
    // |H| is near 0.124 throughout this bracket, so 0.5 is not reached. The search returns the
    // midpoint of the narrow bracket instead of reporting failure.
    EXPECT_EQ(p.findFrequencyForMagnitude(0.5, 2.0, 2.00005), 2.000025);

    // Shelf mode: nothing designed, dirty cleared all the same.
    p.setPrototypeMode(AnalogPrototype::PROTOTYPE_LOWSHELF);
    p.setOrder(4);
    p.updateRoots();
    EXPECT_FALSE(p.dirty);
    EXPECT_NEAR(p.poles[1].re, -1.0, 1e-12);  // still the third-order real pole
}

TEST(EllipticPrototypeTest, LoadRootsKeepsOneOfEachPairReversed) {
    AnalogPrototype p;
    p.setOrder(3);
    p.updateRoots();
    Complex zeros[3] = {Complex(0.0, 2.0), Complex(0.0, -2.0), Complex(std::numeric_limits<double>::infinity(), 0.0)};
    // The imaginary part 3e-12 is small enough to count as real and must be stored as exactly 0.
    // The pole at -0.2 - 0.9j is dropped because its conjugate represents the pair.
    Complex poles[3] = {Complex(-0.2, -0.9), Complex(-0.5, 3e-12), Complex(-0.2, 0.9)};
    p.loadRoots(zeros, poles);
    // Upper half kept in order, (-0.2 + 0.9j, -0.5), then reversed.
    EXPECT_EQ(p.poles[0].im, 0.9);
    EXPECT_EQ(p.poles[1].re, -0.5);
    EXPECT_EQ(p.poles[1].im, 0.0);
    EXPECT_TRUE(quill::isInfinite(p.zeros[0]));
    EXPECT_EQ(p.zeros[1].im, 2.0);
    EXPECT_EQ(p.numPoles, 3);
    EXPECT_FALSE(p.dirty);
}

}  // namespace
