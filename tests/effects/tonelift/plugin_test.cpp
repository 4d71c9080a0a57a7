// The effect inside the plug-in object: the reported latency and the bypass
// delay follow every rate change, blocks allocate nothing, host-thread changes
// while audio runs, and absurd host values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "effects/tonelift/CFXTonelift.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"
#include "tests/support/signal_lag.h"
#include "tests/support/test_support.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using namespace Tonelift;

// Whole plug-in objects are driven as a host drives them: rate, block size and reset first, then
// stereo noise in blocks. runSlices cuts the input to the plug-in's current slice and passes each
// piece to runPlugin, which writes the output at the same offset. The latency tests find the lag
// at which output and input match best and compare it with the reported latency. The others count
// allocations or look for values that are not finite. One test leaves the plug-in out and runs the
// effect itself on two threads.
void runPlugin(CKeystone_HalyardPlugin& plugin, const Stereo& x, Stereo& y, size_t at, int n) {
    qor_test::runPluginBlock(plugin, const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at,
                             y.l.data() + at, y.r.data() + at, n);
}

Stereo runSlices(CKeystone_HalyardPlugin& plugin, const Stereo& x) {
    Stereo y(x.size());
    // Read once for the whole run, so the rate must not change inside it. The last block is
    // shorter when the input is no multiple of the slice.
    const int slice = plugin.getSubBlockSize();
    for (size_t at = 0; at < x.size(); at += size_t(slice))
        runPlugin(plugin, x, y, at, int(std::min<size_t>(size_t(slice), x.size() - at)));
    return y;
}

bool allFinite(const Stereo& y) {
    for (size_t i = 0; i < y.size(); ++i)
        if (!std::isfinite(y.l[i]) || !std::isfinite(y.r[i])) return false;
    return true;
}

class ToneliftPlugin : public qor_test::HomeTest {
protected:
    // The cast is unchecked and relies on the plug-in holding a CFXTonelift. The plug-in still
    // owns the effect, so the reference must not outlive it.
    static CFXTonelift& fx(CKeystone_HalyardPlugin& p) { return *static_cast<CFXTonelift*>(p.getEffect()); }
    // A member of the fixture, so it outlives the plug-ins that the test bodies create on it.
    Halyard::HalyardCallback callback_;
};

// One pair of plug-ins taken through the rates in turn: the bypass delay is
// resized with every change, and processed and bypassed output line up.
TEST_F(ToneliftPlugin, LatencyAndBypassFollowEveryRateChange) {
    CKeystone_HalyardPlugin processed(&callback_), bypassed(&callback_);
    // Bypass is a parameter of the plug-in and not a row of the effect's table, so it is looked up
    // by name.
    bypassed.findParameterByName("kBypass")->setValue(1.0f);
    EXPECT_EQ(processed.getLatency(), 8830 + processed.getLimiterLatency());
    struct Case {
        float rate;
        int32_t effect;
    };
    // The rates go up, down and back to 48000 Hz, so the last case runs on delays that have
    // already been resized in both directions.
    for (const Case c : {Case{48000.0f, 9600}, Case{96000.0f, 19200}, Case{44100.0f, 8820}, Case{48000.0f, 9600}}) {
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(c.rate);
            p->setBlockSize(512);
            p->reset();
        }
        // The limiter's share is read again after each change of rate, not carried over from the
        // check before the loop.
        const int32_t total = c.effect + processed.getLimiterLatency();
        EXPECT_EQ(processed.getLatency(), total) << c.rate;
        EXPECT_EQ(bypassed.getLatency(), total) << c.rate;
        // The input is longer than the latency by 4000 frames, which leaves that much delayed
        // signal to compare.
        const Stereo x = noise(size_t(total) + 4000, 0.25f, uint32_t(c.rate));
        const Stereo a = runSlices(processed, x);
        const Stereo b = runSlices(bypassed, x);
        // The tail starts 200 frames before the latency has passed, so a correct delay appears as
        // a lag of 200. That is the middle of the range searched, and an error in either direction
        // shows.
        const std::vector<float> tail(b.l.begin() + total - 200, b.l.end());
        const std::vector<float> early(x.l.begin(), x.l.end() - total + 200);
        EXPECT_EQ(qor_test::bestLag(early, tail, 0, 400).lag, 200) << "bypassed at " << c.rate;
        // What the lines held at the old rate comes first in both.
        const std::vector<float> bypassedTail(b.l.begin() + total, b.l.end());
        const std::vector<float> processedTail(a.l.begin() + total, a.l.end());
        const qor_test::Lag lag = qor_test::bestLag(bypassedTail, processedTail, -3, 3);
        // The processed path may be one frame off the bypassed one, while the bypassed delay
        // itself had to be exact above.
        EXPECT_LE(std::abs(lag.lag), 1) << c.rate;
        EXPECT_GT(lag.correlation, 0.99) << c.rate;
    }
}

// Below 22050 Hz the latency is the largest half window; at the maximum grain
// the transposer's own delay then is the whole latency.
TEST_F(ToneliftPlugin, LowRatesAtTheMaximumGrain) {
    for (const float rate : {16000.0f, 8000.0f}) {
        CKeystone_HalyardPlugin plugin(&callback_);
        plugin.setSampleRate(rate);
        plugin.setBlockSize(256);
        fx(plugin).getParameter(kGrainSize)->setValue(200.0f);
        // With mix at 0 the output is the input merely delayed, so its lag can be measured against
        // the input.
        fx(plugin).getParameter(kMix)->setValue(0.0f);
        // The reset takes the new grain at once; without it the window could still be moving while
        // the lag is measured.
        plugin.reset();
        EXPECT_EQ(plugin.getLatency(), 4410 + plugin.getLimiterLatency()) << rate;
        const Stereo x = noise(size_t(plugin.getLatency()) + 3000, 0.25f);
        const Stereo y = runSlices(plugin, x);
        // The transposer's half window already uses up the whole latency, so nothing is left for
        // the output line to add.
        EXPECT_EQ(fx(plugin).processor()->lineDelay(), 0);
        const size_t total = size_t(plugin.getLatency());
        // As in the test above, with 100 frames of lead: a correct latency gives a lag of 100 in a
        // search from 0 to 200.
        const std::vector<float> tail(y.l.begin() + total - 100, y.l.end());
        const std::vector<float> early(x.l.begin(), x.l.end() - total + 100);
        EXPECT_EQ(qor_test::bestLag(early, tail, 0, 200).lag, 100) << rate;
    }
}

TEST_F(ToneliftPlugin, BlocksAllocateNothingWhileSettingsChange) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(4096);
    plugin.reset();
    CFXTonelift& effect = fx(plugin);
    const Stereo x = noise(96000, 0.3f);
    Stereo y(x.size());
    const long allocations = qor_test::allocationsInVaryingBlocks(plugin, x, y, [&](int k) {
        // Host-thread calls between blocks; only the blocks are counted.
        effect.getParameter(kTranspose)->setValue(float(k % 25) - 12.0f);
        effect.getParameter(kTransposeSteps)->setValue(float(k % 2));
        effect.getParameter(kGrainSize)->setValue(k % 3 ? 25.0f : 150.0f);
        effect.getParameter(kFeedback)->setValue(float(k % 4) * 0.3f);
        effect.setAntiAlias(k % 5 != 0);
        if (k % 7 == 0) plugin.reset();
        // Every eleventh step changes the rate: k = 11 goes to 44100 Hz and k = 22 back to 48000
        // Hz.
        if (k % 11 == 0) plugin.setSampleRate(k % 22 ? 44100.0f : 48000.0f);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(allFinite(y));
}

TEST_F(ToneliftPlugin, HostThreadsChangeSettingsWhileAudioRuns) {
    CFXTonelift effect;
    effect.setSampleRate(44100.0f);
    effect.setBlockSize(512);
    // Atomic because this thread writes it while the host thread reads it; a plain bool would be a
    // data race.
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int k = 0; !stop.load(); ++k) {
            effect.getParameter(kTranspose)->setValue(float(k % 49) - 24.0f);
            effect.getParameter(kTransposeSteps)->setValue(float(k % 2));
            effect.getParameter(kPitchMod)->setValue(float(k % 7));
            // Runs through whole values from 5 to 200.
            effect.getParameter(kGrainSize)->setValue(float(5 + k % 196));
            effect.setAntiAlias(k % 3 == 0);
            if (k % 5 == 0) effect.reset();
            if (k % 9 == 0) effect.setSampleRate(k % 18 ? 48000.0f : 44100.0f);
            if (k % 13 == 0) {
                const void* data = nullptr;
                uint32_t size = 0;
                effect.getChunk(&data, &size);
                // The bytes are copied first, so readChunk works on the test's own memory and not
                // on the buffer that getChunk handed out.
                std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                effect.readChunk(chunk.data(), int32_t(chunk.size()));
            }
            // Gives up the processor after each round, so the audio loop gets its turn on a
            // machine with few cores.
            std::this_thread::yield();
        }
    });
    const Stereo x = noise(48, 0.5f);
    Stereo y(x.size());
    // Results are gathered here and judged after the join. A failed assertion inside the loop
    // would return with the thread still joinable, and destroying it then ends the whole program.
    bool finite = true;
    for (int block = 0; block < 20000; ++block) {
        const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
        StereoBuffers out{y.l.data(), y.r.data()};
        effect.process(in, out, nullptr, 48);
        finite = finite && allFinite(y);
    }
    // Stopping and joining must come before the effect goes out of scope, since the host thread
    // holds it by reference.
    stop = true;
    host.join();
    EXPECT_TRUE(finite);
}

TEST_F(ToneliftPlugin, AbsurdHostValuesNeitherCrashNorStick) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    const int32_t latency = plugin.getLatency();
    for (const float bad : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f}) {
        plugin.setSampleRate(bad);
        // Each refused rate leaves the effect at the latency of 48000 Hz, a fifth of that rate.
        EXPECT_EQ(fx(plugin).getLatency(), 9600) << bad;
        // A slice of 0 would keep runSlices from ever advancing.
        EXPECT_GE(plugin.getSubBlockSize(), 1) << bad;
    }
    plugin.setSampleRate(48000.0f);
    EXPECT_EQ(plugin.getLatency() - plugin.getLimiterLatency(), 9600);
    fx(plugin).getParameter(kTranspose)->setNormalized(std::numeric_limits<float>::quiet_NaN());
    Stereo x = noise(4800, 0.5f);
    // A run of 48 bad frames in both channels, then a single infinity in the left one, so the
    // right channel is finite where the left is not.
    for (size_t i = 100; i < 148; ++i) x.l[i] = x.r[i] = std::numeric_limits<float>::quiet_NaN();
    x.l[300] = std::numeric_limits<float>::infinity();
    const Stereo y = runSlices(plugin, x);
    EXPECT_TRUE(allFinite(y));
    // A second run on the same plug-in, without a reset between them, shows whether anything from
    // the bad input stayed behind in its delays.
    const Stereo z = runSlices(plugin, noise(size_t(latency) + 2000, 0.5f));
    EXPECT_TRUE(allFinite(z));
    double energy = 0.0;
    // The first frames still carry the earlier run, so only output past the latency counts. Its
    // energy shows that sound returned, which finite silence would not.
    for (size_t i = size_t(latency); i < z.size(); ++i) energy += double(z.l[i]) * z.l[i];
    EXPECT_GT(energy, 1.0);
}

}  // namespace
}  // namespace tonelift_test
