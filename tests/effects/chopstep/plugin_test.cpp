// The effect inside the plug-in object a module makes: latency against the
// bypass path at three rates, the host chunk, hostile blocks and host values,
// and blocks that allocate nothing while the editor is open and settings move.
#include <cmath>
#include <cstring>

#include "chopstep_fixture.h"
#include "effects/chopstep/CChopstepDisplay.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/host_chunks.h"

namespace chopstep_test {
namespace {

// Runs the effect inside the plug-in object: run cuts a signal into host blocks, and runBlock cuts
// those into the effect's sub-blocks and gives each its own musical position. effectOf reaches
// past the plug-in to the effect, so that tests can set parameters and steps directly.
class ChopstepPluginTest : public ChopstepEffectTest {
protected:
    static CFXChopstep& effectOf(CKeystone_HalyardPlugin& plugin) {
        return *static_cast<CFXChopstep*>(plugin.getEffect());
    }
    // One block in sub-blocks of the effect's length, the musical position moving on as a binding moves it.
    static void runBlock(CKeystone_HalyardPlugin& plugin, float* inL, float* inR, float* outL, float* outR, int n,
                         Halyard::TransportInfo& transport) {
        // A length of 0 would keep the loop below from advancing, so 1 is the least.
        const int sub = std::max(1, plugin.getSubBlockSize());
        for (int done = 0; done < n; done += sub) {
            const int k = std::min(sub, n - done);
            float* inputs[2] = {inL + done, inR + done};
            float* outputs[2] = {outL + done, outR + done};
            Halyard::ProcessContext context(inputs, 1, outputs, 1, k);
            context.transport = transport;
            plugin.process(&context);
            // The position counts quarter notes: 48 frames at 120 BPM and 48000 Hz add 0.002. A
            // tempo that is zero, negative or not finite still reaches the effect but leaves the
            // position where it is.
            if (std::isfinite(transport.tempo) && transport.tempo > 0.0f)
                transport.musicalPosition += double(k) * transport.tempo / (60.0 * plugin.getSampleRate());
        }
    }
    static std::vector<float> run(CKeystone_HalyardPlugin& plugin, const std::vector<float>& in, int block,
                                  Halyard::TransportInfo transport) {
        // The same signal goes to both inputs and the left output is returned. The transport is
        // taken by value, so the position moves on across the blocks of one run while the caller's
        // copy stays.
        std::vector<float> l = in, r = in, outL(in.size()), outR(in.size());
        for (size_t done = 0; done < in.size(); done += size_t(block)) {
            const int n = int(std::min<size_t>(size_t(block), in.size() - done));
            runBlock(plugin, &l[done], &r[done], &outL[done], &outR[done], n, transport);
        }
        return outL;
    }
};

TEST_F(ChopstepPluginTest, ProcessedAndBypassedOutputLineUp) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        CKeystone_HalyardPlugin processed(nullptr), bypassed(nullptr);
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(rate);
            p->setBlockSize(512);
        }
        bypassed.setBypass(true);
        EXPECT_EQ(processed.getLatency(), processed.getLimiterLatency()) << "the gate adds none";
        const std::vector<float> in = qor_test::whiteNoise(16384, 21, 0.2f);
        const std::vector<float> a = run(processed, in, 512, playingAt(0.0));
        const std::vector<float> b = run(bypassed, in, 512, playingAt(0.0));
        const qor_test::Lag lag = qor_test::bestLag(b, a, -8, 8);
        EXPECT_NEAR(lag.lag, 0, 1) << rate;
        // With about half the steps silent, the gated signal should keep a correlation of roughly
        // 0.7 with the bypassed one, so 0.5 still tells a match from unrelated noise.
        EXPECT_GT(lag.correlation, 0.5) << rate;
        // The bypass path has to be delayed by the reported latency, or switching bypass would
        // shift the sound in time.
        EXPECT_EQ(qor_test::bestLag(in, b, 0, 300).lag, processed.getLatency()) << rate;
        double silent = 0.0;
        // The first 4096 samples are left out as run-in. Exact zeros are counted, and asking for
        // 0.3 instead of 0.5 leaves room for the ramps and for a span that does not hold whole
        // pairs of steps.
        for (size_t i = 4096; i < a.size(); ++i) silent += a[i] == 0.0f;
        EXPECT_GT(silent, 0.3 * double(a.size() - 4096)) << "the default pattern gates half the steps";
    }
}

TEST_F(ChopstepPluginTest, HostChunkRoundTripsIntoASecondInstance) {
    CKeystone_HalyardPlugin first(nullptr), second(nullptr);
    CFXChopstep& fx = effectOf(first);
    // Stereo is set before lane 2 is edited, since in mono lane 2 mirrors lane 1 and its own step
    // would be lost.
    fx.getParameter(kMode)->setValue(1.0f);
    fx.getParameter(kSpeed)->setValue(float(kSpeed1_16));
    fx.getParameter(kFreeRun)->setValue(1.0f);
    engineOf(fx).setStep(kLane2, 3, GateStep{0, 0.4f, 0.25f, 1, 0.6f});
    fx.getPropertyManager()->findParameterByName("_kInputGain")->setValue(0.5f);
    const std::vector<uint8_t> chunk = qor_test::hostChunkOf(first);
    ASSERT_FALSE(chunk.empty());
    second.setChunk(chunk.data(), int32_t(chunk.size()));
    // Saving again must give the same bytes, so a setting that is lost or rounded on the way in
    // shows up here.
    EXPECT_EQ(qor_test::hostChunkOf(second), chunk);
    CFXChopstep& other = effectOf(second);
    EXPECT_EQ(engineOf(other).getStep(kLane2, 3), (GateStep{0, 0.4f, 0.25f, 1, 0.6f}));
    EXPECT_EQ(other.getParameter(kFreeRun)->getValue(), 1.0f);
    EXPECT_EQ(other.getPropertyManager()->findParameterByName("_kInputGain")->getValue(), 0.5f);
}

TEST_F(ChopstepPluginTest, HostileBlocksAndHostValuesGiveFiniteSound) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(96000.0f);
    plugin.setBlockSize(4096);
    CFXChopstep& fx = effectOf(plugin);
    fx.getParameter(kSpeed)->setValue(float(kSpeed1_128T));
    fx.getParameter(kShuffle)->setValue(1.0f);
    fx.getParameter(kContour)->setValue(0.2f);
    std::vector<float> nan(4096, std::nanf("")), inf(4096, INFINITY), outL(4096), outR(4096);
    for (float tempo : {120.0f, 0.0f, std::nanf(""), 1e9f, -3.0f}) {
        for (double position : {0.0, std::nan(""), 1e12}) {
            Halyard::TransportInfo t = playingAt(position, tempo);
            for (int n : {1, 3, 4096, 17}) {
                // The block of NaN and infinity is not checked itself; it is there to upset
                // whatever state the plug-in keeps. The noise block after it must come out finite,
                // so nothing of it may linger.
                runBlock(plugin, nan.data(), inf.data(), outL.data(), outR.data(), n, t);
                std::vector<float> l = qor_test::whiteNoise(4096, 6), r = qor_test::whiteNoise(4096, 7);
                runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), n, t);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]))
                        << tempo << " " << position << " " << n;
            }
        }
    }
    for (float rate : {0.0f, -1.0f, std::nanf(""), 1e7f, 800.0f}) {
        plugin.setSampleRate(rate);
        Halyard::TransportInfo t = playingAt(1.0);
        std::vector<float> l = qor_test::whiteNoise(4096, 8);
        runBlock(plugin, l.data(), l.data(), outL.data(), outR.data(), 600, t);
        for (int i = 0; i < 600; ++i) ASSERT_TRUE(std::isfinite(outL[size_t(i)])) << rate;
    }
}

TEST_F(ChopstepPluginTest, BlocksAllocateNothingWhileTheEditorFollowsAndSettingsMove) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    CFXChopstep& fx = effectOf(plugin);
    auto* editor = static_cast<CFXChopstepEditor*>(fx.createEditor());
    editor->editorOpened();
    std::vector<float> l = qor_test::whiteNoise(1024, 8), r = qor_test::whiteNoise(1024, 9), outL(1024), outR(1024);
    Halyard::TransportInfo t = playingAt(0.0);
    // One block runs before counting starts, so anything set up on first use with the editor open
    // is outside the count.
    runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024, t);

    long allocations = 0;
    {
        qor_test::CountAllocations count;
        for (int block = 0; block < 20; ++block) {
            // What a host's automation does between two blocks of the audio thread.
            fx.getParameter(kSpeed)->setValue(float(block % 24));
            // Length moves from 2 to 21, which also moves the Offset range, so that path must not
            // allocate either.
            fx.getParameter(kLength)->setValue(float(2 + block));
            fx.getParameter(kMode)->setValue(float(block % 2));
            fx.getParameter(kShuffle)->setValue(0.05f * float(block));
            fx.getParameter(kFreeRun)->setValue(float(block / 10));
            // Playback stops in blocks 3, 10 and 17 and runs in the last one, 19, which is why the
            // display is expected to be playing at the end.
            t.playing = block % 7 != 3;
            runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024, t);
        }
        // The total is read inside the scope and compared outside it, so allocations made by the
        // check itself are not counted.
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    editor->idle();
    EXPECT_TRUE(editor->getDisplay()->isPlaying()) << "the display followed";
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace chopstep_test
