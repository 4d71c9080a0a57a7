// What the Grimedrive test files share: effects at a rate, parameter access by
// row, and signals through the DSP or the effect.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/grimedrive/CFXGrimedrive.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace grimedrive_test {

using namespace Grimedrive;
using qor_test::applyPosted;
using qor_test::set;
using qor_test::sine;
using qor_test::value;
using Stereo = qor_test::StereoSignal;

// An effect at a rate, taken up.
inline std::unique_ptr<CFXGrimedrive> makeEffect(float rate = 44100.0f) {
    auto fx = std::make_unique<CFXGrimedrive>();
    fx->setSampleRate(rate);
    fx->reset();
    applyPosted(*fx);
    return fx;
}

// The effect over a signal in blocks.
inline Stereo runEffect(CFXGrimedrive& fx, const Stereo& x, int block = 512) {
    return qor_test::runEffectBlocks(fx, x, block);
}

inline Stereo constant(size_t n, float v) {
    Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

class GrimedriveTest : public qor_test::HomeTest {};

}  // namespace grimedrive_test
