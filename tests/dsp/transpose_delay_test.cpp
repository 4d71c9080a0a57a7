/*
 * Checks the state the delay derives from its settings: the window in samples with its half and
 * reciprocal, the starting delay, the delay step and the filters' targets. No audio is run through
 * it; the tests call the setters, update, updateWindow and reset and read the fields. A window
 * request only stores a target, which a later reset turns into samples, so the order of those
 * calls matters. Each test makes a block of its own on the heap.
 */
#include "dsp/CTransposeDelay.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {

// 8 MiB of lines per block: keep them off the stack.
std::unique_ptr<CTransposeDelay> makeBlock() { return std::make_unique<CTransposeDelay>(); }

// The half and the reciprocal are kept beside the sample count and must change with it: 882 gives
// 441 and 1/882.
void expectWindow(const CTransposeDelay& t, int samples) {
    EXPECT_EQ(t.windowSamples, samples);
    EXPECT_EQ(t.halfWindow, samples / 2);
    EXPECT_DOUBLE_EQ(t.invWindow, 1.0 / samples);
}

TEST(TransposeDelayTest, ConstructionAndRateChange) {
    auto t = makeBlock();
    EXPECT_EQ(t->bufferLength, 262144);
    // 882 samples are 20 ms at 44.1 kHz; the same 20 ms become 960 at 48 kHz below.
    expectWindow(*t, 882);
    EXPECT_EQ(t->delayA, 882.0);
    EXPECT_EQ(t->writePos, 1);
    EXPECT_EQ(t->filterLeft.targetSubDivision, 1.0);
    EXPECT_EQ(t->filterRight.targetSubDivision, 1.0);
    // The constructor's reset took the ratio as the filters' subdivision; coefficients stay neutral.
    EXPECT_NEAR(t->filterLeft.subDivision, std::pow(2.0, 7.0 / 12.0), 1e-15);
    EXPECT_EQ(t->filterLeft.b0[0], 1.0);
    EXPECT_EQ(t->filterLeft.a1[0], 0.0);
    for (int i : {0, 1, 131072, 262143}) {
        EXPECT_EQ(t->delayLeft[i], 0.0);
        EXPECT_EQ(t->dryRight[i], 0.0);
    }
    // The rate change moves the filter target from 1.0 to the ratio of seven semitones, 2^(7/12).
    t->update(48000.0);
    expectWindow(*t, 960);
    EXPECT_EQ(t->sampleRate, 48000.0);
    EXPECT_NEAR(t->filterLeft.targetSubDivision, 1.4983070768766815, 1e-12);
}

TEST(TransposeDelayTest, WindowRequests) {
    auto t = makeBlock();
    t->setWindowLength(15.01);
    expectWindow(*t, 882);  // takes effect at reset or through the engines' glide
    t->reset();
    // 15.01 ms at 44.1 samples per ms is 661.9, which becomes 662.
    expectWindow(*t, 662);
    EXPECT_EQ(t->delayA, 662.0);
    EXPECT_EQ(t->windowMs, 15.01);

    // The cases run in order on one block, so a refused request must leave the target of the case
    // before it. The ends 1 and 5000 ms are themselves accepted.
    const struct {
        double ms;
        bool accepted;
    } cases[] = {{0.5, false}, {15.01, false}, {6000.0, false}, {1.0, true}, {5000.0, true}};
    for (const auto& c : cases) {
        const double before = t->targetWindowMs;
        t->setWindowLength(c.ms);
        EXPECT_EQ(t->targetWindowMs, c.accepted ? c.ms : before) << c.ms;
    }
}

TEST(TransposeDelayTest, SemitonesSetRatioStepAndFilterTargets) {
    auto t = makeBlock();
    const struct {
        double semitones, ratio, target;
    } cases[] = {{7.0, 1.4983070768766815, 1.4983070768766815}, {-12.0, 0.5, 1.0}, {0.0, 1.0, 1.0}, {12.0, 2.0, 2.0}};
    for (const auto& c : cases) {
        t->setSemitones(c.semitones);
        // The step is one minus the ratio: an octave up gives -1, an octave down 0.5, no shift 0.
        // The filter target follows the ratio upwards but stays at 1.0 for downward shifts.
        EXPECT_NEAR(t->delayStep, 1.0 - c.ratio, 1e-15) << c.semitones;
        EXPECT_NEAR(t->filterLeft.targetSubDivision, c.target, 1e-15);
        EXPECT_NEAR(t->filterRight.targetSubDivision, c.target, 1e-15);
    }
    // Cents are a plain field that the next setSemitones takes in: 50 cents are half a semitone.
    t->cents = 50.0;
    t->setSemitones(0.0);
    EXPECT_NEAR(t->delayStep, 1.0 - std::pow(2.0, 0.5 / 12.0), 1e-15);
}

// A window accepted at 44.1 kHz must still fit the lines at a higher rate.
TEST(TransposeDelayTest, WindowStaysInsideTheLinesAtHigherRates) {
    auto t = makeBlock();
    t->setWindowLength(5000.0);
    t->reset();
    expectWindow(*t, 220500);
    for (double hz : {96000.0, 192000.0}) {
        t->update(hz);
        // 5000 ms would need 480000 samples at 96 kHz, more than the 262144 of a line, so the
        // window is held at 262134.
        EXPECT_LE(t->windowSamples, t->bufferLength - 10) << hz;
        EXPECT_EQ(t->windowSamples % 2, 0);
        EXPECT_EQ(t->halfWindow * 2, t->windowSamples);
        t->updateWindow();
        EXPECT_EQ(t->windowSamples, 262134);
        t->reset();
        EXPECT_EQ(t->windowSamples, 262134);
        EXPECT_LE(t->delayA, t->bufferLength - 10);
    }
    // A rate of zero leaves a usable window rather than a division by zero.
    t->update(0.0);
    EXPECT_EQ(t->windowSamples, 2);
    EXPECT_TRUE(std::isfinite(t->invWindow));
}

}  // namespace
