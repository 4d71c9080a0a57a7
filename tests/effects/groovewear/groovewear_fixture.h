// Engines and effects set up as the module makes them, signals, and the
// measurements several tests share.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "effects/groovewear/GroovewearParameters.h"
#include "effects/groovewear/libFXVinylSimulator.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace groovewear_test {

using namespace Groovewear;
using libFX::libFXVinylSimulator;

using Stereo = qor_test::StereoSignal;

inline Stereo noise(size_t n, uint32_t seed, float amplitude = 0.5f) {
    return qor_test::stereoNoise(n, amplitude, seed);
}

inline Stereo constant(size_t n, float v) {
    Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

inline Stereo sine(size_t n, double hz, double rate, float amplitude = 0.5f) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) s.l[i] = s.r[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return s;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(to - from));
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Runs a signal through anything with the engine's process in blocks.
template <class Engine>
Stereo run(Engine& engine, const Stereo& in, int block) {
    return qor_test::runBlocks(engine, in, block);
}

// An engine with every row at its default, as the effect hands them over,
// without recordings.
inline std::unique_ptr<libFXVinylSimulator> makeEngine(float rate = 44100.0f, int block = 512, uint32_t seed = 1) {
    auto engine = std::make_unique<libFXVinylSimulator>();
    for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kGroovewearParameters[size_t(i)].defaultValue);
    engine->setSampleRate(rate);
    engine->setMaxBlockSize(block);
    engine->setNoiseSeed(seed);
    engine->reset();
    return engine;
}

class GroovewearTest : public qor_test::HomeTest {
protected:
    std::unique_ptr<CFXVinylSimulator> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXVinylSimulator>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static void set(CFXVinylSimulator& fx, int row, float v) { fx.getParameter(row)->setValue(v); }
    // Every source played in each of its types, then the rows back at their
    // defaults: the effect has every slot made from then on.
    static void playEverySlot(CFXVinylSimulator& fx) {
        const int rows[][2] = {{kHumAmount, kHumType},
                               {kScratchAmount, kScratchType},
                               {kCrackleAmount, kCrackleType},
                               {kRumble, kRumbleType}};
        for (const auto& [amount, type] : rows) {
            set(fx, amount, 1.0f);
            for (int t = 0; t <= int(kGroovewearParameters[size_t(type)].maximum); ++t) set(fx, type, float(t));
            set(fx, amount, kGroovewearParameters[size_t(amount)].defaultValue);
            set(fx, type, kGroovewearParameters[size_t(type)].defaultValue);
        }
    }
    static CFXVinylSimulator& effectOf(CKeystone_HalyardPlugin& plugin) {
        return *static_cast<CFXVinylSimulator*>(plugin.getEffect());
    }
    // The effect's own process in blocks, transport left out.
    struct EffectRunner {
        CFXVinylSimulator& fx;
        void process(const StereoBuffers& in, StereoBuffers& out, int n) { fx.process(in, out, nullptr, n); }
    };
    static Stereo runEffect(CFXVinylSimulator& fx, const Stereo& in, int block) {
        EffectRunner runner{fx};
        return run(runner, in, block);
    }
};

}  // namespace groovewear_test
