#include "dsp/RbjBiquad.h"

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cplx = std::complex<double>;

cplx responseAt(const RbjBiquad& f, double hz) {
    const cplx u = std::polar(1.0, -2.0 * M_PI * hz / f.sampleRate);
    return (double(f.b0) + double(f.b1) * u + double(f.b2) * u * u) / (1.0 + double(f.a1) * u + double(f.a2) * u * u);
}

double dbAt(const RbjBiquad& f, double hz) { return 20.0 * std::log10(std::abs(responseAt(f, hz))); }

RbjBiquad make(int type, float hz, float q, float gainDb = 0.0f, bool bandwidth = false, int fs = 44100) {
    RbjBiquad f;
    f.type = type;
    f.q = q;
    f.gainDb = gainDb;
    f.useBandwidth = bandwidth;
    f.setSampleRate(fs);
    f.setFrequency(hz);
    return f;
}

TEST(RbjBiquadTest, ResponsesAtTheirFrequency) {
    struct Case {
        const char* name;
        int type;
        float q;
        float gainDb;
        double atF0;       // expected |H(f0)|
        double atDc;       // expected |H(0)|
        double atNyquist;  // expected |H(fs / 2)|
    };
    const double a2 = std::pow(10.0, 12.0 / 20.0);
    const Case cases[] = {
        {"low-pass", 0, 0.7071f, 0, 0.7071, 1, 0},
        {"low-pass q 2", 0, 2.0f, 0, 2.0, 1, 0},
        {"high-pass", 1, 0.7071f, 0, 0.7071, 0, 1},
        {"band-pass q", 2, 3.0f, 0, 3.0, 0, 0},
        {"band-pass", 3, 3.0f, 0, 1.0, 0, 0},
        {"notch", 4, 1.0f, 0, 0.0, 1, 1},
        {"all-pass", 5, 0.9f, 0, 1.0, 1, 1},
        {"peaking", 6, 1.0f, 12, a2, 1, 1},
        {"peaking cut", 6, 4.0f, -9, std::pow(10.0, -9.0 / 20.0), 1, 1},
        {"low shelf", 7, 0.7071f, 12, std::pow(10.0, 6.0 / 20.0), a2, 1},
        {"high shelf", 8, 0.7071f, 12, std::pow(10.0, 6.0 / 20.0), 1, a2},
    };
    for (const Case& k : cases) {
        const RbjBiquad f = make(k.type, 1000.0f, k.q, k.gainDb);
        EXPECT_NEAR(std::abs(responseAt(f, 1000.0)), k.atF0, 2e-4 * (1 + k.atF0)) << k.name;
        EXPECT_NEAR(std::abs(responseAt(f, 0.0)), k.atDc, 1e-4 * (1 + k.atDc)) << k.name;
        EXPECT_NEAR(std::abs(responseAt(f, 22050.0)), k.atNyquist, 1e-4 * (1 + k.atNyquist)) << k.name;
    }
    // The all-pass is flat everywhere.
    const RbjBiquad ap = make(5, 3000.0f, 0.5f);
    for (double hz = 0; hz <= 22050; hz += 1000) EXPECT_NEAR(std::abs(responseAt(ap, hz)), 1.0, 1e-5) << hz;
}

TEST(RbjBiquadTest, DecibelGoldens) {
    const RbjBiquad peak = make(6, 1000.0f, 1.0f, 12.0f);
    EXPECT_NEAR(dbAt(peak, 1000.0), 12.0, 1e-3);
    EXPECT_NEAR(dbAt(peak, 0.0), 0.0, 1e-4);
    EXPECT_NEAR(dbAt(peak, 22050.0), 0.0, 1e-4);
    const RbjBiquad low = make(0, 1000.0f, 0.7071f);
    EXPECT_NEAR(dbAt(low, 1000.0), -3.01, 0.005);
    EXPECT_NEAR(dbAt(low, 0.0), 0.0, 1e-4);
}

TEST(RbjBiquadTest, ZeroGainPeakAndUnknownTypesAreIdentity) {
    const RbjBiquad flat = make(6, 2000.0f, 1.5f, 0.0f);
    EXPECT_EQ(flat.b0, 1.0f);
    EXPECT_EQ(flat.b1, flat.a1);
    EXPECT_EQ(flat.b2, flat.a2);
    // Settings without finite coefficients fall back to the identity too: the
    // bandwidth form at the Nyquist frequency (sin w = 0) and a rate of 0.
    for (const RbjBiquad& f : {make(6, 4000.0f, 1.02f, 0.0f, true, 8000), make(6, 16000.0f, 1.02f, 3.0f, true, 32000),
                               make(0, 1000.0f, 0.7071f, 0.0f, false, 0)}) {
        EXPECT_EQ(f.b0, 1.0f);
        EXPECT_EQ(f.b1, 0.0f);
        EXPECT_EQ(f.a1, 0.0f);
        EXPECT_EQ(f.a2, 0.0f);
    }
    for (const int type : {9, -1, 100}) {
        const RbjBiquad f = make(type, 2000.0f, 1.5f, 6.0f);
        EXPECT_EQ(f.b0, 1.0f) << type;
        EXPECT_EQ(f.b1, 0.0f);
        EXPECT_EQ(f.b2, 0.0f);
        EXPECT_EQ(f.a1, 0.0f);
        EXPECT_EQ(f.a2, 0.0f);
    }
}

TEST(RbjBiquadTest, FrequencyIsStoredAndDesignedWithinLimits) {
    struct Case {
        float set;
        float stored;
        float designedAs;
    };
    for (const Case k :
         {Case{0.5f, 1.0f, 5.0f}, Case{-3.0f, 1.0f, 5.0f}, Case{3.0f, 3.0f, 5.0f}, Case{30000.0f, 22050.0f, 20000.0f},
          Case{21000.0f, 21000.0f, 20000.0f}, Case{440.0f, 440.0f, 440.0f}}) {
        RbjBiquad f = make(0, 100.0f, 0.7071f);
        f.setFrequency(k.set);
        EXPECT_EQ(f.frequency, k.stored) << k.set;
        const RbjBiquad ref = make(0, k.designedAs, 0.7071f);
        EXPECT_EQ(f.b0, ref.b0) << k.set;
        EXPECT_EQ(f.a1, ref.a1) << k.set;
        EXPECT_EQ(f.a2, ref.a2) << k.set;
    }
    // A rate change keeps the stored frequency and redesigns for the new rate.
    RbjBiquad f = make(0, 20000.0f, 0.7071f);
    f.setSampleRate(22050);
    EXPECT_EQ(f.sampleRate, 22050.0f);
    EXPECT_EQ(f.frequency, 20000.0f);
    f.setSampleRate(96000);
    EXPECT_NEAR(dbAt(f, 20000.0), -3.01, 0.005);
}

// Poles strictly inside the unit circle: the stored single-precision
// coefficients within the stability triangle.
bool stable(const RbjBiquad& f) {
    const double a1 = f.a1, a2 = f.a2;
    return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
}

// Every type at every rate a host may run at, the frequency from below the
// design range to above half the rate, also when only the rate changes after
// the frequency was set: the poles stay inside the unit circle.
TEST(RbjBiquadTest, StaysStableAtEveryRateAndFrequency) {
    struct Design {
        int type;
        float q, gainDb;
        bool bandwidth;
    };
    const Design designs[] = {
        {RbjBiquad::LOWPASS, 0.7071f, 0.0f, false},     {RbjBiquad::HIGHPASS, 4.0f, 0.0f, false},
        {RbjBiquad::BANDPASS_Q, 2.0f, 0.0f, false},     {RbjBiquad::BANDPASS, 0.54f, 0.0f, true},
        {RbjBiquad::NOTCH, 0.7071f, 0.0f, false},       {RbjBiquad::ALLPASS, 1.5f, 0.0f, true},
        {RbjBiquad::PEAKING, 0.54f, 24.0f, true},       {RbjBiquad::PEAKING, 1.5f, -24.0f, true},
        {RbjBiquad::PEAKING, 1.02f, 0.0f, true},        {RbjBiquad::LOW_SHELF, 0.7071f, 12.0f, false},
        {RbjBiquad::HIGH_SHELF, 0.7071f, -12.0f, false}};
    for (const int rate : {8000, 22050, 44100, 96000, 384000, 1536000}) {
        for (const Design& d : designs) {
            for (const float hz : {1.0f, 5.0f, 20.0f, 100.0f, 1000.0f, 3999.0f, 11000.0f, 20000.0f, 30000.0f}) {
                // Close to half the rate the bandwidth form's alpha has no
                // bound: its poles sit on the circle or it falls back to the identity.
                if (d.bandwidth && hz > 0.45f * float(rate)) continue;
                SCOPED_TRACE(testing::Message() << rate << " Hz, type " << d.type << ", q " << d.q << ", " << d.gainDb
                                                << " dB, at " << hz << " Hz");
                const RbjBiquad set = make(d.type, hz, d.q, d.gainDb, d.bandwidth, rate);
                EXPECT_TRUE(stable(set)) << set.a1 << " " << set.a2;
                RbjBiquad moved = make(d.type, hz, d.q, d.gainDb, d.bandwidth, 44100);
                moved.setSampleRate(rate);
                EXPECT_TRUE(stable(moved)) << "after the rate change: " << moved.a1 << " " << moved.a2;
            }
        }
    }
}

TEST(RbjBiquadTest, BandwidthModeSpansOctavesBetweenHalfPowerPoints) {
    // At a low centre the bilinear warp is negligible: the -3 dB points of the
    // 0 dB band-pass lie bw / 2 octaves either side.
    for (const float bw : {0.5f, 1.0f, 2.0f}) {
        const RbjBiquad f = make(3, 100.0f, bw, 0.0f, true);
        EXPECT_NEAR(std::abs(responseAt(f, 100.0)), 1.0, 1e-4);
        EXPECT_NEAR(dbAt(f, 100.0 * std::exp2(bw / 2.0)), -3.0103, 0.02) << bw;
        EXPECT_NEAR(dbAt(f, 100.0 * std::exp2(-bw / 2.0)), -3.0103, 0.02) << bw;
    }
    // The peak keeps its gain whatever the width.
    const RbjBiquad peak = make(6, 5000.0f, 1.02f, 9.0f, true);
    EXPECT_NEAR(dbAt(peak, 5000.0), 9.0, 1e-3);
}

TEST(RbjBiquadTest, ProcessFiltersChannelsIndependently) {
    RbjBiquad f = make(0, 1000.0f, 2.0f);
    const int n = 4410;
    std::vector<float> l(n), r(n, 0.0f), ol(n), orr(n);
    for (int i = 0; i < n; ++i) l[i] = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
    StereoBuffers in{l.data(), r.data()};
    StereoBuffers out{ol.data(), orr.data()};
    f.process(in, out, n);
    // Steady state at the cutoff: amplitude q.
    float peak = 0.0f;
    for (int i = n - 441; i < n; ++i) peak = std::max(peak, std::fabs(ol[i]));
    EXPECT_NEAR(peak, 2.0f, 0.01f);
    for (const float v : orr) ASSERT_EQ(v, 0.0f);

    // In place, in two halves, from a reset: the same output.
    f.reset();
    EXPECT_EQ(f.y1, 0.0f);
    EXPECT_EQ(f.x1R, 0.0f);
    std::vector<float> il = l, ir = l;
    StereoBuffers io{il.data(), ir.data()};
    f.process(io, io, n / 2);
    StereoBuffers rest{il.data() + n / 2, ir.data() + n / 2};
    f.process(rest, rest, n - n / 2);
    EXPECT_EQ(il, ol);
    EXPECT_EQ(ir, ol);
}

}  // namespace
