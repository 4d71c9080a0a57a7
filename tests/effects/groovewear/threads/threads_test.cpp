// Other threads at work while the effect runs or is made: a host thread
// changing every setting, resetting and building buffers and recordings aside
// while audio runs, and packs switched by editors while an effect reads its
// noises.
#include <atomic>
#include <thread>

#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ResourcePack.h"
#include "insertfx/CFXGenericEditor.h"
#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/support/plugin_blocks.h"

namespace groovewear_test {
namespace {

using ThreadsTest = GroovewearTest;

// Audio runs on the test's own thread while a second thread acts as the host. No exact output can
// be expected, as the settings in force at a given block depend on scheduling, so the test asks
// only that each output sample is finite.
TEST_F(ThreadsTest, AHostThreadChangesSettingsWhileAudioRuns) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(4096);
    CFXVinylSimulator& fx = effectOf(plugin);
    std::atomic<bool> done{false};
    std::thread host([&] {
        qor_test::TestNoise values(3);
        int round = 0;
        while (!done.load()) {
            for (int row = 0; row < kParameterCount; ++row) {
                Halyard::ParameterProperty* p = fx.getParameter(row);
                // The 0.5 + 0.5 * v form turns a value in -1..1 into the 0..1 range that a
                // normalized setting takes.
                p->setNormalized(0.5f + 0.5f * values.next());
            }
            fx.setAutoOffTime(0.5f + 0.5f * values.next());
            fx.reset();
            // Buffers and recordings made aside and taken up by the audio thread.
            if (++round % 8 == 0) fx.setBlockSize(256 + 512 * (round % 5));
            // Round 16 picks 96000 and round 32 picks 48000, so the rate alternates each time this
            // branch is taken.
            if (round % 16 == 0) fx.setSampleRate(round % 32 ? 96000.0f : 48000.0f);
            std::this_thread::yield();
        }
    });
    Stereo x = noise(4096, 5, 0.5f), out(4096);
    const int lengths[] = {1, 64, 4096, 333, 2048, 4095, 512};
    size_t frames = 0;
    // One pass over the seven lengths is 11149 frames, so the 192000 frames wanted take a little
    // over 17 passes. Each block reads from the start of the same noise, which is as long as the
    // longest block.
    for (int b = 0; frames < 48000 * 4; ++b) {
        const int n = lengths[b % 7];
        qor_test::runPluginBlock(plugin, x.l.data(), x.r.data(), out.l.data(), out.r.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(out.l[size_t(i)]) && std::isfinite(out.r[size_t(i)]));
        frames += size_t(n);
    }
    // The host thread loops until it sees this flag, so it has to be set before the join, which
    // would otherwise wait without end.
    done = true;
    host.join();
}

// The editors thread keeps opening and closing packs while effects are constructed here. A sound
// looked up in the wrong pack would show as a frame count that differs from the table's.
TEST_F(ThreadsTest, PacksSwitchedOnAnotherThreadNeverReachTheEffectsLoad) {
    const SoundPacks packs = moduleSoundPacks();
    std::atomic<bool> done{false};
    std::thread editors([&] {
        while (!done.load()) {
            // What an editor's image load and another instance's reader do.
            Velum::openModuleResourcePack();
            {
                // The inner braces end the session before the module pack is closed below.
                ResourcePackSession session;
                openResourcePack(packs.first.bytes, packs.first.size);
                uint32_t size = 0;
                // Only bytes that were really found are handed back to releaseResource.
                if (void* bytes = getResource(kSoundTable[kSlotScratches1].name, &size)) releaseResource(bytes);
                closeResourcePacks();
            }
            Velum::closeModuleResourcePack();
        }
    });
    for (int round = 0; round < 3; ++round) {
        CFXVinylSimulator fx;
        for (int slot = 0; slot < kSoundSlotCount; ++slot)
            EXPECT_EQ(fx.sample(slot).getFrameCount(), kSoundTable[slot].frames) << round << " " << slot;
    }
    done = true;
    editors.join();
}

// This drives the engine directly, without plugin or effect around it, so its own handover of
// buffers and rates is what gets exercised.
TEST(EngineThreads, BuffersAndRatesSwappedInWhileBlocksRun) {
    auto e = makeEngine(48000.0f, 512);
    e->setParameter(kNoiseAmount, 0.5f);
    e->setParameter(kAge, 0.5f);
    std::atomic<bool> done{false};
    std::thread host([&] {
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
        for (int round = 0; !done.load(); ++round) {
            // Sizes run from 64 to 64 + 97 * 39 = 3847, on both sides of the 3000-frame input. The
            // rate repeats every 4 rounds and the size every 40, so there are 40 pairs of the two.
            e->setMaxBlockSize(64 + 97 * (round % 40));
            e->setSampleRate(rates[round % 4]);
            e->setParameter(kTone, float(round % 3) * 0.5f);
            e->setAutoOffTime(float(round % 6));
            if (round % 5 == 0) e->reset();
        }
    });
    const Stereo in = noise(3000, 6);
    for (int b = 0; b < 400; ++b) {
        // As 211 and 3000 share no factor, the 400 values are all different and stay within
        // 1..3000: 1, 212, 423 and so on, wrapping from 2955 to 166.
        const Stereo out = run(*e, in, 1 + (b * 211) % 3000);
        for (float v : out.l) ASSERT_TRUE(std::isfinite(v)) << b;
    }
    done = true;
    host.join();
}

}  // namespace
}  // namespace groovewear_test
