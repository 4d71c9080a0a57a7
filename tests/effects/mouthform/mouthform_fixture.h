// What the Mouthform test files share: an effect at a rate, its runner with a
// transport, constant envelopes and signals.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/mouthform/CFXMouthform.h"
#include "halyard/ProcessContext.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace mouthform_test {

using Stereo = qor_test::StereoSignal;
using namespace Mouthform;
using qor_test::set;
using qor_test::value;

inline std::unique_ptr<CFXMouthform> makeEffect(float rate = 44100.0f, int32_t block = 512) {
    auto fx = std::make_unique<CFXMouthform>();
    fx->setSampleRate(rate);
    fx->setBlockSize(block);
    fx->reset();
    return fx;
}

inline Halyard::TransportInfo playingAt(double samples, float tempo = 120.0f) {
    Halyard::TransportInfo t;
    t.samplePosition = samples;
    t.tempo = tempo;
    t.playing = true;
    return t;
}

// The effect over a signal in blocks; a playing transport advances with them.
inline Stereo run(CFXMouthform& fx, const Stereo& x, int block = CFXMouthform::kSubBlock,
                  const Halyard::TransportInfo* transport = nullptr) {
    Stereo y(x.size());
    Halyard::TransportInfo t = transport ? *transport : Halyard::TransportInfo{};
    for (size_t at = 0; at < x.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - at));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at};
        StereoBuffers out{y.l.data() + at, y.r.data() + at};
        fx.process(in, out, transport ? &t : nullptr, n);
        if (transport && t.playing) t.samplePosition += n;
    }
    return y;
}

// An envelope that stays at level throughout.
inline void constantEnvelope(CFXMouthform& fx, int32_t n, float level) {
    const EnvelopePoint point(1000.0, level, 0.0f, 1);
    ASSERT_TRUE(fx.setEnvelope(n, level, &point, 1, 1));
}

inline Stereo constant(size_t n, float v) {
    Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

inline Stereo noise(size_t n, float amp = 0.5f, uint32_t seed = 77) { return qor_test::stereoNoise(n, amp, seed); }

inline bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

class MouthformTest : public qor_test::HomeTest {};

}  // namespace mouthform_test
