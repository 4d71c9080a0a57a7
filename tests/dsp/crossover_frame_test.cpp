// The crossover's frequency, slope and activation setters and the per-frame
// band split that users run in their own loops.
#include "dsp/Crossover.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/quill/IirDesigner.h"
#include "tests/dsp/quill/cascade_eval.h"

namespace {

using cascade_eval::cplx;
using crossover_frame::Compensation;

// Says which sub-splits join the main split: none, the lower, the upper or both. Bands fill the
// output array from index 0, so slots from bandCount on stay unused.
enum class Layout { Two, ThreeLower, ThreeUpper, Four };
const Layout kLayouts[] = {Layout::Two, Layout::ThreeLower, Layout::ThreeUpper, Layout::Four};

int bandCount(Layout l) { return l == Layout::Two ? 2 : l == Layout::Four ? 4 : 3; }

// Splits (lower, main, upper) in Hz at one slope, set through the bank's setters.
std::unique_ptr<CrossoverBank> makeBank(double fs, const double (&hz)[3], int slope) {
    auto b = std::make_unique<CrossoverBank>();
    b->setSampleRate(fs);
    // hz comes as lower, main, upper, while the setters address the main split as level 0 and the
    // sub-splits as level 1 with index 0 or 1. So i = 0 goes to (1, 0), i = 1 to (0, 0) and i = 2
    // to (1, 1).
    const int level[3] = {1, 0, 1};
    const int index[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        b->setSplitSlope(slope, level[i], index[i]);
        b->setSplitFrequency(hz[i], level[i], index[i]);
    }
    // Clears filter state and keeps the design, so each bank starts from silence.
    b->reset();
    return b;
}

// twoBands takes no compensation form: with a single split in use there is no other branch whose
// phase has to be matched.
template <Compensation form = Compensation::Double>
void splitFrame(CrossoverBank& b, Layout l, int ch, float x, float* bands) {
    switch (l) {
    case Layout::Two: crossover_frame::twoBands(b, ch, x, bands); break;
    case Layout::ThreeLower: crossover_frame::threeBandsLower<form>(b, ch, x, bands); break;
    case Layout::ThreeUpper: crossover_frame::threeBandsUpper<form>(b, ch, x, bands); break;
    case Layout::Four: crossover_frame::fourBands<form>(b, ch, x, bands); break;
    }
}

// Impulse response of every band of the left channel, bands[k][n].
template <Compensation form = Compensation::Double>
std::vector<std::vector<float>> bandImpulses(CrossoverBank& b, Layout l, int n) {
    std::vector<std::vector<float>> out(4, std::vector<float>(n, 0.0f));
    for (int i = 0; i < n; ++i) {
        // Zeroed each frame, so a slot the layout does not write reads as 0, which the flatness
        // test checks for.
        float bands[4] = {};
        splitFrame<form>(b, l, 0, i == 0 ? 1.0f : 0.0f, bands);
        for (int k = 0; k < 4; ++k) out[k][i] = bands[k];
    }
    return out;
}

// DFT of x at each angular frequency, the rotation kept by recurrence.
std::vector<cplx> dft(const std::vector<double>& x, const std::vector<double>& omega) {
    std::vector<cplx> out;
    for (const double w : omega) {
        const cplx step = std::polar(1.0, -w);
        cplx rot(1.0, 0.0), sum(0.0, 0.0);
        for (size_t i = 0; i < x.size(); ++i) {
            sum += x[i] * rot;
            rot *= step;
            // Repeated multiplication lets rounding errors pile up in rot, so every 1024 samples
            // it is set afresh to the angle of the next index, i + 1.
            if ((i & 1023) == 1023) rot = std::polar(1.0, -w * double(i + 1));
        }
        out.push_back(sum);
    }
    return out;
}

std::vector<double> omegasTo20k(double fs, const double (&hz)[3]) {
    std::vector<double> w;
    // Steps of a quarter end near 16156 Hz, as the next would be 20194, so 20000 is added by hand.
    // So are the splits, where neighbouring bands are equally strong and a phase mismatch would
    // show clearly.
    for (double f = 20.0; f <= 20000.0; f *= 1.25) w.push_back(cascade_eval::omegaOf(f, fs));
    w.push_back(cascade_eval::omegaOf(20000.0, fs));
    for (const double f : hz) w.push_back(cascade_eval::omegaOf(f, fs));
    return w;
}

TEST(CrossoverFrameTest, SummedBandsAreFlatForEveryOrderLayoutRateAndSplits) {
    // The DFT treats the response as complete, so the length must outlast the ringing of the
    // lowest and steepest split. 16384 samples are 0.37 s at 44100 Hz.
    const int n = 16384;
    const double triples[][3] = {{250.0, 4000.0, 8000.0}, {120.0, 1000.0, 12000.0}, {3000.0, 5000.0, 7000.0}};
    for (const double fs : {44100.0, 48000.0}) {
        for (const auto& hz : triples) {
            const std::vector<double> omega = omegasTo20k(fs, hz);
            for (int order = 1; order <= 8; ++order) {
                for (const Layout l : kLayouts) {
                    auto b = makeBank(fs, hz, 12 * order);
                    const auto bands = bandImpulses(*b, l, n);
                    // Summed in double so that adding the bands brings no float rounding of its
                    // own into the 1e-4 dB limit.
                    std::vector<double> sum(n, 0.0);
                    for (int k = 0; k < 4; ++k)
                        for (int i = 0; i < n; ++i) sum[i] += bands[k][i];
                    for (int k = bandCount(l); k < 4; ++k)
                        for (const float v : bands[k]) ASSERT_EQ(v, 0.0f);
                    // Only the magnitude of h is held to 0 dB. The bands add up to an all-pass,
                    // whose phase is free to turn.
                    const std::vector<cplx> h = dft(sum, omega);
                    for (size_t j = 0; j < h.size(); ++j)
                        ASSERT_NEAR(cascade_eval::dB(std::abs(h[j])), 0.0, 1e-4)
                            << "fs " << fs << " splits " << hz[0] << "/" << hz[1] << "/" << hz[2] << " order " << order
                            << " layout " << int(l) << " at " << omega[j] * fs / (2 * M_PI) << " Hz";
                }
            }
        }
    }
}

// The single form gets a limit of 0.01 dB, a hundred times wider than the 1e-4 the double form has
// to meet.
TEST(CrossoverFrameTest, SingleCompensationKeepsTheFourBandSumFlat) {
    const int n = 16384;
    const double hz[3] = {250.0, 4000.0, 8000.0};
    const std::vector<double> omega = omegasTo20k(48000.0, hz);
    for (const int order : {1, 2, 4, 8}) {
        auto b = makeBank(48000.0, hz, 12 * order);
        const auto bands = bandImpulses<Compensation::Single>(*b, Layout::Four, n);
        std::vector<double> sum(n, 0.0);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i) sum[i] += bands[k][i];
        for (const cplx& v : dft(sum, omega)) EXPECT_NEAR(cascade_eval::dB(std::abs(v)), 0.0, 0.01) << order;
    }
}

// With s as the normalised frequency variable, the low band is 1 / (1 + s)^2 and the all-pass (1 -
// s) / (1 + s). Their difference is -s^2 / (1 + s)^2, which is the first-order high-pass squared
// with its sign turned.
TEST(CrossoverFrameTest, OrderOneHighBandIsTheInvertedSecondOrderHighpass) {
    const double fs = 44100.0, fc = 1500.0;
    CrossoverBank b;
    // Slope 12 selects order 1. No rate is set, so fs has to equal the bank's default of 44100.
    b.setSplitSlope(12, 0, 0);
    b.setSplitFrequency(fc, 0, 0);
    ASSERT_EQ(b.mainPair.left.order, 1);
    const int n = 8192;
    const auto bands = bandImpulses(b, Layout::Two, n);
    // First-order Butterworth high-pass on the split's own pole.
    const double pole = -b.mainPair.left.lowPassA.a1[0];
    std::vector<double> high(bands[1].begin(), bands[1].end());
    const std::vector<double> omega = {cascade_eval::omegaOf(100, fs), cascade_eval::omegaOf(fc, fs),
                                       cascade_eval::omegaOf(6000, fs), cascade_eval::omegaOf(20000, fs)};
    const std::vector<cplx> h = dft(high, omega);
    for (size_t j = 0; j < omega.size(); ++j) {
        // u stands for z^-1. The factor 0.5 * (1 + pole) scales the high-pass to 1 at Nyquist,
        // where u = -1.
        const cplx u = std::polar(1.0, -omega[j]);
        const cplx hp = 0.5 * (1.0 + pole) * (1.0 - u) / (1.0 - pole * u);
        EXPECT_NEAR(std::abs(h[j] - (-hp * hp)), 0.0, 1e-6) << omega[j];
    }
}

// The order is the slope divided by 12 with the remainder dropped, so 107 gives 8. An order below
// 1 or above the maximum is refused and the old one stays: 108 (order 9) and 11 (order 0) leave 8,
// and -12 leaves 2. Even a refused slope runs one design.
TEST(CrossoverFrameTest, SlopeSetsTheOrderAndAlwaysDesigns) {
    struct Case {
        int slope;
        int order;
    };
    // One split runs through all rows, so a refused slope expects the order of the row before it.
    // Reordering the rows changes the expected values.
    CrossoverSplit s(8);
    for (const Case c : {Case{100, 8}, Case{108, 8}, Case{11, 8}, Case{24, 2}, Case{-12, 2}, Case{12, 1}, Case{96, 8},
                         Case{107, 8}, Case{0, 8}}) {
        const unsigned long before = quill::IirDesigner::designCount();
        s.setSlope(c.slope);
        EXPECT_EQ(s.order, c.order) << c.slope;
        EXPECT_EQ(quill::IirDesigner::designCount(), before + 1) << c.slope;
        // A biquad stage covers two orders, rounded up: order 1 takes one stage and order 8 takes
        // four.
        EXPECT_EQ(s.lowPassA.numStages, (c.order + 1) / 2);
        EXPECT_EQ(s.allPass.numStages, s.lowPassA.numStages);
    }
    // A split of lower maximum order keeps orders beyond it out.
    CrossoverSplit small(4);
    // 96 asks for order 8, above this split's 4, so the starting order 2 remains.
    small.setSlope(96);
    EXPECT_EQ(small.order, 2);
    small.setSlope(48);
    EXPECT_EQ(small.order, 4);
}

// 30000 Hz lies above half the default rate. The frequency field keeps the value as asked while
// the coefficients come from 22027.95 Hz, so a reader of the field does not see the cap.
TEST(CrossoverFrameTest, FrequencyAboveTheCapIsDesignedAtTheCap) {
    CrossoverSplit high(8), capped(8);
    high.setSlope(48);
    capped.setSlope(48);
    high.setFrequency(30000.0);
    capped.setFrequency(22027.95);
    EXPECT_EQ(high.frequency, 30000.0);
    // Slope 48 means order 4, hence two stages to compare.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(high.lowPassA.a1[i], capped.lowPassA.a1[i]);
        EXPECT_EQ(high.lowPassA.b0[i], capped.lowPassA.b0[i]);
        EXPECT_EQ(high.allPass.b1[i], capped.allPass.b1[i]);
    }
    // Below the cap a frequency is its own.
    capped.setFrequency(22000.0);
    EXPECT_NE(high.lowPassA.a1[0], capped.lowPassA.a1[0]);
}

// Setters take a value, a level and an index: level 0 is the main pair, level 1 a sub-pair. An
// address that names no pair changes no split, yet the compensation is still recomputed.
TEST(CrossoverFrameTest, BankSettersAddressPairsAndAlwaysRefreshCompensation) {
    CrossoverBank b;
    // Before any setter the compensation passes a band value unchanged.
    for (const float x : {0.5f, -0.25f, 1e-3f})
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(crossover_frame::compensate<Compensation::Double>(b.lowBranchCompensation, ch, x), x);
            EXPECT_EQ(crossover_frame::compensate<Compensation::Single>(b.highBranchCompensation, ch, x), x);
        }
    b.reset();

    // Level 2 designs nothing, changes no split, and still refreshes.
    const unsigned long before = quill::IirDesigner::designCount();
    b.setSplitFrequency(500.0, 2, 0);
    b.setSplitSlope(96, 2, 0);
    b.setSplitSlope(96, 1, 2);
    EXPECT_EQ(quill::IirDesigner::designCount(), before);
    for (const CrossoverPair* p : {&b.mainPair, &b.subPairs[0], &b.subPairs[1]}) {
        EXPECT_EQ(p->left.frequency, 1000.0);
        EXPECT_EQ(p->right.order, 2);
    }
    // Compensation crosses over: the low branch gets the all-pass of the upper split, which it
    // does not run through, and the high branch that of the lower split. Both branches then carry
    // the same phase and their sum stays flat.
    const quill::BiquadArrays& upper = b.subPairs[1].left.allPass;
    // One stage for the default order 2, where a new bank's compensation has four, so the change
    // shows that the refresh ran.
    ASSERT_EQ(b.lowBranchCompensation.numStages, 1);
    EXPECT_EQ(b.lowBranchCompensation.a1[0], upper.a1[0]);
    EXPECT_EQ(b.lowBranchCompensation.b0[0], upper.b0[0]);
    EXPECT_NE(b.highBranchCompensation.b0[0], 1.0);

    // The first argument is the new flag. Neither level 2 nor level 1 with index 3 names a pair,
    // so every flag stays set.
    b.setSplitActive(0, 2, 0);
    b.setSplitActive(0, 1, 3);
    EXPECT_TRUE(b.mainPair.active && b.subPairs[0].active && b.subPairs[1].active);
    b.setSplitActive(0, 0, 1);
    EXPECT_FALSE(b.mainPair.active);
    b.setSplitActive(1, 0, 0);
    b.setSplitActive(0, 1, 1);
    EXPECT_TRUE(b.mainPair.active && b.subPairs[0].active);
    EXPECT_FALSE(b.subPairs[1].active);

    // Level 0 ignores the index; level 1 takes it; both splits move together.
    b.setSplitFrequency(2500.0, 0, 1);
    b.setSplitSlope(48, 1, 0);
    b.setSplitFrequency(300.0, 1, 0);
    EXPECT_EQ(b.mainPair.left.frequency, 2500.0);
    EXPECT_EQ(b.mainPair.right.frequency, 2500.0);
    EXPECT_EQ(b.subPairs[0].right.frequency, 300.0);
    EXPECT_EQ(b.subPairs[0].right.order, 4);
    EXPECT_EQ(b.subPairs[1].left.frequency, 1000.0);
    const quill::BiquadArrays& lower = b.subPairs[0].left.allPass;
    // Slope 48 on the lower pair means order 4, so the high branch now needs two stages.
    ASSERT_EQ(b.highBranchCompensation.numStages, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(b.highBranchCompensation.a2[i], lower.a2[i]);
        EXPECT_NEAR(b.highBranchCompensation.b1[i], lower.b1[i], 1e-15);
    }
}

TEST(CrossoverFrameTest, RedesignWhileRunningKeepsState) {
    CrossoverBank b;
    b.setSplitSlope(48, 0, 0);
    float bands[4];
    for (int i = 0; i < 200; ++i) crossover_frame::twoBands(b, 0, float(std::sin(0.05 * i)), bands);
    // State of the running filter. A redesign replaces coefficients only; clearing this value
    // would put a jump into the output.
    const double state = b.mainPair.left.lowPassA.y1[0];
    ASSERT_NE(state, 0.0);
    b.setSplitFrequency(1200.0, 0, 0);
    EXPECT_EQ(b.mainPair.left.lowPassA.y1[0], state);
    // Setting the same slope again still designs, and that must not disturb the state either.
    b.setSplitSlope(48, 0, 0);
    EXPECT_EQ(b.mainPair.left.lowPassA.y1[0], state);
    // The next low sample continues from there instead of restarting at zero.
    crossover_frame::twoBands(b, 0, float(std::sin(0.05 * 200)), bands);
    // The input lies near 350 Hz, far below the split, so the low band carries it at nearly full
    // level. Two fourth-order halves restarted from zero would give almost nothing on their first
    // sample.
    EXPECT_GT(std::fabs(bands[0]), 0.1f);
}

TEST(CrossoverFrameTest, ChannelsKeepTheirOwnSplitsAndState) {
    const double hz[3] = {300.0, 2000.0, 7000.0};
    for (const Layout l : kLayouts) {
        // The same signals run through a shared bank and through banks that each see one channel.
        // Exact equality means that neither channel reads or writes the other's state.
        auto both = makeBank(44100.0, hz, 48);
        auto leftOnly = makeBank(44100.0, hz, 48);
        auto rightOnly = makeBank(44100.0, hz, 48);
        for (int i = 0; i < 512; ++i) {
            const float xl = float(std::sin(0.07 * i)), xr = float(std::cos(0.3 * i));
            float a[4] = {}, c[4] = {}, d[4] = {}, e[4] = {};
            splitFrame(*both, l, 0, xl, a);
            splitFrame(*both, l, 1, xr, c);
            splitFrame(*leftOnly, l, 0, xl, d);
            splitFrame(*rightOnly, l, 1, xr, e);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(a[k], d[k]) << int(l) << " " << i;
                ASSERT_EQ(c[k], e[k]) << int(l) << " " << i;
            }
        }
        EXPECT_EQ(leftOnly->mainPair.right.lowPassA.y1[0], 0.0);
    }
}

}  // namespace

namespace {

// The split that keeps the first low-pass half in double: exactly the three
// cascades run in double from one guarded input, rounded at the end, which
// the rounding split does not give.
TEST(CrossoverFrame, SplitKeepingDoubleRoundsOnlyItsResults) {
    CrossoverSplit kept(8), rounded(8), reference(8);
    for (CrossoverSplit* s : {&kept, &rounded, &reference}) {
        s->setSampleRate(48000.0);
        s->setSlope(96);
        s->setFrequency(150.0);
        s->reset();
    }
    int differing = 0;
    uint32_t noise = 12345u;
    for (int i = 0; i < 4000; ++i) {
        // Relies on unsigned arithmetic wrapping modulo 2^32. Read as signed and scaled below, it
        // gives noise between -0.5 and 0.5.
        noise = noise * 1664525u + 1013904223u;
        const float x = i == 0 ? 1.0f : float(int32_t(noise)) * (0.5f / 2147483648.0f);
        float low = 0.0f, high = 0.0f, lowR = 0.0f, highR = 0.0f;
        crossover_frame::splitKeepingDouble(kept, x, low, high);
        crossover_frame::split(rounded, x, lowR, highR);
        // The guard goes in once, and the low-pass chain and the all-pass both start from this
        // same value.
        const double d = double(x) + crossover_frame::kGuard;
        const double a = biquad_run::directFormII(reference.lowPassA, biquad_run::leftState(reference.lowPassA), d);
        // Takes a in double. A rounding to float between the two halves would feed the second one
        // a slightly different signal.
        const double l = biquad_run::directFormII(reference.lowPassB, biquad_run::leftState(reference.lowPassB), a);
        const double p = biquad_run::directFormII(reference.allPass, biquad_run::leftState(reference.allPass), d);
        ASSERT_EQ(low, float(l)) << i;
        // The subtraction happens before rounding; float(p) - low could differ in the last bit.
        ASSERT_EQ(high, float(p - l)) << i;
        if (low != lowR) ++differing;
    }
    EXPECT_GT(differing, 100) << "the rounding split is another filter";
}

}  // namespace

namespace {

using Pair = crossover_frame::lanes::Floats;

// x holds one sample per channel, so a single call advances both channels. The template keyword in
// the calls is needed because the type of p depends on N.
template <int N, Compensation form>
void pairFrame(crossover_frame::LocalPair<N>& p, Layout l, Pair x, Pair* bands) {
    switch (l) {
    case Layout::Two: p.twoBands(x, bands); break;
    case Layout::ThreeLower: p.template threeBandsLower<form>(x, bands); break;
    case Layout::ThreeUpper: p.template threeBandsUpper<form>(x, bands); break;
    case Layout::Four: p.template fourBands<form>(x, bands); break;
    }
}

// A noise block through the bank channel by channel and through both
// channels' locals at once: bands equal to the bit, and the bank's state after
// the store equal too, so the next block goes on alike (a redesign halfway,
// between store and load).
template <int N, Compensation form>
void expectLocalsMatchTheBank(int slope) {
    const double hz[3] = {180.0, 1400.0, 7000.0};
    for (Layout l : kLayouts) {
        auto direct = makeBank(48000.0, hz, slope);
        auto local = makeBank(48000.0, hz, slope);
        // fits has to accept the stage count in use and turn down a capacity of one more.
        ASSERT_TRUE(crossover_frame::LocalPair<N>::fits(*local)) << slope;
        ASSERT_FALSE(crossover_frame::LocalPair<N + 1>::fits(*local)) << slope;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, shifted to be signed, divide by 2^23 without rounding, giving
            // values from -1 to just below 1.
            return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
        };
        int mismatches = 0;
        for (int block = 0; block < 2; ++block) {
            // Built anew from the bank for each block, so block 1 continues correctly only if the
            // store that ended block 0 put all state back.
            crossover_frame::LocalPair<N> pair(*local);
            for (int i = 0; i < 300; ++i) {
                if (block == 1 && i == 150) {
                    // The locals work on copies, so the order matters: without the store first,
                    // the state gathered in this block is lost, and without the load last, the
                    // frames go on with the old coefficients.
                    pair.store();
                    direct->setSplitFrequency(2000.0, 0, 0);
                    local->setSplitFrequency(2000.0, 0, 0);
                    pair.load();
                }
                // Braces evaluate from left to right, so the left channel takes the first draw.
                const Pair x{next(), next()};
                Pair b[4] = {};
                pairFrame<N, form>(pair, l, x, b);
                for (int ch = 0; ch < 2; ++ch) {
                    float a[4] = {};
                    splitFrame<form>(*direct, l, ch, x[ch], a);
                    for (int k = 0; k < bandCount(l); ++k) {
                        const float got = b[k][ch];
                        // Compares bytes rather than values, so 0 and -0 count as different.
                        mismatches += std::memcmp(&a[k], &got, sizeof(float)) != 0;
                    }
                }
            }
            pair.store();
        }
        EXPECT_EQ(mismatches, 0) << "layout " << int(l) << " slope " << slope;
    }
}

}  // namespace

// The first template argument is the stage count the slope leads to: 12 and 24 give orders 1 and 2
// with one stage, 48 gives order 4 with two, and 96 gives order 8 with four.
TEST(CrossoverFrame, LocalPairsSplitAsTheBankDoesToTheBit) {
    expectLocalsMatchTheBank<1, Compensation::Double>(12);
    expectLocalsMatchTheBank<1, Compensation::Single>(24);
    expectLocalsMatchTheBank<2, Compensation::Double>(48);
    expectLocalsMatchTheBank<4, Compensation::Single>(96);
}
