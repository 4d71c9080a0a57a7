// The complex transform on interleaved values and the interleaved magnitude: the same
// results as the split-array forms, from the same spec.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ipps.h"

namespace {

// Holds the memory a complex transform needs. spec points into mem, so a Plan must not be copied
// and mem must not be resized after the constructor.
struct Plan {
    std::vector<Ipp8u> mem, work;
    IppsFFTSpec_C_32fc* spec = nullptr;
    // Asks for the sizes, allocates, then prepares the spec in mem. The checks are EXPECT because
    // gtest's ASSERT macros return and can't be used in a constructor.
    Plan(int order, int flag) {
        int specSize = 0, initSize = 0, workSize = 0;
        EXPECT_EQ(ippsFFTGetSize_C_32fc(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize), 0);
        mem.resize(size_t(specSize));
        // The extra byte lets buffer() start one byte in and still offer the full workSize.
        work.resize(size_t(workSize) + 1);
        EXPECT_EQ(ippsFFTInit_C_32fc(&spec, order, flag, ippAlgHintFast, mem.data(), nullptr), 0);
    }
    Ipp8u* buffer() { return work.data() + 1; }  // any alignment
};

// A fixed seed gives the same values on every run, and the braces guarantee that re is drawn
// before im.
std::vector<Ipp32fc> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Ipp32fc> v(static_cast<size_t>(n));
    for (Ipp32fc& c : v) c = {u(rng), u(rng)};
    return v;
}

}  // namespace

TEST(IppInterleavedFft, MatchesTheSplitTransformInPlaceAndOut) {
    for (int flag : {IPP_FFT_DIV_FWD_BY_N, IPP_FFT_NODIV_BY_ANY, IPP_FFT_DIV_BY_SQRTN}) {
        // From a single point (order 0) to 4096 points (order 12), with odd and even orders.
        for (int order : {0, 1, 2, 3, 5, 8, 11, 12}) {
            const int n = 1 << order;
            Plan plan(order, flag);
            const std::vector<Ipp32fc> x = noise(n, unsigned(order * 7 + flag));
            std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) re[size_t(i)] = x[size_t(i)].re, im[size_t(i)] = x[size_t(i)].im;
            // The split form gives the expected values. It runs in place and takes a null work
            // buffer, which the interleaved form refuses.
            ASSERT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), re.data(), im.data(), plan.spec, nullptr), 0);

            // x stays unchanged as the common input; the in-place runs work on copies.
            std::vector<Ipp32fc> out(static_cast<size_t>(n)), inPlace = x;
            ASSERT_EQ(ippsFFTFwd_CToC_32fc(x.data(), out.data(), plan.spec, plan.buffer()), 0);
            ASSERT_EQ(ippsFFTFwd_CToC_32fc(inPlace.data(), inPlace.data(), plan.spec, plan.buffer()), 0);
            std::vector<Ipp32fc> inPlaceForm = x;
            ASSERT_EQ(ippsFFTFwd_CToC_32fc_I(inPlaceForm.data(), plan.spec, plan.buffer()), 0);
            for (int i = 0; i < n; ++i) {
                // Compared exactly, without a tolerance: the interleaved forms must give the same
                // floats, not just close ones.
                ASSERT_EQ(inPlaceForm[size_t(i)].re, re[size_t(i)]);
                ASSERT_EQ(inPlaceForm[size_t(i)].im, im[size_t(i)]);
                ASSERT_EQ(out[size_t(i)].re, re[size_t(i)]) << "order " << order << " bin " << i;
                ASSERT_EQ(out[size_t(i)].im, im[size_t(i)]) << "order " << order << " bin " << i;
                ASSERT_EQ(inPlace[size_t(i)].re, re[size_t(i)]);
                ASSERT_EQ(inPlace[size_t(i)].im, im[size_t(i)]);
            }
        }
    }
}

TEST(IppInterleavedFft, RefusesMissingPointersAndTheWrongSpec) {
    Plan plan(4, IPP_FFT_DIV_FWD_BY_N);
    // The failing calls below use x as source and destination, so the copy reveals a write made
    // before an argument was refused.
    std::vector<Ipp32fc> x = noise(16, 3), untouched = x;
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(x.data(), x.data(), plan.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(nullptr, x.data(), plan.spec, plan.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(x.data(), nullptr, plan.spec, plan.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(x.data(), x.data(), nullptr, plan.buffer()), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc_I(x.data(), plan.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc_I(nullptr, plan.spec, plan.buffer()), ippStsNullPtrErr);
    // A real-signal spec is not a complex one.
    int specSize = 0, b = 0, c = 0;
    // The same order and flag as the plan, so the kind of spec is the one thing that is wrong.
    ASSERT_EQ(ippsFFTGetSize_R_32f(4, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &specSize, &b, &c), 0);
    std::vector<Ipp8u> mem(static_cast<size_t>(specSize));
    IppsFFTSpec_R_32f* realSpec = nullptr;
    ASSERT_EQ(ippsFFTInit_R_32f(&realSpec, 4, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, mem.data(), nullptr), 0);
    // The cast changes the pointer's type and nothing else, so the function has to recognise the
    // spec by what its memory holds.
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(x.data(), x.data(), reinterpret_cast<IppsFFTSpec_C_32fc*>(realSpec), plan.buffer()),
              ippStsContextMatchErr);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].re, untouched[i].re);
        EXPECT_EQ(x[i].im, untouched[i].im);
    }
}

TEST(IppInterleavedFft, MagnitudeMatchesTheSplitForm) {
    // 3, 4 and 7, 24 have the exact results 5 and 25. The square of 1e-20 is 1e-40, below the
    // smallest normal float of about 1.18e-38, so there the two forms agree only if they treat
    // tiny values alike.
    const std::vector<Ipp32fc> x = {{3, 4}, {0, 0}, {-1, 0}, {0, -2}, {1e-20f, 1e-20f}, {0.25f, -0.5f}, {7, 24}};
    std::vector<float> re, im;
    for (const Ipp32fc& c : x) re.push_back(c.re), im.push_back(c.im);
    const int n = int(x.size());
    // Filled with 99 so that an element left unwritten shows up.
    std::vector<float> split(x.size()), interleaved(x.size(), 99.0f);
    ASSERT_EQ(ippsMagnitude_32f(re.data(), im.data(), split.data(), n), 0);
    ASSERT_EQ(ippsMagnitude_32fc(x.data(), interleaved.data(), n), 0);
    EXPECT_EQ(interleaved, split);
    EXPECT_EQ(interleaved[0], 5.0f);
    EXPECT_EQ(interleaved[6], 25.0f);
    EXPECT_EQ(ippsMagnitude_32fc(nullptr, interleaved.data(), n), ippStsNullPtrErr);
    EXPECT_EQ(ippsMagnitude_32fc(x.data(), nullptr, n), ippStsNullPtrErr);
    // A length of zero is an error, not a call that does nothing.
    EXPECT_EQ(ippsMagnitude_32fc(x.data(), interleaved.data(), 0), ippStsSizeErr);
}
