// The built module in the VST2 host: a timed change of Volume inside a block
// takes effect at its frame, and the host's reset clears what a block of
// non-finite input left with both of Glaciate's paths carrying the signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/glaciate/engine/GlaciateParameterIndex.h"
#include "tests/support/test_support.h"
#include "vst2_host.h"

namespace {

class GlaciateModule : public qor_test::HomeTest {};

struct Noise {
    uint32_t seed = 12345;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
};

TEST_F(GlaciateModule, Vst2HostAppliesTimedParameterChanges) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    const VstInt32 volume = host.parameterNamed("Volume");
    ASSERT_GE(volume, 0);
    host.start(44100.0f, 4096);
    // Volume to 0 at 1 s, inside a block of 4096.
    host.timedParameters.push_back({44100, volume, 0.0f});
    const vst2host::Audio out = host.render(vst2host::makeNoise(7, 0.5f, 44100.0, 3 * 44100, 2), 4096);
    ASSERT_EQ(out.frames(), size_t(3 * 44100));
    double before = 0.0;
    for (size_t i = 0; i < 44100; ++i) before += double(out.channels[0][i]) * out.channels[0][i];
    float after = 0.0f;
    for (size_t i = 110250; i < out.frames(); ++i) after = std::max(after, std::fabs(out.channels[0][i]));
    EXPECT_GT(before / 44100.0, 1e-3);
    EXPECT_LT(after, 1e-6f);
    EXPECT_EQ(e->getParameter(e, volume), 0.0f);
    host.close();
}

// A block of non-finite input, then the host's reset (effMainsChanged off and
// on): from the next block on the output is finite again.
TEST_F(GlaciateModule, Vst2HostResetClearsWhatANonFiniteBlockLeft) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    host.start(48000.0f, 512);
    e->setParameter(e, Glaciate::kMixGrainSpect, 0.5f);  // both paths carry the signal
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Noise noise;
    // One block; true when all of its output is finite.
    auto block = [&](bool poisoned) {
        for (size_t i = 0; i < inL.size(); ++i) {
            inL[i] = poisoned ? std::nanf("") : 0.5f * noise.next();
            inR[i] = poisoned ? std::numeric_limits<float>::infinity() : 0.5f * noise.next();
        }
        host.process(in, out, 512);
        return std::all_of(outL.begin(), outL.end(), [](float v) { return std::isfinite(v); }) &&
               std::all_of(outR.begin(), outR.end(), [](float v) { return std::isfinite(v); });
    };
    for (int b = 0; b < 40; ++b) ASSERT_TRUE(block(false));
    block(true);
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effMainsChanged, 0, 1);
    int nonFinite = 0;
    for (int b = 0; b < 100; ++b) nonFinite += block(false) ? 0 : 1;
    EXPECT_EQ(nonFinite, 0);
    host.close();
}

}  // namespace
