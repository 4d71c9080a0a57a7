#include "dsp/quill/EllipticSubBandFilter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "dsp/quill/AnalogPrototype.h"
#include "tests/dsp/quill/stage_response.h"
#include "tests/support/allocation_counter.h"

namespace {

using quill::EllipticSubBandFilter;
using quill_test::Stages;

// The stopband maxima sit at -95.8999 dB rather than -95.9: the degree k of the
// prototype comes out a few parts in 1e7 high because 1 - k1'^2 is formed from
// k1' = sqrt(1 - k1^2) with k1 = 2.4e-6. Allow 1e-3 dB for that.
constexpr double kStopbandDb = -95.9 + 1e-3;

Stages stagesOf(const EllipticSubBandFilter& f) {
    Stages s(f.numStages);
    for (int i = 0; i < f.numStages; ++i) {
        s.b0[i] = f.b0[i];
        s.b1[i] = f.b1[i];
        s.b2[i] = f.b2[i];
        s.a1[i] = f.a1[i];
        s.a2[i] = f.a2[i];
    }
    return s;
}

void expectNeutral(const EllipticSubBandFilter& f) {
    for (int i = 0; i < f.maxNumStages; ++i) {
        EXPECT_EQ(f.b0[i], 1.0) << i;
        EXPECT_EQ(f.b1[i], 0.0);
        EXPECT_EQ(f.b2[i], 0.0);
        EXPECT_EQ(f.a1[i], 0.0);
        EXPECT_EQ(f.a2[i], 0.0);
    }
}

TEST(EllipticSubBandFilterTest, NewFilterIsTransparent) {
    EllipticSubBandFilter f;
    EXPECT_EQ(f.numStages, 6);
    EXPECT_EQ(f.maxNumStages, 12);
    EXPECT_EQ(f.subDivision, 2.0);
    EXPECT_EQ(f.targetSubDivision, 2.0);
    expectNeutral(f);
    for (double x : {0.5, -0.25, 1.0}) {
        f.glideSubDivision();
        EXPECT_EQ(f.processSample(x + EllipticSubBandFilter::kDenormalOffset),
                  x + EllipticSubBandFilter::kDenormalOffset);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_LT(f.prototypePoles[i].re, 0.0);
        EXPECT_EQ(f.prototypeZeros[i].re, 0.0);
    }
}

// Elliptic bounds at x = 2: DC at a ripple minimum, passband to 0.45 Nyquist
// within 0..+0.1 dB, stopband from 0.4906 Nyquist at or below -95.9 dB.
TEST(EllipticSubBandFilterTest, EveryFilterTakesThePrototypeDesignedHere) {
    // The roots are designed once and shared: each filter, the first and any
    // later one, holds what a prototype of its own would give.
    quill::AnalogPrototype prototype;
    prototype.setApproximationMethod(quill::AnalogPrototype::METHOD_ELLIPTIC);
    prototype.setOrder(2 * EllipticSubBandFilter::kPrototypePairs);
    prototype.setPassbandRipple(0.1);
    prototype.setStopbandRejection(96.0);
    quill::Complex poles[EllipticSubBandFilter::kPrototypePairs];
    quill::Complex zeros[EllipticSubBandFilter::kPrototypePairs];
    prototype.computeRoots(poles, zeros);
    for (int pass = 0; pass < 2; ++pass) {
        EllipticSubBandFilter f;
        for (int i = 0; i < EllipticSubBandFilter::kPrototypePairs; ++i) {
            EXPECT_EQ(f.prototypePoles[i].re, poles[i].re) << pass << " pole " << i;
            EXPECT_EQ(f.prototypePoles[i].im, poles[i].im) << pass << " pole " << i;
            EXPECT_EQ(f.prototypeZeros[i].re, zeros[i].re) << pass << " zero " << i;
            EXPECT_EQ(f.prototypeZeros[i].im, zeros[i].im) << pass << " zero " << i;
        }
    }
}

TEST(EllipticSubBandFilterTest, SubDivisionTwoMeetsTheEllipticBounds) {
    EllipticSubBandFilter f;
    f.setSubDivision(2.0);
    const Stages s = stagesOf(f);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(quill_test::stageMagnitude(s, i, 0.0), 1.0, 1e-12) << i;
    for (int i = 0; i <= 4500; ++i) {
        const double db = quill_test::decibels(quill_test::magnitude(s, M_PI * i / 10000.0));
        EXPECT_GE(db, -1e-9) << i;
        EXPECT_LE(db, 0.1 + 1e-9) << i;
    }
    double worst = -1000.0;
    for (int i = 4906; i <= 10000; ++i)
        worst = std::max(worst, quill_test::decibels(quill_test::magnitude(s, M_PI * i / 10000.0)));
    EXPECT_LE(worst, kStopbandDb);
    EXPECT_GT(worst, -97.0);  // equiripple: the maxima reach the bound
}

TEST(EllipticSubBandFilterTest, EdgeScalesWithTheSubDivision) {
    for (double x : {1.2, 3.0, 8.0}) {
        EllipticSubBandFilter f;
        f.setSubDivision(x);
        const Stages s = stagesOf(f);
        EXPECT_NEAR(quill_test::magnitude(s, 0.0), 1.0, 1e-10);
        const double edge = 0.9 * M_PI / x;
        EXPECT_LE(quill_test::decibels(quill_test::magnitude(s, 0.999 * edge)), 0.1 + 1e-6) << x;
        // Bilinear image of the analog stopband edge 1.1365 times the prewarped passband edge.
        const double stop = 2.0 * std::atan(1.1366 * std::tan(edge / 2.0));
        for (double w = stop; w <= M_PI; w += 1e-3)
            EXPECT_LE(quill_test::decibels(quill_test::magnitude(s, w)), kStopbandDb) << x << " " << w;
    }
}

TEST(EllipticSubBandFilterTest, RedesignIsRepeatableAndBadValuesNeutralise) {
    EllipticSubBandFilter f;
    f.setSubDivision(2.0);
    const Stages first = stagesOf(f);
    f.setSubDivision(3.3);
    f.setSubDivision(2.0);
    const Stages again = stagesOf(f);
    EXPECT_EQ(first.b0, again.b0);
    EXPECT_EQ(first.b1, again.b1);
    EXPECT_EQ(first.a1, again.a1);
    EXPECT_EQ(first.a2, again.a2);
    for (double bad : {1.0, 0.5, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        f.setSubDivision(2.5);
        f.setSubDivision(bad);
        EXPECT_EQ(f.subDivision, 2.5);
        expectNeutral(f);
    }
}

TEST(EllipticSubBandFilterTest, GlideAndReset) {
    EllipticSubBandFilter f;
    f.setTargetSubDivision(1.5);
    f.reset();
    EXPECT_EQ(f.subDivision, 1.5);
    expectNeutral(f);  // reset does not redesign
    f.glideSubDivision();
    expectNeutral(f);  // nothing left to glide

    f.setTargetSubDivision(1.0);
    int steps = 0;
    while (f.targetSubDivision - f.subDivision < -1e-5 && steps < 1000) {
        f.glideSubDivision();
        ++steps;
    }
    EXPECT_GT(steps, 50);
    EXPECT_LT(steps, 120);
    EXPECT_GT(f.subDivision, 1.0);
    EXPECT_LE(f.subDivision - 1.0, 1e-5);
    EXPECT_NE(f.a1[0], 0.0);  // still a designed filter just below 0.9 Nyquist
    const double before = f.subDivision;
    f.glideSubDivision();
    EXPECT_EQ(f.subDivision, before);

    f.processSample(1.0);
    f.reset();
    for (int i = 0; i < f.maxNumStages; ++i) EXPECT_EQ(f.x1[i] + f.y1[i] + f.x2[i] + f.y2[i], 0.0);
}

// The filter's step against the plain cascade's on a twin: neutral stages
// pass samples on, odd values among them, then a redesign picks up the history
// they left, and a reset starts passing again.
TEST(EllipticSubBandFilterTest, PassingNeutralStagesMatchesTheCascadeBitForBit) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double odd;  // put in every 37th sample
    };
    const Case cases[] = {{"normal", 0.125},     {"plus zero", 0.0},  {"minus zero", -0.0},
                          {"subnormal", 1e-310}, {"infinity", -kInf}, {"nan", std::nan("")}};
    const auto bits = [](double x) {
        uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    };
    for (const Case& c : cases) {
        EllipticSubBandFilter f, twin;
        for (int i = 0; i < 600; ++i) {
            if (i == 200) f.setTargetSubDivision(1.7), twin.setTargetSubDivision(1.7);
            if (i == 400) {
                f.setTargetSubDivision(1.0), twin.setTargetSubDivision(1.0);
                f.reset(), twin.reset();
            }
            if (i == 500) f.setSubDivision(0.5), twin.setSubDivision(0.5);
            f.glideSubDivision();
            twin.glideSubDivision();
            const double x = i % 37 == 36 ? c.odd : std::sin(0.05 * i) + EllipticSubBandFilter::kDenormalOffset;
            const double y = f.processSample(x);
            const double expected = twin.BiquadCascade::processSample(x);
            ASSERT_EQ(bits(y), bits(expected)) << c.name << " sample " << i;
        }
        // The history the passed samples left, written back by a redesign.
        f.setSubDivision(2.0);
        twin.setSubDivision(2.0);
        for (int m = 0; m < f.numStages; ++m) {
            EXPECT_EQ(bits(f.x1[m]), bits(twin.x1[m])) << c.name << " stage " << m;
            EXPECT_EQ(bits(f.x2[m]), bits(twin.x2[m])) << c.name << " stage " << m;
            EXPECT_EQ(bits(f.y1[m]), bits(twin.y1[m])) << c.name << " stage " << m;
            EXPECT_EQ(bits(f.y2[m]), bits(twin.y2[m])) << c.name << " stage " << m;
        }
    }
}

TEST(EllipticSubBandFilterTest, GlidingRedesignsAllocateNothing) {
    qor_test::CountAllocations counter;
    EllipticSubBandFilter f;
    EXPECT_GT(counter.count(), 0);  // the counter sees the cascade's arrays
    f.setSubDivision(2.0);
    f.setTargetSubDivision(1.2);
    const long before = counter.count();
    double acc = 0.0;
    for (int i = 0; i < 256; ++i) {
        if (i % 64 == 0) f.setTargetSubDivision(i % 128 ? 2.0 : 1.2);
        f.glideSubDivision();
        acc += f.processSample(0.25 + EllipticSubBandFilter::kDenormalOffset);
    }
    EXPECT_EQ(counter.count(), before);
    EXPECT_TRUE(std::isfinite(acc));
    EXPECT_NE(f.subDivision, 2.0);
}

}  // namespace
