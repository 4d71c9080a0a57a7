// The built module in the VST2 host: the delay it reports at 44.1 kHz, and a
// 22.05 kHz host, below the internal rate, with the FFT size and overlap
// changed while blocks of 1 to 4096 frames run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "vst2_host.h"

namespace {

class BlurwarpModule : public qor_test::HomeTest {};

// 4096 internal frames and the output limiter's look-ahead.
TEST_F(BlurwarpModule, Vst2ShowsTheInitialDelayAt44100) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(BLURWARP_MODULE, error)) << error;
    host.start(44100.0f, 512);
    EXPECT_EQ(host.effect()->initialDelay, 4185);
    host.close();
}

TEST_F(BlurwarpModule, Vst2HostBelowTheInternalRateWithFftChangesMidStream) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(BLURWARP_MODULE, error)) << error;
    AEffect* e = host.effect();
    const VstInt32 size = host.parameterNamed("FFTSize"), overlap = host.parameterNamed("FFTOversample");
    ASSERT_GE(size, 0);
    ASSERT_GE(overlap, 0);
    const float rate = 22050.0f;
    host.start(rate, 4096);
    static const int kBlocks[] = {1, 4096, 7, 512, 33, 2048, 128, 1000, 64, 3, 4095, 257};
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    uint32_t seed = 99;
    double energy = 0.0;
    long done = 0;
    for (int k = 0; done < long(rate * 10); ++k) {
        const int n = kBlocks[k % 12];
        if (k % 9 == 4) e->setParameter(e, size, float(k % 6) / 5.0f);
        if (k % 13 == 6) e->setParameter(e, overlap, float(k % 4) / 3.0f);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            inL[size_t(i)] = inR[size_t(i)] = float(seed >> 8) / 16777216.0f - 0.5f;
        }
        host.process(in, out, n);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)])) << "frame " << done + i;
            energy += double(outL[size_t(i)]) * outL[size_t(i)];
        }
        done += n;
    }
    EXPECT_GT(energy / double(done), 1e-3) << "the noise comes through";
    host.close();
}

}  // namespace
