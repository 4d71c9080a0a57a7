// The effect inside the plug-in object a module makes: latency against the
// bypass path, the side-chain bus, the host chunk, hostile blocks and rates,
// edits that never reach the host, and blocks that allocate nothing while the
// displays are fed and settings move.
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "effects/sibilcut/CProcessingDisplay.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "sibilcut_fixture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"
#include "tests/support/signal_lag.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;

// Records what the plug-in object tells the host of edits.
struct EditRecorder : Halyard::HalyardCallback {
    // All three callbacks append to the same list, so an empty list proves that none was called.
    // Returning true tells the plug-in object that the host accepts the edit.
    bool beginEdit(int32_t index) override {
        edits.push_back(index);
        return true;
    }
    void performEdit(int32_t index, float) override { edits.push_back(index); }
    bool endEdit(int32_t index) override {
        edits.push_back(index);
        return true;
    }
    std::vector<int32_t> edits;
};

// Adds helpers that run the effect through the whole plug-in object, so these tests also cover its
// limiter, bypass path and bus handling.
class SibilcutPluginTest : public SibilcutEffectTest {
protected:
    static CFXSibilcut& effectOf(CKeystone_HalyardPlugin& plugin) {
        // The cast is unchecked and relies on the plug-in object holding the effect this module
        // creates. The reference is valid as long as the plug-in lives.
        return *static_cast<CFXSibilcut*>(plugin.getEffect());
    }
    // One block with the main pair and, when given, a second input bus.
    static void runBlock(CKeystone_HalyardPlugin& plugin, float* l, float* r, float* sl, float* sr, float* outL,
                         float* outR, int n) {
        float* inputs[4] = {l, r, sl, sr};
        float* outputs[2] = {outL, outR};
        // sl alone decides whether there is a second bus, so sr must be given whenever sl is. With
        // one bus the last two pointers are null and are not counted.
        Halyard::ProcessContext context(inputs, sl ? 2 : 1, outputs, 1, n);
        context.transport.tempo = 120.0f;
        plugin.process(&context);
    }
    static StereoSignal run(CKeystone_HalyardPlugin& plugin, const StereoSignal& x, const StereoSignal* side,
                            int block) {
        // Works on copies because the plug-in takes writable pointers, and the callers still
        // compare against the original signal. Without a side-chain the copy is empty and must not
        // be indexed, which the conditions below see to.
        StereoSignal in = x, sc = side ? *side : StereoSignal(), out(x.size());
        for (size_t done = 0; done < x.size(); done += size_t(block)) {
            // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
            const int n = int(std::min<size_t>(size_t(block), x.size() - done));
            runBlock(plugin, &in.l[done], &in.r[done], side ? &sc.l[done] : nullptr, side ? &sc.r[done] : nullptr,
                     &out.l[done], &out.r[done], n);
        }
        return out;
    }
};

TEST_F(SibilcutPluginTest, ProcessedAndBypassedOutputLineUp) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        // Two instances with the same settings that differ just in the bypass, so a shift between
        // their outputs must come from the processing path.
        CKeystone_HalyardPlugin processed(nullptr), bypassed(nullptr);
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(rate);
            p->setBlockSize(512);
            // Working hard: every loud moment is cut by 24 dB.
            effectOf(*p).getParameter(kThreshold)->setValue(0.05f);
            effectOf(*p).getParameter(kRange)->setValue(kGainMinus24dB);
        }
        bypassed.setBypass(true);
        EXPECT_EQ(processed.getLatency(), processed.getLimiterLatency()) << "the effect adds none";
        const StereoSignal x = qor_test::stereoNoise(16384, 0.3f, 21);
        const StereoSignal a = run(processed, x, nullptr, 512);
        const StereoSignal b = run(bypassed, x, nullptr, 512);
        // Cutting the band changes the waveform, so the match is loose: one frame of lag and a
        // correlation above 0.5 are enough to show that the paths line up.
        const qor_test::Lag lag = qor_test::bestLag(b.l, a.l, -4, 4);
        EXPECT_NEAR(lag.lag, 0, 1) << rate;
        EXPECT_GT(lag.correlation, 0.5) << rate;
        // The bypassed sound must be late by exactly the reported latency. A host compensates for
        // that number either way, so an undelayed bypass would jump in time.
        EXPECT_EQ(qor_test::bestLag(x.l, b.l, 0, 400).lag, processed.getLatency()) << rate;
    }
}

TEST_F(SibilcutPluginTest, TheSecondInputBusIsTheSidechain) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    CFXSibilcut& fx = effectOf(plugin);
    fx.getParameter(kSidechain)->setValue(1.0f);
    // Detection solo puts the detector's signal on the output, which makes it audible which bus
    // feeds it.
    fx.getParameter(kDetectionSolo)->setValue(1.0f);
    fx.getParameter(kDetectionGain)->setValue(1.0f);
    const size_t n = 32768;
    const StereoSignal main = tone(n, 500, 44100, 0.3f), side = tone(n, 7000, 44100, 0.3f);
    const StereoSignal out = run(plugin, main, &side, 512);
    // The wide 6 dB tolerance is enough to tell which input is heard. The second half of the
    // signal is measured, after the band and the solo have settled.
    EXPECT_NEAR(levelDb(out.l, 16384, 16384, 7000, 44100), 20.0 * std::log10(0.3), 6.0);
    EXPECT_LT(levelDb(out.l, 16384, 16384, 500, 44100), -90.0);
    // With one bus the side-chain is the main input itself.
    const StereoSignal alone = run(plugin, plus(main, side), nullptr, 512);
    EXPECT_NEAR(levelDb(alone.l, 16384, 16384, 7000, 44100), 20.0 * std::log10(0.3), 6.0);
}

TEST_F(SibilcutPluginTest, HostChunkRoundTripsIntoASecondInstance) {
    CKeystone_HalyardPlugin first(nullptr), second(nullptr);
    CFXSibilcut& fx = effectOf(first);
    // The high edge has to go first. Set against the starting high edge of 8000, a low edge of
    // 9500 would be limited to 8000.
    fx.getParameter(kHighFrequency)->setValue(11000.0f);
    fx.getParameter(kLowFrequency)->setValue(9500.0f);
    fx.getParameter(kSidechain)->setValue(1.0f);
    fx.getParameter(kSpeed)->setValue(0.3f);
    // Found by name on the plug-in object and not among the effect's rows, so the chunk must carry
    // both sets of values.
    first.findParameterByName("_kInputGain")->setValue(0.5f);
    const void* data = nullptr;
    const int32_t size = first.getChunk(&data);
    ASSERT_GT(size, 0);
    // Copied at once, so the test does not depend on how long the pointer handed out by the first
    // instance stays valid.
    const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    second.setChunk(chunk.data(), size);
    const void* again = nullptr;
    // Equal sizes are required before the bytes are compared, or memcmp could read past the
    // shorter chunk.
    ASSERT_EQ(second.getChunk(&again), size);
    EXPECT_EQ(std::memcmp(again, chunk.data(), size_t(size)), 0);
    CFXSibilcut& copy = effectOf(second);
    EXPECT_EQ(copy.getParameter(kLowFrequency)->getValue(), 9500.0f);
    // Restoring the rows one by one, low edge first, would limit 9500 to the starting high edge of
    // 8000. The right value shows that the pair was applied together.
    EXPECT_EQ(copy.engine()->getLowTarget(), 9500.0f) << "the pair arrives whole";
    EXPECT_EQ(copy.engine()->getHighTarget(), 11000.0f);
    EXPECT_TRUE(copy.engine()->isSidechainOn());
    EXPECT_EQ(second.findParameterByName("_kInputGain")->getValue(), 0.5f);
    EXPECT_EQ(copy.editor(), nullptr) << "a chunk makes no editor view";
}

TEST_F(SibilcutPluginTest, BadBlocksAndOddLengthsAtEveryRateGiveFiniteSound) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (float sidechain : {0.0f, 1.0f}) {
            CKeystone_HalyardPlugin plugin(nullptr);
            plugin.setSampleRate(rate);
            plugin.setBlockSize(4096);
            CFXSibilcut& fx = effectOf(plugin);
            fx.getParameter(kSidechain)->setValue(sidechain);
            fx.getParameter(kThreshold)->setValue(0.02f);
            fx.getParameter(kRange)->setValue(kGainPlus24dB);
            std::vector<float> nan(4096, std::nanf("")), inf(4096, INFINITY), outL(4096), outR(4096);
            // Poisons both channels of both buses at full block length. This output is not
            // checked; the clean blocks that follow must be finite, which they would not be if a
            // NaN had stayed in a filter or follower.
            runBlock(plugin, nan.data(), inf.data(), inf.data(), nan.data(), outL.data(), outR.data(), 4096);
            const StereoSignal clean = qor_test::stereoNoise(4096, 0.5f, 5);
            // Single frames, odd lengths and the full block size follow each other, so buffer
            // handling is tried at both ends and just below the limit.
            for (int n : {1, 3, 4096, 17, 4095, 2048, 1}) {
                StereoSignal x = clean, s = clean;
                runBlock(plugin, x.l.data(), x.r.data(), s.l.data(), s.r.data(), outL.data(), outR.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]))
                        << rate << " " << n << " " << i;
            }
            EXPECT_TRUE(std::isfinite(fx.getGainReduction()));
        }
    }
    // Rates a host should never give neither crash nor stick.
    CKeystone_HalyardPlugin plugin(nullptr);
    // One instance goes through all the rates in turn and ends on a normal one, so lasting damage
    // from an earlier rate would show in the last pass.
    for (float rate : {0.0f, -44100.0f, 1.0f, 384000.0f, 44100.0f}) {
        plugin.setSampleRate(rate);
        plugin.setBlockSize(256);
        StereoSignal x = qor_test::stereoNoise(256, 0.5f, 6), out(256);
        runBlock(plugin, x.l.data(), x.r.data(), nullptr, nullptr, out.l.data(), out.r.data(), 256);
        for (float v : out.l) ASSERT_TRUE(std::isfinite(v)) << rate;
    }
}

TEST_F(SibilcutPluginTest, SwitchEditsNeverReachTheHost) {
    EditRecorder host;
    CKeystone_HalyardPlugin plugin(&host);
    CFXSibilcut& fx = effectOf(plugin);
    for (int32_t row : {kSidechain, kDetectionSolo, kProcessingSolo}) {
        Halyard::ParameterProperty* p = fx.getParameter(row);
        // The plug-in object turns the edit down itself: the row has no host index, as checked
        // below, so there is nothing to report it under.
        EXPECT_FALSE(plugin.beginEdit(p)) << row;
        EXPECT_FALSE(plugin.performEdit(p)) << row;
        EXPECT_FALSE(plugin.endEdit(p)) << row;
        EXPECT_EQ(p->hostIndex, -1) << row;
    }
    EXPECT_TRUE(host.edits.empty());
    // The counterpart: an ordinary row does get through, which shows that the recorder is
    // connected and the empty list above means something.
    EXPECT_TRUE(plugin.performEdit(fx.getParameter(kThreshold)));
    EXPECT_EQ(host.edits.size(), 1u);
    // The 7 is the ten rows of the table less the three switches.
    EXPECT_EQ(plugin.getHostParameterCount(), 7 + 5);
}

TEST_F(SibilcutPluginTest, BlocksAllocateNothingWhileTheDisplaysAreFedAndSettingsMove) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    CFXSibilcut& fx = effectOf(plugin);
    auto* editor = static_cast<CFXSibilcutEditor*>(fx.createEditor());
    ASSERT_EQ(fx.createEditor(), editor) << "made once and kept";
    // The editor is made and opened before the count starts, so its own allocations are not held
    // against the audio blocks.
    editor->editorOpened();
    fx.getParameter(kThreshold)->setValue(0.05f);
    StereoSignal x = qor_test::stereoNoise(1024, 0.5f, 8), s = qor_test::stereoNoise(1024, 0.5f, 9), out(1024);
    // One block ahead of the count, so that anything set up on first use is already in place.
    runBlock(plugin, x.l.data(), x.r.data(), s.l.data(), s.r.data(), out.l.data(), out.r.data(), 1024);
    long allocations = 0;
    {
        // Counting is tied to this object's scope. The total is copied out before the scope ends,
        // and the expectations stay outside it so that the test framework's own allocations do not
        // count.
        qor_test::CountAllocations count;
        for (int block = 0; block < 40; ++block) {
            // What a host's automation does between two blocks of the audio thread.
            fx.getParameter(kLowFrequency)->setValue(4000.0f + 97.0f * float(block));
            // The edges move towards each other but never meet: after 40 blocks they stand at 7783
            // and 9933 Hz, so each edit really moves the band instead of being limited.
            fx.getParameter(kHighFrequency)->setValue(12000.0f - 53.0f * float(block));
            fx.getParameter(kProcessWidth)->setValue(0.1f + 0.02f * float(block));
            fx.getParameter(kSpeed)->setValue(block % 2 ? 0.2f : 0.9f);
            // Speed and side-chain alternate every 2 blocks, the range every 3 and the solo every
            // 5, so 30 blocks run through all their combinations and 40 cover them.
            fx.getParameter(kRange)->setValue(block % 3 ? kGainMinus24dB : kGainPlus24dB);
            fx.getParameter(kDetectionSolo)->setValue(block % 5 == 1 ? 1.0f : 0.0f);
            fx.getParameter(kSidechain)->setValue(float(block % 2));
            runBlock(plugin, x.l.data(), x.r.data(), s.l.data(), s.r.data(), out.l.data(), out.r.data(), 1024);
        }
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    // Without this, a count of zero could simply mean that the path feeding the displays never
    // ran.
    EXPECT_TRUE(editor->getProcessingDisplay()->isRedrawPending()) << "the displays were fed";
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace sibilcut_test
