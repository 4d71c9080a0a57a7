// The effect class: hooks, the parameter table and its texts, a fresh effect,
// the stored-ID converter and the band-count rule.
#include <string>

#include "halyard/CPropertyManager.h"
#include "halyard/ParameterProperty.h"
#include "tests/support/parameter_rows.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// Drives the effect without its editor, through the module's hooks, its parameters and runs of
// audio. The recording tests share one pattern: a band-count change, a reset, a bypass or a direct
// call only requests the stop, and the recording ends in the next run of audio. The stored-ID
// tests go from the converter alone to a whole chunk read by a new effect. Each test that needs an
// effect makes its own, so no state passes between them on purpose, except the engine that one
// test hands on deliberately.
TEST_F(TonematchTest, HooksNameTheModule) {
    EXPECT_STREQ(getPluginName(), "QOR Tonematch");
    EXPECT_EQ(getPluginUniqueID(), 0x51746E6D);
    // The first letter takes the highest byte: 'Q' is 0x51, 't' 0x74, 'n' 0x6E and 'm' 0x6D, which
    // gives 0x51746E6D.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | int32_t('t') << 16 | int32_t('n') << 8 | int32_t('m'));
    EXPECT_FALSE(hasSidechainInput());
    std::unique_ptr<CInsertFX> fx(createInsertFX());
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->getEffectName(), "Tonematch");
    EXPECT_STREQ(fx->getDefaultPresetName(), "Default Preset");
    EXPECT_EQ(fx->getParameterCount(), 3);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
}

TEST_F(TonematchTest, TableHasEveryRowAsItShouldBe) {
    auto fx = makeEffect();
    qor_test::expectParameterTable(*fx, "tests/effects/tonematch/parameter_table.txt");
    // The index one past the last row answers null, so a caller can detect it.
    EXPECT_EQ(fx->getParameter(kParameterCount), nullptr);
}

TEST_F(TonematchTest, NumBandsStepsGiveAndShowTheirCounts) {
    // Steps 6 and 7 still give 64 bands but have no text. 2.98 gives 24, the count of step 3, so a
    // value goes to the nearest step; cutting it to 2 would give 16.
    struct Step {
        float value;
        int32_t count;
        const char* text;
    } steps[] = {
        {0, 4, "4"},   {1, 8, "8"}, {2, 16, "16"}, {3, 24, "24"},     {4, 32, "32"},
        {5, 64, "64"}, {6, 64, ""}, {7, 64, ""},   {2.98f, 24, "24"},
    };
    auto fx = makeEffect();
    Halyard::ParameterProperty* p = fx->getParameter(kNumBands);
    for (const Step& s : steps) {
        p->setValue(s.value);
        EXPECT_EQ(fx->getBandCount(), s.count) << s.value;
        // Both records follow the parameter at once, before any audio has run.
        EXPECT_EQ(fx->currentRecord().bandCount, s.count) << s.value;
        EXPECT_EQ(fx->targetRecord().bandCount, s.count) << s.value;
        // Starts as "x" so that the empty text expected for steps 6 and 7 has to be written; an
        // untouched buffer would fail.
        char text[Halyard::kDisplayTextSize] = "x";
        p->formatValue(p->getValue(), text, 0);
        EXPECT_STREQ(text, s.text) << s.value;
    }
}

TEST_F(TonematchTest, NewInstanceHoldsSilentRecordsWithoutData) {
    auto fx = makeEffect();
    EXPECT_FALSE(fx->currentHasData());
    EXPECT_FALSE(fx->targetHasData());
    EXPECT_STREQ(fx->getFingerprintLabel(), "no fingerprint");
    EXPECT_EQ(fx->getParameter(kFingerprintMix)->getValue(), 0.0f);
    EXPECT_EQ(fx->getFingerprintMix(), 0.0f);
    EXPECT_EQ(fx->getBoostRange(), 24.0f);
    EXPECT_EQ(fx->getBandCount(), 16);
    EXPECT_EQ(fx->getAutomaticGain(), 0.0f);
    EXPECT_TRUE(fx->isAutoGainEnabled());
    EXPECT_FALSE(fx->isCurrentLocked());
    EXPECT_FALSE(fx->isRecording());
    for (int k = 0; k < kFFTSize; ++k) {
        ASSERT_EQ(fx->currentRecord().magnitudes[k], kSilence) << k;
        ASSERT_EQ(fx->targetRecord().magnitudes[k], kSilence) << k;
        ASSERT_EQ(fx->currentRecord().bandCurve[k], kSilence) << k;
    }
    // The delta is target minus current, so two equally silent records give 0 here and not
    // kSilence.
    for (int k = 0; k < kBinCount; ++k) ASSERT_EQ(fx->deltaRecord().bandCurve[k], 0.0f) << k;
    EXPECT_EQ(fx->getLatency(), kFFTSize);
}

// The engine an instance leaves beside a running one, before its first frame,
// serves the next one made, which sounds as one with a fresh engine does.
TEST_F(TonematchTest, AnEngineLeftBesideARunningInstanceServesTheNextOne) {
    auto running = makeEffect();
    auto left = makeEffect();
    run(*left, noise(1024, 3));
    // Kept for comparison only; the instance it came from is gone by the time it is used.
    const libFX::libFXFFTEffect* engine = left->engine();
    left.reset();
    auto reused = makeEffect();
    // Without this check the test could pass on two new engines and say nothing about reuse.
    ASSERT_EQ(reused->engine(), engine) << "the engine left was not taken";
    auto fresh = makeEffect();
    // Five FFT sizes of input are long enough for samples left over from the first 1024 to reach
    // the output, past the latency of one kFFTSize.
    const std::vector<float> in = noise(5 * kFFTSize, 5);
    EXPECT_EQ(run(*reused, in), run(*fresh, in));
}

TEST_F(TonematchTest, ConverterStripsOnlyTheFrameworkPrefix) {
    CTonematchConverter converter(false);
    EXPECT_STREQ(converter.convertId("FingerprintMix"), "FingerprintMix");
    // The twelve characters "#FX#kPad1FX0" go, and the row's own ID is left.
    EXPECT_STREQ(converter.convertId("#FX#kPad1FX0BoostRange"), "BoostRange");
    // A short '#' ID is not cut into the tail of another name.
    const std::string shortId = converter.convertId("#ab_X");
    EXPECT_NE(shortId, "X");
    EXPECT_TRUE(shortId.empty() || shortId == "#ab_X") << shortId;
    CTonematchConverter dropping(true);
    EXPECT_STREQ(dropping.convertId("_kInputGain"), "");
}

TEST_F(TonematchTest, PrefixedStoredIdsLandOnTheirRows) {
    Halyard::CPropertyManager old;
    Halyard::ParameterDescriptor row = kTonematchParameters[kBoostRange];
    row.id = "#FX#kPad1FX0BoostRange";
    old.addParameter(row)->setValue(60.0f);
    // A band-count row under an unknown ID. Its value 5 differs from the default 2, so a reader
    // that matched rows by position instead of by ID would show up below.
    Halyard::ParameterDescriptor odd = kTonematchParameters[kNumBands];
    odd.id = "#ab_X";
    old.addParameter(odd)->setValue(5.0f);
    // The saved parameter block is wrapped as the PP_DATA entry of a setting store, the form in
    // which readChunk finds the parameters.
    const uint8_t* block = nullptr;
    const int32_t length = old.saveChunk(&block);
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    const Bytes chunk = serialized(store);
    auto fx = makeEffect();
    ASSERT_TRUE(fx->readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx->getParameter(kBoostRange)->getValue(), 60.0f);
    EXPECT_EQ(fx->getParameter(kNumBands)->getValue(), 2.0f) << "an unknown ID changes nothing";
}

TEST_F(TonematchTest, BandCountChangeDuringRecordingEndsItWithTheNewCount) {
    auto fx = makeEffect();
    fx->startRecording();
    run(*fx, noise(8192, 3));
    set(*fx, kNumBands, 0.0f);
    // The request and the editor's notice are raised by the parameter change itself; the recording
    // goes on until audio is processed again.
    EXPECT_TRUE(fx->isStopRequested());
    EXPECT_TRUE(fx->takeRecordStoppedNotice());
    run(*fx, std::vector<float>(2048, 0.0f));
    EXPECT_FALSE(fx->isRecording());
    EXPECT_FALSE(fx->isStopRequested());
    EXPECT_TRUE(fx->currentHasData());
    // Step 0 is 4 bands. The count was changed before the recording ended, so the finished record
    // carries the new one.
    EXPECT_EQ(fx->currentRecord().bandCount, 4);
}

TEST_F(TonematchTest, StopRequestedWhileIdleEndsTheNextRecordingAtOnce) {
    auto fx = makeEffect();
    fx->requestRecordingStop();
    run(*fx, std::vector<float>(4096, 0.1f));
    EXPECT_TRUE(fx->isStopRequested()) << "pending while nothing records";
    EXPECT_FALSE(fx->currentHasData());
    // Starting does not clear a request that is still pending, so this recording is ended by the
    // stop asked for earlier, yet it still counts as having data.
    fx->startRecording();
    run(*fx, std::vector<float>(2048, 0.1f));
    EXPECT_FALSE(fx->isRecording());
    EXPECT_TRUE(fx->currentHasData());
}

TEST_F(TonematchTest, ResetAndBypassEndARecording) {
    for (bool bypass : {false, true}) {
        auto fx = makeEffect();
        fx->startRecording();
        if (bypass)
            fx->setBypass(true);
        else
            fx->reset();
        EXPECT_TRUE(fx->isStopRequested()) << bypass;
        EXPECT_TRUE(fx->takeRecordStoppedNotice()) << "for the editor's next idle";
        // Taking the notice clears it, so one stop is reported to the editor once.
        EXPECT_FALSE(fx->takeRecordStoppedNotice()) << "once";
        // Lifted before the run, so that both cases end their recording in the same ordinary
        // processing.
        fx->setBypass(false);
        run(*fx, std::vector<float>(2048, 0.0f));
        EXPECT_FALSE(fx->isRecording()) << bypass;
    }
    auto idle = makeEffect();
    idle->reset();
    EXPECT_FALSE(idle->isStopRequested()) << "reset without a recording changes nothing";
    EXPECT_FALSE(idle->takeRecordStoppedNotice());
}

}  // namespace
}  // namespace tonematch_test
