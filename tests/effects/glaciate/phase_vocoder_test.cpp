/*
 * Drives the phase vocoder with overlapping frames of 4096 samples, one hop of 1024 apart, and
 * checks its window, its hold setting, its treatment of silence and its random sequence. Each call
 * to processFrame takes a whole frame per channel and yields one hop of output. Vocoders draw from
 * one shared random state, so tests that compare output bit for bit store a known state before the
 * frames run. The input buffers are refilled before each frame, because processFrame may change
 * them.
 */
#include "effects/glaciate/engine/PhaseVocoder.h"

#include <gtest/gtest.h>
#include <ipps.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "effects/glaciate/engine/GlaciateRandom.h"
#include "glaciate_test_util.h"

using Glaciate::PhaseVocoder;

namespace {

constexpr int kN = 4096;
// Must stay kN / 4: the vocoders are made with an overlap of 4, and the buffers here are sized by
// this constant.
constexpr int kHop = 1024;

// Feeds the signal frame by frame (a frame every hop) and returns the output stream.
std::vector<float> runFrames(PhaseVocoder& pv, const std::vector<float>& in, int frames, bool follow,
                             bool narrow = false) {
    // Needs (frames - 1) * kHop + kN input samples: 40 frames read 39 * 1024 + 4096 = 44032. Both
    // channels get the same signal, and only the left output is returned.
    std::vector<float> out(size_t(frames) * kHop), outR(out.size());
    std::vector<float> l(kN), r(kN);
    for (int f = 0; f < frames; ++f) {
        std::copy_n(&in[size_t(f) * kHop], kN, l.begin());
        std::copy_n(&in[size_t(f) * kHop], kN, r.begin());
        pv.processFrame(l.data(), r.data(), &out[size_t(f) * kHop], &outR[size_t(f) * kHop], true, narrow, follow);
    }
    return out;
}

TEST(PhaseVocoder, WindowPeaksAtTheRootOfTwoThirdsAndItsSquaresSumToOne) {
    PhaseVocoder pv(kN, 4);
    ASSERT_TRUE(pv.isReady());
    EXPECT_EQ(pv.getHop(), kHop);
    const float* w = pv.getWindow();
    EXPECT_NEAR(*std::max_element(w, w + kN), 0.816497, 1e-6);
    // Each output sample lies under four windows a hop apart. At i = 0 the Hann values are 0, 0.5,
    // 1 and 0.5, whose squares sum to 1.5; the scale's square of 2/3 brings that to 1.
    for (int i = 0; i < kHop; i += 97) {
        double s = 0.0;
        for (int q = 0; q < 4; ++q) s += double(w[i + q * kHop]) * w[i + q * kHop];
        EXPECT_NEAR(s, 1.0, 1e-5) << i;
    }
}

// Each entry is the float of the library's own cosine, for the sizes the engine
// and the tests use.
TEST(PhaseVocoder, WindowHoldsTheLibrarysHannToTheLastBit) {
    for (int n : {kN, kN / 2, 64}) {
        SCOPED_TRACE(n);
        PhaseVocoder pv(n, 4);
        ASSERT_TRUE(pv.isReady());
        const int hop = n / 4;
        // With a hop of n / 4 this is 1 / sqrt(1.5) = 0.8165. It is left unsimplified because the
        // comparison below is by bits, and another order of operations could round differently.
        const double scale = (1.0 / std::sqrt(1.5)) * 2.0 * std::sqrt(double(hop)) / std::sqrt(double(n));
        const float* w = pv.getWindow();
        for (int i = 0; i < n; ++i) {
            const float expected = static_cast<float>((0.5 - 0.5 * std::cos(2.0 * M_PI * i / n)) * scale);
            ASSERT_EQ(std::bit_cast<uint32_t>(w[i]), std::bit_cast<uint32_t>(expected)) << i;
        }
    }
}

TEST(PhaseVocoder, VocodersOfOneSizeShareTheirWindowUntilTheLastGoes) {
    auto a = std::make_unique<PhaseVocoder>(kN, 4);
    auto b = std::make_unique<PhaseVocoder>(kN, 4);
    PhaseVocoder other(kN / 2, 4);
    ASSERT_TRUE(a->isReady() && b->isReady() && other.isReady());
    EXPECT_EQ(a->sharedWindow(), b->sharedWindow());
    EXPECT_EQ(a->getWindow(), b->getWindow());
    EXPECT_NE(other.sharedWindow(), a->sharedWindow());
    // Copied, because the pointer is not to be used once the last holder is gone.
    const std::vector<float> window(a->getWindow(), a->getWindow() + kN);
    a.reset();
    b.reset();
    // Made anew once none holds it, to the same values.
    PhaseVocoder c(kN, 4);
    EXPECT_EQ(std::vector<float>(c.getWindow(), c.getWindow() + kN), window);
}

TEST(PhaseVocoder, HoldZeroFollowingTheInputGivesMinusOneAndAHalfTimesTheInput) {
    PhaseVocoder pv(kN, 4);
    pv.setHold(0.0f);
    const int frames = 40;
    const auto in = glaciate_test::sine(frames * kHop + kN, 1000.0);
    for (bool narrow : {false, true}) {
        const auto out = runFrames(pv, in, frames, true, narrow);
        // Output hop f lines up with the first hop of input frame f, so the two compare without a
        // shift. The first eight hops are skipped while the overlap fills and, in the narrow pass,
        // while what the first pass left in the same vocoder dies out.
        const int from = 8 * kHop, n = frames * kHop - from;
        EXPECT_NEAR(glaciate_test::rms(&out[from], n) / glaciate_test::rms(&in[from], n), 1.5, 0.015);
        EXPECT_LT(glaciate_test::correlation(&out[from], &in[from], n), -0.99);
    }
}

TEST(PhaseVocoder, HoldOneKeepsATonesBinsThroughSilenceAndHoldZeroLetsThemGo) {
    const int toneFrames = 12, silentFrames = 12, frames = toneFrames + silentFrames;
    auto in = glaciate_test::sine(frames * kHop + kN, 1000.0);
    std::fill(in.begin() + toneFrames * kHop + kN, in.end(), 0.0f);
    // The input falls silent at sample 12 * 1024 + 4096 = 16384, where frame 16 starts. Hop 19 is
    // the first built from silent frames alone, 16 to 19, and five hops from there reach the last,
    // 23.
    const int toneFrom = 6 * kHop, silentFrom = (toneFrames + 7) * kHop;
    const int n = 5 * kHop;  // hops whose four frames are all silent

    PhaseVocoder held(kN, 4);
    held.setHold(1.0f);
    // The factor runs against the setting: full hold gives 0.
    EXPECT_EQ(held.getHoldFactor(), 0.0f);
    const auto out = runFrames(held, in, frames, false);
    const double toneLevel = glaciate_test::rms(&out[toneFrom], n);
    const double heldLevel = glaciate_test::rms(&out[silentFrom], n);
    EXPECT_GT(toneLevel, 0.15);  // random phases add incoherently
    EXPECT_GT(heldLevel, 0.3 * toneLevel);
    // What is held must still be the tone and not just any noise, so its power at 1000 Hz is set
    // against that at 5000 Hz.
    EXPECT_GT(glaciate_test::tonePower(&out[silentFrom], n, 1000.0),
              20.0 * glaciate_test::tonePower(&out[silentFrom], n, 5000.0));

    PhaseVocoder free(kN, 4);
    free.setHold(0.0f);
    const auto gone = runFrames(free, in, frames, false);
    EXPECT_EQ(glaciate_test::rms(&gone[silentFrom], n), 0.0);
}

// What a vocoder's memory held before it was made leaves no trace: its arrays
// are zeroed or written before they are read. The memory freed just before is
// filled with values that would show.
TEST(PhaseVocoder, WhatItsMemoryHeldLeavesNoTrace) {
    const auto signal = glaciate_test::noise(kN + 6 * kHop, 3);
    auto outputAfter = [&](float fill) {
        for (int size : {60000, 63490, 70000}) {
            float* junk = ippsMalloc_32f(size);
            std::fill_n(junk, size, fill);
            ippsFree(junk);
        }
        // Every run starts from the same random state, so a difference can only come from the
        // memory.
        Glaciate::randomState().store(777u);
        PhaseVocoder pv(kN, 4);
        pv.setHold(0.4f);
        // Kept as bits because NaN never equals itself: as floats, two identical outputs holding a
        // NaN would compare as different.
        std::vector<uint32_t> bits;
        for (bool follow : {false, true})
            for (float v : runFrames(pv, signal, 3, follow)) bits.push_back(std::bit_cast<uint32_t>(v));
        return bits;
    };
    const auto clean = outputAfter(0.0f);
    EXPECT_EQ(outputAfter(std::numeric_limits<float>::quiet_NaN()), clean);
    EXPECT_EQ(outputAfter(1e30f), clean);
}

TEST(PhaseVocoder, SmallSamplesAreZeroedInTheInputFrame) {
    PhaseVocoder pv(kN, 4);
    // The limit lies between these values: 5e-12 of either sign is cleared in the caller's own
    // buffer, while 2e-11 passes unchanged.
    std::vector<float> l(kN, 5e-12f), r(kN, -5e-12f), o(kHop), o2(kHop);
    l[10] = 2e-11f;
    pv.processFrame(l.data(), r.data(), o.data(), o2.data(), true, false, true);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[5], 0.0f);
    EXPECT_EQ(l[10], 2e-11f);
}

// Silent frames met by a vocoder that has only had silence leave it as it was
// (the random sequence moves on, two draws per bin) and give silence: the
// frames after them come out as from a fresh vocoder that starts later in the
// sequence, whatever the settings.
TEST(PhaseVocoder, SilenceFromTheStartLeavesOnlyTheRandomSequenceMoved) {
    struct Case {
        float hold;
        bool lock, narrow, follow;
    };
    const Case cases[] = {{0.0f, true, false, true},
                          {0.5f, true, false, false},
                          {1.0f, true, true, false},
                          {0.3f, false, false, false},
                          {0.8f, true, true, true}};
    const auto signal = glaciate_test::noise(kN + 5 * kHop, 7);
    for (const Case& c : cases) {
        for (int silent : {1, 3}) {
            // Runs five frames of noise and gathers both channels, the right one at -0.5 times the
            // left so that the two differ.
            auto run = [&](PhaseVocoder& pv, std::vector<float>& out) {
                std::vector<float> l(kN), r(kN), o(kHop), o2(kHop);
                for (int f = 0; f < 5; ++f) {
                    std::copy_n(&signal[size_t(f) * kHop], kN, l.begin());
                    std::transform(l.begin(), l.end(), r.begin(), [](float v) { return -0.5f * v; });
                    pv.processFrame(l.data(), r.data(), o.data(), o2.data(), c.lock, c.narrow, c.follow);
                    out.insert(out.end(), o.begin(), o.end());
                    out.insert(out.end(), o2.begin(), o2.end());
                }
            };
            Glaciate::randomState().store(12345u);
            PhaseVocoder quiet(kN, 4);
            quiet.setHold(c.hold);
            // The outputs start at 1, so the zeros checked below must have been written by
            // processFrame.
            std::vector<float> l(kN), r(kN), o(kHop, 1.0f), o2(kHop, 1.0f), afterSilence;
            for (int f = 0; f < silent; ++f) {
                // Silence comes in several forms: +0, then -0 in later frames, and 4e-12 on the
                // right, small enough to be cleared. The output must be +0 exactly, as -0 has its
                // sign bit set and fails the bit test.
                std::fill(l.begin(), l.end(), f == 0 ? 0.0f : -0.0f);
                std::fill(r.begin(), r.end(), 4e-12f);
                quiet.processFrame(l.data(), r.data(), o.data(), o2.data(), c.lock, c.narrow, c.follow);
                for (int i = 0; i < kHop; ++i)
                    ASSERT_TRUE(std::bit_cast<uint32_t>(o[size_t(i)]) == 0 &&
                                std::bit_cast<uint32_t>(o2[size_t(i)]) == 0)
                        << c.hold << " " << silent << " " << i;
            }
            run(quiet, afterSilence);
            const uint32_t endState = Glaciate::randomState().load();

            uint32_t start = 12345u;
            // Moves the sequence on by kN draws for each silent frame, 12288 for three, so the
            // fresh vocoder starts where the quiet one stood after its silence.
            for (int i = 0; i < silent * kN; ++i) Glaciate::nextRandom(start);
            Glaciate::randomState().store(start);
            PhaseVocoder fresh(kN, 4);
            fresh.setHold(c.hold);
            std::vector<float> direct;
            run(fresh, direct);
            // Equal end states show that both runs also drew equally often during the signal.
            EXPECT_EQ(Glaciate::randomState().load(), endState);
            ASSERT_EQ(afterSilence.size(), direct.size());
            for (size_t i = 0; i < direct.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(afterSilence[i]), std::bit_cast<uint32_t>(direct[i]))
                    << c.hold << " " << silent << " " << i;
        }
    }
}

TEST(RandomSequence, StartsAtOneAndVocodersContinueOneSequence) {
    uint32_t s = 1;
    const int expected[] = {16838, 5758, 10113, 17515};
    for (int e : expected) EXPECT_EQ(Glaciate::nextRandom(s), e);

    Glaciate::randomState().store(99u);
    // Made after the state is stored, so any draw during construction would show in the final
    // count too.
    PhaseVocoder a(kN, 4), b(kN, 4);
    std::vector<float> l(kN, 0.1f), r(kN, 0.2f), o(kHop), o2(kHop);
    a.processFrame(l.data(), r.data(), o.data(), o2.data(), true, false, false);
    b.processFrame(l.data(), r.data(), o.data(), o2.data(), true, false, false);
    uint32_t local = 99u;
    for (int i = 0; i < 2 * kN; ++i) Glaciate::nextRandom(local);  // two draws per bin, two frames
    EXPECT_EQ(Glaciate::randomState().load(), local);
}

TEST(RandomSequence, VocodersOnTwoThreadsRunClean) {
    // Each thread has its own vocoder and buffers, so what the two can share lies inside the
    // engine, such as the window of their common size. Samples are checked only for being finite,
    // not for exact values.
    auto work = [] {
        PhaseVocoder pv(kN, 4);
        pv.setHold(0.5f);
        std::vector<float> l(kN), r(kN), o(kHop), o2(kHop);
        const auto in = glaciate_test::noise(kN, 2);
        for (int f = 0; f < 20; ++f) {
            std::copy(in.begin(), in.end(), l.begin());
            std::copy(in.begin(), in.end(), r.begin());
            pv.processFrame(l.data(), r.data(), o.data(), o2.data(), true, false, false);
            for (float v : o) ASSERT_TRUE(std::isfinite(v));
        }
    };
    std::thread t1(work), t2(work);
    // Both must be joined before the test returns, as destroying a joinable std::thread ends the
    // program.
    t1.join();
    t2.join();
}

}  // namespace
