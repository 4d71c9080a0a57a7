// The control-rate generators: the seeded random sequences, each wave from its
// reset state and after a phase, the frequency limit, and the LFO's cycle
// restarts, shape changes, synced rates and absurd rates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/sweepline/Generators.h"

namespace sweepline_test {
namespace {

using namespace DSP::Generators;

// 400 Hz and 25 Hz: a step of 0.25 for the four-per-cycle generators.
template <class G>
std::unique_ptr<G> quarterStep() {
    // The step is 4 * 25 / 400 = 0.25, so a full cycle takes 16 ticks. The generator is returned
    // without a reset, which lets a test look at its state as constructed.
    auto g = std::make_unique<G>();
    g->setSampleRate(400.0);
    g->setFrequency(25.0);
    return g;
}

std::vector<float> ticks(GeneratorBase& g, int n) {
    std::vector<float> out(static_cast<size_t>(n));
    g.fillBuffer(out.data(), n);
    return out;
}

// The LFO is ticked one sample at a time, because its fillBuffer does not restart at the end of a
// cycle and tick does.
std::vector<float> ticks(LFO& lfo, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(lfo.tick());
    return out;
}

// The first four values drawn after reseed(), in order. The stepped wave must give them exactly,
// so they are compared without a tolerance.
constexpr float kDrawn[] = {-0.905625f, 0.4395625f, 0.1358125f, -0.436625f};

// The phase grows by 0.25 a tick and reaches 1 on the fourth, so the start value 1.0 shows for
// three ticks and the first draw is at index 3. Each draw then holds for four ticks: 3 + 4 * 4 =
// 19.
TEST(RandomGenerators, SteppedValuesFromTheSeedEveryFourthTick) {
    auto g = quarterStep<CRandomSqrOsc>();
    g->reset();
    g->reseed();
    const std::vector<float> v = ticks(*g, 19);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 1.0f) << i;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[size_t(3 + 4 * k + i)], kDrawn[k]) << k << " " << i;
}

TEST(RandomGenerators, ReseedUsesTheSharedPairInsteadOfTheConstructionOne) {
    auto fresh = quarterStep<CRandomSqrOsc>();
    const std::vector<float> constructed = ticks(*fresh, 8);
    EXPECT_NE(constructed[3], kDrawn[0]);
    // reset() and reseed() are both called: the phase must start over for the draw to fall on
    // index 3 again, and the random state for it to give the first value.
    fresh->reset();
    fresh->reseed();
    EXPECT_EQ(ticks(*fresh, 4)[3], kDrawn[0]);
}

// A ramp reaches a value four ticks after the stepped wave would show it: the first draw, at index
// 3 there, is reached at index 7 here.
TEST(RandomGenerators, RampsRunStraightFromTargetToTarget) {
    auto g = quarterStep<CRandomSqrTri>();
    g->reset();
    g->reseed();
    const std::vector<float> v = ticks(*g, 12);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], 0.0f) << i;  // from 0 to the first value over four ticks
    float previous = 0.0f;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 4; ++i) {
            const float fraction = 0.25f * float(i + 1);
            // For the first ramp the four values are a quarter, half, three quarters and all of
            // -0.905625, so v[4] is about -0.2264. The second starts at -0.905625 and climbs to
            // 0.4395625.
            EXPECT_NEAR(v[size_t(4 + 4 * k + i)], previous + (kDrawn[k] - previous) * fraction, 1e-6f) << k << " " << i;
        }
        previous = kDrawn[k];
    }
}

TEST(RandomGenerators, SyncPhaseMovesTheNextDraw) {
    auto g = quarterStep<CRandomSqrOsc>();
    g->reset();
    g->reseed();
    // From 0.5 only two steps of 0.25 are left to 1, so the draw comes on the second tick instead
    // of the fourth.
    g->syncPhase(0.5);
    const std::vector<float> v = ticks(*g, 3);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], kDrawn[0]);
}

TEST(Generators, FrequencyHeldBelowHalfTheRate) {
    std::unique_ptr<GeneratorBase> singles[] = {std::make_unique<CSineOSC>(), std::make_unique<CTriangleOSC>(),
                                                std::make_unique<CSawOSC>(), std::make_unique<CRandomSqrOsc>(),
                                                std::make_unique<CRandomSqrTri>()};
    for (auto& g : singles) {
        g->setSampleRate(44100.0);
        g->setFrequency(30000.0);
        // The limit is 10 Hz under half the rate: 22050 - 10 = 22040.
        EXPECT_EQ(g->getFrequency(), 22040.0);
        g->setFrequency(-5.0);
        EXPECT_EQ(g->getFrequency(), -5.0);  // no lower limit
    }
    CDoubleSineOSC pair;
    pair.setSampleRate(44100.0);
    pair.setFrequency(15000.0);
    // The pair reports the frequency as set, although its upper partial, at twice that, would be
    // over the limit.
    EXPECT_EQ(pair.getFrequency(), 15000.0);
    EXPECT_EQ(pair.getSampleRate(), 44100.0);
}

TEST(Generators, SineRotatesFromItsResetState) {
    CSineOSC g;
    g.setSampleRate(1000.0);
    g.setFrequency(10.0);
    g.reset();
    // The step is rounded to float before use, since a small difference in it would add up over
    // the ticks.
    const double w = double(float(2.0 * M_PI * 10.0 / 1000.0));
    // The count starts at 1 because the first tick after a reset is already one step on, sin(w)
    // and not 0. 100 ticks make one whole cycle.
    for (int i = 1; i <= 100; ++i) ASSERT_NEAR(g.tick(), std::sin(w * i), 1e-4) << i;
    g.reset();
    for (int i = 1; i <= 100; ++i) ASSERT_NEAR(g.tickDouble(), std::sin(w * i), 1e-5) << i;
}

TEST(Generators, PhaseAfterResetShiftsEachWave) {
    struct Case {
        double phase;
        int ticks;
    };
    const Case cases[] = {{0.25, 3}, {0.5, 2}, {0.75, 5}, {0.1, 1}};
    for (const Case& c : cases) {
        CSineOSC sine;
        CTriangleOSC triangle;
        CSawOSC saw;
        CSineOSC sineRef;
        CTriangleOSC triangleRef;
        CSawOSC sawRef;
        for (GeneratorBase* g : {static_cast<GeneratorBase*>(&sine), static_cast<GeneratorBase*>(&triangle),
                                 static_cast<GeneratorBase*>(&saw), static_cast<GeneratorBase*>(&sineRef),
                                 static_cast<GeneratorBase*>(&triangleRef), static_cast<GeneratorBase*>(&sawRef)}) {
            g->setSampleRate(400.0);
            g->setFrequency(5.0);  // 80 ticks per cycle
            g->reset();
            g->syncPhase(0.0);
        }
        sine.setPhase(c.phase);
        triangle.setPhase(c.phase);
        saw.setPhase(c.phase);
        // The unshifted waves, run on to the same point of the cycle.
        const int lead = int(std::lround(c.phase * 80.0));
        for (int i = 0; i < lead; ++i) {
            sineRef.tick();
            triangleRef.tick();
            sawRef.tick();
        }
        for (int i = 0; i < c.ticks; ++i) {
            // The sine gets a wider tolerance than the two straight-line waves.
            EXPECT_NEAR(sine.tick(), sineRef.tick(), 2e-3) << c.phase << " " << i;
            EXPECT_NEAR(triangle.tick(), triangleRef.tick(), 1e-5) << c.phase << " " << i;
            EXPECT_NEAR(saw.tick(), sawRef.tick(), 1e-5) << c.phase << " " << i;
        }
    }
}

TEST(Generators, TriangleAndSawShapes) {
    auto triangle = quarterStep<CTriangleOSC>();
    triangle->reset();
    // The wave moves before it is read, so the list starts at 0.25 and not 0. The peak comes on
    // the fourth tick and the zero crossing on the eighth.
    EXPECT_EQ(ticks(*triangle, 9), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, -0.25f}));
    auto saw = quarterStep<CSawOSC>();
    saw->setFrequency(100.0);  // step 0.25
    saw->reset();
    // Four ticks make a cycle, falling by 0.5 each. After -1.0 the next value is 0.5, because -1
    // and 1 are the same point of the cycle.
    EXPECT_EQ(ticks(*saw, 6), (std::vector<float>{0.5f, 0.0f, -0.5f, -1.0f, 0.5f, 0.0f}));
    saw->reset();
    std::vector<double> rising(4);
    saw->fillBufferDouble(rising.data(), 4);
    // The double form gives the same wave with the opposite sign, so it rises where the float form
    // falls.
    EXPECT_EQ(rising, (std::vector<double>{-0.5, 0.0, 0.5, 1.0}));
    triangle->reset();
    // 0.375 of 16 ticks is 6, where the list above stands at 0.5, so the next two values are 0.25
    // and 0.
    triangle->syncPhase(0.375);  // 3 pi / 4: falling through 0.5
    EXPECT_EQ(ticks(*triangle, 2), (std::vector<float>{0.25f, 0.0f}));
}

TEST(Generators, PairsSumTheirPartialsAtOneAndTwiceTheRate) {
    CDoubleSineOSC pair;
    CDoubleAbsSineOSC absPair;
    CSineOSC low, high;
    for (GeneratorBase* g : {static_cast<GeneratorBase*>(&pair), static_cast<GeneratorBase*>(&absPair),
                             static_cast<GeneratorBase*>(&low)}) {
        g->setSampleRate(1000.0);
        g->setFrequency(7.0);
    }
    high.setSampleRate(1000.0);
    high.setFrequency(14.0);
    // Records that the plain sum really goes below zero; otherwise the absolute pair could pass
    // without ever having flipped a sign.
    bool negative = false;
    for (int i = 0; i < 200; ++i) {
        const float a = low.tick(), b = high.tick();
        const float sum = pair.tick();
        // Equality is exact, so the pair has to add its partials in float and halve the sum just
        // as written here.
        ASSERT_EQ(sum, (a + b) * 0.5f) << i;
        ASSERT_EQ(absPair.tick(), std::fabs(a + b) * 0.5f) << i;
        negative |= sum < -0.1f;
    }
    EXPECT_TRUE(negative);
}

TEST(LFO, FreeRunningRandomShapesRepeatEachWholeCycle) {
    std::vector<float> runs[2];
    for (int kind : {LFO::kRandomSquare, LFO::kRandomRamp}) {
        LFO lfo;
        lfo.setSampleRate(120.0);
        lfo.setFrequency(1.0);
        lfo.setPhaseOffset(0.0f);
        lfo.setShape(kind);
        lfo.reseed();
        EXPECT_EQ(lfo.getSamplesPerCycle(), 120);
        const std::vector<float> first = ticks(lfo, 120);
        lfo.reseed();
        EXPECT_EQ(ticks(lfo, 120), first) << kind;
        // The index needs kRandomRamp to come directly after kRandomSquare, or it would leave the
        // array of two.
        runs[kind - LFO::kRandomSquare] = first;
    }
    const std::vector<float>& steps = runs[0];
    const std::vector<float>& ramps = runs[1];
    EXPECT_EQ(steps[0], 1.0f);
    // With 120 samples per cycle the draws are about 30 apart, so 45, 75 and 105 lie in the middle
    // of the held stretches and do not depend on the exact tick of a draw.
    EXPECT_EQ(steps[45], kDrawn[0]);
    EXPECT_EQ(steps[75], kDrawn[1]);
    EXPECT_EQ(steps[105], kDrawn[2]);
    // Where the steps draw, the ramps have just reached the previous value.
    size_t second = 46;
    while (second < steps.size() && steps[second] == kDrawn[0]) ++second;
    // second is the first index after the stretch of the first drawn value, near 60. If no change
    // was found it would equal the size, and the reads below would run past the end.
    ASSERT_LT(second, steps.size());
    EXPECT_EQ(ramps[10], 0.0f);
    EXPECT_NEAR(ramps[second], kDrawn[0], 1e-5f);
    EXPECT_LT(ramps[second - 10], ramps[second - 20]);  // falling towards -0.905625
}

TEST(LFO, BlockFormsNeverRestartWhenFree) {
    LFO lfo;
    lfo.setSampleRate(400.0);
    lfo.setFrequency(25.0);  // 16 samples per cycle
    lfo.setShape(LFO::kRandomSquare);
    lfo.reseed();
    // The 20 samples go past the cycle of 16 by four, so a restart shows from index 16 on.
    const std::vector<float> perTick = ticks(lfo, 20);
    LFO block;
    block.setSampleRate(400.0);
    block.setFrequency(25.0);
    block.setShape(LFO::kRandomSquare);
    block.reseed();
    std::vector<float> out(20);
    block.fillBuffer(out.data(), 20);
    // Only the first 16 are compared, since the two forms part ways after them.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 16),
              std::vector<float>(perTick.begin(), perTick.begin() + 16));
    EXPECT_EQ(out[15], kDrawn[3]);
    EXPECT_EQ(out[16], kDrawn[3]);  // held on: no restart
    EXPECT_EQ(perTick[16], 1.0f);   // restarted
    std::vector<double> wide(20);
    // A third LFO, because the first two have already moved on from the seeded start.
    LFO widened;
    widened.setSampleRate(400.0);
    widened.setFrequency(25.0);
    widened.setShape(LFO::kRandomSquare);
    widened.reseed();
    widened.fillBufferDouble(wide.data(), 20);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(wide[i], double(out[i])) << i;
}

TEST(LFO, SetShapeBuildsANewGeneratorOnlyForAnotherKind) {
    LFO lfo;
    lfo.setShape(LFO::kRandomSquare);
    GeneratorBase* random = lfo.getGenerator();
    lfo.tick();
    lfo.setShape(LFO::kRandomSquare);
    // Asking for the same kind keeps the object, so the random sequence goes on instead of
    // starting over.
    EXPECT_EQ(lfo.getGenerator(), random);
    lfo.setShape(0);
    GeneratorBase* sine = lfo.getGenerator();
    EXPECT_NE(dynamic_cast<CSineOSC*>(sine), nullptr);
    // 9 is no known kind and reads back as 0. A new generator is built all the same, although the
    // current one is already a sine.
    lfo.setShape(9);
    EXPECT_EQ(lfo.getShape(), 0);
    EXPECT_NE(lfo.getGenerator(), sine);
    EXPECT_NE(dynamic_cast<CSineOSC*>(lfo.getGenerator()), nullptr);
    lfo.setShape(-3);
    EXPECT_EQ(lfo.getShape(), 0);
    struct Case {
        int kind;
        bool (*is)(GeneratorBase*);
    };
    // Lambdas without captures convert to function pointers, so each row can carry its own type
    // check.
    const Case cases[] = {
        {LFO::kTriangle, [](GeneratorBase* g) { return dynamic_cast<CTriangleOSC*>(g) != nullptr; }},
        {LFO::kSaw, [](GeneratorBase* g) { return dynamic_cast<CSawOSC*>(g) != nullptr; }},
        {LFO::kDoubleSine, [](GeneratorBase* g) { return dynamic_cast<CDoubleSineOSC*>(g) != nullptr; }},
        {LFO::kDoubleAbsSine, [](GeneratorBase* g) { return dynamic_cast<CDoubleAbsSineOSC*>(g) != nullptr; }},
        {LFO::kRandomRamp, [](GeneratorBase* g) { return dynamic_cast<CRandomSqrTri*>(g) != nullptr; }},
    };
    for (const Case& c : cases) {
        lfo.setShape(c.kind);
        EXPECT_EQ(lfo.getShape(), c.kind);
        EXPECT_TRUE(c.is(lfo.getGenerator())) << c.kind;
        // No rate or frequency was set on this LFO, so 44100 and 10 are its starting values, and
        // each new generator must be given them.
        EXPECT_EQ(lfo.getGenerator()->getSampleRate(), 44100.0) << c.kind;
        EXPECT_EQ(lfo.getGenerator()->getFrequency(), 10.0) << c.kind;
    }
}

TEST(LFO, SyncedRates) {
    struct Case {
        int mode;
        double hz;
    };
    // At 120 the base rate is 120 / 60 = 2 Hz. Modes 9 and 16 are modes 1 and 8 times 1.5, and 18
    // and 24 are modes 2 and 8 times two thirds. 0 and 25 lie outside the table and return the
    // last argument, 3.5. The float casts repeat the rounding of the scaled modes, as the
    // comparison is exact.
    const Case cases[] = {
        {1, 2.0 / 16.0},
        {2, 2.0 / 12.0},
        {6, 2.0},
        {8, 8.0},
        {9, double(float(2.0 / 16.0) * 1.5f)},
        {16, 12.0},
        {18, double(float(2.0 / 12.0) * 0.6666667f)},
        {24, double(8.0f * 0.6666667f)},
        {0, 3.5},
        {25, 3.5},
    };
    for (const Case& c : cases) EXPECT_EQ(LFO::syncedFrequency(c.mode, 120.0, 3.5), c.hz) << c.mode;
}

TEST(LFO, AbsurdRatesNeitherCrashNorStick) {
    const double frequencies[] = {0.0, -1.0, 1e12, NAN, INFINITY};
    for (double hz : frequencies) {
        LFO lfo;
        lfo.setShape(LFO::kTriangle);
        lfo.setFrequency(hz);
        EXPECT_GE(lfo.getSamplesPerCycle(), 0) << hz;
        for (int i = 0; i < 1000; ++i) lfo.tick();
        // 44100 / 441 gives 100 samples per cycle, so a sane frequency must work again whatever
        // came before it.
        lfo.setFrequency(441.0);
        EXPECT_EQ(lfo.getSamplesPerCycle(), 100) << hz;
        const std::vector<float> v = ticks(lfo, 200);
        for (float x : v) ASSERT_TRUE(std::isfinite(x)) << hz;
        // The two indices are one cycle apart, so equal values show that the wave repeats again.
        EXPECT_NEAR(v[10], v[110], 1e-6f) << hz;
    }
    LFO fast;
    fast.setSampleRate(100.0);
    fast.setShape(LFO::kTriangle);
    fast.setFrequency(1000.0);  // shorter than a sample: every tick starts over
    // 100 / 1000 is less than one sample and is cut to 0.
    EXPECT_EQ(fast.getSamplesPerCycle(), 0);
    const std::vector<float> v = ticks(fast, 5);
    // The frequency is held at 50 - 10 = 40 Hz, which makes the step 4 * 40 / 100 = 1.6. Reflected
    // at 1 that gives 2 - 1.6 = 0.4.
    EXPECT_NEAR(v[0], 0.4f, 1e-6f);  // step 1.6 from 0, reflected
    EXPECT_EQ(v, std::vector<float>(5, v[0]));
}

}  // namespace
}  // namespace sweepline_test
