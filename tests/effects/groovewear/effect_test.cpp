// The effect class: identity and hooks, the parameter table and the values
// the engine has before the first block, the value texts, the skewed cut
// rows, the auto-off time and the editor view.
#include <cstring>
#include <string>

#include "effects/groovewear/CFXVinylSimulatorEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/support/parameter_rows.h"

namespace groovewear_test {
namespace {

using namespace Halyard;

using EffectTest = GroovewearTest;

TEST_F(EffectTest, IdentityAndHooks) {
    EXPECT_STREQ(getPluginName(), "QOR Groovewear");
    // Each character fills one byte, the first one highest, so 0x51, 0x67, 0x72 and 0x77 pack into
    // 0x51677277. The next line pins the same number without the shifts.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | int32_t('g') << 16 | int32_t('r') << 8 | int32_t('w'));
    EXPECT_EQ(getPluginUniqueID(), 0x51677277);
    EXPECT_FALSE(hasSidechainInput());
    std::unique_ptr<CInsertFX> fx(createInsertFX());
    // A null effect or one of another class stops the test here, before the pointer is followed
    // below.
    ASSERT_NE(dynamic_cast<CFXVinylSimulator*>(fx.get()), nullptr);
    EXPECT_STREQ(fx->getEffectName(), "Groovewear");
    EXPECT_EQ(fx->getParameterCount(), 28);
    EXPECT_EQ(fx->getLatency(), 0);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
}

TEST_F(EffectTest, EveryRowAndItsDefaultReachTheEngineBeforeTheFirstBlock) {
    CFXVinylSimulator fx;
    qor_test::expectParameterTable(fx, "tests/effects/groovewear/parameter_table.txt");
    for (int i = 0; i < kParameterCount; ++i) {
        // No rate is set and no block has run, so construction alone must hand the defaults over.
        // The comparison is exact because the engine holds plain values, not normalized ones.
        EXPECT_EQ(fx.engine()->parameterValue(i), fx.getParameterDescriptor(i)->defaultValue) << i;
        // Row constants serve as list index and as code alike, so the two must agree.
        EXPECT_EQ(fx.getParameter(i)->parameterCode, i);
        EXPECT_NE(fx.getModulationAmount(i), nullptr);
        EXPECT_EQ(*fx.getModulationAmount(i), 0.0f);
    }
    EXPECT_EQ(fx.getModulationAmount(kParameterCount), nullptr);
    // In the plug-in object the list holds the framework's five as well.
    CKeystone_HalyardPlugin plugin(nullptr);
    // The effect's 28 rows and the framework's 5 make 33. The effect's own lookup still ends at
    // row 27, so 28 and -1 both give null.
    EXPECT_EQ(plugin.getParameterCount(), 33);
    EXPECT_EQ(plugin.getEffect()->getParameter(28), nullptr);
    EXPECT_EQ(plugin.getEffect()->getParameter(-1), nullptr);
}

TEST_F(EffectTest, ChangesReachTheEngineAsPlainValues) {
    CFXVinylSimulator fx;
    set(fx, kCrackleLowCut, 1234.0f);
    EXPECT_EQ(fx.engine()->parameterValue(kCrackleLowCut), 1234.0f);
    // Halfway along the skewed scale lies about 865.7, and the engine must receive that figure
    // rather than 0.5.
    fx.getParameter(kScratchLowCut)->setNormalized(0.5f);
    EXPECT_NEAR(fx.engine()->parameterValue(kScratchLowCut), 865.7f, 0.05f);
    fx.getParameter(kCrackleLowCut)->setNormalized(0.5f);
    EXPECT_NEAR(fx.getParameter(kCrackleLowCut)->getValue(), 865.7f, 0.05f);
    set(fx, kAgeOffset, -0.25f);
    EXPECT_EQ(fx.engine()->parameterValue(kAgeOffset), -0.25f);
}

TEST_F(EffectTest, ValueTexts) {
    CFXVinylSimulator fx;
    struct Case {
        int row;
        float value;
        const char* text;
    };
    // Noise type blends in two halves: 0.25 is midway from white to pink, 0.75 midway from pink to
    // brown, and exactly 0.5 has a text of its own. Numbered types count from 0 but show from 1,
    // and the fraction is dropped: 2.97 becomes 2 and reads "3". Two-way rows switch just above
    // 0.5, so 0.5 itself still belongs to the lower choice.
    const Case cases[] = {
        {kNoiseType, 0.0f, "White 100.0%, Pink 0.0%"},
        {kNoiseType, 0.25f, "White 50.0%, Pink 50.0%"},
        {kNoiseType, 0.5f, "Pink 100%"},
        {kNoiseType, 0.75f, "Pink 50.0%, Brown 50.0%"},
        {kNoiseType, 1.0f, "Pink 0.0%, Brown 100.0%"},
        {kScratchType, 0.0f, "1"},
        {kScratchType, 3.0f, "4"},
        {kCrackleType, 2.97f, "3"},
        {kInput, 0.5f, "Phono"},
        {kInput, 0.51f, "Line"},
        {kHumType, 0.5f, "60 Hz"},
        {kHumType, 1.0f, "50 Hz"},
        {kHumPre, 1.0f, "Pre Filters/Dist"},
        {kRumblePre, 0.0f, "Post Filters/Dist"},
        {kEngineSpeed, 0.0f, "33 rpm"},
        {kEngineSpeed, 1.0f, "45 rpm"},
        {kRumbleType, 1.0f, "Low"},
        {kRumbleType, 0.5f, "High"},
        {kAutoOff, 1.0f, "On"},
        {kCrackleLowCut, 1000.0f, "1000.0Hz"},
    };
    for (const Case& c : cases) {
        // A fresh zeroed buffer for each case keeps an earlier text from passing for a later one.
        char text[kDisplayTextSize] = {};
        fx.getParameter(c.row)->formatValue(c.value, text, kFormatUnit);
        EXPECT_STREQ(text, c.text) << c.row << " " << c.value;
    }
    char text[kDisplayTextSize] = {};
    fx.getParameter(kRumbleType)->formatValue(fx.getParameter(kRumbleType)->getValue(), text, kFormatUnit);
    EXPECT_STREQ(text, "Low") << "the row's default";
}

TEST_F(EffectTest, AutoOffTimeGoesToTheEngine) {
    CFXVinylSimulator fx;
    EXPECT_EQ(fx.getAutoOffTime(), 0.5f);
    fx.setSampleRate(48000.0f);
    fx.setAutoOffTime(2.0f);
    EXPECT_EQ(fx.getAutoOffTime(), 2.0f);
    // 2 s at 48000 Hz are 96000 samples; the time is set after the rate, so the length must be
    // worked out again at that point.
    EXPECT_EQ(fx.engine()->autoOffLength(), 96000);
    EXPECT_TRUE(fx.isCounterRunning()) << "a rate change sets the counter's limit to 1";
    fx.stopCounter();
    EXPECT_FALSE(fx.isCounterRunning());
}

TEST_F(EffectTest, TheEditorViewIsMadeOnceAndKept) {
    CFXVinylSimulator fx;
    EXPECT_EQ(fx.editor(), nullptr);
    Halyard::IEffectEditor* view = fx.createEditor();
    ASSERT_NE(view, nullptr);
    // A second call must hand back the same object. The test never deletes the view, as the effect
    // keeps it.
    EXPECT_EQ(fx.createEditor(), view);
    auto* editor = dynamic_cast<Velum::CFXVinylSimulatorEditor*>(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->getClassName(), "CFXVinylSimulatorEditor");
    // The type check accepts the class's own name and that of its generic base, and refuses an
    // unrelated one.
    EXPECT_TRUE(editor->isTypeOf("CFXVinylSimulatorEditor"));
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_FALSE(editor->isTypeOf("CControl"));
    EXPECT_EQ(editor->getVinylSimulator(), &fx);
}

}  // namespace
}  // namespace groovewear_test
