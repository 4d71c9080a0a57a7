// The effect class: hooks and table, value texts, the band's order rule, the
// solo exclusion, what reaches the engine, bypass, and an effect whose engine
// could not be made.
#include <cmath>
#include <cstring>
#include <iterator>

#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "halyard/CInsertFX.h"
#include "sibilcut_fixture.h"
#include "tests/support/allocation_switches.h"
#include "tests/support/parameter_rows.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;

// Exercises the effect object without a host, and mostly judges it by two things: the parameter
// values it shows and the state of the engine it owns. A change made through a parameter may be
// corrected on the way, so several tests read it back from both places. Sound tests push noise
// through processSidechain and compare it with the input or with a second effect. Parameter edits
// reach the engine at once, but a bypass change waits for the next block. With no engine, the same
// calls must still work and the sound must pass through.
TEST_F(SibilcutEffectTest, HooksNameTheModuleAndAskForTheSidechain) {
    EXPECT_STREQ(getPluginName(), "QOR Sibilcut");
    EXPECT_EQ(getPluginUniqueID(), 0x51626374);
    // The same number spelled as four characters: 0x51, 0x62, 0x63 and 0x74, first character in
    // the top byte. Shifts bind tighter than the bitwise or, so no parentheses are needed.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | 'b' << 16 | 'c' << 8 | 't');
    EXPECT_TRUE(hasSidechainInput());
    std::unique_ptr<CInsertFX> fx(createInsertFX());
    // A null result from the factory also fails here, before the calls below use the pointer.
    ASSERT_NE(dynamic_cast<CFXSibilcut*>(fx.get()), nullptr);
    EXPECT_STREQ(fx->getEffectName(), "Sibilcut");
    EXPECT_EQ(fx->getParameterCount(), 10);
    EXPECT_EQ(fx->getLatency(), 0);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
}

TEST_F(SibilcutEffectTest, TableHasTenRowsWithTheirRangesAndTexts) {
    auto fx = makeEffect();
    // The expected rows live in a text file, so a change to the table has to be made there too.
    qor_test::expectParameterTable(*fx, "tests/effects/sibilcut/parameter_table.txt");
    // The gains to the digits they are given.
    EXPECT_NEAR(kGainMinus24dB, 0.0630957, 5e-8);
    // Each constant is 10^(dB/20), so +24 dB is 10^1.2, about 15.849. Every tolerance is half a
    // unit of the last digit written.
    EXPECT_NEAR(kGainPlus24dB, 15.848933, 5e-7);
    EXPECT_NEAR(kGainPlus3dB, 1.4125376, 5e-8);
    EXPECT_NEAR(kGainMinus96dB, 1.5848926e-05, 5e-13);
    // The first index past the end and a negative one both give null, so callers can test the
    // pointer instead of the range.
    EXPECT_EQ(fx->getParameter(kParameterCount), nullptr);
    EXPECT_EQ(fx->getParameter(-1), nullptr);
    EXPECT_EQ(fx->getParameterDescriptor(kParameterCount), nullptr);
    for (int32_t i : {-1, 10, 1000}) EXPECT_EQ(fx->getModulationAmount(i), nullptr) << i;
    // A fresh effect has storage for modulation on each row, and all of it starts at zero.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        ASSERT_NE(fx->getModulationAmount(i), nullptr);
        EXPECT_EQ(*fx->getModulationAmount(i), 0.0f);
    }
}

TEST_F(SibilcutEffectTest, ValueTextsAndTheSkewedGains) {
    auto fx = makeEffect();
    char text[Halyard::kDisplayTextSize];
    // The unit is part of the text with flags 0 as well as with kFormatUnit below. Speed is held
    // as a fraction and shown as a percentage, so 0.8 reads 80.00%.
    parameter(*fx, kProcessWidth)->formatValue(0.5f, text, 0);
    EXPECT_STREQ(text, "0.50 Oct.");
    parameter(*fx, kSpeed)->formatValue(0.8f, text, 0);
    EXPECT_STREQ(text, "80.00%");
    parameter(*fx, kProcessWidth)->formatValue(1.0f, text, Halyard::kFormatUnit);
    EXPECT_STREQ(text, "1.00 Oct.");
    // Skew 15: the middle of the knob lies near unity gain; skew 0.25 puts 0.5 in the middle.
    for (int32_t row : {kDetectionGain, kRange}) {
        // 0.9917 is about -0.07 dB. A straight line between the linear gains of -24 and +24 dB
        // would give about 7.96 here and leave the cuts squeezed into the bottom of the knob.
        Halyard::ParameterProperty* p = parameter(*fx, row);
        p->setNormalized(0.5f);
        EXPECT_NEAR(p->getValue(), 0.9917, 5e-5) << row;
    }
    parameter(*fx, kProcessWidth)->setNormalized(0.5f);
    EXPECT_NEAR(value(*fx, kProcessWidth), 0.5f, 1e-6);
}

TEST_F(SibilcutEffectTest, TheBandEdgesNeverCross) {
    struct Case {
        int32_t row;
        float value;
        float low, high;
    };
    // One edit per row, made against starting edges of 6000 and 8000 Hz. The edge being edited
    // gives way and the other stays: a low edge of 9000 stops at 8000, a high edge of 5000 stops
    // at 6000.
    const Case cases[] = {
        {kLowFrequency, 9000, 8000, 8000}, {kHighFrequency, 5000, 6000, 6000},
        {kLowFrequency, 8000, 8000, 8000},  // equal edges are allowed
        {kLowFrequency, 7000, 7000, 8000}, {kHighFrequency, 11000, 6000, 11000},
    };
    for (const Case& c : cases) {
        // A new effect for each case, so that a limited edge from one row does not become the
        // starting point of the next.
        auto fx = makeEffect();
        set(*fx, c.row, c.value);
        // The parameter itself must show the limited value, not just the engine, or the display
        // and the sound would disagree.
        EXPECT_EQ(value(*fx, kLowFrequency), c.low) << c.row << " " << c.value;
        EXPECT_EQ(value(*fx, kHighFrequency), c.high) << c.row << " " << c.value;
        EXPECT_EQ(fx->engine()->getLowTarget(), c.low) << c.row << " " << c.value;
        EXPECT_EQ(fx->engine()->getHighTarget(), c.high) << c.row << " " << c.value;
    }
}

TEST_F(SibilcutEffectTest, EitherSoloSwitchesTheOtherOff) {
    auto fx = makeEffect();
    set(*fx, kDetectionSolo, 1.0f);
    EXPECT_TRUE(fx->isDetectionSolo());
    set(*fx, kProcessingSolo, 1.0f);
    // The switch that lost is written back to 0 as a parameter, so what the user sees follows the
    // engine's exclusion.
    EXPECT_EQ(value(*fx, kDetectionSolo), 0.0f);
    EXPECT_FALSE(fx->isDetectionSolo());
    EXPECT_TRUE(fx->engine()->isProcessingSolo());
    set(*fx, kDetectionSolo, 1.0f);
    EXPECT_EQ(value(*fx, kProcessingSolo), 0.0f);
    // Switching one off leaves the other as it is.
    set(*fx, kDetectionSolo, 0.0f);
    EXPECT_EQ(value(*fx, kProcessingSolo), 0.0f);
    set(*fx, kProcessingSolo, 1.0f);
    set(*fx, kProcessingSolo, 0.0f);
    EXPECT_EQ(value(*fx, kDetectionSolo), 0.0f);
    EXPECT_FALSE(fx->isDetectionSolo());
}

TEST_F(SibilcutEffectTest, ParametersReachTheEngineAndTheGainChangeComesBack) {
    auto fx = makeEffect();
    set(*fx, kSidechain, 1.0f);
    set(*fx, kRange, 0.25f);
    EXPECT_TRUE(fx->engine()->isSidechainOn());
    // The parameter is a linear gain while the engine keeps decibels: 0.25 becomes about -12.04
    // dB.
    EXPECT_FLOAT_EQ(fx->engine()->getRange(), 20.0f * std::log10(0.25f));
    set(*fx, kThreshold, kGainMinus96dB);
    fx->reset();
    const StereoSignal x = qor_test::stereoNoise(8192, 0.5f, 4);
    StereoSignal out(x.size());
    for (size_t done = 0; done < x.size(); done += 512) {
        // The same noise serves as main input and side-chain, so the detector hears it although
        // the side-chain switch is on. The casts are needed because StereoBuffers holds writable
        // pointers.
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers o{out.l.data() + done, out.r.data() + done};
        fx->processSidechain(in, in, o, nullptr, 512);
    }
    // With the threshold at -96 dB the noise keeps the detector above it, so the change settles
    // close to the full range. It approaches that value gradually, hence the 0.1 dB.
    EXPECT_NEAR(fx->getGainReduction(), 20.0f * std::log10(0.25f), 0.1f);
    EXPECT_EQ(fx->getGainReduction(), fx->engine()->getGainChange());
    // The trace holds the follower's position from 0 to 1, not a gain. Frame 511 is the last one
    // of a 512 frame block.
    EXPECT_GT(fx->gainTrace().channels[0][511], 0.99f) << "the gain trace of the last block";
}

TEST_F(SibilcutEffectTest, BypassReachesTheEngineAtTheNextBlockAndResetsIt) {
    auto fx = makeEffect();
    set(*fx, kThreshold, kGainMinus96dB);
    set(*fx, kRange, kGainMinus24dB);
    const StereoSignal x = qor_test::stereoNoise(2048, 0.5f, 6);
    StereoSignal out(x.size());
    // Each call feeds the same noise and overwrites out, so the comparisons below always concern
    // the latest block.
    auto run = [&] {
        const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
        StereoBuffers o{out.l.data(), out.r.data()};
        fx->processSidechain(in, in, o, nullptr, 2048);
    };
    // Lets the 2048 frames run as one block instead of in slices.
    fx->setBlockSize(2048);
    run();
    // The follower must have left zero first, or the zero expected after the bypass would prove
    // nothing.
    ASSERT_GT(fx->engine()->getGainFollower(), 0.5f);
    fx->setBypass(true);
    EXPECT_TRUE(fx->isBypassed());
    EXPECT_FALSE(fx->engine()->getBypass()) << "not on the caller's thread";
    EXPECT_GT(fx->engine()->getGainFollower(), 0.5f);
    run();
    EXPECT_TRUE(fx->engine()->getBypass());
    // The engine's own bypass keeps its follower, so the zero here shows that the effect resets
    // the engine when it hands the bypass over.
    EXPECT_EQ(fx->engine()->getGainFollower(), 0.0f);
    EXPECT_EQ(out.l, x.l);
    fx->setBypass(false);
    run();
    EXPECT_FALSE(fx->engine()->getBypass());
    EXPECT_NE(out.l, x.l);
}

TEST_F(SibilcutEffectTest, BlocksLongerThanTheBlockSizeRunInSlices) {
    auto fx = makeEffect(44100.0f, 64);
    auto reference = makeEffect(44100.0f, 64);
    // The trace and the engine's buffers are sized by the block size, which is why a longer call
    // has to be split.
    EXPECT_EQ(fx->gainTrace().frames, 64);
    EXPECT_EQ(fx->detectionCopy().channelCount, 2u);
    EXPECT_EQ(fx->engine()->getBlockCapacity(), 64);
    for (CFXSibilcut* e : {fx.get(), reference.get()}) {
        set(*e, kThreshold, kGainMinus96dB);
        set(*e, kRange, kGainMinus24dB);
    }
    const StereoSignal x = qor_test::stereoNoise(1000, 0.5f, 7);
    StereoSignal a(x.size()), b(x.size());
    const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
    StereoBuffers outA{a.l.data(), a.r.data()};
    fx->processSidechain(in, in, outA, nullptr, 1000);
    for (size_t done = 0; done < x.size(); done += 64) {
        // 1000 frames make fifteen slices of 64 and a last one of 40, the same cuts the effect has
        // to make by itself.
        const int32_t n = int32_t(std::min<size_t>(64, x.size() - done));
        const StereoBuffers sliceIn{in.left + done, in.right + done};
        StereoBuffers sliceOut{b.l.data() + done, b.r.data() + done};
        reference->processSidechain(sliceIn, sliceIn, sliceOut, nullptr, n);
    }
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // Rules out that both effects merely copied the input, which would also make them equal.
    EXPECT_NE(a.l, x.l);
    // Absurd sizes leave no buffers and pass the sound on.
    fx->setBlockSize(0);
    // Writes over the processed sound in a, which was just shown to differ from the input, so the
    // equality below can come from this call alone.
    fx->processSidechain(in, in, outA, nullptr, 1000);
    EXPECT_EQ(a.l, x.l);
}

TEST_F(SibilcutEffectTest, WithoutItsEngineTheEffectCopiesAndIgnoresChanges) {
    // Nothrow allocations fail while the constructor runs, so the engine cannot be made, yet the
    // plain new of the effect itself succeeds. The switch is global and is cleared straight after.
    qor_test::failingNothrowAllocations = true;
    std::unique_ptr<CFXSibilcut> fx(new CFXSibilcut);
    qor_test::failingNothrowAllocations = false;
    ASSERT_EQ(fx->engine(), nullptr);
    // From here on each call has to cope with a null engine. The getters fall back to no gain
    // change and no solo.
    fx->setSampleRate(48000.0f);
    fx->setBlockSize(256);
    set(*fx, kRange, kGainMinus24dB);
    fx->reset();
    EXPECT_EQ(fx->getGainReduction(), 0.0f);
    EXPECT_FALSE(fx->isDetectionSolo());
    const StereoSignal x = qor_test::stereoNoise(256, 0.5f, 8);
    StereoSignal out(x.size());
    const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
    StereoBuffers o{out.l.data(), out.r.data()};
    fx->processSidechain(in, in, o, nullptr, 256);
    EXPECT_EQ(out.l, x.l);
    EXPECT_EQ(out.r, x.r);
}

}  // namespace
}  // namespace sibilcut_test
