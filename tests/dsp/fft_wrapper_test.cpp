// Split-array FFT: the platform transforms, their preparation helpers and FFTWrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <complex>
#include <random>
#include <thread>
#include <vector>

#include "dsp/FFTWrapper.h"

namespace {
using cd = std::complex<double>;

// A random complex signal in split arrays. The same seed and size repeat the same values, so a
// failing case can be run again. Real and imaginary parts are drawn in turn from one generator,
// each in [-1, 1).
struct Signal {
    std::vector<float> re, im;
    explicit Signal(int n, unsigned seed = 1) : re(n), im(n) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            re[i] = d(g);
            im[i] = d(g);
        }
    }
};

// Bin k of the DFT of x with sign -1 (forward) or +1 (inverse), in double precision.
cd dftBin(const Signal& x, int k, int sign) {
    const int n = static_cast<int>(x.re.size());
    cd acc = 0;
    for (int t = 0; t < n; ++t) {
        // The phase repeats every n steps, so the product is reduced modulo n before it becomes an
        // angle, which keeps the angle below one turn and the sine and cosine accurate. With n =
        // 8, t = 3, k = 5 the product 15 becomes 7, or 7/8 of a turn. The product is 64-bit
        // because at n = 65536 it can come close to 2^32, more than an int holds.
        const double a = sign * 2.0 * M_PI * double((int64_t(t) * k) % n) / n;
        acc += cd(x.re[t], x.im[t]) * cd(std::cos(a), std::sin(a));
    }
    return acc;
}

// Largest error over the bins checked, relative to the signal's RMS times sqrt(N)
// (the size of a typical bin).
double relError(const Signal& x, const std::vector<float>& outRe, const std::vector<float>& outIm, int sign,
                double scale, int stride) {
    const int n = static_cast<int>(x.re.size());
    double energy = 0;
    for (int i = 0; i < n; ++i) energy += double(x.re[i]) * x.re[i] + double(x.im[i]) * x.im[i];
    // By Parseval the mean squared magnitude of the unscaled bins equals the signal's energy, so
    // its square root is a typical bin. The reference carries the same scale as the expected bins,
    // which lets one tolerance serve scaled and unscaled transforms. The signal must not be all
    // zero, since this is the divisor below.
    const double ref = std::sqrt(energy) * scale;
    double worst = 0;
    // Each reference bin costs n steps, so checking all of them grows with n squared; a stride
    // above 1 visits only bins 0, stride, 2 * stride and so on.
    for (int k = 0; k < n; k += stride) {
        const cd want = dftBin(x, k, sign) * scale;
        worst = std::max(worst, std::abs(cd(outRe[k], outIm[k]) - want) / ref);
    }
    return worst;
}

// A complex transform plan together with the memory it is built in. The plan lives in mem, so the
// object has to outlive each transform that uses spec, and a copy would still point into the
// memory of the original.
struct Spec {
    std::vector<Ipp8u> mem;
    IppsFFTSpec_C_32f* spec = nullptr;
    Spec(int order, int flag) {
        int specSize = 0, initSize = 0, workSize = 0;
        // EXPECT is used because the ASSERT macros return from the enclosing function, which a
        // constructor does not allow. A failure is recorded and construction goes on.
        EXPECT_EQ(ippsFFTGetSize_C_32f(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize), 0);
        // The extra byte makes room for starting the plan at offset 1.
        mem.resize(specSize + 1);
        // Deliberately misaligned spec memory: the transform must not depend on it.
        EXPECT_EQ(ippsFFTInit_C_32f(&spec, order, flag, ippAlgHintFast, mem.data() + 1, nullptr), 0);
    }
};

TEST(PlatformFft, MatchesDoubleDftForEveryOrderAndDirection) {
    for (int order : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16}) {
        const int n = 1 << order;
        // Order 12 gives 4096 / 97 + 1 = 43 and so 96 bins; order 16 gives 676 and 97 bins. The
        // number of reference bins therefore stays below a hundred however long the transform is.
        const int stride = order <= 11 ? 1 : n / 97 + 1;  // spot bins of the big sizes
        Spec s(order, IPP_FFT_NODIV_BY_ANY);
        const Signal x(n, unsigned(order) + 7);
        std::vector<float> re(n), im(n);
        ASSERT_EQ(ippsFFTFwd_CToC_32f(x.re.data(), x.im.data(), re.data(), im.data(), s.spec, nullptr), 0);
        // Rounding errors build up with the number of butterfly stages, so the limit grows with
        // the order: 2e-6 for a single point, 3.4e-5 at order 16.
        EXPECT_LT(relError(x, re, im, -1, 1.0, stride), 2e-6 * (order + 1)) << "forward order " << order;
        // The inverse gets the original signal, not the forward result, so an error in one
        // direction cannot cancel or hide one in the other.
        ASSERT_EQ(ippsFFTInv_CToC_32f(x.re.data(), x.im.data(), re.data(), im.data(), s.spec, nullptr), 0);
        EXPECT_LT(relError(x, re, im, +1, 1.0, stride), 2e-6 * (order + 1)) << "inverse order " << order;
    }
}

TEST(PlatformFft, InPlaceGivesTheSameBitsAsOutOfPlace) {
    for (int order : {2, 3, 6, 11}) {
        const int n = 1 << order;
        Spec s(order, IPP_FFT_DIV_FWD_BY_N);
        // The in-place call overwrites its input, so it works on a copy and x stays intact for
        // comparison.
        Signal x(n, 3), y = x;
        std::vector<float> re(n), im(n);
        ippsFFTFwd_CToC_32f(x.re.data(), x.im.data(), re.data(), im.data(), s.spec, nullptr);
        ippsFFTFwd_CToC_32f(y.re.data(), y.im.data(), y.re.data(), y.im.data(), s.spec, nullptr);
        // Compared exactly, with no tolerance: the in-place path must do the same arithmetic in
        // the same order as the other.
        EXPECT_EQ(re, y.re) << order;
        EXPECT_EQ(im, y.im) << order;
    }
}

TEST(PlatformFft, FlagsScaleTheirDirection) {
    const int order = 5, n = 32;
    const Signal x(n, 11);
    struct Case {
        int flag;
        double fwd, inv;
    };
    // Each row names a flag and the factor expected in each direction. For n = 32 that is 1/32 =
    // 0.03125 on one side only, about 0.1768 on both sides for the square root, or no factor at
    // all.
    const Case cases[] = {{IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0},
                          {IPP_FFT_DIV_INV_BY_N, 1.0, 1.0 / n},
                          {IPP_FFT_DIV_BY_SQRTN, 1.0 / std::sqrt(double(n)), 1.0 / std::sqrt(double(n))},
                          {IPP_FFT_NODIV_BY_ANY, 1.0, 1.0}};
    for (const Case& c : cases) {
        Spec s(order, c.flag);
        std::vector<float> re(n), im(n);
        ippsFFTFwd_CToC_32f(x.re.data(), x.im.data(), re.data(), im.data(), s.spec, nullptr);
        EXPECT_LT(relError(x, re, im, -1, c.fwd, 1), 1e-5) << c.flag;
        ippsFFTInv_CToC_32f(x.re.data(), x.im.data(), re.data(), im.data(), s.spec, nullptr);
        EXPECT_LT(relError(x, re, im, +1, c.inv, 1), 1e-5) << c.flag;
    }
}

TEST(PlatformFft, BadArgumentsFailAndWriteNothing) {
    // The sizes start at -1, a value no successful query would give, so a refused query that still
    // wrote its result would show up in the check on a below.
    int a = -1, b = -1, c = -1;
    EXPECT_EQ(ippsFFTGetSize_C_32f(-1, 1, ippAlgHintFast, &a, &b, &c), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTGetSize_C_32f(ippFftMaxOrder + 1, 1, ippAlgHintFast, &a, &b, &c), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTGetSize_R_32f(-1, 1, ippAlgHintFast, &a, &b, &c), ippStsFftOrderErr);
    // Exactly one of the flag values 1, 2, 4 and 8 has to be given: 0 names none, 3 combines two,
    // 16 lies past the last and -1 sets every bit.
    for (int flag : {0, 3, 16, -1}) {
        EXPECT_EQ(ippsFFTGetSize_C_32f(4, flag, ippAlgHintFast, &a, &b, &c), ippStsFftFlagErr) << flag;
        EXPECT_EQ(ippsFFTGetSize_R_32f(4, flag, ippAlgHintFast, &a, &b, &c), ippStsFftFlagErr) << flag;
    }
    EXPECT_EQ(a, -1);
    EXPECT_EQ(ippsFFTGetSize_C_32f(4, 1, ippAlgHintFast, nullptr, &b, &c), ippStsNullPtrErr);

    std::vector<Ipp8u> mem(4096, 0x5A);
    // The address of a serves only as a recognisable non-null pointer value and is never read
    // through. A refused init must leave both this pointer and the 0x5A fill of the memory as they
    // were.
    auto* const sentinel = reinterpret_cast<IppsFFTSpec_C_32f*>(&a);
    IppsFFTSpec_C_32f* spec = sentinel;
    EXPECT_EQ(ippsFFTInit_C_32f(&spec, 4, 1, ippAlgHintFast, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInit_C_32f(&spec, 40, 1, ippAlgHintFast, mem.data(), nullptr), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTInit_C_32f(&spec, 4, 7, ippAlgHintFast, mem.data(), nullptr), ippStsFftFlagErr);
    EXPECT_EQ(spec, sentinel);
    EXPECT_EQ(std::count(mem.begin(), mem.end(), Ipp8u(0x5A)), 4096);

    Spec s(4, 1);
    // The refused calls below use these arrays as source and destination at once, so even a partly
    // executed transform would disturb the sevens.
    std::vector<float> re(16, 7.0f), im(16, 7.0f);
    const std::vector<float> untouched = re;
    EXPECT_EQ(ippsFFTFwd_CToC_32f(nullptr, im.data(), re.data(), im.data(), s.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInv_CToC_32f(re.data(), im.data(), nullptr, im.data(), s.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), re.data(), im.data(), nullptr, nullptr), ippStsNullPtrErr);
    // A real-signal spec is not a complex one.
    int rs = 0;
    ASSERT_EQ(ippsFFTGetSize_R_32f(5, 1, ippAlgHintFast, &rs, &b, &c), 0);
    std::vector<Ipp8u> rmem(rs);
    IppsFFTSpec_R_32f* rspec = nullptr;
    ASSERT_EQ(ippsFFTInit_R_32f(&rspec, 5, 1, ippAlgHintFast, rmem.data(), nullptr), 0);
    // The cast gets past the type check of the compiler, so the call has to recognise the wrong
    // kind of plan from what the init stored in the memory.
    EXPECT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), re.data(), im.data(),
                                  reinterpret_cast<IppsFFTSpec_C_32f*>(rspec), nullptr),
              ippStsContextMatchErr);
    EXPECT_EQ(re, untouched);
    EXPECT_EQ(im, untouched);
}

TEST(PlatformFft, ByteAllocation) {
    EXPECT_EQ(ippsMalloc_8u(0), nullptr);
    Ipp8u* p = ippsMalloc_8u(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    // Filled with a non-zero byte first, so that the zeros counted afterwards can only come from
    // ippsZero_8u.
    std::fill(p, p + 100, Ipp8u(0xAB));
    EXPECT_EQ(ippsZero_8u(p, 100), 0);
    EXPECT_EQ(std::count(p, p + 100, Ipp8u(0)), 100);
    EXPECT_EQ(ippsZero_8u(nullptr, 4), ippStsNullPtrErr);
    // A length of zero is reported as an error here, not accepted as nothing to do.
    EXPECT_EQ(ippsZero_8u(p, 0), ippStsSizeErr);
    ippsFree(p);
}

TEST(FftPreparation, HandsBackOwnedSpecOrNothing) {
    // Both pointers start as a non-null junk value, so the plan used below must have been written
    // by the helper. On success the caller owns the plan and the work buffer and releases each
    // with ippsFree.
    void* spec = reinterpret_cast<void*>(1);
    void* work = reinterpret_cast<void*>(1);
    EXPECT_EQ(initComplexFFTSpec(&spec, 10, 1, 1, &work), 0);
    ASSERT_NE(spec, nullptr);
    std::vector<float> re(1024, 0.0f), im(1024, 0.0f);
    // A unit impulse has the value 1 in each bin, and flag 1 divides the forward result by N, so
    // bin 513 must read 1/1024.
    re[0] = 1.0f;
    EXPECT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), re.data(), im.data(), static_cast<IppsFFTSpec_C_32f*>(spec),
                                  static_cast<Ipp8u*>(work)),
              0);
    EXPECT_FLOAT_EQ(re[513], 1.0f / 1024);
    ippsFree(spec);
    ippsFree(work);

    EXPECT_EQ(initRealFFTSpec(&spec, 10, 1, 1, &work), 0);
    EXPECT_NE(spec, nullptr);
    ippsFree(spec);
    ippsFree(work);

    // Without a work pointer: the tables alone, which transform as the others do.
    void* alone = nullptr;
    ASSERT_EQ(initRealFFTSpec(&alone, 10, IPP_FFT_DIV_FWD_BY_N, 1, nullptr), 0);
    ASSERT_EQ(initRealFFTSpec(&spec, 10, IPP_FFT_DIV_FWD_BY_N, 1, &work), 0);
    ASSERT_NE(alone, nullptr);
    // The packed spectrum of 1024 real samples holds bins 0 to 512 as pairs, 513 * 2 = 1026
    // floats, two more than the input.
    std::vector<float> x(1024), a(1026), b(1026);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float((i * 37) % 101) / 101.0f - 0.5f;
    // Both transforms borrow the work buffer of the second preparation, so the tables are the only
    // thing that differs between a and b.
    ASSERT_EQ(
        ippsFFTFwd_RToCCS_32f(x.data(), a.data(), static_cast<IppsFFTSpec_R_32f*>(alone), static_cast<Ipp8u*>(work)),
        0);
    ASSERT_EQ(
        ippsFFTFwd_RToCCS_32f(x.data(), b.data(), static_cast<IppsFFTSpec_R_32f*>(spec), static_cast<Ipp8u*>(work)), 0);
    EXPECT_EQ(a, b);
    ippsFree(alone);
    ippsFree(spec);
    ippsFree(work);
    // The pointer still holds the released plan here; a failing helper has to replace it with
    // null.
    EXPECT_EQ(initComplexFFTSpec(&spec, 99, 1, 1, nullptr), ippStsFftOrderErr);
    EXPECT_EQ(spec, nullptr);

    struct Bad {
        unsigned order, flag;
        IppStatus status;
    };
    for (const Bad& b : {Bad{99, 1, ippStsFftOrderErr}, Bad{4, 0, ippStsFftFlagErr}, Bad{4, 5, ippStsFftFlagErr}}) {
        // Set to junk again before each call, because the rule checked is that a failure clears
        // both outputs. This differs from ippsFFTInit_C_32f, which leaves its pointer alone when
        // it refuses.
        spec = work = reinterpret_cast<void*>(1);
        EXPECT_EQ(initComplexFFTSpec(&spec, b.order, b.flag, 1, &work), b.status);
        EXPECT_EQ(spec, nullptr);
        EXPECT_EQ(work, nullptr);
        spec = work = reinterpret_cast<void*>(1);
        EXPECT_EQ(initRealFFTSpec(&spec, b.order, b.flag, 1, &work), b.status);
        EXPECT_EQ(spec, nullptr);
        EXPECT_EQ(work, nullptr);
    }
    EXPECT_EQ(initComplexFFTSpec(nullptr, 4, 1, 1, &work), ippStsNullPtrErr);
}

// The analyser's plan: the complex preparation, then the interleaved transform.
TEST(FftPreparation, TheComplexPlanAlsoServesTheInterleavedTransform) {
    void* spec = nullptr;
    void* work = nullptr;
    ASSERT_EQ(initComplexFFTSpec(&spec, 12, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &work), 0);
    ASSERT_NE(work, nullptr);
    const int n = 4096, bin = 100;
    std::vector<Ipp32fc> x(n);
    // Exactly 100 cycles fit into 4096 samples, so the cosine falls on bins 100 and 3996 alone and
    // the neighbouring bin stays at zero.
    for (int i = 0; i < n; ++i) x[size_t(i)] = {float(std::cos(2 * M_PI * bin * i / n)), 0.0f};
    ASSERT_EQ(
        ippsFFTFwd_CToC_32fc(x.data(), x.data(), static_cast<IppsFFTSpec_C_32fc*>(spec), static_cast<Ipp8u*>(work)), 0);
    EXPECT_NEAR(x[bin].re, 0.5f, 1e-5f);  // divided by N: half the amplitude on each side
    EXPECT_NEAR(x[n - bin].re, 0.5f, 1e-5f);
    EXPECT_NEAR(x[bin + 1].re, 0.0f, 1e-5f);
    ippsFree(spec);
    ippsFree(work);
}

// The order is the base-2 logarithm of the size: 4096 gives 12 and 1024 gives 10. A size of 1 is
// valid too, with order 0.
TEST(FFTWrapperTest, OrderFollowsSizeAndInitReplacesTheTransform) {
    FFTWrapper f(4096);
    EXPECT_EQ(f.getOrder(), 12);
    EXPECT_TRUE(f.isReady());
    f.init(1024);
    EXPECT_EQ(f.getOrder(), 10);
    EXPECT_EQ(f.getSize(), 1024);
    EXPECT_TRUE(f.isReady());
    FFTWrapper one(1);
    EXPECT_EQ(one.getOrder(), 0);
    EXPECT_TRUE(one.isReady());
}

TEST(FFTWrapperTest, ImpulseGivesOneOverNEverywhereAndComesBack) {
    for (int n : {1, 2, 8, 1024, 4096}) {
        FFTWrapper f(n);
        std::vector<float> re(n, 0.0f), im(n, 0.0f);
        re[0] = 1.0f;
        f.forward(re.data(), im.data(), re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_FLOAT_EQ(re[k], 1.0f / n) << n << " bin " << k;
            // The imaginary part is compared exactly, since an impulse at sample 0 involves no
            // rotation and leaves nothing to round.
            ASSERT_EQ(im[k], 0.0f) << n << " bin " << k;
        }
        // Only the forward direction divides by N. The inverse adds n bins of 1/n, which makes 1
        // at sample 0 and cancels at the others.
        f.inverse(re.data(), im.data(), re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(re[k], k == 0 ? 1.0f : 0.0f, 1e-6f) << n << " sample " << k;
            ASSERT_NEAR(im[k], 0.0f, 1e-6f) << n << " sample " << k;
        }
    }
}

TEST(FFTWrapperTest, RandomDataMatchesDftAndRoundTrips) {
    const int n = 1024;
    FFTWrapper f(n);
    const Signal x(n, 5);
    std::vector<float> re(n), im(n);
    f.forward(x.re.data(), x.im.data(), re.data(), im.data());
    EXPECT_LT(relError(x, re, im, -1, 1.0 / n, 1), 2e-5);
    f.inverse(re.data(), im.data(), re.data(), im.data());
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(re[i], x.re[i], 2e-5f) << i;
        ASSERT_NEAR(im[i], x.im[i], 2e-5f) << i;
    }
}

// Wrappers of one size share their tables: one made before, beside and after
// others of its size, on several threads, and outliving them, transforms as a
// lone one does, bit for bit.
TEST(FFTWrapperTest, WrappersOfOneSizeComeAndGoOnThreadsWithoutChangingResults) {
    const int n = 2048;
    const Signal x(n, 9);
    // Runs forward and back, then appends the imaginary part to the real part, so that comparing
    // one vector covers both.
    auto transformed = [&](FFTWrapper& f) {
        std::vector<float> re(n), im(n);
        f.forward(x.re.data(), x.im.data(), re.data(), im.data());
        f.inverse(re.data(), im.data(), re.data(), im.data());
        re.insert(re.end(), im.begin(), im.end());
        return re;
    };
    std::vector<float> alone;
    {
        // The scope destroys this wrapper before the next is made, so the reference result comes
        // from one that had no other beside it in this test.
        FFTWrapper f(n);
        alone = transformed(f);
    }
    auto kept = std::make_unique<FFTWrapper>(n);
    std::vector<std::thread> threads;
    // One counter per thread, each written by its own thread only. They are ints because the
    // elements of a vector<bool> share bytes, and neighbouring writes would then race.
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 8; ++pass) {
                // Even passes start at 1024 and move to 2048 through init, odd passes start at
                // 2048 and init to the same size, so tables of both sizes are taken up and dropped
                // while other threads use them.
                FFTWrapper f(pass % 2 ? n : n / 2);
                f.init(n);
                same[size_t(t)] += transformed(f) == alone;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(same, std::vector<int>(4, 8));
    EXPECT_EQ(transformed(*kept), alone);
    // Made while kept still exists and used after kept is gone, so destroying one wrapper must not
    // take the tables away from another.
    FFTWrapper later(n);
    kept.reset();
    EXPECT_EQ(transformed(later), alone);
}

TEST(FFTWrapperTest, SizesThatAreNotPowersOfTwoAreRefused) {
    // 1 << 30 is a power of two, yet it is refused as well, for its size.
    for (int n : {0, -4, 3, 1000, 4097, 1 << 30}) {
        FFTWrapper f(n);
        EXPECT_FALSE(f.isReady()) << n;
        // Only 16 values, fewer than some of the refused sizes: a wrapper that is not ready has to
        // return without touching the arrays.
        std::vector<float> re(16, 3.0f), im(16, 3.0f);
        f.forward(re.data(), im.data(), re.data(), im.data());
        f.inverse(re.data(), im.data(), re.data(), im.data());
        EXPECT_EQ(re, std::vector<float>(16, 3.0f)) << n;
        EXPECT_EQ(im, std::vector<float>(16, 3.0f)) << n;
    }
    FFTWrapper f(64);
    // A refused init leaves the wrapper not ready even though it held a working transform before;
    // a later valid init makes it usable again.
    f.init(100);
    EXPECT_FALSE(f.isReady());
    f.init(64);
    EXPECT_TRUE(f.isReady());
}
}  // namespace
