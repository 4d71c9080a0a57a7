// What the effect does to audio: its delay, the band transposition and split,
// the EQ, the solo, the rates and a block that allocates nothing.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "blurwarp_fixture.h"
#include "tests/support/allocation_counter.h"

namespace blurwarp_test {
namespace {

using namespace Blurwarp;

TEST_F(BlurwarpTest, MixZeroGivesTheInputDelayedByTheLatencyBitForBit) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.0f);
    fx->reset();
    const std::vector<float> in = noise(20000, 3);
    const std::vector<float> out = run(*fx, in, 512);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (size_t i = 4096; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 4096]) << i;
}

TEST_F(BlurwarpTest, DefaultsGiveTheInputBackAfterTheLatency) {
    auto fx = makeEffect();
    const std::vector<float> in = tone(1000, 44100, 30000);
    const std::vector<float> out = run(*fx, in, 512);
    // Close to unity, with the resynthesis' own character.
    EXPECT_NEAR(levelDb(out, 12000, 16384, 1000, 44100), levelDb(in, 12000, 16384, 1000, 44100), 1.0);
    // A frame spreads what it resynthesises over its whole length, so only up to one FFT size ahead.
    for (size_t i = 0; i < 4096 - 512; ++i) ASSERT_LT(std::fabs(out[i]), 1e-6f) << i;
}

// The tone's level through the effect, and the level of others, at a rate.
struct Probe {
    double rate;
    double in;
    std::vector<float> out;
    double at(double hz) const { return levelDb(out, out.size() / 2, 16384, hz, rate); }
};

Probe probe(CFXBlurwarp& fx, double rate, double hz) {
    const size_t n = size_t(rate * 1.2);
    Probe p{rate, 0.0, {}};
    const std::vector<float> in = tone(hz, rate, n);
    p.in = levelDb(in, n / 2, 16384, hz, rate);
    std::vector<float> l = in, r = in;
    for (size_t at = 0; at < n; at += 480) {
        const int frames = int(std::min(n - at, size_t(480)));
        StereoBuffers b{l.data() + at, r.data() + at};
        fx.process(b, b, nullptr, frames);
    }
    p.out = std::move(l);
    return p;
}

TEST_F(BlurwarpTest, BandsMoveByTheirIntervalAndDivideAtTheSetSplit) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto fx = makeEffect(rate, 480);
        set(*fx, kLowerTranspose, 12);
        const Probe whole = probe(*fx, rate, 1000);
        // The peak is at 2 kHz; the bins it gathers from lose a few dB.
        EXPECT_GT(whole.at(2000), whole.in - 8.0) << rate;
        EXPECT_LT(whole.at(1000), whole.at(2000) - 60.0) << rate;
        for (double hz : {1500.0, 2500.0, 3000.0, 4000.0})
            EXPECT_LT(whole.at(hz), whole.at(2000) - 20.0) << rate << " " << hz;

        set(*fx, kSplitFrequency, 1000);
        set(*fx, kSplitMode, 1);
        fx->reset();
        const Probe low = probe(*fx, rate, 300);
        EXPECT_GT(low.at(600), low.at(300) + 40.0) << rate;
        fx->reset();
        const Probe high = probe(*fx, rate, 1500);
        EXPECT_GT(high.at(1500), high.at(3000) + 40.0) << rate << ": above the split it stays";
        EXPECT_GT(high.at(1500), high.in - 3.0) << rate;
    }
}

TEST_F(BlurwarpTest, SoloOfTheLowerBandSilencesTheUpperAtAnyMix) {
    for (float mix : {0.0f, 0.5f, 1.0f}) {
        auto fx = makeEffect();
        set(*fx, kSplitFrequency, 1000);
        set(*fx, kLowerSolo, 1);
        set(*fx, kMix, mix);
        const Probe p = probe(*fx, 44100, 3000);
        EXPECT_LT(p.at(3000), p.in - 60.0) << mix;
    }
}

TEST_F(BlurwarpTest, EqBandLiftsNoiseMostAtItsFrequency) {
    for (float rate : {48000.0f, 96000.0f}) {
        auto fx = makeEffect(rate, 480);
        set(*fx, kEQ1Frequency, 1000);
        set(*fx, kEQ1Gain, 12);
        set(*fx, kMix, 1);
        auto flat = makeEffect(rate, 480);
        const size_t n = size_t(rate) * 3;
        const std::vector<float> in = noise(n, 5);
        const std::vector<float> lifted = run(*fx, in, 480), plain = run(*flat, in, 480);
        // Average the level over a few windows: the lift is the difference.
        auto lift = [&](double hz) {
            double sum = 0;
            for (int w = 0; w < 8; ++w) {
                const size_t at = n / 3 + size_t(w) * 8192;
                sum += levelDb(lifted, at, 8192, hz, rate) - levelDb(plain, at, 8192, hz, rate);
            }
            return sum / 8;
        };
        const double at1k = lift(1000);
        EXPECT_NEAR(at1k, 12.0, 2.0) << rate;
        for (double hz : {150.0, 300.0, 3000.0, 8000.0}) EXPECT_LT(lift(hz), at1k - 3.0) << rate << " " << hz;
    }
}

TEST_F(BlurwarpTest, LowRatesAndLongBlocksStayInsideTheBuffers) {
    auto fx = makeEffect(22050.0f, 4096);
    ASSERT_GE(fx->engine()->bufferFrames(), fx->engine()->converter().maxOutputFrames);
    const std::vector<float> out = run(*fx, noise(22050 * 2, 7), 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    // Sizes and overlaps changed between blocks.
    auto other = makeEffect(96000.0f, 1000);
    std::vector<float> l = noise(96000, 9), r = l;
    for (size_t at = 0, i = 0; at + 1000 <= l.size(); at += 1000, ++i) {
        if (i % 7 == 3) set(*other, kFFTSize, float(i % 6));
        if (i % 11 == 5) set(*other, kFFTOversample, float(i % 4));
        StereoBuffers b{l.data() + at, r.data() + at};
        other->process(b, b, nullptr, 1000);
    }
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return std::isfinite(v); }));
}

// A host may bring more frames than it announced: the effect runs them in
// pieces, the same stream as blocks of the announced length.
TEST_F(BlurwarpTest, BlocksLongerThanAnnouncedRunAsTheAnnouncedBlocks) {
    for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
        auto longer = makeEffect(rate, 512), announced = makeEffect(rate, 512);
        set(*longer, kLowerTranspose, 7);
        set(*announced, kLowerTranspose, 7);
        const std::vector<float> in = noise(4 * 4096, 3);
        const std::vector<float> expected = run(*announced, in, 512);
        const std::vector<float> got = run(*longer, in, 4096);
        ASSERT_EQ(got.size(), expected.size());
        size_t firstOff = got.size();
        for (size_t i = 0; i < got.size() && firstOff == got.size(); ++i)
            if (got[i] != expected[i]) firstOff = i;
        EXPECT_EQ(firstOff, got.size()) << rate << ": first frame that differs";
    }
}

// Long runs of different noises on the two channels keep the bits they had
// before the wet path ran its EQs on both channels at once and placed unmoved
// bins in one pass: with the EQs cut and lifted, a transposed band, a solo and
// a half mix, over a transposition change while running and a reset.
TEST_F(BlurwarpTest, LongRunsGiveTheirEarlierBits) {
    struct Step {
        int row;
        float value;
    };
    struct Case {
        std::vector<Step> settings;
        uint64_t digest;
    } cases[] = {
        {{}, 3033326195315120825u},
        {{{kEQ1Gain, 9.0f}, {kEQ2Gain, -6.0f}, {kEQ1Frequency, 500.0f}, {kEQ2Q, 0.8f}}, 12985933416089746520u},
        {{{kSplitFrequency, 900.0f}, {kLowerTranspose, -7.0f}, {kUpperFine, 0.3f}, {kSplitMode, 1.0f}},
         16294314113293738549u},
        {{{kSplitFrequency, 3000.0f}, {kUpperSolo, 1.0f}, {kUpperVolume, 1.7f}, {kMix, 0.5f}}, 14107025618784094849u},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect(48000.0f, 512);
        for (const Step& s : c.settings) set(*fx, s.row, s.value);
        uint64_t digest = 14695981039346656037u;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<float> l = noise(24576, 5), r = noise(24576, 6);
            for (size_t at = 0; at < l.size(); at += 512) {
                if (at == 512 * 24) set(*fx, kLowerTranspose, pass == 0 ? 3.0f : 0.0f);
                StereoBuffers b{l.data() + at, r.data() + at};
                fx->process(b, b, nullptr, 512);
            }
            for (const std::vector<float>* channel : {&l, &r})
                for (const float v : *channel) digest = (digest ^ std::bit_cast<uint32_t>(v)) * 1099511628211u;
            fx->reset();
        }
        EXPECT_EQ(digest, c.digest) << c.settings.size() << " settings";
    }
}

// A new FFT size arriving on the audio thread (as a host's automation does)
// is built on another thread; the block that takes it up allocates nothing.
TEST_F(BlurwarpTest, AnFftSizeChangeOnTheAudioThreadAllocatesNothingThere) {
    auto fx = makeEffect(48000.0f, 512);
    std::vector<float> l = noise(512, 11), r = l;
    StereoBuffers b{l.data(), r.data()};
    fx->process(b, b, nullptr, 512);
    libFX::libFXBlurwarp* dsp = fx->engine();
    for (int size : {5, 0, 3}) {
        {
            qor_test::CountAllocations count;
            set(*fx, kFFTSize, float(size));
            set(*fx, kFFTOversample, float(size % 4));
            fx->process(b, b, nullptr, 512);
            EXPECT_EQ(count.count(), 0) << size;
        }
        ASSERT_TRUE(dsp->waitUntilBuilt(10000));
        qor_test::CountAllocations count;
        fx->process(b, b, nullptr, 512);
        EXPECT_EQ(count.count(), 0) << size;
        EXPECT_EQ(dsp->getFFTSize(), 128 << size);
        EXPECT_EQ(dsp->getOverlap(), 4 << (size % 4));
        EXPECT_EQ(dsp->getWetDelay(), 4096 - (128 << size));
    }
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return std::isfinite(v); }));
}

// Every DSP of the process, made on several threads at once, is served by one
// builder thread, which goes with the last of them.
TEST_F(BlurwarpTest, DspsMadeOnSeveralThreadsShareOneBuilder) {
    constexpr int kThreads = 6;
    std::vector<std::unique_ptr<libFX::libFXBlurwarp>> dsps(kThreads);
    {
        std::vector<std::thread> makers;
        for (int i = 0; i < kThreads; ++i)
            makers.emplace_back([&dsps, i] {
                dsps[size_t(i)] = std::make_unique<libFX::libFXBlurwarp>();
                dsps[size_t(i)]->setParameter(kFFTSize, float(i % 6));
                dsps[size_t(i)]->setParameter(kFFTOversample, float(i % 4));
            });
        for (std::thread& t : makers) t.join();
    }
    const libFX::libFXBlurwarp::Builder* shared = dsps[0]->builder();
    ASSERT_NE(shared, nullptr);
    std::vector<float> l = noise(512, 5), r = l;
    StereoBuffers b{l.data(), r.data()};
    for (int i = 0; i < kThreads; ++i) {
        libFX::libFXBlurwarp& dsp = *dsps[size_t(i)];
        EXPECT_EQ(dsp.builder(), shared) << i;
        ASSERT_TRUE(dsp.waitUntilBuilt(10000)) << i;
        dsp.process(b, b, 512);
        EXPECT_EQ(dsp.getFFTSize(), 128 << (i % 6)) << i;
        EXPECT_EQ(dsp.getOverlap(), 4 << (i % 4)) << i;
    }
    // The one taken out of use is freed while the others stay served.
    dsps[1].reset();
    dsps[0]->setParameter(kFFTSize, 4.0f);
    ASSERT_TRUE(dsps[0]->waitUntilBuilt(10000));
    dsps[0]->process(b, b, 512);
    ASSERT_TRUE(dsps[0]->waitUntilBuilt(10000));
    EXPECT_EQ(dsps[0]->getFFTSize(), 2048);
    dsps.clear();
    EXPECT_FALSE(libFX::libFXBlurwarp::builderRunning());
    // A new builder for a DSP made after the last went.
    libFX::libFXBlurwarp later;
    EXPECT_TRUE(libFX::libFXBlurwarp::builderRunning());
    ASSERT_NE(later.builder(), nullptr);
    later.setParameter(kFFTSize, 1.0f);
    ASSERT_TRUE(later.waitUntilBuilt(10000));
    later.process(b, b, 512);
    EXPECT_EQ(later.getFFTSize(), 256);
}

TEST_F(BlurwarpTest, ProcessAllocatesNothing) {
    auto fx = makeEffect(48000.0f, 512);
    set(*fx, kLowerTranspose, 5);
    set(*fx, kEQ2Gain, 4);
    set(*fx, kVibratoAmount, 0.5f);
    std::vector<float> l = noise(512, 11), r = l;
    StereoBuffers b{l.data(), r.data()};
    fx->process(b, b, nullptr, 512);
    qor_test::CountAllocations count;
    for (int i = 0; i < 200; ++i) fx->process(b, b, nullptr, 512);
    EXPECT_EQ(count.count(), 0);
}

}  // namespace
}  // namespace blurwarp_test
