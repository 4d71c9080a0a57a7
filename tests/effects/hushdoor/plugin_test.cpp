// The effect inside the plug-in object a module makes: the side-chain bus or
// the main input driving the detector, and blocks that allocate nothing while
// the scope is fed and settings move.
#include <cmath>

#include "effects/hushdoor/CFXHushdoorEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "hushdoor_fixture.h"
#include "tests/support/allocation_counter.h"

namespace hushdoor_test {
namespace {

using namespace Hushdoor;

class HushdoorPluginTest : public HushdoorEffectTest {
protected:
    static CFXHushdoor& effectOf(CKeystone_HalyardPlugin& plugin) {
        return *static_cast<CFXHushdoor*>(plugin.getEffect());
    }
    // One block of the main pair and, when given, a second input bus.
    static void runBlock(CKeystone_HalyardPlugin& plugin, StereoSignal& in, StereoSignal* side, StereoSignal& out) {
        float* inputs[4] = {in.l.data(), in.r.data(), side ? side->l.data() : nullptr, side ? side->r.data() : nullptr};
        float* outputs[2] = {out.l.data(), out.r.data()};
        Halyard::ProcessContext context(inputs, side ? 2 : 1, outputs, 1, int32_t(in.size()));
        context.transport.tempo = 120.0f;
        plugin.process(&context);
    }
};

TEST_F(HushdoorPluginTest, WithoutASecondBusTheMainInputDrivesTheDetector) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    CFXHushdoor& fx = effectOf(plugin);
    set(fx, kThreshold, 0.2f);
    set(fx, kSidechain, 1.0f);
    StereoSignal in = constant(512, 0.3f), silent(512), out(512);
    for (int block = 0; block < 4; ++block) runBlock(plugin, in, nullptr, out);
    EXPECT_NEAR(out.l.back(), 0.3f, 1e-6) << "open on the main input";
    for (int block = 0; block < 12; ++block) runBlock(plugin, in, &silent, out);
    EXPECT_LT(std::fabs(out.l.back()), 1e-6f) << "closed by the silent side-chain bus";
}

TEST_F(HushdoorPluginTest, BlocksAllocateNothingWhileTheScopeIsFedAndSettingsMove) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    CFXHushdoor& fx = effectOf(plugin);
    auto* editor = static_cast<CFXHushdoorEditor*>(fx.createEditor());
    editor->editorOpened();
    StereoSignal in = qor_test::stereoNoise(1024, 0.5f, 8), side = qor_test::stereoNoise(1024, 0.5f, 9), out(1024);
    runBlock(plugin, in, &side, out);
    long allocations = 0;
    {
        qor_test::CountAllocations count;
        for (int block = 0; block < 40; ++block) {
            // What a host's automation does between two blocks of the audio thread.
            set(fx, kThreshold, block % 2 ? 0.05f : 0.4f);
            set(fx, kMix, 0.02f * float(block));
            set(fx, kAttack, 3.0f * float(block));
            set(fx, kRelease, 1.0f + 10.0f * float(block));
            set(fx, kSidechain, float(block % 2));
            set(fx, kAttackShape, block % 3 ? -1.0f : 1.0f);
            if (block % 7 == 0) fx.setDeClick(!fx.getDeClick());
            runBlock(plugin, in, &side, out);
        }
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace hushdoor_test
