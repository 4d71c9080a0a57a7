// The saw chord through the effect at the module demo's setting, and through
// a heavier setting at other rates: each output held to the bit by a digest of
// every sample, so faster filters have to give exactly the same result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/sweepline/SweeplineResources.h"
#include "tests/effects/sweepline/sweepline_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_digest.h"
#include "wav_file.h"

namespace sweepline_test {
namespace {

using Settings = std::vector<std::pair<int32_t, float>>;

// Both slopes steep, both resonances, both EQ bands shaping, the LFOs on the
// cutoffs and a band, the dry copy mixed in and the wet part panned.
const Settings kHeavier = {{kLPSlope, 1.0f},       {kHPSlope, 1.0f},     {kLPCutoff, 1500.0f}, {kHPCutoff, 120.0f},
                           {kLPResonance, 0.7f},   {kHPRes, 0.5f},       {kEQ1Gain, 6.0f},     {kEQ2Gain, -5.0f},
                           {kLFO1ToLPCut, 0.5f},   {kLFO2ToHPCut, 0.3f}, {kEnv1ToLPRes, 0.4f}, {kLFO1ToEQ1Freq, 0.4f},
                           {kEnv2ToEQ2Gain, 0.6f}, {kMix, 0.6f},         {kPan, 0.3f}};

class SweeplineDemo : public qor_test::HomeTest {};

TEST_F(SweeplineDemo, TheSawChordKeepsItsDigestAtTheDemoAndAHeavierSetting) {
    const ModuleKit::DemoSetting& demo = kModule.demo;
    ASSERT_EQ(demo.signal, ModuleKit::DemoSignal::kSawChord);
    struct Case {
        const char* name;
        double rate;
        bool demoMoves;
        const Settings* settings;
        uint64_t input, output;  // the input's digest tells a changed generator from a changed effect
    };
    const Case cases[] = {
        {"demo", demo.rate, true, nullptr, 0x43177586e4d89acfull, 0xc9ab3ab337d63d58ull},
        {"demo at 96 kHz", 96000.0, true, nullptr, 0xe6305014294456d6ull, 0x8e7ca8e4d9ebbbc6ull},
        {"heavier at 44.1 kHz", 44100.0, false, &kHeavier, 0xe5c7a5dc18b9bbd9ull, 0xc1e71405c24cb24eull},
        {"heavier at 48 kHz", 48000.0, false, &kHeavier, 0x43177586e4d89acfull, 0xb7c7355d692f6570ull},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect(float(c.rate));
        if (c.demoMoves)
            for (const ModuleKit::DemoMove& move : demo.moves) {
                ASSERT_EQ(move.seconds, 0.0) << move.id;
                Halyard::ParameterProperty* p = fx->getPropertyManager()->findParameterByName(move.id);
                ASSERT_NE(p, nullptr) << move.id;
                p->setValue(move.value);
            }
        if (c.settings)
            for (auto [row, value] : *c.settings) set(*fx, row, value);
        fx->reset();
        const size_t frames = size_t(demo.seconds * c.rate);
        vst2host::Audio in = vst2host::makePad(0.5f, c.rate, frames, 2, true);
        ASSERT_EQ(in.channels.size(), 2u);
        std::vector<float> outL(frames), outR(frames);
        Halyard::TransportInfo time = transport(true);
        for (size_t at = 0; at < frames; at += 512) {
            const int n = int(std::min<size_t>(512, frames - at));
            time.samplePosition = double(at);
            time.musicalPosition = double(at) / c.rate * 2.0;
            StereoBuffers i{in.channels[0].data() + at, in.channels[1].data() + at};
            StereoBuffers o{outL.data() + at, outR.data() + at};
            fx->process(i, o, &time, n);
        }
        EXPECT_EQ(qor_test::sampleDigest({&in.channels[0], &in.channels[1]}), c.input) << c.name;
        EXPECT_EQ(qor_test::sampleDigest({&outL, &outR}), c.output) << c.name;
        EXPECT_NE(outL, in.channels[0]) << c.name;
    }
}

}  // namespace
}  // namespace sweepline_test
