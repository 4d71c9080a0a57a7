// What the Centerlock test files share: effects at a rate, parameter access by
// row, signals through the effect, and a reference split to compare bands with.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/Crossover.h"
#include "effects/centerlock/CFXCenterlock.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace centerlock_test {

using namespace Centerlock;
using qor_test::amplitudeAt;
using qor_test::applyPosted;
using qor_test::set;
using qor_test::sine;
using qor_test::value;
using Stereo = qor_test::StereoSignal;

// The effect over a signal in blocks.
inline Stereo runEffect(CFXCenterlock& fx, const Stereo& x, int block = 512) {
    return qor_test::runEffectBlocks(fx, x, block);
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

class CenterlockTest : public qor_test::HomeTest {};

}  // namespace centerlock_test
