// What the Punchband test files share: the DSP and the effect at a rate,
// parameter access by row, and signals through either.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/punchband/CFXPunchband.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace punchband_test {

using namespace Punchband;
using Stereo = qor_test::StereoSignal;

inline void set(CFXPunchband& fx, int32_t row, float v) { fx.getParameter(row)->setValue(v); }
inline float value(CFXPunchband& fx, int32_t row) { return fx.getParameter(row)->getValue(); }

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
    float none = 0.0f;
    StereoBuffers idle{&none, &none};
    fx->process(idle, idle, nullptr, 0);
    return fx;
}

inline Stereo sine(size_t n, double hz, double rate, float amp) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = amp * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
    return s;
}

// Silence, then `level` from `onset` on: a sharp onset held.
inline Stereo step(size_t n, size_t onset, float level) {
    Stereo s(n);
    for (size_t i = onset; i < n; ++i) s.l[i] = s.r[i] = level;
    return s;
}

// |DFT| of x[from ..] at hz, normalised to a sine's amplitude.
inline double amplitudeAt(const std::vector<float>& x, size_t from, double hz, double rate) {
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        const double w = 2.0 * 3.14159265358979 * hz * double(i) / rate;
        re += double(x[i]) * std::cos(w);
        im -= double(x[i]) * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(x.size() - from);
}

class PunchbandTest : public qor_test::HomeTest {};

}  // namespace punchband_test
