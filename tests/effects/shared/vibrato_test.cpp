// The vibrato's delay, swing and fade, its ring wrap, and the modulation
// oscillator's kinds and phase changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/shared/CVibrato.h"

namespace {

using DSP::FX::CModOscillator;
using DSP::FX::CVibrato;

// With no depth the delay rests at one sample and the interpolation must return stored samples bit
// for bit, hence the exact comparison. The first output is 0, from the empty ring.
TEST(Vibrato, DepthZeroDelaysByOneSampleAcrossTheRingWrap) {
    auto v = std::make_unique<CVibrato>();
    v->setParameter(CVibrato::kRate, 6.0f);
    v->setParameter(CVibrato::kDepth, 0.0f);
    float previousL = 0.0f, previousR = 0.0f;
    for (int t = 0; t < 140000; ++t) {
        // The two channels repeat after 977 and 613 samples with opposite signs, so a swapped
        // channel or a sample left from an earlier turn of the ring would not match.
        const float l = float(t % 977) * 0.001f, r = -float(t % 613) * 0.001f;
        float outL = 0, outR = 0;
        v->processStereo(l, r, &outL, &outR);
        ASSERT_EQ(outL, previousL) << t;
        ASSERT_EQ(outR, previousR) << t;
        previousL = l;
        previousR = r;
    }
}

TEST(Vibrato, FullDepthSwingsTheDelayBetweenZeroAndTwiceTheSwing) {
    auto v = std::make_unique<CVibrato>();
    v->setParameter(CVibrato::kRate, 6.0f);
    v->setParameter(CVibrato::kDepth, 1.0f);
    // The swing is half the travel: the delay moves around 1102.5 samples, from 0 up to 2205,
    // which is 50 ms at 44.1 kHz.
    EXPECT_EQ(v->targetSwing(), 1102.5f);
    float lo = 1e9f, hi = -1e9f;
    // The output is the input read 1 + D samples back, interpolated; across the
    // write index's wrap too.
    const double w = 2.0 * M_PI * 150.0 / 44100.0;
    for (int t = 0; t < 200000; ++t) {
        float l = 0, r = 0;
        const float x = float(std::sin(w * t));
        v->processStereo(x, x, &l, &r);
        // The longest read reaches 2206 samples back, so by 3000 the output no longer depends on
        // the empty ring at the start.
        if (t > 3000) {
            // The call to delay() comes after processStereo and must give the delay that sample
            // was read with. The tone moves by up to 0.021 per sample, so being one sample off
            // would exceed the tolerance about tenfold.
            ASSERT_NEAR(l, std::sin(w * (t - 1 - double(v->delay()))), 2e-3) << t;
            lo = std::min(lo, v->delay());
            hi = std::max(hi, v->delay());
        }
    }
    EXPECT_LT(lo, 0.01f * 2205);
    EXPECT_NEAR(hi, 2205.0f, 0.01f * 2205);
}

TEST(Vibrato, SlowRateFadesTheModulationOut) {
    auto v = std::make_unique<CVibrato>();
    v->setParameter(CVibrato::kDepth, 1.0f);
    v->setParameter(CVibrato::kRate, 0.01f);
    float l = 0, r = 0;
    // Five seconds give the level time to fade; it falls gradually and would not be near zero at
    // once.
    for (int t = 0; t < 5 * 44100; ++t) v->processStereo(0.1f, 0.1f, &l, &r);
    EXPECT_LT(v->level(), 0.001f);
    EXPECT_LT(v->delay(), 1.0f);
    // The input is constant, so the output equals it wherever in the filled ring it is read.
    EXPECT_NEAR(l, 0.1f, 1e-6f);
    // Depth is held within 0..1 and the swing within the ring at any rate.
    v->setSampleRate(3.0e6f);
    v->setParameter(CVibrato::kDepth, 5.0f);
    // The 1102.5 samples at 44.1 kHz would grow to 75000 at 3 MHz, so the expected value is the
    // cap and not the scaled swing.
    EXPECT_EQ(v->targetSwing(), 65526.0f);
    v->setParameter(CVibrato::kRate, 6.0f);
    for (int t = 0; t < 300000; ++t) {
        v->processStereo(0.1f, 0.1f, &l, &r);
        ASSERT_LE(v->delay(), 65534.0f) << t;
    }
    EXPECT_TRUE(std::isfinite(l));
}

// Closed forms of the kinds with a phase position t = n f / fs.
double expected(int kind, double t) {
    // The variable u is the position within the cycle, from 0 up to but not including 1, for
    // negative t as well because of floor.
    const double th = 2.0 * M_PI * t, s = std::sin(th), u = t - std::floor(t);
    switch (kind) {
    case CModOscillator::kSine: return s;
    case CModOscillator::kTriangle: {
        // Adding 1 makes the triangle start at 0 and rise like the sine: t = 0 gives p = 1 and 0,
        // t = 0.25 gives p = 2 and the peak 1, t = 0.5 gives p = 3 and 0 again.
        const double p = std::fmod(1.0 + 4.0 * t, 4.0);
        return p <= 2.0 ? p - 1.0 : 3.0 - p;
    }
    case CModOscillator::kFallingRamp: return 1.0 - 2.0 * u;
    case CModOscillator::kTwoSines: return 0.5 * (s + std::sin(2.0 * th));
    // The negative half is turned upward at half height, so -1 becomes 0.5 and the shape never
    // falls below zero.
    case CModOscillator::kHalfFoldedSine: return s < 0.0 ? -0.5 * s : s;
    case CModOscillator::kSquare: return u >= 0.5 ? -1.0 : 1.0;
    // A kind without a shape of its own is expected to stay silent.
    default: return 0.0;
    }
}

TEST(Vibrato, ResetForgetsTheDelayedSignalAndRestartsTheModulation) {
    auto a = std::make_unique<CVibrato>(), b = std::make_unique<CVibrato>();
    for (CVibrato* v : {a.get(), b.get()}) {
        v->setParameter(CVibrato::kRate, 3.0f);
        v->setParameter(CVibrato::kDepth, 0.6f);
    }
    float l = 0, r = 0;
    // The two run for different times on different input, so their phases and ring contents differ
    // before the reset; agreement afterwards must come from the reset.
    for (int t = 0; t < 70001; ++t) a->processStereo(0.5f, -0.5f, &l, &r);
    for (int t = 0; t < 91234; ++t) b->processStereo(0.25f, 0.25f, &l, &r);
    ASSERT_NE(l, 0.0f);
    a->reset();
    b->reset();
    EXPECT_EQ(a->delay(), 0.0f);
    // Silence in, silence out: nothing from before the reset is left in the rings.
    for (int t = 0; t < CVibrato::kRingSize + 10; ++t) {
        // The outputs start at 1, so a call that failed to write them would be noticed.
        float x = 1, y = 1, u = 1, v = 1;
        a->processStereo(0.0f, 0.0f, &x, &y);
        b->processStereo(0.0f, 0.0f, &u, &v);
        ASSERT_EQ(x, 0.0f) << t;
        ASSERT_EQ(y, 0.0f) << t;
        ASSERT_EQ(u, 0.0f) << t;
        // Both oscillators start again from the same phase.
        ASSERT_EQ(a->delay(), b->delay()) << t;
    }
}

// Whatever went in since the last reset is cleared by the next, a reset with
// nothing written between included; with depth 0 the last sample comes out
// first, its NaN dropped.
TEST(Vibrato, EachResetClearsWhatCameSinceTheLast) {
    auto v = std::make_unique<CVibrato>();
    float l = 0, r = 0;
    v->reset();
    v->dropNonFinite();
    for (int round = 0; round < 3; ++round) {
        for (int t = 0; t < 200; ++t) v->processStereo(round == 2 ? NAN : 0.5f, 0.5f, &l, &r);
        if (round == 2) {
            // The left ring holds NaN and the right one 0.5. Dropping must clear only the former:
            // the right channel still gives its last 0.5 at the first step and then the new zeros.
            v->dropNonFinite();
        } else {
            v->reset();
            // The second reset has nothing to clear and must not disturb the state left by the
            // first.
            v->reset();
        }
        for (int t = 0; t < 300; ++t) {
            v->processStereo(0.0f, 0.0f, &l, &r);
            ASSERT_EQ(l, 0.0f) << round << " " << t;
            ASSERT_EQ(r, round == 2 && t == 0 ? 0.5f : 0.0f) << round << " " << t;
        }
        v->reset();
    }
}

TEST(ModOscillator, KindsFollowTheirShapesAndAPhaseChangeShiftsThemExactly) {
    const double fs = 44100.0, f = 97.0;
    for (int kind : {0, 1, 2, 3, 4, 7, 12}) {
        for (double shift : {0.0, 0.25, 0.6}) {
            CModOscillator o;
            o.setKind(kind);
            o.setSampleRate(fs);
            o.setFrequency(f);
            o.setPhase(shift);
            for (int n = 1; n <= 2000; ++n) {
                // The oscillator advances before it returns, so the first tick is already one step
                // past the start phase. That is why n counts from 1.
                const double t = n * f / fs + shift;
                const double want = expected(kind, t);
                // Squares are compared away from their edges.
                if (kind == CModOscillator::kSquare && std::fabs(std::fmod(t, 0.5)) < 0.01) {
                    // The tick is still needed to keep the oscillator in step with n. A tick moves
                    // 0.0022 cycles, so about four or five ticks after an edge are passed over.
                    o.tick();
                    continue;
                }
                ASSERT_NEAR(o.tick(), want, 1e-9) << "kind " << kind << " shift " << shift << " tick " << n;
            }
        }
    }
}

TEST(ModOscillator, RandomKindsDrawFourValuesACycleAndTheSameKindRestartsNothing) {
    CModOscillator steps, ramps;
    for (CModOscillator* o : {&steps, &ramps}) {
        o->setSampleRate(44100.0);
        o->setFrequency(10.0);
    }
    steps.setKind(CModOscillator::kRandomSteps);
    ramps.setKind(CModOscillator::kRandomRamps);
    int changes = 0;
    double last = steps.tick(), lastRamp = ramps.tick(), bigStep = 0.0;
    for (int n = 1; n < 44100; ++n) {
        const double v = steps.tick(), r = ramps.tick();
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
        changes += v != last;
        // A new value comes about every 1102 ticks. Even a glide across the full range of 2 moves
        // only about 0.002 per tick, while a jump would far exceed the limit of 0.01.
        bigStep = std::max(bigStep, std::fabs(r - lastRamp));
        last = v;
        lastRamp = r;
    }
    // One second at 10 Hz is 10 cycles of four values. One more or less depends on where the first
    // tick falls.
    EXPECT_NEAR(changes, 40, 1);
    EXPECT_LT(bigStep, 0.01) << "ramps glide";

    CModOscillator a, b;
    for (CModOscillator* o : {&a, &b}) {
        o->setKind(CModOscillator::kSine);
        o->setFrequency(50.0);
    }
    for (int n = 0; n < 10; ++n) a.tick(), b.tick();
    // Setting the kind already in use must leave the phase alone; a restart would put b ten ticks
    // behind a.
    b.setKind(CModOscillator::kSine);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(a.tick(), b.tick());
}

}  // namespace
