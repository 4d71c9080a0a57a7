// What the Grimedrive test files share: effects at a rate, parameter access by
// row, and signals through the DSP or the effect.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/grimedrive/CFXGrimedrive.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace grimedrive_test {

using namespace Grimedrive;
using Stereo = qor_test::StereoSignal;

// A call without frames: takes up what was posted.
inline void applyPosted(CFXGrimedrive& fx) {
    float none = 0.0f;
    StereoBuffers idle{&none, &none};
    fx.process(idle, idle, nullptr, 0);
}

// An effect at a rate, taken up.
inline std::unique_ptr<CFXGrimedrive> makeEffect(float rate = 44100.0f) {
    auto fx = std::make_unique<CFXGrimedrive>();
    fx->setSampleRate(rate);
    fx->reset();
    applyPosted(*fx);
    return fx;
}

inline void set(CFXGrimedrive& fx, int32_t row, float v) { fx.getParameter(row)->setValue(v); }
inline float value(CFXGrimedrive& fx, int32_t row) { return fx.getParameter(row)->getValue(); }

// The effect over a signal in blocks.
inline Stereo runEffect(CFXGrimedrive& fx, const Stereo& x, int block = 512) { return qor_test::runEffectBlocks(fx, x, block); }

inline Stereo constant(size_t n, float v) {
    Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

inline Stereo sine(size_t n, double hz, double rate, float amp) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = amp * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
    return s;
}

class GrimedriveTest : public qor_test::HomeTest {};

}  // namespace grimedrive_test
