// Engines and effects set up as the module makes them, signals, a tone meter
// and block runners with a side-chain.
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
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace sibilcut_test {

using libFX::libFXSibilcut;
using qor_test::StereoSignal;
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

// Level in dB of one frequency over [start, start + length), Blackman-Harris windowed.
inline double levelDb(const std::vector<float>& x, size_t start, size_t length, double hz, double rate) {
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double t = double(i) / double(length - 1);
        const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * t) + 0.14128 * std::cos(4 * M_PI * t) -
                         0.01168 * std::cos(6 * M_PI * t);
        const double a = 2.0 * M_PI * hz * double(start + i) / rate;
        re += x[start + i] * w * std::cos(a);
        im += x[start + i] * w * std::sin(a);
        sum += w;
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / sum + 1e-30);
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
        if (side && !missingSide) sc = {const_cast<float*>(side->l.data()) + done, const_cast<float*>(side->r.data()) + done};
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
    static void set(CFXSibilcut& fx, int row, float v) { fx.getParameter(row)->setValue(v); }
    static float value(CFXSibilcut& fx, int row) { return fx.getParameter(row)->getValue(); }
};

}  // namespace sibilcut_test
