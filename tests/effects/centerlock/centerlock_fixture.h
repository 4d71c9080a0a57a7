// What the Centerlock test files share: effects at a rate, parameter access by
// row, signals through the effect, and a reference split to compare bands with.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/Crossover.h"
#include "effects/centerlock/CFXCenterlock.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace centerlock_test {

using namespace Centerlock;
using Stereo = qor_test::StereoSignal;

inline void set(CFXCenterlock& fx, int32_t row, float v) { fx.getParameter(row)->setValue(v); }
inline float value(CFXCenterlock& fx, int32_t row) { return fx.getParameter(row)->getValue(); }

// The effect over a signal in blocks.
inline Stereo runEffect(CFXCenterlock& fx, const Stereo& x, int block = 512) { return qor_test::runEffectBlocks(fx, x, block); }

// A call without frames: takes up what was posted.
inline void applyPosted(CFXCenterlock& fx) {
    float none = 0.0f;
    StereoBuffers idle{&none, &none};
    fx.process(idle, idle, nullptr, 0);
}

// An effect at a rate and block size, reset and its mix settled on the target,
// as the host leaves it after construction.
inline std::unique_ptr<CFXCenterlock> makeEffect(float rate = 44100.0f, int32_t block = 512) {
    auto fx = std::make_unique<CFXCenterlock>();
    fx->setSampleRate(rate);
    fx->setBlockSize(block);
    fx->reset();
    applyPosted(*fx);
    return fx;
}

// Both channels' bands as the effect splits them after a reset.
struct ReferenceSplit {
    CrossoverSplit left{8}, right{8};
    ReferenceSplit(double rate, int slope, double hz) {
        for (CrossoverSplit* s : {&left, &right}) {
            s->setSampleRate(rate);
            s->setSlope(slope);
            s->setFrequency(hz);
            s->reset();
        }
    }
    struct Bands {
        std::vector<float> lowL, lowR, highL, highR;
    };
    Bands run(const Stereo& x) {
        Bands b{std::vector<float>(x.size()), std::vector<float>(x.size()), std::vector<float>(x.size()),
                std::vector<float>(x.size())};
        for (size_t i = 0; i < x.size(); ++i) {
            crossover_frame::splitKeepingDouble(left, x.l[i], b.lowL[i], b.highL[i]);
            crossover_frame::splitKeepingDouble(right, x.r[i], b.lowR[i], b.highR[i]);
        }
        return b;
    }
};

inline Stereo sine(size_t n, double hz, double rate, float amp) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = amp * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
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

class CenterlockTest : public qor_test::HomeTest {};

}  // namespace centerlock_test
