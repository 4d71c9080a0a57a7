/*
 * Checks the vector routines used for spectral work against plain scalar results. Bad arguments
 * must be reported without touching the output; after that come overlapping moves, thresholding,
 * and the conversions between real and imaginary parts and magnitude and phase. The round trip
 * feeds computed magnitudes into the polar conversion together with phases of its own. The last
 * case reuses the input arrays as outputs.
 */
#include <ipps.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(IppsSpectral, ArgumentErrorsWriteNothing) {
    // The outputs are filled with 7, a value to recognise them by if a call that should fail
    // writes after all.
    float a[4] = {1, 2, 3, 4}, b[4] = {1, 1, 1, 1}, c[4] = {7, 7, 7, 7}, d[4] = {7, 7, 7, 7};
    struct Case {
        const char* name;
        // One signature for all the routines: two sources, two outputs and a length. Each lambda
        // passes on only what its routine takes, and as none captures anything they convert to
        // plain function pointers.
        IppStatus (*call)(float*, float*, float*, float*, int);
    };
    const Case cases[] = {
        {"move", [](float* s, float*, float* o, float*, int n) { return ippsMove_32f(s, o, n); }},
        {"add", [](float* s, float*, float* o, float*, int n) { return ippsAdd_32f_I(s, o, n); }},
        {"mul", [](float* s, float*, float* o, float*, int n) { return ippsMul_32f_I(s, o, n); }},
        {"threshold", [](float*, float*, float* o, float*, int n) { return ippsThreshold_LTAbsVal_32f_I(o, n, 1, 0); }},
        {"magnitude", [](float* s, float* t, float* o, float*, int n) { return ippsMagnitude_32f(s, t, o, n); }},
        {"phase", [](float* s, float* t, float* o, float*, int n) { return ippsPhase_32f(s, t, o, n); }},
        {"polar", [](float* s, float* t, float* o, float* p, int n) { return ippsPolarToCart_32f(s, t, o, p, n); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(cs.call(a, b, c, d, 0), ippStsSizeErr);
        EXPECT_EQ(cs.call(a, b, c, d, -3), ippStsSizeErr);
        // The third argument is the one that every entry uses, so it is the pointer set to null
        // here.
        EXPECT_EQ(cs.call(a, b, nullptr, d, 4), ippStsNullPtrErr);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(c[i], 7.0f);
        EXPECT_EQ(cs.call(a, b, c, d, 4), ippStsNoErr);
        // The valid call has overwritten the outputs, so the 7s are put back for the next routine.
        std::fill(c, c + 4, 7.0f);
        std::fill(d, d + 4, 7.0f);
    }
    // These two cover pointers the table leaves alone: the first source and the second output.
    EXPECT_EQ(ippsPhase_32f(nullptr, b, c, 4), ippStsNullPtrErr);
    EXPECT_EQ(ippsPolarToCart_32f(a, b, c, nullptr, 4), ippStsNullPtrErr);
}

TEST(IppsSpectral, OverlappingMovesEitherWay) {
    std::vector<float> v = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(ippsMove_32f(v.data() + 2, v.data(), 6), ippStsNoErr);
    EXPECT_EQ(v, (std::vector<float>{2, 3, 4, 5, 6, 7, 6, 7}));
    // The destination starts one element after the source. A simple forward copy would spread the
    // first 2 over the whole array, so the overlap has to be handled.
    ASSERT_EQ(ippsMove_32f(v.data(), v.data() + 1, 7), ippStsNoErr);
    EXPECT_EQ(v, (std::vector<float>{2, 2, 3, 4, 5, 6, 7, 6}));
}

TEST(IppsSpectral, ThresholdZeroesOnlyValuesBelowTheLevel) {
    std::vector<float> v = {1e-12f, -1e-12f, 1e-11f, -2e-11f, 0.5f, -0.0f};
    // Magnitudes are compared, so -2e-11 stays although it is less than the level as a signed
    // number. A value exactly at 1e-11 stays too.
    ASSERT_EQ(ippsThreshold_LTAbsVal_32f_I(v.data(), 6, 1e-11f, 0.0f), ippStsNoErr);
    EXPECT_EQ(v, (std::vector<float>{0, 0, 1e-11f, -2e-11f, 0.5f, 0}));
}

// Lengths with every tail size, over all four quadrants, both zero signs and large phases.
TEST(IppsSpectral, PhaseMagnitudeAndPolarMatchTheRuntimeAcrossLengthsAndQuadrants) {
    for (int len : {1, 3, 4, 7, 64, 1031}) {
        std::vector<float> re(len), im(len), mag(len), ph(len), outRe(len), outIm(len);
        for (int i = 0; i < len; ++i) {
            // The max keeps the divisor at 1 for a single element, which then gets -3.3; longer
            // arrays run from -3.3 to 3.3.
            const double a = -3.3 + 6.6 * i / std::max(1, len - 1);
            re[i] = float((i % 5) * 0.7 * std::cos(a * 5.0));
            im[i] = float((i % 3 - 1) * 1.3 * std::sin(a * 3.0));
        }
        if (len >= 4) {
            // The expected phases here are pi, -pi, 0 and -pi / 2. The first two points differ
            // only in the sign of their zero imaginary part.
            re[0] = -1.0f, im[0] = 0.0f;
            re[1] = -1.0f, im[1] = -0.0f;
            re[2] = 0.0f, im[2] = 0.0f;
            re[3] = 0.0f, im[3] = -2.0f;
        }
        ASSERT_EQ(ippsPhase_32f(re.data(), im.data(), ph.data(), len), ippStsNoErr);
        ASSERT_EQ(ippsMagnitude_32f(re.data(), im.data(), mag.data(), len), ippStsNoErr);
        for (int i = 0; i < len; ++i) {
            ASSERT_NEAR(ph[i], std::atan2(double(im[i]), double(re[i])), 4e-7) << len << " " << i;
            ASSERT_NEAR(mag[i], std::hypot(double(re[i]), double(im[i])), 1e-6) << i;
        }
        std::vector<float> phases(len);
        // Phases run from -9000 to 9000 radians, over 1400 turns either way, so the reduction to
        // one turn has to stay accurate.
        for (int i = 0; i < len; ++i) phases[i] = float(-9000.0 + 18000.0 * i / std::max(1, len - 1));
        ASSERT_EQ(ippsPolarToCart_32f(mag.data(), phases.data(), outRe.data(), outIm.data(), len), ippStsNoErr);
        for (int i = 0; i < len; ++i) {
            // The tolerance grows with the magnitude: 1e-6 at 0 and 3e-6 at 2.
            ASSERT_NEAR(outRe[i], mag[i] * std::cos(double(phases[i])), 1e-6 * (1 + mag[i])) << i;
            ASSERT_NEAR(outIm[i], mag[i] * std::sin(double(phases[i])), 1e-6 * (1 + mag[i])) << i;
        }
    }
}

TEST(IppsSpectral, PolarToCartMayWriteOverItsInputs) {
    std::vector<float> mag = {1, 2, 3, 4, 5}, ph = {0, 1, 2, 3, 4};
    // Copies are needed because the call replaces the magnitudes with real parts and the phases
    // with imaginary parts. Each pair must be read before either of its results is stored.
    const auto m0 = mag, p0 = ph;
    ASSERT_EQ(ippsPolarToCart_32f(mag.data(), ph.data(), mag.data(), ph.data(), 5), ippStsNoErr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(mag[i], m0[i] * std::cos(p0[i]), 1e-5);
        EXPECT_NEAR(ph[i], m0[i] * std::sin(p0[i]), 1e-5);
    }
}

}  // namespace
