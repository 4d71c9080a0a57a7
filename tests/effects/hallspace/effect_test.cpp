// The effect: its hooks and table, the value texts, mix modes and Send Mode,
// the synced pre-delay, the two forms of the cuts, the level stage and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hallspace_fixture.h"
#include "halyard/CInsertFX.h"
#include "tests/support/parameter_rows.h"

namespace hallspace_test {
namespace {

using namespace Hallspace;

// Drives a whole effect as a host would: parameters are set by row, blocks go through process, and
// results are read back from the effect's getters or, through Access, from the engine's targets.
// The fixture cases start from makeEffect, which sets 44100 Hz and 512 frames, so sample counts
// such as 44101 rest on that rate. Targets follow a parameter as soon as it is set, so cases that
// check targets alone run no audio. The filter and level cases stream signals through runEffect,
// whose first call, without frames, applies a pending reset.
TEST_F(HallspaceTest, HooksAndTableRows) {
    EXPECT_STREQ(getPluginName(), "QOR Hallspace");
    EXPECT_EQ(getPluginUniqueID(), 0x51687370);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Hallspace");
    EXPECT_EQ(fx->getParameterCount(), 18);
    EXPECT_EQ(fx->getLatency(), 0);
    qor_test::expectParameterTable(*fx, "tests/effects/hallspace/parameter_table.txt");
    // Send Mode is the effect's own, in no list.
    EXPECT_EQ(fx->getPropertyManager()->getParameterCount(), kParameterCount);
    EXPECT_STREQ(fx->getSendModeProperty()->getName(), "Send Mode");
    EXPECT_EQ(fx->getSendModeProperty()->getDisplayType(), Halyard::kDisplaySwitch);
}

TEST_F(HallspaceTest, ValueTexts) {
    auto fx = makeEffect();
    struct Case {
        int32_t row;
        float value;
        const char* text;
    };
    // The sign of kERMix picks the side that is lowered: positive takes from the first figure,
    // negative from the second, so -0.25 reads 100% / 75%. A synced index is rounded, not cut:
    // 3.99 reads as 4, the 1/32T, where cutting would give 1/4. Past the last index, 7, the text
    // is empty.
    const Case cases[] = {
        {kERMix, 0.0f, "100% / 100% "},
        {kERMix, 1.0f, "0% / 100% "},
        {kERMix, -1.0f, "100% / 0% "},
        {kERMix, -0.25f, "100% / 75% "},
        {kDecay, 3.5f, "3.50s"},
        {kModType, 0.0f, "Mode A"},
        {kModType, 1.0f, "Mode B"},
        {kFilterMode, 0.0f, "Cut"},
        {kFilterMode, 1.0f, "Smooth"},
        {kMixMode, 1.0f, "B (50% = 100% Dry / 100% Wet)"},
        {kMixMode, 0.0f, "A (50% = 50% Dry / 50% Wet)"},
        {kPreDelaySynced, 0.0f, "1/32"},
        {kPreDelaySynced, 3.0f, "1/4"},
        {kPreDelaySynced, 4.0f, "1/32T"},
        {kPreDelaySynced, 3.99f, "1/32T"},
        {kPreDelaySynced, 7.0f, "1/4T"},
        {kPreDelaySynced, 8.0f, ""},
        {kPreDelaySynced, 40.0f, ""},
        {kWetGain, -6.0f, "-6.00dB"},
        {kWetGain, 2.5f, "+2.50dB"},
    };
    for (const Case& c : cases) {
        // Zero-filled, so a formatter that writes nothing leaves an empty, terminated string, as
        // the indices 8 and 40 expect.
        char text[Halyard::kDisplayTextSize] = {};
        fx->getParameter(c.row)->formatValue(c.value, text, Halyard::kFormatUnit);
        EXPECT_EQ(std::string(text), c.text) << c.row << " " << c.value;
    }
}

TEST_F(HallspaceTest, MixFactorsOfBothModesAndSendMode) {
    struct Case {
        float mix;
        bool modeB, send;
        float wet, dry;
    };
    // Mode B keeps one side full on either half of the range: wet is 2 x mix and dry 2 x (1 -
    // mix), both held to 1, so 0.8 gives 1.0 and 0.4. Mode A is a plain crossfade, 0.35 against
    // 0.65. Send gives wet 1 and dry 0 even though the mix is 0.3.
    const Case cases[] = {{0.35f, true, false, 0.7f, 1.0f}, {0.35f, false, false, 0.35f, 0.65f},
                          {0.5f, true, false, 1.0f, 1.0f},  {0.8f, true, false, 1.0f, 0.4f},
                          {0.0f, true, false, 0.0f, 1.0f},  {0.3f, false, true, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        const CFXHallspace::MixFactors f = CFXHallspace::mixFactors(c.mix, c.modeB, c.send);
        EXPECT_FLOAT_EQ(f.wet, c.wet) << c.mix << c.modeB << c.send;
        EXPECT_FLOAT_EQ(f.dry, c.dry) << c.mix << c.modeB << c.send;
    }
    auto fx = makeEffect();
    EXPECT_FLOAT_EQ(fx->currentMixFactors().wet, 0.7f);  // the defaults: 0.35 in mode B
    set(*fx, kMixMode, 0.0f);
    EXPECT_FLOAT_EQ(fx->currentMixFactors().dry, 0.65f);
}

TEST_F(HallspaceTest, SendModeHoldsMixAtFullAndGivesItBack) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.4f);
    // Switching on stores the present Mix, 0.4, and moves the parameter itself to 1, so the value
    // read back shows 1 as well.
    fx->getSendModeProperty()->setValue(1.0f);
    EXPECT_TRUE(fx->isSendModeOn());
    EXPECT_EQ(value(*fx, kMix), 1.0f);
    EXPECT_EQ(fx->currentMixFactors().wet, 1.0f);
    EXPECT_EQ(fx->currentMixFactors().dry, 0.0f);
    set(*fx, kMix, 0.6f);  // moved while on: not remembered
    // Switching off writes the stored 0.4 back over the 0.6 set in between.
    fx->getSendModeProperty()->setValue(0.0f);
    EXPECT_FALSE(fx->isSendModeOn());
    EXPECT_FLOAT_EQ(value(*fx, kMix), 0.4f);
}

TEST_F(HallspaceTest, ControlsReachTheEngine) {
    auto fx = makeEffect();
    CHallspaceEngine& e = *fx->engine();
    // The engine gives the wet signal alone: the effect mixes.
    EXPECT_FLOAT_EQ(Access::wetTarget(e), 0.45f);
    // The engine stands at full mix, where its dry level is the cosine of a quarter turn. In
    // single precision that is a tiny remainder rather than exactly zero, hence a bound and no
    // equality.
    EXPECT_LT(std::fabs(Access::dryTarget(e)), 1e-7f);
    set(*fx, kERMix, 0.25f);
    // The early level carries a fixed factor of 1.3: at kERMix 0.25 it is 1.3 x 0.75 = 0.975 while
    // the tail stays full. At -0.5 the early level keeps its 1.3 and the tail is halved.
    EXPECT_FLOAT_EQ(Access::earlyTarget(e), 1.3f * 0.75f);
    EXPECT_FLOAT_EQ(Access::tailTarget(e), 1.0f);
    set(*fx, kERMix, -0.5f);
    EXPECT_FLOAT_EQ(Access::earlyTarget(e), 1.3f);
    EXPECT_FLOAT_EQ(Access::tailTarget(e), 0.5f);
    set(*fx, kWetGain, 6.0f);
    // Decibels become a linear gain: 10^(6 / 20) = 1.9953.
    EXPECT_NEAR(Access::wetGain(e), 1.9953, 1e-4);
    EXPECT_EQ(Access::modulationType(e), 1);  // "Mode B" by default
    set(*fx, kModType, 0.0f);
    EXPECT_EQ(Access::modulationType(e), 0);
    set(*fx, kMonoLevel, 50.0f);
    set(*fx, kStereoLevel, 150.0f);
    EXPECT_FLOAT_EQ(fx->monoLevelTarget(), 0.5f);
    EXPECT_FLOAT_EQ(fx->stereoLevelTarget(), 1.5f);
    // A value that is not a number never reaches the engine.
    const float before = Access::matrixGain(e, 0);
    // The matrix gain depends on decay, so it serves as the witness here: exact equality shows
    // that the value was dropped before any mapping.
    fx->getParameter(kDecay)->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Access::matrixGain(e, 0), before);
}

TEST_F(HallspaceTest, PreDelaySyncConvertsBothWays) {
    auto fx = makeEffect();
    // At 120 BPM a quarter lasts 500 ms, the base of the note lengths below.
    fx->setTempo(120.0f);
    EXPECT_FLOAT_EQ(fx->preDelaySeconds(), 0.035f);
    set(*fx, kPreDelaySync, 1.0f);
    EXPECT_EQ(value(*fx, kPreDelaySynced), 4.0f);  // 1/32T, 41.67 ms (1/32 is 62.5)
    EXPECT_NEAR(fx->preDelaySeconds(), 0.0416667, 1e-6);
    // The engine counts the pre-delay in samples and adds one: 0.0416667 x 44100 + 1 = 1838.5.
    EXPECT_NEAR(Access::preDelayTarget(*fx->engine()), 0.0416667f * 44100.0f + 1.0f, 0.01);
    set(*fx, kPreDelaySynced, 2.0f);  // 1/8: 250 ms
    EXPECT_NEAR(fx->preDelaySeconds(), 0.25, 1e-6);
    set(*fx, kPreDelaySync, 0.0f);
    // Leaving sync writes the synced length into the free parameter, which is in milliseconds
    // while preDelaySeconds is in seconds. The delay therefore stays at 250 ms across the switch.
    EXPECT_FLOAT_EQ(value(*fx, kPreDelay), 250.0f);
    EXPECT_NEAR(fx->preDelaySeconds(), 0.25, 1e-6);

    // A synced 1/4 at 30 BPM is 2 s long, held to one second.
    set(*fx, kPreDelaySync, 1.0f);
    set(*fx, kPreDelaySynced, 3.0f);
    // The tempo change by itself must move the engine's target: 60000 / 30 = 2000 ms, held to 1 s,
    // which is 44100 + 1 samples.
    fx->setTempo(30.0f);
    EXPECT_EQ(fx->preDelaySeconds(), 1.0f);
    EXPECT_EQ(Access::preDelayTarget(*fx->engine()), 44101.0f);
    // Tempi that are no tempo are ignored.
    fx->setTempo(std::numeric_limits<float>::quiet_NaN());
    fx->setTempo(0.0f);
    EXPECT_EQ(fx->getTempo(), 30.0f);
}

TEST(HallspaceNoteValues, LengthsAndNearest) {
    // A quarter is 60000 / BPM ms, and indices 4 to 7 are the triplet forms of 0 to 3 at two
    // thirds of their length. At 120 BPM the 1/32 is 500 / 8 = 62.5 ms and its triplet 41.67 ms.
    EXPECT_DOUBLE_EQ(noteValueMs(0, 120.0f), 62.5);
    EXPECT_NEAR(noteValueMs(4, 120.0f), 41.6667, 1e-4);
    EXPECT_DOUBLE_EQ(noteValueMs(3, 60.0f), 1000.0);
    // A tempo of zero yields length zero instead of a division by it.
    EXPECT_DOUBLE_EQ(noteValueMs(5, 0.0f), 0.0);
    struct Case {
        double ms;
        int32_t index;
    };
    // In index order the lengths at 120 BPM are 62.5, 125, 250, 500, 41.7, 83.3, 166.7 and 333.3
    // ms. 104 lies 20.7 from 83.3 and 21 from 125, and 146 lies 20.7 from 166.7 and 21 from 125,
    // so both probe just beside a midpoint. 0 and 5000 settle on the shortest and the longest
    // note.
    for (const Case c : {Case{35.0, 4}, Case{0.0, 4}, Case{62.0, 0}, Case{100.0, 5}, Case{104.0, 5}, Case{146.0, 6},
                         Case{400.0, 7}, Case{5000.0, 3}})
        EXPECT_EQ(nearestNoteIndex(c.ms, 120.0f), c.index) << c.ms;
}

// Low Cut 500 Hz in both filter modes, through the wet signal alone.
TEST_F(HallspaceTest, SmoothModeShelvesTheWetSignalAndOpensTheEngineCuts) {
    // Mode A with mix at 1 leaves the wet signal alone, and the short decay lets the reverb settle
    // before measuring starts at two seconds. The remaining second holds a whole number of periods
    // of both 25 Hz and 10 kHz.
    auto measure = [](float filterMode, float lowCut, double hz) {
        auto fx = makeEffect();
        set(*fx, kMixMode, 0.0f);
        set(*fx, kMix, 1.0f);
        set(*fx, kFilterMode, filterMode);
        set(*fx, kLowCut, lowCut);
        set(*fx, kDecay, 0.6f);
        // Whole periods of the steady state, long after the onset.
        const Stereo y = runEffect(*fx, sine(3 * 44100, hz, 44100.0));
        return std::pair<double, float>(toneLevel(y.l, 2 * 44100, hz, 44100.0), Access::lowCutTarget(*fx->engine()));
    };
    for (double hz : {25.0, 10000.0}) {
        const auto [shelved, open] = measure(1.0f, 500.0f, hz);
        // "Cut" at the ends of the range passes the wet signal unfiltered.
        const auto [flat, unused] = measure(0.0f, 0.0f, hz);
        EXPECT_EQ(open, 1.0f) << "the engine's low cut stays open";
        // Dividing by the unfiltered run cancels the reverb's own response at this frequency and
        // leaves the shelf: 12 dB down far below 500 Hz, nothing far above.
        const double dB = 20.0 * std::log10(shelved / flat);
        if (hz < 500.0)
            EXPECT_NEAR(dB, -12.0, 1.0) << hz;
        else
            EXPECT_NEAR(dB, 0.0, 0.2) << hz;
    }
    // "Cut" drives the engine's own cut with the normalised position.
    auto fx = makeEffect();
    set(*fx, kLowCut, 500.0f);
    set(*fx, kFilterMode, 0.0f);
    const float c = fx->getParameter(kLowCut)->getNormalizedValue();
    // A target of 1 is fully open, and the cube makes the cut set in slowly: a position of 0.3
    // gives 1 - 0.027 = 0.973.
    EXPECT_FLOAT_EQ(Access::lowCutTarget(*fx->engine()), 1.0f - c * c * c);
    set(*fx, kFilterMode, 1.0f);
    EXPECT_EQ(Access::lowCutTarget(*fx->engine()), 1.0f);
    EXPECT_EQ(Access::highCutTarget(*fx->engine()), 1.0f);
}

TEST_F(HallspaceTest, LevelStageAndReset) {
    struct Case {
        float mono, stereo;
        bool mono0, sideOnly;
    };
    for (const Case c : {Case{100.0f, 0.0f, true, false}, Case{0.0f, 100.0f, false, true}}) {
        auto fx = makeEffect();
        // An empty signal still makes the call without frames, which uses up the pending reset.
        // Left pending, it would put the levels straight on their targets in the noise run and
        // there would be no glide to see.
        runEffect(*fx, Stereo(0));  // the reset of makeEffect
        set(*fx, kMixMode, 0.0f);
        set(*fx, kMix, 1.0f);
        set(*fx, kMonoLevel, c.mono);
        set(*fx, kStereoLevel, c.stereo);
        runEffect(*fx, noise(100));
        // Both cases end on levels that add up to 1, so another sum after 100 frames shows the
        // glide under way.
        EXPECT_NE(fx->monoLevel() + fx->stereoLevel(), 1.0f) << "still gliding";
        fx->reset();
        runEffect(*fx, Stereo(0));
        EXPECT_EQ(fx->monoLevel(), fx->monoLevelTarget());
        EXPECT_EQ(fx->stereoLevel(), fx->stereoLevelTarget());
        const Stereo y = runEffect(*fx, noise(20000));
        // Silence would pass the equalities below, so the output must be shown to carry signal
        // first.
        EXPECT_GT(rms(y.l, 10000), 1e-3);
        for (size_t i = 0; i < y.size(); ++i) {
            if (c.mono0) {
                // With the stereo level at 0 just the part common to both channels is left, and
                // with the mono level at 0 just their difference, of opposite sign. Exact equality
                // holds because the reset ended the glide; a remainder of the other level would
                // break it.
                ASSERT_EQ(y.l[i], y.r[i]) << i;
            }
            if (c.sideOnly) {
                ASSERT_EQ(y.l[i], -y.r[i]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace hallspace_test
