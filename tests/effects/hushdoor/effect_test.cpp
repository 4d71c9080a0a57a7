// The effect around the gate: its table and module data, the stored-ID
// converter, blocks longer than the gain buffer, block-size changes taken up
// by the next block, reset and bypass from another thread, and the effect
// without a gate.
#include <bit>
#include <cstring>

#include "hushdoor_fixture.h"
#include "tests/support/allocation_switches.h"
#include "tests/support/parameter_rows.h"

namespace hushdoor_test {
namespace {

using namespace Hushdoor;

// The table rows are checked against a text file, so a changed row needs that file changed with
// it. The rest pins values that a host or a saved project sees: name, latency, ID and side-chain
// input.
TEST_F(HushdoorEffectTest, EightRowsAndTheModulesData) {
    auto fx = makeEffect();
    qor_test::expectParameterTable(*fx, "tests/effects/hushdoor/parameter_table.txt");
    // Comparing the bits pins the exact float, where a rounded decimal could hide a change in the
    // last place. The default equals the minimum, so an untouched effect gates at its lowest
    // threshold.
    EXPECT_EQ(std::bit_cast<uint32_t>(kHushdoorParameters[kThreshold].minimum), 0x3784F34Fu);
    EXPECT_EQ(std::bit_cast<uint32_t>(kHushdoorParameters[kThreshold].defaultValue), 0x3784F34Fu);
    EXPECT_EQ(fx->getParameterCount(), 8);
    EXPECT_STREQ(fx->getEffectName(), "Hushdoor");
    EXPECT_EQ(fx->getLatency(), 0);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
    EXPECT_TRUE(fx->isCounterRunning()) << "the counter limit is 1 after a rate";
    for (int32_t i = 0; i < kParameterCount; ++i) {
        ASSERT_NE(fx->getModulationAmount(i), nullptr) << i;
        EXPECT_EQ(*fx->getModulationAmount(i), 0.0f) << i;
    }
    // kParameterCount is the first index past the end and -1 the last before the start; both must
    // give null rather than a neighbour's memory.
    EXPECT_EQ(fx->getModulationAmount(kParameterCount), nullptr);
    EXPECT_EQ(fx->getModulationAmount(-1), nullptr);

    EXPECT_STREQ(getPluginName(), "QOR Hushdoor");
    // The shifts bind tighter than the ors, so the four characters fill the bytes from the top:
    // 0x51, 0x68, 0x73, 0x64. The next check states the same number in hex.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | 'h' << 16 | 's' << 8 | 'd');
    EXPECT_EQ(getPluginUniqueID(), 0x51687364);
    EXPECT_TRUE(hasSidechainInput());
    std::unique_ptr<CInsertFX> made(createInsertFX());
    EXPECT_NE(dynamic_cast<CFXHushdoor*>(made.get()), nullptr);
}

TEST_F(HushdoorEffectTest, TheConverterKeepsWhatFollowsTheFirstUnderscoreOfAPadId) {
    struct Case {
        const char* stored;
        bool preset;
        const char* expected;
    };
    const Case cases[] = {
        {"#FX#kPad1FX0_Mix", false, "Mix"},    {"#FX#kPad1FX0_AttackShape", true, "AttackShape"},
        {"#FX#kPad1FX0_a_b", false, "a_b"},    {"Release", true, "Release"},
        {"_kInputGain", false, "_kInputGain"}, {"_kInputGain", true, ""},
    };
    for (const Case& c : cases) {
        CInsertFX::CPadNameConverter converter(c.preset);
        EXPECT_STREQ(converter.convertId(c.stored), c.expected) << c.stored << " " << c.preset;
    }
    // A pad ID without an underscore stays as the framework gives it.
    CInsertFX::CPadNameConverter converter(false);
    CInsertFX::CInserFXPPIDConverter base(0, 0, false);
    const std::string framework = base.convertId("#FX#kPad1FX0Mix");
    // Shows that the framework leaves the prefix on, so the comparison below cannot pass on a
    // stripped ID. Since framework is a std::string, that comparison is of characters, not of
    // pointers.
    EXPECT_EQ(framework[0], '#');
    EXPECT_EQ(converter.convertId("#FX#kPad1FX0Mix"), framework);
}

TEST_F(HushdoorEffectTest, LongBlocksRunInPiecesAsLongAsTheGainBuffer) {
    const StereoSignal x = qor_test::stereoNoise(3000, 0.8f, 21);
    StereoSignal bursts = x;
    for (size_t i = 0; i < x.size(); ++i)
        if ((i / 300) % 2) {
            bursts.l[i] *= 0.01f;
            bursts.r[i] *= 0.01f;
        }
    auto whole = makeEffect(44100.0f, 4096);
    auto pieces = makeEffect(44100.0f, 64);
    for (CFXHushdoor* fx : {whole.get(), pieces.get()}) {
        set(*fx, kThreshold, 0.1f);
        set(*fx, kRelease, 2.0f);
    }
    // All 3000 frames go in as one call, so the effect with the 64-frame buffer has to split them
    // itself: 46 pieces of 64 and a last one of 56. Exact equality then requires the gate's state
    // to carry over each seam unchanged.
    const StereoSignal expected = run(*whole, bursts, nullptr, 3000);
    const StereoSignal got = run(*pieces, bursts, nullptr, 3000);
    ASSERT_EQ(pieces->gainBuffer()->frames, 64);
    EXPECT_EQ(got.l, expected.l);
    EXPECT_EQ(got.r, expected.r);
}

TEST_F(HushdoorEffectTest, ANewBlockSizeIsTakenUpByTheNextBlock) {
    auto fx = makeEffect(44100.0f, 256);
    // The 16 frames are there to make a block happen; the buffer still has the configured 256
    // frames, not the length of the call.
    run(*fx, constant(16, 0.5f), nullptr, 16);
    const Halyard::CNChannelBuffer* before = fx->gainBuffer();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->frames, 256);
    fx->setBlockSize(100);
    EXPECT_EQ(fx->gainBuffer(), before) << "the buffer in use stays until the next block";
    run(*fx, constant(16, 0.5f), nullptr, 16);
    ASSERT_NE(fx->gainBuffer(), nullptr);
    EXPECT_EQ(fx->gainBuffer()->frames, 100);
    EXPECT_EQ(fx->gainBuffer()->channelCount, 1u);
    // The default threshold is the lowest, so 0.5 opens the gate, and the gain at frame 15 is past
    // any opening ramp.
    EXPECT_EQ(fx->gainBuffer()->channels[0][15], 1.0f) << "the gain of each frame";
}

TEST_F(HushdoorEffectTest, BypassResetsAtTheNextBlockAndPassesTheInput) {
    auto fx = makeEffect();
    set(*fx, kThreshold, 0.5f);
    run(*fx, constant(64, 1.0f), nullptr, 64);
    ASSERT_EQ(fx->gainBuffer()->channels[0][63], 1.0f);
    set(*fx, kThreshold, 0.25f);
    fx->setBypass(true);
    EXPECT_NE(fx->engine()->getThreshold(), 0.25f) << "not before the audio thread's next block";
    const StereoSignal x = qor_test::stereoNoise(64, 0.5f, 5);
    const StereoSignal out = run(*fx, x, nullptr, 64);
    EXPECT_EQ(out.l, x.l);
    // The reset has moved the smoothed threshold straight to its target, although a bypassed block
    // does no gating.
    EXPECT_EQ(fx->engine()->getThreshold(), 0.25f);
    EXPECT_EQ(fx->gainBuffer()->channels[0][63], 0.0f) << "cleared, and not written while bypassed";
    fx->setBypass(false);
    EXPECT_EQ(run(*fx, constant(64, 1.0f), nullptr, 64).l[63], 1.0f);
}

TEST_F(HushdoorEffectTest, SidechainOnWithoutASidechainPairLetsTheMainInputDrive) {
    auto fx = makeEffect();
    set(*fx, kThreshold, 0.5f);
    set(*fx, kSidechain, 1.0f);
    EXPECT_TRUE(fx->usesSidechain());
    EXPECT_EQ(run(*fx, constant(64, 0.8f), nullptr, 64).l[63], 0.8f);
    const StereoSignal silent(4000);
    // The gate is still open from the run before. With the default timing it holds for 1411 frames
    // and closes over 1102, 2513 in all, so frame 3999 lies well past the ramp.
    EXPECT_LT(run(*fx, constant(4000, 0.8f), &silent, 64).l[3999], 1e-12f);
}

TEST_F(HushdoorEffectTest, WithoutAGateTheInputPasses) {
    std::unique_ptr<CFXHushdoor> fx;
    {
        // Only the construction runs under failing nothrow allocations; the scope ends before the
        // blocks run. make_unique uses the throwing form, so the effect itself is still made, but
        // its gate is not.
        qor_test::FailNothrowAllocations failing;
        fx = std::make_unique<CFXHushdoor>();
    }
    ASSERT_EQ(fx->engine(), nullptr);
    EXPECT_FALSE(fx->getDeClick());
    const StereoSignal x = qor_test::stereoNoise(128, 0.5f, 4);
    const StereoSignal out = run(*fx, x, nullptr, 128);
    EXPECT_EQ(out.l, x.l);
    EXPECT_EQ(out.r, x.r);
}

}  // namespace
}  // namespace hushdoor_test
