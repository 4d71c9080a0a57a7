// The effect and its DSP: hooks, table and texts, the output stage against a
// reference split, the split frequency's glide and redesigns, the slope
// mailbox, absurd rates and blocks longer than the buffers.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "centerlock_fixture.h"
#include "halyard/CInsertFX.h"
#include "tests/support/parameter_rows.h"

namespace centerlock_test {
namespace {

TEST_F(CenterlockTest, HooksTableRowsAndTexts) {
    EXPECT_STREQ(getPluginName(), "QOR Centerlock");
    EXPECT_EQ(getPluginUniqueID(), 0x51636C6B);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Centerlock");
    EXPECT_EQ(fx->getParameterCount(), 5);
    EXPECT_EQ(fx->getLatency(), 0);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
    qor_test::expectParameterTable(*fx, "tests/effects/centerlock/parameter_table.txt");
    // kParameterCount is one past the last row, which must give null. A valid row gives a pointer,
    // asserted before the line after it reads through it.
    EXPECT_EQ(fx->getModulationAmount(kParameterCount), nullptr);
    ASSERT_NE(fx->getModulationAmount(kStereoLevel), nullptr);
    EXPECT_EQ(*fx->getModulationAmount(kStereoLevel), 0.0f);

    struct Case {
        int32_t row;
        float value;
        const char* text;
    };
    // The slope values in between show how a menu index is taken: 2.5 stays at "48", so halves do
    // not go up, yet 2.98 reads "96", so the fraction is not simply cut off. Values outside 0 to 3
    // take the nearest end.
    const Case cases[] = {
        {kSlope, 0.0f, "12"},
        {kSlope, 1.0f, "24"},
        {kSlope, 2.0f, "48"},
        {kSlope, 2.5f, "48"},
        {kSlope, 2.98f, "96"},
        {kSlope, 3.0f, "96"},
        {kSlope, -4.0f, "12"},
        {kSlope, 40.0f, "96"},
        {kStereoLevel, 0.5f, "50.00%"},
        {kStereoLevel, 1.0f, "100.00%"},
        {kStereoLevel, 2.0f, "200.00%"},
    };
    for (const Case& c : cases) {
        char text[Halyard::kDisplayTextSize] = {};
        fx->getParameter(c.row)->formatValue(c.value, text, Halyard::kFormatUnit);
        EXPECT_EQ(std::string(text), c.text) << c.row << " " << c.value;
    }
}

// Left and right inputs that differ below and above the split.
Stereo wideSignal(size_t n) {
    Stereo x = qor_test::stereoNoise(n, 0.3f, 21);
    // The 60 Hz sine lies below the default split of 200 Hz and enters the right channel inverted
    // at half strength. Its mono sum is (0.4 - 0.2) / 2 = 0.1, unlike either input, so a low band
    // left in stereo would show.
    for (size_t i = 0; i < n; ++i) {
        const float bass = 0.4f * float(std::sin(2.0 * 3.14159265358979 * 60.0 * double(i) / 44100.0));
        x.l[i] += bass;
        x.r[i] -= 0.5f * bass;
    }
    return x;
}

TEST_F(CenterlockTest, OutputStageAgainstTheSplitsBands) {
    const Stereo x = wideSignal(6000);
    struct Case {
        bool listen;
        float level;
    };
    for (const Case c : {Case{true, 1.0f}, Case{false, 1.0f}, Case{false, 0.0f}, Case{false, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "listen " << c.listen << " level " << c.level);
        auto fx = makeEffect();
        set(*fx, kListenMono, c.listen ? 1.0f : 0.0f);
        set(*fx, kStereoLevel, c.level);
        // The reset takes the gains straight to their targets. Without it the first samples would
        // still be gliding and could not match a reference that has no smoothing.
        fx->reset();
        // 6000 samples in blocks of 300 make 20 calls, so the filter state must also carry over
        // from block to block.
        const Stereo y = runEffect(*fx, x, 300);
        ReferenceSplit reference(44100.0, 12, 200.0);
        const ReferenceSplit::Bands b = reference.run(x);
        for (size_t i = 0; i < x.size(); ++i) {
            const float mono = (b.lowL[i] + b.lowR[i]) * 0.5f;
            // Listening plays the low band's mono sum alone on both channels, whatever the level,
            // and must match the reference to the bit.
            if (c.listen) {
                ASSERT_EQ(y.l[i], mono) << i;
                ASSERT_EQ(y.r[i], mono) << i;
                continue;
            }
            const float mid = (b.highL[i] + b.highR[i]) * 0.5f;
            // With highL 0.3 and highR 0.1, mid is 0.2. Level 1 gives a side of 0.1 and so 0.3 and
            // 0.1 again, level 2 a side of 0.2 and so 0.4 and 0.0, and level 0 leaves 0.2 on both.
            const float side = float(double(c.level) * 0.5 * (double(b.highL[i]) - double(b.highR[i])));
            ASSERT_NEAR(y.l[i], mono + mid + side, 1e-6f) << i;
            ASSERT_NEAR(y.r[i], mono + mid - side, 1e-6f) << i;
            if (c.level == 0.0f) {
                ASSERT_NEAR(y.l[i], y.r[i], 1e-6f) << "fully mono at " << i;
            }
        }
    }
}

// Equal channels have no side signal, so the level must not matter. The mix must not either: a dry
// signal without the split's phase shift would partly cancel the wet one at half mix, most clearly
// near 200 Hz.
TEST_F(CenterlockTest, AMonoInputLeavesAtUnitMagnitudeAtAnyLevelAndMix) {
    for (float level : {0.0f, 1.0f, 2.0f})
        for (float mix : {0.0f, 0.5f, 1.0f})
            for (double hz : {40.0, 200.0, 1000.0, 8000.0}) {
                auto fx = makeEffect();
                set(*fx, kStereoLevel, level);
                set(*fx, kMix, mix);
                fx->reset();
                const Stereo y = runEffect(*fx, sine(22050, hz, 44100.0, 0.5f));
                EXPECT_NEAR(amplitudeAt(y.l, 11025, hz, 44100.0), 0.5, 0.005) << level << " " << mix << " " << hz;
                // Exact equality, because both channels must go through the same arithmetic when
                // their inputs are the same.
                EXPECT_EQ(y.l, y.r);
            }
}

TEST_F(CenterlockTest, SmallMovesReachTheFiltersOnlyAtTheNextReset) {
    auto fx = makeEffect();
    const libFXCenterlock& dsp = fx->dsp();
    // The filters are already designed for 200 Hz, but the applied frequency starts at a marker
    // far from any real one, so the first chunk redesigns however small the move is.
    EXPECT_EQ(dsp.appliedFrequency(), libFXCenterlock::kUnapplied);
    EXPECT_EQ(dsp.pair().left.frequency, 200.0);
    set(*fx, kSplitFreq, 204.0f);
    // The step is a fixed share of the distance left: 200 + (204 - 200) * 0.00685 = 200.0274.
    runEffect(*fx, Stereo(44));
    // One chunk of int(44.1) frames: one glide step and a redesign from -100.
    EXPECT_NEAR(dsp.splitFrequency(), 200.0274, 1e-4);
    // The applied frequency is kept in whole hertz, so a design at 200.0274 is noted as 200.
    EXPECT_EQ(dsp.appliedFrequency(), 200);
    EXPECT_NEAR(dsp.pair().left.frequency, 200.0274, 1e-4);
    EXPECT_EQ(dsp.pair().right.frequency, dsp.pair().left.frequency);
    // Two seconds are enough for the glide to end. It has moved about 3 Hz from the last design,
    // which is under the 5 Hz that call for a new one.
    runEffect(*fx, Stereo(44100 * 2));
    EXPECT_GE(dsp.splitFrequency(), 203.0f) << "the glide stops within 1 Hz, at the end of a block";
    EXPECT_LT(dsp.splitFrequency(), 203.1f);
    EXPECT_NEAR(dsp.pair().left.frequency, 200.0274, 1e-4) << "never more than 5 Hz from the last design";
    // A reset drops both tolerances: the glide lands on the target itself and the filters are
    // designed for exactly that value.
    fx->reset();
    applyPosted(*fx);
    EXPECT_FLOAT_EQ(dsp.splitFrequency(), 204.0f);
    EXPECT_EQ(dsp.pair().left.frequency, double(dsp.splitFrequency()));
}

TEST_F(CenterlockTest, LargeMovesGlideAndRedesignAtMostOncePerChunk) {
    auto fx = makeEffect();
    const libFXCenterlock& dsp = fx->dsp();
    set(*fx, kSplitFreq, 2000.0f);
    double expected = 200.0;
    // Fifty chunks stay in the part where each step is over 5 Hz: the first moves 1800 * 0.00685 =
    // 12.33 Hz and the fiftieth still about 8.8. Further on the steps shrink and not every chunk
    // would redesign.
    for (int chunk = 1; chunk <= 50; ++chunk) {
        runEffect(*fx, Stereo(44));
        expected += 1e-19 + (2000.0 - expected) * 0.00685;
        // Rounded after each step as the DSP object's value is, so that the two do not drift apart
        // over the chunks.
        expected = float(expected);
        ASSERT_NEAR(dsp.splitFrequency(), expected, 1e-3) << chunk;
        ASSERT_EQ(dsp.pair().left.frequency, double(dsp.splitFrequency())) << "redesigned in chunk " << chunk;
    }
    // Targets are held within 10 .. 22050 Hz.
    set(*fx, kSplitFreq, 22000.0f);
    // Goes to the DSP object directly, past the parameter and its own range, to reach the DSP
    // object's limits.
    fx->dsp().setParameter(kSplitFreq, 90000.0f);
    EXPECT_EQ(dsp.splitFrequencyTarget(), 22050.0f);
    fx->dsp().setParameter(kSplitFreq, 3.0f);
    EXPECT_EQ(dsp.splitFrequencyTarget(), 10.0f);
    // A NaN fails every comparison, so a careless clamp would let it through as the target and the
    // glide would spread it to the filters.
    fx->dsp().setParameter(kSplitFreq, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(dsp.splitFrequencyTarget(), 10.0f);
}

TEST_F(CenterlockTest, SlopesReachTheSplitsAtTheNextBlockWithTheirStateCleared) {
    auto fx = makeEffect();
    const libFXCenterlock& dsp = fx->dsp();
    struct Case {
        float value;
        int order;
    };
    // Fills the filter state first. Otherwise the checks for a cleared state would pass with
    // nothing to clear.
    runEffect(*fx, wideSignal(512));
    // The order doubles with the index, 1, 2, 4, 8, and times 12 it gives the menu's titles. The
    // values 0 and -3 follow each other and share order 1, so the state is cleared even when the
    // order stays the same.
    for (const Case c : {Case{2.98f, 8}, Case{2.5f, 4}, Case{1.0f, 2}, Case{0.0f, 1}, Case{-3.0f, 1}, Case{9.0f, 8}}) {
        set(*fx, kSlope, c.value);
        EXPECT_NE(dsp.pair().left.allPass.y1[0], 0.0) << "nothing changes before the block";
        applyPosted(*fx);
        EXPECT_EQ(dsp.pair().left.order, c.order) << c.value;
        EXPECT_EQ(dsp.pair().right.order, c.order) << c.value;
        EXPECT_EQ(dsp.pair().left.allPass.y1[0], 0.0) << c.value;
        // Fills the state again for the next case's check before the block.
        runEffect(*fx, wideSignal(512));
    }
}

TEST_F(CenterlockTest, ANewInstanceFadesInAndBypassCopies) {
    // Built directly rather than through makeEffect, to see the mix at 0 before any reset. It
    // would rise from there to its target of 1.
    CFXCenterlock fx;
    EXPECT_EQ(fx.dsp().mix(), 0.0f);
    set(fx, kStereoLevel, 0.0f);
    fx.reset();
    applyPosted(fx);
    EXPECT_EQ(fx.dsp().mix(), 1.0f) << "a reset takes the targets";
    auto on = makeEffect();
    // Bypass must hand the input through bit for bit, with no filter phase and no gain in between.
    on->setBypass(true);
    const Stereo x = wideSignal(700);
    const Stereo y = runEffect(*on, x);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
}

TEST_F(CenterlockTest, BlocksLongerThanTheBuffersRunInPiecesOfThem) {
    auto whole = makeEffect(48000.0f, 64);
    auto pieces = makeEffect(48000.0f, 64);
    EXPECT_EQ(whole->dsp().bufferFrames(), 64);
    // Both values are still gliding as the blocks start, so the output depends on where the glide
    // steps fall.
    for (auto* fx : {whole.get(), pieces.get()}) {
        set(*fx, kSplitFreq, 900.0f);
        set(*fx, kStereoLevel, 1.7f);
    }
    const Stereo x = wideSignal(8192);
    // With 64-frame buffers the long block is worked off in 128 pieces and must equal 128 separate
    // calls. At 48 kHz a glide chunk is 48 frames, which does not divide 64, so cutting the block
    // elsewhere would move the steps and change the samples.
    const Stereo a = runEffect(*whole, x, 8192);
    const Stereo b = runEffect(*pieces, x, 64);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // Sizes below 1 keep the buffers.
    for (int32_t frames : {0, -5}) {
        whole->setBlockSize(frames);
        applyPosted(*whole);
        EXPECT_EQ(whole->dsp().bufferFrames(), 64) << frames;
        EXPECT_EQ(whole->getBlockSize(), 64) << frames;
    }
    // The new size waits for the next block, because a host thread may set it while audio runs.
    // The buffers change size when it is taken up.
    whole->setBlockSize(2048);
    EXPECT_EQ(whole->dsp().bufferFrames(), 64) << "taken up by the next block";
    applyPosted(*whole);
    EXPECT_EQ(whole->dsp().bufferFrames(), 2048);
}

TEST_F(CenterlockTest, LowAndAbsurdRatesNeitherHangNorStick) {
    // At 800 Hz a chunk of a thousandth of a second is int(0.8) = 0 frames. It has to be held at
    // one frame, or the loop over the block would not advance.
    auto fx = makeEffect(800.0f);
    set(*fx, kSplitFreq, 300.0f);
    const Stereo y = runEffect(*fx, wideSignal(4000));
    for (size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
    EXPECT_NEAR(fx->dsp().splitFrequency(), 300.0f, 1.5f) << "one-frame chunks glide every frame";
    for (float rate :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e12f}) {
        // Each rate is refused and the last good one stays, in the effect and in the filters
        // alike. 1e12 is finite, so a check for finite values alone would not stop it.
        fx->setSampleRate(rate);
        applyPosted(*fx);
        EXPECT_EQ(fx->getSampleRate(), 800.0f) << rate;
        EXPECT_EQ(fx->dsp().pair().left.sampleRate, 800.0) << rate;
    }
}

}  // namespace
}  // namespace centerlock_test
