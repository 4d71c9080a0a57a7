// The effect class: hooks, the parameter table and its texts, the solo rule,
// the stored-ID converter and the state of a fresh effect.
#include <bit>
#include <cstring>
#include <string>

#include "blurwarp_fixture.h"
#include "halyard/ParameterProperty.h"
#include "tests/support/parameter_rows.h"

namespace blurwarp_test {
namespace {

using namespace Blurwarp;

TEST_F(BlurwarpTest, HooksNameTheModule) {
    EXPECT_STREQ(getPluginName(), "QOR Blurwarp");
    // The four letters pack with the first in the top byte: 0x51, 0x62, 0x6C, 0x77 give
    // 0x51626C77. The shift binds tighter than the OR, so no brackets are needed.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | int32_t('b') << 16 | int32_t('l') << 8 | int32_t('w'));
    EXPECT_FALSE(hasSidechainInput());
    // The raw pointer is owned here, so the effect is freed even when the assertion below ends the
    // test early.
    std::unique_ptr<CInsertFX> fx(createInsertFX());
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->getEffectName(), "Blurwarp");
}

TEST_F(BlurwarpTest, TableHasEveryRowAsItShouldBe) {
    auto fx = makeEffect();
    // A literal, not kParameterCount: the loop below follows the constant, so only this number
    // notices a row added or removed.
    EXPECT_EQ(fx->getParameterCount(), 23);
    qor_test::expectParameterTable(*fx, "tests/effects/blurwarp/parameter_table.txt");
    // Each parameter carries its row.
    for (int i = 0; i < kParameterCount; ++i) {
        const Halyard::ParameterDescriptor* row = fx->getParameterDescriptor(i);
        Halyard::ParameterProperty* p = fx->getParameter(i);
        ASSERT_TRUE(row && p) << i;
        EXPECT_EQ(p->getName(), row->name) << i;
        EXPECT_EQ(p->getShortName(), row->shortName) << i;
        EXPECT_EQ(p->getMin(), row->minimum) << i;
        EXPECT_EQ(p->getMax(), row->maximum) << i;
        EXPECT_EQ(p->getSkew(), row->skew) << i;
        EXPECT_EQ(p->getDisplayType(), row->displayType) << i;
        EXPECT_EQ(p->parameterCode, i);
    }
    // Valid rows end at kParameterCount - 1; one past the end, like the negative index below, must
    // give null rather than read outside the table.
    EXPECT_EQ(fx->getParameterDescriptor(kParameterCount), nullptr);
    EXPECT_EQ(fx->getModulationAmount(-1), nullptr);
}

TEST_F(BlurwarpTest, ValueTexts) {
    auto fx = makeEffect();
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Stepped values go to the nearest step and are held to the range: 3.98 reads as step 4, 128
    // << 4 = 2048, while -3 reads as step 0 and 7 as step 5. Likewise overlap 1.99 is step 2, 4 <<
    // 2 = 16. A split mode of exactly 0.5 is still Post.
    const Case cases[] = {
        {kFFTSize, 0, "128"},
        {kFFTSize, 2, "512"},
        {kFFTSize, 3.98f, "2.048"},
        {kFFTSize, 7, "4.096"},
        {kFFTSize, -3, "128"},
        {kFFTOversample, 0, "4x"},
        {kFFTOversample, 1.99f, "16x"},
        {kFFTOversample, 9, "32x"},
        {kSplitFrequency, 22050, "Upper Off"},
        {kSplitFrequency, 0, "Lower Off"},
        {kSplitFrequency, 1000, "1000.0Hz"},
        {kSplitFrequency, 250.25f, "250.2Hz"},
        {kSplitMode, 1, "Pre"},
        {kSplitMode, 0, "Post"},
        {kSplitMode, 0.5f, "Post"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a formatter that writes nothing fails instead of passing on
        // the previous text.
        char text[Halyard::kDisplayTextSize] = {};
        fx->getParameter(c.index)->formatValue(c.value, text, 0);
        EXPECT_STREQ(text, c.text) << c.index << " " << c.value;
    }
    // A null buffer gets nothing.
    formatFFTSize(1, nullptr, false);
    formatSplitFrequency(1, nullptr, false);
}

TEST_F(BlurwarpTest, OneBandSoloAtATimeAndBothReachTheEngine) {
    auto fx = makeEffect();
    set(*fx, kUpperSolo, 1);
    EXPECT_EQ(value(*fx, kUpperSolo), 1.0f);
    set(*fx, kLowerSolo, 1);
    EXPECT_EQ(value(*fx, kLowerSolo), 1.0f);
    EXPECT_EQ(value(*fx, kUpperSolo), 0.0f) << "turning one on turns the other off";
    // The engine follows both: a 3 kHz tone above a 1 kHz split is silent with the lower solo.
    set(*fx, kSplitFrequency, 1000);
    const std::vector<float> out = run(*fx, tone(3000, 44100, 44100), 512);
    // The window covers samples 12000 to 28383: it starts well past the effect's 4096 samples of
    // latency and ends inside the 44100 of tone.
    EXPECT_LT(levelDb(out, 12000, 16384, 3000, 44100), -6.0 - 60.0);
    set(*fx, kLowerSolo, 0);
    // Both must be zero: switching the lower solo off doesn't bring back the upper one it
    // displaced.
    EXPECT_EQ(value(*fx, kLowerSolo) + value(*fx, kUpperSolo), 0.0f);
}

// Writing off to a solo that is off (automation holding it, a state load
// notifying every row) leaves the other band's solo on.
TEST_F(BlurwarpTest, ASoloHeldOffLeavesTheOtherOn) {
    auto fx = makeEffect();
    set(*fx, kLowerSolo, 1);
    set(*fx, kUpperSolo, 0);
    EXPECT_EQ(value(*fx, kLowerSolo), 1.0f);
    // The same off value again, this time straight on the parameter object. The rule must hang on
    // a solo being on, not on the mere fact of a write.
    fx->getParameter(kUpperSolo)->setValue(0.0f);
    EXPECT_EQ(value(*fx, kLowerSolo), 1.0f);
    set(*fx, kUpperSolo, 1);
    EXPECT_EQ(value(*fx, kLowerSolo), 0.0f);
    set(*fx, kUpperSolo, 0);
    EXPECT_EQ(value(*fx, kLowerSolo) + value(*fx, kUpperSolo), 0.0f);
}

TEST_F(BlurwarpTest, PresetsOfTheEarlierNameAreTheEffectsOwn) {
    auto fx = makeEffect();
    char header[200] = {};
    for (const char* name : {"Blurwarp", "Mistwheel"}) {
        // Each copy ends in its own zero, but older bytes stay behind it: "Blur" after
        // "Mistwheel2" leaves "heel2" past the terminator.
        std::strcpy(header, name);
        EXPECT_TRUE(fx->isOwnPreset(header)) << name;
    }
    // One name is an accepted name plus a character and another is the start of one, so a match on
    // a prefix alone would fail here.
    for (const char* name : {"Glaciate", "Mistwheel2", "Blur"}) {
        std::strcpy(header, name);
        EXPECT_FALSE(fx->isOwnPreset(header)) << name;
    }
}

TEST_F(BlurwarpTest, ConverterDropsAPrefixBeforeTheFirstUnderscore) {
    CInsertFX::CPadNameConverter c(false);
    CInsertFX::CInserFXPPIDConverter base(0, 0, false);
    EXPECT_STREQ(c.convertId("#FX#kPad1FX0_EQ1Gain"), "EQ1Gain");
    EXPECT_STREQ(c.convertId("#FX#kPad1FX0_a_b"), "a_b");
    // Held as a std::string so that the comparison below is by content; two char pointers would be
    // compared by address.
    const std::string kept = base.convertId("#FX#kPad1FX0Mix");
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(c.convertId("#FX#kPad1FX0Mix"), kept) << "a '#' ID without an underscore stays as the base gave it";
    EXPECT_STREQ(c.convertId("SplitFreq"), "SplitFreq");
    CInsertFX::CPadNameConverter preset(true);
    EXPECT_STREQ(preset.convertId("_kInputGain"), "") << "framework IDs are dropped while a preset loads";
}

TEST_F(BlurwarpTest, FreshEffectBuildsItsEngineFromTheDefaults) {
    auto fx = makeEffect();
    libFX::libFXBlurwarp* dsp = fx->engine();
    ASSERT_NE(dsp, nullptr);
    EXPECT_TRUE(dsp->hasEngine());
    EXPECT_EQ(dsp->getFFTSize(), 512);
    EXPECT_EQ(dsp->getOverlap(), 8);
    EXPECT_EQ(dsp->engine()->getWindowType(), libFX::libFXFFTEffect::kHann);
    // The engine's frame and the wet delay together make 4096: 4096 - 512 = 3584. The dry path has
    // no frame to wait for and is delayed by the full 4096, which keeps the two aligned.
    EXPECT_EQ(dsp->getWetDelay(), 3584);
    EXPECT_EQ(dsp->getDryDelay(), 4096);
    EXPECT_EQ(std::bit_cast<uint32_t>(dsp->getWetGain()), 0x3E809BCCu);
    EXPECT_EQ(fx->getLatency(), 4096);
    // Each size and overlap, built aside and taken up by the next block: the
    // wet delay tops the engine up to 4096.
    std::vector<float> l(512), r(512);
    StereoBuffers b{l.data(), r.data()};
    auto takeUp = [&] {
        // An assertion inside a lambda returns from the lambda only. After a timeout the test is
        // marked failed, but the caller's loop carries on with its checks.
        ASSERT_TRUE(dsp->waitUntilBuilt(10000));
        // The buffers serve as input and output at once. Without this block the finished engine
        // would not be taken up and the getters below would still see the old one.
        fx->process(b, b, nullptr, 512);
    };
    for (int size = 0; size < 6; ++size) {
        set(*fx, kFFTSize, float(size));
        takeUp();
        EXPECT_EQ(dsp->getFFTSize(), 128 << size);
        EXPECT_EQ(dsp->engine()->getFFTSize(), 128 << size);
        // At the largest size, 128 << 5 = 4096, the wet delay comes down to zero.
        EXPECT_EQ(dsp->getFFTSize() + dsp->getWetDelay(), 4096) << size;
    }
    // Exact float bits, about 0.501, 0.251, 0.126 and 0.063: the gain roughly halves each time the
    // overlap doubles. The second is the default's, since overlap 8 is step 1. This loop runs with
    // the FFT size left at 4096 by the one above, so the gain must not depend on size.
    const uint32_t gains[] = {0x3F004DCE, 0x3E809BCC, 0x3E00E9F9, 0x3D813855};
    for (int o = 0; o < 4; ++o) {
        set(*fx, kFFTOversample, float(o));
        takeUp();
        EXPECT_EQ(dsp->getOverlap(), 4 << o);
        EXPECT_EQ(dsp->engine()->getOverlap(), 4 << o);
        EXPECT_EQ(std::bit_cast<uint32_t>(dsp->getWetGain()), gains[o]) << o;
    }
}

}  // namespace
}  // namespace blurwarp_test
