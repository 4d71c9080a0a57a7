// The effect class: identity, the parameter table, the Transpose texts, what
// each row sends to the processor, slices and latency, the anti-alias option.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "effects/tonelift/CFXTonelift.h"
#include "effects/tonelift/CFXToneliftEditor.h"
#include "halyard/CInsertFX.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/test_support.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using namespace Tonelift;
using Halyard::ParameterProperty;

// Each test builds a CFXTonelift with makeEffect, changes it through its parameter rows or direct
// setters, and reads the outcome from the effect or from its processor's engine. The rows and
// setters only post values, so settle has to run the processor before the engine is read.
// makeEffect also settles once, which starts the tests at 44100 Hz with the defaults already
// applied. Where several values are tried on one effect, later expectations can rest on the last
// value accepted before them.
class ToneliftEffect : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXTonelift> makeEffect() {
        auto fx = std::make_unique<CFXTonelift>();
        fx->setBlockSize(512);
        fx->setSampleRate(44100.0f);
        settle(*fx->processor());
        return fx;
    }
    // Goes through the row's own setValue, so the change takes the route from parameter to effect
    // to processor. It does not settle; the caller does that once after a group of changes.
    static void set(CFXTonelift& fx, int row, float value) { fx.getParameter(row)->setValue(value); }
    static std::string text(CFXTonelift& fx, int row, float value) {
        char buffer[Halyard::kDisplayTextSize] = {};
        fx.getParameter(row)->formatValue(value, buffer, 0);
        return buffer;
    }
};

TEST_F(ToneliftEffect, IdentityAndEveryRowOfTheTable) {
    EXPECT_STREQ(getPluginName(), "QOR Tonelift");
    EXPECT_EQ(getPluginUniqueID(), 0x516C6F66);
    // The shifts bind tighter than the bitwise or, so the first character lands in the highest
    // byte: 0x51, 0x6C, 0x6F, 0x66.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | 'l' << 16 | 'o' << 8 | 'f');
    EXPECT_FALSE(hasSidechainInput());
    std::unique_ptr<CInsertFX> made(createInsertFX());
    ASSERT_NE(dynamic_cast<CFXTonelift*>(made.get()), nullptr);
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Tonelift");
    EXPECT_EQ(fx->getParameterCount(), 7);
    qor_test::expectParameterTable(*fx, "tests/effects/tonelift/parameter_table.txt");
    for (int row = 0; row < kParameterCount; ++row) {
        // Comparing two truth values checks both directions: Transpose must have a plain formatter
        // and the other rows must have none.
        EXPECT_EQ(fx->getParameter(row)->plainFormatter != nullptr, row == kTranspose) << row;
        ASSERT_NE(fx->getModulationAmount(row), nullptr);
        EXPECT_EQ(*fx->getModulationAmount(row), 0.0f);
    }
    // One past the last row, a negative row and a very large one must give null instead of
    // indexing outside the table.
    for (const int row : {7, -1, 0x6B427970}) {
        EXPECT_EQ(fx->getParameter(row), nullptr) << row;
        EXPECT_EQ(fx->getModulationAmount(row), nullptr) << row;
    }
}

TEST_F(ToneliftEffect, TransposeTexts) {
    struct Case {
        float value;
        const char* text;
    };
    auto fx = makeEffect();
    // The whole part is cut toward zero and the rest becomes cents, each with the sign of the
    // value. So -2.5 gives -2 and -50, and -0.3 keeps its minus in front of the zero.
    for (const Case c :
         {Case{0.0f, "+0 +0 cent"}, Case{2.5f, "+2 +50 cent"}, Case{-2.5f, "-2 -50 cent"}, Case{-0.3f, "-0 -30 cent"},
          Case{7.25f, "+7 +25 cent"}, Case{-24.0f, "-24 -0 cent"}, Case{2.999f, "+2 +100 cent"}}) {
        char buffer[Halyard::kDisplayTextSize] = {};
        formatTransposeCents(c.value, buffer, true);
        EXPECT_STREQ(buffer, c.text) << c.value;
        // The formatter wins over the row's display type.
        EXPECT_EQ(text(*fx, kTranspose, c.value), c.text) << c.value;
    }
    // A null buffer has nothing to compare; the check is that the call returns.
    formatTransposeCents(1.0f, nullptr, false);
    EXPECT_EQ(text(*fx, kFine, 0.25f), "+0 +25 cent");
    EXPECT_EQ(text(*fx, kTransposeSteps, 1.0f), "On");
}

TEST_F(ToneliftEffect, RowsReachTheProcessor) {
    auto fx = makeEffect();
    const libFXTonelift& p = *fx->processor();
    set(*fx, kMix, 0.4f);
    set(*fx, kFeedback, 1.0f);
    set(*fx, kGrainSize, 120.0f);
    set(*fx, kTransposeSteps, 0.0f);
    set(*fx, kTranspose, 3.0f);
    set(*fx, kPitchMod, -1.0f);
    set(*fx, kFine, 0.5f);
    // Exactly one settle: the glide expectations below hold for a single processor call and would
    // fail after a second one.
    settle(*fx->processor());
    EXPECT_DOUBLE_EQ(p.engine().mix, double(0.4f));
    // The processor scales feedback by 0.9, so a full row gives 0.9 and not a loop at unity gain.
    EXPECT_DOUBLE_EQ(p.engine().feedback, 0.9);
    EXPECT_NEAR(p.engine().targetWindowMs, 120.0, 1e-4);
    // One call at 44100 Hz covers 0.028 of the way from 0 to the target, so 3 semitones have
    // reached 0.084.
    EXPECT_FLOAT_EQ(p.currentTranspose(), 3.0f * 0.028f);
    EXPECT_FLOAT_EQ(p.currentPitchModifier(), -0.028f);
    // A modulation amount moves the value by its share of the range.
    *fx->getModulationAmount(kMix) = 0.5f;
    // Writing through the pointer notifies nobody, so the row is applied by hand. Mix then goes
    // from 0.4 to 0.7, which is 0.4 plus half of the 0.6 left up to 1.
    fx->applyParameter(fx->getParameter(kMix));
    settle(*fx->processor());
    EXPECT_NEAR(p.engine().mix, 0.7, 1e-6);
    // Rows of other tables never reach the processor.
    ParameterProperty stranger;
    stranger.setMin(0.0f);
    stranger.setMax(1.0f);
    for (const int32_t code : {7, -1, 0x6B427970}) {
        stranger.parameterCode = code;
        // Zero differs from the mix and feedback set above, so a code mistaken for either row
        // would show in the checks below.
        stranger.setValue(0.0f);
        fx->parameterChanged(&stranger);
    }
    settle(*fx->processor());
    EXPECT_NEAR(p.engine().mix, 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(p.engine().feedback, 0.9);
}

TEST_F(ToneliftEffect, SlicesOfAMillisecondAndTheLatencyAtEachRate) {
    // A slice is a thousandth of the rate in whole frames and at least 1, as at 500 Hz. Latency is
    // a fifth of the rate, 9600 at 48000 Hz, but no less than 4410: 8000 Hz would otherwise give
    // 1600.
    struct Case {
        float rate;
        int32_t slice, latency;
    };
    auto fx = makeEffect();
    for (const Case c : {Case{44100.0f, 44, 8820}, Case{48000.0f, 48, 9600}, Case{96000.0f, 96, 19200},
                         Case{8000.0f, 8, 4410}, Case{500.0f, 1, 4410}}) {
        fx->setSampleRate(c.rate);
        EXPECT_EQ(fx->getSubBlockSize(), c.slice) << c.rate;
        EXPECT_EQ(fx->getLatency(), c.latency) << c.rate;
        EXPECT_EQ(fx->getHostLatency(), c.latency) << c.rate;
        EXPECT_TRUE(fx->isCounterRunning());
    }
    // Rates the processor refuses leave the slices as they were.
    for (const float bad : {0.0f, -1.0f, 1e9f}) {
        // The expected 1 and 4410 belong to 500 Hz, the last rate accepted above, so reordering
        // those cases changes what must hold here.
        fx->setSampleRate(bad);
        EXPECT_EQ(fx->getSubBlockSize(), 1) << bad;
        EXPECT_EQ(fx->getLatency(), 4410) << bad;
    }
    // An effect that was never given a rate reports 8830, not the 8820 that setting 44100 Hz
    // gives.
    CFXTonelift fresh;
    EXPECT_EQ(fresh.getLatency(), 8830);
}

TEST_F(ToneliftEffect, AntiAliasOptionIsNoParameter) {
    auto fx = makeEffect();
    EXPECT_TRUE(fx->isAntiAliasOn());
    fx->setAntiAlias(false);
    EXPECT_FALSE(fx->isAntiAliasOn());
    // isAntiAliasOn answers with the posted choice at once, while the engine takes it over only
    // when the processor runs.
    settle(*fx->processor());
    EXPECT_FALSE(fx->processor()->engine().antiAlias);
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ(fx->getParameter(row)->getValue(), fx->getParameterDescriptor(row)->defaultValue) << row;
    fx->setAntiAlias(true);
    settle(*fx->processor());
    EXPECT_TRUE(fx->processor()->engine().antiAlias);
}

TEST_F(ToneliftEffect, EditorViewIsMadeOnceAndKept) {
    auto fx = makeEffect();
    EXPECT_EQ(fx->editor(), nullptr);
    Halyard::IEffectEditor* first = fx->createEditor();
    ASSERT_NE(first, nullptr);
    // The effect keeps the editor, so a second request returns the same pointer and the test
    // deletes nothing.
    EXPECT_EQ(fx->createEditor(), first);
    EXPECT_STREQ(fx->editor()->getClassName(), "CFXToneliftEditor");
    EXPECT_TRUE(fx->editor()->isTypeOf("CFXToneliftEditor"));
    EXPECT_TRUE(fx->editor()->isTypeOf("CFXGenericEditor"));
    EXPECT_FALSE(fx->editor()->isTypeOf("CFXBandwideEditor"));
}

}  // namespace
}  // namespace tonelift_test
