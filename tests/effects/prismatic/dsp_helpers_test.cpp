/*
 * Checks numeric helpers against values worked out by hand or by a plain model written in the
 * test: resampling of spectra and curves, clamping, note-value rates and the warp that stretches
 * or compresses a curve. Several tests leave room behind the result, holding a marker value that
 * must survive, which catches a write past the end. Results that must be exact are compared for
 * equality or byte by byte, while computed ones are mostly given a small tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "effects/prismatic/PrismaticIdentity.h"

using namespace Prismatic;

namespace {

// Pairs (k + 0.5, -k) for k = 0 .. bins + 1.
std::vector<float> ramp(int bins) {
    std::vector<float> v;
    // Makes one pair more than the bins + 1 that a spectrum uses. The squares in the first value
    // (k = 3 gives 9.5, k = 4 gives 16.5) bend the line, so a read from the wrong neighbours
    // shows.
    for (int k = 0; k < bins + 2; ++k) {
        v.push_back(float(k * k) + 0.5f);
        v.push_back(-float(k));
    }
    return v;
}

}  // namespace

TEST(PrismaticHelpers, ResampleSpectrumInterpolatesPairsAndWritesOneExtraValue) {
    const std::vector<float> source = ramp(512);
    // Room for 514 pairs: the call writes 513, bins 0 to 512, and must leave the last at 99.
    std::vector<float> same(2 * 514, 99.0f);
    resampleSpectrum(source.data(), 512, same.data(), 512);
    EXPECT_EQ(std::memcmp(same.data(), source.data(), sizeof(float) * 2 * 513), 0);
    EXPECT_EQ(same[2 * 513], 99.0f);

    std::vector<float> up(2 * 1026, 99.0f);
    resampleSpectrum(source.data(), 512, up.data(), 1024);
    for (int k = 0; k <= 512; ++k) {
        ASSERT_EQ(up[size_t(4 * k)], source[size_t(2 * k)]) << k;
        ASSERT_EQ(up[size_t(4 * k + 1)], source[size_t(2 * k + 1)]) << k;
    }
    // Pairs in between are means: 9.5 and 16.5 give 13.
    for (int k = 0; k < 512; ++k) {
        ASSERT_FLOAT_EQ(up[size_t(4 * k + 2)], (source[size_t(2 * k)] + source[size_t(2 * k + 2)]) / 2) << k;
        ASSERT_FLOAT_EQ(up[size_t(4 * k + 3)], (source[size_t(2 * k + 1)] + source[size_t(2 * k + 3)]) / 2) << k;
    }
    EXPECT_EQ(up[2 * 1025], 99.0f);

    // Down to a quarter: every fourth value.
    std::vector<float> down(2 * 130, 99.0f);
    resampleSpectrum(source.data(), 512, down.data(), 128);
    for (int i = 0; i <= 128; ++i) ASSERT_EQ(down[size_t(2 * i)], source[size_t(8 * i)]) << i;
}

TEST(PrismaticHelpers, ClampHoldsValuesWithinUnit) {
    const float in[] = {-3.0f, -1.0f, -0.25f, 0.0f, 0.999f, 1.0f, 1.5f, -INFINITY, INFINITY};
    const float want[] = {-1.0f, -1.0f, -0.25f, 0.0f, 0.999f, 1.0f, 1.0f, -1.0f, 1.0f};
    float out[10];
    out[9] = 7.0f;
    clampBufferToUnit(in, out, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << i;
    EXPECT_EQ(out[9], 7.0f);
    float inPlace[] = {2.0f, -2.0f};
    clampBufferToUnit(inPlace, inPlace, 2);
    EXPECT_EQ(inPlace[0], 1.0f);
    EXPECT_EQ(inPlace[1], -1.0f);
}

TEST(PrismaticHelpers, NoteValueRateIsTheCycleOfOneNoteValue) {
    const NoteValueList& table = prismaticNoteValues();
    ASSERT_EQ(table.size(), 33u);
    ASSERT_DOUBLE_EQ(table[3].lengthInBars, 0.25);
    struct Case {
        int index;
        double tempo, want;
    };
    // The rate is tempo / (240 * length in bars): a quarter at 120 gives 120 / 60 = 2, and 32 bars
    // give 1 / 64. Indices -1 and 33 lie outside the table and count as one bar: 120 / 240 = 0.5
    // and 60 / 240 = 0.25.
    const Case cases[] = {{3, 120.0, 2.0},         {0, 120.0, 16.0}, {10, 120.0, 120.0 / (240.0 * 32.0)},
                          {5, 90.0, 90.0 / 240.0}, {-1, 120.0, 0.5}, {33, 60.0, 0.25},
                          {14, 120.0, 3.0}};  // the triplet quarter lasts two thirds of one
    for (const Case& c : cases) EXPECT_NEAR(noteValueToRate(table, c.index, c.tempo), c.want, 1e-6 * c.want) << c.index;
    // The counterpart of the table's time function.
    for (int i = 0; i < 33; ++i)
        EXPECT_NEAR(noteValueToRate(table, i, 133.0) * noteValueToTime(table, i, 133.0, 1.0), 1.0, 1e-6) << i;
}

TEST(PrismaticHelpers, HooksIdentifyTheModule) {
    EXPECT_STREQ(kPluginName, "QOR Prismatic");
    EXPECT_EQ(kPluginUniqueId, int32_t('Q') << 24 | int32_t('r') << 16 | int32_t('m') << 8 | int32_t('t'));
    EXPECT_FALSE(kHasSidechainInput);
}

TEST(PrismaticHelpers, ResampleCurveStretchesLinearlyAndCompressesOnTheCubic) {
    std::vector<float> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[size_t(i)] = float(i * i);
    std::vector<float> out(16, -1.0f);
    resampleCurve(ramp.data(), out.data(), 1.0f, 16);
    EXPECT_EQ(out, ramp);
    // Place i reads position i / 2: even places hit an entry, odd ones the mean of two, so place 5
    // is (4 + 9) / 2 = 6.5.
    resampleCurve(ramp.data(), out.data(), 0.5f, 16);
    for (int i = 0; i < 16; i += 2) EXPECT_EQ(out[size_t(i)], ramp[size_t(i / 2)]) << i;
    for (int i = 1; i < 16; i += 2)
        EXPECT_FLOAT_EQ(out[size_t(i)], (ramp[size_t(i / 2)] + ramp[size_t(i / 2 + 1)]) / 2) << i;
    // Compressed by 2, whole positions read the entry two behind (held to the ends).
    for (int i = 0; i < 16; ++i) ramp[size_t(i)] = float(i);
    resampleCurve(ramp.data(), out.data(), 2.0f, 16);
    // Place 5 reads 2 * 5 - 2 = 8; place 0 is held at 0 and places from 9 up at 15.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[size_t(i)], float(std::clamp(2 * i - 2, 0, 15))) << i;
}

TEST(PrismaticHelpers, WarpCurveStretchesOrAveragesWhatItCompresses) {
    std::vector<float> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[size_t(i)] = float(i);
    std::vector<float> out(16, -1.0f);
    // Factors that are 1, not positive or not a number leave the curve as it is.
    for (float copy : {1.0f, 0.0f, -2.0f, float(NAN)}) {
        warpCurve(copy, ramp.data(), out.data(), 16);
        EXPECT_EQ(out, ramp) << copy;
    }
    warpCurve(0.5f, ramp.data(), out.data(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[size_t(i)], i * 0.5f) << i;
    // By 2: place j is the weighted mean of bins 2j - 1, 2j, 2j + 1; places that get
    // less than a whole bin's weight take the last bin (the first for place 0 would).
    warpCurve(2.0f, ramp.data(), out.data(), 16);
    // Place 0 has bin 0 at weight 1 and bin 1 at weight 0.5, so 0.5 / 1.5 = 1 / 3. Place 8 gets
    // only half of bin 15, less than a whole weight, and takes the last bin.
    const float want[16] = {1.0f / 3.0f, 2, 4, 6, 8, 10, 12, 14, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[size_t(i)], want[i]) << i;
    // The sweep's widest compression on a flat curve stays flat.
    std::vector<float> flat(8192, 0.7f), swept(8192);
    warpCurve(11.0f, flat.data(), swept.data(), 8192);
    for (float v : swept) ASSERT_FLOAT_EQ(v, 0.7f);
}

TEST(PrismaticHelpers, WarpCurveGivesTheBitsOfThePlainSweep) {
    // The sweep one place at a time, each compressed place divided as it is finished.
    auto plain = [](float factor, const std::vector<float>& source, int count) {
        std::vector<float> out(static_cast<size_t>(count));
        auto s = [&](int i) { return source[size_t(i)]; };
        if (factor < 1.0f) {
            for (int i = 0; i < count; ++i) {
                const float p = float(i) * factor;
                const int j = int(p);
                const float x = p - float(j);
                // j + 1 reaches count only when p is exactly count - 1, where x is 0.
                out[size_t(i)] = j + 1 < count ? (1.0f - x) * s(j) + x * s(j + 1) : (1.0f - x) * s(j);
            }
            return out;
        }
        auto finish = [&](int place, double sum, double weight) {
            // Above a weight of 1 the mean, at exactly 1 the sum with no division, below it the
            // last source bin, or the first for place 0.
            out[size_t(place)] = weight > 1.0    ? float(sum / weight)
                                 : weight == 1.0 ? float(sum)
                                                 : (place > 0 ? s(count - 1) : s(0));
        };
        int j = 0;
        // A collects for place j and B for the one after. A bin feeds two neighbouring places and
        // i / factor does not go back, so two running sums are enough.
        double sumA = 0.0, weightA = 0.0, sumB = 0.0, weightB = 0.0;
        for (int i = 0; i < count; ++i) {
            const float p = float(i) / factor;
            const int place = int(p);
            for (; j < place; ++j) {
                finish(j, sumA, weightA);
                sumA = sumB;
                weightA = weightB;
                sumB = weightB = 0.0;
            }
            const double x = double(p - float(place));
            sumA += (1.0 - x) * s(i);
            weightA += 1.0 - x;
            // The last place has no neighbour above it, so that share of the bin is dropped.
            if (place < count - 1) {
                sumB += x * s(i);
                weightB += x;
            }
        }
        finish(j, sumA, weightA);
        if (j + 1 < count) finish(j + 1, sumB, weightB);
        // Places that no bin reached have weight 0 and so take the last source bin.
        for (int place = j + 2; place < count; ++place) finish(place, 0.0, 0.0);
        return out;
    };
    std::mt19937 g(11);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f), exponent(-12.0f, 12.0f);
    // nextafter puts a factor on each side of 1, where stretching turns into compression; 1e-7 and
    // 1e7 cover extreme ratios.
    std::vector<float> factors = {1e-7f, 0.25f, 0.5f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), 1.5f,
                                  2.0f,  11.0f, 1e7f};
    // Spread evenly over the exponent, from 2^-12 to 2^12.
    for (int k = 0; k < 300; ++k) factors.push_back(std::exp2(exponent(g)));
    for (int count : {1, 2, 3, 4, 5, 8, 65, 129, 513, 1025, 4097, 4100, 4101, 9000}) {
        std::vector<float> source(static_cast<size_t>(count)), out(static_cast<size_t>(count));
        for (float factor : factors) {
            for (float& v : source) v = g() % 8 ? value(g) : 0.0f;
            warpCurve(factor, source.data(), out.data(), count);
            const std::vector<float> want = plain(factor, source, count);
            // Compared by memory, which also tells 0 from -0.
            ASSERT_EQ(std::memcmp(out.data(), want.data(), sizeof(float) * size_t(count)), 0)
                << "count " << count << " factor " << factor;
        }
    }
}
