// The real-signal transforms in the packed conjugate-symmetric layout and the
// window functions of the vector stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ipps.h"

namespace {

using cd = std::complex<double>;

// Reference transform in double precision: iterative radix 2, e^(-2 pi i nk / N).
std::vector<cd> referenceDft(const std::vector<float>& x) {
    // The length must be a power of two. The result is unscaled, so callers divide by N
    // themselves. A length of 1 skips both loops and comes back as it is.
    const size_t n = x.size();
    std::vector<cd> a(x.begin(), x.end());
    // Puts the values in bit-reversed order, with j as the reversal of i, counted up from the top
    // bit. For n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j moves each pair
    // once: 1 and 4 are swapped at i = 1 and left alone at i = 4.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins neighbouring transforms of len / 2 points into one of len points, until a single one
    // covers the whole input.
    for (size_t len = 2; len <= n; len <<= 1) {
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                // Each factor is computed from its own angle, not by repeated multiplication, so
                // rounding errors don't build up in the reference.
                const cd w = std::polar(1.0, -2.0 * M_PI * double(k) / double(len));
                // Both inputs are read before either is overwritten, as the step works in place.
                const cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    return a;
}

// Holds the memory of a real-signal transform. spec points into mem, so an object must not be
// copied or its mem resized.
struct RealSpec {
    std::vector<Ipp8u> mem, work;
    IppsFFTSpec_R_32f* spec = nullptr;
    RealSpec(int order, int flag) {
        int specSize = 0, initSize = 0, workSize = 0;
        EXPECT_EQ(ippsFFTGetSize_R_32f(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize), 0);
        mem.resize(size_t(specSize));
        // One byte more than asked for, to make up for the offset in buffer().
        work.resize(size_t(workSize) + 1);
        EXPECT_EQ(ippsFFTInit_R_32f(&spec, order, flag, ippAlgHintFast, mem.data(), nullptr), 0);
    }
    // Odd addresses too: the work buffer may have any alignment.
    Ipp8u* buffer() { return work.data() + 1; }
};

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = d(g);
    return x;
}

TEST(PlatformRealFft, MatchesTheDoubleTransformAndInvertsAtEveryOrder) {
    for (int order = 0; order <= 16; ++order) {
        const size_t n = size_t(1) << order;
        const std::vector<float> x = noise(n, unsigned(order) + 1);
        const std::vector<cd> ref = referenceDft(x);
        RealSpec s(order, IPP_FFT_DIV_FWD_BY_N);
        // N real values give N / 2 + 1 complex bins, which is N + 2 floats. The 99 makes a bin
        // left unwritten stand out.
        std::vector<float> ccs(n + 2, 99.0f);
        ASSERT_EQ(ippsFFTFwd_RToCCS_32f(x.data(), ccs.data(), s.spec, s.buffer()), 0);
        double err = 0.0, norm = 0.0;
        for (size_t k = 0; k <= n / 2; ++k) {
            const cd got(ccs[2 * k], ccs[2 * k + 1]);
            // The reference is unscaled, so it is divided by N to match the flag that scales the
            // forward transform.
            err += std::norm(got - ref[k] / double(n));
            norm += std::norm(ref[k] / double(n));
        }
        // An error relative to the whole spectrum's energy, so one limit serves every length.
        EXPECT_LT(std::sqrt(err / norm), 2e-6) << "order " << order;
        // For real input the first and last bins have no imaginary part, and it must be exactly
        // zero. With N = 512 the last one is at index 2 * 256 + 1 = 513; with N = 1 both checks
        // read index 1.
        EXPECT_EQ(ccs[1], 0.0f) << order;
        EXPECT_EQ(ccs[2 * (n / 2) + 1], 0.0f) << order;

        std::vector<float> back(n, 99.0f);
        // With this flag the inverse doesn't scale, so the round trip gives back the input itself.
        ASSERT_EQ(ippsFFTInv_CCSToR_32f(ccs.data(), back.data(), s.spec, s.buffer()), 0);
        double diff = 0.0, energy = 0.0;
        for (size_t i = 0; i < n; ++i) {
            diff += (double(back[i]) - x[i]) * (double(back[i]) - x[i]);
            energy += double(x[i]) * x[i];
        }
        EXPECT_LT(std::sqrt(diff / energy), 2e-6) << "order " << order;
    }
}

TEST(PlatformRealFft, SineOnABinAndTheFlagsScaling) {
    constexpr int order = 9, n = 1 << order;
    std::vector<float> x(n);
    // 37 whole periods fit in the 512 samples, so the signal falls on bin 37 alone, stored at 2 *
    // 37 = 74 and 75.
    for (int i = 0; i < n; ++i) x[size_t(i)] = 0.8f * float(std::cos(2.0 * M_PI * 37.0 * i / n));
    struct Case {
        int flag;
        double forward, inverse;
    };
    // The factor each flag puts on the forward and on the inverse transform.
    const Case cases[] = {{IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0},
                          {IPP_FFT_DIV_INV_BY_N, 1.0, 1.0 / n},
                          {IPP_FFT_DIV_BY_SQRTN, 1.0 / std::sqrt(double(n)), 1.0 / std::sqrt(double(n))},
                          {IPP_FFT_NODIV_BY_ANY, 1.0, 1.0}};
    for (const Case& c : cases) {
        RealSpec s(order, c.flag);
        std::vector<float> ccs(n + 2);
        ASSERT_EQ(ippsFFTFwd_RToCCS_32f(x.data(), ccs.data(), s.spec, s.buffer()), 0);
        // Amplitude A on bin k: magnitude A / 2 with the 1/N forward.
        EXPECT_NEAR(std::hypot(ccs[74], ccs[75]), 0.4 * n * c.forward, 1e-5 * n * c.forward) << c.flag;
        // Bin 38, the next one up, must be empty.
        EXPECT_NEAR(std::hypot(ccs[76], ccs[77]), 0.0, 1e-5 * n * c.forward) << c.flag;
        std::vector<float> back(n);
        ASSERT_EQ(ippsFFTInv_CCSToR_32f(ccs.data(), back.data(), s.spec, s.buffer()), 0);
        // An unscaled round trip multiplies by N. The first three flags bring that back to 1, for
        // example 1/512 * 1 * 512; without division it stays 512.
        const double round = c.forward * c.inverse * n;
        for (int i = 0; i < n; i += 61) EXPECT_NEAR(back[size_t(i)], x[size_t(i)] * round, 1e-5 * round) << c.flag;
    }
}

TEST(PlatformRealFft, InPlaceGivesTheSameBits) {
    constexpr int order = 11, n = 1 << order;
    RealSpec s(order, IPP_FFT_DIV_FWD_BY_N);
    const std::vector<float> x = noise(n, 7);
    std::vector<float> apart(n + 2), inPlace(x.begin(), x.end());
    // The input has N values but the spectrum needs N + 2, so the array must grow before the
    // transform writes over it.
    inPlace.resize(n + 2);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(x.data(), apart.data(), s.spec, s.buffer()), 0);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(inPlace.data(), inPlace.data(), s.spec, s.buffer()), 0);
    EXPECT_EQ(apart, inPlace);
    std::vector<float> back(n);
    ASSERT_EQ(ippsFFTInv_CCSToR_32f(apart.data(), back.data(), s.spec, s.buffer()), 0);
    ASSERT_EQ(ippsFFTInv_CCSToR_32f(inPlace.data(), inPlace.data(), s.spec, s.buffer()), 0);
    // The inverse writes N values, so the two floats past them are cut off before comparing.
    inPlace.resize(n);
    EXPECT_EQ(back, inPlace);
}

// Every byte of a prepared FFT's block is cleared or written: a block made in
// memory full of garbage equals one made in zeroed memory, real and complex, at
// every order (odd ones have a radix-2 table, small ones padding).
TEST(PlatformRealFft, PreparedBlocksHoldNothingOfTheMemoryBefore) {
    // Prepares an FFT in memory filled with the given byte and returns a copy of the block. The
    // vector first supplies the fill and later carries the result.
    auto made = [](int order, bool real, Ipp8u fill) {
        int specSize = 0, initSize = 0, workSize = 0;
        const IppStatus sized =
            real ? ippsFFTGetSize_R_32f(order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &specSize, &initSize, &workSize)
                 : ippsFFTGetSize_C_32f(order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &specSize, &initSize, &workSize);
        EXPECT_EQ(sized, 0);
        // On a 64-byte boundary the tables start at the block and leave its last 64 bytes alone.
        std::vector<Ipp8u> block(size_t(specSize), fill);
        Ipp8u* mem = ippsMalloc_8u(specSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mem) % 64, 0u);
        std::copy(block.begin(), block.end(), mem);
        IppsFFTSpec_R_32f* r = nullptr;
        IppsFFTSpec_C_32f* c = nullptr;
        const IppStatus st = real ? ippsFFTInit_R_32f(&r, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, mem, nullptr)
                                  : ippsFFTInit_C_32f(&c, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, mem, nullptr);
        EXPECT_EQ(st, 0);
        // Copied before the memory is freed. The last 64 bytes are left out because they still
        // hold the fill and would differ between 0x00 and 0xA5.
        block.assign(mem, mem + specSize - 64);
        ippsFree(mem);
        return block;
    };
    for (bool real : {true, false})
        for (int order = 0; order <= 15; ++order)
            EXPECT_EQ(made(order, real, 0x00), made(order, real, 0xA5)) << (real ? "real " : "complex ") << order;
}

// A real block holds the half-length complex tables, taken from its own twiddles
// at the angles they share: they must be the bytes a complex block of that length
// works out for itself, at every order.
TEST(PlatformRealFft, HalfLengthTablesAreThoseOfAComplexBlock) {
    // Starts at 2, where the half-length complex transform has order 1.
    for (int order = 2; order <= 20; ++order) {
        RealSpec real(order, IPP_FFT_DIV_FWD_BY_N);
        int specSize = 0, initSize = 0, workSize = 0;
        ASSERT_EQ(
            ippsFFTGetSize_C_32f(order - 1, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, &specSize, &initSize, &workSize), 0);
        Ipp8u* mem = ippsMalloc_8u(specSize);
        IppsFFTSpec_C_32f* complex = nullptr;
        ASSERT_EQ(ippsFFTInit_C_32f(&complex, order - 1, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, mem, nullptr), 0);
        // The slack at the end, which an aligned block leaves unwritten, is not compared.
        const size_t bytes = size_t(specSize) - 64;
        // The complex block starts on a 64-byte boundary past the real header, with its own mark.
        const Ipp8u* base = reinterpret_cast<const Ipp8u*>(real.spec);
        // spec may start some way into mem, so the room is counted from spec to the end of the
        // vector.
        const size_t room = real.mem.size() - size_t(base - real.mem.data());
        // Searches in steps of 64 bytes for the complex block's first four bytes. The bounds test
        // comes first in the loop, so memcmp does not read past the vector.
        size_t at = 64;
        while (at + bytes <= room && std::memcmp(base + at, complex, 4) != 0) at += 64;
        // The loop also ends when it runs out of room; this tells a match from a failed search
        // before the full comparison.
        ASSERT_LE(at + bytes, room) << order;
        EXPECT_EQ(std::memcmp(base + at, complex, bytes), 0) << order;
        ippsFree(mem);
    }
}

TEST(PlatformRealFft, BadArgumentsFailAndWriteNothing) {
    RealSpec s(6, IPP_FFT_DIV_FWD_BY_N);
    // Order 6 means 64 real values, so the spectrum takes 66 floats.
    std::vector<float> src(66, 1.0f), dst(66, 5.0f);
    const std::vector<float> untouched = dst;
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(nullptr, dst.data(), s.spec, s.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(src.data(), nullptr, s.spec, s.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(src.data(), dst.data(), nullptr, s.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(src.data(), dst.data(), s.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInv_CCSToR_32f(src.data(), dst.data(), s.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInv_CCSToR_32f(src.data(), dst.data(), nullptr, s.buffer()), ippStsNullPtrErr);

    // A complex spec is not a real one.
    int specSize = 0, b = 0, c = 0;
    ASSERT_EQ(ippsFFTGetSize_C_32f(6, 1, ippAlgHintFast, &specSize, &b, &c), 0);
    std::vector<Ipp8u> mem(static_cast<size_t>(specSize));
    IppsFFTSpec_C_32f* cspec = nullptr;
    ASSERT_EQ(ippsFFTInit_C_32f(&cspec, 6, 1, ippAlgHintFast, mem.data(), nullptr), 0);
    // The length fits, so only the content of the spec can give it away as complex.
    const auto* wrong = reinterpret_cast<const IppsFFTSpec_R_32f*>(cspec);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(src.data(), dst.data(), wrong, s.buffer()), ippStsContextMatchErr);
    EXPECT_EQ(ippsFFTInv_CCSToR_32f(src.data(), dst.data(), wrong, s.buffer()), ippStsContextMatchErr);
    // One comparison covers every refused call above, since they all had dst as destination or
    // were given null in its place.
    EXPECT_EQ(dst, untouched);

    // Order 0 needs no work buffer.
    RealSpec one(0, IPP_FFT_DIV_FWD_BY_N);
    // One value gives one bin: 3 / 1 = 3 with a zero imaginary part, which fills both floats.
    float x = 3.0f, out[2] = {9.0f, 9.0f};
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(&x, out, one.spec, nullptr), 0);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 0.0f);
}

// The window functions multiply the array in place. Starting from 2 shows this, since the results
// must be twice the window's value.
TEST(PlatformWindows, ValuesWithDenominatorLengthMinusOneAndShortLengthsRefused) {
    struct Case {
        const char* name;
        IppStatus (*fn)(Ipp32f*, int);
        double (*value)(double n, double last);
    };
    // last is the length minus one. For Bartlett with length 3, point 1 gives 1 - |2 * 1 / 2 - 1|
    // = 1, so the array holds 2 there.
    const Case cases[] = {
        {"Hamming", ippsWinHamming_32f_I, [](double n, double l) { return 0.54 - 0.46 * std::cos(2 * M_PI * n / l); }},
        {"Hann", ippsWinHann_32f_I, [](double n, double l) { return 0.5 - 0.5 * std::cos(2 * M_PI * n / l); }},
        {"Bartlett", ippsWinBartlett_32f_I, [](double n, double l) { return 1.0 - std::fabs(2.0 * n / l - 1.0); }},
    };
    for (const Case& c : cases) {
        // 3 is the shortest length accepted, as 2 is refused below. 8 has no middle point and 513
        // has one.
        for (int len : {3, 8, 513}) {
            std::vector<float> w(size_t(len), 2.0f);
            ASSERT_EQ(c.fn(w.data(), len), 0) << c.name;
            for (int n = 0; n < len; ++n)
                EXPECT_NEAR(w[size_t(n)], 2.0 * c.value(n, len - 1), 1e-6) << c.name << " " << len << " " << n;
            // Symmetric: the last point equals the first.
            EXPECT_EQ(w.front(), w.back()) << c.name;
        }
        // The array is longer than the refused lengths, so a write before the size check would be
        // seen in the final comparison.
        std::vector<float> w(4, 2.0f);
        EXPECT_EQ(c.fn(w.data(), 2), ippStsSizeErr) << c.name;
        EXPECT_EQ(c.fn(w.data(), 0), ippStsSizeErr) << c.name;
        EXPECT_EQ(c.fn(nullptr, 8), ippStsNullPtrErr) << c.name;
        EXPECT_EQ(w, std::vector<float>(4, 2.0f)) << c.name;
    }
}

}  // namespace
