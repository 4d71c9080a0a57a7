// What the Prismatic effect tests share: parameter access by row, blocks run
// through the effect with a transport, and chunks taken out.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/prismatic/CFXPrismatic1.h"
#include "halyard/ProcessContext.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/stereo_blocks.h"

namespace prismatic_test {

using namespace Prismatic;
using Stereo = qor_test::StereoSignal;
using Bytes = std::vector<uint8_t>;
using fuzz_support::chunkOf;

inline void set(CFXPrismatic1& fx, int32_t row, float value) { fx.getParameter(row)->setValue(value); }

inline bool load(CFXPrismatic1& fx, const Bytes& chunk) { return fx.setChunk(chunk.data(), int32_t(chunk.size())); }

// Runs x through the effect in blocks, the transport moving with them.
inline Stereo run(CFXPrismatic1& fx, const Stereo& x, int32_t block, float tempo = 120.0f, bool playing = false) {
    Stereo y(x.size());
    Halyard::TransportInfo t;
    t.tempo = tempo;
    t.playing = playing;
    for (size_t done = 0; done < x.size();) {
        const int32_t n = int32_t(std::min<size_t>(size_t(block), x.size() - done));
        StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers out{y.l.data() + done, y.r.data() + done};
        t.samplePosition = double(done);
        fx.process(in, out, &t, n);
        done += size_t(n);
    }
    return y;
}

inline bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

}  // namespace prismatic_test
