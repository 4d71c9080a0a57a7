// An engine set up as the effect sets it, and the runners the tests share.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/glaciate/engine/libFXGlaciate.h"
#include "table_fixture.h"

namespace glaciate_test {

// Runs `in` through the engine in the 44- and 45-frame slices a 48 kHz host gives.
inline std::vector<float> run(Glaciate::libFXGlaciate& e, const std::vector<float>& in) {
    std::vector<float> out(in.size()), outR(in.size());
    size_t pos = 0;
    for (int k = 0; pos < in.size(); ++k) {
        const int n = std::min<int>(k % 10 == 9 ? 45 : 44, int(in.size() - pos));
        StereoBuffers src{const_cast<float*>(&in[pos]), const_cast<float*>(&in[pos])};
        StereoBuffers dst{&out[pos], &outR[pos]};
        e.process(src, dst, n);
        pos += n;
    }
    return out;
}

// One process call over `frames` frames of silence.
inline void runSilence(Glaciate::libFXGlaciate& e, int frames) {
    std::vector<float> buf(std::max(frames, 1), 0.0f), out(buf.size()), outR(buf.size());
    StereoBuffers src{buf.data(), buf.data()}, dst{out.data(), outR.data()};
    e.process(src, dst, frames);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        lock.create();
        ranges = tableRanges();
        engine = makeEngine();
    }
    void TearDown() override {
        engine.reset();
        lock.destroy();
    }

    std::unique_ptr<Glaciate::libFXGlaciate> makeEngine() {
        auto e = std::make_unique<Glaciate::libFXGlaciate>(&lock);
        applyDefaults(*e, ranges.data());
        return e;
    }

    CCriticalSection lock;
    std::vector<Glaciate::ParameterRange> ranges;
    std::unique_ptr<Glaciate::libFXGlaciate> engine;
};

}  // namespace glaciate_test
