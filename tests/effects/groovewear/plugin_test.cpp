// The effect inside the plug-in object a module makes: processed and bypassed
// output in line at three rates, the host chunk into a second instance,
// hostile blocks and blocks that allocate nothing.
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "halyard/AudioThread.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/support/allocation_switches.h"
#include "tests/support/plugin_blocks.h"
#include "tests/support/signal_lag.h"

namespace groovewear_test {
namespace {

class PluginTest : public GroovewearTest {
protected:
    static Stereo runPlugin(CKeystone_HalyardPlugin& plugin, const Stereo& in, int block) {
        Stereo x = in, y(in.size());
        for (size_t done = 0; done < in.size(); done += size_t(block)) {
            const int n = int(std::min<size_t>(size_t(block), in.size() - done));
            qor_test::runPluginBlock(plugin, &x.l[done], &x.r[done], &y.l[done], &y.r[done], n);
        }
        return y;
    }
};

// The effect delays nothing; its wet and dry paths share the crossover's and
// the age lanes' all-pass phase, whose group delay puts the correlation peak
// of broadband noise under 0.1 ms late (3 samples at 44.1 and 48 kHz, 8 to 9
// at 96 kHz).
TEST_F(PluginTest, ProcessedOutputFollowsTheBypassedOneWithinThePhaseOfItsFilters) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        CKeystone_HalyardPlugin processed(nullptr), bypassed(nullptr);
        for (CKeystone_HalyardPlugin* p : {&processed, &bypassed}) {
            p->setSampleRate(rate);
            p->setBlockSize(512);
        }
        bypassed.setBypass(true);
        EXPECT_EQ(processed.getLatency(), processed.getLimiterLatency()) << "the effect adds none";
        const Stereo in = noise(size_t(rate / 2), 21, 0.3f);
        const Stereo a = runPlugin(processed, in, 512), b = runPlugin(bypassed, in, 512);
        const int phase = int(std::lround(1e-4 * rate));
        const qor_test::Lag lag = qor_test::bestLag(b.l, a.l, -200, 200);
        EXPECT_GE(lag.lag, 0) << rate;
        EXPECT_LE(lag.lag, phase) << rate;
        EXPECT_EQ(qor_test::bestLag(in.l, b.l, 0, 200).lag, processed.getLatency()) << rate;
    }
}

TEST_F(PluginTest, HostChunkRoundTripsIntoASecondInstance) {
    CKeystone_HalyardPlugin first(nullptr), second(nullptr);
    CFXVinylSimulator& fx = effectOf(first);
    set(fx, kScratchAmount, 0.45f);
    set(fx, kNoiseType, 0.8f);
    fx.setAutoOffTime(4.0f);
    first.findParameterByName("_kOutputGain")->setValue(0.5f);
    const void* data = nullptr;
    const int32_t size = first.getChunk(&data);
    ASSERT_GT(size, 0);
    const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    second.setChunk(chunk.data(), size);
    const void* again = nullptr;
    ASSERT_EQ(second.getChunk(&again), size);
    EXPECT_EQ(std::memcmp(again, chunk.data(), size_t(size)), 0);
    EXPECT_EQ(effectOf(second).getAutoOffTime(), 4.0f);
    EXPECT_EQ(effectOf(second).getParameter(kScratchAmount)->getValue(), 0.45f);
}

TEST_F(PluginTest, HostileBlocksGiveFiniteSound) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(96000.0f);
    plugin.setBlockSize(1024);
    CFXVinylSimulator& fx = effectOf(plugin);
    for (int row : {kHumAmount, kScratchAmount, kCrackleAmount, kNoiseAmount, kRumble, kDistortion, kVintage, kAge,
                    kEngine, kHorn, kTone})
        set(fx, row, 1.0f);
    Stereo clean = noise(4096, 4, 0.9f), out(4096);
    for (int n : {1, 3, 4096, 17, 1024, 2000}) {
        Stereo x = clean;
        x.l[0] = std::numeric_limits<float>::quiet_NaN();
        x.r[n / 2] = std::numeric_limits<float>::infinity();
        qor_test::runPluginBlock(plugin, x.l.data(), x.r.data(), out.l.data(), out.r.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(out.l[size_t(i)]) && std::isfinite(out.r[size_t(i)])) << n;
    }
    EXPECT_GT(rms(out.l, 0, 2000), 0.01);
}

TEST_F(PluginTest, BlocksAllocateNothingWhileSettingsMove) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    CFXVinylSimulator& fx = effectOf(plugin);
    // A host thread makes a slot's recording when a source first plays it.
    playEverySlot(fx);
    for (int row : {kHumAmount, kScratchAmount, kCrackleAmount, kNoiseAmount, kRumble}) set(fx, row, 0.5f);
    Stereo x = noise(1024, 8), out(1024);
    qor_test::runPluginBlock(plugin, x.l.data(), x.r.data(), out.l.data(), out.r.data(), 1024);
    long allocations = 0;
    {
        qor_test::CountAllocations count;
        for (int b = 0; b < 30; ++b) {
            // What a host's automation does between two blocks of the audio thread.
            set(fx, kCrackleType, float(b % 4));
            set(fx, kScratchLowCut, 20.0f + 190.0f * float(b));
            set(fx, kAge, float(b % 5) * 0.25f);
            set(fx, kTone, float(b % 2));
            set(fx, kDistortion, float(b % 3) * 0.5f);
            set(fx, kEngine, 0.7f);
            if (b % 7 == 0) fx.reset();
            qor_test::runPluginBlock(plugin, x.l.data(), x.r.data(), out.l.data(), out.r.data(), 1024);
        }
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

// A source first played on an audio thread makes nothing there: its noise is
// read and converted on the library's thread, and plays from a later block on.
TEST_F(PluginTest, ASourceFirstPlayedOnTheAudioThreadIsMadeOnAnother) {
    const SoundPacks packs = moduleSoundPacks();
    const std::vector<uint8_t> copy(static_cast<const uint8_t*>(packs.second.bytes),
                                    static_cast<const uint8_t*>(packs.second.bytes) + packs.second.size);
    CFXVinylSimulator fx({packs.first, {copy.data(), int32_t(copy.size())}});
    fx.setBlockSize(512);
    fx.setSampleRate(48000.0f);
    const Stereo in(512);
    runEffect(fx, in, 512);
    ASSERT_TRUE(fx.sounds());
    EXPECT_EQ(fx.sounds()->readCount(), 0) << "no source plays";
    long allocations = 0;
    {
        Stereo block(512);
        const StereoBuffers from{const_cast<float*>(in.l.data()), const_cast<float*>(in.r.data())};
        StereoBuffers to{block.l.data(), block.r.data()};
        Halyard::AudioThreadScope audio;
        qor_test::CountAllocations count;
        set(fx, kHumAmount, 1.0f);
        fx.process(from, to, nullptr, 512);
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    const libFX::SamplePlayer& hum = fx.engine()->player(kSlotHum60);
    Stereo out;
    for (int round = 0; round < 1000 && !hum.recording(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Halyard::AudioThreadScope audio;
        out = runEffect(fx, in, 512);
    }
    ASSERT_NE(hum.recording(), nullptr);
    EXPECT_EQ(fx.sounds()->readCount(), 1);
    out = runEffect(fx, in, 512);
    EXPECT_GT(rms(out.l, 0, 512), 1e-4) << "the hum plays";
}

}  // namespace
}  // namespace groovewear_test
