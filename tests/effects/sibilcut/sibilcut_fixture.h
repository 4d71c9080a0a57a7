// Engines and effects set up as the module makes them, signals and block
// runners with a side-chain.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/sibilcut/CFXSibilcut.h"
#include "effects/sibilcut/SibilcutParameters.h"
#include "effects/sibilcut/libFXSibilcut.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace sibilcut_test {

using libFX::libFXSibilcut;
using qor_test::levelDb;
using qor_test::set;
using qor_test::StereoSignal;
using qor_test::value;
using Sibilcut::CFXSibilcut;

// The engine with every row's default, as the effect hands them on.
inline std::unique_ptr<libFXSibilcut> makeEngine(float rate = 44100.0f, int block = 512) {
    auto engine = std::make_unique<libFXSibilcut>();
    engine->setMaxBlockSize(block);
    engine->setSampleRate(rate);
    for (int i = 0; i < Sibilcut::kParameterCount; ++i)
        engine->setParameter(i, Sibilcut::kSibilcutParameters[i].defaultValue);
    engine->reset();
    return engine;
}

inline StereoSignal tone(size_t n, double hz, double rate, float amplitude) {
    StereoSignal s(n);
    for (size_t i = 0; i < n; ++i) s.l[i] = s.r[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return s;
}

inline StereoSignal plus(StereoSignal a, const StereoSignal& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        a.l[i] += b.l[i];
        a.r[i] += b.r[i];
    }
    return a;
}

// Frames outside [from, to) set to silence.
inline StereoSignal gated(StereoSignal s, size_t from, size_t to) {
    for (size_t i = 0; i < s.size(); ++i)
        if (i < from || i >= to) s.l[i] = s.r[i] = 0.0f;
    return s;
}

struct EngineRun {
    StereoSignal out;
    std::vector<float> trace;  // the gain follower, a value a frame
};

// x through the engine in blocks; side (may be null) as the side-chain, or a
// side-chain without channels when missingSide is set.
inline EngineRun runEngine(libFXSibilcut& engine, const StereoSignal& x, const StereoSignal* side, int block,
                           bool missingSide = false) {
    EngineRun run{StereoSignal(x.size()), std::vector<float>(x.size())};
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers sc{nullptr, nullptr};
        if (side && !missingSide)
            sc = {const_cast<float*>(side->l.data()) + done, const_cast<float*>(side->r.data()) + done};
        StereoBuffers out{run.out.l.data() + done, run.out.r.data() + done};
        engine.processBlock(in, missingSide ? sc : (side ? sc : in), out, n, run.trace.data() + done, nullptr);
        done += size_t(n);
    }
    return run;
}

class SibilcutEffectTest : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXSibilcut> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXSibilcut>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static Halyard::ParameterProperty* parameter(CFXSibilcut& fx, int row) { return fx.getParameter(row); }
};

}  // namespace sibilcut_test
