/*
 * Follows analog poles and zeros through the band transforms, the bilinear map and the pairing
 * into biquads, then checks the per-stage gain normalisation. Most band tests build a Butterworth
 * prototype and send it through digitalStages, which runs those steps in their required order.
 * Expected numerators come from where the zeros must land on the unit circle, so they hold before
 * any gain is applied. The remaining tests call a single step on small hand-made root lists.
 */
#include "dsp/quill/FrequencyTransforms.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/quill/AnalogPrototype.h"
#include "tests/dsp/quill/stage_response.h"

namespace {

using quill::Complex;
using quill_test::Stages;
const double kInf = std::numeric_limits<double>::infinity();

// Full Butterworth prototype of order n: pairs adjacent, the real pole last.
void butterworth(int n, std::vector<Complex>& poles, std::vector<Complex>& zeros) {
    poles.assign(n, Complex());
    zeros.assign(n, Complex(kInf, 0.0));
    for (int i = 0; i < n / 2; ++i) {
        // The angles place the poles on the left half of the unit circle. For n = 3 the pair uses
        // t = pi/6, giving -0.5 +/- 0.866i, and the odd order adds the real pole -1.
        const double t = (2 * i + 1) * M_PI / (2.0 * n);
        poles[2 * i] = Complex(-std::sin(t), std::cos(t));
        poles[2 * i + 1] = Complex(-std::sin(t), -std::cos(t));
    }
    if (n % 2) poles[n - 1] = Complex(-1.0);
}

TEST(BilinearTransformTest, MapsOriginInfinityAndTheImaginaryAxis) {
    const double fs = 44100.0;
    std::vector<Complex> poles = {Complex(0.0)};
    std::vector<Complex> zeros = {Complex(kInf, 0.0), Complex(kInf, -0.0)};
    // An analog frequency of 2 fs tan(w/2) is the one the bilinear map sends to the digital angle
    // w, so these poles should land on the unit circle at exactly the chosen angles.
    for (double w : {0.1, 1.0, 2.5, 3.1}) poles.push_back(Complex(0.0, 2.0 * fs * std::tan(w / 2.0)));
    quill::bilinearTransform(poles.data(), static_cast<int>(poles.size()), zeros.data(), 2, fs);
    EXPECT_NEAR(poles[0].re, 1.0, 1e-15);
    EXPECT_NEAR(poles[0].im, 0.0, 1e-15);
    // Infinity must become z = -1 as a special case, because evaluating (1 + s/2fs) / (1 - s/2fs)
    // there would give NaN. Both signs of the zero imaginary part are tried.
    for (const Complex& z : zeros) {
        EXPECT_EQ(z.re, -1.0);
        EXPECT_EQ(z.im, 0.0);
    }
    const double ws[] = {0.1, 1.0, 2.5, 3.1};
    // Index 0 holds the pole from the origin, hence the offset of one.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quill::abs(poles[i + 1]), 1.0, 1e-12);
        EXPECT_NEAR(quill::arg(poles[i + 1]), ws[i], 1e-12);
    }
}

// Runs a prototype through a transform, the bilinear map and the pairing.
template <typename Transform>
Stages digitalStages(int n, int outCount, double fs, Transform transform) {
    std::vector<Complex> p, z;
    butterworth(n, p, z);
    std::vector<Complex> op(outCount), oz(outCount);
    transform(p.data(), z.data(), op.data(), oz.data(), n);
    quill::bilinearTransform(op.data(), outCount, oz.data(), outCount, fs);
    Stages s((outCount + 1) / 2);
    quill::polesAndZerosToBiquads(op.data(), oz.data(), outCount, s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(),
                                  s.a2.data());
    return s;
}

TEST(FrequencyTransformTest, HighpassNumeratorsBeforeNormalisation) {
    for (int n : {2, 3, 4}) {
        // The lambda appends the cutoff after the forwarded pointers and order. The numerators do
        // not depend on 6000: highpass zeros sit at s = 0, which maps to z = 1, so a pair gives 1,
        // -2, 1 and a single zero 1, -1, 0.
        const Stages s = digitalStages(n, n, 44100.0, [](auto... a) { quill::prototypeToHighpass(a..., 6000.0); });
        for (int i = 0; i < n / 2; ++i) {
            EXPECT_EQ(s.b0[i], 1.0);
            EXPECT_NEAR(s.b1[i], -2.0, 1e-15);
            EXPECT_NEAR(s.b2[i], 1.0, 1e-15);
        }
        if (n % 2) {
            EXPECT_NEAR(s.b1[n / 2], -1.0, 1e-15);
            EXPECT_EQ(s.b2[n / 2], 0.0);
            EXPECT_EQ(s.a2[n / 2], 0.0);
        }
    }
}

TEST(FrequencyTransformTest, BandpassNumeratorsAlternateAndOddEndsWithADifference) {
    // The band edges are prewarped so that the bilinear map returns them to 707.1 and 1414.2 Hz.
    const double w1 = 2 * 44100.0 * std::tan(M_PI * 707.1 / 44100.0);
    const double w2 = 2 * 44100.0 * std::tan(M_PI * 1414.2 / 44100.0);
    for (int n : {2, 3}) {
        const Stages s = digitalStages(n, 2 * n, 44100.0, [&](auto... a) { quill::prototypeToBandpass(a..., w1, w2); });
        ASSERT_EQ(s.size(), n);
        // Half of the zeros lie at z = -1 and half at z = 1. Stage 0 takes two of the former,
        // stage 1 two of the latter, and for n = 3 the last stage takes one of each: (1 + x)(1 -
        // x) = 1 - x^2.
        EXPECT_NEAR(s.b1[0], 2.0, 1e-12);
        EXPECT_NEAR(s.b2[0], 1.0, 1e-12);
        EXPECT_NEAR(s.b1[1], -2.0, 1e-12);
        EXPECT_NEAR(s.b2[1], 1.0, 1e-12);
        if (n == 3) {
            EXPECT_NEAR(s.b1[2], 0.0, 1e-12);
            EXPECT_NEAR(s.b2[2], -1.0, 1e-12);
        }
        // Every stage is a real conjugate pair: stable poles inside the unit circle.
        for (int i = 0; i < s.size(); ++i) EXPECT_LT(std::fabs(s.a2[i]), 1.0);
    }
}

TEST(FrequencyTransformTest, BandstopZerosSitAtTheDigitalCentre) {
    const double fs = 44100.0;
    const double w1 = 2 * fs * std::tan(M_PI * 707.1 / fs);
    const double w2 = 2 * fs * std::tan(M_PI * 1414.2 / fs);
    // Bandstop zeros lie at +/- i sqrt(w1 w2) in the analog plane. The inverse of the prewarping
    // gives their digital angle, about 0.1425 rad, and a unit-circle pair there has b1 = -2
    // cos(angle), close to -1.9797.
    const double centre = 2.0 * std::atan(std::sqrt(w1 * w2) / (2 * fs));
    for (int n : {1, 2, 3}) {
        const Stages s = digitalStages(n, 2 * n, fs, [&](auto... a) { quill::prototypeToBandstop(a..., w1, w2); });
        for (int i = 0; i < s.size(); ++i) {
            EXPECT_NEAR(s.b1[i], -2.0 * std::cos(centre), 1e-12);
            EXPECT_NEAR(s.b1[i], -1.9797, 5e-5);
            EXPECT_NEAR(s.b2[i], 1.0, 1e-12);
        }
    }
}

TEST(FrequencyTransformTest, LowpassAndHighShelfScaleAndExchange) {
    const Complex p[] = {Complex(-0.5, 0.5), Complex(-0.5, -0.5)};
    const Complex z[] = {Complex(-0.25, 0.25), Complex(kInf, 0.0)};
    Complex op[2], oz[2];
    quill::prototypeToLowpass(p, z, op, oz, 2, 4.0);
    EXPECT_EQ(op[0].re, -2.0);
    EXPECT_EQ(op[1].im, -2.0);
    EXPECT_EQ(oz[0].im, 1.0);
    EXPECT_TRUE(quill::isInfinite(oz[1]));
    // The high shelf swaps the two lists as well as scaling them: the new pole is the old zero,
    // -0.25 * 4 = -1, and the new zero comes from the old pole, -0.5 * 4 = -2.
    quill::prototypeToHighShelf(p, z, op, oz, 2, 4.0);
    EXPECT_EQ(op[0].re, -1.0);
    EXPECT_EQ(oz[1].im, -2.0);
}

TEST(PolesAndZerosToBiquadsTest, OddCountsEndWithAFirstOrderStage) {
    // Unlike conjugatePairsToBiquads, this function takes both members of a pair as adjacent
    // entries, so three roots make one full stage and one first-order stage.
    const Complex p[] = {Complex(0.5, 0.5), Complex(0.5, -0.5), Complex(0.25)};
    const Complex z[] = {Complex(-1.0), Complex(-1.0), Complex(1.0)};
    Stages s(2);
    quill::polesAndZerosToBiquads(p, z, 3, s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
    const double want[2][5] = {{1, 2, 1, -1, 0.5}, {1, -1, 0, -0.25, 0}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.b0[i], want[i][0]);
        EXPECT_EQ(s.b1[i], want[i][1]);
        EXPECT_EQ(s.b2[i], want[i][2]);
        EXPECT_EQ(s.a1[i], want[i][3]);
        EXPECT_EQ(s.a2[i], want[i][4]);
    }
    Stages one(1);
    quill::polesAndZerosToBiquads(p + 2, z + 2, 1, one.b0.data(), one.b1.data(), one.b2.data(), one.a1.data(),
                                  one.a2.data());
    EXPECT_EQ(one.b1[0], -1.0);
    EXPECT_EQ(one.a1[0], -0.25);
    EXPECT_EQ(one.a2[0], 0.0);
}

TEST(NormalizeStageGainsTest, SetsEachStageMagnitudeAtTheFrequency) {
    Stages s(2);
    s.b0 = {1.0, 1.0};
    s.b1 = {2.0, 1.0};
    s.b2 = {1.0, 0.0};
    s.a1 = {-1.0, -0.25};
    s.a2 = {0.5, 0.0};
    const Stages before = s;
    // With a stage count of 0 nothing may be scaled.
    quill::normalizeStageGains(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data(), 0.0, 0, 1.0);
    EXPECT_EQ(s.b1, before.b1);
    // The gain applies to each stage, not to the cascade. At w = 0 stage 0 has gain 4 / 0.5 = 8,
    // so its numerator is scaled by 1/8 to reach 1. The angle pi is avoided because both
    // numerators vanish there and no scale could reach the target.
    for (const auto& c : {std::pair<double, double>{0.0, 1.0}, {M_PI / 2, 0.5}, {2.0, 3.0}}) {
        s = before;
        quill::normalizeStageGains(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data(), c.first, 2,
                                   c.second);
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(quill_test::stageMagnitude(s, i, c.first), c.second, 1e-13);
        // Scaling must touch the numerators alone; changing a1 or a2 would move the poles.
        EXPECT_EQ(s.a1, before.a1);
        EXPECT_EQ(s.a2, before.a2);
    }
}

}  // namespace
