// The gate and the effect set up as the module makes them, and runners that
// keep the gain of every frame.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/hushdoor/CFXHushdoor.h"
#include "effects/hushdoor/HushdoorParameters.h"
#include "effects/hushdoor/libFXHushdoor.h"
#include "halyard/ProcessContext.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace hushdoor_test {

using Hushdoor::CFXHushdoor;
using libFX::libFXHushdoor;
using qor_test::StereoSignal;

// Row values by index, for a gate or an effect set up in a test.
struct Setting {
    int32_t row;
    float value;
};

// The gate with every row's default, then the settings, and its smoothed
// values at their targets.
inline std::unique_ptr<libFXHushdoor> makeEngine(std::initializer_list<Setting> settings = {}, float rate = 44100.0f) {
    auto engine = std::make_unique<libFXHushdoor>();
    engine->setSampleRate(rate);
    for (int32_t i = 0; i < Hushdoor::kParameterCount; ++i)
        engine->setParameter(i, Hushdoor::kHushdoorParameters[i].defaultValue);
    for (const Setting& s : settings) engine->setParameter(s.row, s.value);
    engine->reset();
    return engine;
}

struct GateRun {
    StereoSignal out;
    std::vector<float> gain;  // the gain output, a value a frame
};

// x through the gate in blocks; side (null for none) as the side-chain pair.
inline GateRun runEngine(libFXHushdoor& engine, const StereoSignal& x, const StereoSignal* side = nullptr,
                         int block = 512, bool playing = false) {
    GateRun run{StereoSignal(x.size()), std::vector<float>(x.size(), -1.0f)};
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        const StereoBuffers sc =
            side ? StereoBuffers{const_cast<float*>(side->l.data()) + done, const_cast<float*>(side->r.data()) + done}
                 : StereoBuffers{nullptr, nullptr};
        StereoBuffers out{run.out.l.data() + done, run.out.r.data() + done};
        engine.processBlock(in, sc, out, n, playing, run.gain.data() + done);
        done += size_t(n);
    }
    return run;
}

// A signal of n frames, silent but for value at the given frames.
inline StereoSignal clicks(size_t n, std::initializer_list<size_t> at, float value = 1.0f) {
    StereoSignal s(n);
    for (size_t i : at) s.l[i] = s.r[i] = value;
    return s;
}

inline StereoSignal constant(size_t n, float value) {
    StereoSignal s(n);
    std::fill(s.l.begin(), s.l.end(), value);
    std::fill(s.r.begin(), s.r.end(), value);
    return s;
}

class HushdoorEffectTest : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXHushdoor> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXHushdoor>();
        fx->setSampleRate(rate);
        fx->setBlockSize(block);
        fx->reset();
        return fx;
    }
    static void set(CFXHushdoor& fx, int32_t row, float v) { fx.getParameter(row)->setValue(v); }
    static float value(CFXHushdoor& fx, int32_t row) { return fx.getParameter(row)->getValue(); }
    // x through the effect's side-chain entry in blocks of `block`.
    static StereoSignal run(CFXHushdoor& fx, const StereoSignal& x, const StereoSignal* side, int block,
                            bool playing = false) {
        StereoSignal out(x.size());
        Halyard::TransportInfo transport;
        transport.playing = playing;
        for (size_t done = 0; done < x.size();) {
            const int n = int(std::min<size_t>(size_t(block), x.size() - done));
            const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
            const StereoBuffers sc = side ? StereoBuffers{const_cast<float*>(side->l.data()) + done,
                                                          const_cast<float*>(side->r.data()) + done}
                                          : StereoBuffers{nullptr, nullptr};
            StereoBuffers o{out.l.data() + done, out.r.data() + done};
            fx.processSidechain(in, sc, o, &transport, n);
            done += size_t(n);
        }
        return out;
    }
};

}  // namespace hushdoor_test
