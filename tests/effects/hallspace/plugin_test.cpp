// The effect inside the plug-in object: processed and bypassed output line up
// at every rate, blocks longer than announced, no allocation in a block, host
// threads while audio runs, and absurd host values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "hallspace_fixture.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_blocks.h"
#include "tests/support/signal_lag.h"
#include "tests/fuzz/fuzz_support.h"

namespace hallspace_test {
namespace {

using namespace Hallspace;

// Feeds x to the plug-in in consecutive blocks and gathers the output at the same offsets. The
// last block takes what is left: 22050 frames in blocks of 512 make 43 full blocks and one of 34.
// The block size must be above zero, or the loop never advances.
Stereo runPlugin(CKeystone_HalyardPlugin& plugin, const Stereo& x, int block) {
    Stereo y(x.size());
    for (size_t at = 0; at < x.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - at));
        qor_test::runPluginBlock(plugin, const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at,
                                 y.l.data() + at, y.r.data() + at, n);
    }
    return y;
}

// Noise through two one-pole low-passes at 5 kHz: nothing the 44.1 kHz
// round trip takes away.
Stereo softNoise(size_t n, float rate, uint32_t seed) {
    Stereo x = noise(n, 0.3f, seed);
    // The pole for a 5 kHz corner depends on the rate: about 0.49 at 44.1 kHz and 0.72 at 96 kHz.
    // Thus the noise has the same bandwidth in hertz at each rate.
    const float a = std::exp(-2.0f * 3.14159265f * 5000.0f / rate);
    for (std::vector<float>* c : {&x.l, &x.r})
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass starts from rest and filters the samples the pass before it wrote in
            // place, so the two passes form a cascade.
            float state = 0.0f;
            for (float& v : *c) v = state = state * a + v * (1.0f - a);
        }
    return x;
}

class HallspacePlugin : public HallspaceTest {
protected:
    // The cast is unchecked, so it holds only while the plug-in's effect is a CFXHallspace.
    static CFXHallspace& fx(CKeystone_HalyardPlugin& p) { return *static_cast<CFXHallspace*>(p.getEffect()); }
    // The plug-ins get this object's address. As a fixture member it outlives the ones that the
    // test bodies create on their stacks.
    Halyard::HalyardCallback callback_;
};

// Two plug-ins with the same settings, one of them bypassed, get the same noise. If the bypass
// path is delayed as much as the processed one, their outputs correlate best at a lag near zero.
TEST_F(HallspacePlugin, ProcessedAndBypassedLineUpAtEveryRate) {
    struct Case {
        float rate, mix;
        double correlation;
    };
    // At the defaults the reverb adds its tail to the dry signal; without it
    // the paths are the same.
    for (const Case c : {Case{44100, 0.35f, 0.6}, Case{48000, 0.35f, 0.6}, Case{96000, 0.35f, 0.6},
                         Case{48000, 0.0f, 0.97}, Case{96000, 0.0f, 0.97}}) {
        CKeystone_HalyardPlugin processed(&callback_), bypassed(&callback_);
        bypassed.findParameterByName("kBypass")->setValue(1.0f);
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(c.rate);
            p->setBlockSize(512);
            fx(*p).getParameter(kMix)->setValue(c.mix);
            p->reset();
        }
        // Taking off the limiter's share leaves the latency that the effect itself adds. Latency
        // is a whole number of frames, so the converter's delay is rounded before the two are
        // compared.
        const int32_t reported = processed.getLatency() - processed.getLimiterLatency();
        EXPECT_EQ(reported, int32_t(std::lround(fx(processed).getConverterDelay()))) << c.rate;
        if (c.rate == 44100.0f) {
            EXPECT_EQ(reported, 0);
        }
        // Bypass must not change the reported latency, or switching it would move the track
        // against the others in the host.
        EXPECT_EQ(bypassed.getLatency(), processed.getLatency()) << c.rate;
        // Half a second of noise, seeded with the rate: each rate gets its own signal, and a
        // failure can be repeated.
        const Stereo x = softNoise(size_t(c.rate) / 2, c.rate, uint32_t(c.rate));
        const Stereo a = runPlugin(processed, x, 512);
        const Stereo b = runPlugin(bypassed, x, 512);
        // The search covers four frames either way, wider than the one frame allowed below, so a
        // larger misalignment shows up as a lag instead of only as poor correlation.
        const qor_test::Lag lag = qor_test::bestLag(b.l, a.l, -4, 4);
        EXPECT_LE(std::abs(lag.lag), 1) << c.rate << " " << c.mix;
        EXPECT_GT(lag.correlation, c.correlation) << c.rate << " " << c.mix;
    }
}

// Two equal effects announce 64 frames, but one is called with 4096 at a time. Splitting that call
// into 64 pieces must give the same samples bit for bit, hence the exact comparison. The 8192
// frames divide evenly by both sizes, so neither run ends in a short block.
TEST_F(HallspacePlugin, BlocksLongerThanAnnouncedRunInPieces) {
    for (const float rate : {44100.0f, 48000.0f}) {
        auto announced = makeEffect(rate, 64);
        auto matching = makeEffect(rate, 64);
        const Stereo x = noise(8192);
        const Stereo whole = runEffect(*announced, x, 4096);
        const Stereo pieces = runEffect(*matching, x, 64);
        EXPECT_TRUE(allFinite(whole));
        EXPECT_EQ(whole.l, pieces.l) << rate;
        EXPECT_EQ(whole.r, pieces.r) << rate;
    }
}

// A converter no block has run through is set up again in place for new rates
// and block sizes: at mix 0 the output is the converters' round trip alone, as
// from a converter made for the last settings once a block has run.
TEST_F(HallspacePlugin, ConvertersSetUpAgainBeforeAnyBlockConvertAsNewOnes) {
    struct Case {
        float rate;
        int32_t block;
    };
    const Stereo x = noise(6000, 0.5f, 31);
    for (const Case c : {Case{44100.0f, 512}, Case{48000.0f, 512}, Case{96000.0f, 64}, Case{22050.0f, 700}}) {
        auto direct = makeEffect(c.rate, c.block);
        // Starts from another rate and block size and passes through mixed pairs, such as the new
        // rate with blocks of 64, before it reaches the settings of the case. No audio runs on the
        // way.
        auto wandered = makeEffect(96000.0f, 2048);
        wandered->setBlockSize(64);
        wandered->setSampleRate(c.rate);
        wandered->setBlockSize(c.block);
        wandered->setSampleRate(c.rate);
        // A block first, at another block size: the last setting makes a new converter.
        auto remade = makeEffect(c.rate, c.block + 1);
        set(*remade, kMix, 0.0f);
        runEffect(*remade, noise(c.block), c.block);
        remade->setBlockSize(c.block);
        // The outputs are compared exactly below, so nothing of the noise block above may remain
        // in the effect.
        remade->reset();
        {
            // The same settings again keep the waiting converter as it is.
            qor_test::CountAllocations counter;
            direct->setSampleRate(c.rate);
            direct->setBlockSize(c.block);
            EXPECT_EQ(counter.count(), 0) << c.rate;
        }
        // The delays must match exactly, because a converter set up for any other rate or block
        // size could still report a value close by.
        EXPECT_EQ(remade->getConverterDelay(), direct->getConverterDelay()) << c.rate;
        EXPECT_EQ(wandered->getConverterDelay(), direct->getConverterDelay()) << c.rate;
        const Stereo want = [&] {
            set(*remade, kMix, 0.0f);
            return runEffect(*remade, x, c.block);
        }();
        for (CFXHallspace* fx : {direct.get(), wandered.get()}) {
            set(*fx, kMix, 0.0f);
            const Stereo got = runEffect(*fx, x, c.block);
            EXPECT_EQ(got.l, want.l) << c.rate << " " << c.block;
            EXPECT_EQ(got.r, want.r) << c.rate << " " << c.block;
        }
        // Silent outputs would also be equal to each other. This level shows that the comparisons
        // above were made on real signal.
        EXPECT_GT(rms(want.l, 0), 0.1) << c.rate;
    }
}

TEST_F(HallspacePlugin, BlocksAllocateNothingWhileSettingsChange) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    plugin.reset();
    CFXHallspace& effect = fx(plugin);
    const Stereo x = noise(96000, 0.3f);
    Stereo y(x.size());
    // The settings cycle with different periods (10, 7, 2, 3, 5 and so on), so the blocks meet
    // ever new combinations. Resets and rate changes fall among them, which makes a block cope
    // with a fresh setup without allocating.
    const long allocations = qor_test::allocationsInVaryingBlocks(plugin, x, y, [&](int k) {
        // Host-thread calls between blocks; only the blocks are counted.
        effect.getParameter(kSize)->setValue(float(k % 10) * 0.1f);
        effect.getParameter(kDiffusion)->setValue(float(k % 7) / 6.0f);
        effect.getParameter(kModType)->setValue(float(k % 2));
        effect.getParameter(kModulation)->setValue(float(k % 3) * 0.5f);
        effect.getParameter(kLowCut)->setValue(float(k % 5) * 300.0f);
        effect.getParameter(kFilterMode)->setValue(float(k % 4 < 2));
        effect.getParameter(kPreDelaySync)->setValue(float(k % 6 < 3));
        effect.getSendModeProperty()->setValue(float(k % 9 == 0));
        if (k % 7 == 0) plugin.reset();
        // Odd multiples of 11 select 44.1 kHz and even ones 48 kHz, so the effect keeps switching
        // between running without and with conversion.
        if (k % 11 == 0) plugin.setSampleRate(k % 22 ? 44100.0f : 48000.0f);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(allFinite(y));
}

TEST_F(HallspacePlugin, HostThreadsChangeSettingsWhileAudioRuns) {
    auto effect = makeEffect(48000.0f, 256);
    std::atomic<bool> stop{false};
    // This thread stands in for the host: it changes parameters, tempo, rate, block size and
    // chunks with no lock of its own, while the main thread processes audio on the same effect.
    std::thread host([&] {
        for (int k = 0; !stop.load(); ++k) {
            effect->getParameter(kDecay)->setValue(0.6f + float(k % 18));
            effect->getParameter(kSize)->setValue(float(k % 11) * 0.1f);
            effect->getParameter(kDiffusion)->setValue(float(k % 5) * 0.25f);
            effect->getParameter(kModType)->setValue(float(k % 2));
            effect->getParameter(kPreDelaySync)->setValue(float(k % 4 < 2));
            effect->getParameter(kHighCut)->setValue(float(k % 9) * 2000.0f);
            effect->getSendModeProperty()->setValue(float(k % 8 == 0));
            effect->setTempo(float(60 + k % 120));
            if (k % 5 == 0) effect->reset();
            if (k % 9 == 0) effect->setSampleRate(k % 18 ? 44100.0f : 96000.0f);
            // Announced sizes run from 64 to 1063 while the audio side always passes 700 frames,
            // so blocks come both shorter and longer than announced.
            if (k % 13 == 0) effect->setBlockSize(64 + k % 1000);
            if (k % 17 == 0) {
                // Saves and reloads the effect's own state, so both chunk directions run against
                // the audio thread.
                const std::vector<uint8_t> chunk = fuzz_support::chunkOf(*effect);
                effect->readChunk(chunk.data(), int32_t(chunk.size()));
            }
            std::this_thread::yield();
        }
    });
    const Stereo x = noise(700, 0.5f);
    bool finite = true;
    // The && stops calling the effect after the first block that is not finite, as the result is
    // settled by then.
    for (int block = 0; block < 3000; ++block) finite = finite && allFinite(runEffect(*effect, x, 700));
    // The flag has to be set before the join, or the host loop never ends. The check waits until
    // after the join, when no other thread uses the effect.
    stop = true;
    host.join();
    EXPECT_TRUE(finite);
}

TEST_F(HallspacePlugin, AbsurdHostValuesNeitherCrashNorStick) {
    auto effect = makeEffect(48000.0f, 512);
    const double delay = effect->getConverterDelay();
    EXPECT_GT(delay, 0.0);
    // Each refused rate must leave both the old rate and the converter as they were. NaN is listed
    // because every ordering comparison with it is false, so a plain "too low" test would let it
    // through.
    for (const float bad :
         {0.0f, -48000.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        effect->setSampleRate(bad);
        EXPECT_EQ(effect->getSampleRate(), 48000.0f) << bad;
        EXPECT_EQ(effect->getConverterDelay(), delay) << bad;
    }
    effect->setBlockSize(0);
    effect->setBlockSize(-5);
    EXPECT_EQ(effect->getBlockSize(), 512);
    // With 512 still in force, blocks of 1000 also go through the splitting of long blocks.
    EXPECT_TRUE(allFinite(runEffect(*effect, noise(3000), 1000)));

    // A plan too large for the converter (2 Hz in blocks of 2^20): silence.
    auto slow = makeEffect(2.0f, 1 << 20);
    const Stereo quiet = runEffect(*slow, noise(4096), 4096);
    EXPECT_TRUE(allFinite(quiet));
    EXPECT_EQ(rms(quiet.l, 0) + rms(quiet.r, 0), 0.0);

    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    fx(plugin).getParameter(kWetGain)->setNormalized(std::numeric_limits<float>::quiet_NaN());
    Stereo x = noise(9600, 0.5f);
    // Bad input on 48 frames of both channels, plus one infinity on the left at frame 300, all
    // inside the first block of 480. A NaN caught in a feedback path would never decay, so the
    // test asks for audible level as well as finite samples.
    for (size_t i = 100; i < 148; ++i) x.l[i] = x.r[i] = std::numeric_limits<float>::quiet_NaN();
    x.l[300] = std::numeric_limits<float>::infinity();
    const Stereo y = runPlugin(plugin, x, 480);
    EXPECT_TRUE(allFinite(y));
    EXPECT_GT(rms(y.l, 4800), 0.05);
}

}  // namespace
}  // namespace hallspace_test
