// The effect inside the plug-in object a module makes: the host chunk with a
// target and an editor, odd blocks while matching, blocks that allocate
// nothing, and host-thread changes while audio runs.
#include <atomic>
#include <thread>

#include "effects/tonematch/CFXTonematchEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// Adds the plug-in object around the effect to the plain effect fixture. Tests make their plug-ins
// as locals, so these are gone before callback_, whose address they hold.
class TonematchPluginTest : public TonematchTest {
protected:
    // The cast is unchecked, so the plug-in passed in must have been made with a CFXTonematch as
    // its effect.
    static CFXTonematch& effectOf(CKeystone_HalyardPlugin& plugin) {
        return *static_cast<CFXTonematch*>(plugin.getEffect());
    }
    // The input pointers are not const, so callers hand over buffers of their own and not shared
    // reference data.
    static void runBlock(CKeystone_HalyardPlugin& plugin, float* inL, float* inR, float* outL, float* outR, int n) {
        qor_test::runPluginBlock(plugin, inL, inR, outL, outR, n);
    }
    static std::vector<float> run(CKeystone_HalyardPlugin& plugin, const std::vector<float>& in, int block) {
        return qor_test::runPlugin(plugin, in, block);
    }
    Halyard::HalyardCallback callback_;
};

TEST_F(TonematchPluginTest, HostChunkRoundTripsIntoASecondInstance) {
    CKeystone_HalyardPlugin first(&callback_), second(&callback_);
    CFXTonematch& fx = effectOf(first);
    // Indices end at kParameterCount - 1; the first one past them gives null. The framework's rows
    // are found by name through the plug-in object instead.
    EXPECT_EQ(fx.getParameter(kParameterCount), nullptr) << "the framework's rows are not the effect's";
    EXPECT_NE(first.findParameterByName("_kInputGain"), nullptr);
    // The plug-in object's preset name lives in the effect's editor, so a
    // chunk request makes it; with it comes "DISPLAY_BUTTON_STATES".
    fx.createEditor();
    fx.getParameter(kFingerprintMix)->setValue(0.6f);
    // Gives the effect a current fingerprint, and the next line a target, so the chunk carries
    // both as well as the parameters.
    fx.restoreFlatFingerprint();
    fx.loadTargetFingerprint(writeFingerprint("t.Fingerprint", -5.0f).c_str());
    const void* data = nullptr;
    const int32_t size = first.getChunk(&data);
    ASSERT_GT(size, 0);
    // Copied because the memory behind data belongs to the plug-in; the copy is what the second
    // instance reads and what its own chunk is compared with.
    const Bytes chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    second.setChunk(chunk.data(), size);
    const void* again = nullptr;
    const int32_t againSize = second.getChunk(&again);
    // Storing, loading and storing again must reproduce the chunk byte for byte. The size is
    // asserted first, as memcmp reads size bytes from both.
    ASSERT_EQ(againSize, size);
    EXPECT_EQ(std::memcmp(again, chunk.data(), size_t(size)), 0);
    EXPECT_TRUE(effectOf(second).targetHasData());
    // Exact equality: the value is stored without rounding to text or to a step.
    EXPECT_EQ(effectOf(second).getFingerprintMix(), 0.6f);
}

TEST_F(TonematchPluginTest, OddBlocksAtHighRatesGiveFiniteSound) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(96000.0f);
    plugin.setBlockSize(4096);
    CFXTonematch& fx = effectOf(plugin);
    fx.restoreFlatFingerprint();
    // A low target, full mix and a wide boost range push the matching curve hard, which is where
    // overflow or a bad division would show up as a non-finite sample.
    fx.loadTargetFingerprint(writeFingerprint("t.Fingerprint", -30.0f).c_str());
    fx.getParameter(kFingerprintMix)->setValue(1.0f);
    fx.getParameter(kBoostRange)->setValue(96.0f);
    const std::vector<float> clean = noise(8192, 4, 0.9f);
    std::vector<float> outL(8192), outR(8192);
    double energy = 0.0;
    for (int round = 0; round < 4; ++round) {
        // The sizes go from a single sample to 8192, twice the block size set above, so the effect
        // has to cope with more than it was told. One round is 18452 samples.
        for (int n : {1, 3, 4096, 17, 8192, 2048, 4095}) {
            // Fresh copies for each block, so nothing written into the inputs reaches the next
            // one.
            std::vector<float> l = clean, r = clean;
            runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), n);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)])) << n;
                energy += double(outL[size_t(i)]) * outL[size_t(i)];
            }
        }
    }
    // Silence is finite too; the sum shows that sound came through.
    EXPECT_GT(energy, 1e-3);
}

TEST_F(TonematchPluginTest, BlocksAllocateNothingWhileRecordingMatchingAndAutomating) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    CFXTonematch& fx = effectOf(plugin);
    // Made before counting starts, so the editor's own allocations are not held against the
    // blocks.
    auto* editor = static_cast<CFXTonematchEditor*>(fx.createEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(fx.createEditor(), editor) << "made once and kept";
    editor->editorOpened();
    fx.loadTargetFingerprint(writeFingerprint("t.Fingerprint", -10.0f).c_str());
    fx.getParameter(kFingerprintMix)->setValue(1.0f);
    std::vector<float> l = noise(1024, 8), r = noise(1024, 9), outL(1024), outR(1024);
    // One block outside the count, so anything set up on first use is already there.
    runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024);

    long allocations = 0;
    {
        // The scope holds just the work to be measured. The count is read before the counter goes,
        // and the checks come after it because a failing expectation allocates.
        qor_test::CountAllocations count;
        for (int block = 0; block < 96; ++block) {
            // What a host's automation and the editor's buttons do between blocks.
            if (block == 4) fx.startRecording();
            if (block == 40) fx.requestRecordingStop();
            // Changes the band setting before each block, cycling through 0 to 7, so recomputing
            // for a new band count falls inside the measured part.
            fx.getParameter(kNumBands)->setValue(float(block % 8));
            fx.getParameter(kBoostRange)->setValue(float(block % 30));
            runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 1024);
        }
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(fx.isRecording());
    EXPECT_TRUE(fx.currentHasData()) << "the recording ended inside a block";
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
}

// Host and GUI work while blocks run on another thread: targets, chunks,
// recordings, flat fingerprints and band counts.
TEST_F(TonematchPluginTest, HostThreadChangesWhileAudioRuns) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(256);
    CFXTonematch& fx = effectOf(plugin);
    fx.createEditor();
    fx.getParameter(kFingerprintMix)->setValue(1.0f);
    const std::string quiet = writeFingerprint("q.Fingerprint", -20.0f);
    const std::string loud = writeFingerprint("l.Fingerprint", 0.0f);
    // Built by a separate effect before the audio thread starts, so making it does not touch the
    // plug-in under test.
    const Bytes chunk = [&] {
        auto other = makeEffect();
        other->restoreFlatFingerprint();
        other->loadTargetFingerprint(quiet.c_str());
        return chunkOf(*other);
    }();

    // These three atomics are all the two threads share through the test itself; the rest of the
    // traffic goes through the effect.
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l = noise(256, 1), r = noise(256, 2), outL(256), outR(256);
        while (!stop.load()) {
            runBlock(plugin, l.data(), r.data(), outL.data(), outR.data(), 256);
            // A bad sample only sets the flag. An ASSERT here would return from the lambda, no
            // more blocks would be counted, and the waiting loops below would spin for good.
            for (float v : outL)
                if (!std::isfinite(v)) finite.store(false);
            blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < 60; ++round) {
        fx.loadTargetFingerprint((round % 2 ? quiet : loud).c_str());
        fx.setChunk(chunk.data(), int32_t(chunk.size()));
        // A recording starts in each seventh round and is asked to stop three rounds later, so
        // targets, chunks and band counts also change in the middle of one.
        if (round % 7 == 0) fx.startRecording();
        if (round % 7 == 3) fx.requestRecordingStop();
        if (round % 5 == 0) fx.restoreFlatFingerprint();
        fx.getParameter(kNumBands)->setValue(float(round % 6));
        fx.updateDelta();
        // Rounds 10 and 50 set 512 and round 30 sets 256, while the audio thread goes on sending
        // 256.
        if (round % 20 == 10) fx.setBlockSize(round % 40 == 10 ? 512 : 256);
        // The first block to finish may have begun before this round's changes, but the second
        // began after them, so each round is met by at least one whole block.
        const int seen = blocks.load();
        while (blocks.load() < seen + 2) std::this_thread::yield();
    }
    // Gives a recording still under way 20 blocks, or 5120 samples, to end; the stop is carried
    // out by the audio thread and not by this call.
    fx.requestRecordingStop();
    const int seen = blocks.load();
    while (blocks.load() < seen + 20) std::this_thread::yield();
    stop.store(true);
    // Joined before the records are read, so nothing writes to them during the comparison.
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_FALSE(fx.isRecording());
    EXPECT_EQ(fx.currentRecord().bandCount, fx.getBandCount());
    // The delta frames read is the last one written.
    const FingerprintRecord& c = fx.currentRecord();
    // With both fingerprints present the delta is target minus current for each bin, otherwise 0.
    // The compare is exact, so a delta left from an earlier target or chunk would fail.
    const FingerprintRecord& t = fx.targetRecord();
    for (int k = 0; k < kBinCount; ++k)
        ASSERT_EQ(fx.deltaRecord().bandCurve[k],
                  fx.currentHasData() && fx.targetHasData() ? t.bandCurve[k] - c.bandCurve[k] : 0.0f)
            << k;
}

}  // namespace
}  // namespace tonematch_test
