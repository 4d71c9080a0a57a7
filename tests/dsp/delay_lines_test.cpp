/*
 * Checks a mono and a stereo delay line, each a ring buffer with separate read and write
 * positions. Short number sequences go in and the exact output is compared, so an error of one
 * sample shows at once. Because the lines keep their contents between calls, many expected values
 * depend on what earlier calls stored. The tests also fix how lengths are rounded, rescaled with
 * the sample rate and held at one sample or more.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/DelayLines.h"

namespace {
using DSP::DELAY::CSimpleMonoDelay;
using DSP::DELAY::CSimpleStereoDelay;

std::vector<float> run(CSimpleMonoDelay& d, const std::vector<float>& in) {
    std::vector<float> out;
    for (float x : in) out.push_back(d.processSample(x));
    return out;
}

TEST(MonoDelay, DelaysByTheSetLength) {
    CSimpleMonoDelay d;
    d.setDelaySamples(3);
    EXPECT_EQ(run(d, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 1, 2}));

    // The block forms agree with the per-sample one.
    CSimpleMonoDelay b;
    b.setDelaySamples(3);
    std::vector<float> block{1, 2, 3, 4, 5, 6, 7};
    b.processBlockInPlace(block.data(), 7);
    EXPECT_EQ(block, (std::vector<float>{0, 0, 0, 1, 2, 3, 4}));
    std::vector<float> in{8, 9}, out(2);
    // The line still holds 5, 6 and 7 from the block before, so 8 and 9 push out 5 and 6. The next
    // call then returns 7 and the first 8.
    b.process(in.data(), out.data(), 2);
    EXPECT_EQ(out, (std::vector<float>{5, 6}));
    b.processInPlace(in.data(), 2);
    EXPECT_EQ(in, (std::vector<float>{7, 8}));
}

TEST(MonoDelay, WriteMovesOnlyTheWritePosition) {
    CSimpleMonoDelay d;
    d.setDelaySamples(3);
    const float w[2] = {7, 8};
    // With a length of 3 the ring has 6 entries, and 7 and 8 go to entries 0 and 1. As only the
    // write position moved, the 1 comes out five calls after it went in, not three.
    d.write(w, 2);
    // Read position still at entry 3; the next write lands at entry 2.
    EXPECT_EQ(run(d, {1, 2, 3, 4, 5, 6}), (std::vector<float>{0, 0, 0, 7, 8, 1}));
}

TEST(MonoDelay, LengthsFromTimeAndRate) {
    CSimpleMonoDelay m;
    m.setDelayMs(2.0f);
    // 2 ms at 44100 Hz is 88.2 samples: the mono line takes 89, while the stereo line cuts to 88.
    EXPECT_EQ(m.getDelaySamples(), 89);
    CSimpleStereoDelay s;
    s.setDelayMs(2.0f);
    EXPECT_EQ(s.getDelaySamples(), 88);

    // Rescaling works on the sample count and truncates: 89 * 48000 / 44100 = 96.87 gives 96.
    // Going back, 96 * 44100 / 48000 = 88.2 gives 88, so a round trip can lose a sample.
    m.setSampleRate(48000.0f);
    EXPECT_EQ(m.getDelaySamples(), 96);
    EXPECT_EQ(m.getDelayMs(), 2);
    m.setSampleRate(44100.0f);
    EXPECT_EQ(m.getDelaySamples(), 88);
    EXPECT_EQ(m.getSampleRate(), 44100.0f);

    s.setSampleRate(96000.0f);
    EXPECT_EQ(s.getDelaySamples(), 191);  // int(88 * 2.1768708)
    EXPECT_EQ(s.getSampleRate(), 96000.0f);
}

TEST(MonoDelay, ShorterLengthKeepsTheBufferAndItsStaleSamples) {
    CSimpleMonoDelay d;
    d.setDelaySamples(10);
    std::vector<float> ramp;
    for (int i = 1; i <= 20; ++i) ramp.push_back(static_cast<float>(i));
    run(d, ramp);  // the ring of 20 holds 1..20
    // The ring shrinks to 8 entries, which still hold 1 to 8. Reading starts at entry 4, so 5 to 8
    // come out before the new zeros.
    d.setDelaySamples(4);
    EXPECT_EQ(run(d, {0, 0, 0, 0, 0, 0}), (std::vector<float>{5, 6, 7, 8, 0, 0}));

    // clear zeroes the whole allocation, also beyond the current ring.
    d.clear();
    d.setDelaySamples(10);
    const std::vector<float> out = run(d, std::vector<float>(10, 1.0f));
    EXPECT_EQ(out, std::vector<float>(10, 0.0f));
}

TEST(MonoDelay, StereoAndHookFormsOfTheSimpleLineDoNothing) {
    CSimpleMonoDelay d;
    d.setDelaySamples(2);
    // The nines mark the outputs, so any write by these calls would show.
    std::vector<float> l{1, 2}, r{3, 4}, ol{9, 9}, orr{9, 9};
    StereoBuffers in{l.data(), r.data()}, out{ol.data(), orr.data()};
    d.processStereo(in, out, 2);
    d.processStereoInPlace(in, 2);
    d.processFrameInPlace(&l[0], &r[0]);
    d.processSampleInPlace(&l[1]);
    EXPECT_EQ(ol, (std::vector<float>{9, 9}));
    EXPECT_EQ(orr, (std::vector<float>{9, 9}));
    EXPECT_EQ(l, (std::vector<float>{1, 2}));
    EXPECT_EQ(r, (std::vector<float>{3, 4}));
    EXPECT_EQ(d.zeroQuery(), 0);
    EXPECT_EQ(run(d, {5, 6, 7}), (std::vector<float>{0, 0, 5}));  // nothing was stored
}

TEST(MonoDelay, LengthsBelowOneAreHeldAtOne) {
    struct Case {
        const char* name;
        void (*set)(CSimpleMonoDelay&);
    } cases[] = {
        {"zero samples", [](CSimpleMonoDelay& d) { d.setDelaySamples(0); }},
        {"negative samples", [](CSimpleMonoDelay& d) { d.setDelaySamples(-7); }},
        {"rate change truncating to 0",
         [](CSimpleMonoDelay& d) {
             // 1 * 22050 / 44100 = 0.5 truncates to 0, which is then raised to 1.
             d.setDelaySamples(1);
             d.setSampleRate(22050.0f);
         }},
        {"negative time", [](CSimpleMonoDelay& d) { d.setDelayMs(-30.0f); }},
    };
    for (const Case& c : cases) {
        CSimpleMonoDelay d;
        c.set(d);
        EXPECT_EQ(d.getDelaySamples(), 1) << c.name;
        EXPECT_EQ(run(d, {1, 2, 3, 4}), (std::vector<float>{0, 1, 2, 3})) << c.name;
    }

    CSimpleStereoDelay s;
    s.setDelayMs(0.01f);  // under one sample
    EXPECT_EQ(s.getDelaySamples(), 1);
    float l = 0.5f, r = -0.5f;
    s.processFrame(&l, &r);
    EXPECT_EQ(l, 0.0f);
    l = r = 0.0f;
    s.processFrame(&l, &r);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, -0.5f);
}

TEST(MonoDelay, RateChangeAfterARateOfZeroKeepsTheLength) {
    CSimpleMonoDelay d;
    d.setDelaySamples(89);
    d.setSampleRate(0.0f);
    // A rate of zero neither scales the length nor is divided by when the time is asked for. The
    // next rate has no usable old rate to scale from, so 89 stays.
    EXPECT_EQ(d.getDelaySamples(), 89);
    EXPECT_EQ(d.getDelayMs(), 0);
    d.setSampleRate(48000.0f);
    EXPECT_EQ(d.getDelaySamples(), 89);
    EXPECT_EQ(d.getSampleRate(), 48000.0f);
}

TEST(MonoDelay, LineWithoutStorageOutputsSilence) {
    // No length has been set, so there is no buffer. Output is zero rather than the input passed
    // through, and write and clear must cope with this too.
    CSimpleMonoDelay d;
    EXPECT_EQ(d.processSample(1.0f), 0.0f);
    std::vector<float> b{1, 2, 3};
    d.processBlockInPlace(b.data(), 3);
    EXPECT_EQ(b, (std::vector<float>{0, 0, 0}));
    d.write(b.data(), 3);
    d.clear();
    d.setSampleRate(48000.0f);  // no length to rescale
    EXPECT_EQ(d.getDelaySamples(), 0);
}

TEST(StereoDelay, ProcessesBothChannelsInPlace) {
    CSimpleStereoDelay s;
    s.setDelaySamples(2);
    std::vector<float> l{1, 2, 3, 4}, r{-1, -2, -3, -4};
    StereoBuffers io{l.data(), r.data()};
    // The same buffers serve as input and output, so each input sample must be taken before its
    // place is overwritten.
    s.process(io, io, 4);
    EXPECT_EQ(l, (std::vector<float>{0, 0, 1, 2}));
    EXPECT_EQ(r, (std::vector<float>{0, 0, -1, -2}));
    // The line still held 3 and 4 on the left. Without the clear they would come out in the next
    // two samples.
    s.clear();
    s.process(io, io, 2);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(l[1], 0.0f);
}

}  // namespace
