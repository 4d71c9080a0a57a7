// The vector angle functions against the library's double-precision ones, on
// every instruction set this processor has, and the sets against each other.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/PhaseMath.h"
#include "ipps_cpu.h"

#if defined(QOR_PHASE_MATH)
namespace {
namespace arrays_sse2 {
using V = DSP::PhaseMath::Sse2;
namespace pm = DSP::PhaseMath::sse2;
#include "tests/dsp/phase_math_arrays.inc"
}  // namespace arrays_sse2

// The same include text is compiled again with other V and pm aliases, giving this namespace its
// own atan2s, sinCoss and remainders. Keep AVX code between the BEGIN and END macros, and reach it
// only through sets().
QOR_PHASE_MATH_AVX_BEGIN
namespace arrays_avx {
using V = DSP::PhaseMath::Avx;
namespace pm = DSP::PhaseMath::avx;
#include "tests/dsp/phase_math_arrays.inc"
}  // namespace arrays_avx
QOR_PHASE_MATH_AVX_END

struct Set {
    const char* name;
    // Takes y, x, then the output; the count is in doubles and must be a multiple of the vector
    // width, hence pad().
    void (*atan2s)(const double*, const double*, double*, int);
    // Input first, then the sines, then the cosines.
    void (*sinCoss)(const double*, double*, double*, int);
    void (*remainders)(const double*, double*, int);
};

std::vector<Set> sets() {
    std::vector<Set> s{{"SSE2", arrays_sse2::atan2s, arrays_sse2::sinCoss, arrays_sse2::remainders}};
    // Running AVX code on a processor without it would end in an illegal instruction, so the row
    // is added at run time. SSE2 stays first and so becomes the reference the other set is
    // compared with.
    if (qor_cpu::hasAvx()) s.push_back({"AVX", arrays_avx::atan2s, arrays_avx::sinCoss, arrays_avx::remainders});
    return s;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The double nearest to two pi. The remainder test divides by exactly this number, not by the true
// two pi.
constexpr double kTwoPi = 6.283185307179586;

// Distance in units in the last place of b; NaN against NaN is 0.
double ulps(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return 0.0;
    // 0.0 == -0.0 holds, so the sign is checked apart, and a zero of the wrong sign counts as
    // infinitely far off.
    if (a == b) return std::signbit(a) == std::signbit(b) ? 0.0 : kInf;
    if (!std::isfinite(a) || !std::isfinite(b)) return kInf;
    // The unit is the gap from |b| to the next larger double, 2^-52 for b = 1. For b = 0 it is the
    // smallest denormal, so a result that is nearly but not quite zero scores a huge distance.
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), kInf) - std::fabs(b));
}

// Stricter than ==: zeros of different sign differ, and NaNs match only with equal payloads, which
// is why the callers let NaN through separately.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Floats of magnitudes from 2^-40 to 2^40 (some below float range: 0), both signs.
std::vector<double> floatsOfAnySize(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0), exponent(-40.0, 40.0);
    std::vector<double> v(n);
    // Even elements stay within -1 to 1 and odd ones are scaled by up to 2^40 either way. The cast
    // through float leaves values a float can hold exactly.
    for (size_t i = 0; i < n; ++i) v[i] = double(float(mantissa(g) * std::exp2(i % 2 ? exponent(g) : 0.0)));
    return v;
}

// Padded to a whole number of the widest vectors.
void pad(std::vector<double>& v, double with) {
    while (v.size() % 4) v.push_back(with);
}

TEST(PhaseMath, Atan2IsTheLibrarysToTwoUlpsWithItsZerosAndInfinities) {
    // y, x: signed zeros, axes, diagonals, infinities, NaN, the smallest floats
    // (a zero of the wrong sign is infinitely many ulps away).
    std::vector<double> y = {0.0,  -0.0, 0.0, -0.0, 0.0, -0.0, 1.0,   -1.0, 1.0,  -1.0, kInf,    -kInf, kInf, -kInf,
                             kInf, 1.0,  1.0, -1.0, 1.0, -1.0, 1e-38, 1.0,  kNaN, 1.0,  1.4e-45, 3e-3,  -2.5, 0.75};
    // Read it against y column by column: the third pair is atan2(0.0, -0.0), which is pi, and the
    // fourth is atan2(-0.0, -0.0), which is -pi.
    std::vector<double> x = {0.0, 0.0,  -0.0,  -0.0,  1.0, -1.0, 0.0, -0.0,  -0.0, 0.0,  kInf,    kInf, -kInf, -kInf,
                             1.0, kInf, -kInf, -kInf, 1.0, -1.0, 1.0, 1e-38, 1.0,  kNaN, 2.8e-45, -4.0, -2.5,  0.75};
    const size_t special = y.size();
    // The seeds must differ. Equal ones would make y and x the same array and test nothing but the
    // diagonals.
    const std::vector<double> ry = floatsOfAnySize(200000, 1), rx = floatsOfAnySize(200000, 2);
    y.insert(y.end(), ry.begin(), ry.end());
    x.insert(x.end(), rx.begin(), rx.end());
    pad(y, 1.0);
    pad(x, 1.0);
    std::vector<double> first;
    for (const Set& set : sets()) {
        std::vector<double> out(y.size());
        set.atan2s(y.data(), x.data(), out.data(), int(y.size()));
        double worst = 0.0;
        int floatsOff = 0;
        for (size_t i = 0; i < y.size(); ++i) {
            const double ref = std::atan2(y[i], x[i]);
            if (i < special) {
                EXPECT_LE(ulps(out[i], ref), 2.0) << set.name << " atan2(" << y[i] << ", " << x[i] << ")";
            }
            worst = std::max(worst, ulps(out[i], ref));
            // A result 2 ulps off in double still rounds to the same float unless it lies next to
            // a rounding boundary, and none may. NaN is left out because it compares unequal to
            // itself.
            floatsOff += float(out[i]) != float(ref) && !std::isnan(ref);
        }
        EXPECT_LE(worst, 2.0) << set.name;
        EXPECT_EQ(floatsOff, 0) << set.name << ": results that round to another float";
        // The first set is compared with itself here; the next must give the same bits, not just
        // stay within 2 ulps.
        if (first.empty()) first = out;
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_TRUE(sameBits(out[i], first[i]) || std::isnan(out[i])) << set.name << " " << i;
    }
}

TEST(PhaseMath, SineAndCosineAreTheLibrarysToOneUlp) {
    const double pi = 3.141592653589793;
    std::vector<double> x = {0.0,     -0.0,       double(float(pi)), -double(float(pi)), pi / 2,   -pi / 2, pi / 4,
                             -pi / 4, 3 * pi / 4, 1000.25,           -123456.5,          999999.0, kNaN,    1e-300,
                             -1.4e-45};
    const size_t special = x.size();
    std::mt19937 g(3);
    std::uniform_real_distribution<double> phase(-4.0, 4.0), wide(-1e6, 1e6);
    // Seven of eight inputs are phases within -4 to 4; the eighth ranges up to a million, where
    // many turns have to be taken off first.
    for (int i = 0; i < 200000; ++i) x.push_back(double(float(i % 8 ? phase(g) : wide(g))));
    pad(x, 0.5);
    std::vector<double> first;
    for (const Set& set : sets()) {
        std::vector<double> s(x.size()), c(x.size());
        set.sinCoss(x.data(), s.data(), c.data(), int(x.size()));
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            if (i < special) {
                // float(pi) is slightly larger than pi, so its sine is a tiny negative number:
                // losing low bits in the reduction would flip the sign. It also holds sin(-0.0) to
                // -0.0.
                EXPECT_EQ(std::signbit(s[i]), std::signbit(std::sin(x[i]))) << set.name << " sin " << x[i];
                EXPECT_EQ(std::isnan(c[i]), std::isnan(x[i])) << set.name << " cos " << x[i];
            }
            worst = std::max({worst, ulps(s[i], std::sin(x[i])), ulps(c[i], std::cos(x[i]))});
        }
        EXPECT_LE(worst, 1.0) << set.name;
        if (first.empty()) first = s;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE(sameBits(s[i], first[i]) || std::isnan(s[i])) << set.name << " " << i;
    }
}

TEST(PhaseMath, RemainderByTwoPiIsTheLibrarysBitForBit) {
    const double pi = kTwoPi / 2;
    // Half turns exactly and a few ulps either side, whole turns, the edge of the
    // fast range, values beyond it, the infinities and NaN.
    std::vector<double> x = {0.0,        -0.0,       pi,           -pi,   3 * pi, -5 * pi, kTwoPi, -kTwoPi,
                             33554431.5, 33554432.0, -40000000.25, 1e300, kInf,   -kInf,   kNaN};
    for (int m = -60; m <= 60; ++m) {
        double v = (m + 0.5) * kTwoPi;
        // Four steps down, then nine values going up, cover -4 to +4 ulps around the half turn.
        // There the nearest whole turn changes, and one ulp decides between a result near pi and
        // one near -pi.
        for (int s = 0; s < 4; ++s) v = std::nextafter(v, -kInf);
        for (int s = 0; s < 9; ++s, v = std::nextafter(v, kInf)) x.push_back(v);
        x.push_back(m * kTwoPi);
    }
    std::mt19937 g(4);
    std::uniform_real_distribution<double> sum(-300.0, 300.0), big(-3e7, 3e7);
    // Mostly sums of a few dozen turns; one in sixteen reaches 3e7, still below the 33554432 edge
    // above.
    for (int i = 0; i < 200000; ++i) x.push_back(i % 16 ? sum(g) : big(g));
    pad(x, 1.0);
    for (const Set& set : sets()) {
        std::vector<double> out(x.size());
        set.remainders(x.data(), out.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            // std::remainder is exact by definition, so equal bits can be demanded. Sets that both
            // match it also match each other, and no separate comparison is needed.
            const double ref = std::remainder(x[i], kTwoPi);
            ASSERT_TRUE(sameBits(out[i], ref) || (std::isnan(out[i]) && std::isnan(ref)))
                << set.name << " remainder(" << x[i] << ") " << out[i] << " against " << ref;
        }
    }
}

}  // namespace
#endif
