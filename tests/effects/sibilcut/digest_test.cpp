// Noise, different on each channel, through the engine and through the effect
// at several rates, settings and block lengths, band edges moved while it runs:
// the output and the gain follower held to the bit by digests of every sample,
// so faster filters and set-up have to give exactly the same result.
#include <cstdint>
#include <functional>

#include "sibilcut_fixture.h"
#include "tests/support/sample_digest.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;

// Quiet noise with louder bursts of noise and of a tone in the band, so that
// the detector goes above the threshold and back below it.
StereoSignal bursts(size_t frames, double rate, uint32_t seed) {
    StereoSignal x = qor_test::stereoNoise(frames, 0.02f, seed);
    const StereoSignal loud = plus(qor_test::stereoNoise(frames, 0.3f, seed + 1), tone(frames, 7000, rate, 0.2f));
    for (size_t from = 1000; from < frames; from += 4000) x = plus(x, gated(loud, from, from + 1500));
    return x;
}

struct Digests {
    uint64_t out, trace;
};

// x through the engine in blocks of `block`; between blocks `between(frame)`
// may change the engine.
Digests runInBlocks(libFXSibilcut& engine, const StereoSignal& x, const StereoSignal* side, int block,
                    const std::function<void(size_t)>& between) {
    EngineRun run{StereoSignal(x.size()), std::vector<float>(x.size())};
    for (size_t done = 0; done < x.size();) {
        between(done);
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        const StereoBuffers sc =
            side ? StereoBuffers{const_cast<float*>(side->l.data()) + done, const_cast<float*>(side->r.data()) + done}
                 : in;
        StereoBuffers out{run.out.l.data() + done, run.out.r.data() + done};
        engine.processBlock(in, sc, out, n, run.trace.data() + done, nullptr);
        done += size_t(n);
    }
    return {qor_test::sampleDigest({&run.out.l, &run.out.r}), qor_test::sampleDigest({&run.trace})};
}

TEST(SibilcutDigest, EngineOutputAndFollowerKeepTheirDigests) {
    struct Case {
        const char* name;
        float rate;  // 0: the engine's own rate, never set
        int block;
        bool sidechain;
        int solo;       // 0 none, 1 detection, 2 processing
        float newRate;  // set a third of the way in; 0: none
        Digests expected;
    };
    const Case cases[] = {
        {"44.1 kHz never set", 0.0f, 512, false, 0, 0.0f, {0x280077cfd68c17e7ull, 0x2cd315898a4e1575ull}},
        {"48 kHz", 48000.0f, 512, false, 0, 0.0f, {0xa7d827c7d59eb49dull, 0xd83b66882a006ac2ull}},
        {"96 kHz, side-chain, blocks of 100",
         96000.0f,
         100,
         true,
         0,
         0.0f,
         {0xc6718f09146dd44bull, 0x5e0cf2714e69c9b2ull}},
        {"48 kHz, detection solo", 48000.0f, 512, false, 1, 0.0f, {0xad94052526c475dfull, 0xd83b66882a006ac2ull}},
        {"44.1 kHz to 48 kHz, processing solo",
         44100.0f,
         300,
         false,
         2,
         48000.0f,
         {0x15abbfc68bbb827cull, 0xd94eae9f9bc74331ull}},
    };
    const size_t frames = 30000;
    const StereoSignal x = bursts(frames, 44100.0, 21);
    const StereoSignal side = bursts(frames, 96000.0, 31);
    for (const Case& c : cases) {
        auto engine = c.rate > 0.0f ? makeEngine(c.rate, 512) : std::make_unique<libFXSibilcut>();
        if (c.rate <= 0.0f)
            for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kSibilcutParameters[i].defaultValue);
        engine->setParameter(kSidechain, c.sidechain ? 1.0f : 0.0f);
        engine->setParameter(kThreshold, 0.05f);
        engine->setParameter(kRange, kGainMinus24dB);
        engine->setParameter(kSpeed, 0.7f);
        if (c.solo == 1) engine->setParameter(kDetectionSolo, 1.0f);
        if (c.solo == 2) engine->setParameter(kProcessingSolo, 1.0f);
        engine->reset();
        // The band widens a third of the way in and moves up at two thirds, so
        // that the edges glide through many cutoffs.
        const auto between = [&](size_t at) {
            if (at >= frames / 3 && at < frames / 3 + size_t(c.block)) {
                engine->setParameter(kLowFrequency, 4500.0f);
                engine->setParameter(kHighFrequency, 11000.0f);
                engine->setParameter(kProcessWidth, 0.8f);
                if (c.newRate > 0.0f) engine->setSampleRate(c.newRate);
            }
            if (at >= 2 * frames / 3 && at < 2 * frames / 3 + size_t(c.block)) {
                engine->setParameter(kHighFrequency, 12000.0f);
                engine->setParameter(kLowFrequency, 9000.0f);
            }
        };
        const Digests d = runInBlocks(*engine, x, c.sidechain ? &side : nullptr, c.block, between);
        EXPECT_EQ(d.out, c.expected.out) << c.name << std::hex << " 0x" << d.out;
        EXPECT_EQ(d.trace, c.expected.trace) << c.name << std::hex << " 0x" << d.trace;
    }
}

class SibilcutEffectDigest : public SibilcutEffectTest {};

TEST_F(SibilcutEffectDigest, EffectOutputKeepsItsDigestAtTwoBlockSizes) {
    struct Case {
        const char* name;
        int blockSize, block;
        uint64_t expected;
    };
    const Case cases[] = {
        {"block size 512", 512, 512, 0x5190864140488188ull},
        {"block size 256, blocks of 1000", 256, 1000, 0x50a129752c992e79ull},
    };
    const size_t frames = 20000;
    const StereoSignal x = bursts(frames, 48000.0, 23);
    for (const Case& c : cases) {
        auto fx = makeEffect(48000.0f, c.blockSize);
        set(*fx, kThreshold, 0.05f);
        set(*fx, kRange, kGainMinus24dB);
        fx->reset();
        StereoSignal out(frames);
        for (size_t done = 0; done < frames;) {
            const int n = int(std::min<size_t>(size_t(c.block), frames - done));
            const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
            StereoBuffers o{out.l.data() + done, out.r.data() + done};
            fx->processSidechain(in, in, o, nullptr, n);
            done += size_t(n);
        }
        const uint64_t d = qor_test::sampleDigest({&out.l, &out.r});
        EXPECT_EQ(d, c.expected) << c.name << std::hex << " 0x" << d;
    }
}

}  // namespace
}  // namespace sibilcut_test
