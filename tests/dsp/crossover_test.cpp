/*
 * Checks the crossover's splits, pairs and whole bank against closed-form responses and against
 * each other. A split forms its low band from two equal low-pass cascades in series and its high
 * band as an all-pass minus that low band, so the two add up to an all-pass. The bank chains a
 * main split with optional sub-splits and compensates the branches for each other's phase. Tests
 * configure splits directly or through setters, push signals through process, and compare
 * magnitudes, state arrays and the designer's running count, which shows when a change caused a
 * design.
 */
#include "dsp/Crossover.h"

#include <cmath>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ButterworthSplit.h"
#include "dsp/quill/IirDesigner.h"
#include "tests/dsp/quill/cascade_eval.h"

namespace {

using cascade_eval::cplx;
using quill::Complex;

// (t / tc)^(2k) of a split: its low band is 1 / (1 + p), its high band p / (1 + p).
double ratioPower(double hz, double fc, double fs, int order) {
    // The tangents are the warped frequencies of the bilinear transform. At hz = fc the ratio is 1
    // for every order, so each band is 1/2, or -6.02 dB.
    return std::pow(std::tan(M_PI * hz / fs) / std::tan(M_PI * fc / fs), 2.0 * order);
}
double lowBand(double hz, double fc, double fs, int order) { return 1.0 / (1.0 + ratioPower(hz, fc, fs, order)); }
double highBand(double hz, double fc, double fs, int order) {
    const double p = ratioPower(hz, fc, fs, order);
    return p / (1.0 + p);
}

void configure(CrossoverSplit& s, double hz, int order) {
    // The fields are written directly, so nothing takes effect until design() runs, and a bank's
    // compensation is not updated by it.
    s.frequency = hz;
    s.order = order;
    s.design();
}

struct Layout {
    bool lower;
    bool upper;
    // Band pairs that carry signal; the rest of the four stay silent.
    int bands;
};
const Layout kLayouts[] = {{false, false, 2}, {true, false, 3}, {false, true, 3}, {true, true, 4}};

// A bank split at 300, 2000 and 7000 Hz, order `order` everywhere.
std::unique_ptr<CrossoverBank> bank(const Layout& l, int order, double fs = 44100.0) {
    auto b = std::make_unique<CrossoverBank>();
    // Ordered like the pairs array, main, lower, upper, and not by rising frequency.
    const double hz[3] = {2000.0, 300.0, 7000.0};
    CrossoverPair* pairs[3] = {&b->mainPair, &b->subPairs[0], &b->subPairs[1]};
    for (int i = 0; i < 3; ++i) {
        configure(pairs[i]->left, hz[i], order);
        configure(pairs[i]->right, hz[i], order);
    }
    // Has to follow the split designs, because it also refreshes the compensation from them, even
    // when fs is the 44100 the bank already has and no split is redesigned.
    b->setSampleRate(fs);
    b->subPairs[0].active = l.lower;
    b->subPairs[1].active = l.upper;
    return b;
}

cplx dft(const std::vector<float>& x, double w) {
    cplx s(0.0);
    // Each rotation is computed afresh, so no recurrence error builds up along the sum.
    for (size_t n = 0; n < x.size(); ++n) s += static_cast<double>(x[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return s;
}

// Impulse responses of the eight band channels.
std::vector<std::vector<float>> bandImpulses(CrossoverBank& b, int n, float left = 1.0f, float right = 1.0f) {
    std::vector<std::vector<float>> ch(8, std::vector<float>(n, 0.0f));
    ch[0][0] = left;
    ch[1][0] = right;
    float* p[8];
    for (int i = 0; i < 8; ++i) p[i] = ch[i].data();
    // Channels 2k and 2k + 1 are left and right of band k. process takes its input from the first
    // two and overwrites them with band 0, so the input is gone afterwards.
    b.process(p, n);
    return ch;
}

bool allZero(const CrossoverSplit& s) {
    // Goes over the full capacity, not just the stages in use, so state left behind in an idle
    // stage is found too.
    for (const quill::BiquadArrays* c : {&s.lowPassA, &s.lowPassB, &s.allPass})
        for (int i = 0; i < c->maxNumStages; ++i)
            if (c->x1[i] != 0.0 || c->x2[i] != 0.0 || c->y1[i] != 0.0 || c->y2[i] != 0.0) return false;
    return true;
}

TEST(CrossoverTest, ConstructionDefaults) {
    const CrossoverSplit s(8);
    EXPECT_EQ(s.sampleRate, 44100.0);
    EXPECT_EQ(s.frequency, 1000.0);
    EXPECT_EQ(s.order, 2);
    EXPECT_EQ(s.maxOrder, 8);
    EXPECT_EQ(s.lowPassA.maxNumStages, 4);
    EXPECT_EQ(s.allPass.maxNumStages, 4);
    EXPECT_EQ(s.lowPassA.numStages, 1);
    EXPECT_EQ(s.lowPassB.numStages, 1);
    EXPECT_EQ(s.allPass.numStages, 1);
    // The default order 2 is cut to the maximum when that is 1.
    EXPECT_EQ(CrossoverSplit(1).order, 1);

    const auto b = std::make_unique<CrossoverBank>();
    EXPECT_TRUE(b->mainPair.active);
    EXPECT_TRUE(b->subPairs[1].active);
    EXPECT_FALSE(b->subPairs[0].mono);
    EXPECT_FALSE(b->mono);
    EXPECT_TRUE(b->fullPrecision);
    for (const quill::BiquadArraysStereo* c : {&b->lowBranchCompensation, &b->highBranchCompensation}) {
        // Four stages with b0 = 1 and a1 = 0, which pass the signal on until the first refresh
        // replaces them.
        EXPECT_EQ(c->numStages, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c->b0[i], 1.0);
            EXPECT_EQ(c->a1[i], 0.0);
        }
    }
}

TEST(CrossoverTest, NewSplitsHoldTheStartingDesignWithoutDesigningAgain) {
    // The first split a process makes may design its starting cascades.
    const CrossoverSplit first(8);
    for (const int maxOrder : {8, 4, 3, 2, 1}) {
        const unsigned long before = quill::IirDesigner::designCount();
        const CrossoverSplit s(maxOrder);
        // A maximum of 1 cannot hold the starting order 2, so the count is left unchecked for it.
        if (maxOrder >= 2) {
            EXPECT_EQ(quill::IirDesigner::designCount(), before) << maxOrder;
        }
        // The arrays as a design on fresh ones of the same capacity leaves them.
        quill::BiquadArrays lowA(maxOrder / 2), lowB(maxOrder / 2), all(maxOrder / 2);
        butterworth_split::design(lowA, lowB, all, 44100.0, s.order, 1000.0, quill::IirDesigner::LOWPASS);
        for (const auto& [made, designed] : {std::pair{&s.lowPassA, &lowA}, {&s.lowPassB, &lowB}, {&s.allPass, &all}}) {
            ASSERT_EQ(made->numStages, designed->numStages) << maxOrder;
            ASSERT_EQ(made->maxNumStages, designed->maxNumStages) << maxOrder;
            // Runs to the capacity, so that stages not in use must match as well.
            for (int i = 0; i < made->maxNumStages; ++i)
                for (const auto field : {&quill::BiquadArrays::b0, &quill::BiquadArrays::b1, &quill::BiquadArrays::b2,
                                         &quill::BiquadArrays::a1, &quill::BiquadArrays::a2})
                    EXPECT_EQ((made->*field)[i], (designed->*field)[i]) << maxOrder << " stage " << i;
        }
    }
}

TEST(CrossoverTest, SplitBandsAreButterworthSquaresSummingToAnAllpass) {
    struct Case {
        int order;
        double fc;
        double fs;
    };
    for (const Case k : {Case{2, 1000, 44100}, Case{1, 1000, 44100}, Case{3, 250, 48000}, Case{8, 6000, 96000}}) {
        CrossoverSplit s(8);
        s.setSampleRate(k.fs);
        configure(s, k.fc, k.order);
        // Starts at DC, where the ratio is 0, and stops at 0.49 fs because the tangent grows
        // without bound towards Nyquist.
        const std::vector<double> hz = {0.0, k.fc / 4, k.fc * 0.9, k.fc, k.fc * 1.3, 3 * k.fc, 0.49 * k.fs};
        const int n = static_cast<int>(hz.size());
        std::vector<Complex> low(n), high(n);
        std::vector<double> lowMag(n), highMag(n);
        s.getLowpassComplexResponse(hz.data(), low.data(), n, false);
        s.getHighpassComplexResponse(hz.data(), high.data(), n, false);
        s.getLowpassMagnitudeResponse(hz.data(), lowMag.data(), n, false, false);
        s.getHighpassMagnitudeResponse(hz.data(), highMag.data(), n, false, false);
        for (int i = 0; i < n; ++i) {
            const double w = cascade_eval::omegaOf(hz[i], k.fs);
            const cplx l = cascade_eval::response(s.lowPassA, w) * cascade_eval::response(s.lowPassB, w);
            // The high band is no filter of its own but this difference, so its depth hangs on the
            // all-pass and the low-pass agreeing in phase and level.
            const cplx h = cascade_eval::response(s.allPass, w) - l;
            const double wantLow = lowBand(hz[i], k.fc, k.fs, k.order);
            const double wantHigh = highBand(hz[i], k.fc, k.fs, k.order);
            EXPECT_NEAR(std::abs(l), wantLow, 1e-9) << k.order << " at " << hz[i];
            EXPECT_NEAR(std::abs(h), wantHigh, 1e-9) << k.order << " at " << hz[i];
            // The magnitudes add up to 1 in closed form, 1 / (1 + p) + p / (1 + p). That the
            // complex sum has magnitude 1 too means the bands are in phase.
            EXPECT_NEAR(std::abs(l + h), 1.0, 1e-10);
            EXPECT_NEAR(lowMag[i], wantLow, 1e-9);
            EXPECT_NEAR(highMag[i], wantHigh, 1e-9);
            EXPECT_NEAR(low[i].re, l.real(), 1e-12);
            EXPECT_NEAR(high[i].im, h.imag(), 1e-12);
            EXPECT_NEAR(quill::abs(Complex(low[i].re + high[i].re, low[i].im + high[i].im)), 1.0, 1e-10);
        }
    }

    CrossoverSplit s(8);
    const double at[1] = {1000.0};
    double db[1];
    // The two flags ask for decibels and for combining the result with what the array already
    // holds.
    s.getLowpassMagnitudeResponse(at, db, 1, true, false);
    EXPECT_NEAR(db[0], -6.02, 0.005);
    s.getHighpassMagnitudeResponse(at, db, 1, true, false);
    EXPECT_NEAR(db[0], -6.02, 0.005);
    // db still holds -6.02 from the call before, and combining in decibels adds, giving -12.04.
    s.getHighpassMagnitudeResponse(at, db, 1, true, true);
    EXPECT_NEAR(db[0], -12.04, 0.01);
    double lin[1] = {3.0};
    // In linear terms combining multiplies: 3 * 0.5 = 1.5.
    s.getHighpassMagnitudeResponse(at, lin, 1, false, true);
    EXPECT_NEAR(lin[0], 1.5, 1e-9);
    Complex c[1] = {Complex(0.0, 2.0)};
    s.getLowpassComplexResponse(at, c, 1, true);
    // Response of one half. Its square stands for the low band, since both halves have the same
    // coefficients.
    const cplx l = cascade_eval::response(s.lowPassA, cascade_eval::omegaOf(1000, 44100));
    EXPECT_NEAR(c[0].re, (cplx(0.0, 2.0) * l * l).real(), 1e-12);
}

TEST(CrossoverTest, RateChangeDesignsOnlyForANewRate) {
    CrossoverSplit s(8);
    // Planted by hand to see whether a redesign touches the state.
    s.lowPassA.x1[0] = 0.25;
    const unsigned long before = quill::IirDesigner::designCount();
    s.setSampleRate(48000.0);
    s.setSampleRate(48000.0);
    s.setSampleRate(0.0);
    s.setSampleRate(-44100.0);
    // Of the four calls only the first designs: the second repeats the rate, and zero and negative
    // rates are refused.
    EXPECT_EQ(quill::IirDesigner::designCount(), before + 1);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_EQ(s.lowPassA.x1[0], 0.25);  // state carries over
    // One low-pass half is a Butterworth filter, down to sqrt(0.5) or -3 dB at the split; two in
    // series make the -6 dB of the band.
    EXPECT_NEAR(std::abs(cascade_eval::response(s.lowPassA, cascade_eval::omegaOf(1000, 48000))), std::sqrt(0.5), 1e-9);
    s.reset();
    EXPECT_TRUE(allZero(s));

    auto b = std::make_unique<CrossoverBank>();
    const unsigned long start = quill::IirDesigner::designCount();
    b->setSampleRate(96000.0);
    // Three pairs of two splits each.
    EXPECT_EQ(quill::IirDesigner::designCount(), start + 6);
    b->setSampleRate(96000.0);
    EXPECT_EQ(quill::IirDesigner::designCount(), start + 6);
}

TEST(CrossoverTest, BankRateChangeRefreshesCompensation) {
    // Order 3 gives two stages per cascade, where a new bank's compensation has four, so matching
    // counts prove a refresh.
    auto b = bank({true, true, 4}, 3);
    const quill::BiquadArrays& upper = b->subPairs[1].left.allPass;
    const quill::BiquadArrays& lower = b->subPairs[0].left.allPass;
    EXPECT_EQ(b->lowBranchCompensation.numStages, upper.numStages);
    EXPECT_EQ(b->highBranchCompensation.numStages, lower.numStages);
    for (int i = 0; i < upper.numStages; ++i) {
        EXPECT_EQ(b->lowBranchCompensation.b0[i], upper.b0[i]);
        EXPECT_EQ(b->lowBranchCompensation.a2[i], upper.a2[i]);
        EXPECT_NEAR(b->highBranchCompensation.b1[i], lower.b1[i], 1e-15);
        EXPECT_EQ(b->highBranchCompensation.a1[i], lower.a1[i]);
    }
}

TEST(CrossoverTest, HeldDesignsEndAsTheSameCallsUnheld) {
    // heldDesigns: a pair's splits designed alike are designed once.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*calls)(CrossoverBank&);
        unsigned long heldDesigns;
    };
    const Case cases[] = {
        {"rate, slopes, splits, rate",
         [](CrossoverBank& b) {
             b.setSampleRate(48000.0);
             // k = 0 addresses the main pair as (0, 0); 1 and 2 address the sub-pairs as (1, 0)
             // and (1, 1).
             for (int k = 0; k < 3; ++k) b.setSplitSlope(48, k == 0 ? 0 : 1, k == 0 ? 0 : k - 1);
             b.setSplitFrequency(4000.0, 0, 0);
             b.setSplitFrequency(250.0, 1, 0);
             b.setSplitFrequency(8000.0, 1, 1);
             // Every pair has changed several times by now, yet only the final values are
             // designed, once per pair, which makes 3.
             b.setSampleRate(96000.0);
         },
         3},
        {"one pair twice",
         [](CrossoverBank& b) {
             // Replaced by the next call before the release, so this frequency is never designed
             // in the held bank.
             b.setSplitFrequency(900.0, 1, 0);
             b.setSplitFrequency(1200.0, 1, 0);
         },
         1},
        {"a pair whose splits differ",
         [](CrossoverBank& b) {
             // The left split stays at 2000 Hz, so one design cannot serve both sides and each
             // needs its own.
             b.mainPair.right.frequency = 3000.0;
             b.setSplitSlope(36, 0, 0);
         },
         2},
        {"a pair whose right split alone changes", [](CrossoverBank& b) { b.mainPair.right.setFrequency(1500.0); }, 1},
        {"no pair addressed", [](CrossoverBank& b) { b.setSplitSlope(24, 2, 0); }, 0},
        {"the rate it has", [](CrossoverBank& b) { b.setSampleRate(44100.0); }, 0},
    };
    for (const Case& c : cases) {
        auto unheld = bank({true, true, 4}, 2);
        auto held = bank({true, true, 4}, 2);
        // State to carry through the changes.
        bandImpulses(*unheld, 16, 0.5f, -0.25f);
        bandImpulses(*held, 16, 0.5f, -0.25f);
        c.calls(*unheld);
        held->holdDesigns();
        // Counted from here so that the designs made while building the banks and by the unheld
        // calls stay out.
        const unsigned long before = quill::IirDesigner::designCount();
        c.calls(*held);
        EXPECT_EQ(quill::IirDesigner::designCount(), before) << c.name;
        held->releaseDesigns();
        EXPECT_EQ(quill::IirDesigner::designCount() - before, c.heldDesigns) << c.name;
        for (int k = 0; k < 3; ++k) {
            const CrossoverPair& u = k == 0 ? unheld->mainPair : unheld->subPairs[k - 1];
            const CrossoverPair& h = k == 0 ? held->mainPair : held->subPairs[k - 1];
            EXPECT_EQ(h.left.sampleRate, u.left.sampleRate) << c.name;
            EXPECT_EQ(h.right.order, u.right.order) << c.name;
        }
        EXPECT_EQ(held->lowBranchCompensation.numStages, unheld->lowBranchCompensation.numStages) << c.name;
        // Both banks carry state from the earlier impulses, so equal output checks state as well
        // as coefficients.
        EXPECT_EQ(bandImpulses(*held, 256, 1.0f, 0.5f), bandImpulses(*unheld, 256, 1.0f, 0.5f)) << c.name;
        // Released, the setters design at once again.
        held->setSplitFrequency(500.0, 0, 0);
        // An ordinary setter designs left and right separately, hence 2, where a release shares
        // one design between splits that are alike.
        EXPECT_EQ(quill::IirDesigner::designCount() - before, c.heldDesigns + 2) << c.name;
    }
}

TEST(CrossoverTest, ResetClearsEveryCascadeOfTheBank) {
    auto b = bank({true, true, 4}, 4);
    const std::vector<std::vector<float>> out = bandImpulses(*b, 64, 0.7f, -0.4f);
    // Confirms that the impulse left something to clear; on an idle bank the checks after reset
    // would pass without proving anything.
    ASSERT_FALSE(allZero(b->mainPair.right));
    ASSERT_NE(b->lowBranchCompensation.y1R[0], 0.0);
    b->reset();
    for (const CrossoverPair* p : {&b->mainPair, &b->subPairs[0], &b->subPairs[1]}) {
        EXPECT_TRUE(allZero(p->left));
        EXPECT_TRUE(allZero(p->right));
    }
    for (const quill::BiquadArraysStereo* c : {&b->lowBranchCompensation, &b->highBranchCompensation})
        for (int i = 0; i < c->maxNumStages; ++i)
            for (const double* a : {c->x1, c->x2, c->y1, c->y2, c->x1R, c->x2R, c->y1R, c->y2R}) EXPECT_EQ(a[i], 0.0);
    // Coefficients stay: the same input gives the same bands again.
    EXPECT_EQ(bandImpulses(*b, 64, 0.7f, -0.4f), out);
}

TEST(CrossoverTest, BandsOfEveryLayoutSumToAnAllpass) {
    const int n = 16384;
    for (const bool full : {true, false}) {
        for (const Layout& l : kLayouts) {
            for (const int order : {1, 2, 4}) {
                auto b = bank(l, order);
                // false sends process through its single-precision form.
                b->fullPrecision = full;
                const auto ch = bandImpulses(*b, n, 1.0f, 0.5f);
                std::vector<float> sumL(n, 0.0f), sumR(n, 0.0f);
                for (int k = 0; k < 4; ++k)
                    for (int i = 0; i < n; ++i) {
                        sumL[i] += ch[2 * k][i];
                        sumR[i] += ch[2 * k + 1][i];
                    }
                // Channels beyond the layout's bands must be exactly 0, so that adding up all four
                // gives the same result as adding up those in use.
                for (int k = l.bands; k < 4; ++k) {
                    for (const float v : ch[2 * k]) ASSERT_EQ(v, 0.0f);
                    for (const float v : ch[2 * k + 1]) ASSERT_EQ(v, 0.0f);
                }
                for (const double hz : {40.0, 300.0, 1200.0, 2000.0, 7000.0, 15000.0}) {
                    const double w = cascade_eval::omegaOf(hz, 44100);
                    // Single-precision bands round more near the low splits.
                    const double tol = full ? 1e-5 : 5e-4;
                    EXPECT_NEAR(std::abs(dft(sumL, w)), 1.0, tol)
                        << "full " << full << " layout " << l.lower << l.upper << " order " << order << " " << hz;
                    // The right impulse was 0.5, so swapped channels would show as a wrong level.
                    EXPECT_NEAR(std::abs(dft(sumR, w)), 0.5, tol);
                }
            }
        }
    }
}

TEST(CrossoverTest, BandResponsesMatchProcessedBands) {
    const int n = 16384;
    const double fc[3] = {2000.0, 300.0, 7000.0};
    const std::vector<double> hz = {50.0, 300.0, 1000.0, 2000.0, 4000.0, 7000.0, 12000.0};
    const int m = static_cast<int>(hz.size());
    for (const Layout& l : kLayouts) {
        auto b = bank(l, 2);
        const auto ch = bandImpulses(*b, n);
        for (int band = 0; band < 4; ++band) {
            std::vector<double> db(m);
            b->getBandMagnitudeResponse(hz.data(), db.data(), m, band, true);
            for (int i = 0; i < m; ++i) {
                if (band >= l.bands) {
                    // A band the layout lacks reports -100 dB at every frequency.
                    EXPECT_EQ(db[i], -100.0);
                    continue;
                }
                // Closed form: the main split's side times the sub-split's side.
                const bool lowSide = band == 0 || (band == 1 && l.lower);
                double want = lowSide ? lowBand(hz[i], fc[0], 44100, 2) : highBand(hz[i], fc[0], 44100, 2);
                // Compensation does not appear in the closed form, because an all-pass has
                // magnitude 1.
                if (lowSide && l.lower)
                    want *= band == 0 ? lowBand(hz[i], fc[1], 44100, 2) : highBand(hz[i], fc[1], 44100, 2);
                // The upper side begins at band 2 when the lower side takes two bands and at band
                // 1 otherwise. The first of its two bands is the low part.
                if (!lowSide && l.upper)
                    want *=
                        band == (l.lower ? 2 : 1) ? lowBand(hz[i], fc[2], 44100, 2) : highBand(hz[i], fc[2], 44100, 2);
                // The method limits its decibels to the range from -150 to 10, so the expectation
                // is limited in the same way.
                const double wantDb = std::min(std::max(cascade_eval::dB(want), -150.0), 10.0);
                // Deep in a high band the all-pass minus the low-pass cancels
                // to a few parts in 1e16 of the passband.
                EXPECT_NEAR(db[i], wantDb, want > 1e-4 ? 1e-6 : 1e-4)
                    << "layout " << l.lower << l.upper << " band " << band << " " << hz[i];
                const double measured = std::abs(dft(ch[2 * band], cascade_eval::omegaOf(hz[i], 44100)));
                // Float output is too coarse to measure deep stopbands, so only levels above -60
                // dB are compared with the DFT.
                if (want > 1e-3) {
                    EXPECT_NEAR(measured, want, 1e-4) << band << " " << hz[i];
                }
            }
        }
    }
}

TEST(CrossoverTest, BandResponseLimitsAndNyquist) {
    // Order 8 is so steep that in closed form 5 Hz lies some 830 dB down in the high band, far
    // below the floor of -150.
    auto b = bank({false, false, 2}, 8, 44100.0);
    // Nyquist itself is still evaluated, while 22050.5 is not and gets -100. That mark is higher
    // than the floor of -150, so a larger value does not imply a stronger response.
    const double hz[4] = {5.0, 22050.0, 22050.5, 30000.0};
    double low[4], high[4];
    b->getBandMagnitudeResponse(hz, low, 4, 0, true);
    b->getBandMagnitudeResponse(hz, high, 4, 1, true);
    EXPECT_NEAR(low[0], 0.0, 1e-6);
    EXPECT_EQ(low[1], -150.0);  // far below -150 dB at Nyquist
    EXPECT_EQ(low[2], -100.0);  // above Nyquist
    EXPECT_EQ(low[3], -100.0);
    EXPECT_EQ(high[0], -150.0);
    EXPECT_NEAR(high[1], 0.0, 1e-6);
    double none[4];
    b->getBandMagnitudeResponse(hz, none, 4, 2, true);
    // A two-band layout has no band 2, and -1 is no band at all; both calls must still fill their
    // output.
    b->getBandMagnitudeResponse(hz, none + 2, 2, -1, true);
    for (const double v : none) EXPECT_EQ(v, -100.0);
    // Linear values are limited to the same range.
    double lin[1];
    b->getBandMagnitudeResponse(hz, lin, 1, 0, false);
    EXPECT_NEAR(lin[0], 1.0, 1e-9);
}

TEST(CrossoverTest, MonoFiltersTheLeftInputOnly) {
    auto mono = bank({true, true, 4}, 2);
    auto ref = bank({true, true, 4}, 2);
    // Sets the flag of the bank and of all three pairs, which process needs together.
    mono->setMono(true);
    EXPECT_TRUE(mono->mainPair.mono && mono->subPairs[0].mono && mono->subPairs[1].mono);
    // A right input of -3 would stand out in the bands if it were filtered.
    const auto m = bandImpulses(*mono, 512, 1.0f, -3.0f);
    const auto r = bandImpulses(*ref, 512, 1.0f, 1.0f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m[2 * k], r[2 * k]);
        EXPECT_EQ(m[2 * k + 1], m[2 * k]);
    }
    // The right splits are left out altogether and the left results copied, so their state stays
    // at zero.
    EXPECT_TRUE(allZero(mono->mainPair.right));

    // The bank's flag alone is not enough.
    auto partial = bank({true, true, 4}, 2);
    partial->mono = true;
    const auto p = bandImpulses(*partial, 64, 1.0f, -3.0f);
    // With the pairs still in stereo the right input of -3 is filtered on its own, so the first
    // samples of band 0 differ.
    EXPECT_NE(p[1], p[0]);
}

TEST(CrossoverTest, PrecisionFormsAgree) {
    auto full = bank({true, true, 4}, 4);
    auto single = bank({true, true, 4}, 4);
    single->fullPrecision = false;
    const int n = 4096;
    std::vector<std::vector<float>> a(8, std::vector<float>(n)), c(8, std::vector<float>(n));
    for (int i = 0; i < n; ++i) {
        // Tones near 350 and 6300 Hz on the left and 2100 Hz on the right reach both sides of the
        // main split, so rounding in several bands is compared.
        a[0][i] = c[0][i] = static_cast<float>(std::sin(0.05 * i) + 0.5 * std::sin(0.9 * i));
        a[1][i] = c[1][i] = static_cast<float>(std::cos(0.3 * i));
    }
    float* pa[8];
    float* pc[8];
    for (int k = 0; k < 8; ++k) {
        pa[k] = a[k].data();
        pc[k] = c[k].data();
    }
    full->process(pa, n);
    single->process(pc, n);
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < n; ++i) ASSERT_NEAR(a[k][i], c[k][i], 2e-4) << k << " " << i;
    // The single-precision form keeps its values in the double state arrays.
    EXPECT_NE(single->lowBranchCompensation.x1R[0], 0.0);
    EXPECT_NE(single->mainPair.left.lowPassA.y1[0], 0.0);
}

}  // namespace
