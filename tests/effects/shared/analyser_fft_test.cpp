// Analyser FFT routines against a double-precision DFT: packed and split layouts, scaling,
// the complex pairs and inverses, index routines, and a packed form without its scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "effects/shared/AnalyserFFT.h"
#include "tests/support/allocation_switches.h"
#include "tests/support/test_signals.h"

namespace {

using namespace libFX;
using Spectrum = std::vector<std::complex<double>>;

constexpr double kPi = 3.14159265358979323846;

// X(k) = (1/N) sum x(n) e^(-2 pi i n k / N), k = 0 .. N/2.
Spectrum realDft(const std::vector<float>& x) {
    const size_t n = x.size();
    Spectrum out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum;
        // The phase index i * k is reduced modulo N as an exact integer, because the exponential
        // repeats every N steps. For N = 4096, i = 4095 and k = 2048 the product 8386560 becomes
        // 2048, an angle of -pi instead of over two thousand turns with their rounding error.
        for (size_t i = 0; i < n; ++i)
            sum += double(x[i]) * std::polar(1.0, -2.0 * kPi * double(i * k % n) / double(n));
        out[k] = sum / double(n);
    }
    return out;
}

// Bins 0 and N/2 of a real signal have no imaginary part, so they share the first pair. With N =
// 8, x[0] is bin 0, x[1] is bin 4, and x[2], x[3] are the two parts of bin 1. N = 2 leaves the
// loop empty.
Spectrum fromPacked(const std::vector<float>& x) {
    const size_t h = x.size() / 2;
    Spectrum out(h + 1);
    out[0] = x[0];
    out[h] = x[1];
    for (size_t k = 1; k < h; ++k) out[k] = {x[2 * k], x[2 * k + 1]};
    return out;
}

// Real parts ascend from the front and imaginary parts descend from the back. With N = 8, bin 3 is
// read from x[3] and x[5], while x[0] and x[4] stand alone as the purely real bins 0 and 4.
Spectrum fromSplit(const std::vector<float>& x) {
    const size_t n = x.size(), h = n / 2;
    Spectrum out(h + 1);
    out[0] = x[0];
    out[h] = x[h];
    for (size_t k = 1; k < h; ++k) out[k] = {x[k], x[n - k]};
    return out;
}

std::vector<float> noise(size_t n, uint32_t seed) {
    qor_test::TestNoise source(seed);
    std::vector<float> x(n);
    for (float& v : x) v = source.next();
    return x;
}

// The length of a sets the loop, so b must hold at least as many bins.
double worst(const Spectrum& a, const Spectrum& b) {
    double w = 0.0;
    for (size_t k = 0; k < a.size(); ++k) w = std::max(w, std::abs(a[k] - b[k]));
    return w;
}

struct RealForm {
    const char* name;
    void (*transform)(float*, int32_t);
    Spectrum (*read)(const std::vector<float>&);
};

// A row added here is picked up by each test that loops over the table. realFFTDif is tested
// apart, because neither reader undoes its bit-reversed order.
const RealForm kRealForms[] = {
    {"realFFTPacked", realFFTPacked, fromPacked},
    {"realFFTSplitOrder", realFFTSplitOrder, fromSplit},
    {"splitRadixRealFFT", splitRadixRealFFT, fromSplit},
    {"splitRadixRealFFTPacked", splitRadixRealFFTPacked, fromPacked},
    {"realFFTDifPacked", realFFTDifPacked, fromPacked},
    {"realFFTFromHalfComplex", realFFTFromHalfComplex, fromPacked},
};

TEST(AnalyserFFT, FourPointsGiveTheSumsOfTheirLayout) {
    const float x0 = 1, x1 = 2, x2 = 3, x3 = 5;
    std::vector<float> x = {x0, x1, x2, x3};
    realFFTPacked(x.data(), 4);
    // With 1, 2, 3, 5 the expected floats are 2.75, -0.75, -0.5 and 0.75. Small integers divided
    // by four are exact in binary, which is why this comparison needs no tolerance.
    EXPECT_EQ(x, (std::vector<float>{(x0 + x1 + x2 + x3) / 4, (x0 - x1 + x2 - x3) / 4, (x0 - x2) / 4, (x3 - x1) / 4}));
    for (const RealForm& form : kRealForms) {
        std::vector<float> y = {x0, x1, x2, x3};
        form.transform(y.data(), 4);
        EXPECT_LT(worst(form.read(y), realDft({x0, x1, x2, x3})), 1e-6) << form.name;
    }
}

TEST(AnalyserFFT, ConstantsAndPureTonesLandOnTheirBins) {
    for (const RealForm& form : kRealForms) {
        SCOPED_TRACE(form.name);
        const int32_t n = 64;
        std::vector<float> c(n, 0.75f);
        form.transform(c.data(), n);
        const Spectrum dc = form.read(c);
        EXPECT_NEAR(dc[0].real(), 0.75, 1e-6);
        for (size_t k = 1; k < dc.size(); ++k) EXPECT_LT(std::abs(dc[k]), 1e-6) << k;

        for (int32_t k : {1, 5, 31}) {
            const double amplitude = 0.8;
            std::vector<float> cosine(n), sine(n);
            for (int32_t i = 0; i < n; ++i) {
                cosine[size_t(i)] = float(amplitude * std::cos(2 * kPi * k * i / n));
                sine[size_t(i)] = float(amplitude * std::sin(2 * kPi * k * i / n));
            }
            form.transform(cosine.data(), n);
            form.transform(sine.data(), n);
            // A real tone divides its amplitude between bins k and N - k, so 0.8 reads as 0.4. The
            // cosine fills the real part; the sine fills the imaginary part, negative because the
            // forward exponent is negative.
            EXPECT_NEAR(form.read(cosine)[size_t(k)].real(), amplitude / 2, 1e-5) << k;
            EXPECT_NEAR(form.read(cosine)[size_t(k)].imag(), 0.0, 1e-5) << k;
            EXPECT_NEAR(form.read(sine)[size_t(k)].real(), 0.0, 1e-5) << k;
            EXPECT_NEAR(form.read(sine)[size_t(k)].imag(), -amplitude / 2, 1e-5) << k;
        }
    }
}

TEST(AnalyserFFT, EveryRealFormMatchesTheDftUpTo4096) {
    for (int32_t n = 2; n <= 4096; n *= 2) {
        const std::vector<float> x = noise(size_t(n), unsigned(n));
        const Spectrum expected = realDft(x);
        for (const RealForm& form : kRealForms) {
            std::vector<float> y = x;
            form.transform(y.data(), n);
            // Single precision, the radix-2 twiddles advanced by repeated addition: bins of
            // noise near 1 / sqrt(3 N) come out within 2e-7.
            EXPECT_LT(worst(form.read(y), expected), 2e-7) << form.name << " " << n;
        }
    }
}

TEST(AnalyserFFT, DifOrderHoldsEachBinAtItsReversedPair) {
    const int32_t n = 32;
    const std::vector<float> x = noise(size_t(n), 7);
    const Spectrum expected = realDft(x);
    std::vector<float> y = x;
    realFFTDif(y.data(), n);
    EXPECT_NEAR(y[0], expected[0].real(), 1e-6);
    EXPECT_NEAR(y[1], expected[size_t(n / 2)].real(), 1e-6);
    // Pair 0 is skipped since it holds the two real bins 0 and N/2. The other pairs are placed by
    // reversing one bit fewer than log2 N: for N = 16, pair 1 holds bin 4 and pair 3 holds bin 6.
    for (int32_t p = 1; p < n / 2; ++p) {
        const std::complex<double> bin = expected[size_t(bitReverseIndexRelative(p, n))];
        EXPECT_NEAR(y[size_t(2 * p)], bin.real(), 1e-6) << p;
        EXPECT_NEAR(y[size_t(2 * p + 1)], bin.imag(), 1e-6) << p;
    }
}

TEST(AnalyserFFT, InversesReturnTheInput) {
    for (int32_t n : {2, 4, 8, 64, 1024}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = noise(size_t(n), 11);
        const auto close = [&](const std::vector<float>& y, double tolerance) {
            double w = 0.0;
            for (size_t i = 0; i < x.size(); ++i) w = std::max(w, double(std::fabs(y[i] - x[i])));
            return w < tolerance;
        };
        // The forward transforms already divide by N, so the inverses must add no scale of their
        // own for the input to return.
        std::vector<float> y = x;
        splitRadixRealFFT(y.data(), n);
        splitRadixRealInverseFFT(y.data(), n);
        EXPECT_TRUE(close(y, 1e-5)) << "split radix";
        // Passing the output of one forward transform to the other's inverse shows that both use
        // the same split order; a private layout would still survive its own round trip.
        y = x;
        realFFTSplitOrder(y.data(), n);
        splitRadixRealInverseFFT(y.data(), n);
        EXPECT_TRUE(close(y, 1e-5)) << "radix 2 then split-radix inverse";
        y = x;
        realFFTFromHalfComplex(y.data(), n);
        realInverseFFTFromHalfComplex(y.data(), n);
        EXPECT_TRUE(close(y, 1e-5)) << "half complex";
        y = x;
        realFFTPacked(y.data(), n);
        realInverseFFTFromHalfComplex(y.data(), n);
        EXPECT_TRUE(close(y, 1e-5)) << "packed forms share one layout";
    }
}

TEST(AnalyserFFT, ComplexTransformsMatchTheDftAndInvert) {
    for (int32_t n : {1, 2, 8, 256}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = noise(size_t(2 * n), 3);
        // The reference sum is left undivided, since complexFFTForward scales by 1 / N and
        // complexFFTDif does not; the first comparison divides it, the second takes it as it is.
        Spectrum expected(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            for (int32_t i = 0; i < n; ++i)
                expected[size_t(k)] += std::complex<double>(x[size_t(2 * i)], x[size_t(2 * i + 1)]) *
                                       std::polar(1.0, -2.0 * kPi * double(int64_t(i) * k % n) / n);

        std::vector<float> y = x;
        complexFFTForward(y.data(), n);
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_NEAR(y[size_t(2 * k)], expected[size_t(k)].real() / n, 1e-5) << k;
            EXPECT_NEAR(y[size_t(2 * k + 1)], expected[size_t(k)].imag() / n, 1e-5) << k;
        }
        complexFFTInverse(y.data(), n);
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], x[i], 1e-5) << i;

        y = x;
        // complexFFTDif leaves its bins bit-reversed and complexFFTDit takes them in that order,
        // so no permutation is needed between them. Neither scales, so the input returns
        // multiplied by N, and the tolerance grows with it.
        complexFFTDif(y.data(), n);
        for (int32_t p = 0; p < n; ++p) {
            const std::complex<double> bin = expected[size_t(bitReverseIndex(p, n))];
            EXPECT_NEAR(y[size_t(2 * p)], bin.real(), 1e-4) << "bit-reversed out, unscaled " << p;
            EXPECT_NEAR(y[size_t(2 * p + 1)], bin.imag(), 1e-4) << p;
        }
        complexFFTDit(y.data(), n);
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], x[i] * n, 1e-4 * n) << "unscaled inverse " << i;
    }
}

TEST(AnalyserFFT, BitReversalIndexesAndPermutation) {
    // Only the low log2(n) bits of i are reversed: 3 of 8 is 011 and becomes 110, or 6; 5 of 2
    // keeps a single bit and gives 1; n = 1 has no bits and gives 0.
    struct Case {
        int32_t i, n, reversed;
    } cases[] = {{0, 8, 0}, {1, 8, 4}, {3, 8, 6}, {6, 16, 6}, {1, 16, 8}, {5, 2, 1}, {9, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(bitReverseIndex(c.i, c.n), c.reversed) << c.i << " of " << c.n;
    EXPECT_EQ(bitReverseIndexRelative(1, 16), 4);
    EXPECT_EQ(bitReverseIndexRelative(3, 16), 6);

    std::vector<float> x(16);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(i);
    // The count is in complex pairs, not floats, and both halves of a pair move together: pair 1,
    // holding 2 and 3, changes places with pair 4, holding 8 and 9.
    bitReverseComplex(x.data(), 8);
    EXPECT_EQ(x, (std::vector<float>{0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15}));
}

TEST(AnalyserFFT, SplitAndMergeOfARealSpectrumUndoEachOther) {
    const int32_t h = 16;
    const std::vector<float> x = noise(size_t(2 * h), 5);
    std::vector<float> y = x;
    splitRealSpectrum(y.data(), h);
    EXPECT_FLOAT_EQ(y[0], x[0] + x[1]);
    EXPECT_FLOAT_EQ(y[1], x[0] - x[1]);
    mergeRealSpectrum(y.data(), h);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], x[i], 1e-6) << i;
}

TEST(AnalyserFFT, PackedFormsWithoutScratchLeaveTheDataAlone) {
    const std::vector<float> x = noise(64, 9);
    for (auto* transform : {realFFTPacked, splitRadixRealFFTPacked, realFFTDifPacked}) {
        std::vector<float> y = x;
        {
            // The inner block limits the switch to the transform, so the copy before it and the
            // comparison after it run without it. The exact comparison then shows that no sample
            // was altered on the way out.
            qor_test::FailNothrowAllocations failing;
            transform(y.data(), 64);
        }
        EXPECT_EQ(y, x);
    }
}

}  // namespace
