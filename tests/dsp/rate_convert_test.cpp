/*
 * Checks the biquad filter and the sample rate converter that runs on it, largely by exact float
 * comparison. The filter tests pin down how a new coefficient set fades in, when small states
 * become zero and what the low-pass design yields. The converter tests set the rates, then the
 * buffers, then feed blocks through process or processFixed. A fractional read position and a
 * short history carry over between blocks, so earlier calls and their sizes decide how many frames
 * a block gives. The last test runs paired converters beside separate ones and expects identical
 * samples and state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/SampleRateConvert.h"

namespace libFX {
// Exposes converter state that process alone does not show. history hands out a pointer, so a test
// can take it once and read the values again after later calls.
struct RateConvertTestAccess {
    static double position(const CSampleRateConvert_32& c) { return c.position; }
    static int prefill(const CSampleRateConvert_32& c) { return c.prefill; }
    static const float* history(const CSampleRateConvert_32& c) { return c.history; }
    static const CBiQuad_32& filter(const CSampleRateConvert_32& c) { return *c.filter; }
};
}  // namespace libFX

namespace {
using libFX::CBiQuad_32;
using libFX::CSampleRateConvert_32;
using A = libFX::RateConvertTestAccess;

TEST(BiQuad, CoefficientChangeFadesIn) {
    // Gain 1 to gain 2 on a constant input: old samples 1, new samples 2.
    struct Case {
        // head is min(n, 10) and blend is what remains, held to 0..30: 25 frames give 10 old and
        // 15 blended, 100 give 10, 30 and then 60 new, 8 give old samples only.
        int n, head, blend;
    } cases[] = {{100, 10, 30}, {25, 10, 15}, {8, 8, 0}, {40, 10, 30}, {11, 10, 1}};
    for (const Case& c : cases) {
        CBiQuad_32 f;
        f.setCoefficients(2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        std::vector<float> in(static_cast<size_t>(c.n), 1.0f), out(static_cast<size_t>(c.n));
        f.process(in.data(), out.data(), c.n);
        for (int j = 0; j < c.head; ++j) ASSERT_EQ(out[j], 1.0f) << c.n << " at " << j;
        for (int j = 0; j < c.blend; ++j) {
            // The weights are two separate divisions because the comparison is exact. At j = 0 the
            // old set still has full weight; at j = 29 of 30 the result is 1/30 + 58/30, so 2 is
            // first reached after the blend.
            const float old = static_cast<float>(c.blend - j) / static_cast<float>(c.blend);
            const float now = static_cast<float>(j) / static_cast<float>(c.blend);
            ASSERT_EQ(out[10 + j], old + 2.0f * now) << c.n << " at " << 10 + j;
        }
        for (int j = c.head + c.blend; j < c.n; ++j) ASSERT_EQ(out[j], 2.0f) << c.n << " at " << j;
        // The change counts as done after one block even if that block was too short to blend:
        // with 8 frames the output steps from 1 to 2 at the block boundary.
        EXPECT_EQ(f.changePending, 0);
        f.process(in.data(), out.data(), c.n);  // the next block is all new
        for (int j = 0; j < c.n; ++j) ASSERT_EQ(out[j], 2.0f) << c.n << " at " << j;
    }
}

TEST(BiQuad, FurtherChangesKeepTheSetLastInForce) {
    CBiQuad_32 f;
    f.setCoefficients(3.0f, 0, 0, 0, 0);
    f.setCoefficients(2.0f, 0, 0, 0, 0);  // old set is still the pass-through one
    std::vector<float> in(12, 1.0f), out(12);
    f.process(in.data(), out.data(), 12);
    EXPECT_EQ(out[0], 1.0f);
    // Had the second call taken gain 3 as the old set, this would be 1.5 + 1 = 2.5.
    EXPECT_EQ(out[11], 1.5f);  // blend of 2 over L = 2: j = 1 gives 0.5 + 1
}

TEST(BiQuad, TinyStatesEndAtExactlyZero) {
    // The limit lies between 9e-20 and 2e-19 and goes by magnitude, so negative states are treated
    // alike.
    struct Case {
        float x;
        float state;
    } cases[] = {{5e-20f, 0.0f}, {-9e-20f, 0.0f}, {2e-19f, 2e-19f}, {-1e-18f, -1e-18f}};
    for (const Case& c : cases) {
        CBiQuad_32 f;
        const float zero[1] = {0.0f};
        float out[1];
        f.process(zero, out, 1);
        f.process(&c.x, out, 1);  // w = x
        EXPECT_EQ(f.state1, c.state) << c.x;
        EXPECT_EQ(f.state2, 0.0f) << c.x;
    }
    // A decaying recursion ends in exact zeros instead of denormals.
    CBiQuad_32 f;
    // The fourth argument is feedback that is added, so the impulse leaves a state of 1 that
    // halves with each further sample. 2^-69 is about 1.7e-21, still a normal float, so only the
    // explicit limit can make it zero.
    f.setCoefficients(1.0f, 0.0f, 0.0f, 0.5f, 0.0f);
    std::vector<float> block(70, 0.0f);
    block[0] = 1.0f;
    f.process(block.data(), block.data(), 70);  // state 2^-69 < 1e-19 after the block
    EXPECT_EQ(f.state1, 0.0f);
    EXPECT_EQ(f.oldState1, 0.0f);
}

TEST(BiQuad, LowPassDesign) {
    CBiQuad_32 f;
    f.setSampleRate(48000.0f);
    f.setLowPass(22050.0f, 0.8f);
    // Unit gain at DC and a zero at Nyquist; Q 1.25 from the damping.
    const float dc = (f.b0 + f.b1 + f.b2) / (1.0f - f.a1 - f.a2);
    EXPECT_NEAR(dc, 1.0f, 1e-5f);
    // At Nyquist the one-sample delay becomes -1, which flips the sign of b1. With b0 = b2 and b1
    // = 2 b0 the numerator is b0 (1 + z^-1)^2, a double zero there.
    EXPECT_NEAR(f.b0 - f.b1 + f.b2, 0.0f, 1e-6f);
    EXPECT_EQ(f.b0, f.b2);
    EXPECT_EQ(f.b1, 2.0f * f.b0);

    // At equal rates of 44100 Hz the cut-off is held at 0.499 of the rate: k = tan(0.499 pi).
    CSampleRateConvert_32 c;
    // A default-constructed converter already has a designed filter. Its cut-off would be exactly
    // half the rate, where the tangent has no finite value, hence the limit.
    const CBiQuad_32& g = A::filter(c);
    const double k = std::tan(0.499 * M_PI);
    EXPECT_NEAR(k, 318.3, 0.05);
    // With k near 318.3 this is about 101320 / 101576 = 0.9975, almost a pass-through. a2 below is
    // negated because feedback is added in this filter.
    EXPECT_NEAR(g.b0, k * k / ((0.8 + k) * k + 1.0), 1e-5);
    EXPECT_NEAR(g.a2, -((k - 0.8) * k + 1.0) / ((0.8 + k) * k + 1.0), 1e-5);
}

// A converter prepared for blocks of `block` frames.
struct Converter {
    CSampleRateConvert_32 c;
    // Rates come first because changing one clears ready. The caller stores the result of
    // setupBuffers in ready itself; without that, process merely copies.
    Converter(float in, float out, int block = 512) {
        c.setInputRate(in);
        c.setOutputRate(out);
        c.ready = c.setupBuffers(block, block * 8 + 32);
    }
};

// Counts alternate because the fraction is carried over: 512 frames at 48000 to 44100 are worth
// 470.4, and the eight counts sum to 3763 of 3763.2.
TEST(RateConvert, BlockCounts) {
    struct Case {
        float in, out;
        std::vector<int> counts;
    } cases[] = {
        {48000.0f, 44100.0f, {470, 470, 471, 470, 471, 470, 470, 471}},
        {44100.0f, 48000.0f, {557, 557, 557, 558, 557, 557, 557, 558}},
    };
    for (const Case& k : cases) {
        Converter t(k.in, k.out);
        ASSERT_TRUE(t.c.ready);
        std::vector<float> in(512), out(8 * 512);
        for (int i = 0; i < 512; ++i) in[i] = std::sin(0.05f * i);
        for (size_t b = 0; b < k.counts.size(); ++b)
            EXPECT_EQ(t.c.process(in.data(), out.data(), 512), k.counts[b]) << k.in << " block " << b;
        const double p = A::position(t.c);
        EXPECT_GT(p, 1.0);
        // The counts here fit trunc((n + 1 - position) / ratio + 1). The last read is then at most
        // n + 1 and the next one beyond it; taking off n leaves a position above 1 and at most 1 +
        // ratio.
        EXPECT_LE(p, 1.0 + k.in / k.out);
        EXPECT_EQ(t.c.process(in.data(), out.data(), 0), 0);  // an empty block changes nothing
        EXPECT_EQ(A::position(t.c), p);
    }
}

// Without its FIFO a converter converts through process as one with it, and
// processFixed gives silence rather than reading a ring it does not have.
TEST(RateConvert, WithoutAFifoProcessConvertsTheSame) {
    for (const float out : {96000.0f, 22050.0f}) {
        Converter with(44100.0f, out);
        CSampleRateConvert_32 without;
        without.setInputRate(44100.0f);
        without.setOutputRate(out);
        without.ready = without.setupBuffers(512, 512 * 8 + 32, false, false);
        ASSERT_TRUE(without.ready);
        std::vector<float> in(512), a(8 * 512), b(8 * 512);
        for (int block = 0; block < 4; ++block) {
            // The sine runs on across blocks, so a mistake in carried state is not hidden by
            // repeated input.
            for (int i = 0; i < 512; ++i) in[i] = std::sin(0.05f * float(512 * block + i));
            const int n = with.c.process(in.data(), a.data(), 512);
            ASSERT_EQ(without.process(in.data(), b.data(), 512), n) << out;
            ASSERT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin())) << out << " block " << block;
        }
        EXPECT_EQ(without.delaySeconds(false), with.c.delaySeconds(false));
        // The value 9 tells written zeros from untouched memory: processFixed must fill its 300
        // output frames, not the 512 input frames.
        std::fill(b.begin(), b.end(), 9.0f);
        without.processFixed(in.data(), b.data(), 512, 300);
        EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 300, [](float x) { return x == 0.0f; }));
        EXPECT_EQ(b[300], 9.0f);
    }
}

TEST(RateConvert, EqualRatesOrNotReadyCopy) {
    std::vector<float> in{0.1f, -0.2f, 0.3f, -0.4f}, out(4, 9.0f);
    Converter equal(48000.0f, 48000.0f);
    EXPECT_EQ(equal.c.process(in.data(), out.data(), 4), 4);
    EXPECT_EQ(out, in);
    CSampleRateConvert_32 unready;
    unready.setInputRate(96000.0f);
    std::fill(out.begin(), out.end(), 9.0f);
    EXPECT_EQ(unready.process(in.data(), out.data(), 3), 3);
    EXPECT_EQ(out, (std::vector<float>{0.1f, -0.2f, 0.3f, 9.0f}));
    std::fill(out.begin(), out.end(), 9.0f);
    unready.processFixed(in.data(), out.data(), 4, 2);
    EXPECT_EQ(out, (std::vector<float>{0.1f, -0.2f, 9.0f, 9.0f}));
}

TEST(RateConvert, ReadsTheBlockAtThePosition) {
    // 22050 to 44100: positions 2, 2.5, 3, ...; position k + 4 is input sample k.
    Converter t(22050.0f, 44100.0f);
    std::vector<float> in(512), out(2048, 9.0f);
    for (int i = 0; i < 512; ++i) in[i] = 0.001f * static_cast<float>(i % 97) - 0.03f;
    const int n = t.c.process(in.data(), out.data(), 512);
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[0], 0.0f);  // the zeroed history
    // Output i sits at position 2 + i / 2, so output 4 + 2k is at k + 4, a whole position, where
    // the input sample must come back unchanged.
    for (int k = 0; k + 1 < 510; ++k) ASSERT_EQ(out[4 + 2 * k], in[k]) << k;

    // Converting down reads the filtered block: 88200 to 44100 takes every other sample.
    Converter d(88200.0f, 44100.0f);
    // The reference starts fresh and gets the same 512-frame block, so it goes through the same
    // fade from pass-through as the converter's own filter.
    CBiQuad_32 ref;
    ref.setSampleRate(88200.0f);
    ref.setLowPass(22050.0f, 0.8f);
    std::vector<float> filtered(512);
    ref.process(in.data(), filtered.data(), 512);
    const int m = d.c.process(in.data(), out.data(), 512);
    EXPECT_EQ(m, 256);
    EXPECT_EQ(out[0], 0.0f);
    // Output k is at position 2 + 2k, which is filtered sample 2k - 2. Output 0 falls in the
    // history, so the loop starts at 1.
    for (int k = 1; k < m; ++k) ASSERT_EQ(out[k], filtered[2 * k - 2]) << k;
}

TEST(RateConvert, PrefillFollowsTheOutputRate) {
    struct Case {
        float rate;
        int prefill;
    } cases[] = {{22050, 3}, {32000, 4}, {44100, 5}, {48000, 5}, {88200, 8}, {96000, 9}, {176400, 16}, {192000, 17}};
    // The table fits rate / 12000 + 1 rounded to nearest: 32000 gives 3.67 and so 4, 88200 gives
    // 8.35 and so 8.
    for (const Case& k : cases) {
        // The input rate must differ from the output rate, since equal rates copy and would leave
        // no prefill zeros in the output.
        Converter t(k.rate == 44100.0f ? 48000.0f : 44100.0f, k.rate);
        EXPECT_EQ(A::prefill(t.c), k.prefill) << k.rate;
        // The FIFO starts with prefill zeros, then the converted samples.
        std::vector<float> in(256, 0.5f), out(256, 9.0f);
        t.c.processFixed(in.data(), out.data(), 256, 256);
        for (int i = 0; i < k.prefill; ++i) ASSERT_EQ(out[i], 0.0f) << k.rate << " at " << i;
        // The first converted samples still read the zeroed history. At 192000 a step is about
        // 0.23, so 40 outputs on the position is near 11, well inside the input.
        EXPECT_NE(out[k.prefill + 40], 0.0f) << k.rate;
    }
}

TEST(RateConvert, EmptyBlockAfterARestartAtLowRatioDoesNothing) {
    // Ratio 22050 / 48000 < 0.5: the count formula would be negative.
    Converter t(22050.0f, 48000.0f);
    const float* h = A::history(t.c);
    std::vector<float> in(8, 1.0f), out(8, 9.0f);
    // With position 2 the formula gives trunc(-1 / 0.459375 + 1) = -1, so zero frames need a case
    // of their own.
    EXPECT_EQ(t.c.process(in.data(), out.data(), 0), 0);
    EXPECT_EQ(A::position(t.c), 2.0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h[i], 0.0f);
    EXPECT_EQ(out, std::vector<float>(8, 9.0f));
    // processFixed still reads its output count from the FIFO.
    t.c.processFixed(in.data(), out.data(), 0, 3);
    // These three zeros come out of the five prefilled at 48000.
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 9, 9, 9, 9, 9}));
    EXPECT_EQ(A::position(t.c), 2.0);
    std::vector<float> more(64);
    EXPECT_EQ(t.c.process(in.data(), more.data(), 8), 16);  // trunc(7 / 0.459375 + 1)
}

TEST(RateConvert, ClearBuffersKeepsThePosition) {
    Converter t(48000.0f, 44100.0f);
    std::vector<float> in(512, 0.7f), out(2048);
    t.c.process(in.data(), out.data(), 512);
    // A second block of another size leaves the position at about 1.97, so a restart to 2 would
    // show.
    t.c.process(in.data(), out.data(), 300);
    const double p = A::position(t.c);
    t.c.clearBuffers();
    EXPECT_EQ(A::position(t.c), p);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(A::history(t.c)[i], 0.0f);
    t.c.reset();
    EXPECT_EQ(A::position(t.c), p);
    EXPECT_EQ(A::filter(t.c).state1, 0.0f);
    t.c.setOutputRate(32000.0f);  // a retune restarts the position
    EXPECT_EQ(A::position(t.c), 2.0);
    EXPECT_FALSE(t.c.ready);
}

TEST(RateConvert, PairedChannelsMatchTwoSeparateConverters) {
    // Downward rates run the filter, upward ones copy; a retune makes the filter
    // fade over the next block, here of 48 frames, of 1 and after an empty one.
    const float rates[][2] = {{48000.0f, 44100.0f}, {44100.0f, 48000.0f}, {96000.0f, 44100.0f}, {22050.0f, 44100.0f}};
    const int blocks[] = {48, 1, 512, 7, 300, 45, 0, 129};
    for (const auto& r : rates) {
        SCOPED_TRACE(testing::Message() << r[0] << " -> " << r[1]);
        Converter pa(r[0], r[1]), pb(r[0], r[1]), sa(r[0], r[1]), sb(r[0], r[1]);
        uint32_t seed = 7;
        auto noise = [&] {
            // Unsigned overflow wraps by definition, so the sequence is repeatable. The top 24
            // bits fit a float exactly and scale to -1 up to just below 1.
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 8388608.0f - 1.0f;
        };
        for (int round = 0; round < 5; ++round) {
            if (round >= 2) {
                for (Converter* c : {&pa, &pb, &sa, &sb}) {
                    // The factor alternates so that rounds 2, 3 and 4 really change the rate. Half
                    // of 44100 also makes the 22050 pair run at equal rates.
                    c->c.setOutputRate(r[1] * (round == 3 ? 0.75f : 0.5f));
                    c->c.ready = c->c.setupBuffers(512, 512 * 8 + 32);
                }
            }
            // Picks the first block after the retune: 48 frames in round 2, 1 in round 3, none in
            // round 4.
            const int first = round == 3 ? 1 : round == 4 ? 6 : 0;
            for (int at = 0; at < 8; ++at) {
                const int n = blocks[(first + at) % 8];
                // The extra element keeps data() pointing at real storage when n is 0.
                std::vector<float> a(size_t(n) + 1), b(size_t(n) + 1);
                for (int i = 0; i < n; ++i) {
                    a[size_t(i)] = noise();
                    b[size_t(i)] = noise();
                }
                std::vector<float> pairA(4200, -5.0f), pairB(4200, -5.0f), oneA(4200, -5.0f), oneB(4200, -5.0f);
                const int k =
                    CSampleRateConvert_32::processPair(pa.c, pb.c, a.data(), b.data(), pairA.data(), pairB.data(), n);
                EXPECT_EQ(k, sa.c.process(a.data(), oneA.data(), n));
                sb.c.process(b.data(), oneB.data(), n);
                // Whole buffers are compared, so a write past the returned count would disturb the
                // -5 fill and fail too.
                EXPECT_EQ(pairA, oneA);
                EXPECT_EQ(pairB, oneB);
                CSampleRateConvert_32::processFixedPair(pa.c, pb.c, a.data(), b.data(), pairA.data(), pairB.data(), n,
                                                        n / 2);
                sa.c.processFixed(a.data(), oneA.data(), n, n / 2);
                sb.c.processFixed(b.data(), oneB.data(), n, n / 2);
                EXPECT_EQ(pairA, oneA);
                EXPECT_EQ(pairB, oneB);
            }
        }
        EXPECT_EQ(A::position(pa.c), A::position(sa.c));
        EXPECT_EQ(A::filter(pb.c).state1, A::filter(sb.c).state1);
    }
}

}  // namespace
