// The effect as the host and the editor see it: hooks, the parameter table,
// value texts, FFT sizes, latency, tempo and LFO rates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dsp/NoteValues.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "halyard/CInsertFX.h"
#include "prismatic_fixture.h"
#include "tests/support/allocation_switches.h"
#include "tests/support/parameter_rows.h"

// Checks the effect without an editor. Most tests build a CFXPrismatic1 directly, set parameters
// or hooks on it and read back texts, sizes and rates; the first goes through the factory declared
// here, as a host would. Several tables run on one effect from top to bottom, so a case can depend
// on what the case before it left behind.
CInsertFX* createInsertFX();

namespace prismatic_test {
namespace {

// Changes a parameter on one effect and reads the other, to show that the two share neither values
// nor curve store.
TEST(PrismaticEffect, HookCreatesIndependentEffectsAndNullWithoutMemory) {
    std::unique_ptr<CInsertFX> a(createInsertFX()), b(createInsertFX());
    auto* fa = dynamic_cast<CFXPrismatic1*>(a.get());
    auto* fb = dynamic_cast<CFXPrismatic1*>(b.get());
    ASSERT_TRUE(fa && fb);
    EXPECT_STREQ(fa->getEffectName(), "Prismatic");
    EXPECT_EQ(fa->getParameterCount(), 88);
    set(*fa, kLPFrequency1, 1000.0f);
    EXPECT_EQ(fb->getParameter(kLPFrequency1)->getValue(), 22050.0f);
    EXPECT_NE(fa->getCurveStore(), fb->getCurveStore());
    // Declared after both effects are made, because non-throwing allocations fail for as long as
    // it lives. The hook must then return null instead of throwing.
    qor_test::FailNothrowAllocations failing;
    EXPECT_EQ(createInsertFX(), nullptr);
}

TEST(PrismaticEffect, TableHas88RowsWithTheirTexts) {
    CFXPrismatic1 fx;
    qor_test::expectParameterTable(fx, "tests/effects/prismatic/parameter_table.txt");
}

// The buffer starts zeroed, so a formatter that writes nothing gives an empty string.
std::string text(Halyard::ParameterProperty* p, float value) {
    char buffer[Halyard::kDisplayTextSize] = {};
    p->formatValue(value, buffer, 0);
    return buffer;
}

TEST(PrismaticFormatters, NoteShapeAndSpeedTexts) {
    const NoteValueList& notes = prismaticNoteValues();
    ASSERT_EQ(notes.size(), size_t(kNoteValueCount));
    char t[20];
    struct NoteCase {
        float value;
        const char* expected;
    };
    // The last index is 32. A value of 32.98 gives an empty text and is not cut down to 32, and a
    // negative value gives an empty text too.
    for (const NoteCase& c :
         {NoteCase{32.0f, notes[32].text}, NoteCase{0.0f, notes[0].text}, NoteCase{32.98f, ""}, NoteCase{-1.0f, ""}}) {
        formatNoteValue(c.value, t);
        EXPECT_STREQ(t, c.expected) << c.value;
    }
    for (const NoteCase& c : {NoteCase{0, "Sine"}, NoteCase{3, "Tri"}, NoteCase{10, "Square"}, NoteCase{16, "Rnd Tri"},
                              NoteCase{17, ""}, NoteCase{-1, ""}}) {
        formatLFOShape(c.value, t);
        EXPECT_STREQ(t, c.expected) << c.value;
    }
    // The speed rises with the square of the value: 0.01 + 19.99 * 0.25 = 5.0075, shown as 5.01.
    for (const NoteCase& c : {NoteCase{0.0f, "0.01Hz"}, NoteCase{1.0f, "20.00Hz"}, NoteCase{0.5f, "5.01Hz"}}) {
        formatLFOSpeed(c.value, t, true, nullptr);
        EXPECT_STREQ(t, c.expected) << c.value;
    }
    formatLFOSpeed(0.5f, t, false, nullptr);
    EXPECT_STREQ(t, "5.01");
    EXPECT_EQ(lfoSyncNoteIndex(0.95f), 0);
    // Agrees with (1 - speed) * 10 cut to a whole number: 0.94 gives 0.6 and so 0, where rounding
    // would give 1. Faster speeds get lower indexes.
    EXPECT_EQ(lfoSyncNoteIndex(0.94f), 0);
    EXPECT_EQ(lfoSyncNoteIndex(0.5f), 5);
    EXPECT_EQ(lfoSyncNoteIndex(0.0f), 10);
    EXPECT_EQ(lfoShapeIndex(3.0f), libFX::kLFOTri);
    EXPECT_EQ(lfoShapeIndex(16.99f), -1);
}

TEST(PrismaticFormatters, RowsShowTheirTextsAndSpeedFollowsItsSync) {
    CFXPrismatic1 fx;
    const NoteValueList& notes = prismaticNoteValues();
    for (int32_t row :
         {int32_t(kMorphSpeed), int32_t(kEnv1Speed), int32_t(kEnv2Speed), int32_t(kEnv3Speed), int32_t(kEnv4Speed)})
        EXPECT_EQ(text(fx.getParameter(row), 7.0f), notes[7].text) << row;
    EXPECT_EQ(text(fx.getParameter(kLFO2Shape), 2.0f), "Abs Dbl Sine");
    // Synced by default: the straight note of the speed.
    EXPECT_EQ(text(fx.getParameter(kLFO1Speed), 1.0f), notes[0].text);
    EXPECT_EQ(text(fx.getParameter(kLFO2Speed), 0.5f), notes[5].text);
    set(fx, kLFO2Sync, 0.0f);
    // rfind() from position 0 tests only how the text begins, so a unit after the number is
    // allowed.
    EXPECT_EQ(text(fx.getParameter(kLFO2Speed), 0.5f).rfind("5.01", 0), 0u);
    EXPECT_EQ(text(fx.getParameter(kLFO1Speed), 1.0f), notes[0].text);
}

// A size other than 1024, 2048 or 4096 becomes 1024. The bin count is half the size, while the
// latency stays at 4096 for all of them.
TEST(PrismaticEffect, FFTSizesAndTheirNames) {
    struct Case {
        int32_t asked, given;
    };
    CFXPrismatic1 fx;
    for (const Case& c :
         {Case{512, 1024}, Case{8192, 1024}, Case{2048, 2048}, Case{4096, 4096}, Case{0, 1024}, Case{1024, 1024}}) {
        fx.setFFTSize(c.asked);
        EXPECT_EQ(fx.getFFTSize(), c.given) << c.asked;
        EXPECT_EQ(fx.getCurveStore()->binCount, c.given / 2) << c.asked;
        EXPECT_EQ(fx.getLatency(), 4096) << c.asked;
        EXPECT_FLOAT_EQ(fx.getBinWidth(), 44100.0f / float(c.given)) << c.asked;
    }
    EXPECT_STREQ(fftSizeName(2), "4096");
    EXPECT_STREQ(fftSizeName(3), "err(192):idx");
    fx.setFFTSize(1024);
    // A bin is 44100 / 1024, about 43.07 Hz, wide, so 1000 Hz falls in bin 23. Frequencies out of
    // range are held at 0 and at 512, half the FFT size.
    EXPECT_EQ(fx.frequencyToBin(1000.0f), int(1000.0f / (44100.0f / 1024.0f)));
    EXPECT_EQ(fx.frequencyToBin(30000.0f), 512);
    EXPECT_EQ(fx.frequencyToBin(-5.0f), 0);
}

TEST(PrismaticEffect, LatencyIsFramesAt44kPlusTheConverter) {
    CFXPrismatic1 fx;
    EXPECT_EQ(fx.getHostLatency(), 4096);
    EXPECT_EQ(fx.getSubBlockSize(), 44);
    fx.setSampleRate(96000.0f);
    EXPECT_EQ(fx.getLatencyRate(), 44100.0);
    EXPECT_GT(fx.getConverterDelay(), 0.0);
    // The 4096 frames count at 44100 Hz, so at 96000 Hz they last about 8916.46 host samples. The
    // converter's delay is added before rounding, not after.
    EXPECT_EQ(fx.getHostLatency(), int32_t(std::lround(4096.0 * 96000.0 / 44100.0 + fx.getConverterDelay())));
    EXPECT_EQ(fx.getSubBlockSize(), 96);
    fx.setSampleRate(500.0f);
    // A sub-block is one millisecond, cut to whole samples; at 500 Hz that would be 0, so it is
    // held at 1.
    EXPECT_EQ(fx.getSubBlockSize(), 1);
    fx.setSampleRate(std::nanf(""));
    // A rate that is not a number is ignored and the last one kept.
    EXPECT_EQ(fx.getSampleRate(), 500.0f);
}

TEST(PrismaticEffect, TempoIsHeldAndLFORatesFollowIt) {
    CFXPrismatic1 fx;
    const NoteValueList& notes = prismaticNoteValues();
    set(fx, kLFO1Speed, 0.5f);
    fx.setSyncModifier(0, 1);
    fx.setTempo(90.0f);
    // Triplet group, fifth straight note: index 11 + 5.
    EXPECT_DOUBLE_EQ(fx.getLFOFrequency(0), noteValueToRate(notes, 16, 90.0));
    EXPECT_EQ(int32_t(fx.getLFOModulator(0)->syncOffset), 11);
    struct Case {
        float asked, held;
    };
    // Zero, negative, infinite and NaN tempos leave the held 90 in place; finite positive ones are
    // limited to 20 to 999. After each case the LFO rate must still be finite and above 0.
    for (const Case& c : {Case{0.0f, 90.0f}, Case{std::nanf(""), 90.0f}, Case{-3.0f, 90.0f}, Case{INFINITY, 90.0f},
                          Case{1e9f, 999.0f}, Case{5.0f, 20.0f}, Case{133.0f, 133.0f}}) {
        fx.setTempo(c.asked);
        EXPECT_EQ(fx.getTempo(), c.held) << c.asked;
        EXPECT_TRUE(std::isfinite(fx.getLFOFrequency(0)) && fx.getLFOFrequency(0) > 0.0) << c.asked;
    }
    set(fx, kLFO2Sync, 0.0f);
    set(fx, kLFO2Speed, 1.0f);
    // With sync off the rate comes from the speed alone, whatever tempo the loop left behind.
    EXPECT_FLOAT_EQ(float(fx.getLFOFrequency(1)), 20.0f);
    EXPECT_EQ(int32_t(fx.getLFOModulator(1)->syncOffset), 0);
    // A modifier of 7 is not taken, and the one in force, 0, stays.
    fx.setSyncModifier(1, 7);
    EXPECT_EQ(fx.getSyncModifier(1), 0);
}

}  // namespace
}  // namespace prismatic_test
