/*
 * Tests the effect from the outside: each test builds its own instance, moves parameter rows on it
 * and reads back what the rows, the engine, the envelopes or the modulation handlers then hold.
 * Many rows carry a list index or a value whose range depends on other rows, so the tests check
 * both sides of that translation. The order of the set calls is part of each test, because a row
 * can rewrite or limit another.
 */
#include <gtest/gtest.h>

#include <string>

#include "effects/sweepline/SweeplineResources.h"
#include "tests/effects/sweepline/sweepline_fixture.h"
#include "tests/support/parameter_rows.h"

namespace sweepline_test {
namespace {

using namespace Halyard;

// The text is made from the value passed in, not from the one the row stored, so a limited or
// rounded row would not show here.
std::string shown(CInsertFX& fx, int32_t row, float value) {
    set(fx, row, value);
    char text[kDisplayTextSize] = {};
    fx.getParameter(row)->formatValue(value, text, 0);
    return text;
}

TEST(SweeplineEffect, IdentityAndEveryRow) {
    auto fx = makeEffect(48000.0f);
    EXPECT_STREQ(kModule.pluginName, "QOR Sweepline");
    EXPECT_EQ(kModule.uniqueId, 0x51737770);
    EXPECT_FALSE(kModule.sidechain);
    EXPECT_STREQ(fx->getEffectName(), "Sweepline");
    EXPECT_EQ(fx->getParameterCount(), 75);
    qor_test::expectParameterTable(*fx, "tests/effects/sweepline/parameter_table.txt");
    // A sub-block is one millisecond: 48 samples at 48000 Hz. At 800 Hz that would be 0.8 of a
    // sample, and the length stays at 1.
    EXPECT_EQ(fx->getSubBlockSize(), 48);
    fx->setSampleRate(800.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 1);
    EXPECT_NE(fx->getModulationAmount(kLPCutoff), nullptr);
    // Row 99 lies beyond the 75 rows. It must give the same pointer as kAutomation2 instead of
    // null.
    EXPECT_EQ(fx->getModulationAmount(99), fx->getModulationAmount(kAutomation2));
}

// The effect leaves its rows' texts unnamed: they must be what the first
// instance's naming would make of them.
TEST(SweeplineEffect, IdsAndNamesAreTheFirstInstancesOnes) {
    auto fx = makeEffect(48000.0f);
    for (int32_t i = 0; i < fx->getParameterCount(); ++i) {
        ParameterProperty* p = fx->getParameter(i);
        const ParameterDescriptor* d = fx->getParameterDescriptor(i);
        ASSERT_TRUE(p && d) << i;
        // Ids take two numbers and names only one, so the two substitutions get different
        // arguments.
        const int32_t idNumbers[] = {1, 0}, variant = 0;
        char text[256];
        substituteNumbers(d->id.c_str(), idNumbers, 2, text, sizeof text);
        EXPECT_STREQ(p->getId(), text) << i;
        substituteNumbers(d->name.c_str(), &variant, 1, text, sizeof text);
        EXPECT_STREQ(p->getName(), text) << i;
    }
}

TEST(SweeplineEffect, RowsShowTheirFormattersAndSendMappedValues) {
    auto fx = makeEffect();
    struct Case {
        int32_t row;
        float value;
        const char* text;
    };
    // The values are positions in each row's own list, so the same number reads differently from
    // row to row: 16 is "Peak Soft" for the shape and "1/16T" for the synced rate.
    for (const Case c :
         {Case{kEnv1Length, 11.0f, "1/4T"}, Case{kEnv1Length, 4.0f, "1 Bar"}, Case{kLFO1Shape, 0.0f, "Sine"},
          Case{kLFO1Shape, 16.0f, "Peak Soft"}, Case{kLFO1RateSynced, 16.0f, "1/16T"},
          Case{kLFO1RateSynced, 17.0f, "4/1D"}, Case{kTimeOffset, 3.0f, "+3 x 16th"}, Case{kLPSlope, 1.0f, "24 db/Oct"},
          Case{kHPSlope, 0.0f, "12 db/Oct"}})
        EXPECT_EQ(shown(*fx, c.row, c.value), c.text) << c.row << " " << c.value;
    set(*fx, kEnv2Length, 11.0f);
    // The engine gets a note value, not the list index: index 11 arrives as 29.
    EXPECT_EQ(fx->engine()->getEnvelopeLength(1), 29);
    set(*fx, kEnv2Length, 10.0f);
    // Index 10 arrives as 29 too. The engine's value cannot tell the two rows apart, so the index
    // has to be asked of the effect.
    EXPECT_EQ(fx->engine()->getEnvelopeLength(1), 29);
    EXPECT_EQ(fx->getEnvelopeLengthIndex(1), 10);
    set(*fx, kLFO2Shape, 16.0f);
    set(*fx, kLFO2RateSynced, 17.0f);
    const Stereo in = tones(64);
    Stereo out(64);
    // StereoBuffers takes pointers to non-const samples for input as well as output, hence the
    // casts.
    StereoBuffers i{const_cast<float*>(in.l.data()), const_cast<float*>(in.r.data())}, o{out.l.data(), out.r.data()};
    fx->process(i, o, nullptr, 64);
    EXPECT_EQ(fx->engine()->lfo(1).getShape(), libFX::kLFOPeakSoft);
}

TEST(SweeplineEffect, TimeOffsetRangeFollowsTheLongerEnvelope) {
    auto fx = makeEffect();
    ParameterProperty* offset = fx->getParameter(kTimeOffset);
    // The limits are half the longer envelope, counted in sixteenths. One bar has 16, which gives
    // 8 either way; eight bars have 128, which gives 64.
    EXPECT_EQ(offset->getMin(), -8.0f);
    EXPECT_EQ(offset->getMax(), 8.0f);
    set(*fx, kEnv1Length, 7.0f);  // 8 bars
    EXPECT_EQ(offset->getMin(), -64.0f);
    EXPECT_EQ(offset->getMax(), 64.0f);
    set(*fx, kTimeOffset, 12.0f);
    set(*fx, kEnv2Length, 2.0f);
    // Envelope 1 is still eight bars long, so shortening envelope 2 leaves the range and the 12
    // alone.
    EXPECT_EQ(offset->getValue(), 12.0f);
    set(*fx, kEnv1Length, 4.0f);
    // Now the longer envelope is one bar and the range shrinks to 8. The stored 12 is pulled to
    // the new limit, and the engine must hear of it as well.
    EXPECT_EQ(offset->getValue(), 8.0f);
    EXPECT_EQ(fx->engine()->getTimeOffset(), 8);
    set(*fx, kTimeOffset, -3.0f);
    set(*fx, kEnv2Length, 0.0f);
    set(*fx, kEnv1Length, 5.0f);
    // A value that fits the new range is kept with its sign, whatever the lengths did in between.
    EXPECT_EQ(offset->getValue(), -3.0f);
    EXPECT_EQ(fx->engine()->getTimeOffset(), -3);
}

TEST(SweeplineEffect, SyncSwitchConvertsBetweenFreeAndSyncedRates) {
    auto fx = makeEffect();
    set(*fx, kLFO1Sync, 0.0f);
    set(*fx, kLFO1RateSynced, 10.0f);
    set(*fx, kLFO1Rate, 2.0f);
    set(*fx, kLFO1Sync, 1.0f);
    // At 120 BPM 2 Hz is a quarter, index 6. It replaces the 10 set before, so switching sync on
    // overwrites the synced row.
    EXPECT_EQ(fx->getParameter(kLFO1RateSynced)->getValue(), 6.0f);
    set(*fx, kLFO1RateSynced, 7.0f);  // an eighth: 4 Hz
    set(*fx, kLFO1Sync, 0.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(kLFO1Rate)->getValue(), 4.0f);
    // LFO 2 converts by its own rows only.
    set(*fx, kLFO2Sync, 0.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(kLFO2Rate)->getValue(), 2.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(kLFO1Rate)->getValue(), 4.0f);
}

TEST(SweeplineEffect, FreshEffectHasDefaultShapesEmptyMatricesAndDefaults) {
    auto fx = makeEffect();
    for (int32_t k = 0; k < 2; ++k) {
        libFX::libFXPingPongEnvelope* env = fx->getEnvelope(k);
        ASSERT_NE(env, nullptr);
        ASSERT_EQ(env->getNumPoints(), 1);
        EXPECT_EQ(env->getStartValue(), 0.0f);
        EXPECT_EQ(env->getPoint(0)->value, 1.0f);
        EXPECT_EQ(fx->getModHandler(k)->getNumSlots(), 5);
        EXPECT_EQ(fx->getModHandler(k)->getRouteCount(), 0);
    }
    EXPECT_TRUE(fx->isIndependentPlay());
    EXPECT_EQ(fx->getEnvelopeLengthIndex(0), 4);
    // A route and an inverted envelope give loadDefaultPreset something to undo; on a fresh effect
    // the checks below would pass without it.
    fx->getModHandler(0)->setSlotSource(0, 2);
    fx->getModHandler(0)->setSlotDestination(0, 2);
    fx->invertEnvelope(0);
    fx->loadDefaultPreset();
    EXPECT_EQ(fx->getEnvelope(0)->getStartValue(), 0.0f);
    EXPECT_EQ(fx->getModHandler(0)->getRouteCount(), 0);
    fx->invertEnvelope(1);
    fx->resetEnvelope(1);
    EXPECT_EQ(fx->getEnvelope(1)->getStartValue(), 0.0f);
    // Only two handlers exist, and an index past them gives the last one.
    EXPECT_EQ(fx->getModHandler(5), fx->getModHandler(1));
}

TEST(SweeplineEffect, AbsurdRatesAndTempiAreIgnored) {
    auto fx = makeEffect(48000.0f);
    // Rejected rates must leave both the old rate and the sub-block length derived from it.
    for (const float rate : {0.0f, -1.0f, std::nanf(""), INFINITY}) fx->setSampleRate(rate);
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 48);
    for (const float bpm : {0.0f, std::nanf(""), -1.0f}) fx->setTempo(bpm);
    EXPECT_EQ(fx->engine()->getTempo(), 120.0f);
    // A finite but huge tempo is limited to 999, unlike the zero, negative and NaN ones above,
    // which leave the tempo at 120.
    fx->setTempo(1e9f);
    EXPECT_EQ(fx->engine()->getTempo(), 999.0f);
    set(*fx, kLFO1Sync, 0.0f);
    // Switching sync off converts the synced rate at that extreme tempo, and the free rate must
    // still come out above 0.
    EXPECT_GT(fx->getParameter(kLFO1Rate)->getValue(), 0.0f);
}

}  // namespace
}  // namespace sweepline_test
