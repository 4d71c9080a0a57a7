// Allocation count of the process call, and posting and processing on
// different threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "dsp/CutoffFilterBank.h"
#include "engine_fixture.h"
#include "glaciate_test_util.h"
#include "tests/support/allocation_counter.h"

namespace {

using glaciate_test::EngineTest;

// Frozen with every envelope stepping, spectral path and hold in use, the
// transport playing, and events posted along the way.
void configureBusy(Glaciate::libFXGlaciate& e) {
    e.setParameter(Glaciate::kMixGrainSpect, 0.5f);
    e.setParameter(Glaciate::kSpectralSmear, 0.4f);
    e.setParameter(Glaciate::kSpeed, 0.3f);
    e.setParameter(Glaciate::kTimeEnvSpeed, 0.8f);
    e.setParameter(Glaciate::kMisc1GrainSize, 0.5f);
    e.setParameter(Glaciate::kMisc3Highpass, 0.3f);
    e.setParameter(Glaciate::kMisc3Reducer, -0.5f);
    for (int s = 0; s < 6; ++s) {
        BlockTable* t = e.getStepTable(s);
        // Levels cycle through 0, 0.25, 0.5, 0.75 and 1, so neighbouring steps differ; entry 7,
        // for example, gets (7 % 5) / 4 = 0.5.
        for (unsigned i = 0; i < t->count(); ++i) t->entry(i)->level = float(i % 5) / 4.0f;
        // Lengths run from 700 for slot 0 to 885 for slot 5, so the slots drift apart and do not
        // all change step in the same block.
        t->stepLength = 700.0 + 37.0 * s;
    }
    e.setParameter(Glaciate::kTimeEnvMode, 0.0f);  // the Time slot follows its curve
    e.setTransportPlaying(true);
    e.setParameter(Glaciate::kFreeze, 1.0f);
}

// Allocations of a lone filter bank moving its cutoffs, as the engine moves them.
long filterBankGlideAllocations() {
    auto bank = std::make_unique<CutoffFilterBank>();
    bank->setSampleRate(44100.0f);
    std::vector<float> l(441, 0.1f), r(441, 0.1f);
    StereoBuffers b{l.data(), r.data()};
    // Made only after the bank and its buffers exist, so their own set-up stays out of the count
    // and just the two cutoff moves and the process call are measured.
    qor_test::CountAllocations counter;
    bank->setHighpassCutoff(0.0f);
    bank->setLowpassCutoff(15000.0f);
    bank->process(b, b, nullptr, 441);
    return counter.count();
}

TEST_F(EngineTest, ProcessAllocatesNothingOverTenSeconds) {
    // The bank is measured alone first, so that an allocation in it is reported under its own
    // message and not only as part of the engine's total.
    EXPECT_EQ(filterBankGlideAllocations(), 0) << "the cutoff filter bank allocates while its cutoffs glide";
    configureBusy(*engine);
    const auto in = glaciate_test::noise(44100, 5);
    std::vector<float> out(in.size()), outR(in.size());
    long counted = 0;
    // Ten passes over the same second of noise, each in 100 blocks of 441 frames, so 1000 process
    // calls are counted.
    for (int second = 0; second < 10; ++second) {
        for (size_t pos = 0; pos < in.size(); pos += 441) {
            // True only at position 0, so once per pass: type 2 in even seconds and type 1 in odd
            // ones, with the flag set in seconds 0, 3, 6 and 9. Type 3 below goes out every 20
            // blocks, five times a pass.
            if (pos % 44100 == 0) engine->postEvent(second % 2 ? 1 : 2, second % 3 == 0);
            if (pos % 8820 == 0) engine->postEvent(3, false);
            StereoBuffers src{const_cast<float*>(&in[pos]), const_cast<float*>(&in[pos])};
            StereoBuffers dst{&out[pos], &outR[pos]};
            // Scoped to the block and made after the posts, so that only the process call counts.
            qor_test::CountAllocations counter;
            engine->process(src, dst, 441);
            counted += counter.count();
        }
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(counted, 0);
}

TEST_F(EngineTest, PostingFromAnotherThreadWhileProcessing) {
    configureBusy(*engine);
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        uint32_t seed = 77;
        while (!stop.load()) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits of the generator are used because its low bits repeat after short
            // periods. The type comes out as 1 to 3, and a refused post is left out of the tally.
            if (engine->postEvent(1 + int((seed >> 16) % 3), (seed >> 20) & 1)) posted.fetch_add(1);
            std::this_thread::yield();
        }
    });
    const auto in = glaciate_test::noise(4410, 6);
    std::vector<float> out(in.size()), outR(in.size());
    for (int block = 0; block < 100; ++block) {
        StereoBuffers src{const_cast<float*>(in.data()), const_cast<float*>(in.data())};
        StereoBuffers dst{out.data(), outR.data()};
        engine->process(src, dst, int(in.size()));
    }
    // The poster captures locals of this test by reference, so it must be stopped and joined
    // before they go away; the join also makes the tally final.
    stop = true;
    poster.join();
    EXPECT_GT(posted.load(), 0);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(EngineTest, TwoEnginesOnTwoThreads) {
    auto second = makeEngine();
    // Captures nothing and makes its own input and output buffers, so the two threads have only
    // what the engines themselves might share. It returns void, which ASSERT_TRUE needs of the
    // function it is used in.
    auto work = [](Glaciate::libFXGlaciate* e) {
        configureBusy(*e);
        const auto in = glaciate_test::noise(44100, 12);
        std::vector<float> out(in.size()), outR(in.size());
        StereoBuffers src{const_cast<float*>(in.data()), const_cast<float*>(in.data())};
        StereoBuffers dst{out.data(), outR.data()};
        e->process(src, dst, int(in.size()));
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    };
    std::thread a(work, engine.get()), b(work, second.get());
    a.join();
    b.join();
}

}  // namespace
