// The pitch-shift engine at 44.1 kHz unless said otherwise: the untransposed
// settling, the dry path across the write-index wrap, octave shifts, the
// window glide, the anti-alias filters, feedback and the window sources.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/tonelift/CToneliftTransposer.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using Tonelift::CToneliftTransposer;
using Tonelift::StereoSample;

// Set up as the processor sets it up, then reset so that the 25 ms window holds at once.
std::unique_ptr<CToneliftTransposer> engine(double semitones, bool antiAlias) {
    auto e = std::make_unique<CToneliftTransposer>();
    e->setSampleRate(44100.0);
    e->setMix(100.0);
    e->setWindowMode(CToneliftTransposer::kFixedWindow);
    e->setGrainSize(25.0);
    e->setSemitones(semitones);
    e->setCents(0.0);
    e->setPolarity(false);
    e->setFormantStage(false);
    e->setAntiAlias(antiAlias);
    e->reset();
    return e;
}

std::vector<double> runLeft(CToneliftTransposer& e, const std::vector<float>& x) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = e.processSample(x[i], x[i]).left;
    return y;
}

TEST(ToneliftTransposer, UntransposedSettlesIntoTheInputDelayedByHalfAWindow) {
    auto e = engine(7.0, false);
    const Stereo x = noise(20000, 0.5f);
    for (size_t i = 0; i < 3000; ++i) e->processSample(x.l[i], x.r[i]);
    ASSERT_NE(e->delayA, double(e->windowSamples)) << "the taps are moving";
    e->setSemitones(0.0);
    EXPECT_EQ(e->setCents(0.0), 0.0);
    const int W = e->windowSamples, H = e->halfWindow;
    ASSERT_EQ(W, 1102);
    size_t i = 3000;
    for (; i < 3000 + size_t(5 * W); ++i) e->processSample(x.l[i], x.r[i]);
    EXPECT_EQ(e->delayA, double(W));
    double worst = 0.0;
    for (; i < x.size(); ++i) {
        const StereoSample o = e->processSample(x.l[i], x.r[i]);
        worst = std::max({worst, std::fabs(o.left - x.l[i - size_t(H)]), std::fabs(o.right - x.r[i - size_t(H)])});
    }
    EXPECT_LE(worst, 1e-12);
}

TEST(ToneliftTransposer, MixZeroIsTheInputDelayedByHalfAWindowAcrossTheWrap) {
    auto e = engine(5.0, true);
    e->setMix(0.0);
    e->setFeedback(50.0);
    const Stereo x = noise(300000, 0.5f, 99);
    const size_t H = size_t(e->halfWindow);
    size_t mismatches = 0;
    bool wrapped = false;
    for (size_t i = 0; i < x.size(); ++i) {
        wrapped = wrapped || e->writePos == e->bufferLength - 1;
        const StereoSample o = e->processSample(x.l[i], x.r[i]);
        const double l = i >= H ? x.l[i - H] : 0.0, r = i >= H ? x.r[i - H] : 0.0;
        if (o.left != l || o.right != r) ++mismatches;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(mismatches, 0u);
}

// At 25 ms the two taps, 551 samples apart, meet a 440 Hz tone almost in
// antiphase and the carrier cancels into sidebands 40 Hz away; 1103 samples
// apart they meet it in phase.
TEST(ToneliftTransposer, OctavesMoveASineAndLeaveNoClicks) {
    struct Case {
        double semitones, expected;
    };
    for (const Case c : {Case{12.0, 880.0}, Case{-12.0, 220.0}}) {
        auto e = engine(c.semitones, true);
        e->setGrainSize(50.0);
        e->reset();
        const Stereo x = sine(44100, 440.0, 44100.0, 0.5f);
        std::vector<float> y(x.size());
        double largestStep = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            y[i] = float(e->processSample(x.l[i], x.r[i]).left);
            if (i > 3000) largestStep = std::max(largestStep, std::fabs(double(y[i]) - y[i - 1]));
        }
        EXPECT_NEAR(strongest(y, 22050, 44100.0, 100.0, 2000.0, 5.0), c.expected, 5.0) << c.semitones;
        // A tap jumping while it is heard would step by up to the full amplitude.
        EXPECT_LT(largestStep, 0.12) << c.semitones;
    }
}

// A tap closer than one sample reads the slot about to be written, at a gain
// below 1e-5.
TEST(ToneliftTransposer, TheTapsCrossfadeToConstantGainAtEveryRatio) {
    for (const double semitones : {12.0, -12.0, 3.3, 24.0}) {
        auto e = engine(semitones, false);
        double worst = 0.0;
        for (int i = 0; i < 6000; ++i) {
            const StereoSample o = e->processSample(0.5, -0.25);
            if (i > 2 * e->windowSamples) worst = std::max({worst, std::fabs(o.left - 0.5), std::fabs(o.right + 0.25)});
        }
        EXPECT_LT(worst, 1e-5) << semitones;
    }
}

TEST(ToneliftTransposer, GrainSizeGlidesToWithinHalfAMillisecondAndStops) {
    auto e = engine(0.0, true);
    e->setGrainSize(200.0);
    EXPECT_EQ(e->targetWindowMs, 200.0);
    double previous = e->windowMs;
    int steps = 0;
    for (int i = 0; i < 40000; ++i) {
        e->processSample(0.0, 0.0);
        ASSERT_GE(e->windowMs, previous);
        if (e->windowMs != previous) ++steps;
        previous = e->windowMs;
        ASSERT_EQ(e->windowSamples, 2 * e->halfWindow);
        ASSERT_EQ(e->halfWindow, (int(0.001 * e->windowMs * 44100.0) + 1) / 2);
    }
    EXPECT_LT(steps, 40000 - 1000) << "still gliding";
    EXPECT_GE(e->windowMs, 199.5);
    EXPECT_LE(e->windowMs, 200.0);
    EXPECT_LE(e->windowSamples, 8820);
}

TEST(ToneliftTransposer, TheWindowStaysCountedAt44kWhateverTheHostRate) {
    for (const double rate : {96000.0, 22050.0}) {
        auto e = engine(0.0, true);
        e->setSampleRate(rate);
        e->setGrainSize(25.0);
        e->reset();
        EXPECT_EQ(e->windowSamples, 1102) << rate;
        EXPECT_EQ(e->halfWindow, 551) << rate;
        EXPECT_EQ(e->sampleRate, 44100.0);
        EXPECT_EQ(e->windowSmoother.settings.rate, rate);
        EXPECT_EQ(e->tracker.rate, rate);
    }
}

TEST(ToneliftTransposer, GrainSizesOutsideTheLinesAreIgnored) {
    auto e = engine(0.0, true);
    for (const double bad : {0.99, 5944.5, -3.0}) {
        e->setGrainSize(bad);
        EXPECT_EQ(e->fixedWindowMs, 25.0) << bad;
        EXPECT_EQ(e->targetWindowMs, 25.0) << bad;
    }
    e->setGrainSize(5943.0);
    EXPECT_EQ(e->targetWindowMs, 5943.0);
}

// RMS of the left output from sample `from` on, for a tone at hz.
double toneOut(CToneliftTransposer& e, double hz, size_t from) {
    const Stereo x = sine(16000, hz, 44100.0, 0.5f);
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double y = e.processSample(x.l[i], x.r[i]).left;
        if (i >= from) sum += y * y;
    }
    return std::sqrt(sum / double(x.size() - from));
}

TEST(ToneliftTransposer, AntiAliasFiltersFollowTheRatio) {
    // Two octaves up, a 10 kHz tone would fold back near 4.1 kHz. The filters
    // are designed while their subdivision glides to a new ratio.
    auto off = engine(0.0, false);
    auto on = engine(0.0, true);
    off->setSemitones(24.0);
    on->setSemitones(24.0);
    const double folded = toneOut(*off, 10000.0, 4000);
    const double filtered = toneOut(*on, 10000.0, 4000);
    EXPECT_GT(folded, 0.1);
    EXPECT_LT(filtered, 1e-3 * folded);
    EXPECT_NEAR(on->filterLeft.subDivision, 4.0, 1e-5);
    EXPECT_NEAR(on->filterRight.subDivision, 4.0, 1e-5);
    // Below the edge at 0.9 x Nyquist / 4 the tone passes.
    auto low = engine(0.0, true);
    low->setSemitones(24.0);
    EXPECT_GT(toneOut(*low, 2000.0, 4000), 0.25);

    // Back to ratio 1: a low-pass just below 0.9 x Nyquist stays.
    on->setSemitones(0.0);
    for (int i = 0; i < 400; ++i) on->processSample(0.0, 0.0);
    EXPECT_NEAR(on->filterLeft.subDivision, 1.0, 1e-5);
    EXPECT_GT(on->filterLeft.subDivision, 1.0);
    EXPECT_NE(on->filterLeft.b0[0], 1.0);
    // Switched on again at a constant ratio: the coefficients stay as they were.
    const double b0 = on->filterLeft.b0[0];
    on->setAntiAlias(true);
    EXPECT_EQ(on->filterLeft.subDivision, on->filterLeft.targetSubDivision);
    for (int i = 0; i < 100; ++i) on->processSample(0.1, 0.1);
    EXPECT_EQ(on->filterLeft.b0[0], b0);
}

TEST(ToneliftTransposer, FeedbackRepeatsEveryHalfWindow) {
    auto e = engine(0.0, false);
    e->setFeedback(90.0);
    const int H = e->halfWindow;
    std::vector<double> y;
    for (int i = 0; i < 4 * H + 10; ++i) y.push_back(e->processSample(i == 5 ? 1.0 : 0.0, 0.0).left);
    for (int i = 0; i < int(y.size()); ++i) {
        const int k = (i - 5) / H;
        const double expected = i > 5 && (i - 5) % H == 0 ? std::pow(0.9, k - 1) : 0.0;
        ASSERT_NEAR(y[size_t(i)], expected, 1e-12) << i;
    }
}

TEST(ToneliftTransposer, WindowSourcesTempoAndTrackedPitch) {
    auto e = engine(0.0, true);
    e->setWindowMode(CToneliftTransposer::kTempoWindow);
    EXPECT_EQ(e->targetWindowMs, 250.0);
    for (int i = 0; i < 100; ++i) e->processSample(0.1, 0.1);
    EXPECT_EQ(e->targetWindowMs, 250.0);

    e->setWindowMode(CToneliftTransposer::kTrackedWindow);
    EXPECT_EQ(e->targetWindowMs, 250.0);
    const std::vector<float> x = sine(44100, 441.0, 44100.0, 0.3f).l;
    runLeft(*e, x);
    // Eight periods of 441 Hz, through the 60 Hz smoother.
    EXPECT_NEAR(e->targetWindowMs, 8000.0 / 441.0, 0.01);

    e->setWindowMode(CToneliftTransposer::kFixedWindow);
    EXPECT_EQ(e->targetWindowMs, 25.0);
}

TEST(ToneliftTransposer, FormantStageWithoutWeightsPassesTheSignal) {
    auto plain = engine(4.0, true);
    auto formant = engine(4.0, true);
    formant->setFormantStage(true);
    for (auto* e : {plain.get(), formant.get()}) e->setFeedback(40.0);
    const Stereo x = noise(5000, 0.5f);
    for (size_t i = 0; i < x.size(); ++i) {
        const StereoSample a = plain->processSample(x.l[i], x.r[i]);
        const StereoSample b = formant->processSample(x.l[i], x.r[i]);
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, b.right) << i;
    }
}

TEST(ToneliftTransposer, ResetClearsTheLinesAndKeepsTheWriteIndex) {
    auto e = engine(3.0, true);
    e->setGrainSize(60.0);
    const Stereo x = noise(3000, 0.5f);
    for (size_t i = 0; i < x.size(); ++i) e->processSample(x.l[i], x.r[i]);
    const int32_t w = e->writePos;
    e->reset();
    EXPECT_EQ(e->writePos, w);
    EXPECT_EQ(e->windowMs, 60.0);
    EXPECT_EQ(e->windowSamples, 2646);
    EXPECT_EQ(e->delayA, 2646.0);
    for (int i = 0; i < 3000; ++i) {
        const StereoSample o = e->processSample(0.0, 0.0);
        ASSERT_LT(std::fabs(o.left) + std::fabs(o.right), 1e-30) << i;
    }
}

// Slots no write has reached read as zeros without being read: a twin told that
// all its (equally clear) slots were written gives the same samples, from a
// fresh start past the ring's length and after a reset in the middle of it.
TEST(ToneliftTransposer, UnwrittenSlotsReadAsTheZerosTheyHold) {
    auto e = engine(-5.0, true);
    auto twin = engine(-5.0, true);
    for (CToneliftTransposer* t : {e.get(), twin.get()}) {
        t->setFeedback(60.0);
        t->setGrainSize(120.0);
    }
    auto claimWritten = [&] {
        twin->linesWritten = true;
        twin->writtenSlots = twin->bufferLength - 1;
    };
    claimWritten();
    const Stereo x = noise(300000, 0.5f, 5);
    size_t mismatches = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i == 280000) {
            EXPECT_EQ(e->writtenSlots, e->bufferLength - 1) << "the ring went round";
            e->reset();
            twin->reset();
            claimWritten();
        }
        const StereoSample a = e->processSample(x.l[i], x.r[i]);
        const StereoSample b = twin->processSample(x.l[i], x.r[i]);
        if (a.left != b.left || a.right != b.right) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(e->writtenSlots, 20000) << "counted again from the reset";
}

// The lines are written from a page boundary; from slot 1 they sound the same.
TEST(ToneliftTransposer, ClearLinesSoundTheSameFromAnyStartingSlot) {
    auto e = engine(7.0, true);
    auto twin = engine(7.0, true);
    ASSERT_EQ(size_t(e->writePos) * sizeof(double) % ZeroPages::pageSize(), 0u);
    twin->writePos = 1;
    for (CToneliftTransposer* t : {e.get(), twin.get()}) t->setFeedback(40.0);
    const Stereo x = noise(270000, 0.5f, 11);
    size_t mismatches = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const StereoSample a = e->processSample(x.l[i], x.r[i]);
        const StereoSample b = twin->processSample(x.l[i], x.r[i]);
        if (a.left != b.left || a.right != b.right) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
}

// Clearing only what was written leaves every line all zeros: a run inside the
// ring, one across its end (slot N - 1 and its mirror in slot 0), one that
// filled the ring.
TEST(ToneliftTransposer, ResetClearingWhatWasWrittenLeavesTheLinesClear) {
    struct Case {
        int32_t start, samples;
    };
    for (const Case c : {Case{512, 2000}, Case{3, 10}, Case{262143, 5}, Case{1, 262150}}) {
        auto e = engine(4.0, true);
        e->setFeedback(50.0);
        e->writePos = c.start;
        const Stereo x = noise(size_t(c.samples), 0.5f, 3);
        for (size_t i = 0; i < x.l.size(); ++i) e->processSample(x.l[i], x.r[i]);
        e->resetClearingWritten();
        EXPECT_FALSE(e->linesWritten);
        size_t dirty = 0;
        for (const double* line : {e->delayLeft, e->delayRight, e->dryLeft, e->dryRight})
            for (int32_t k = 0; k < e->bufferLength; ++k) dirty += line[k] != 0.0;
        EXPECT_EQ(dirty, 0u) << c.start << " + " << c.samples;
    }
}

TEST(ToneliftTransposer, SettersAnswerAndStore) {
    auto e = engine(0.0, true);
    e->setSemitones(12.0);
    EXPECT_DOUBLE_EQ(e->setCents(-100.0), 1.0 - std::pow(2.0, 11.0 / 12.0));
    EXPECT_DOUBLE_EQ(e->filterLeft.targetSubDivision, std::pow(2.0, 11.0 / 12.0));
    EXPECT_DOUBLE_EQ(e->setMix(25.0), 0.75);
    EXPECT_DOUBLE_EQ(e->mix, 0.25);
    e->setFeedback(90.0);
    EXPECT_DOUBLE_EQ(e->feedback, 0.9);
    e->setPolarity(true);
    EXPECT_EQ(e->directionSign, -1.0);
    e->setSemitones(-5.0);
    e->setCents(0.0);
    EXPECT_EQ(e->filterLeft.targetSubDivision, 1.0);
}

}  // namespace
}  // namespace tonelift_test
