/*
 * Checks free functions that work on float arrays: elementwise arithmetic, peak search, int16
 * conversion, filtered copies, ramps and resampling. Each test builds small vectors, calls the
 * functions on raw pointers with a count, and compares the output with values worked out by hand.
 * The arithmetic and peak functions return a status: 0 for success, -8 for a null pointer, -6 for
 * a count of zero or less. Outputs are prefilled with marker values in many tests, so an unwritten
 * sample or a write past the count shows up. Several lengths are picked to run through the wide
 * steps and the leftover tail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "CORE/CoreSampleVector.h"

namespace {
// NaN compares unequal to everything, itself included, so tests look for it with isnan or expect
// it to be replaced by a number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The inputs are exact in binary, so plain equality holds: 1.0 - 0.25 is 0.75 with no rounding.
// The output vector is carried from one call to the next, so the order of the calls matters to the
// later expectations.
TEST(SampleVector, WrappersComputeInOperandOrder) {
    const std::vector<float> a{1.0f, 2.0f, -3.0f}, b{0.25f, 4.0f, 0.5f};
    std::vector<float> d(3, 99.0f);
    ASSERT_EQ(vectorBinaryOpB(a.data(), b.data(), d.data(), 3), 0);
    EXPECT_EQ(d, (std::vector<float>{0.75f, -2.0f, -3.5f}));  // first - second
    ASSERT_EQ(vectorBinaryOpA(a.data(), b.data(), d.data(), 3), 0);
    EXPECT_EQ(d, (std::vector<float>{1.25f, 6.0f, -2.5f}));
    ASSERT_EQ(vectorOpC(a.data(), b.data(), d.data(), 3), 0);
    EXPECT_EQ(d, (std::vector<float>{0.25f, 8.0f, -1.5f}));
    ASSERT_EQ(vectorMultiplyConstant(a.data(), -0.5f, d.data(), 3), 0);
    EXPECT_EQ(d, (std::vector<float>{-0.5f, -1.0f, 1.5f}));
    ASSERT_EQ(vectorOpA(b.data(), d.data(), 3), 0);
    EXPECT_EQ(d, b);
    // Only two of the three entries are filled. The last one still holds the 0.5 copied from b
    // just before, which shows that the count is respected.
    ASSERT_EQ(vectorFill(7.0f, d.data(), 2), 0);
    EXPECT_EQ(d, (std::vector<float>{7.0f, 7.0f, 0.5f}));
    ASSERT_EQ(clearFloats(d.data(), 3), 0);
    EXPECT_EQ(d, (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

// The calls run while the table is being initialised, so all of them are done before the loop
// starts. Each row breaks one rule only, so the table does not settle which code wins when a
// pointer is null and the count is bad too.
TEST(SampleVector, WrappersRefuseNullAndEmptyAndWriteNothing) {
    const std::vector<float> a{1.0f, 2.0f};
    std::vector<float> d{5.0f, 6.0f};
    float* out = d.data();
    const float* in = a.data();
    struct Case {
        const char* name;
        int got;
        int want;
    } cases[] = {
        {"copy null", vectorOpA(nullptr, out, 2), -8},
        {"copy empty", vectorOpA(in, out, 0), -6},
        {"fill null", vectorFill(1.0f, nullptr, 2), -8},
        {"fill negative", vectorFill(1.0f, out, -1), -6},
        {"clear null", clearFloats(nullptr, 2), -8},
        {"clear empty", clearFloats(out, 0), -6},
        {"scale null", vectorMultiplyConstant(nullptr, 2.0f, out, 2), -8},
        {"scale empty", vectorMultiplyConstant(in, 2.0f, out, 0), -6},
        {"add null", vectorBinaryOpA(in, nullptr, out, 2), -8},
        {"add empty", vectorBinaryOpA(in, in, out, -3), -6},
        {"sub null", vectorBinaryOpB(nullptr, in, out, 2), -8},
        {"sub empty", vectorBinaryOpB(in, in, out, 0), -6},
        {"mul null", vectorOpC(in, in, nullptr, 2), -8},
        {"mul empty", vectorOpC(in, in, out, 0), -6},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // The rows share one output buffer, so this single comparison covers every refused call that
    // was given a valid destination.
    EXPECT_EQ(d, (std::vector<float>{5.0f, 6.0f}));
}

// The peak is the largest absolute value, not the largest value: {-0.8, 0.5} gives 0.8. The result
// starts at -1, which no magnitude can equal, so a call that failed to store its answer would be
// noticed.
TEST(SampleVector, PeakLevelIsLargestMagnitude) {
    struct Case {
        std::vector<float> samples;
        float peak;
    } cases[] = {
        {{-0.8f, 0.5f}, 0.8f},
        {{0.3f, -0.1f, 0.2f}, 0.3f},
        {{-0.25f}, 0.25f},
        {{-1.5f, -0.5f}, 1.5f},
    };
    for (const Case& c : cases) {
        float peak = -1.0f;
        EXPECT_EQ(getPeakLevel(c.samples.data(), static_cast<int>(c.samples.size()), &peak), 0);
        EXPECT_EQ(peak, c.peak);
    }
    const float one = 0.9f;
    float peak = -1.0f;
    // A refused call still stores 0 in the peak when it has somewhere to store it. The variable
    // goes back to -1 before each call so that a zero left by the previous one cannot pass for a
    // new result.
    EXPECT_EQ(getPeakLevel(&one, 0, &peak), -6);
    EXPECT_EQ(peak, 0.0f);
    peak = -1.0f;
    EXPECT_EQ(getPeakLevel(&one, -4, &peak), -6);
    EXPECT_EQ(peak, 0.0f);
    peak = -1.0f;
    EXPECT_EQ(getPeakLevel(nullptr, 2, &peak), -8);
    EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(getPeakLevel(&one, 1, nullptr), -8);
}

TEST(SampleVector, EveryLaneAndTailIsProcessed) {
    // Lengths around the vector widths, with the extreme at every position.
    for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33}) {
        for (int at = 0; at < len; ++at) {
            std::vector<float> v(len);
            // The filler runs from -0.002 to 0.002, far below the planted extreme, so the expected
            // peak is known wherever the extreme sits.
            for (int i = 0; i < len; ++i) v[i] = 0.001f * static_cast<float>(i % 5) - 0.002f;
            // Even positions get 0.7 and odd ones -0.9, so both signs are searched for across the
            // lanes and the tail.
            v[at] = (at % 2) ? -0.9f : 0.7f;
            float peak = 0.0f;
            ASSERT_EQ(getPeakLevel(v.data(), len, &peak), 0);
            EXPECT_EQ(peak, std::fabs(v[at])) << len << " at " << at;
        }
        // The output is one entry longer than the count; its 99 must survive both operations
        // below.
        std::vector<float> a(len), b(len), d(len + 1, 99.0f);
        for (int i = 0; i < len; ++i) {
            a[i] = static_cast<float>(i) + 0.5f;
            b[i] = static_cast<float>(2 * i);
        }
        ASSERT_EQ(vectorBinaryOpB(a.data(), b.data(), d.data(), len), 0);
        // a - b is (i + 0.5) - 2i, which is 0.5 - i: at i = 3 that is 3.5 - 6 = -2.5. Every index
        // has its own result, so a lane written to the wrong place would fail.
        for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], 0.5f - static_cast<float>(i)) << len;
        ASSERT_EQ(vectorMultiplyConstant(a.data(), 2.0f, d.data(), len), 0);
        for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], 2.0f * static_cast<float>(i) + 1.0f) << len;
        EXPECT_EQ(d[len], 99.0f) << len;  // nothing past the count
    }
    // A NaN past the first sample does not hide the peak.
    std::vector<float> v{0.1f, kNaN, 0.2f, -0.6f, 0.3f, kNaN, 0.0f, 0.1f, 0.5f, 0.2f};
    // The NaNs at indices 1 and 5 stand on either side of the -0.6 at index 3, so the search must
    // get past one to find the peak and keep it through the other.
    float peak = 0.0f;
    ASSERT_EQ(getPeakLevel(v.data(), 10, &peak), 0);
    EXPECT_EQ(peak, 0.6f);
}

// The expected values fit scaling by 32768, dropping the fraction, then limiting to 32767 either
// way: 0.7 gives 22937.6 and so 22937, while 1.0 gives 32768 and is clipped. Dropping the fraction
// goes toward zero, so -0.00002, about -0.66 after scaling, becomes 0 and not -1. NaN becomes 0.
TEST(SampleVector, FloatToInt16TruncatesAndClipsSymmetrically) {
    const std::vector<float> in{1.0f, -1.0f, 0.7f, -0.5f, kNaN, 0.00001f, -0.00002f, 3.0f, -3.0f, -0.99999f};
    const std::vector<int16_t> want{32767, -32767, 22937, -16384, 0, 0, 0, 32767, -32767, -32767};
    std::vector<int16_t> out(in.size(), 123);
    floatToInt16(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, want);
}

// Dividing by 32767 makes the largest positive sample exactly 1.0 and lets -32768 fall slightly
// below -1.0. A round trip through both conversions is therefore not exact: -0.5 becomes -16384
// and comes back as about -0.500015.
TEST(SampleVector, Int16ToFloatUsesOneOver32767) {
    const std::vector<int16_t> in{32767, -32768, 0, 16384};
    std::vector<float> out(4);
    int16ToFloat(in.data(), out.data(), 4);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0000305f);
    EXPECT_LT(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 16384.0f / 32767.0f);
}

// The scaled source is added into the destination: 0.5 + 1.0 * 0.5 is 1.0, and -1.0 + 2.0 * 0.5 is
// 0.0. With a gain of zero the destination keeps what it held, and a NaN already there is not
// cleaned up.
TEST(SampleVector, MultiplyAddSkipsZeroGain) {
    std::vector<float> src{1.0f, 2.0f}, dst{kNaN, 1.0f};
    multiplyAdd(src.data(), 0.0f, dst.data(), 2);
    EXPECT_TRUE(std::isnan(dst[0]));
    EXPECT_EQ(dst[1], 1.0f);
    dst = {0.5f, -1.0f};
    multiplyAdd(src.data(), 0.5f, dst.data(), 2);
    EXPECT_EQ(dst, (std::vector<float>{1.0f, 0.0f}));
}

TEST(SampleVector, CopyFiniteReadsInfinitiesAndNaNsAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    // Eleven samples: two vector lanes and a tail of three, bad values in both.
    const std::vector<float> src{1.0f, kNaN, -inf, big, -0.0f, tiny, inf, -big, -kNaN, 0.5f, inf};
    const std::vector<float> expected{1.0f, 0.0f, 0.0f, big, -0.0f, tiny, 0.0f, -big, 0.0f, 0.5f, 0.0f};
    std::vector<float> dst(src.size(), 7.0f);
    copyFinite(src.data(), dst.data(), int(src.size()));
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_EQ(dst[i], expected[i]) << i;
        // Equality treats -0.0 and 0.0 as the same, so the sign bit is compared separately. It
        // shows that a real -0.0 keeps its sign while -inf and -NaN turn into positive zero.
        EXPECT_EQ(std::signbit(dst[i]), std::signbit(expected[i])) << i;
    }
    // Source and destination may be the same array, and the result must match the copy between two
    // arrays.
    std::vector<float> inPlace = src;
    copyFinite(inPlace.data(), inPlace.data(), int(inPlace.size()));
    for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(inPlace[i], expected[i]) << i;
    copyFinite(src.data(), dst.data(), 0);
    EXPECT_EQ(dst[0], 1.0f);

    // 37 samples: two wide steps, one of four and a tail, bad values in each.
    std::vector<float> longer(37), want(37);
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = want[i] = 0.01f * float(i) - 0.1f;
    // Indices 0 to 15 and 16 to 31 fall in the two wide steps, 33 in the step of four and 36 in
    // the tail. Even indices receive -inf and odd ones NaN.
    for (size_t i : {0u, 5u, 10u, 15u, 16u, 26u, 31u, 33u, 36u}) {
        longer[i] = i % 2 ? kNaN : -inf;
        want[i] = 0.0f;
    }
    std::vector<float> out(longer.size(), 7.0f);
    copyFinite(longer.data(), out.data(), int(longer.size()));
    EXPECT_EQ(out, want);
}

// Above the limit reads as 0 like NaN and infinities; at it and below, and
// every denormal, passes unchanged, in the wide steps, the step of four and the tail.
TEST(SampleVector, CopyWithinReadsMagnitudesAboveTheLimitAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float limit = 1e5f;
    // The very next float after the limit, about 100000.0078, must already read as zero, which
    // pins the limit as inclusive to the last bit.
    const float above = std::nextafter(limit, inf);
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.5f, 0.5f},  {limit, limit},   {-limit, -limit}, {above, 0.0f},         {-above, 0.0f},
                          {1e30f, 0.0f}, {-3.4e38f, 0.0f}, {inf, 0.0f},      {-inf, 0.0f},          {kNaN, 0.0f},
                          {-kNaN, 0.0f}, {tiny, tiny},     {-0.0f, -0.0f},   {99999.99f, 99999.99f}};
    // The fourteen cases repeat by modulo, so in the longest run case 0 lands at 0, 14 and 28. The
    // different lengths and offsets move the cases through different lanes and steps.
    for (size_t length : {size_t(14), size_t(23), size_t(37)}) {
        SCOPED_TRACE(length);
        std::vector<float> src(length), want(length);
        for (size_t i = 0; i < length; ++i) {
            src[i] = cases[i % std::size(cases)].in;
            want[i] = cases[i % std::size(cases)].out;
        }
        std::vector<float> dst(length, 7.0f);
        copyWithin(src.data(), dst.data(), int(length), limit);
        for (size_t i = 0; i < length; ++i) {
            EXPECT_EQ(dst[i], want[i]) << i;
            EXPECT_EQ(std::signbit(dst[i]), std::signbit(want[i])) << i;
        }
        // The in-place call overwrites the input, so it comes after the copy to a separate buffer;
        // the expected values live in their own vector.
        copyWithin(src.data(), src.data(), int(length), limit);
        for (size_t i = 0; i < length; ++i) EXPECT_EQ(src[i], want[i]) << "in place " << i;
    }
    // A limit that is no magnitude lets only zeros through.
    const std::vector<float> some{0.0f, 1e-3f, -2.0f, 0.0f, 5.0f};
    // No magnitude is at or below NaN or -1, so the whole output is expected to be zero.
    for (float bad : {kNaN, -1.0f}) {
        std::vector<float> dst(some.size(), 7.0f);
        copyWithin(some.data(), dst.data(), int(some.size()), bad);
        EXPECT_EQ(dst, std::vector<float>(some.size(), 0.0f)) << bad;
    }
}

// The step is (end - start) / count, so four samples from 0 to 1 give 0, 0.25, 0.5 and 0.75. The
// end value is left for the next block to start with, so joined ramps do not repeat a sample. A
// count of zero leaves the buffer as it was.
TEST(SampleVector, RampsStopOneStepShortOfTheEnd) {
    std::vector<float> d(4, 9.0f);
    fillRamp(d.data(), 0.0f, 1.0f, 4);
    EXPECT_EQ(d, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    d = {2.0f, 2.0f, 2.0f, 2.0f};
    multiplyRamp(d.data(), 1.0f, 0.0f, 4);
    EXPECT_EQ(d, (std::vector<float>{2.0f, 1.5f, 1.0f, 0.5f}));
    fillRamp(d.data(), 0.0f, 1.0f, 0);
    multiplyRamp(d.data(), 0.0f, 1.0f, 0);
    EXPECT_EQ(d, (std::vector<float>{2.0f, 1.5f, 1.0f, 0.5f}));
}

// Output i reads the source at i * sourceCount / outputCount. Going from 4 to 8, output 3 sits at
// 1.5 and gives 1 + (3 - 1) * 0.5 = 2. Going from 4 to 2, the positions are 0 and 2, so samples
// are picked without any averaging.
TEST(SampleVector, LinearResampleInterpolatesAndHoldsTheLastSample) {
    const std::vector<float> src{0.0f, 1.0f, 3.0f, -1.0f};
    std::vector<float> up(8, 42.0f);
    resampleLinear(src.data(), 4, up.data(), 8);
    // Positions 0, 0.5, ... 3.5; the last two take the last sample as b.
    EXPECT_EQ(up, (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 1.0f, -1.0f, -1.0f}));
    std::vector<float> down(2, 42.0f);
    resampleLinear(src.data(), 4, down.data(), 2);
    EXPECT_EQ(down, (std::vector<float>{0.0f, 3.0f}));
}

// Equal counts must reproduce the source exactly, even through the sinc version, hence equality
// and not a tolerance. If either count is zero, the destination is left untouched.
TEST(SampleVector, ResamplersCopyEqualCountsAndIgnoreEmpty) {
    const std::vector<float> src{0.1f, -0.7f, 0.3f};
    std::vector<float> a(3), b(3);
    resampleLinear(src.data(), 3, a.data(), 3);
    resampleSinc(src.data(), 3, b.data(), 3, 4);
    EXPECT_EQ(a, src);
    EXPECT_EQ(b, src);
    std::vector<float> untouched(3, 5.0f);
    resampleLinear(src.data(), 3, untouched.data(), 0);
    resampleSinc(src.data(), 3, untouched.data(), 0, 4);
    resampleLinear(src.data(), 0, untouched.data(), 3);
    resampleSinc(src.data(), 0, untouched.data(), 3, 4);
    EXPECT_EQ(untouched, (std::vector<float>(3, 5.0f)));
}

TEST(SampleVector, SincResampleKeepsSourceSamplesAndLowPassesWhenShrinking) {
    // Doubling the length: even outputs sit on source samples (sinc zeros elsewhere).
    const std::vector<float> src{0.2f, -0.4f, 0.9f, 0.1f, -0.6f, 0.3f};
    std::vector<float> up(12);
    resampleSinc(src.data(), 6, up.data(), 12, 3);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(up[2 * i], src[i], 1e-6f) << i;
    // Odd outputs fall between samples and differ from both neighbours' copy.
    EXPECT_NE(up[5], src[2]);
    // Output 5 sits at source position 2.5, between 0.9 and 0.1.
    EXPECT_NE(up[5], src[3]);

    // Halving the length: a tone at the source's Nyquist rate is mostly removed.
    std::vector<float> nyquist(64);
    // Taking every second sample of this tone would give a constant 1.0, so a small result proves
    // that filtering happens before the rate drops.
    for (int i = 0; i < 64; ++i) nyquist[i] = (i % 2) ? -1.0f : 1.0f;
    std::vector<float> down(32);
    resampleSinc(nyquist.data(), 64, down.data(), 32, 8);
    // Only the middle outputs are checked, because near the ends the filter has no source samples
    // on one side.
    for (int i = 8; i < 24; ++i) EXPECT_LT(std::fabs(down[i]), 0.1f) << i;
    // A constant is passed at about its level.
    std::vector<float> dc(64, 1.0f);
    resampleSinc(dc.data(), 64, down.data(), 32, 8);
    for (int i = 8; i < 24; ++i) EXPECT_NEAR(down[i], 1.0f, 0.1f) << i;
}
}  // namespace
