/*
 * Runs a stereo bitcrusher over short blocks and checks its quantising, its sample-and-hold, its
 * mix and its bypass. A helper builds an effect with given settings, and a block type supplies the
 * input and collects the output. The held sample lives in the effect from one process call to the
 * next until it is reset, so tests that reuse an effect depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/libFXBitcrusher.h"

namespace {
using libFX::libFXBitcrusher;

// The right channel is the negated left, so swapped channels or rounding that treats the signs
// differently would show. Outputs start at 9, outside the range of the inputs used, to expose
// frames that were never written.
struct Block {
    std::vector<float> l, r, outL, outR;
    explicit Block(std::vector<float> in) : l(in), r(in), outL(in.size(), 9.0f), outR(in.size(), 9.0f) {
        for (float& x : r) x = -x;
    }
    void run(libFXBitcrusher& c) {
        const StereoBuffers in{l.data(), r.data()};
        StereoBuffers out{outL.data(), outR.data()};
        c.process(in, out, static_cast<int>(l.size()));
    }
};

libFXBitcrusher make(float bits, float rate, float mix, float hz) {
    libFXBitcrusher c;
    c.setSampleRate(hz);
    c.setParameter(libFXBitcrusher::kBits, bits);
    c.setParameter(libFXBitcrusher::kRate, rate);
    c.setParameter(libFXBitcrusher::kMix, mix);
    return c;
}

// The step is how far the hold advances per frame: 1 takes a new sample every frame, 0.01 about
// every hundredth. Neither setting is linear: half the bits setting gives 33.9 levels, not 8001,
// and 22050 gives a step of 0.0719, not 0.5.
TEST(Bitcrusher, LawsGiveTheLevelsAndStepsOfTheirSettings) {
    struct Case {
        float bits, levels;
    };
    for (const Case& c :
         {Case{1.0f, 16002.0f}, Case{0.75f, 97.2f}, Case{0.5f, 33.9f}, Case{0.25f, 12.6f}, Case{0.0f, 2.0f}}) {
        libFXBitcrusher b = make(c.bits, 44100.0f, 1.0f, 44100.0f);
        EXPECT_NEAR(b.getLevels(), c.levels, 0.05f) << c.bits;
    }
    struct Rate {
        float rate, step;
    };
    for (const Rate& r : {Rate{44100.0f, 1.0f}, Rate{22050.0f, 0.0719f}, Rate{5000.0f, 0.0184f}, Rate{0.0f, 0.01f},
                          Rate{1.0f, 0.0100015f}}) {
        libFXBitcrusher b = make(1.0f, r.rate, 1.0f, 44100.0f);
        EXPECT_NEAR(b.getStep(), r.step, 0.00005f) << r.rate;
    }
    EXPECT_NEAR(libFXBitcrusher().getStep(), 0.0100015f, 1e-6f);  // default rate 1 Hz
}

// With two levels a sample is doubled, cut to a whole number and halved: 0.99 becomes 1.98, then
// 1, then 0.5. Cutting toward zero gives -0.7 the result -0.5 and keeps both signs symmetric.
TEST(Bitcrusher, TwoLevelsRoundTowardZero) {
    libFXBitcrusher c = make(0.0f, 44100.0f, 1.0f, 44100.0f);
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.0f, 0.0f},  {0.49f, 0.0f},  {-0.49f, 0.0f}, {0.5f, 0.5f},
                          {0.99f, 0.5f}, {-0.7f, -0.5f}, {-0.5f, -0.5f}};
    std::vector<float> in;
    for (const Case& k : cases) in.push_back(k.in);
    Block b(in);
    b.run(c);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(b.outL[i], cases[i].out) << cases[i].in;
        EXPECT_EQ(b.outR[i], -cases[i].out) << cases[i].in;
    }
}

TEST(Bitcrusher, HoldFollowsTheReferenceRate) {
    const std::vector<float> ramp = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    {
        libFXBitcrusher c = make(1.0f, 44100.0f, 1.0f, 44100.0f);
        Block b(ramp);
        b.run(c);
        // The output equals the ramp exactly, although 0.1 is no multiple of 1/16002, so the top
        // bits setting does not quantise at all.
        EXPECT_EQ(b.outL, ramp);
    }
    {
        // At twice the reference rate every second sample is held.
        libFXBitcrusher c = make(1.0f, 44100.0f, 1.0f, 88200.0f);
        Block b(ramp);
        b.run(c);
        // The step is 0.5 here, so a new sample is taken on every second frame. The first output
        // is the initial held value, 0.
        const std::vector<float> want = {0.0f, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f};
        EXPECT_EQ(b.outL, want);
    }
    {
        // Defaults: about 100 samples per held value, unquantised.
        libFXBitcrusher c;
        c.setSampleRate(44100.0f);
        std::vector<float> in(1000);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.001f * static_cast<float>(i) + 0.0001f;
        Block b(in);
        b.run(c);
        std::vector<size_t> refreshes;
        // Every input differs from the one before it, so any change in the output marks a refresh.
        for (size_t i = 1; i < in.size(); ++i)
            if (b.outL[i] != b.outL[i - 1]) refreshes.push_back(i);
        ASSERT_GE(refreshes.size(), 9u);
        // With a step of 0.0100015 the hundredth frame brings the sum to 1.00015, so the first
        // refresh is at index 99.
        EXPECT_EQ(refreshes[0], 99u);
        for (size_t k = 0; k < refreshes.size(); ++k) {
            EXPECT_EQ(b.outL[refreshes[k]], in[refreshes[k]]) << k;  // held exactly, not quantised
            if (k) {
                EXPECT_NEAR(double(refreshes[k] - refreshes[k - 1]), 100.0, 1.0) << k;
            }
        }
    }
}

TEST(Bitcrusher, MixZeroAndBypassPassTheInput) {
    const std::vector<float> in = {0.31f, -0.77f, 0.93f, 0.05f};
    // The coarsest bits setting and a low rate would alter the signal clearly, so an unchanged
    // output shows that a mix of 0 passes only the input.
    libFXBitcrusher c = make(0.0f, 5000.0f, 0.0f, 44100.0f);
    Block b(in);
    b.run(c);
    EXPECT_EQ(b.outL, in);

    // Hold 0.3 (refreshed near frame 99 at the default rate), then bypass: the
    // output is the input and the held sample survives.
    libFXBitcrusher d;
    d.setSampleRate(44100.0f);
    Block hold(std::vector<float>(150, 0.3f));
    hold.run(d);
    EXPECT_EQ(hold.outL[149], 0.3f);
    d.setBypass(true);
    Block bypassed(std::vector<float>(20, 0.9f));
    bypassed.run(d);
    EXPECT_EQ(bypassed.outL, bypassed.l);
    EXPECT_EQ(bypassed.outR, bypassed.r);
    d.setBypass(false);
    // One frame is too short for the next refresh, so it shows the value held from before the
    // bypass. After the reset the same frame gives 0.
    Block after(std::vector<float>(1, 0.9f));
    after.run(d);
    EXPECT_EQ(after.outL[0], 0.3f);
    d.reset();
    after.run(d);
    EXPECT_EQ(after.outL[0], 0.0f);
}

TEST(Bitcrusher, ProcessesInPlace) {
    libFXBitcrusher c = make(0.0f, 44100.0f, 1.0f, 44100.0f);
    std::vector<float> l = {0.7f, -0.2f, 0.6f}, r = {-0.9f, 0.55f, 0.1f};
    // Input and output share their buffers, so each frame must be read before it is written. 0.55
    // doubles to 1.1 and gives 0.5, while 0.1 and -0.2 fall to zero.
    StereoBuffers io{l.data(), r.data()};
    c.process(io, io, 3);
    EXPECT_EQ(l, (std::vector<float>{0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(r, (std::vector<float>{-0.5f, 0.5f, 0.0f}));
    c.process(io, io, 0);  // nothing to do
    EXPECT_EQ(l[0], 0.5f);
}
}  // namespace
