// What the Punchband test files share: the DSP and the effect at a rate,
// parameter access by row, and signals through either.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/punchband/CFXPunchband.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace punchband_test {

using namespace Punchband;
using qor_test::amplitudeAt;
using qor_test::set;
using qor_test::sine;
using qor_test::value;
using Stereo = qor_test::StereoSignal;

// A DSP as the effect leaves it: every parameter at its table value, the
// rate set and a reset taken up.
inline std::unique_ptr<libFXPunchband> makeDsp(float rate = 44100.0f, int block = 512) {
    auto dsp = std::make_unique<libFXPunchband>();
    dsp->setMaxBlockSize(block);
    for (int32_t i = 0; i < kParameterCount; ++i) dsp->setParameter(i, kPunchbandParameters[i].initialValue);
    dsp->setSampleRate(rate);
    dsp->reset();
    qor_test::settleBlock(*dsp);
    return dsp;
}

// Parameters set, then a reset taken up, so smoothers and the split start on them.
inline void settle(libFXPunchband& dsp) {
    dsp.reset();
    qor_test::settleBlock(dsp);
}

inline std::unique_ptr<CFXPunchband> makeEffect(float rate = 44100.0f, int32_t block = 512) {
    auto fx = std::make_unique<CFXPunchband>();
    fx->setSampleRate(rate);
    fx->setBlockSize(block);
    fx->reset();
    qor_test::applyPosted(*fx);
    return fx;
}

// Silence, then `level` from `onset` on: a sharp onset held.
inline Stereo step(size_t n, size_t onset, float level) {
    Stereo s(n);
    for (size_t i = onset; i < n; ++i) s.l[i] = s.r[i] = level;
    return s;
}

class PunchbandTest : public qor_test::HomeTest {};

}  // namespace punchband_test
