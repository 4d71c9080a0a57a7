// Stepped cosines and sines: near enough to the library's at the arguments the
// transform and window tables compute, and the float check that decides when
// they may stand for the library's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/SteppedAngles.h"

namespace {

double twiddleArgument(int m, int k, int span) { return -2.0 * M_PI * (double(m * k) / span); }

// The largest distance from the library's at the form's own arguments, and
// whether every float the check settles is the library's float.
// Signs of -1 compare the negated cosines or sines (an angle's mirror).
void check(double step, int count, const auto& argument, double& worst, int& wrong, int& settled,
           double cosineSign = 1.0, double sineSign = 1.0) {
    SteppedAngles::forEachRun(step, count, [&](int first, int n, const double* c, const double* s) {
        float fc[SteppedAngles::kRun], fs[SteppedAngles::kRun];
        bool doubtC[SteppedAngles::kRun], doubtS[SteppedAngles::kRun];
        SteppedAngles::sureFloats(c, n, SteppedAngles::kError, fc, doubtC);
        SteppedAngles::sureFloats(s, n, SteppedAngles::kError, fs, doubtS);
        for (int j = 0; j < n; ++j) {
            const double a = argument(first + j);
            const float cosine = cosineSign < 0.0 ? -fc[j] : fc[j], sine = sineSign < 0.0 ? -fs[j] : fs[j];
            worst =
                std::max({worst, std::fabs(cosineSign * c[j] - std::cos(a)), std::fabs(sineSign * s[j] - std::sin(a))});
            settled += !doubtC[j];
            wrong += !doubtC[j] && std::bit_cast<uint32_t>(cosine) != std::bit_cast<uint32_t>(float(std::cos(a)));
            wrong += !doubtS[j] && std::bit_cast<uint32_t>(sine) != std::bit_cast<uint32_t>(float(std::sin(a)));
        }
    });
}

}  // namespace

// Transform twiddles -2 pi m k / span and window angles 2 pi i / (n - 1) (both
// with their mirrors) and 2 pi i / n, at every power-of-two size up to 2^20.
TEST(SteppedAngles, StayWithinTheBoundOfTheLibraryAtTheTablesArguments) {
    double worst = 0.0;
    int wrong = 0, settled = 0, total = 0;
    for (int order = 1; order <= 20; ++order) {
        const int span = 1 << order;
        for (int m = 1; m <= 3; ++m) {
            const int count = m == 1 ? span / 2 : span / 4;
            auto twiddle = [&](int k) { return twiddleArgument(m, k, span); };
            check(-2.0 * M_PI * (double(m) / span), count, twiddle, worst, wrong, settled);
            total += count;
        }
        // The first quarter's twiddles stand for those of span / 2 - k, the cosine negated.
        auto mirroredTwiddle = [&](int k) { return twiddleArgument(1, span / 2 - k, span); };
        check(-2.0 * M_PI / span, span / 4 + 1, mirroredTwiddle, worst, wrong, settled, -1.0);
        total += span / 4 + 1;
        const double last = double(span - 1);
        auto symmetric = [&](int i) { return 2.0 * M_PI * (double(i) / last); };
        // The first half's values stand for their mirrors, last - i.
        auto mirrored = [&](int i) { return 2.0 * M_PI * (double(span - 1 - i) / last); };
        auto periodic = [&](int i) { return 2.0 * M_PI * i / span; };
        check(2.0 * M_PI / last, span, symmetric, worst, wrong, settled);
        check(2.0 * M_PI / last, span / 2, mirrored, worst, wrong, settled, 1.0, -1.0);
        check(2.0 * M_PI / span, span, periodic, worst, wrong, settled);
        total += 2 * span + span / 2;
    }
    EXPECT_LT(worst, SteppedAngles::kError / 10) << "the bound keeps a wide margin";
    EXPECT_EQ(wrong, 0);
    // The library is asked again only rarely.
    EXPECT_GT(settled, total - total / 100);
}

TEST(SteppedAngles, FirstAnglesAndShortCountsComeInOrder) {
    for (int count : {0, 1, 63, 64, 65, 200}) {
        std::vector<int> seen;
        SteppedAngles::forEach(0.25, count, [&](int i, double c, double s) {
            seen.push_back(i);
            EXPECT_NEAR(c, std::cos(0.25 * i), 1e-15) << i;
            EXPECT_NEAR(s, std::sin(0.25 * i), 1e-15) << i;
        });
        ASSERT_EQ(int(seen.size()), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(seen[size_t(i)], i);
    }
}

TEST(SteppedAngles, SureOnlyWhereTheWholeIntervalRoundsToOneFloat) {
    const float one = 1.0f, next = std::nextafter(one, 2.0f);
    const double midpoint = (double(one) + double(next)) / 2;
    struct Case {
        double v, error;
        bool sure;
        float expected;
    } cases[] = {
        {0.5, 1e-13, true, 0.5f},
        {midpoint, 1e-13, false, 0.0f},
        {midpoint - 1e-12, 1e-13, true, one},
        {midpoint + 1e-12, 1e-13, true, next},
        {0.0, 1e-13, false, 0.0f},
        {1e-300, 0.0, true, 0.0f},
        {-1e-300, 0.0, true, -0.0f},
        {-1e-300, 1e-299, false, 0.0f},
    };
    for (const Case& c : cases) {
        float out = 7.0f;
        bool doubt = false;
        EXPECT_EQ(SteppedAngles::sureFloats(&c.v, 1, c.error, &out, &doubt), !c.sure) << c.v;
        EXPECT_EQ(doubt, !c.sure) << c.v;
        if (c.sure) {
            EXPECT_EQ(std::bit_cast<uint32_t>(out), std::bit_cast<uint32_t>(c.expected)) << c.v;
        }
    }
    // One value in doubt among several marks that one alone.
    const double values[] = {0.5, midpoint, 0.25};
    float out[3];
    bool doubt[3];
    EXPECT_TRUE(SteppedAngles::sureFloats(values, 3, 1e-13, out, doubt));
    EXPECT_EQ(std::vector<bool>(doubt, doubt + 3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2], 0.25f);
    EXPECT_FALSE(SteppedAngles::sureFloats(values + 2, 1, 1e-13, out, doubt));
}
