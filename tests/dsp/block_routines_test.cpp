/*
 * Exercises the block routines on small inputs worked out by hand: gain ramps that crossfade two
 * stereo buffers, fractional delay lines, level scans and a windowed correlation meter. Ramp and
 * delay inputs are mostly constants, silence or impulses, so the expected output can be read off
 * as a gain or a lag. The delay forms differ in signature and clamping, so wrappers bring them to
 * one function type and impulseLag reduces each output to a single number. The tests own the
 * buffers, and the structures under test hold raw pointers into them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/BlockRoutines.h"

namespace {

struct Pair {
    std::vector<float> l, r;
    Pair(int n, float lv, float rv) : l(static_cast<size_t>(n), lv), r(static_cast<size_t>(n), rv) {}
    // The result points into l and r, so the Pair has to outlive it.
    StereoBuffers buffers() { return {l.data(), r.data()}; }
};

TEST(GainRamp, MovesHalfAPercentPerFrame) {
    GainRamp ramp;
    ramp.init();
    ramp.setTarget(0.0f);
    EXPECT_EQ(ramp.current, 1.0f);
    // With ones in dst and silence in src, each output sample is the gain itself.
    Pair dst(3, 1.0f, 1.0f), src(3, 0.0f, 0.0f);
    StereoBuffers d = dst.buffers(), s = src.buffers();
    mixRampLinear(ramp, d, s, 3);
    // Each frame covers 0.5% of what is left: 1 becomes 0.995, then 0.995 - 0.004975 = 0.990025.
    // The product is taken in double and rounded once, which the exact comparison depends on.
    const float g1 = 0.995f, g2 = static_cast<float>(g1 - g1 * 0.005);
    EXPECT_EQ(dst.l[0], g1);
    EXPECT_EQ(dst.l[1], g2);
    EXPECT_EQ(dst.r[1], g2);
    EXPECT_LT(dst.l[2], g2);
    // The ramp keeps the gain of the last frame, so a following block can continue from it.
    EXPECT_EQ(ramp.current, dst.l[2]);
    EXPECT_EQ(ramp.target, 0.0f);
}

TEST(GainRamp, SettledRampMixesWithTheTarget) {
    GainRamp ramp;
    ramp.target = 0.25f;
    // Off by 5e-7, so the mix takes exactly 0.25 and does not snap current to it. The left channel
    // gives 0.25 + 2.25 = 2.5.
    ramp.current = 0.2500005f;  // within 1e-6
    Pair dst(2, 1.0f, 2.0f), src(2, 3.0f, 4.0f);
    StereoBuffers d = dst.buffers(), s = src.buffers();
    mixRampLinear(ramp, d, s, 2);
    EXPECT_EQ(dst.l[1], 1.0f * 0.25f + 3.0f * 0.75f);
    EXPECT_EQ(dst.r[1], 2.0f * 0.25f + 4.0f * 0.75f);
    EXPECT_EQ(ramp.current, 0.2500005f);
}

TEST(GainRamp, MixingForms) {
    struct Case {
        const char* name;
        void (*mix)(GainRamp&, StereoBuffers&, const StereoBuffers&, int);
        // The dual half form holds one side at full gain while the other fades: at 0.75 dst counts
        // fully and src by 2 * 0.25, so 1 + 0.25 = 1.25. The invert left form subtracts src on the
        // left only.
        float g, left, right;  // dst 1, src 0.5 on both channels
    } cases[] = {
        {"dual half at 0.5 adds both", mixRampDualHalf, 0.5f, 1.5f, 1.5f},
        {"dual half at 1 is dst", mixRampDualHalf, 1.0f, 1.0f, 1.0f},
        {"dual half at 0 is src", mixRampDualHalf, 0.0f, 0.5f, 0.5f},
        {"dual half at 0.75", mixRampDualHalf, 0.75f, 1.25f, 1.25f},
        {"invert left", mixRampLinearInvertLeft, 0.75f, 0.75f - 0.125f, 0.75f + 0.125f},
        {"linear", mixRampLinear, 0.75f, 0.875f, 0.875f},
    };
    for (const Case& c : cases) {
        GainRamp ramp;
        // Equal values keep the ramp settled, so the single frame is mixed at exactly g.
        ramp.target = ramp.current = c.g;
        Pair dst(1, 1.0f, 1.0f), src(1, 0.5f, 0.5f);
        StereoBuffers d = dst.buffers(), s = src.buffers();
        c.mix(ramp, d, s, 1);
        EXPECT_EQ(dst.l[0], c.left) << c.name;
        EXPECT_EQ(dst.r[0], c.right) << c.name;
    }
}

// A ring of `length` + 1 floats and its write index.
struct Ring {
    std::vector<float> data;
    // The write index starts at 1, as the stereo write indexes of FractionalDelay do.
    int length, writeIndex = 1;
    explicit Ring(int n) : data(static_cast<size_t>(n) + 1, 0.0f), length(n) {}
};

std::vector<float> impulse(int n) {
    std::vector<float> v(static_cast<size_t>(n), 0.0f);
    // Needs n of at least 1.
    v[0] = 1.0f;
    return v;
}

TEST(FractionalDelay, DelaysByDelayPlusOneInterpolated) {
    struct Case {
        float delay;
        // A delay of 2.5 gives a lag of 3.5, so the impulse is split evenly over samples 3 and 4.
        std::vector<float> want;  // response to an impulse
    } cases[] = {
        {0.0f, {0, 1, 0, 0, 0, 0}},
        {2.5f, {0, 0, 0, 0.5f, 0.5f, 0}},
        {1.0f, {0, 0, 1, 0, 0, 0}},
        {-3.0f, {0, 1, 0, 0, 0, 0}},  // negative acts as 0
    };
    for (const Case& c : cases) {
        Ring ring(8);
        // Prefilled with 9 so that a sample left unwritten shows.
        std::vector<float> out(6, 9.0f);
        fractionalDelayMono(impulse(6).data(), out.data(), c.delay, ring.data.data(), ring.length, &ring.writeIndex, 6);
        EXPECT_EQ(out, c.want) << c.delay;
    }
}

// Response of each form to an impulse on a ring of 16, over 40 samples.
int impulseLag(void (*form)(const float*, float*, float, Ring&, int), float delay) {
    Ring ring(16);
    const std::vector<float> in = impulse(40);
    std::vector<float> out(40, 0.0f);
    form(in.data(), out.data(), delay, ring, 40);
    // Stays -1 when no tap appears. Only the first exact 1 is accepted; a second one or any other
    // nonzero value ends in -2.
    int at = -1;
    for (int i = 0; i < 40; ++i) {
        if (out[i] == 1.0f && at < 0)
            at = i;
        else if (out[i] != 0.0f)
            return -2;  // more than one clean tap
    }
    return at;
}

void monoForm(const float* in, float* out, float delay, Ring& r, int n) {
    fractionalDelayMono(in, out, delay, r.data.data(), r.length, &r.writeIndex, n);
}
void clampedForm(const float* in, float* out, float delay, Ring& r, int n) {
    FractionalDelay f;
    f.ring = r.data.data();
    f.length = r.length;
    // The filter runs on its own copy of the index and nothing is handed back, which is enough for
    // one call per ring.
    f.writeIndex = r.writeIndex;
    f.processClamped(in, out, delay, n);
}
void stereoForm(const float* in, float* out, float delay, Ring& r, int n) {
    Ring right(r.length);
    std::vector<float> outRight(static_cast<size_t>(n));
    FractionalDelay f;
    f.ringLeft = r.data.data();
    f.ringRight = right.data.data();
    f.length = r.length;
    f.processStereo(in, in, out, outRight.data(), delay, delay, n);
    // A disagreement puts -1 into the output, which impulseLag then reports as -2.
    for (int i = 0; i < n; ++i)
        if (outRight[i] != out[i]) out[i] = -1.0f;  // both channels must agree
}

TEST(FractionalDelay, DelaysOutsideTheRingAreHeld) {
    struct Case {
        const char* name;
        void (*form)(const float*, float*, float, Ring&, int);
        float delay;
        // Inside the ring the lag is delay + 1. Above the length the clamped form falls back to
        // 15, hence 16, while mono and stereo hold at 16, where a lag of 17 wraps to 1.
        int lag;
    } cases[] = {
        {"mono in range", monoForm, 7.0f, 8},
        {"mono longest", monoForm, 15.0f, 16},
        // A delay of exactly length wraps the ring onto the newest entry.
        {"mono at length", monoForm, 16.0f, 1},
        {"mono above length holds at length", monoForm, 20.0f, 1},
        {"mono negative", monoForm, -0.5f, 1},
        {"clamped above length", clampedForm, 20.0f, 16},
        {"clamped at length keeps it", clampedForm, 16.0f, 1},
        {"clamped negative", clampedForm, -4.0f, 1},
        {"stereo above length", stereoForm, 99.0f, 1},
        {"stereo negative", stereoForm, -1.0f, 1},
        {"stereo in range", stereoForm, 3.0f, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(impulseLag(c.form, c.delay), c.lag) << c.name;
}

TEST(FractionalDelay, StereoSkipsAMissingRing) {
    Ring left(4);
    FractionalDelay f;
    // ringRight stays unset. That channel must be skipped whole, output and write index untouched,
    // while the left index advances from 1 by three frames to 4.
    f.ringLeft = left.data.data();
    f.length = 4;
    std::vector<float> in{1, 2, 3}, outL(3, 9.0f), outR(3, 9.0f);
    f.processStereo(in.data(), in.data(), outL.data(), outR.data(), 0.0f, 0.0f, 3);
    EXPECT_EQ(outL, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(outR, (std::vector<float>(3, 9.0f)));
    EXPECT_EQ(f.writeIndexLeft, 4);
    EXPECT_EQ(f.writeIndexRight, 1);
}

TEST(BlockScans, Magnitudes) {
    const std::vector<float> v{0.1f, -0.7f, 0.7f, 0.3f};
    int index = -1;
    EXPECT_FLOAT_EQ(peakWithIndex(v.data(), 4, &index), 0.7f);
    // -0.7 and 0.7 tie in magnitude, and the first one wins.
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(peakMagnitude(v.data(), 4), 0.7f);
    EXPECT_EQ(minValue(v.data(), 4), -0.7f);
    // An empty block yields 9999, not 0.
    EXPECT_EQ(minValue(v.data(), 0), 9999.0f);
    float lo = 0, hi = 0;
    const std::vector<float> w{0.5f, 0.2f};
    EXPECT_FLOAT_EQ(minMaxMagnitude(w.data(), 2, &lo, &hi), 0.5f);
    EXPECT_FLOAT_EQ(lo, 0.2f);
    EXPECT_FLOAT_EQ(hi, 0.5f);
    const std::vector<float> z{0.0f, -0.0f};
    index = -1;
    EXPECT_EQ(peakWithIndex(z.data(), 2, &index), 0.0f);
    EXPECT_EQ(index, 0);  // written for the first sample at the latest
}

TEST(CorrelationMeter, MeanOfCompletedWindows) {
    constexpr int kWindow = 64;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> a(kWindow), neg(kWindow), quiet(kWindow);
    for (int i = 0; i < kWindow; ++i) {
        a[i] = noise(rng);
        neg[i] = -a[i];
        // Nonzero but tiny: the silent row shows that a window with one near-silent side yields 0
        // although the other side is loud.
        quiet[i] = 0.00009f * (i % 2 ? 1.0f : -1.0f);
    }
    std::vector<float> wl(kWindow), wr(kWindow);
    auto meter = [&] {
        // The meter is returned by value and still points at wl and wr, which all cases reuse.
        CorrelationMeter m;
        m.windowLeft = wl.data();
        m.windowRight = wr.data();
        m.windowLength = kWindow;
        return m;
    };
    struct Case {
        const char* name;
        const std::vector<float>& left;
        const std::vector<float>& right;
        float want;
    } cases[] = {
        {"identical", a, a, 1.0f},
        {"opposite", a, neg, -1.0f},
        {"silent window", quiet, a, 0.0f},
    };
    for (const Case& c : cases) {
        CorrelationMeter m = meter();
        m.inputLeft = c.left.data();
        m.inputRight = c.right.data();
        m.frames = kWindow;
        EXPECT_FLOAT_EQ(m.process(), c.want) << c.name;
        EXPECT_EQ(m.workLeft.data, nullptr) << c.name;  // released before returning
        EXPECT_EQ(m.filled, 0) << c.name;
    }

    // Two windows in one call average; a partial window keeps the last result.
    std::vector<float> left = a, right = a;
    // The second half pairs a with its negative, so windows of +1 and -1 average to 0.
    left.insert(left.end(), a.begin(), a.end());
    right.insert(right.end(), neg.begin(), neg.end());
    CorrelationMeter m = meter();
    m.inputLeft = left.data();
    m.inputRight = right.data();
    m.frames = 2 * kWindow;
    EXPECT_FLOAT_EQ(m.process(), 0.0f);
    // Set by hand to differ from the 0 just computed, so that a call completing no window visibly
    // returns the stored value.
    m.lastResult = 0.5f;
    m.frames = kWindow / 2;
    EXPECT_EQ(m.process(), 0.5f);
    EXPECT_EQ(m.filled, kWindow / 2);
    m.frames = 0;
    EXPECT_EQ(m.process(), 0.5f);
}

}  // namespace
