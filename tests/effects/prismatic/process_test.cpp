// Audio through the effect: the bypass and processing delays, the pre-delay
// and modulation delay per FFT size, absurd tempi, and blocks that allocate
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "effects/shared/libFXFFTEffect.h"
#include "prismatic_fixture.h"
#include "tests/support/allocation_counter.h"

namespace prismatic_test {
namespace {

// The right channel gets -0.5, not 1, so swapped, summed or sign-flipped channels show up in a
// test that checks both sides.
Stereo impulseAt(size_t n, size_t at) {
    Stereo s(n);
    s.l[at] = 1.0f;
    s.r[at] = -0.5f;
    return s;
}

// The impulse goes in at 100 and must come out at 100 + 4096 = 4196. Blocks of 44 do not divide
// 4096, so the delay has to carry over block edges. The comparison is exact, because a bypassed
// signal may not pick up even rounding noise from the transform.
TEST(PrismaticProcess, BypassDelaysByExactly4096) {
    CFXPrismatic1 fx;
    fx.setBypass(true);
    const Stereo y = run(fx, impulseAt(9000, 100), 44);
    for (size_t i = 0; i < y.size(); ++i) {
        EXPECT_EQ(y.l[i], i == 4196 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(y.r[i], i == 4196 ? -0.5f : 0.0f) << i;
    }
}

// A block that comes while another thread holds the effect's lock neither
// waits for it nor moves any state: it is silent, and what follows is what an
// instance that never saw that block gives.
TEST(PrismaticProcess, ABlockWhileTheLockIsHeldElsewhereIsSilentAndKeepsTheState) {
    // Both instances get the same settings and the same noise, and differ in one block that `held`
    // alone is given while its lock is taken.
    CFXPrismatic1 held, free;
    for (CFXPrismatic1* fx : {&held, &free}) set(*fx, kLPFrequency1, 2205.0f);
    const Stereo before = qor_test::stereoNoise(8192, 0.5f, 5), after = qor_test::stereoNoise(8192, 0.5f, 6);
    // 8192 samples are twice the 4096-sample delay, so both effects are full of signal when the
    // silent block comes.
    for (CFXPrismatic1* fx : {&held, &free}) run(*fx, before, 512);

    // `taken` tells the test that the lock is held, `processed` tells the holder that the block
    // has returned, and `gaveUp` records a timeout.
    std::atomic<bool> taken{false}, processed{false}, gaveUp{false};
    std::thread holder([&] {
        CScopedLock guard(&held.getEffectLock());
        taken = true;
        // Given up only when the block waits for the lock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The loop keeps `guard` in scope. If the block does wait, the break after 30 seconds
        // releases the lock, so the test fails instead of hanging.
        while (!processed.load())
            if (std::chrono::steady_clock::now() > end) {
                gaveUp = true;
                break;
            }
    });
    while (!taken.load()) std::this_thread::yield();
    const Stereo x = qor_test::stereoNoise(512, 0.5f, 7);
    const Stereo y = run(held, x, 512);
    // Has to come before the join, or the holder would spin on until its time is up.
    processed = true;
    // Joined before the first ASSERT, since a failing ASSERT leaves the function and destroying a
    // joinable `std::thread` ends the program.
    holder.join();
    EXPECT_FALSE(gaveUp.load()) << "the block waited for the lock";
    for (size_t i = 0; i < y.size(); ++i) {
        ASSERT_EQ(y.l[i], 0.0f) << i;
        ASSERT_EQ(y.r[i], 0.0f) << i;
    }
    // Equality sample by sample means that the lost block moved no delay position and left none of
    // its noise behind.
    const Stereo a = run(held, after, 512), b = run(free, after, 512);
    // Two silent outputs would also compare equal, so the energy of the undisturbed instance is
    // checked first.
    double heard = 0.0;
    for (float v : b.l) heard += double(v) * v;
    EXPECT_GT(heard, 1.0) << "the noise comes through";
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a.l[i], b.l[i]) << i;
        ASSERT_EQ(a.r[i], b.r[i]) << i;
    }
}

TEST(PrismaticProcess, FlatCurvesGiveTheInput4096SamplesLateAtEverySize) {
    struct Case {
        int32_t size, modulationDelay, preDelay;
    };
    // The pre-delay makes up what the transform lacks to 4096 samples: 1024 + 3072, 2048 + 2048,
    // 4096 + 0. That is why the total delay stays the same at each size.
    for (const Case& c : {Case{1024, 3456, 3072}, Case{2048, 3072, 2048}, Case{4096, 2560, 0}}) {
        CFXPrismatic1 fx;
        fx.setWindowType(libFX::libFXFFTEffect::kHann);
        fx.setFFTSize(c.size);
        EXPECT_EQ(fx.getPreDelay(), c.preDelay) << c.size;
        for (int32_t e = 0; e < kEnvelopeCount; ++e)
            EXPECT_EQ(fx.getEnvelopeModulator(e)->delay.length, c.modulationDelay) << c.size;
        for (int32_t l = 0; l < kLFOCount; ++l)
            EXPECT_EQ(fx.getLFOModulator(l)->delay.length, c.modulationDelay) << c.size;
        const Stereo x = qor_test::stereoNoise(24000, 0.5f, 77);
        const Stereo y = run(fx, x, 44);
        float worst = 0.0f;
        // Starts at 8192, well past the silent first 4096 samples, so the fade-in of the first
        // overlapping frames is not measured.
        for (size_t i = 8192; i < x.size(); ++i)
            worst = std::max({worst, std::fabs(y.l[i] - x.l[i - 4096]), std::fabs(y.r[i] - x.r[i - 4096])});
        // The limit is 0.0005, a thousandth of the 0.5 level given to the noise; transform
        // rounding rules out exact equality here.
        EXPECT_LT(worst, 0.5f * 0.001f) << c.size;
    }
}

TEST(PrismaticProcess, TheSameBlockSizeAfterBlocksStartsAsANewEffectWould) {
    const Stereo before = qor_test::stereoNoise(3000, 0.5f, 5), x = qor_test::stereoNoise(12000, 0.5f, 6);
    // The same start sequence runs on both instances, so the 3000 earlier samples are the one
    // difference between them. Anything `reset` leaves in a buffer or counter would make the
    // outputs differ.
    auto started = [](CFXPrismatic1& fx) {
        fx.setBlockSize(512);
        fx.reset();
    };
    CFXPrismatic1 fresh, used;
    fresh.setSampleRate(48000.0f);
    used.setSampleRate(48000.0f);
    run(used, before, 300);
    started(fresh);
    started(used);
    const Stereo want = run(fresh, x, 300), got = run(used, x, 300);
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.r, want.r);
}

// 2205 Hz is a tenth of 22050 Hz, the top of the band at 44.1 kHz, so about a tenth of the noise
// power should pass.
TEST(PrismaticProcess, TheLowPassReachesTheAudio) {
    CFXPrismatic1 fx;
    set(fx, kLPFrequency1, 2205.0f);
    const Stereo x = qor_test::stereoNoise(30000, 0.5f, 12);
    const Stereo y = run(fx, x, 44);
    double in = 0.0, out = 0.0;
    // The input is read 4096 samples earlier, so both sums cover the same stretch of signal;
    // starting at 10000 leaves out the start-up.
    for (size_t i = 10000; i < x.size(); ++i) {
        in += double(x.l[i - 4096]) * x.l[i - 4096];
        out += double(y.l[i]) * y.l[i];
    }
    // A tenth of the band of white noise.
    EXPECT_NEAR(out / in, 0.1, 0.02);
}

TEST(PrismaticProcess, AbsurdTempiAndNonFiniteTransportStayFinite) {
    CFXPrismatic1 fx;
    set(fx, kLFO1Enable, 1.0f);
    set(fx, kLFO1LPF, -0.8f);
    set(fx, kEnv1Enable, 1.0f);
    set(fx, kEnv1Sweep, 0.6f);
    set(fx, kMorphEnable, 1.0f);
    const Stereo x = qor_test::stereoNoise(6000, 0.5f, 3);
    // One instance takes all the tempi in turn, so a NaN that one of them left in the state would
    // also spoil the runs after it.
    for (float tempo : {0.0f, std::nanf(""), 1e9f, -40.0f, INFINITY}) {
        EXPECT_TRUE(allFinite(run(fx, x, 100, tempo, true))) << tempo;
        EXPECT_TRUE(std::isfinite(fx.getLFOFrequency(0))) << tempo;
    }
}

TEST(PrismaticProcess, BlocksAllocateNothingWithModulatorsRunning) {
    CFXPrismatic1 fx;
    fx.setSampleRate(48000.0f);
    fx.setFFTSize(2048);
    set(fx, kSlope1, 0.5f);
    for (int32_t row : {kLFO1Enable, kLFO2Enable, kEnv1Enable, kEnv2Enable, kMorphEnable}) set(fx, row, 1.0f);
    set(fx, kLFO1HPF, 0.5f);
    set(fx, kEnv2LPF, -0.5f);
    const Stereo x = qor_test::stereoNoise(20000, 0.5f, 9);
    // A warm-up run, so that what is set up on first use does not count as an allocation of a
    // running block.
    run(fx, x, 48, 120.0f, true);
    set(fx, kSweep1, 0.7f);
    // Allocated before counting starts. The loop below is written out because `run` allocates its
    // own output.
    Stereo y(x.size());
    Halyard::TransportInfo t;
    // Differs from the 120 of the warm-up, so the counted blocks also have to follow a tempo
    // change.
    t.tempo = 126.0f;
    t.playing = true;
    long count = 0;
    {
        qor_test::CountAllocations counter;
        // Takes whole blocks: 416 of 48 samples, leaving the last 32 of the 20000 out.
        for (size_t done = 0; done + 48 <= x.size(); done += 48) {
            StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
            StereoBuffers out{y.l.data() + done, y.r.data() + done};
            t.samplePosition = double(done);
            fx.process(in, out, &t, 48);
        }
        // Read inside the scope and checked outside it, so allocations made by the test macros are
        // not counted.
        count = counter.count();
    }
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace prismatic_test
