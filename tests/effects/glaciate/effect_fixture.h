// A CFXGlaciate in a private home (its own registry), and block runners.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "tests/support/test_support.h"

namespace glaciate_test {

class EffectTest : public qor_test::HomeTest {
protected:
    std::unique_ptr<Glaciate::CFXGlaciate> makeEffect(float rate = 44100.0f, int block = 4096) {
        auto fx = std::make_unique<Glaciate::CFXGlaciate>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static void set(Glaciate::CFXGlaciate& fx, int index, float value) { fx.getParameter(index)->setValue(value); }
    static float value(Glaciate::CFXGlaciate& fx, int index) { return fx.getParameter(index)->getValue(); }

    // One block of `frames` frames of a quiet tone at the transport's position;
    // false when an output sample is not finite.
    static bool runBlock(Glaciate::CFXGlaciate& fx, Halyard::TransportInfo& t, int frames) {
        const size_t n = size_t(frames);
        std::vector<float> inL(n), inR(n), outL(n), outR(n);
        for (int i = 0; i < frames; ++i) inL[size_t(i)] = inR[size_t(i)] = 0.25f * std::sin(0.01f * float(i));
        StereoBuffers in{inL.data(), inR.data()}, out{outL.data(), outR.data()};
        fx.process(in, out, &t, frames);
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(outL[size_t(i)]) || !std::isfinite(outR[size_t(i)])) return false;
        return true;
    }
};

}  // namespace glaciate_test
