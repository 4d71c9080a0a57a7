// The shaper DSP: detector sizes per rate, the window maximum's counter rule,
// the attack gain on a sharp onset, the trigger thresholds and spacing, the
// one-band and two-band paths, disabled bands, bypass and long blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "punchband_fixture.h"

namespace punchband_test {
namespace {

using T = TransientDetector;

// Appends each metersWritten call to the traces, so trace[c][i] belongs to input frame i only if
// the sink was installed before that input's first frame. pieces keeps the call sizes, from which
// a test can tell how a block was split.
struct Recorder : libFXPunchband::MeterSink {
    std::vector<float> trace[libFXPunchband::kMeterChannels];
    std::vector<int> pieces;
    void metersWritten(float* const* channels, int frames) override {
        pieces.push_back(frames);
        for (int c = 0; c < libFXPunchband::kMeterChannels; ++c)
            trace[c].insert(trace[c].end(), channels[c], channels[c] + frames);
    }
};

// The expected counts are times cut down to whole frames. At 44100 the windows are 10 ms and 20 ms
// (441, 882), the retrigger interval is 75 ms (3307.5, so 3307), the tick 1 ms (44.1, so 44) and
// the attack hold 5 ms (220.5, so 220).
TEST(PunchbandDetector, SizesFollowTheRate) {
    struct Case {
        float rate;
        int window1, window2, retrigger, tick;
    };
    for (const Case& c : {Case{44100.0f, 441, 882, 3307, 44}, Case{48000.0f, 480, 960, 3600, 48},
                          Case{96000.0f, 960, 1920, 7200, 96}}) {
        auto dsp = makeDsp(c.rate);
        for (int b = 0; b < 2; ++b) {
            const T& d = dsp->detector(b);
            EXPECT_EQ(d.window1.length, c.window1) << c.rate;
            EXPECT_EQ(d.window2.length, c.window2) << c.rate;
            EXPECT_EQ(d.retriggerInterval, c.retrigger) << c.rate;
            EXPECT_EQ(d.followers[T::kAttackEnvelope].holdLength, int(0.005 * c.rate)) << c.rate;
        }
        EXPECT_EQ(dsp->tickLength(), c.tick);
        // The coefficient scales inversely with the rate: 0.05 at 44100, and 0.05 x 44100 / 96000
        // = 0.02297 at 96000.
        EXPECT_FLOAT_EQ(dsp->glideCoefficient(), float(0.05 * 44100.0 / c.rate));
    }
}

TEST(PunchbandDetector, AbsurdRatesKeepTheRateInUse) {
    auto dsp = makeDsp(48000.0f);
    // 0.5 is positive and finite, so a check for sign and finiteness alone would let it through.
    // The window below must still be 480 frames, 10 ms at the 48000 set first.
    for (float bad : {0.0f, -44100.0f, std::nanf(""), INFINITY, 0.5f}) dsp->setSampleRate(bad);
    qor_test::settleBlock(*dsp);
    EXPECT_EQ(dsp->detector(0).window1.length, 480);
    EXPECT_EQ(dsp->getSampleRate(), 48000.0f);
}

// A window over storage of its own.
struct Window {
    // The vectors own the memory and w gets raw pointers into it. They must keep their size after
    // useRing, and a copied Window would still point at the storage of the one it came from.
    std::vector<float> ring;
    std::vector<int> order;
    WindowMaximum w{10.0f};
    explicit Window(int length) : ring(size_t(length), 0.0f), order(size_t(length)) {
        w.useRing({ring.data(), order.data(), length});
        w.clear();
    }
};

// Counting the spike as push 1, the rescans fall on pushes 2, 4, 6 and so on. With length 5 the
// spike is overwritten at push 6, a rescan, so it shows for 5 pushes. With length 6 it is
// overwritten at push 7 and noticed at push 8, so it shows for 7.
TEST(PunchbandDetector, WindowMaximumHoldsASpikeAsTheCounterRuleSays) {
    // After a new maximum the ring is rescanned every second push, so a spike
    // leaves an odd window as it is overwritten and an even one a push later.
    for (int length : {441, 882, 5, 6, 1}) {
        Window window(length);
        WindowMaximum& w = window.w;
        for (int i = 0; i < 10; ++i) w.push(0.1f);
        int held = 0;
        EXPECT_EQ(w.push(1.0f), 1.0f);
        // The push that ends the loop has already returned 0.2 and is not counted, hence held + 1
        // with the spike itself. The bound of 3 * length ends the loop if the maximum never lets
        // go.
        for (int i = 0; i < 3 * length && w.push(0.2f) == 1.0f; ++i) ++held;
        EXPECT_EQ(held + 1, length % 2 ? length : length + 1) << length;
        EXPECT_EQ(w.push(0.2f), 0.2f);
    }
}

// The counter rule over a ring scanned whole at every rescan.
struct ScanningWindow {
    // This is the plain reference for WindowMaximum. Between rescans maximum can only rise, so it
    // may exceed everything still in the ring until the counter forces a scan.
    std::vector<float> ring;
    int threshold, counter = 0, at = 0;
    float maximum = 0.0f;
    ScanningWindow(std::vector<float> r, int t, int writeIndex, float m, int c)
        : ring(std::move(r)), threshold(t), counter(c), at(writeIndex), maximum(m) {}
    float push(float x) {
        ring[size_t(at)] = x;
        at = (at + 1) % int(ring.size());
        // The comparison is strict, so a value equal to the maximum does not restart the counter.
        // After a rescan a threshold of 3 lets c run 0, 1, 2, 3 and scans again at 4, on the fifth
        // push.
        const int c = x > maximum ? 0 : counter;
        maximum = std::max(maximum, x);
        counter = c + 1;
        if (c > threshold) {
            maximum = *std::max_element(ring.begin(), ring.end());
            counter = 0;
        }
        return maximum;
    }
};

// Runs WindowMaximum and ScanningWindow side by side on the same input and demands equal results
// after each push, so a change to the faster one must keep the held, outdated maxima too, not just
// the true ones.
TEST(PunchbandDetector, WindowMaximumGivesWhatAFullScanGives) {
    // Falling runs (the maximum leaves at every push), rising runs, plateaus of
    // equal values and noise; rings taken up part-filled, as a rate change does.
    // Rings of one value too, which keep only their newest slot, and fresh
    // zeroed ones. After each clear the window starts again as a zeroed ring.
    struct Case {
        int length, threshold, writeIndex;
        bool constant = false, zeroed = false;
    };
    // The fields are length, threshold, writeIndex, constant, zeroed. In {100, 150, 0} the
    // threshold exceeds the ring length, so a maximum can be held well after its slot was
    // overwritten.
    for (const Case c : {Case{1, 0, 0}, Case{2, 0, 1}, Case{7, 0, 3}, Case{64, 0, 17}, Case{441, 0, 440},
                         Case{33, 3, 5}, Case{100, 150, 0}, Case{7, 0, 3, true}, Case{64, 2, 0, true},
                         Case{441, 0, 440, true}, Case{5, 0, 2, false, true}, Case{480, 0, 0, false, true}}) {
        std::vector<float> start(size_t(c.length));
        uint32_t seed = 7u + uint32_t(c.length);
        // The seed depends only on the length, so a failing case repeats exactly. The shift drops
        // the lowest bits, which repeat soonest in a generator of this kind.
        auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        if (!c.zeroed)
            for (float& v : start) v = c.constant ? 0.375f : float(next() % 1000) / 1000.0f;
        std::vector<float> ring = start;
        std::vector<int> order(size_t(c.length));
        WindowMaximum w(10.0f);
        w.rescanThreshold = c.threshold;
        w.writeIndex = c.writeIndex;
        // The start values stay below 1, so 2.0 is in no slot and has to survive until the first
        // rescan. A ring declared zeroed gets 0.0, in keeping with its contents.
        w.maximum = c.zeroed ? 0.0f : 2.0f;  // a stale maximum from before the ring changed
        w.useRing({ring.data(), order.data(), c.length, c.zeroed});
        ScanningWindow scan(start, c.threshold, c.writeIndex, w.maximum, 0);
        for (int round = 0; round < 3; ++round) {
            // The input changes shape every 300 pushes. 6000 pushes go through the four shapes
            // five times; 700 reach only the first three, but still wrap the longest ring, 480.
            for (int i = 0; i < (round == 0 ? 6000 : 700); ++i) {
                float x;
                switch ((i / 300) % 4) {
                case 0: x = 1.0f - float(i % 300) / 300.0f; break;
                case 1: x = float(i % 300) / 300.0f; break;
                case 2: x = float(next() % 4) * 0.25f; break;
                default: x = float(next() % 100000) / 100000.0f; break;
                }
                ASSERT_EQ(w.push(x), scan.push(x)) << c.length << " round " << round << " push " << i;
                // push may return a held value, while largest has to give the true maximum of the
                // ring at each step, even between rescans.
                ASSERT_EQ(w.largest(), *std::max_element(scan.ring.begin(), scan.ring.end())) << i;
            }
            w.clear();
            EXPECT_EQ(w.largest(), 0.0f);
            EXPECT_TRUE(std::all_of(ring.begin(), ring.end(), [](float v) { return v == 0.0f; })) << round;
            // The model restarts with slot 0, maximum 0 and counter 0 but keeps the case's
            // threshold, so clear must leave rescanThreshold alone.
            scan = ScanningWindow(std::vector<float>(size_t(c.length)), c.threshold, 0, 0.0f, 0);
        }
    }
}

// One band with only band 1 shaping: sensitivity 1, attack boost a, sustain 0.
std::unique_ptr<libFXPunchband> attackShaper(float boost) {
    // settle comes after both parameters are set, so the callers measure with the two changes
    // already covered by it.
    auto dsp = makeDsp();
    dsp->setParameter(kB1Sense, 1.0f);
    dsp->setParameter(kB1AttackBoost, boost);
    settle(*dsp);
    return dsp;
}

// Full boost is 10^0.6 = 3.981 and full cut 10^-0.6 = 0.2512, about 12 dB either way. The input is
// silent up to kOnset, so the ratio y / x is formed only from there on.
TEST(PunchbandDetector, AttackBoostHoldsItsGainFor5MsThenReleases) {
    constexpr size_t kOnset = 4000, kHold = 220, kRelease = 3969;  // 5 ms and 90 ms at 44.1 kHz
    for (const auto& [boost, gain] : {std::pair{1.0f, 3.981f}, std::pair{-1.0f, 0.2512f}}) {
        auto dsp = attackShaper(boost);
        const Stereo x = step(kOnset + kHold + kRelease + 10, kOnset, 0.5f);
        const Stereo y = qor_test::runBlocks(*dsp, x, 512);
        for (size_t i = 0; i < kOnset; ++i) ASSERT_EQ(y.l[i], 0.0f) << i;
        for (size_t i = kOnset; i < kOnset + kHold; ++i) {
            ASSERT_NEAR(y.l[i] / x.l[i], gain, 5e-4) << i;
            ASSERT_EQ(y.r[i], y.l[i]);
        }
        // The 90 ms release: 1% of the envelope left, the gain 10^(0.6 x 0.01 x boost).
        const float after = y.l[kOnset + kHold + kRelease - 1] / 0.5f;
        EXPECT_NEAR(after, std::pow(10.0f, 0.006f * boost), 2e-3) << boost;
        // Starting at + 1 keeps both compared samples inside the release. Boosted output has to
        // fall towards 0.5 and cut output rise towards it, strictly, with no flat step.
        for (size_t i = kOnset + kHold + 1; i < kOnset + kHold + kRelease; ++i)
            ASSERT_TRUE(boost > 0 ? y.l[i] < y.l[i - 1] : y.l[i] > y.l[i - 1]) << i;
    }
}

// Sharp bursts every `period` frames, decaying in between.
Stereo bursts(size_t n, size_t period) {
    // The sign flips on each sample, so the burst has no slow component. With period 1000 a burst
    // starts at 0.8 and has decayed to about 0.005 when the next one begins. period must not be
    // zero.
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        const float env = std::exp(-float(i % period) / 200.0f);
        s.l[i] = s.r[i] = 0.8f * env * (i % 2 ? 1.0f : -1.0f);
    }
    return s;
}

TEST(PunchbandDetector, TriggersFollowSensitivityAndSpacing) {
    for (float sense : {0.0f, 0.5f, 1.0f}) {
        auto dsp = attackShaper(1.0f);
        dsp->setParameter(kB1Sense, sense);
        settle(*dsp);
        Recorder rec;
        dsp->setMeterSink(&rec);
        const Stereo x = bursts(44100, 1000);
        std::vector<size_t> triggers;
        // Frames go through one at a time because sinceTrigger can only be read between process
        // calls; it is 0 right after the frame that fired. The index i also matches the recorder's
        // trace, as the sink was set after settling.
        for (size_t i = 0; i < x.size(); ++i) {
            const StereoBuffers in{const_cast<float*>(&x.l[i]), const_cast<float*>(&x.r[i])};
            float l, r;
            StereoBuffers out{&l, &r};
            dsp->process(in, out, 1);
            if (dsp->detector(0).sinceTrigger == 0) triggers.push_back(i);
        }
        // Sensitivity 0.5 gives a threshold of 0.675 and 1 gives 0.35. At 0 it is 1.0, which the
        // transient trace is expected never to pass, so that case ends early.
        const float threshold = 1.0f - 0.65f * sense;
        if (sense == 0.0f) {
            EXPECT_TRUE(triggers.empty());
            EXPECT_EQ(*std::max_element(rec.trace[T::kAttack].begin(), rec.trace[T::kAttack].end()), 0.0f);
            continue;
        }
        ASSERT_FALSE(triggers.empty()) << sense;
        for (size_t k = 0; k < triggers.size(); ++k) {
            EXPECT_GT(rec.trace[T::kTransient][triggers[k]], threshold) << sense;
            if (k > 0) {
                // Onsets come every 1000 frames, so those 1000, 2000 and 3000 after a trigger lie
                // within the interval and the one at 4000 is the first beyond it.
                EXPECT_GT(triggers[k] - triggers[k - 1], 3307u) << sense;
            }
        }
        // Every frame above the threshold once the interval has passed fires.
        size_t last = 0;
        bool fired = false;
        for (size_t i = 0, k = 0; i < x.size(); ++i) {
            const bool isTrigger = k < triggers.size() && triggers[k] == i;
            if (isTrigger) ++k;
            // Until something has fired, last means nothing, and comparing with it would excuse
            // the first 3307 frames. due must also be worked out before last is updated, or a
            // trigger frame would be measured against itself.
            const bool due = !fired || i - last > 3307;
            if (rec.trace[T::kTransient][i] > threshold && due) {
                ASSERT_TRUE(isTrigger) << sense << " " << i;
            }
            if (isTrigger) last = i, fired = true;
        }
    }
}

TEST(PunchbandDsp, NewInstanceIsOneBandAndExactAtZeroBoosts) {
    auto dsp = makeDsp();
    EXPECT_EQ(dsp->bandCount(), 1);
    Recorder rec;
    dsp->setMeterSink(&rec);
    const Stereo x = qor_test::stereoNoise(20000, 0.9f, 3);
    const Stereo y = qor_test::runBlocks(*dsp, x, 300);
    // memcmp asks for identical bits, so even a zero that changed its sign would fail. Zero boosts
    // must therefore leave the samples alone, not just multiply them closely.
    EXPECT_EQ(std::memcmp(x.l.data(), y.l.data(), x.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(x.r.data(), y.r.data(), x.size() * sizeof(float)), 0);
    for (int c = T::kTraceCount; c < 2 * T::kTraceCount; ++c)
        EXPECT_EQ(*std::max_element(rec.trace[c].begin(), rec.trace[c].end()), 0.0f) << c;
    // Band 1 is metered.
    EXPECT_EQ(rec.trace[T::kLeft], x.l);
}

// An all-pass keeps the level and shifts the phase. The level check alone would also pass for a
// plain copy, so the samples must differ as well. Both are taken after 44100 frames, one second,
// when the filters have settled.
TEST(PunchbandDsp, TwoBandsAtZeroBoostsAreTheAllPass) {
    constexpr double kRate = 44100.0;
    auto dsp = makeDsp();
    dsp->setParameter(kSplitFreq, 1000.0f);
    settle(*dsp);
    EXPECT_EQ(dsp->bandCount(), 2);
    EXPECT_EQ(dsp->currentSplit(), 1000.0f);
    for (double hz : {50.0, 400.0, 1000.0, 2500.0, 12000.0}) {
        dsp->reset();
        const Stereo x = sine(88200, hz, kRate, 0.5f);
        const Stereo y = qor_test::runBlocks(*dsp, x, 512);
        EXPECT_NEAR(amplitudeAt(y.l, 44100, hz, kRate) / amplitudeAt(x.l, 44100, hz, kRate), 1.0, 1e-4) << hz;
        float differs = 0.0f;
        for (size_t i = 44100; i < x.size(); ++i) differs = std::max(differs, std::fabs(y.l[i] - x.l[i]));
        EXPECT_GT(differs, 0.01f) << hz;
    }
}

TEST(PunchbandDsp, DisabledBandPassesAndLeavesItsMeters) {
    auto dsp = makeDsp();
    // Both boosts are at their extremes, so any shaping that still took place would show in the
    // exact comparison with the input.
    dsp->setParameter(kB1Enabled, 0.0f);
    dsp->setParameter(kB1AttackBoost, 1.0f);
    dsp->setParameter(kB1SusBoost, -1.0f);
    settle(*dsp);
    Recorder rec;
    dsp->setMeterSink(&rec);
    const Stereo x = bursts(20000, 3000);
    const Stereo y = qor_test::runBlocks(*dsp, x, 512);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
    for (int c = 0; c < T::kTraceCount; ++c)
        EXPECT_EQ(*std::max_element(rec.trace[c].begin(), rec.trace[c].end()), 0.0f) << c;
}

TEST(PunchbandDsp, BypassCopiesAndAdvancesNoFollower) {
    auto dsp = attackShaper(1.0f);
    const Stereo warm = bursts(5000, 1000);
    // The warm-up moves the followers off their rest state, where standing still and advancing
    // could look the same. The second signal has another burst spacing, so running them on would
    // change their outputs.
    qor_test::runBlocks(*dsp, warm, 512);
    std::vector<float> before;
    for (const PeakHoldFollower& f : dsp->detector(0).followers) before.push_back(f.output);
    dsp->setBypass(true);
    const Stereo x = bursts(5000, 700);
    const Stereo y = qor_test::runBlocks(*dsp, x, 512);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
    std::vector<float> after;
    for (const PeakHoldFollower& f : dsp->detector(0).followers) after.push_back(f.output);
    EXPECT_EQ(after, before);
}

// One instance gets all 5000 frames at once, the other one frame per call, and the outputs must
// match exactly. No settle follows the parameters, so the way each takes them up is compared too.
TEST(PunchbandDsp, LongBlocksRunInPiecesOfTheMeterBuffer) {
    auto pieces = makeDsp(48000.0f, 64);
    auto single = makeDsp(48000.0f, 64);
    for (libFXPunchband* d : {pieces.get(), single.get()}) {
        d->setParameter(kSplitFreq, 700.0f);
        d->setParameter(kB1AttackBoost, 0.8f);
        d->setParameter(kB2SusBoost, -0.6f);
    }
    Recorder rec;
    pieces->setMeterSink(&rec);
    const Stereo x = bursts(5000, 900);
    const Stereo a = qor_test::runBlocks(*pieces, x, 5000);
    const Stereo b = qor_test::runBlocks(*single, x, 1);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(pieces->meterFrames(), 72);
    // Full pieces hold 72 frames: 69 of them make 4968 and leave 32 of the 5000. The sum below
    // shows that no frame is metered twice or dropped.
    EXPECT_EQ(*std::max_element(rec.pieces.begin(), rec.pieces.end()), 72);
    int total = 0;
    for (int n : rec.pieces) total += n;
    EXPECT_EQ(total, 5000);
}

// Every block writes the meters again; a reset and a change of band count
// clear them, each time they come.
TEST(PunchbandDsp, ResetsAndBandChangesClearTheMeters) {
    auto dsp = attackShaper(1.0f);
    dsp->setParameter(kB2AttackBoost, 1.0f);
    auto largest = [&dsp] {
        float m = 0.0f;
        for (int c = 0; c < libFXPunchband::kMeterChannels; ++c)
            for (int i = 0; i < dsp->meterFrames(); ++i) m = std::max(m, std::fabs(dsp->meterChannels()[c][i]));
        return m;
    };
    struct Case {
        const char* what;
        void (*change)(libFXPunchband&);
    };
    const Case cases[] = {
        {"reset", [](libFXPunchband& d) { d.reset(); }},
        {"two bands", [](libFXPunchband& d) { d.setParameter(kSplitFreq, 1000.0f); }},
        {"one band", [](libFXPunchband& d) { d.setParameter(kSplitFreq, kOneBandSplit); }},
    };
    EXPECT_EQ(largest(), 0.0f);
    const Stereo x = bursts(2000, 700);
    // The last case returns to one band, where the first began, so in the second round each band
    // change is again a real change.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            qor_test::runBlocks(*dsp, x, 512);
            // Without a non-zero meter here, the zero expected after the change would prove
            // nothing.
            ASSERT_GT(largest(), 0.0f) << c.what << " " << round;
            c.change(*dsp);
            qor_test::settleBlock(*dsp);
            EXPECT_EQ(largest(), 0.0f) << c.what << " " << round;
        }
}

TEST(PunchbandDsp, NonFiniteInputReadsAsZero) {
    auto dsp = makeDsp();
    dsp->setParameter(kSplitFreq, 900.0f);
    dsp->setParameter(kB2AttackBoost, 1.0f);
    settle(*dsp);
    Stereo x = bursts(4000, 500);
    // The two bad samples hit different channels and different blocks (0 and 7 of 256 frames).
    // Filters and followers carry state forward, so a single NaN let in could spoil what follows;
    // hence the check runs to the end.
    x.l[100] = std::nanf("");
    x.r[2000] = INFINITY;
    const Stereo y = qor_test::runBlocks(*dsp, x, 256);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
}

}  // namespace
}  // namespace punchband_test
