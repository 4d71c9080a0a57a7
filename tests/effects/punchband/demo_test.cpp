// The demo's drum pattern through its factory preset "Drums Dense" (without
// the demo's output trim), at four rates: the output is held to the bit by a
// digest of every sample, so a faster detector has to give exactly the same result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/punchband/PunchbandResources.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "modules/kit/ModuleKit.h"
#include "punchband_fixture.h"
#include "tests/support/plugin_blocks.h"
#include "tests/support/sample_digest.h"
#include "wav_file.h"

namespace punchband_test {
namespace {

class PunchbandDemo : public PunchbandTest {
protected:
    Halyard::HalyardCallback callback_;
};

TEST_F(PunchbandDemo, TheDrumPatternThroughDrumsDenseKeepsItsDigestAtEveryRate) {
    const ModuleKit::DemoSetting& demo = kModule.demo;
    ASSERT_EQ(demo.signal, ModuleKit::DemoSignal::kDrums);
    ASSERT_STREQ(demo.preset, "Drums Dense");
    const ModuleKit::PresetEntry* preset = ModuleKit::findPreset(kModule, demo.preset);
    ASSERT_NE(preset, nullptr);
    struct Case {
        double rate;
        uint64_t input, output;  // the input's digest tells a changed generator from a changed shaper
    };
    const Case cases[] = {
        {44100.0, 0x24bed4250d1a7657ull, 0x55d2530219412de2ull},
        {48000.0, 0x159a7722efbf198eull, 0x544603394696f703ull},
        {96000.0, 0x3eaecaaf9327f4ccull, 0x2c4faaa8c610be9dull},
        {192000.0, 0x7c996847b88c0d8bull, 0xee91234f0110ec90ull},
    };
    for (const Case& c : cases) {
        CKeystone_HalyardPlugin plugin(&callback_);
        plugin.setSampleRate(float(c.rate));
        plugin.setBlockSize(512);
        std::string error;
        ASSERT_TRUE(ModuleKit::applyPreset(kModule, *preset, *plugin.getEffect(), &error)) << error;
        plugin.reset();
        const size_t frames = size_t(demo.seconds * c.rate);
        vst2host::Audio in = vst2host::makeDrums(120.0, 0.5f, c.rate, frames, 2);
        ASSERT_EQ(in.channels.size(), 2u);
        std::vector<float> outL(frames), outR(frames);
        for (size_t at = 0; at < frames; at += 512) {
            const int n = int(std::min<size_t>(512, frames - at));
            qor_test::runPluginBlock(plugin, in.channels[0].data() + at, in.channels[1].data() + at, outL.data() + at,
                                     outR.data() + at, n);
        }
        EXPECT_EQ(qor_test::sampleDigest({&in.channels[0], &in.channels[1]}), c.input) << c.rate;
        EXPECT_EQ(qor_test::sampleDigest({&outL, &outR}), c.output) << c.rate;
        // Shaped, not passed: the digest is of the detector's work.
        EXPECT_NE(outL, in.channels[0]) << c.rate;
    }
}

}  // namespace
}  // namespace punchband_test
