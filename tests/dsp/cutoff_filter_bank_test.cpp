/*
 * Tests a stereo filter bank in which each channel runs through a low-pass lane and then a
 * high-pass lane, followed by two resonance peaks shared by both channels. Setters store targets,
 * updateGlide moves the current values one step toward them, process takes one such step per
 * glideStep samples, and reset jumps to the targets and clears the filter state. An optional side
 * signal passes through all-passes that give it the phase of the filtered path. The tests check
 * fixed values, measure responses, or compare output exactly with a second bank, with lanes run
 * alone, or with ReferenceBank, which rebuilds the algorithm from its parts.
 */
#include "dsp/CutoffFilterBank.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/BiquadRecurrence.h"

namespace {

using cplx = std::complex<double>;

// Banks are several megabytes: always on the heap.
std::unique_ptr<CutoffFilterBank> bank() { return std::make_unique<CutoffFilterBank>(); }

// Repeatable test noise: the same n and seed give the same samples, so a test can regenerate a
// signal instead of keeping a copy. The generator relies on unsigned wrap-around, which is well
// defined.
std::vector<float> noise(int n, int seed) {
    std::vector<float> v(n);
    unsigned s = 12345u + static_cast<unsigned>(seed);
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        // The shift leaves a 24-bit value, so the cast to int cannot turn negative. The remainder
        // is 0 to 2000, which becomes -1.0 to 1.0 in steps of 0.001.
        x = static_cast<float>(static_cast<int>(s >> 8) % 2001 - 1000) / 1000.0f;
    }
    return v;
}

// One bin of a Fourier transform, summed directly at w radians per sample. Applied to an impulse
// response it gives the complex gain at that frequency, and w need not fall on a grid of bins.
cplx dft(const std::vector<float>& x, double w) {
    cplx s(0.0);
    for (size_t n = 0; n < x.size(); ++n) s += static_cast<double>(x[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return s;
}

// Glide steps until the current low-pass cutoff is within 1 Hz of the target.
int stepsToSettle(CutoffFilterBank& b, float target) {
    b.setLowpassCutoff(target);
    // The step comes before the check, so the smallest result is 1 even if the cutoff starts on
    // the target. A glide that has not arrived after 1000 steps gives -1, which matches no
    // expected count.
    for (int steps = 1; steps <= 1000; ++steps) {
        b.updateGlide();
        if (std::fabs(b.lowpassCutoff - target) <= 1.0f) return steps;
    }
    return -1;
}

TEST(CutoffFilterBankTest, ConstructionDefaults) {
    const auto b = bank();
    EXPECT_EQ(b->lowpassLeft.type, 0);
    EXPECT_EQ(b->highpassRight.type, 1);
    for (const CutoffTableFilter* lane : {&b->lowpassLeft, &b->lowpassRight, &b->highpassLeft, &b->highpassRight}) {
        EXPECT_EQ(lane->order, 1);
        EXPECT_EQ(lane->maxOrder, 8);
        EXPECT_EQ(lane->sampleRate, 44100.0);
    }
    EXPECT_EQ(b->lowpassLeft.cutoff, 22000.0);
    EXPECT_EQ(b->highpassLeft.cutoff, 20.0);
    EXPECT_EQ(b->lowpassResonance.type, RbjBiquad::PEAKING);
    EXPECT_TRUE(b->highpassResonance.useBandwidth);
    EXPECT_EQ(b->lowpassResonance.frequency, 22050.0f);
    EXPECT_EQ(b->highpassResonance.frequency, 20.0f);
    EXPECT_EQ(b->lowpassResonance.q, 1.02f);
    EXPECT_EQ(b->lowpassResonance.gainDb, 0.0f);
    // At 44100 Hz a glide step lasts about a millisecond: 44100 / 1000 = 44.1, cut to 44 samples.
    // The 48000 Hz test below gets 48.
    EXPECT_EQ(b->glideStep, 44);
    EXPECT_EQ(b->lowpassSlope, 12);
    EXPECT_EQ(b->highpassSlope, 12);
}

TEST(CutoffFilterBankTest, GlideStepsPerSlope) {
    struct Case {
        int choice;
        float from;
        float to;
        int steps;
    };
    // Counts at 44100 Hz, where a step is 44 samples: 15 steps are 660 samples, about 15 ms, and
    // 161 steps about 161 ms. Choices 3 and 4 glide far more slowly than 1 and 2, and going up
    // takes longer than going down over the same range.
    const Case cases[] = {
        {1, 22050, 100, 15}, {2, 22050, 100, 15}, {3, 22050, 100, 161}, {4, 22050, 100, 161},
        {1, 100, 22050, 16}, {2, 100, 22050, 16}, {3, 100, 22050, 207}, {4, 100, 22050, 207},
    };
    for (const Case& k : cases) {
        auto b = bank();
        b->setLowpassSlope(k.choice);
        b->setLowpassCutoff(k.from);
        // The setter only stores a target. Without this reset the current cutoff would still be
        // the constructed one, and the count would not start at k.from.
        b->reset();
        ASSERT_EQ(b->lowpassCutoff, k.from);
        EXPECT_EQ(stepsToSettle(*b, k.to), k.steps) << "choice " << k.choice << " from " << k.from;
    }
}

TEST(CutoffFilterBankTest, NonPositiveTargetHoldsJustAboveZero) {
    struct Case {
        int choice;
        float target;
        float held;
        double lanes;  // floored, at least 10 Hz
    };
    // The cutoff settles at a small positive value, never at the target itself. For choices 1 and
    // 2 that is 20 / 8.05 = 2.4845 Hz, which floors to 2 and is raised to 10 for the lanes. For
    // choices 3 and 4, 19.2215 floors to 19 and needs no raising.
    for (const Case k : {Case{1, 0.0f, 2.4845f, 10.0}, Case{2, -500.0f, 2.4845f, 10.0}, Case{3, 0.0f, 19.2215f, 19.0},
                         Case{4, -1.0f, 19.2215f, 19.0}}) {
        auto b = bank();
        b->setLowpassSlope(k.choice);
        b->setLowpassCutoff(k.target);
        for (int i = 0; i < 400; ++i) b->updateGlide();
        EXPECT_NEAR(b->lowpassCutoff, k.held, 1e-4) << k.choice;
        // One more step must leave the value where it is, which shows that the 400 steps reached a
        // resting point and not just a moment of a slow drift.
        b->updateGlide();
        EXPECT_NEAR(b->lowpassCutoff, k.held, 1e-4) << k.choice;
        EXPECT_EQ(b->lowpassLeft.cutoff, k.lanes);
        EXPECT_EQ(b->lowpassRight.cutoff, k.lanes);
    }
}

TEST(CutoffFilterBankTest, SlopeChoiceIsClampedAndClearsThatSide) {
    struct Case {
        int choice;
        int slope;
    };
    auto b = bank();
    // Choices outside 1 to 4 go to the nearest end: 7 acts as 4 and -5 as 1. Each section adds 12
    // dB per octave, so the slopes 12, 24, 48 and 96 need 1, 2, 4 and 8 sections.
    for (const Case k : {Case{0, 12}, Case{1, 12}, Case{2, 24}, Case{3, 48}, Case{4, 96}, Case{7, 96}, Case{-5, 12}}) {
        b->setHighpassSlope(k.choice);
        EXPECT_EQ(b->highpassSlope, k.slope) << k.choice;
        EXPECT_EQ(b->highpassLeft.order, k.slope / 12);
        EXPECT_EQ(b->highpassRight.order, k.slope / 12);
    }
    std::vector<float> l = noise(256, 1), r = noise(256, 2);
    StereoBuffers io{l.data(), r.data()};
    // Fills both sides with non-zero state first; without it the zero checks after the slope
    // change would pass on an untouched bank.
    b->process(io, io, nullptr, 256);
    b->setLowpassSlope(3);
    EXPECT_EQ(b->lowpassLeft.lowpass1.y1[0], 0.0);
    EXPECT_EQ(b->lowpassRight.lowpass2.x1[1], 0.0);
    EXPECT_NE(b->highpassLeft.allpass.x1[0], 0.0);  // the other side keeps its state
}

TEST(CutoffFilterBankTest, BlocksRunInGlideStepSubBlocks) {
    auto a = bank();
    auto c = bank();
    auto d = bank();
    for (CutoffFilterBank* b : {a.get(), c.get(), d.get()}) {
        b->setSampleRate(48000.0f);
        b->setLowpassSlope(2);
        b->setLowpassCutoff(800.0f);
        b->setHighpassCutoff(300.0f);
    }
    EXPECT_EQ(a->glideStep, 48);
    const std::vector<float> l = noise(100, 3), r = noise(100, 4);
    std::vector<float> al(100), ar(100), cl(100), cr(100), dl(100), dr(100);
    // StereoBuffers holds non-const pointers even for input, hence the casts. This works because
    // process only reads from input when the output is another buffer.
    const StereoBuffers in{const_cast<float*>(l.data()), const_cast<float*>(r.data())};
    StereoBuffers ao{al.data(), ar.data()};
    a->process(in, ao, nullptr, 100);

    // 48 + 48 + 4, one glide step before each.
    int at = 0;
    for (const int n : {48, 48, 4}) {
        const StereoBuffers ci{in.left + at, in.right + at};
        StereoBuffers co{cl.data() + at, cr.data() + at};
        // processSingleStep takes one glide step and then filters all n samples with the resulting
        // settings. Calling it with the right sizes therefore spells out what process does inside.
        c->processSingleStep(ci, co, nullptr, n);
        at += n;
    }
    EXPECT_EQ(al, cl);
    EXPECT_EQ(ar, cr);
    EXPECT_EQ(a->lowpassCutoff, c->lowpassCutoff);
    EXPECT_EQ(a->highpassCutoff, c->highpassCutoff);

    // Any other division differs.
    at = 0;
    // Two steps instead of three, the second at sample 50 instead of 48, so the cutoffs differ
    // from there on. This proves that the equality above really depends on where the steps fall.
    for (const int n : {50, 50}) {
        const StereoBuffers di{in.left + at, in.right + at};
        StereoBuffers dout{dl.data() + at, dr.data() + at};
        d->processSingleStep(di, dout, nullptr, n);
        at += n;
    }
    EXPECT_NE(al, dl);

    // Nothing happens for an empty block.
    const float before = a->lowpassCutoff;
    a->process(in, ao, nullptr, 0);
    EXPECT_EQ(a->lowpassCutoff, before);
}

// However the audio is divided into blocks, one glide step per glideStep
// samples: the same output and the same cutoffs as one long block, a target
// change half-way and a reset included.
TEST(CutoffFilterBankTest, TheGlideIsTheSameForEveryDivisionIntoBlocks) {
    const int n = 6000;
    const std::vector<float> l = noise(n, 13), r = noise(n, 14);
    // Filters the whole signal in blocks whose sizes are taken from the list in turn, and returns
    // the left output with the final low-pass cutoff. A fresh bank per call keeps runs
    // independent.
    auto run = [&](const std::vector<int>& sizes) {
        auto b = bank();
        b->setSampleRate(48000.0f);
        b->setLowpassSlope(3);
        b->lowpassResonanceTarget = 0.8f;
        b->setLowpassCutoff(300.0f);
        std::vector<float> ol(n), orr(n);
        // Sample 3000 is 24 samples into a 48-sample glide step (62 x 48 = 2976), so the new
        // target arrives in the middle of a step. Sample 5000, where the reset comes, is 8 samples
        // past a step boundary.
        const int marks[] = {0, n / 2, 5 * n / 6, n};
        size_t k = 0;
        for (int part = 0; part < 3; ++part) {
            if (part == 1) b->setLowpassCutoff(12000.0f);
            if (part == 2) b->reset();
            for (int at = marks[part]; at < marks[part + 1]; ++k) {
                // A block is cut short at the next mark so that the target change and the reset
                // hit the same sample in every run. Even the run with one size of 6000 is
                // therefore split into 3000, 2000 and 1000.
                const int m = std::min(sizes[k % sizes.size()], marks[part + 1] - at);
                const StereoBuffers in{const_cast<float*>(l.data()) + at, const_cast<float*>(r.data()) + at};
                StereoBuffers out{ol.data() + at, orr.data() + at};
                b->process(in, out, nullptr, m);
                at += m;
            }
        }
        return std::make_pair(ol, b->lowpassCutoff);
    };
    const auto whole = run({n});
    // None of these sizes is a multiple of 48, so the bank has to carry the rest of a glide step
    // from one call to the next. With blocks of 1, a bank that stepped at each call would glide 48
    // times too fast.
    for (const std::vector<int>& sizes : {std::vector<int>{1}, std::vector<int>{7}, std::vector<int>{45, 3, 512}}) {
        const auto divided = run(sizes);
        EXPECT_EQ(divided.first, whole.first) << sizes[0];
        EXPECT_EQ(divided.second, whole.second) << sizes[0];
    }
}

TEST(CutoffFilterBankTest, GlideStepIsAtLeastOneSample) {
    auto b = bank();
    // 500 / 1000 is below one sample and would be cut to 0. A step of no samples could never use
    // up a block, so the length is held at 1 or more.
    b->setSampleRate(500.0f);
    EXPECT_EQ(b->glideStep, 1);
    b->setLowpassCutoff(100.0f);
    std::vector<float> l = noise(15, 5), r = noise(15, 6);
    StereoBuffers io{l.data(), r.data()};
    b->process(io, io, nullptr, 15);  // one glide step per sample
    auto ref = bank();
    ref->setSampleRate(500.0f);
    // The reference is stepped by hand and needs 15 steps to come within 1 Hz. The processed bank
    // had 15 samples at one step each, so it must be just as close.
    ASSERT_EQ(stepsToSettle(*ref, 100.0f), 15);
    EXPECT_NEAR(b->lowpassCutoff, 100.0f, 1.0f);
    for (const float v : l) EXPECT_TRUE(std::isfinite(v));
    b->setSampleRate(0.0f);
    EXPECT_EQ(b->glideStep, 1);
}

// With no resonance asked for, both peaks have 0 dB gain and should pass the signal unchanged. The
// bank's output is compared with the four lanes run alone, low-pass before high-pass.
TEST(CutoffFilterBankTest, NeutralResonancesLeaveTheLanesOutput) {
    auto b = bank();
    b->setLowpassSlope(3);
    b->setHighpassSlope(2);
    b->setLowpassCutoff(6000.0f);
    b->setHighpassCutoff(150.0f);
    // Puts the current cutoffs on their targets, so the bank has nothing left to glide. The bare
    // lanes are never stepped, and a glide during the block would make the two differ.
    b->reset();
    // The same lanes on their own.
    auto lanes = bank();
    lanes->setLowpassSlope(3);
    lanes->setHighpassSlope(2);
    lanes->setLowpassCutoff(6000.0f);
    lanes->setHighpassCutoff(150.0f);
    lanes->reset();

    const int n = 2000;
    std::vector<float> l = noise(n, 7), r = noise(n, 8);
    std::vector<float> ol(n), orr(n), ll(n), lr(n);
    StereoBuffers in{l.data(), r.data()};
    StereoBuffers out{ol.data(), orr.data()};
    b->process(in, out, nullptr, n);
    lanes->lowpassLeft.process(l.data(), ll.data(), n);
    lanes->lowpassRight.process(r.data(), lr.data(), n);
    lanes->highpassLeft.process(ll.data(), ll.data(), n);
    lanes->highpassRight.process(lr.data(), lr.data(), n);
    // Single-precision rounding, which the resonance poles near z = 1 amplify.
    double err = 0.0, sig = 0.0;
    for (int i = 0; i < n; ++i) {
        err += (ol[i] - ll[i]) * (ol[i] - ll[i]) + (orr[i] - lr[i]) * (orr[i] - lr[i]);
        sig += ll[i] * ll[i] + lr[i] * lr[i];
    }
    // Error energy relative to signal energy over both channels, as a root: the difference has to
    // stay below a ten-thousandth of the signal level.
    EXPECT_LT(std::sqrt(err / sig), 1e-4);
    // The input is left as it was when out is another buffer.
    EXPECT_EQ(l, noise(n, 7));
}

TEST(CutoffFilterBankTest, SideSignalTakesThePhaseOfTheFilteredPath) {
    auto b = bank();
    auto lanes = bank();
    const int n = 32768;
    std::vector<float> l(n, 0.0f), r(n, 0.0f), sl(n, 0.0f), sr(n, 0.0f), path(n);
    // Every signal is a unit impulse, so each output is an impulse response and its transform is
    // the response itself. The 32768 samples leave room for the slow decay of the high-pass at 20
    // Hz.
    l[0] = r[0] = sl[0] = sr[0] = 1.0f;
    // The filtered path of the open lanes on their own, without the resonances.
    lanes->lowpassLeft.process(l.data(), path.data(), n);
    lanes->highpassLeft.process(path.data(), path.data(), n);
    StereoBuffers io{l.data(), r.data()};
    StereoBuffers side{sl.data(), sr.data()};
    // Runs in place: from here on l and r hold the bank's output. The path above had to be taken
    // from l while it was still the impulse.
    b->process(io, io, &side, n);
    for (const double hz : {10.0, 25.0, 200.0, 1000.0, 5000.0, 15000.0, 21000.0}) {
        const double w = 2.0 * M_PI * hz / 44100.0;
        const cplx s = dft(sl, w), sRight = dft(sr, w), p = dft(path, w);
        EXPECT_NEAR(std::abs(s), 1.0, 1e-4) << hz;
        EXPECT_NEAR(std::abs(sRight), 1.0, 1e-4) << hz;
        // The angle of the quotient is the phase difference already wrapped around zero.
        // Subtracting two separate angles could give nearly a full turn for equal phases close to
        // half a turn.
        EXPECT_NEAR(std::arg(s / p), 0.0, 1e-4) << hz;
        EXPECT_NEAR(std::arg(sRight / p), 0.0, 1e-4) << hz;
        // Away from the resonance filter at 20 Hz, whose single-precision
        // rounding its poles near z = 1 amplify, the bank's own output agrees.
        if (hz >= 200.0) {
            EXPECT_NEAR(std::arg(s / dft(l, w)), 0.0, 1e-4) << hz;
            EXPECT_NEAR(std::arg(sRight / dft(r, w)), 0.0, 1e-4) << hz;
        }
    }
}

TEST(CutoffFilterBankTest, ResetJumpsToTargetsAndClearsState) {
    auto b = bank();
    b->lowpassResonanceTarget = 0.5f;
    b->setLowpassCutoff(3000.0f);
    b->setHighpassCutoff(300.0f);
    std::vector<float> l = noise(300, 9), r = noise(300, 10), sl = noise(300, 11), sr = noise(300, 12);
    StereoBuffers io{l.data(), r.data()}, side{sl.data(), sr.data()};
    b->process(io, io, &side, 300);
    // Makes sure the side all-passes have been used before the reset, so that the state being
    // cleared is real.
    ASSERT_NE(b->sideLowpassAllpassLeft.y1[0], 0.0);
    b->reset();
    EXPECT_EQ(b->lowpassCutoff, 3000.0f);
    EXPECT_EQ(b->highpassCutoff, 300.0f);
    EXPECT_EQ(b->lowpassLeft.cutoff, 3000.0);
    EXPECT_EQ(b->highpassRight.cutoff, 300.0);
    EXPECT_EQ(b->lowpassResonance.frequency, 3000.0f);
    EXPECT_EQ(b->highpassResonance.frequency, 300.0f);
    // The amount jumped, then took one smoothing step toward the same target.
    EXPECT_NEAR(b->lowpassResonanceAmount, 0.5f, 1e-7f);
    EXPECT_NEAR(b->lowpassResonance.gainDb, 12.0f, 1e-5f);  // 0.5 x 24 dB
    for (const CutoffTableFilter* lane : {&b->lowpassLeft, &b->lowpassRight, &b->highpassLeft, &b->highpassRight}) {
        EXPECT_EQ(lane->lowpass1.x1[0], 0.0);
        EXPECT_EQ(lane->allpass.y1[0], 0.0);
    }
    EXPECT_EQ(b->lowpassResonance.y1, 0.0f);
    EXPECT_EQ(b->highpassResonance.x1R, 0.0f);

    // A negative target: the jump, then the reset's own glide step from it.
    b->setHighpassCutoff(-40.0f);
    b->reset();
    EXPECT_NEAR(b->highpassCutoff, 20.0f / 8.05f, 1e-5f);
    // The lanes get the floored cutoff with its 10 Hz minimum, but the resonance peak follows the
    // exact value. 2.4845 Hz therefore shows up as 10 here and unchanged on the next line.
    EXPECT_EQ(b->highpassLeft.cutoff, 10.0);
    EXPECT_NEAR(b->highpassResonance.frequency, 20.0f / 8.05f, 1e-5f);
}

TEST(CutoffFilterBankTest, ResonanceGainFadesAtTheEnds) {
    struct Case {
        float target;
        float gainDb;  // with amount 1
    };
    // 24 dB in the middle, (x - 5) / 100 below 100 Hz (x at least 40), and
    // 24 (1 - (x - 15000) / 7050)^2 above 15 kHz.
    for (const Case k : {Case{1000.0f, 24.0f}, Case{40.0f, 24.0f * 0.35f}, Case{10.0f, 24.0f * 0.35f},
                         Case{60.0f, 24.0f * 0.55f}, Case{18525.0f, 6.0f}, Case{22050.0f, 0.0f}}) {
        auto b = bank();
        b->lowpassResonanceTarget = 1.0f;
        b->setLowpassCutoff(k.target);
        b->reset();
        EXPECT_NEAR(b->lowpassResonance.gainDb, k.gainDb, 1e-4f) << k.target;
    }
}

TEST(CutoffFilterBankTest, BypassLeavesOutputButKeepsGliding) {
    auto b = bank();
    b->bypass = 1;
    b->setLowpassCutoff(500.0f);
    // The outputs start at 7.0, a value the noise cannot contain, so any write shows, including a
    // plain copy of the input. 441 samples cover ten full glide steps, enough for the cutoff to
    // leave its starting point.
    std::vector<float> l = noise(441, 11), r = noise(441, 12), ol(441, 7.0f), orr(441, 7.0f);
    StereoBuffers in{l.data(), r.data()};
    StereoBuffers out{ol.data(), orr.data()};
    b->process(in, out, nullptr, 441);
    for (const float v : ol) ASSERT_EQ(v, 7.0f);
    for (const float v : orr) ASSERT_EQ(v, 7.0f);
    EXPECT_LT(b->lowpassCutoff, 22050.0f);
}

// Decibels of a biquad's response at hz.
double responseDb(const RbjBiquad& f, double hz, double fs) {
    // This is the delay of one sample, z to the power -1, on the unit circle. The leading
    // denominator coefficient is taken as 1, so the filter's coefficients must already be
    // normalised.
    const cplx z = std::polar(1.0, -2.0 * M_PI * hz / fs);
    const cplx num = double(f.b0) + double(f.b1) * z + double(f.b2) * z * z;
    const cplx den = 1.0 + double(f.a1) * z + double(f.a2) * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}

TEST(CutoffFilterBankTest, ResonanceSettersStoreTargetsAndWidths) {
    const auto b = bank();
    b->setSampleRate(44100.0f);
    b->setLowpassResonanceWidth(0.9f);
    b->setHighpassResonanceWidth(0.0f);
    // Both results fit 0.54 + 0.96 x width: 0.9 gives 0.54 + 0.864 = 1.404, and 0 gives 0.54. The
    // constructed 1.02 corresponds to a width of 0.5 on the same line.
    EXPECT_FLOAT_EQ(b->lowpassResonanceWidth, 1.404f);
    EXPECT_FLOAT_EQ(b->highpassResonanceWidth, 0.54f);
    b->setLowpassCutoff(1000.0f);
    b->setLowpassResonance(1.0f);
    b->setHighpassResonance(0.5f);
    // Stored only: the glide moves the amounts.
    EXPECT_EQ(b->lowpassResonanceTarget, 1.0f);
    EXPECT_EQ(b->highpassResonanceTarget, 0.5f);
    EXPECT_LT(b->lowpassResonanceAmount, 1e-6f);
    // Steps the glide without any audio. 400 steps let both the amount and the cutoff settle, so
    // the response below is measured at 1000 Hz and full gain.
    for (int i = 0; i < 400; ++i) b->updateGlide();
    EXPECT_NEAR(b->lowpassResonanceAmount, 1.0f, 1e-4f);
    EXPECT_EQ(b->lowpassResonance.q, b->lowpassResonanceWidth);
    // Full gain at the cutoff, half of it (in dB) at the band edges 1.404 octaves apart.
    EXPECT_NEAR(responseDb(b->lowpassResonance, 1000.0, 44100.0), 24.0, 0.05);
    // The band edges lie half the width, 0.702 octaves, to either side: about 1627 Hz above and
    // 615 Hz below.
    EXPECT_NEAR(responseDb(b->lowpassResonance, 1000.0 * std::pow(2.0, 0.702), 44100.0), 12.0, 0.1);
    EXPECT_NEAR(responseDb(b->lowpassResonance, 1000.0 / std::pow(2.0, 0.702), 44100.0), 12.0, 0.1);
}

}  // namespace

// Stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN equals one with the
// same bits. The size check comes first so that memcmp cannot read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The bank's algorithm put together from its parts, each run by its own code:
// per glide step (one per glideStep samples, however blocks fall) the lanes'
// own loops one after the other, the side signal
// through copies of the left lanes' all-passes a sample at a time, then the
// two resonance peaks. Its right lanes are lanes of their own that get every
// cutoff the glide reaches, so they hold what the bank's right lanes would
// load themselves.
struct ReferenceBank {
    std::unique_ptr<CutoffFilterBank> bank = std::make_unique<CutoffFilterBank>();
    std::unique_ptr<CutoffTableFilter> lowRight = std::make_unique<CutoffTableFilter>(8);
    std::unique_ptr<CutoffTableFilter> highRight = std::make_unique<CutoffTableFilter>(8);
    // One all-pass chain per channel and side, with state that lasts from block to block. They
    // cannot share the lanes' own all-passes, whose state belongs to the main signal.
    quill::BiquadArraysStereo sideLow[2] = {quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12)};
    quill::BiquadArraysStereo sideHigh[2] = {quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12)};

    // Samples left before the next glide step is due. It starts at 0, so the first block begins
    // with a step, and it is not restored by setUp, which is meant for a new object.
    int untilStep = 0;

    ReferenceBank() { highRight->setType(1); }
    // The order matters: rate, slopes and the high-pass mode come first, then the bank's reset
    // moves its cutoffs to the targets. Only then can the separate right lanes copy the cutoffs
    // the bank has arrived at.
    void setUp(float rate, int lowSlope, int highSlope, int directHighpass) {
        bank->setSampleRate(rate);
        lowRight->setSampleRate(rate);
        highRight->setSampleRate(rate);
        bank->setLowpassSlope(lowSlope);
        lowRight->setSlope(bank->lowpassSlope);
        bank->setHighpassSlope(highSlope);
        highRight->setSlope(bank->highpassSlope);
        bank->highpassLeft.directHighpass = bank->highpassRight.directHighpass = highRight->directHighpass =
            directHighpass;
        bank->reset();
        lowRight->setCutoff(bank->lowpassCutoff);
        highRight->setCutoff(bank->highpassCutoff);
        lowRight->reset();
        highRight->reset();
    }
    static float allpass(quill::BiquadArrays& c, float x) {
        // The tiny offset keeps a silent input from decaying into denormal numbers, which are slow
        // to compute. Rounding to float drops it for ordinary samples, while 0 becomes 1e-19. The
        // casts have to round as the bank does, or the bitwise comparison fails.
        const double in = static_cast<float>(static_cast<double>(x) + 1e-19);
        return static_cast<float>(biquad_run::directFormI<true>(c, biquad_run::leftState(c), in));
    }
    void process(std::vector<float> in[2], std::vector<float> out[2], std::vector<float>* side, int frames) {
        for (int done = 0; done < frames;) {
            // One glide step per glideStep samples of audio, carried across blocks.
            if (untilStep <= 0) {
                bank->updateGlide();
                lowRight->setCutoff(bank->lowpassCutoff);
                highRight->setCutoff(bank->highpassCutoff);
                untilStep = bank->glideStep;
            }
            // Takes what is left of the glide step or of the block, whichever is shorter. At 48
            // samples per step, a block of 1 leaves 47, and the next block filters 47 samples
            // before it glides again.
            const int n = std::min(untilStep, frames - done);
            untilStep -= n;
            float* o[2] = {out[0].data() + done, out[1].data() + done};
            bank->lowpassLeft.process(in[0].data() + done, o[0], n);
            lowRight->process(in[1].data() + done, o[1], n);
            bank->highpassLeft.process(o[0], o[0], n);
            highRight->process(o[1], o[1], n);
            if (side) {
                for (int c = 0; c < 2; ++c) {
                    // Both channels take the left lanes' coefficients, refreshed for each stretch
                    // because the glide may have moved them. Each side sample then passes the
                    // low-pass all-pass first and the high-pass one second.
                    sideLow[c].copyCoefficients(bank->lowpassLeft.allpass);
                    sideHigh[c].copyCoefficients(bank->highpassLeft.allpass);
                    for (int i = done; i < done + n; ++i)
                        side[c][size_t(i)] = allpass(sideHigh[c], allpass(sideLow[c], side[c][size_t(i)]));
                }
            }
            StereoBuffers io{o[0], o[1]};
            // The peaks come after both lanes and work in place on the output. The side signal
            // never passes through them.
            bank->lowpassResonance.process(io, io, n);
            bank->highpassResonance.process(io, io, n);
            done += n;
        }
    }
};

TEST(CutoffFilterBankTest, BlocksGiveWhatTheLanesPeaksAndAllPassesGiveOnTheirOwn) {
    struct Case {
        int lowSlope, highSlope;
        bool side, sideOnInput, inPlace;
        int directHighpass;  // 1: lanes the bank does not run as one
        float rate;
    };
    std::vector<Case> cases;
    // All 16 slope pairs with a separate side signal, followed by chosen cases for no side signal,
    // shared buffers, other rates and the direct high-pass.
    for (int low = 1; low <= 4; ++low)
        for (int high = 1; high <= 4; ++high) cases.push_back({low, high, true, false, false, 0, 48000.0f});
    for (const Case c : {Case{2, 2, false, false, false, 0, 44100.0f}, Case{2, 2, true, true, false, 0, 44100.0f},
                         Case{1, 3, true, true, false, 0, 96000.0f}, Case{4, 1, false, false, true, 0, 48000.0f},
                         Case{2, 2, true, false, true, 0, 8000.0f}, Case{2, 2, true, false, false, 1, 48000.0f}})
        cases.push_back(c);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.lowSlope) + "/" + std::to_string(c.highSlope) +
                                 (c.side ? " side" : "") + (c.sideOnInput ? " on input" : "") +
                                 (c.inPlace ? " in place" : "") + " " + std::to_string(int(c.rate));
        auto tested = bank();
        ReferenceBank reference;
        tested->setSampleRate(c.rate);
        tested->setLowpassSlope(c.lowSlope);
        tested->setHighpassSlope(c.highSlope);
        tested->highpassLeft.directHighpass = tested->highpassRight.directHighpass = c.directHighpass;
        tested->reset();
        reference.setUp(c.rate, c.lowSlope, c.highSlope, c.directHighpass);
        int seed = 20;
        // Block lengths vary between 1 and 700: the first is 1, then 398, then 95. Blocks thus end
        // at many different places within a glide step.
        for (int k = 0, frames = 1; k < 40; ++k, frames = 1 + (k * 397) % 700) {
            // Targets and resonances jump every few blocks: glides, steady stretches, peaks moving.
            for (CutoffFilterBank* b : {tested.get(), reference.bank.get()}) {
                // The cycles of 8, 6 and 10 blocks drift against each other, so cutoffs and
                // resonance jump in changing combinations. The low cutoff also grows with k (340
                // Hz at block 4, 420 Hz at block 12), so returns to it are not exact repeats.
                b->setLowpassCutoff(k % 8 < 4 ? 9000.0f : 300.0f + 10.0f * float(k));
                b->setHighpassCutoff(k % 6 < 3 ? 40.0f : 1200.0f);
                b->setLowpassResonance(k % 10 < 5 ? 0.7f : 0.0f);
                b->setHighpassResonance(0.4f);
            }
            std::vector<float> in[2] = {noise(frames, ++seed), noise(frames, ++seed)};
            std::vector<float> side[2] = {noise(frames, ++seed), noise(frames, ++seed)};
            // Here the bank gets the input buffers themselves as side signal. The copies make the
            // reference start from the same samples in buffers of its own.
            if (c.sideOnInput) side[0] = in[0], side[1] = in[1];
            std::vector<float> want[2] = {std::vector<float>(size_t(frames)), std::vector<float>(size_t(frames))};
            std::vector<float> wantSide[2] = {side[0], side[1]};
            // The reference works on copies, because the tested bank overwrites in when it runs in
            // place or when the side signal shares the input buffers.
            std::vector<float> refIn[2] = {in[0], in[1]};
            reference.process(refIn, want, c.side ? wantSide : nullptr, frames);

            std::vector<float> got[2] = {std::vector<float>(size_t(frames)), std::vector<float>(size_t(frames))};
            std::vector<float>* sideBuffers = c.sideOnInput ? in : side;
            StereoBuffers input{in[0].data(), in[1].data()};
            StereoBuffers output = c.inPlace ? input : StereoBuffers{got[0].data(), got[1].data()};
            StereoBuffers sideSignal{sideBuffers[0].data(), sideBuffers[1].data()};
            tested->process(input, output, c.side ? &sideSignal : nullptr, frames);
            const std::vector<float>* result = c.inPlace ? in : got;
            for (int ch = 0; ch < 2; ++ch) {
                // Stops at the first difference: both sides carry filter state, so one wrong block
                // would spoil the later ones and hide where the trouble began.
                ASSERT_TRUE(sameBits(result[ch], want[ch])) << name << " block " << k << " channel " << ch;
                if (c.side) {
                    ASSERT_TRUE(sameBits(sideBuffers[ch], wantSide[ch])) << name << " side, block " << k;
                }
            }
        }
        // Each peak holds the coefficients its settings design.
        for (const RbjBiquad* peak : {&tested->lowpassResonance, &tested->highpassResonance}) {
            // Redesigns a copy from the settings the peak holds now. A peak whose settings had
            // moved without its coefficients following would differ here.
            RbjBiquad designed = *peak;
            designed.updateCoefficients();
            EXPECT_EQ(designed.b0, peak->b0) << name;
            EXPECT_EQ(designed.b1, peak->b1) << name;
            EXPECT_EQ(designed.a2, peak->a2) << name;
        }
        EXPECT_EQ(tested->lowpassCutoff, reference.bank->lowpassCutoff) << name;
    }
}

// Two lanes run together give what each lane's own loop gives, to the bit, in
// place or into other buffers, and leave the same state for the next block;
// lanes that differ in stage count take their own loops.
TEST(CutoffLanePair, MatchesEachLaneRunAlone) {
    struct Case {
        int leftOrder, rightOrder, type;
        bool direct, inPlace;
    };
    const Case cases[] = {
        {1, 1, 0, false, true}, {2, 2, 1, false, false}, {4, 4, 1, false, true}, {6, 6, 0, false, false},
        {8, 8, 1, false, true}, {4, 4, 1, true, false},  {4, 2, 1, false, true}, {7, 7, 1, false, false},
    };
    for (const Case& c : cases) {
        // Builds a lane from scratch, so the paired and the separate lanes start with equal
        // settings and cleared state but share nothing.
        auto make = [&c](int order) {
            auto f = std::make_unique<CutoffTableFilter>(8);
            f->directHighpass = c.direct ? 1 : 0;
            f->setSampleRate(48000.0);
            f->setSectionCount(order);
            f->setType(c.type);
            f->setCutoff(c.type == 1 ? 300.0 : 5000.0);
            return f;
        };
        auto pairL = make(c.leftOrder), pairR = make(c.rightOrder);
        auto aloneL = make(c.leftOrder), aloneR = make(c.rightOrder);
        const int n = 700;
        std::vector<float> l = noise(n, 1), r = noise(n, 2);
        std::vector<float> expectL(n), expectR(n), gotL = l, gotR = r, outL(n), outR(n);
        // The second block starts from the state the first one left. A pair that gave the right
        // output but stored wrong state would pass the first round and fail this one.
        for (int block = 0; block < 2; ++block) {
            aloneL->process(l.data(), expectL.data(), n);
            aloneR->process(r.data(), expectR.data(), n);
            if (c.inPlace) {
                // The previous block replaced these samples with output, so the input has to be
                // copied in again.
                gotL = l;
                gotR = r;
                processLanePair(*pairL, *pairR, {gotL.data(), gotR.data()}, {gotL.data(), gotR.data()}, n);
            } else {
                processLanePair(*pairL, *pairR, {l.data(), r.data()}, {outL.data(), outR.data()}, n);
                gotL = outL;
                gotR = outR;
            }
            EXPECT_EQ(std::memcmp(gotL.data(), expectL.data(), sizeof(float) * n), 0)
                << c.leftOrder << " " << c.type << " block " << block;
            EXPECT_EQ(std::memcmp(gotR.data(), expectR.data(), sizeof(float) * n), 0)
                << c.rightOrder << " " << c.type << " block " << block;
        }
    }
}

namespace {

// A right lane that takes its left one's design at a rate change must be the
// lane its own redesign would make: coefficients, cache and what later loads give.
TEST(CutoffFilterBankTest, ARateChangeLeavesEveryLaneAsItsOwnRedesignWould) {
    struct Case {
        float rate;
        int slope;
        float lowpass, highpass;
    };
    // Covers a new rate with a high-pass target of 0, a fractional cutoff, the rate the banks
    // already have, and a negative rate, which both ways must treat alike.
    const Case cases[] = {{48000.0f, 1, 22050.0f, 0.0f},
                          {96000.0f, 3, 1200.5f, 310.0f},
                          {44100.0f, 2, 5000.0f, 80.0f},
                          {-1.0f, 1, 800.0f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto taken = bank(), own = bank();
        for (CutoffFilterBank* b : {taken.get(), own.get()}) {
            b->setLowpassSlope(c.slope);
            b->setHighpassSlope(c.slope);
            b->setLowpassCutoff(c.lowpass);
            b->setHighpassCutoff(c.highpass);
            b->reset();
        }
        taken->setSampleRate(c.rate);
        CutoffTableFilter* ownLanes[] = {&own->lowpassLeft, &own->lowpassRight, &own->highpassLeft,
                                         &own->highpassRight};
        // Each lane redesigns for itself, bypassing the bank. The bank's own fields, such as
        // glideStep, are not touched by this, so only lanes are compared below.
        for (CutoffTableFilter* lane : ownLanes) lane->setSampleRate(c.rate);
        CutoffTableFilter* takenLanes[] = {&taken->lowpassLeft, &taken->lowpassRight, &taken->highpassLeft,
                                           &taken->highpassRight};
        const std::vector<float> x = noise(256, 3);
        for (int k = 0; k < 4; ++k) {
            CutoffTableFilter &t = *takenLanes[k], &o = *ownLanes[k];
            EXPECT_EQ(t.sampleRate, o.sampleRate) << k;
            EXPECT_EQ(std::memcmp(t.cacheValid, o.cacheValid, sizeof t.cacheValid), 0) << k;
            // Only the sections in use are compared: with 4 of them, 32 bytes per array. Entries
            // past the order, and cache slots not marked valid, may hold anything.
            const size_t bytes = sizeof(double) * size_t(o.order);
            for (int b = 0; b < CutoffTableFilter::kCacheSize; ++b) {
                if (!o.cacheValid[b]) continue;
                EXPECT_TRUE(!std::memcmp(t.cache[b].b0, o.cache[b].b0, bytes) &&
                            !std::memcmp(t.cache[b].a1, o.cache[b].a1, bytes) &&
                            !std::memcmp(t.cache[b].a2, o.cache[b].a2, bytes))
                    << k << " " << b;
            }
            // As the rate change left it; then the lane's cutoff again and
            // within its bucket (loads) and elsewhere (designs).
            for (double hz : {0.0, t.cutoff, t.cutoff + 0.6, 2500.0}) {
                if (hz > 0.0) {
                    t.setCutoff(hz);
                    o.setCutoff(hz);
                }
                std::vector<float> a(x.size()), b(x.size());
                // Neither lane is reset between passes, so state builds up in both alike and a
                // small difference in an earlier pass can still surface in a later one.
                t.process(x.data(), a.data(), int(x.size()));
                o.process(x.data(), b.data(), int(x.size()));
                EXPECT_EQ(a, b) << k << " " << hz;
            }
        }
    }
}

}  // namespace
