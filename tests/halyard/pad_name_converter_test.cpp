#include <gtest/gtest.h>

#include <string>

#include "halyard/CInsertFX.h"

namespace {

// A stored ID of an effect, whether framework IDs are dropped, and the ID it must become.
struct Case {
    const char* effect;
    const char* stored;
    bool drop;
    const char* expected;
};

template <class Converter, size_t N>
void expectConversions(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        Converter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.expected) << c.effect << " " << c.stored;
    }
}

// Stored IDs as the effects that load through this converter write them, and
// the parameter IDs they must reach, byte for byte.
TEST(PadNameConverter, StoredIdsReachTheEffectsParameterIds) {
    const Case cases[] = {
        {"Hushdoor", "#FX#kPad1FX0_Threshold", false, "Threshold"},
        {"Punchband", "#FX#kPad1FX0_SplitFreq", true, "SplitFreq"},
        {"Grimedrive", "#FX#kPad0FX0_EQ1Freq", false, "EQ1Freq"},
        {"Tonelift", "#FX#kPad%iFX0_Transpose", false, "Transpose"},
        {"Chopstep", "#FX#kPad3FX12_Speed", true, "Speed"},
        {"Sibilcut", "#FX#kPad1FX0_DetectionGain", false, "DetectionGain"},
        {"Groovewear", "#FX#kPad1FX1_AutoOff", false, "AutoOff"},
        {"Curvebend", "#FX#kPad0FX1_LinkCurves", true, "LinkCurves"},
        {"Hallspace", "#FX#kPad1FX0_PreDelaySynced", false, "PreDelaySynced"},
        {"Blurwarp", "#FX#kPad1FX0_EQ1Frequency", false, "EQ1Frequency"},
        // Only the first '_' ends the prefix.
        {"any", "#FX#kPad1FX0_a_b", false, "a_b"},
        {"any", "#FX#kPad1FX0_", false, ""},
        // Plain and framework IDs keep the base's rules.
        {"any", "Mix", true, "Mix"},
        {"any", "_kInputGain", false, "_kInputGain"},
        {"any", "_kInputGain", true, ""},
        // No pad number: the base answers nothing, and so does this.
        {"any", "#FX#kPadNoEffect", false, ""},
        {"any", "", false, ""},
    };
    expectConversions<CInsertFX::CPadNameConverter>(cases);
    CInsertFX::CPadNameConverter converter(false);
    EXPECT_STREQ(converter.convertId(nullptr), "");
}

TEST(PadNameConverter, PadIdsWithoutUnderscoreStayAsTheBaseGivesThem) {
    const struct {
        const char* stored;
        int variant, instance;
    } cases[] = {{"#FX#kPad1FX0Mix", 0, 0}, {"#FX#kPad4FX1Mix", 6, 2}, {"#FX#kPad1FX", 0, 0}};
    for (const auto& c : cases) {
        CInsertFX::CInserFXPPIDConverter base(c.variant, c.instance, false);
        CInsertFX::CPadNameConverter converter(c.variant, c.instance, false);
        const std::string expected = base.convertId(c.stored);
        ASSERT_EQ(expected[0], '#') << c.stored;
        EXPECT_EQ(converter.convertId(c.stored), expected) << c.stored;
    }
    // The variant and instance change only the prefix, which is dropped.
    CInsertFX::CPadNameConverter numbered(5, 7, false);
    EXPECT_STREQ(numbered.convertId("#FX#kPad2FX3_Length"), "Length");
}

TEST(PadNameConverter, OverlongIdsStayBounded) {
    CInsertFX::CPadNameConverter converter(false);
    const std::string name(300, 'n');
    const std::string out = converter.convertId(("#FX#kPad1FX0_" + name).c_str());
    EXPECT_EQ(out, name.substr(0, CInsertFX::CInserFXPPIDConverter::kResultSize - 1 - 13));
}

// The effects that drop the fixed pad prefix instead.
TEST(PadPrefixConverter, StoredIdsReachTheEffectsParameterIds) {
    const Case cases[] = {
        {"Bandwide", "#FX#kPad3FX2SplitFreq1", false, "SplitFreq1"},
        {"Bandwide", "#FX#kPad1FX12Gain4", true, "Gain4"},
        {"Centerlock", "#FX#kPad%iFX0Mix", true, "Mix"},
        {"Centerlock", "#FX#kPad1FX0_SplitFreq", false, "_SplitFreq"},
        {"Mouthform", "#FX#kPad1FX0Speed", false, "Speed"},
        // Nothing after the prefix, or no pad number: nothing.
        {"any", "#FX#kPad1FX", false, ""},
        {"any", "#FX", false, ""},
        {"any", "#short", false, ""},
        {"any", "Mix", true, "Mix"},
        {"any", "_kOutputGain", false, "_kOutputGain"},
        {"any", "_kOutputGain", true, ""},
    };
    expectConversions<CInsertFX::CPadPrefixConverter>(cases);
    CInsertFX::CPadPrefixConverter numbered(5, 7, false);
    EXPECT_STREQ(numbered.convertId("#FX#kPad2FX3Length"), "Length") << "the prefix keeps 12 characters";
    EXPECT_STREQ(numbered.convertId(nullptr), "");
}

}  // namespace
