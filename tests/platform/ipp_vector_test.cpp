/*
 * Checks a set of single-precision vector primitives by calling them on short literal arrays and
 * comparing status codes and results exactly. Exact comparison works because the expected values
 * are representable in binary floating point. Within a test the steps share buffers, so a later
 * expectation often depends on what an earlier call left behind, and reordering calls changes the
 * expected numbers. Failure cases are gathered in tables whose calls have already run when the
 * loop checks them, after which the destinations are compared with their starting values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ipps.h"

TEST(IppVector, MallocIsAlignedAndRejectsEmpty) {
    for (int len : {1, 3, 17, 512, 1000}) {
        Ipp32f* p = ippsMalloc_32f(len);
        ASSERT_NE(p, nullptr) << len;
        // Every length must start on a 64-byte boundary, including lengths such as 3 or 17 that do
        // not fill a whole block.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << len;
        ippsFree(p);
    }
    EXPECT_EQ(ippsMalloc_32f(0), nullptr);
    EXPECT_EQ(ippsMalloc_32f(-4), nullptr);
    // Freeing null must be harmless, since the two calls above hand out null for empty and
    // negative lengths.
    ippsFree(nullptr);
}

TEST(IppVector, ArithmeticFollowsOperandOrder) {
    // The 99 filler differs from every expected result, so an element the first call skipped would
    // show up.
    std::vector<float> a{1, 2, 3, -4}, b{0.5f, 0.25f, 10, 4}, d(4, 99.0f);
    ASSERT_EQ(ippsSub_32f(a.data(), b.data(), d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{-0.5f, -1.75f, 7, 8}));  // src2 - src1
    ASSERT_EQ(ippsAdd_32f(a.data(), b.data(), d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{1.5f, 2.25f, 13, 0}));
    ASSERT_EQ(ippsMul_32f(a.data(), b.data(), d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{0.5f, 0.5f, 30, -16}));
    ASSERT_EQ(ippsMulC_32f(a.data(), -2.0f, d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{-2, -4, -6, 8}));
    // Works in place on the previous result: {-2, -4, -6, 8} times 0.5 gives {-1, -2, -3, 4}. Its
    // last element, 4, is still expected two steps further on.
    ASSERT_EQ(ippsMulC_32f_I(0.5f, d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{-1, -2, -3, 4}));
    float lo = 0, hi = 0;
    ASSERT_EQ(ippsMinMax_32f(a.data(), 4, &lo, &hi), ippStsNoErr);
    EXPECT_EQ(lo, -4.0f);
    EXPECT_EQ(hi, 3.0f);
    ASSERT_EQ(ippsMax_32f(b.data(), 4, &hi), ippStsNoErr);
    EXPECT_EQ(hi, 10.0f);
    ASSERT_EQ(ippsMin_32f(b.data(), 4, &lo), ippStsNoErr);
    EXPECT_EQ(lo, 0.25f);
    // Only three of the four elements are set, so the trailing 4 proves that the length is
    // respected. The zero call below does the same with two.
    ASSERT_EQ(ippsSet_32f(7.0f, d.data(), 3), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{7, 7, 7, 4}));
    ASSERT_EQ(ippsZero_32f(d.data(), 2), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{0, 0, 7, 4}));
    ASSERT_EQ(ippsCopy_32f(a.data(), d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, a);
}

TEST(IppVector, ErrorsWriteNothing) {
    std::vector<float> a{1, 2}, d{5, 6};
    float m = 42.0f, n = 43.0f;
    struct Case {
        const char* name;
        IppStatus got;
        IppStatus want;
    } cases[] = {
        {"zero null", ippsZero_32f(nullptr, 2), ippStsNullPtrErr},
        {"zero len", ippsZero_32f(d.data(), 0), ippStsSizeErr},
        {"set len", ippsSet_32f(1.0f, d.data(), -1), ippStsSizeErr},
        {"copy null src", ippsCopy_32f(nullptr, d.data(), 2), ippStsNullPtrErr},
        {"copy len", ippsCopy_32f(a.data(), d.data(), 0), ippStsSizeErr},
        {"mulc null", ippsMulC_32f(a.data(), 2.0f, nullptr, 2), ippStsNullPtrErr},
        {"mulc_i len", ippsMulC_32f_I(2.0f, d.data(), 0), ippStsSizeErr},
        {"add null", ippsAdd_32f(a.data(), nullptr, d.data(), 2), ippStsNullPtrErr},
        {"sub len", ippsSub_32f(a.data(), a.data(), d.data(), -3), ippStsSizeErr},
        {"mul null dst", ippsMul_32f(a.data(), a.data(), nullptr, 2), ippStsNullPtrErr},
        {"minmax null", ippsMinMax_32f(a.data(), 2, nullptr, &n), ippStsNullPtrErr},
        {"minmax len", ippsMinMax_32f(a.data(), 0, &m, &n), ippStsSizeErr},
        {"max len", ippsMax_32f(a.data(), 0, &m), ippStsSizeErr},
        {"min null", ippsMin_32f(nullptr, 2, &m), ippStsNullPtrErr},
    };
    // The calls ran while the table was being initialised, so this loop only compares stored
    // statuses; the name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // One look at the end covers all rows: any failing call that had written to its output would
    // have changed 5, 6, 42 or 43.
    EXPECT_EQ(d, (std::vector<float>{5, 6}));
    EXPECT_EQ(m, 42.0f);
    EXPECT_EQ(n, 43.0f);
}

TEST(IppVector, LevelPrimitivesOfTheSpectralEngines) {
    std::vector<float> a{1, -2, 3, -4}, d{0, 0, 5, -5};
    // The second argument is both operand and destination: max(1, 0), max(-2, 0), max(3, 5) and
    // max(-4, -5) give 1, 0, 5 and -4.
    ASSERT_EQ(ippsMaxEvery_32f_I(a.data(), d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{1, 0, 5, -4}));

    ASSERT_EQ(ippsAddC_32f_I(-1.5f, d.data(), 4), ippStsNoErr);
    EXPECT_EQ(d, (std::vector<float>{-0.5f, -1.5f, 3.5f, -5.5f}));

    // 1e8 + 1 + ... cancels to 0 in single precision; the double sum keeps the ones.
    const std::vector<float> big{1e8f, 1, 1, 1, 1, -1e8f};
    float s = 0;
    ASSERT_EQ(ippsSum_32f(big.data(), 6, &s, ippAlgHintFast), ippStsNoErr);
    EXPECT_EQ(s, 4.0f);

    std::vector<float> t(4);
    // Values below -2 become -7 and values above 2 become 7. Both comparisons are strict, so -2
    // stays while 3 turns into 7 and -4 into -7.
    ASSERT_EQ(ippsThreshold_LTValGTVal_32f(a.data(), t.data(), 4, -2.0f, -7.0f, 2.0f, 7.0f), ippStsNoErr);
    EXPECT_EQ(t, (std::vector<float>{1, -2, 7, -7})) << "the levels themselves pass";
    // Source and destination are the same buffer: {1, -2, 7, -7} is clamped to the range 0 to 1.
    ASSERT_EQ(ippsThreshold_LTValGTVal_32f(t.data(), t.data(), 4, 0.0f, 0.0f, 1.0f, 1.0f), ippStsNoErr);
    EXPECT_EQ(t, (std::vector<float>{1, 0, 1, 0})) << "in place";

    std::vector<float> kept{5, 6};
    float sum = 42.0f;
    struct Case {
        const char* name;
        IppStatus got;
        IppStatus want;
    } cases[] = {
        {"maxevery len", ippsMaxEvery_32f_I(a.data(), kept.data(), 0), ippStsSizeErr},
        {"sum null", ippsSum_32f(a.data(), 2, nullptr, ippAlgHintFast), ippStsNullPtrErr},
        {"sum len", ippsSum_32f(a.data(), 0, &sum, ippAlgHintFast), ippStsSizeErr},
        {"addc len", ippsAddC_32f_I(1.0f, kept.data(), -1), ippStsSizeErr},
        {"threshold levels", ippsThreshold_LTValGTVal_32f(a.data(), kept.data(), 2, 1.0f, 0, -1.0f, 0),
         ippStsThresholdErr},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.name;
    // The threshold row has its lower level, 1, above its upper level, -1; that too must be
    // refused before anything is written.
    EXPECT_EQ(kept, (std::vector<float>{5, 6}));
    EXPECT_EQ(sum, 42.0f);
}
