// The effect inside the plug-in object a module makes: latency against the
// bypass path in every oversampling mode, hostile blocks with and without
// oversampling, and blocks that allocate nothing while the scope is fed and
// settings change on the audio thread.
#include <cmath>

#include "curvebend_fixture.h"
#include "effects/curvebend/CFXCurvebendEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"

namespace curvebend_test {
namespace {

using namespace Curvebend;

// Runs the effect through the plug-in object that contains it. Each test sets the sample rate and
// block size first, then changes parameters through effectOf(), and sends blocks through the
// plug-in so that the limiter and the bypass path take part. The plug-in owns the effect, so
// references to it last only as long as the plug-in.
class CurvebendPluginTest : public CurvebendEffectTest {
protected:
    static CFXCurvebend& effectOf(CKeystone_HalyardPlugin& plugin) {
        // The cast is not checked at run time; it holds only while the plug-in's effect really is
        // a CFXCurvebend.
        return *static_cast<CFXCurvebend*>(plugin.getEffect());
    }
    static void runBlock(CKeystone_HalyardPlugin& plugin, float* inL, float* inR, float* outL, float* outR, int n) {
        qor_test::runPluginBlock(plugin, inL, inR, outL, outR, n);
    }
    static std::vector<float> run(CKeystone_HalyardPlugin& plugin, const std::vector<float>& in, int block) {
        return qor_test::runPlugin(plugin, in, block);
    }
};

TEST_F(CurvebendPluginTest, ProcessedAndBypassedOutputLineUp) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (float choice : {0.0f, 1.0f, 4.0f}) {
            CKeystone_HalyardPlugin processed(nullptr), bypassed(nullptr);
            for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
                p->setSampleRate(rate);
                p->setBlockSize(512);
                effectOf(*p).getParameter(kOversampling)->setValue(choice);
            }
            bypassed.setBypass(true);
            // The effect's share is 8 frames at the two lower rates and 12 + 2 = 14 at 96 kHz,
            // whatever the oversampling choice.
            EXPECT_EQ(processed.getLatency(), processed.getLimiterLatency() + (rate < 90000.0f ? 8 : 14));
            const std::vector<float> in = noise(16384, 21, 0.2f);
            const std::vector<float> a = run(processed, in, 512);
            const std::vector<float> b = run(bypassed, in, 512);
            EXPECT_NEAR(peakLag(b, a, 4, 4000), 0, 1) << rate << " " << choice;
            // The bypass path must be delayed by exactly the reported latency, whereas the
            // processed path above may be one frame off.
            EXPECT_EQ(peakLag(in, b, 260, 4000), processed.getLatency()) << rate << " " << choice;
        }
    }
}

TEST_F(CurvebendPluginTest, ABlockOfNaNAndInfinityLeavesNoTrace) {
    for (float choice : {0.0f, 4.0f}) {
        CKeystone_HalyardPlugin plugin(nullptr);
        plugin.setSampleRate(48000.0f);
        plugin.setBlockSize(512);
        effectOf(plugin).getParameter(kOversampling)->setValue(choice);
        // Moves the low-pass well into the audible range, so the test also covers a filter that is
        // at work when the bad samples arrive.
        effectOf(plugin).getParameter(kFilter)->setValue(-0.3f);
        std::vector<float> nan(512, std::nanf("")), inf(512, INFINITY), outL(512), outR(512);
        // The left channel gets NaN and the right one infinity, so both kinds are tried in one
        // block.
        runBlock(plugin, nan.data(), inf.data(), outL.data(), outR.data(), 512);
        std::vector<float> l = noise(512, 6), r = noise(512, 7);
        runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)])) << choice << " " << i;
        // Finite samples alone would also come from an output gone silent; the sound itself has to
        // return.
        EXPECT_GT(rms(outL, 256), 0.01) << choice;
    }
}

TEST_F(CurvebendPluginTest, BlocksAllocateNothingWhileTheScopeIsFedAndSettingsMove) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    CFXCurvebend& fx = effectOf(plugin);
    auto* editor = static_cast<Velum::CFXCurvebendEditor*>(fx.createEditor());
    ASSERT_EQ(fx.createEditor(), editor) << "made once and kept";
    editor->editorOpened();
    std::vector<float> l = noise(1024, 8), r = noise(1024, 9), outL(1024), outR(1024);
    // One block runs before counting starts, so work done only on first use is left out of the
    // count.
    runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024);

    const int builds = fx.engine()->getTablesBuilt();
    long allocations = 0;
    {
        qor_test::CountAllocations count;
        for (int block = 0; block < 20; ++block) {
            // What a host's automation does between two blocks of the audio thread.
            fx.getParameter(kOversampling)->setValue(float(block % 5));
            fx.getParameter(kSmoothPositive)->setValue(0.05f * float(block));
            fx.getParameter(kNoiseNegative)->setValue(block % 2 ? 0.01f : 0.001f);
            fx.getParameter(kFilter)->setValue(block % 3 ? 0.4f : -0.4f);
            fx.getParameter(kLinkCurves)->setValue(float(block % 2));
            runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024);
        }
        // Read while the counter still exists. The checks wait until after its scope, so anything
        // they allocate is not counted.
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    // Twenty rounds with three table settings each, smoothing, noise floor and link, make 60
    // builds. Oversampling and filter changes add none.
    EXPECT_EQ(fx.engine()->getTablesBuilt(), builds + 60);
    // The audio side writes to the scope, so its position is read under the lock.
    fx.scope().lock();
    EXPECT_GT(fx.scope().getWritePosition(), 0) << "the scope was fed";
    fx.scope().unlock();
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace curvebend_test
