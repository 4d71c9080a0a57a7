// The effect inside the plug-in object, and the processor under load from
// other threads: processed and bypassed output line up at three rates, blocks
// allocate nothing, host-thread changes while audio runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "bandwide_fixture.h"
#include "effects/bandwide/CFXBandwide.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_support.h"

namespace bandwide_test {
namespace {

using Bandwide::CFXBandwide;
using namespace Bandwide;

// Feeds noise through the plug-in object, or straight through the effect, in consecutive blocks
// and judges the collected output. This helper processes n samples from offset at, writing to the
// same place in y, so successive calls with a growing offset build one continuous signal. The
// first test compares two plug-ins fed alike, one of them bypassed, and uses bestLag to measure
// their offset. The other two change settings between blocks or from a second thread, and look for
// allocations and for samples that are not finite.
void runPlugin(CKeystone_HalyardPlugin& plugin, const Stereo& x, Stereo& y, size_t at, int n) {
    // The context takes non-const pointers, hence the casts. Nothing is bounds-checked here: at +
    // n must not exceed the length of x or y.
    float* inputs[2] = {const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at};
    float* outputs[2] = {y.l.data() + at, y.r.data() + at};
    Halyard::ProcessContext ctx(inputs, 1, outputs, 1, n);
    ctx.transport.tempo = 120.0f;
    plugin.process(&ctx);
}

// The lag in -range .. range at which b best matches a.
int bestLag(const std::vector<float>& a, const std::vector<float>& b, int range) {
    int best = 0;
    // Starting below zero lets the first lag win even with a sum of 0. Silence therefore yields
    // -range, not a perfect-looking 0.
    double bestValue = -1.0;
    for (int lag = -range; lag <= range; ++lag) {
        double sum = 0.0;
        // Leaving out range samples at both ends keeps i + lag inside b for the whole search, and
        // gives the lags equally many terms. The bound is written as a sum because a.size() -
        // range would wrap around for short input.
        for (size_t i = size_t(range); i + size_t(range) < a.size(); ++i) sum += double(a[i]) * b[size_t(int(i) + lag)];
        // The magnitude is compared, so an inverted copy also counts as a match. On a tie the
        // earlier lag stays.
        if (std::fabs(sum) > bestValue) {
            bestValue = std::fabs(sum);
            best = lag;
        }
    }
    return best;
}

class BandwidePlugin : public qor_test::HomeTest {
protected:
    // A fixture member outlives the plug-ins, which are locals of the test bodies and are given
    // its address.
    Halyard::HalyardCallback callback_;
};

// At the default settings. The effect has no look-ahead; steeper slopes only
// add the phase of their all-pass, which no latency figure could stand for.
TEST_F(BandwidePlugin, ProcessedAndBypassedOutputLineUpAtEveryRate) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        CKeystone_HalyardPlugin processed(&callback_), bypassed(&callback_);
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(rate);
            p->setBlockSize(512);
            p->reset();
        }
        bypassed.findParameterByName("kBypass")->setValue(1.0f);
        EXPECT_EQ(processed.getLatency(), bypassed.getLatency());
        const Stereo x = noise(size_t(rate / 4), 0.25f);
        Stereo a(x.size()), b(x.size());
        for (size_t at = 0; at < x.size(); at += 512) {
            // The last block may be short: at 44100 Hz there are 11025 samples, which is 21 blocks
            // of 512 and one of 273.
            const int n = int(std::min<size_t>(512, x.size() - at));
            runPlugin(processed, x, a, at, n);
            runPlugin(bypassed, x, b, at, n);
        }
        double energyA = 0.0, energyB = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            energyA += double(a.l[i]) * a.l[i];
            energyB += double(b.l[i]) * b.l[i];
        }
        // The floor is a mean square of 0.0002, an RMS level of about 0.014. It stops the test on
        // near-silent output, where a lag would mean nothing.
        ASSERT_GT(energyA, 0.01 * double(x.size()) * 0.02) << rate;
        ASSERT_GT(energyB, 0.01 * double(x.size()) * 0.02) << rate;
        // Identical outputs would line up trivially, so this shows that bypass really took a
        // different path.
        EXPECT_NE(a.l, b.l);
        EXPECT_LE(std::abs(bestLag(a.l, b.l, 64)), 1) << rate;
        EXPECT_LE(std::abs(bestLag(a.r, b.r, 64)), 1) << rate;
    }
}

TEST_F(BandwidePlugin, BlocksAllocateNothingWhileParametersAndBuffersChange) {
    CKeystone_HalyardPlugin plugin(&callback_);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    plugin.reset();
    // The cast is unchecked and relies on the plug-in holding a CFXBandwide.
    auto& fx = *static_cast<CFXBandwide*>(plugin.getEffect());
    const Stereo x = noise(48000, 0.3f);
    Stereo y(x.size());
    long allocations = 0;
    bool finite = true;
    size_t at = 0;
    for (int k = 0; at < x.size(); ++k) {
        // Host-thread calls between blocks; only the blocks are counted.
        fx.getParameter(kBandCount)->setValue(float(k % 4));
        fx.getParameter(kSlope)->setValue(float((k / 3) % 4));
        fx.getParameter(kSplitFreq1)->setValue(k % 2 ? 120.0f : 900.0f);
        fx.getParameter(kStLevel2)->setValue(float(k % 5));
        // The announced size alternates: 1024 at k = 0, 256 at k = 7, 1024 again at k = 14. Block
        // lengths ignore it, so at k = 7 a block of 1 + 2779 % 1024 = 732 samples meets an
        // announced 256.
        if (k % 7 == 0) fx.setBlockSize(k % 14 ? 256 : 1024);
        if (k % 11 == 0) fx.reset();
        if (k % 13 == 0) fx.setSoloMute(-1, false, k % 4, true);
        const int n = int(std::min<size_t>(size_t(1 + (k * 397) % 1024), x.size() - at));
        {
            // The inner scope ends the counter before the checks and the next round of host calls,
            // which are free to allocate.
            qor_test::CountAllocations counter;
            runPlugin(plugin, x, y, at, n);
            allocations += counter.count();
        }
        for (int i = 0; i < n; ++i)
            finite = finite && std::isfinite(y.l[at + size_t(i)]) && std::isfinite(y.r[at + size_t(i)]);
        at += size_t(n);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(finite);
}

TEST_F(BandwidePlugin, HostThreadChangesWhileAudioRuns) {
    CFXBandwide fx;
    fx.setSampleRate(44100.0f);
    fx.setBlockSize(512);
    std::atomic<bool> stop{false};
    // The thread uses fx and stop by reference, so it must be joined before they go out of scope.
    // Keep ASSERT macros out of the stretch up to the join: their early return would destroy a
    // joinable std::thread, which terminates the program.
    std::thread host([&] {
        for (int k = 0; !stop.load(); ++k) {
            fx.getParameter(kBandCount)->setValue(float(k % 4));
            fx.getParameter(kSlope)->setValue(float(k % 3));
            fx.getParameter(kSplitFreq2)->setValue(k % 2 ? 3000.0f : 5000.0f);
            fx.getParameter(kGain3)->setValue(float(k % 24));
            if (k % 5 == 0) fx.setBlockSize(k % 10 ? 128 : 512);
            if (k % 9 == 0) fx.setSampleRate(k % 18 ? 48000.0f : 44100.0f);
            if (k % 4 == 0) fx.reset();
            if (k % 17 == 0) {
                const void* data = nullptr;
                uint32_t size = 0;
                fx.getChunk(&data, &size);
                // The state is copied first, so readChunk does not read from the memory that
                // getChunk handed out while it changes the effect.
                std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                fx.readChunk(chunk.data(), int32_t(chunk.size()));
            }
            std::this_thread::yield();
        }
    });
    // 700 samples exceed both block sizes the host thread announces, 128 and 512.
    const Stereo x = noise(700, 0.5f);
    Stereo y(x.size());
    bool finite = true;
    for (int block = 0; block < 600; ++block) {
        const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
        StereoBuffers out{y.l.data(), y.r.data()};
        fx.process(in, out, nullptr, 700);
        // Which settings a block meets depends on thread timing, so exact output cannot be
        // predicted and finiteness is what gets checked.
        for (size_t i = 0; i < y.size(); ++i) finite = finite && std::isfinite(y.l[i]) && std::isfinite(y.r[i]);
    }
    stop = true;
    host.join();
    EXPECT_TRUE(finite);
}

}  // namespace
}  // namespace bandwide_test
