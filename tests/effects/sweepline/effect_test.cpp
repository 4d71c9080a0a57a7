#include <gtest/gtest.h>

#include <string>

#include "effects/sweepline/SweeplineResources.h"
#include "tests/effects/sweepline/sweepline_fixture.h"
#include "tests/support/parameter_rows.h"

namespace sweepline_test {
namespace {

using namespace Halyard;

const qor_test::ExpectedParameterRow kRows[kParameterCount] = {
    {"Mix", "Mix", "Mix", 0.0f, 1.0f, 1.0f, kDisplayFraction, true, 0.0f},
    {"TimeOffset", "Time Offset", "TimeOffset", -4.0f, 4.0f, 0.0f, kDisplayInteger, false, 0.0f},
    {"LPSlope", "Lowpass Slope", "LPSlope", 0.0f, 1.0f, 0.0f, kDisplaySwitch, false, 0.0f},
    {"HPSlope", "Highpass Slope", "HPSlope", 0.0f, 1.0f, 0.0f, kDisplaySwitch, false, 0.0f},
    {"LPCutoff", "Lowpass Cutoff", "LPCutoff", 20.0f, 22050.0f, 22050.0f, kDisplayFrequency, true, 30.0f},
    {"LPResonance", "Lowpass Resonance", "LPResonance", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"HPCutoff", "Highpass Cutoff", "HPCutoff", 20.0f, 22050.0f, 20.0f, kDisplayFrequency, true, 30.0f},
    {"HPRes", "Highpass Resonance", "HPResonance", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Pan", "Pan", "Pan", -1.0f, 1.0f, 0.0f, kDisplayPan, true, 0.0f},
    {"Volume", "Volume", "Volume", 0.0f, 2.0f, 1.0f, kDisplayGain, true, 0.0f},
    {"EQState", "EQ State", "EQState", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"EQ1Frequency", "EQ1 Frequency", "EQ1Frequency", 20.0f, 18000.0f, 220.0f, kDisplayFrequency, true, 30.0f},
    {"EQ1Gain", "EQ1 Gain", "EQ1Gain", -15.0f, 15.0f, 0.0f, kDisplayDecibels, true, 0.0f},
    {"EQ1Q", "EQ1 Q", "EQ1Q", 0.0f, 1.0f, 0.2f, kDisplayFraction, true, 0.0f},
    {"EQ2Frequency", "EQ2 Frequency", "EQ2Frequency", 20.0f, 18000.0f, 4000.0f, kDisplayFrequency, true, 30.0f},
    {"EQ2Gain", "EQ2 Gain", "EQ2Gain", -15.0f, 15.0f, 0.0f, kDisplayDecibels, true, 0.0f},
    {"EQ2Q", "EQ2 Q", "EQ2Q", 0.0f, 1.0f, 0.2f, kDisplayFraction, true, 0.0f},
    {"Env1State", "Env1 State", "Env1State", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"Env1Length", "Env1 Length", "Env1Length", 0.0f, 11.0f, 4.0f, kDisplayInteger, false, 0.0f},
    {"Env1PingPong", "Env1 PingPong", "Env1PingPong", 0.0f, 1.0f, 0.0f, kDisplaySwitch, true, 0.0f},
    {"Env1ToLPCut", "Env1 To Lowpass Cutoff", "Env1ToLPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env1ToLPRes", "Env1 To Lowpass Resonance", "Env1ToLPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env1ToHPCut", "Env1 To Highpass Cutoff", "Env1ToHPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env1ToHPRes", "Env1 To Highpass Resonance", "Env1ToHPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env1ToPan", "Env1 To Pan", "Env1ToPan", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env1ToVolume", "Env1 To Volume", "Env1ToVolume", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2State", "Env2 State", "Env2State", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"Env2Length", "Env2 Length", "Env2Length", 0.0f, 11.0f, 4.0f, kDisplayInteger, false, 0.0f},
    {"Env2PingPong", "Env2 PingPong", "Env2PingPong", 0.0f, 1.0f, 0.0f, kDisplaySwitch, true, 0.0f},
    {"Env2ToEQ1Freq", "Env2 To EQ1 Frequency", "Env2ToEQ1Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2ToEQ1Gain", "Env2 To EQ1 Gain", "Env2ToEQ1Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2ToEQ1Q", "Env2 To EQ1 Q", "Env2ToEQ1Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2ToEQ2Freq", "Env2 To EQ2 Frequency", "Env2ToEQ2Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2ToEQ2Gain", "Env2 To EQ2 Gain", "Env2ToEQ2Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Env2ToEQ2Q", "Env2 To EQ2 Q", "Env2ToEQ2Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1State", "LFO1 State", "LFO1State", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"LFO1Shape", "LFO1 Shape", "LFO1Shape", 0.0f, 16.0f, 0.0f, kDisplayInteger, true, 0.0f},
    {"LFO1Sync", "LFO1 Sync", "LFO1Sync", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"LFO1Rate", "LFO1 Rate", "LFO1Rate", 0.001f, 100.0f, 2.0f, kDisplayFrequency, true, 30.0f},
    {"LFO1RateSynced", "LFO1 Synced Rate", "LFO1SyncedRate", 0.0f, 23.0f, 6.0f, kDisplayInteger, true, 0.0f},
    {"LFO1Phase", "LFO1 Phase", "LFO1Phase", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1Offset", "LFO1 Offset", "LFO1Offset", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToLPCut", "LFO1 To Lowpass Cutoff", "LFO1ToLPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToLPRes", "LFO1 To Lowpass Resonance", "LFO1ToLPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToHPCut", "LFO1 To Highpass Cutoff", "LFO1ToHPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToHPRes", "LFO1 To Highpass Resonance", "LFO1ToHPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToPan", "LFO1 To Pan", "LFO1ToPan", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToVolume", "LFO1 To Volume", "LFO1ToVolume", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ1Freq", "LFO1 To EQ1 Frequency", "LFO1ToEQ1Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ1Gain", "LFO1 To EQ1 Gain", "LFO1ToEQ1Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ1Q", "LFO1 To EQ1 Q", "LFO1ToEQ1Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ2Freq", "LFO1 To EQ2 Frequency", "LFO1ToEQ2Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ2Gain", "LFO1 To EQ2 Gain", "LFO1ToEQ2Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO1ToEQ2Q", "LFO1 To EQ2 Q", "LFO1ToEQ2Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2State", "LFO2 State", "LFO2State", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"LFO2Shape", "LFO2 Shape", "LFO2Shape", 0.0f, 16.0f, 0.0f, kDisplayInteger, true, 0.0f},
    {"LFO2Sync", "LFO2 Sync", "LFO2Sync", 0.0f, 1.0f, 1.0f, kDisplaySwitch, true, 0.0f},
    {"LFO2Rate", "LFO2 Rate", "LFO2Rate", 0.001f, 100.0f, 2.0f, kDisplayFrequency, true, 30.0f},
    {"LFO2RateSynced", "LFO2 Synced Rate", "LFO2SyncedRate", 0.0f, 23.0f, 6.0f, kDisplayInteger, true, 0.0f},
    {"LFO2Phase", "LFO2 Phase", "LFO2Phase", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2Offset", "LFO2 Offset", "LFO2Offset", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToLPCut", "LFO2 To Lowpass Cutoff", "LFO2ToLPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToLPRes", "LFO2 To Lowpass Resonance", "LFO2ToLPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToHPCut", "LFO2 To Highpass Cutoff", "LFO2ToHPCutoff", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToHPRes", "LFO2 To Highpass Resonance", "LFO2ToHPReso", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToPan", "LFO2 To Pan", "LFO2ToPan", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToVolume", "LFO2 To Volume", "LFO2ToVolume", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ1Freq", "LFO2 To EQ1 Frequency", "LFO2ToEQ1Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ1Gain", "LFO2 To EQ1 Gain", "LFO2ToEQ1Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ1Q", "LFO2 To EQ1 Q", "LFO2ToEQ1Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ2Freq", "LFO2 To EQ2 Frequency", "LFO2ToEQ2Freq", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ2Gain", "LFO2 To EQ2 Gain", "LFO2ToEQ2Gain", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"LFO2ToEQ2Q", "LFO2 To EQ2 Q", "LFO2ToEQ2Q", -1.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Automation1", "Aut 1", "Aut1", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
    {"Automation2", "Aut 2", "Aut2", 0.0f, 1.0f, 0.0f, kDisplayFraction, true, 0.0f},
};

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
    qor_test::expectParameterRows(*fx, kRows, kParameterCount);
    EXPECT_EQ(fx->getSubBlockSize(), 48);
    fx->setSampleRate(800.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 1);
    EXPECT_NE(fx->getModulationAmount(kLPCutoff), nullptr);
    EXPECT_EQ(fx->getModulationAmount(99), fx->getModulationAmount(kAutomation2));
}

TEST(SweeplineEffect, RowsShowTheirFormattersAndSendMappedValues) {
    auto fx = makeEffect();
    struct Case {
        int32_t row;
        float value;
        const char* text;
    };
    for (const Case c : {Case{kEnv1Length, 11.0f, "1/4T"}, Case{kEnv1Length, 4.0f, "1 Bar"},
                         Case{kLFO1Shape, 0.0f, "Sine"}, Case{kLFO1Shape, 16.0f, "Peak Soft"},
                         Case{kLFO1RateSynced, 16.0f, "1/16T"}, Case{kLFO1RateSynced, 17.0f, "4/1D"},
                         Case{kTimeOffset, 3.0f, "+3 x 16th"}, Case{kLPSlope, 1.0f, "24 db/Oct"},
                         Case{kHPSlope, 0.0f, "12 db/Oct"}})
        EXPECT_EQ(shown(*fx, c.row, c.value), c.text) << c.row << " " << c.value;
    set(*fx, kEnv2Length, 11.0f);
    EXPECT_EQ(fx->engine()->getEnvelopeLength(1), 29);
    set(*fx, kEnv2Length, 10.0f);
    EXPECT_EQ(fx->engine()->getEnvelopeLength(1), 29);
    EXPECT_EQ(fx->getEnvelopeLengthIndex(1), 10);
    set(*fx, kLFO2Shape, 16.0f);
    set(*fx, kLFO2RateSynced, 17.0f);
    const Stereo in = tones(64);
    Stereo out(64);
    StereoBuffers i{const_cast<float*>(in.l.data()), const_cast<float*>(in.r.data())}, o{out.l.data(), out.r.data()};
    fx->process(i, o, nullptr, 64);
    EXPECT_EQ(fx->engine()->lfo(1).getShape(), libFX::kLFOPeakSoft);
}

TEST(SweeplineEffect, TimeOffsetRangeFollowsTheLongerEnvelope) {
    auto fx = makeEffect();
    ParameterProperty* offset = fx->getParameter(kTimeOffset);
    EXPECT_EQ(offset->getMin(), -8.0f);
    EXPECT_EQ(offset->getMax(), 8.0f);
    set(*fx, kEnv1Length, 7.0f);  // 8 bars
    EXPECT_EQ(offset->getMin(), -64.0f);
    EXPECT_EQ(offset->getMax(), 64.0f);
    set(*fx, kTimeOffset, 12.0f);
    set(*fx, kEnv2Length, 2.0f);
    EXPECT_EQ(offset->getValue(), 12.0f);
    set(*fx, kEnv1Length, 4.0f);
    EXPECT_EQ(offset->getValue(), 8.0f);
    EXPECT_EQ(fx->engine()->getTimeOffset(), 8);
    set(*fx, kTimeOffset, -3.0f);
    set(*fx, kEnv2Length, 0.0f);
    set(*fx, kEnv1Length, 5.0f);
    EXPECT_EQ(offset->getValue(), -3.0f);
    EXPECT_EQ(fx->engine()->getTimeOffset(), -3);
}

TEST(SweeplineEffect, SyncSwitchConvertsBetweenFreeAndSyncedRates) {
    auto fx = makeEffect();
    set(*fx, kLFO1Sync, 0.0f);
    set(*fx, kLFO1RateSynced, 10.0f);
    set(*fx, kLFO1Rate, 2.0f);
    set(*fx, kLFO1Sync, 1.0f);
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
    fx->getModHandler(0)->setSlotSource(0, 2);
    fx->getModHandler(0)->setSlotDestination(0, 2);
    fx->invertEnvelope(0);
    fx->loadDefaultPreset();
    EXPECT_EQ(fx->getEnvelope(0)->getStartValue(), 0.0f);
    EXPECT_EQ(fx->getModHandler(0)->getRouteCount(), 0);
    fx->invertEnvelope(1);
    fx->resetEnvelope(1);
    EXPECT_EQ(fx->getEnvelope(1)->getStartValue(), 0.0f);
    EXPECT_EQ(fx->getModHandler(5), fx->getModHandler(1));
}

TEST(SweeplineEffect, AbsurdRatesAndTempiAreIgnored) {
    auto fx = makeEffect(48000.0f);
    for (const float rate : {0.0f, -1.0f, std::nanf(""), INFINITY}) fx->setSampleRate(rate);
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 48);
    for (const float bpm : {0.0f, std::nanf(""), -1.0f}) fx->setTempo(bpm);
    EXPECT_EQ(fx->engine()->getTempo(), 120.0f);
    fx->setTempo(1e9f);
    EXPECT_EQ(fx->engine()->getTempo(), 999.0f);
    set(*fx, kLFO1Sync, 0.0f);
    EXPECT_GT(fx->getParameter(kLFO1Rate)->getValue(), 0.0f);
}

}  // namespace
}  // namespace sweepline_test
