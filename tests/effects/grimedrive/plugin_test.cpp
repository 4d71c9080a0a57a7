// The effect inside the plug-in object: blocks allocate nothing while host
// threads move every parameter, and blocks longer than announced.
#include <gtest/gtest.h>

#include <cmath>

#include "grimedrive_fixture.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"

namespace grimedrive_test {
namespace {

// Covers what a host can do to the running effect: change settings between and during blocks, and
// send blocks of other lengths than it announced. The first test goes through the whole plug-in
// object and counts allocations, the second compares two bare effects sample by sample.
TEST_F(GrimedriveTest, BlocksAllocateNothingWhileSettingsChange) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    plugin.reset();
    auto& effect = *static_cast<CFXGrimedrive*>(plugin.getEffect());
    const Stereo x = qor_test::stereoNoise(96000, 0.8f, 5);
    Stereo y(x.size());
    // The remainders 6, 5, 7 and 9 keep the four settings out of step, so their combination
    // repeats only after 630 calls.
    const long allocations = qor_test::allocationsInVaryingBlocks(plugin, x, y, [&](int k) {
        set(effect, kFuzz, float(k % 6) * 90.0f);
        set(effect, kMix, float(k % 5) * 0.25f);
        set(effect, kEQ1Freq, 40.0f + float(k % 7) * 2000.0f);
        set(effect, kEQ2Gain, float(k % 9) * 6.0f - 24.0f);
    });
    EXPECT_EQ(allocations, 0);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
}

TEST_F(GrimedriveTest, BlocksLongerThanAnnouncedMatchShortOnes) {
    auto whole = makeEffect(48000.0f);
    auto pieces = makeEffect(48000.0f);
    for (auto* fx : {whole.get(), pieces.get()}) {
        fx->setBlockSize(64);
        set(*fx, kFuzz, 200.0f);
        set(*fx, kEQ1Gain, 9.0f);
    }
    const Stereo x = qor_test::stereoNoise(8192, 0.5f, 9);
    // Both effects were told 64; this one gets all 8192 samples at once, the other gets 128
    // blocks.
    const Stereo a = runEffect(*whole, x, 8192);
    const Stereo b = runEffect(*pieces, x, 64);
    // Exact equality holds only if the glides count samples and nothing restarts at a block's
    // edge.
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

}  // namespace
}  // namespace grimedrive_test
