// The short-time FFT engine: its delay and level, block and in-place
// independence, reset, the window gains, the snapshots and the callback.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "effects/shared/libFXFFTEffect.h"
#include "tests/support/allocation_counter.h"

namespace {

using libFX::FFTFrame;
using libFX::libFXFFTEffect;

// The same seed gives the same samples within a build, so two engines can be fed identical input
// by calling this once or twice. Values lie from -0.5 up to 0.5.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) v = d(g);
    return x;
}

// Runs both channels (the right one inverted) through the engine in blocks.
struct Stream {
    std::vector<float> left, right;
};
// Returns the processed channels, each as long as the input. The last block is shorter when the
// length is not a multiple of block: 768 samples in blocks of 512 run as 512 and 256. The block
// has to be positive or the loop would not advance. Inverting the right channel makes swapped or
// mixed channels visible.
Stream run(libFXFFTEffect& fx, const std::vector<float>& in, int block, bool inPlace) {
    Stream s{in, in};
    for (float& v : s.right) v = -v;
    // Kept apart from the output so that the separate-buffer case reads input the engine has not
    // overwritten. The in-place case reads from s itself.
    const std::vector<float> srcL = s.left, srcR = s.right;
    for (size_t at = 0; at < in.size(); at += size_t(block)) {
        const int n = int(std::min(in.size() - at, size_t(block)));
        StereoBuffers out{s.left.data() + at, s.right.data() + at};
        if (inPlace) {
            fx.process(out, out, n);
        } else {
            // StereoBuffers holds plain float pointers for input and output alike, so the const
            // has to be cast away for the source.
            StereoBuffers src{const_cast<float*>(srcL.data()) + at, const_cast<float*>(srcR.data()) + at};
            fx.process(src, out, n);
        }
    }
    return s;
}

TEST(FFTEffect, OutputIsTheInputDelayedByTheSizeAtUnityLevel) {
    struct Case {
        int size, overlap;
        double tolerance;
    };
    // The tolerance is relative because the overlapped windows do not add up perfectly flat. The
    // squares of four symmetric Hann windows average 1.5 * (n - 1) / n, which falls short of 1.5
    // by about 0.8 % at 128 and 0.1 % at 1024.
    for (const Case& c : {Case{128, 4, 0.01}, Case{1024, 4, 0.001}, Case{4096, 4, 0.001}}) {
        libFXFFTEffect fx(c.size, c.overlap, 512);
        fx.setWindowType(libFXFFTEffect::kHann);
        const std::vector<float> in = noise(size_t(6 * c.size), 3);
        const Stream out = run(fx, in, 512, false);
        // Silence: the first hop exactly, the rest within the transforms' rounding.
        for (int i = 0; i < c.size; ++i)
            ASSERT_LE(std::fabs(out.left[size_t(i)]), i < c.size / c.overlap ? 0.0f : 1e-6f) << c.size << " at " << i;
        for (size_t i = size_t(c.size); i < in.size(); ++i) {
            const float want = in[i - size_t(c.size)];
            ASSERT_NEAR(out.left[i], want, c.tolerance * std::fabs(want) + 1e-6) << c.size << " at " << i;
            ASSERT_NEAR(out.right[i], -want, c.tolerance * std::fabs(want) + 1e-6) << c.size << " at " << i;
        }
    }
}

TEST(FFTEffect, BlockSizesAndInPlaceGiveTheSameBits) {
    const std::vector<float> in = noise(30000, 5);
    libFXFFTEffect reference(1024, 4, 512);
    reference.setWindowType(libFXFFTEffect::kHann);
    const Stream want = run(reference, in, 256, false);
    // Frames have to follow the sample count and not the block edges, or these runs would differ.
    // A block of 5120 is also ten times the 512 given to the constructor, and 30000 is not a
    // multiple of it, so a short last block is covered.
    for (int block : {1, 256, 5120})
        for (bool inPlace : {false, true}) {
            libFXFFTEffect fx(1024, 4, 512);
            fx.setWindowType(libFXFFTEffect::kHann);
            const Stream got = run(fx, in, block, inPlace);
            EXPECT_EQ(got.left, want.left) << block << " in place " << inPlace;
            EXPECT_EQ(got.right, want.right) << block << " in place " << inPlace;
        }
}

TEST(FFTEffect, ResetMidStreamGivesSilenceThenTheDelayedInput) {
    libFXFFTEffect fx(1024, 4, 512);
    fx.setWindowType(libFXFFTEffect::kHann);
    // 3000 samples are 11 hops of 256 and 184 more, so the reset falls inside a hop. It has to
    // clear the position within the hop as well as the stored audio, or the delay measured below
    // would be off.
    run(fx, noise(3000, 7), 300, false);
    fx.reset();
    const std::vector<float> in = noise(5000, 8);
    const Stream out = run(fx, in, 333, false);
    for (int i = 0; i < 1024; ++i) ASSERT_LE(std::fabs(out.left[size_t(i)]), i < 256 ? 0.0f : 1e-6f) << i;
    for (size_t i = 1024; i < in.size(); ++i)
        ASSERT_NEAR(out.left[i], in[i - 1024], 0.001 * std::fabs(in[i - 1024]) + 1e-6) << i;
}

TEST(FFTEffect, OverlapOneCompletesItsFirstFrameAfterTheSize) {
    constexpr int n = 256;
    libFXFFTEffect fx(n, 1, 64);
    fx.setWindowType(libFXFFTEffect::kHann);
    EXPECT_EQ(fx.getHop(), n);
    const std::vector<float> in = noise(3 * n, 9);
    const Stream out = run(fx, in, 64, false);
    const float gain = fx.getGainFactor();
    for (int i = 0; i < n; ++i) ASSERT_EQ(out.left[size_t(i)], 0.0f) << i;
    // Frames do not overlap: each sample comes back windowed twice.
    for (int i = 0; i < 2 * n; ++i) {
        // The symmetric Hann window, with n - 1 in the divisor so that it reaches 0 at both ends.
        // It counts twice, once before the forward transform and once after the inverse. With a
        // hop equal to the size, no neighbouring frame fills in the dips.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i % n) / (n - 1));
        ASSERT_NEAR(out.left[size_t(n + i)], in[size_t(i)] * w * w * gain, 2e-6) << i;
    }
}

TEST(FFTEffect, WindowGainsAndTheRectangularWindow) {
    // Expected gain factors as float bit patterns, indexed by window type, so that a change in the
    // last bit is noticed. The rectangular window has no entry: its factor of 0.25 is checked
    // separately.
    const uint32_t bits[] = {0x3F00064B, 0x3F2115DE, 0x3F2AC106, 0x3F2AC001, 0x3F50A29C, 0x3F69E91F};
    libFXFFTEffect fx(512, 4, 512);
    // A window change takes effect at the next block, so one sample is enough to bring it in. The
    // 13 one-sample blocks sent through fx stay below its hop of 128, so no frame runs.
    float one[1] = {0.0f};
    StereoBuffers b{one, one};
    EXPECT_EQ(std::bit_cast<uint32_t>(fx.getGainFactor()), bits[libFXFFTEffect::kBlackmanHarris])
        << "built with type 5";
    for (int type = 0; type < 6; ++type) {
        fx.setWindowType(type);
        fx.process(b, b, 1);
        EXPECT_EQ(std::bit_cast<uint32_t>(fx.getGainFactor()), bits[type]) << type;
        // The rectangle after any other type carries its own factor.
        fx.setWindowType(libFXFFTEffect::kRectangular);
        fx.process(b, b, 1);
        EXPECT_EQ(fx.getGainFactor(), 0.25f) << "after " << type;
    }
    // An unknown type number falls back to Hann instead of being ignored: the rectangle was in use
    // just before, and its 0.25 would fail here.
    fx.setWindowType(9);
    fx.process(b, b, 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(fx.getGainFactor()), bits[libFXFFTEffect::kHann]);

    // Four overlapped rectangles, scaled by 0.25: the input comes back as it was.
    libFXFFTEffect rect(512, 4, 512);
    rect.setWindowType(libFXFFTEffect::kRectangular);
    const std::vector<float> in = noise(4000, 11);
    const Stream out = run(rect, in, 100, false);
    // With a rectangular window the four overlapped frames add up to 4 * 0.25 = 1 at each sample,
    // so there is no ripple to allow for and a fixed rounding tolerance is enough.
    for (size_t i = 512; i < in.size(); ++i) ASSERT_NEAR(out.left[i], in[i - 512], 1e-6) << i;
}

// Doubles every bin and counts the frames.
struct Doubler {
    int calls = 0;
    int size = 0;
    // Static because the engine takes a plain function and a user pointer, which carries the
    // Doubler back in. A channel's spectrum is fftSize / 2 + 1 bins of two floats, so 512 gives
    // 257 bins in 514 floats. Writing into the frame is what changes the output.
    static void callback(FFTFrame* frame, void* user) {
        auto* self = static_cast<Doubler*>(user);
        ++self->calls;
        self->size = frame->fftSize;
        EXPECT_EQ(frame->channelCount, 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frame->fftSize + 2; ++i) frame->spectra[c][i] *= 2.0f;
    }
};

TEST(FFTEffect, CallbackOncePerHopAndSnapshotsBeforeAndAfterIt) {
    constexpr int n = 512;
    libFXFFTEffect fx(n, 8, 512);
    fx.setWindowType(libFXFFTEffect::kHann);
    Doubler d;
    fx.setFrameCallback(&Doubler::callback, &d);
    const std::vector<float> in = noise(4096, 13);
    run(fx, in, 100, false);
    // The hop is 512 / 8 = 64, so 4096 samples give 64 frames. Had the engine waited for a full
    // 512 samples first, the count would be 57.
    EXPECT_EQ(d.calls, 4096 / 64) << "the first frame completes after one hop";
    EXPECT_EQ(d.size, n);

    std::vector<float> a0(2 * n, 7.0f), a1(2 * n, 7.0f), p0(2 * n, 7.0f), p1(2 * n, 7.0f);
    float* analysis[2] = {a0.data(), a1.data()};
    float* processed[2] = {p0.data(), p1.data()};
    ASSERT_TRUE(fx.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, analysis, 2, 0, true));
    ASSERT_TRUE(fx.getSpectrum(libFXFFTEffect::kProcessedSnapshot, processed, 2, 0, true));
    for (int i = 0; i < n + 2; ++i) {
        // Exact equality is right here: doubling a float changes only its exponent, and the
        // inverted input only flips signs, so neither adds rounding.
        ASSERT_EQ(p0[size_t(i)], 2.0f * a0[size_t(i)]) << i;
        ASSERT_EQ(p1[size_t(i)], 2.0f * a1[size_t(i)]) << i;
        ASSERT_EQ(a1[size_t(i)], -a0[size_t(i)]) << "the right channel is the inverted left " << i;
    }
    // Channel numbers are held within 0..1; other snapshots copy nothing.
    std::vector<float> held(2 * n, 7.0f);
    float* one[1] = {held.data()};
    // Channel 5 is brought down to 1, so the result has to match the right channel read earlier.
    ASSERT_TRUE(fx.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, one, 1, 5, true));
    EXPECT_EQ(held, a1);
    std::vector<float> untouched(2 * n, 7.0f);
    one[0] = untouched.data();
    EXPECT_FALSE(fx.getSpectrum(2, one, 1, 0, true));
    // Asking for zero channels is refused as well and writes nothing.
    EXPECT_FALSE(fx.getSpectrum(libFXFFTEffect::kProcessedSnapshot, one, 0, 0, true));
    EXPECT_EQ(untouched, std::vector<float>(2 * n, 7.0f));
}

TEST(FFTEffect, WithoutSnapshotsTheSameOutputAndProcessedSpectra) {
    constexpr int n = 512;
    libFXFFTEffect kept(n, 4, 512, libFXFFTEffect::kHann);
    // The last argument turns the snapshots off. The engine then has to produce the processed
    // spectrum in some other way, and the loop below demands it be identical.
    libFXFFTEffect bare(n, 4, 512, libFXFFTEffect::kHann, false);
    Doubler d, e;
    kept.setFrameCallback(&Doubler::callback, &d);
    bare.setFrameCallback(&Doubler::callback, &e);
    // The two buffers start with different values, so comparing them whole also shows that the
    // call fills the full 2 * n floats, even before the first frame.
    std::vector<float> want(2 * n, 7.0f), got(2 * n, 5.0f);
    float* wanted[1] = {want.data()};
    float* given[1] = {got.data()};
    // Before any frame, between frames (a hop and a half in) and after a reset.
    for (int blocks : {0, 3, 7}) {
        const std::vector<float> in = noise(size_t(blocks) * 100, unsigned(23 + blocks));
        EXPECT_EQ(run(bare, in, 100, false).left, run(kept, in, 100, false).left) << blocks;
        for (int channel : {0, 1}) {
            ASSERT_TRUE(kept.getSpectrum(libFXFFTEffect::kProcessedSnapshot, wanted, 1, channel, true));
            ASSERT_TRUE(bare.getSpectrum(libFXFFTEffect::kProcessedSnapshot, given, 1, channel, true));
            EXPECT_EQ(got, want) << blocks << " channel " << channel;
        }
        if (blocks == 3) {
            kept.reset();
            bare.reset();
        }
    }
    EXPECT_EQ(e.calls, d.calls);
    // Guards the comparison above, which would also hold if neither callback had ever run.
    EXPECT_GT(e.calls, 0);
    std::vector<float> untouched(2 * n, 3.0f);
    given[0] = untouched.data();
    EXPECT_FALSE(bare.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, given, 1, 0, true));
    EXPECT_EQ(untouched, std::vector<float>(2 * n, 3.0f));
}

TEST(FFTEffect, LockHeldElsewhereNeitherStallsProcessNorTheReader) {
    constexpr int n = 256;
    libFXFFTEffect fx(n, 4, 256);
    const std::vector<float> in = noise(2048, 17);
    run(fx, in, 256, false);
    std::vector<float> before(2 * n, 0.0f);
    float* dest[1] = {before.data()};
    ASSERT_TRUE(fx.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, dest, 1, 0, true));

    // A handshake between the two threads: held tells this one that the lock is taken, and release
    // lets the holder go. Without the first, the checks could run before the lock was entered.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        fx.lock().enter();
        held = true;
        while (!release) std::this_thread::yield();
        fx.lock().leave();
    });
    while (!held) std::this_thread::yield();
    std::vector<float> untouched(2 * n, 3.0f);
    dest[0] = untouched.data();
    // With false as the last argument the call gives up at once when the lock is taken. EXPECT is
    // used while the thread runs because a failing ASSERT would return from the test, and
    // destroying a joinable std::thread ends the program.
    EXPECT_FALSE(fx.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, dest, 1, 0, false));
    EXPECT_EQ(untouched, std::vector<float>(2 * n, 3.0f));
    // Blocks still run; the snapshots wait for the lock.
    run(fx, noise(1024, 19), 256, false);
    release = true;
    // Joining makes sure the lock has been left before the next read, which does not wait for it.
    holder.join();
    std::vector<float> after(2 * n, 0.0f);
    dest[0] = after.data();
    ASSERT_TRUE(fx.getSpectrum(libFXFFTEffect::kAnalysisSnapshot, dest, 1, 0, false));
    // The 1024 samples sent meanwhile make 16 hops of 64, so frames did run. Their spectra were
    // dropped instead of holding up the audio.
    EXPECT_EQ(after, before) << "no snapshot was taken while the lock was held";
}

TEST(FFTEffect, WindowTypeAppliesAtTheNextBlock) {
    libFXFFTEffect fx(256, 4, 256);
    std::thread gui([&] { fx.setWindowType(libFXFFTEffect::kHann); });
    gui.join();
    // The getter reports the type asked for straight away, while the gain factor belongs to the
    // window still in use. The two agree again only after a block.
    EXPECT_EQ(fx.getWindowType(), libFXFFTEffect::kHann);
    EXPECT_EQ(std::bit_cast<uint32_t>(fx.getGainFactor()), 0x3F69E91Fu) << "still the window in use";
    float x[4] = {};
    StereoBuffers b{x, x};
    // Four samples are far less than the hop of 64, so the change comes with the block and does
    // not wait for a frame.
    fx.process(b, b, 4);
    EXPECT_EQ(std::bit_cast<uint32_t>(fx.getGainFactor()), 0x3F2AC106u);
}

// An engine made with a window uses it from its first block, and engines of
// one size each hold their window whatever the others change to.
TEST(FFTEffect, WindowGivenAtConstructionIsInUseAtOnce) {
    libFXFFTEffect made(256, 4, 256, libFXFFTEffect::kHann), set(256, 4, 256), other(256, 4, 256);
    EXPECT_EQ(made.getWindowType(), libFXFFTEffect::kHann);
    EXPECT_EQ(std::bit_cast<uint32_t>(made.getGainFactor()), 0x3F2AC106u);
    set.setWindowType(libFXFFTEffect::kHann);
    other.setWindowType(libFXFFTEffect::kHann);
    const std::vector<float> in = noise(2048, 23);
    // Running and changing a third engine of the same size first would spoil the other two if
    // window tables were shared between engines.
    run(other, in, 256, false);
    other.setWindowType(libFXFFTEffect::kBlackman);
    run(other, in, 256, false);
    const Stream a = run(made, in, 256, false), b = run(set, in, 256, false);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Rules out that the two outputs agree only because both are silent.
    EXPECT_NE(a.left, std::vector<float>(in.size(), 0.0f));
}

// Reset before any block, after blocks and twice over starts from silence alike.
TEST(FFTEffect, ResetBeforeAndAfterBlocksStartsFromSilence) {
    const std::vector<float> in = noise(3000, 29);
    libFXFFTEffect fresh(256, 4, 256), used(256, 4, 256);
    fresh.reset();
    // 1000 samples are 15 hops of 64 and 40 more, so the used engine has both audio and a
    // part-filled hop to clear. The second reset must do no harm.
    run(used, noise(1000, 31), 128, false);
    used.reset();
    used.reset();
    const Stream a = run(fresh, in, 256, false), b = run(used, in, 256, false);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// Rewound before its first frame an engine runs as a fresh one; after a frame,
// or with a window waiting, it refuses.
TEST(FFTEffect, RewoundBeforeItsFirstFrameItRunsAsAFreshOne) {
    const std::vector<float> in = noise(5000, 37);
    libFXFFTEffect fresh(1024, 4, 512, libFXFFTEffect::kHann), rewound(1024, 4, 512, libFXFFTEffect::kHann);
    // 250 samples stay just below the hop of 256, so input has been stored but no frame has run,
    // which is the condition for rewinding.
    run(rewound, noise(250, 41), 64, false);
    ASSERT_TRUE(rewound.rewindUnframed());
    const Stream a = run(fresh, in, 256, false), b = run(rewound, in, 256, false);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_FALSE(rewound.rewindUnframed()) << "frames have run";
    libFXFFTEffect waiting(1024, 4, 512);
    waiting.setWindowType(libFXFFTEffect::kHann);
    // No sample has been processed here, so the waiting window alone has to be the ground for
    // refusal.
    EXPECT_FALSE(waiting.rewindUnframed());
}

TEST(FFTEffect, ImpossibleSizesAreRefused) {
    struct Case {
        int size, overlap, block;
    };
    // In turn: a negative size, zero, a size that is no power of two, no overlap, an overlap that
    // does not divide the size, one larger than the size, which would make the hop 0, and a size
    // beyond the upper limit. The caller sees the failure as std::bad_alloc.
    for (const Case& c : {Case{-512, 4, 512}, Case{0, 4, 512}, Case{1000, 4, 512}, Case{512, 0, 512}, Case{512, 3, 512},
                          Case{512, 1024, 512}, Case{1 << 21, 4, 512}}) {
        EXPECT_THROW(libFXFFTEffect(c.size, c.overlap, c.block), std::bad_alloc) << c.size << " " << c.overlap;
    }
    // A block size of 0 still builds: process takes any count.
    libFXFFTEffect fx(64, 4, 0);
    EXPECT_EQ(fx.getHop(), 16);
}

TEST(FFTEffect, ProcessAllocatesNothing) {
    libFXFFTEffect fx(2048, 8, 512);
    Doubler d;
    fx.setFrameCallback(&Doubler::callback, &d);
    std::vector<float> l(4096, 0.1f), r(4096, -0.1f);
    StereoBuffers b{l.data(), r.data()};
    // Counting starts only after the engine and the buffers exist, so their own allocations are
    // left out and only process() and reset() are measured.
    qor_test::CountAllocations count;
    for (int i = 0; i < 8; ++i) fx.process(b, b, 4096);
    fx.reset();
    fx.process(b, b, 4096);
    EXPECT_EQ(count.count(), 0);
    // Shows that frames really ran while counting: nine blocks of 4096 at a hop of 256 make 144
    // calls.
    EXPECT_GT(d.calls, 100);
}

}  // namespace
