// The effect inside the plug-in object: blocks allocate nothing while host
// threads move the slope, the split and the block size between them.
#include <gtest/gtest.h>

#include <cmath>

#include "centerlock_fixture.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"

namespace centerlock_test {
namespace {

TEST_F(CenterlockTest, BlocksAllocateNothingWhileSettingsChange) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    plugin.reset();
    auto& effect = *static_cast<CFXCenterlock*>(plugin.getEffect());
    const Stereo x = qor_test::stereoNoise(96000, 0.8f, 5);
    Stereo y(x.size());
    const long allocations = qor_test::allocationsInVaryingBlocks(plugin, x, y, [&](int k) {
        set(effect, kSlope, float(k % 4));
        set(effect, kSplitFreq, k % 3 ? 150.0f : 2500.0f);
        set(effect, kListenMono, float(k % 5 == 0));
        set(effect, kStereoLevel, float(k % 3) * 0.9f);
        if (k % 7 == 0) plugin.reset();
        if (k % 9 == 0) plugin.setBlockSize(k % 2 ? 256 : 1024);
    });
    EXPECT_EQ(allocations, 0);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
}

}  // namespace
}  // namespace centerlock_test
