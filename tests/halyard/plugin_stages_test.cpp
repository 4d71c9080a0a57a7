// The latency delay line and the gain stage.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "halyard/DelayCompensator.h"
#include "halyard/GainSmoother.h"
#include "halyard/StereoHelpers.h"

namespace {

// Runs x through the line in place on the left channel and, negated, on the
// right one; answers the left output and checks the right mirrors it.
std::vector<float> inPlace(DelayCompensator& d, std::vector<float> x) {
    std::vector<float> r(x.size());
    // The negated copy has to exist before the call, because process writes its output over x. x
    // itself is taken by value, so a caller's vector stays intact and can be run through a second
    // line.
    for (size_t i = 0; i < x.size(); ++i) r[i] = -x[i];
    d.process(x.data(), r.data(), x.data(), r.data(), int32_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(r[i], -x[i]);
    return x;
}

}  // namespace

TEST(PluginStages, DelayCarriesAcrossCallsAndInPlace) {
    DelayCompensator d;
    d.init(8);
    d.setDelay(3);
    std::vector<float> in = {1, 2, 3, 4, 5}, inR = {-1, -2, -3, -4, -5}, out(5, -1.0f), outR(5);
    // With a delay of 3, five samples in give three zeros, then 1 and 2. The samples 3, 4 and 5
    // stay in the line and come out first in the next calls.
    d.process(in.data(), inR.data(), out.data(), outR.data(), 5);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2}));
    EXPECT_EQ(outR, (std::vector<float>{0, 0, 0, -1, -2}));
    EXPECT_EQ(inPlace(d, {6, 7}), (std::vector<float>{3, 4}));
    // Split calls give what one call gives.
    EXPECT_EQ(inPlace(d, {8}), std::vector<float>{5});
    // A block longer than the delay: 6, 7 and 8 come from the line, while 9 to 12 come from this
    // very block. In place, those inputs must be read before the output overwrites them.
    EXPECT_EQ(inPlace(d, {9, 10, 11, 12, 13, 14, 15}), (std::vector<float>{6, 7, 8, 9, 10, 11, 12}));
}

TEST(PluginStages, DelayLimitsPushAndPassThrough) {
    DelayCompensator d;
    d.init(32000);
    // A delay beyond the capacity is clamped to it rather than refused.
    d.setDelay(40000);
    EXPECT_EQ(d.getDelay(), 32000);

    d.init(16);
    d.setDelay(0);
    std::vector<float> x = {1, 2, 3}, y(3, 0.0f);
    // With no delay the output must equal the input, both when the buffers are the same and,
    // below, when they differ.
    d.process(x.data(), x.data(), x.data(), x.data(), 3);
    EXPECT_EQ(x, (std::vector<float>{1, 2, 3}));
    d.process(x.data(), x.data(), y.data(), y.data(), 3);
    EXPECT_EQ(y, x);

    // push writes what process would, also blocks longer than the delay.
    DelayCompensator a, b;
    a.init(16);
    b.init(16);
    a.setDelay(4);
    b.setDelay(4);
    std::vector<float> block(11), sink(11);
    for (int i = 0; i < 11; ++i) block[i] = float(i + 1);
    // Only the last four of the eleven samples, 8 to 11, can still matter at a delay of 4.
    a.push(block.data(), block.data(), 11);
    b.process(block.data(), block.data(), sink.data(), sink.data(), 11);
    std::vector<float> outA(6), outB(6), zeros(6, 0.0f);
    // Six reads drain the four held samples and then return the first two zeros of this same
    // block.
    a.process(zeros.data(), zeros.data(), outA.data(), outA.data(), 6);
    b.process(zeros.data(), zeros.data(), outB.data(), outB.data(), 6);
    EXPECT_EQ(outA, outB);
    EXPECT_EQ(outA, (std::vector<float>{8, 9, 10, 11, 0, 0}));
}

TEST(PluginStages, DelayClearsAndDropsWhatWentInByEitherWriter) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        bool push;
        bool clear;  // else drop the non-finite samples
        // What the line plays out afterwards. Dropping turns a non-finite sample into 0 in its own
        // place, so 1 and 3 keep their timing; clearing silences all four.
        std::vector<float> want;
    };
    const Case cases[] = {
        {false, true, {0, 0, 0, 0}},
        {true, true, {0, 0, 0, 0}},
        {false, false, {1, 0, 3, 0}},
        {true, false, {1, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        DelayCompensator d;
        d.init(16);
        d.setDelay(4);
        // A fresh line and one cleared twice give silence.
        d.clear();
        std::vector<float> x = {1, inf, 3, -inf}, out(4, -1.0f);
        d.process(x.data(), x.data(), out.data(), out.data(), 4);
        // Four samples at a delay of 4 leave just silence at the output, with the infinities still
        // held in the line for the clear that follows.
        EXPECT_EQ(out, std::vector<float>(4, 0.0f));
        d.clear();
        if (c.push)
            d.push(x.data(), x.data(), 4);
        else
            d.process(x.data(), x.data(), out.data(), out.data(), 4);
        if (c.clear) {
            d.clear();
            d.clear();
        } else {
            d.dropNonFinite();
        }
        // Four zeros push out exactly the four samples written last, so got shows what the clear
        // or the drop left of them.
        std::vector<float> zeros(4, 0.0f), got(4, -1.0f);
        d.process(zeros.data(), zeros.data(), got.data(), got.data(), 4);
        EXPECT_EQ(got, c.want) << c.push << c.clear;
    }
}

// A line refitted on its pages delays as a fresh one of that capacity; lines
// holding samples, and capacities past the pages, are refused as they are.
TEST(PluginStages, DelayRefitsOnlyZeroLinesWithinItsPages) {
    // The refit limit is tested at its exact edge. With 4096-byte pages and 4-byte floats this is
    // 1024, so a capacity of 508 is taken and 509 is refused.
    const int32_t pageFloats = int32_t(ZeroPages::pageSize() / sizeof(float));
    struct Case {
        int32_t written;  // samples put in before the refit
        bool clear;
        int32_t capacity;
        bool refits;
    };
    const Case cases[] = {
        {0, false, 100, true},
        {0, false, pageFloats / 2 - 4, true},
        {0, false, pageFloats / 2 - 3, false},
        {3, false, 100, false},
        {3, true, 100, true},
    };
    for (const Case& c : cases) {
        DelayCompensator d;
        d.init(8);  // one page for both lines
        d.setDelay(2);
        std::vector<float> x = {1, 2, 3}, out(3);
        // At a delay of 2, writing 1, 2, 3 leaves nonzero samples behind, which blocks a refit
        // until clear zeroes them.
        if (c.written > 0) d.process(x.data(), x.data(), out.data(), out.data(), c.written);
        if (c.clear) d.clear();
        ASSERT_EQ(d.refit(c.capacity), c.refits) << c.capacity << " " << c.written;
        EXPECT_EQ(d.getCapacity(), c.refits ? c.capacity : 8);
        // A successful refit resets the delay to 0, so it has to be set again before use. A
        // refused one changes neither capacity nor delay.
        EXPECT_EQ(d.getDelay(), c.refits ? 0 : 2);
        if (!c.refits) continue;
        DelayCompensator fresh;
        fresh.init(c.capacity);
        const int32_t delay = c.capacity - 1;
        d.setDelay(delay);
        fresh.setDelay(delay);
        // Twice the capacity makes the positions wrap. For 100 the delay is 99: 99 zeros come
        // first, then 1 at index 99, and the last output is 101.
        std::vector<float> ramp(size_t(2 * c.capacity)), got, want;
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1);
        got = inPlace(d, ramp);
        want = inPlace(fresh, ramp);
        EXPECT_EQ(got, want) << c.capacity;
        EXPECT_EQ(got[size_t(delay)], 1.0f);
    }
}

TEST(PluginStages, GainGlidesThenSettlesOnTheTarget) {
    GainSmoother g;
    g.setTarget(0.0f);
    std::vector<float> l(4, 1.0f), r(4, 1.0f);
    StereoBuffers pair{l.data(), r.data()};
    g.applyStereo(pair, 4);
    // The gain starts at 1 and covers 0.5% of the remaining distance per sample, stepping before
    // it is applied. Towards 0 that gives 0.995, then 0.995 squared.
    EXPECT_FLOAT_EQ(l[0], 0.995f);
    EXPECT_FLOAT_EQ(l[1], 0.990025f);
    EXPECT_FLOAT_EQ(r[3], 0.995f * 0.995f * 0.995f * 0.995f);

    int calls = 0;
    // A ramp by 0.995 per sample needs about 1838 samples to fall below 1e-4, or 29 calls of 64
    // after the first four. The cap of 1000 calls ends the loop if the gain never gets there.
    for (; calls < 1000 && g.getCurrent() >= 1e-4f; ++calls) {
        std::vector<float> a(64, 1.0f), b(64, 1.0f);
        StereoBuffers p{a.data(), b.data()};
        g.applyStereo(p, 64);
    }
    EXPECT_GT(calls, 20);  // keeps ramping over later calls
    std::vector<float> a(8, 0.5f), b(8, 0.5f);
    StereoBuffers p{a.data(), b.data()};
    g.applyStereo(p, 8);
    EXPECT_EQ(a, std::vector<float>(8, 0.0f));  // exactly the target once settled

    g.setTarget(0.8f);
    // Without the snap the gain would glide up from 0, and the first sample would be 0.004 instead
    // of 0.8.
    g.snap();
    a.assign(8, 1.0f);
    g.applyMono(a.data(), 8);
    EXPECT_EQ(a, std::vector<float>(8, 0.8f));
}

TEST(PluginStages, CrossfadeGlidesAndSumsRaisePeaks) {
    std::vector<float> dl(3, 1.0f), dr(3, -1.0f), sl(3, 3.0f), sr(3, 1.0f);
    StereoBuffers dst{dl.data(), dr.data()}, src{sl.data(), sr.data()};
    float mix = 0.0f;
    // The mix is passed by pointer so that the caller keeps it between calls. It steps before use,
    // 0.005 and then 0.009975, and each output is dst + (src - dst) * mix.
    crossfadeStereo(dst, src, 3, &mix, 1.0f);
    EXPECT_FLOAT_EQ(dl[0], 1.0f + 2.0f * 0.005f);
    EXPECT_FLOAT_EQ(dr[1], -1.0f + 2.0f * 0.009975f);
    EXPECT_NEAR(mix, 1.0f - 0.995f * 0.995f * 0.995f, 1e-6f);
    std::vector<float> mono(2, 0.0f), one(2, 1.0f);
    float m = 1.0f;
    crossfadeMono(mono.data(), one.data(), 2, &m, 1.0f);
    EXPECT_EQ(mono, one);  // at its target the mix takes the source

    float peakL = 0.5f, peakR = 4.0f;
    std::vector<float> al = {1, 2, 3}, ar = {0, 0, 0}, bl = {-2, 0.25f, 1}, br = {1, -3, 0};
    StereoBuffers a{al.data(), ar.data()}, b{bl.data(), br.data()};
    // Peaks are running maxima of the absolute source samples, not of the sums: the left sum
    // reaches 4, yet peakL rises only to 2, from the -2 in bl.
    addStereo(a, b, 3, &peakL, &peakR);
    EXPECT_EQ(al, (std::vector<float>{-1, 2.25f, 4}));
    EXPECT_EQ(peakL, 2.0f);
    EXPECT_EQ(peakR, 4.0f);  // already above the source
    // This adds bl a second time, on top of the sums above, so the first sample goes from -1 to
    // -3.
    addBuffer(al.data(), bl.data(), 3);
    EXPECT_EQ(al, (std::vector<float>{-3, 2.5f, 5}));
}
