/*
 * Exercises a low-frequency oscillator whose tick() returns the value at the present phase and
 * then moves the phase on by samples * frequency / sample rate, wrapped into one cycle.
 * syncToPosition() instead sets the phase from a song position plus the user's offset and the
 * shape's own start offset. Selecting a shape installs a wave function that reads a shared state
 * record, and a subclass can replace both. The random shapes draw from one generator common to the
 * oscillators, so those tests seed it before each run they compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/shared/ClibFXLFO.h"

using namespace libFX;

namespace {

// Collects the value of each tick, so entry i is the level before the (i + 1)th advance.
std::vector<float> run(ClibFXLFO& lfo, int ticks, int samples) {
    std::vector<float> out;
    for (int i = 0; i < ticks; ++i) out.push_back(lfo.tick(samples));
    return out;
}

}  // namespace

TEST(LFO, NewInstanceStartsAtSineZeroAndAdvancesBySamplesOverTheRate) {
    ClibFXLFO lfo;
    EXPECT_EQ(lfo.getShape(), kLFOSine);
    EXPECT_EQ(lfo.tick(100), 0.0f);
    EXPECT_FLOAT_EQ(lfo.getPhase(), 100.0f / 44100.0f);
    lfo.tick(100);
    EXPECT_FLOAT_EQ(lfo.getPhase(), 200.0f / 44100.0f);
    // Rate and frequency changes keep the phase where it is.
    lfo.setFrequency(3.0);
    lfo.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(lfo.getPhase(), 200.0f / 44100.0f);
    EXPECT_FLOAT_EQ(lfo.getIncrement(), 3.0f / 48000.0f);
}

TEST(LFO, RatesAndFrequenciesOfZeroOrLessOrNotANumberCountAsOne) {
    // NaN needs its own case because it fails both x <= 0 and x > 0, so a limit written the wrong
    // way round would let it through.
    for (double bad : {0.0, -5.0, double(NAN), -double(INFINITY)}) {
        ClibFXLFO lfo;
        lfo.setFrequency(bad);
        EXPECT_EQ(lfo.getFrequency(), 1.0) << bad;
        lfo.setSampleRate(float(bad));
        EXPECT_EQ(lfo.getSampleRate(), 1.0f) << bad;
        // With both values replaced by 1 the increment is 1 / 1, which shows that it is worked out
        // again from the corrected values.
        EXPECT_EQ(lfo.getIncrement(), 1.0f) << bad;
    }
}

TEST(LFO, PhasePastOneWrapsByTheModulo) {
    ClibFXLFO lfo;
    lfo.setSampleRate(10.0f);
    lfo.tick(9);
    // At 10 samples a second and 1 Hz each sample is 0.1 of a cycle. Nine reach 0.9, and three
    // more reach 1.2, which wraps to 0.2.
    EXPECT_NEAR(lfo.getPhase(), 0.9f, 1e-6);
    lfo.tick(3);
    EXPECT_NEAR(lfo.getPhase(), 0.2f, 1e-5);
    // Counts that leave the cycle backwards or endlessly still leave a readable phase.
    lfo.tick(-7);
    EXPECT_GE(lfo.getPhase(), 0.0f);
    EXPECT_LT(lfo.getPhase(), 1.0f);
    // This step is far too large for a float, and the remainder of an infinite value is NaN. The
    // two range checks also catch that, since any comparison with NaN is false.
    lfo.setFrequency(1e300);
    lfo.tick(1 << 30);
    EXPECT_GE(lfo.getPhase(), 0.0f);
    EXPECT_LT(lfo.getPhase(), 1.0f);
    EXPECT_TRUE(std::isfinite(lfo.tick(1)));
}

TEST(LFO, SyncPlacesThePhaseOnTheSongPositionWithBothOffsets) {
    ClibFXLFO lfo;
    lfo.setShape(kLFOSquare);
    lfo.syncToPosition(0.0);
    // The square starts half a cycle in, so position 0 lands on phase 0.5, where its high half
    // begins.
    EXPECT_FLOAT_EQ(lfo.getPhase(), 0.5f);
    EXPECT_EQ(lfo.tick(1), 1.0f);

    lfo.setShape(kLFOSine);
    lfo.setFrequency(2.0);
    lfo.setPhaseOffset(0.1f);
    lfo.syncToPosition(44100.0 * 1.3);  // 2.6 cycles
    // 1.3 seconds at 2 Hz are 2.6 cycles, and the offset of 0.1 makes 2.7, of which 0.7 is kept.
    EXPECT_NEAR(lfo.getPhase(), 0.7f, 1e-5);
    lfo.setPhaseOffset(-0.9f);
    lfo.syncToPosition(0.0);
    // A negative offset wraps upwards: 0 - 0.9 becomes 0.1.
    EXPECT_NEAR(lfo.getPhase(), 0.1f, 1e-6);
    for (double bad : {double(NAN), double(INFINITY)}) {
        lfo.syncToPosition(bad);
        EXPECT_EQ(lfo.getPhase(), 0.0f) << bad;
    }
    lfo.setPhaseOffset(NAN);
    lfo.syncToPosition(22050.0);
    // If the NaN offset had been ignored and -0.9 kept, the phase would be 0.1 here.
    EXPECT_NEAR(lfo.getPhase(), 0.0f, 1e-6);  // one whole cycle at 2 Hz
}

TEST(LFO, ShapesReadTheirFormulasAndTables) {
    struct Case {
        int shape;
        float offset;  // the shape's start offset
        float phase;
        float want;
    };
    // The peak is a bell centred on phase 0.5 with a width of 0.035. At phase 0 it has practically
    // vanished, so the bipolar form gives about -1.
    const double narrow0 = 2.0 * std::exp(-0.5 * std::pow(0.5 / 0.035, 2.0)) - 1.0;
    const Case cases[] = {
        {kLFOTriU, 0.75f, 0.25f, 0.5f},
        {kLFOTri, 0.75f, 0.0f, 1.0f},
        {kLFOTri, 0.75f, 0.5f, -1.0f},
        {kLFOSineU, 0.0f, 0.75f, 0.0f},
        {kLFOSine, 0.0f, 0.25f, 1.0f},
        {kLFODblSine, 0.0f, 0.125f, float((std::sqrt(0.5) + 1.0) / 2.0)},
        {kLFOAbsDblSine, 0.0f, 0.75f, 0.5f},
        {kLFORampUpU, 0.0f, 0.25f, 0.25f},
        {kLFORampUp, 0.0f, 0.25f, -0.5f},
        {kLFORampUpPlus, 0.0f, 0.5f, float(2.0 * 5.5 / 6.0 - 1.0)},
        {kLFORampUpMinus, 0.0f, 0.5f, float(2.0 * (1.0 - 5.5 / 6.0) - 1.0)},
        {kLFORampDownU, 0.0f, 0.25f, 0.75f},
        {kLFORampDown, 0.0f, 0.25f, 0.5f},
        {kLFORampDownPlus, 0.0f, 0.0f, float(2.0 * 11.0 / 11.0 - 1.0)},
        {kLFORampDownMinus, 0.0f, 0.5f, float(2.0 * (1.0 - 5.5 / 6.0) - 1.0)},
        {kLFOSquareU, 0.5f, 0.25f, 0.0f},
        {kLFOSquare, 0.5f, 0.75f, 1.0f},
        {kLFOSquareSoft, 0.75f, 0.25f, 0.0f},
        {kLFOSquareSoft, 0.75f, 0.46875f, -1.0f},
        {kLFOSquareSoft, 0.75f, 0.265625f, -0.4375f},
        {kLFOSquareRound, 0.75f, 0.0f, 1.0f},
        {kLFOSquareRound, 0.75f, 0.375f, -1.0f},
        {kLFOSquareRound, 0.75f, 0.3125f, float(-(21.0 * 0.625 / (20.0 * 0.625 + 1.0)))},
        {kLFOPeakU, 0.0f, 0.5f, 1.0f},
        {kLFOPeak, 0.0f, 0.0f, float(narrow0)},
        {kLFOPeakSoftU, 0.0f, 0.5f, 1.0f},
        {kLFOPeakSoft, 0.0f, 0.25f, float(2.0 * std::exp(-0.5 * std::pow(0.25 / 0.15, 2.0)) - 1.0)},
    };
    for (const Case& c : cases) {
        ClibFXLFO lfo;
        lfo.setShape(c.shape);
        // At position 0 the phase is the shape's offset plus this one, so the difference puts it
        // exactly on c.phase. For a triangle with offset 0.75 and phase 0.25 it is -0.5, and 0.75
        // - 0.5 = 0.25.
        lfo.setPhaseOffset(c.phase - c.offset);
        lfo.syncToPosition(0.0);
        ASSERT_FLOAT_EQ(lfo.getPhase(), c.phase) << lfoShapeName(c.shape);
        // Zero samples read the shape without moving the phase.
        EXPECT_NEAR(lfo.tick(0), c.want, 1e-5) << lfoShapeName(c.shape) << " at " << c.phase;
    }
}

TEST(LFO, ShapeNumbersOutsideTheTableChangeNothing) {
    ClibFXLFO a, b;
    a.setShape(kLFORampUp);
    b.setShape(kLFORampUp);
    a.setShape(26);
    a.setShape(-1);
    EXPECT_EQ(a.getShape(), kLFORampUp);
    // Compared with an oscillator that never saw the bad numbers, so a changed wave function or
    // phase would show as well as a changed shape number.
    EXPECT_EQ(run(a, 50, 700), run(b, 50, 700));
    EXPECT_STREQ(lfoShapeName(kLFOTriU), "Tri U");
    EXPECT_STREQ(lfoShapeName(kLFOSquareRound), "Sqr Round");
    EXPECT_STREQ(lfoShapeName(kLFORandomTri), "Rnd Tri");
    EXPECT_STREQ(lfoShapeName(26), "");
}

TEST(LFO, RandomShapesDrawFromTheSharedGenerator) {
    // The random square takes the generator's next value at the first sample of a cycle.
    seedLfoRandom(5);
    const int32_t r = lfoRandom();
    ClibFXLFO square, bipolar;
    square.setShape(kLFORandomSquareU);
    // Seeding again makes the oscillator draw the very value just read into r.
    seedLfoRandom(5);
    // The draw is reduced modulo 16000 and scaled: 20000 leaves 4000, which is 0.25 here and (4000
    // - 8000) / 8000 = -0.5 in the bipolar shape.
    EXPECT_FLOAT_EQ(square.tick(1), float(r % 16000) / 16000.0f);
    bipolar.setShape(kLFORandomSquare);
    seedLfoRandom(5);
    EXPECT_FLOAT_EQ(bipolar.tick(2), float(r % 16000 - 8000) / 8000.0f);
    // Within a cycle it holds.
    EXPECT_FLOAT_EQ(bipolar.tick(1), float(r % 16000 - 8000) / 8000.0f);

    // The two random ramps are one shape: a ramp from one random level to the next.
    ClibFXLFO u, b;
    u.setShape(kLFORandomTriU);
    b.setShape(kLFORandomTri);
    u.setSampleRate(100.0f);
    b.setSampleRate(100.0f);
    seedLfoRandom(77);
    // The first oscillator has to finish before the second starts, because interleaved ticks would
    // share out the draws between them. 500 ticks of 7 samples at 100 a second cover 35 cycles,
    // enough for the levels to spread.
    const std::vector<float> first = run(u, 500, 7);
    seedLfoRandom(77);
    EXPECT_EQ(first, run(b, 500, 7));
    float low = 1.0f, high = 0.0f;
    for (float v : first) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_GT(high - low, 0.3f);
}

TEST(LFO, GeneratorGivesFifteenBitValuesAndRepeatsFromASeed) {
    seedLfoRandom(12345);
    std::vector<int32_t> a;
    int32_t top = 0;
    for (int i = 0; i < 10000; ++i) {
        const int32_t r = lfoRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        top = std::max(top, r);
        if (i < 20) a.push_back(r);
    }
    // With values up to 32767, 10000 draws should come close to the top. A generator confined to a
    // smaller range would fail here.
    EXPECT_GT(top, 32000);
    seedLfoRandom(12345);
    for (int32_t want : a) EXPECT_EQ(lfoRandom(), want);
}

TEST(LFO, SubclassMayPointTheWaveStateAtALargerRecord) {
    struct Record : LFOWaveState {
        float scale = 3.0f;
    };
    struct Scaled : ClibFXLFO {
        Record record;
        Scaled() {
            // The record has to be in place before the function that casts to it, since that cast
            // is valid only for a Record. The oscillator keeps a pointer, and as a member the
            // record lives as long as its user.
            setWaveState(&record);
            // Called from the constructor body, this already reaches the override in Scaled, so
            // installs is 1 once construction is done.
            setWaveFunction([](LFOWaveState* s) { return static_cast<Record*>(s)->scale * s->phase; });
        }
        void setWaveFunction(LFOWaveFunction f) override {
            ++installs;
            ClibFXLFO::setWaveFunction(f);
        }
        int installs = 0;
    };
    Scaled lfo;
    lfo.setSampleRate(10.0f);
    lfo.tick(2);
    EXPECT_FLOAT_EQ(lfo.record.phase, 0.2f);
    // The tick reads before it advances: 3 * 0.2 = 0.6, and the phase then moves to 0.3.
    EXPECT_FLOAT_EQ(lfo.tick(1), 0.6f);
    // setShape hands its function to the override; null is ignored.
    lfo.setShape(kLFORampUpU);
    EXPECT_EQ(lfo.installs, 2);
    lfo.setWaveFunction(nullptr);
    // The ramp returns the phase itself, so 0.3 shows that the ramp function is still installed
    // after the null.
    EXPECT_FLOAT_EQ(lfo.tick(1), 0.3f);
}

TEST(LFO, SamplesToCycleEndCountsToTheNextCycleStartWithBothOffsets) {
    ClibFXLFO lfo;
    lfo.setSampleRate(44100.0f);
    lfo.setFrequency(100.0);  // 441 samples a cycle
    struct Case {
        int shape;
        float phaseOffset;
        double position;
        int left;
    };
    // At 441 samples a cycle, position 431 leaves 10, and a position on a cycle start leaves 0,
    // not 441. Half a cycle is 220.5 and is cut to 220, whether it comes from the user's offset or
    // from the square's own. For the triangle 0.75 + 0.25 makes a whole cycle, so nothing is left.
    for (const Case c : {Case{kLFOSine, 0.0f, 431.0, 10}, Case{kLFOSine, 0.0f, 0.0, 0}, Case{kLFOSine, 0.0f, 882.0, 0},
                         Case{kLFOSine, 0.0f, -10.0, 10}, Case{kLFOSine, 0.5f, 0.0, 220},
                         Case{kLFOSquare, 0.0f, 0.0, 220}, Case{kLFOTri, 0.25f, 0.0, 0}}) {
        lfo.setShape(c.shape);
        lfo.setPhaseOffset(c.phaseOffset);
        EXPECT_EQ(lfo.samplesToCycleEnd(c.position), c.left) << c.shape << " " << c.phaseOffset << " " << c.position;
    }
    EXPECT_EQ(lfo.getPhaseOffset(), 0.25f);
    EXPECT_EQ(lfo.getShapeOffset(), 0.75f);
    EXPECT_EQ(lfo.getSampleRate(), 44100.0f);
    EXPECT_EQ(lfo.getFrequency(), 100.0);
    // Cycles shorter than a sample, and positions that are not numbers.
    lfo.setFrequency(50000.0);
    // A cycle here lasts only 0.882 samples, and the result is held at 1.
    EXPECT_EQ(lfo.samplesToCycleEnd(100.0), 1);
    // Restored so that the 1 expected next comes from the NaN position and not from the short
    // cycle.
    lfo.setFrequency(100.0);
    EXPECT_EQ(lfo.samplesToCycleEnd(std::nan("")), 1);
}
