// The effect class: identity, the parameter table and its texts, parameter
// routing, and which changes rebuild the transfer tables.
#include <string>

#include "curvebend_fixture.h"
#include "effects/shared/ValueTexts.h"
#include "tests/support/parameter_rows.h"

namespace curvebend_test {
namespace {

using namespace Curvebend;

// Tests the effect class without an editor: its identity, parameter table, value texts and the way
// from a parameter to the engine. Tests make an effect, change parameters or curves, and read the
// result from the engine's targets, its bend() output or its count of table builds. That count
// tells which changes cost a rebuild and which do not. The last test pins the state after
// construction, which the others start from.
TEST_F(CurvebendEffectTest, IdentityAndLatency) {
    EXPECT_STREQ(getPluginName(), "QOR Curvebend");
    EXPECT_EQ(getPluginUniqueID(), 0x51637262);
    // The id is four characters packed with the first in the highest byte: 0x51, 0x63, 0x72, 0x62.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | int32_t('c') << 16 | int32_t('r') << 8 | int32_t('b'));
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Curvebend");
    EXPECT_EQ(fx->getParameterCount(), 15);
    for (float rate : {44100.0f, 48000.0f}) {
        fx->setSampleRate(rate);
        // Latency depends on the sample rate and not on the oversampling choice: 8 at both lower
        // rates, 14 at 96 kHz.
        for (float choice : {0.0f, 1.0f, 4.0f}) {
            set(*fx, kOversampling, choice);
            EXPECT_EQ(fx->getLatency(), 8) << rate << " " << choice;
        }
    }
    fx->setSampleRate(96000.0f);
    EXPECT_EQ(fx->getLatency(), 14);
    EXPECT_TRUE(fx->isCounterRunning());
}

TEST_F(CurvebendEffectTest, TableRows) {
    EXPECT_EQ(kGainPlus12dB, 3.981072f);
    EXPECT_EQ(kGainMinus12dB, 0.25118864f);
    EXPECT_EQ(kGainMinus96dB, 1.5848926e-05f);
    EXPECT_EQ(kGainMinus60dB, 0.001f);
    auto fx = makeEffect();
    ASSERT_EQ(kCurvebendParameters.size(), size_t(kParameterCount));
    qor_test::expectParameterTable(*fx, "tests/effects/curvebend/parameter_table.txt");
    // With 15 rows the valid indexes run from 0 to 14, so -1 and 15 are the nearest ones outside.
    // All three lookups answer them with null.
    for (int i : {-1, 15, 0x0049474E}) {
        EXPECT_EQ(fx->getParameter(i), nullptr) << i;
        EXPECT_EQ(fx->getParameterDescriptor(i), nullptr) << i;
        EXPECT_EQ(fx->getModulationAmount(i), nullptr) << i;
    }
    for (int i = 0; i < kParameterCount; ++i) {
        ASSERT_NE(fx->getModulationAmount(i), nullptr);
        EXPECT_EQ(*fx->getModulationAmount(i), 0.0f);
    }
}

std::string text(CFXCurvebend& fx, int row, float v) {
    char buffer[Halyard::kDisplayTextSize] = {};
    // The last argument of 0 gives the value's text alone, without the parameter's name.
    fx.getParameter(row)->formatValue(v, buffer, 0);
    return buffer;
}

TEST_F(CurvebendEffectTest, ValueTexts) {
    auto fx = makeEffect();
    const struct {
        int row;
        float value;
        const char* text;
    } cases[] = {
        {kFilter, -1.0f, "20.0Hz"},           {kFilter, -0.5f, "708.4Hz"},
        {kFilter, 0.0f, "DC only"},           {kFilter, 0.1f, "98.7Hz"},
        {kFilter, 0.5f, "708.4Hz"},           {kFilter, 1.0f, "22050.0Hz"},
        {kNoisePositive, 0.001f, "-60.00dB"}, {kNoiseNegative, kGainMinus12dB, "-12.00dB"},
        {kNoisePositive, 1.0f, "+0.00dB"},    {kFilterPosPre, 1.0f, "Pre"},
        {kFilterPosPre, 0.5f, "Post"},        {kScalePositive, -1.0f, "-100.00%"},
        {kScaleNegative, 0.125f, "12.50%"},
    };
    // The filter's sign does not show in its frequency text: -0.5 and 0.5 both read 708.4Hz. Zero
    // is a case of its own, and -1 reads 20.0Hz.
    for (const auto& c : cases) EXPECT_EQ(text(*fx, c.row, c.value), c.text) << c.row << " " << c.value;
    char buffer[Halyard::kDisplayTextSize] = {};
    // The value is doubled before it becomes a percentage, so 0.25 reads 50% and 0.5 reads 100%.
    formatDoublePercent(0.25f, buffer, true);
    EXPECT_STREQ(buffer, "50%");
    formatDoublePercent(0.5f, buffer, false);
    EXPECT_STREQ(buffer, "100%");
    formatPercent(0.5f, nullptr, true);  // nothing to write into
}

TEST_F(CurvebendEffectTest, ParametersReachTheEngineAndTheRightRowsRebuild) {
    auto fx = makeEffect();
    libFXCurvebend* engine = fx->engine();
    ASSERT_NE(engine, nullptr);
    const struct {
        int row;
        float value;
        bool rebuilds;
    } cases[] = {
        {kMix, 0.3f, false},           {kOversampling, 3.0f, false},  {kLinkCurves, 1.0f, true},
        {kSmoothPositive, 0.4f, true}, {kSmoothNegative, 0.2f, true}, {kSmoothLink, 1.0f, true},
        {kPreGain, 2.0f, false},       {kPostGain, 0.5f, false},      {kFilter, -0.3f, false},
        {kFilterPosPre, 1.0f, false},  {kNoisePositive, 0.01f, true}, {kNoiseNegative, 0.02f, true},
        {kNoiseLink, 1.0f, true},      {kScalePositive, 0.5f, false}, {kScaleNegative, 0.5f, false},
        {kLinkCurves, 0.0f, true},
    };
    // The cases share one effect and build on each other, so their order matters: the links stay
    // on for later rows, and the last row turns the curve link off for the check below.
    for (const auto& c : cases) {
        // Read anew for each case, so a row is judged by its own change: one build or none.
        const int before = engine->getTablesBuilt();
        set(*fx, c.row, c.value);
        EXPECT_EQ(engine->getTablesBuilt(), before + (c.rebuilds ? 1 : 0)) << c.row;
    }
    // Positive smoothing was set to 0.4 and negative to 0.2; the link then makes the negative side
    // use 0.4.
    EXPECT_FLOAT_EQ(engine->polarity(libFXCurvebend::kNegative).smoothing.load(), 0.4f) << "linked to the positive";
    // The filter was last set to -0.3. A negative setting moves the lowpass to the cutoff for 0.3
    // and leaves the highpass at 20 Hz.
    EXPECT_EQ(engine->getHighpassTarget(), 20.0f);
    EXPECT_FLOAT_EQ(engine->getLowpassTarget(), filterCutoff(0.3f));
    EXPECT_FALSE(engine->curvesLinked());

    // A framework parameter of the same list reaches nothing.
    Halyard::ParameterProperty outside;
    outside.parameterCode = 0x62797073;
    const int before = engine->getTablesBuilt();
    // Neither a parameter with a foreign code nor null may cause a table build.
    fx->parameterChanged(&outside);
    fx->parameterChanged(nullptr);
    EXPECT_EQ(engine->getTablesBuilt(), before);
}

TEST_F(CurvebendEffectTest, LinkOffAfterLinkedRebuildsBendsNegativesByTheirOwnCurveAtOnce) {
    auto fx = makeEffect();
    libFXCurvebend* engine = fx->engine();
    set(*fx, kLinkCurves, 1.0f);
    // The negative curve changes while the positive one bends both signs.
    setCurve(*fx->getCurve(libFXCurvebend::kNegative), 1.0f, {{1000.0, 0.0f}});
    fx->curvesChanged();
    fx->curvesChanged();
    // While linked, the positive curve bends both signs, so the output is exactly mirrored around
    // zero.
    EXPECT_EQ(engine->bend(-0.5f), -engine->bend(0.5f));
    // The positive curve is still straight; the small tolerance allows for table lookup.
    EXPECT_NEAR(engine->bend(0.5f), 0.5f, 0.005f);
    set(*fx, kLinkCurves, 0.0f);
    // No curvesChanged() comes between, so switching the link off must itself bring in the
    // negative curve. That curve falls from 1 to 0, hence 1 - warp(0.5), taken back through unwarp
    // and given the input's sign.
    EXPECT_NEAR(engine->bend(-0.5f), -unwarp(1.0 - warp(0.5)), 0.001) << "the inverted negative curve at once";
    EXPECT_NEAR(engine->bend(0.5f), 0.5f, 0.005f);
}

TEST_F(CurvebendEffectTest, ConstructionLeavesBothCurvesStraightAndTheTablesBuilt) {
    auto fx = makeEffect();
    for (int k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative}) {
        libFX::CFixedTimeNPoint* curve = fx->getCurve(k);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->getStartValue(), 0.0f);
        ASSERT_EQ(curve->getNumPoints(), 1);
        EXPECT_EQ(curve->getPoint(0)->timeMs, 1000.0);
        EXPECT_EQ(curve->getPoint(0)->value, 1.0f);
        EXPECT_EQ(curve->getPoint(0)->flags, 1);
    }
    // Only indexes 0 and 1 name a curve.
    EXPECT_EQ(fx->getCurve(2), nullptr);
    // Construction builds the tables exactly once, so the effect can bend before a parameter is
    // touched.
    EXPECT_EQ(fx->engine()->getTablesBuilt(), 1);
    EXPECT_NEAR(fx->engine()->bend(0.3f), 0.3f, 0.003f);
    EXPECT_NEAR(fx->engine()->bend(-0.3f), -0.3f, 0.003f);
    EXPECT_EQ(fx->scope().getLayerCount(), 1);
    // A window of 2000 ms at 44.1 kHz is 88200 samples; spread over 200 points that makes 441
    // each.
    EXPECT_FLOAT_EQ(fx->scope().getSamplesPerPoint(), 2000.0f * 44100.0f * 0.001f / 200.0f);
    EXPECT_EQ(fx->outputCopy().frames, 512);
}

}  // namespace
}  // namespace curvebend_test
