// Engines, DSP objects and effects set up as the module makes them, and the
// signals and patterns several tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "effects/chopstep/CGateEngine.h"
#include "effects/chopstep/libFXChopstep.h"
#include "tests/support/signal_lag.h"
#include "tests/support/test_support.h"

namespace chopstep_test {

using namespace Chopstep;

// Every step of both lanes on, unlinked, at one level.
inline void setAllSteps(CGateEngine& e, uint8_t on, float level = 1.0f) {
    for (int lane = kLane1; lane < kLaneCount; ++lane)
        for (int i = 0; i < kMaxSteps; ++i) e.setStep(lane, i, GateStep{on, level, 1.0f, 0, level});
}

// An engine at 44.1 kHz and 120 BPM without smoothing, so that its gains are
// the step levels, started at step 0.
struct InstantEngine {
    CGateEngine e;
    InstantEngine(int32_t steps = 16, int32_t speed = kSpeed1_16) {
        e.stepCount = steps;
        e.setSpeed(speed);
        e.setContour(1.0f);
        e.locate(0.0, true);
    }
    // The gain of lane 1 (and lane 2 into right) at step and phase, from one sample of 1.
    float gainAt(int32_t step, double phase, float* right = nullptr) {
        e.locate((step + phase) * e.getStepLength(), true);
        float l = 1.0f, r = 1.0f;
        e.process(&l, &r, 1);
        if (right) *right = r;
        return l;
    }
};

// Ones on both channels through the engine; the left (or right) gains.
inline std::vector<float> gains(CGateEngine& e, int frames, std::vector<float>* right = nullptr) {
    std::vector<float> l(size_t(frames), 1.0f), r(size_t(frames), 1.0f);
    e.process(l.data(), r.data(), frames);
    if (right) *right = r;
    return l;
}

// The DSP object with every row's default, as the effect gives them.
inline std::unique_ptr<libFXChopstep> makeDsp(float rate = 44100.0f) {
    auto dsp = std::make_unique<libFXChopstep>();
    dsp->setSampleRate(rate);
    for (int i = 0; i < kParameterCount; ++i) dsp->setParameter(i, kChopstepParameters[size_t(i)].defaultValue);
    return dsp;
}

inline Halyard::TransportInfo playingAt(double quarters, float tempo = 120.0f, bool playing = true) {
    Halyard::TransportInfo t;
    t.musicalPosition = quarters;
    t.tempo = tempo;
    t.playing = playing;
    return t;
}

// A signal through the DSP object in one call; left output.
inline std::vector<float> runDsp(libFXChopstep& dsp, const std::vector<float>& in, const Halyard::TransportInfo* t,
                                 std::vector<float>* right = nullptr) {
    std::vector<float> inL = in, inR = in, outL(in.size()), outR(in.size());
    StereoBuffers i{inL.data(), inR.data()}, o{outL.data(), outR.data()};
    dsp.process(i, o, int(in.size()), t);
    if (right) *right = outR;
    return outL;
}

class ChopstepEffectTest : public qor_test::HomeTest {
protected:
    std::unique_ptr<CFXChopstep> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXChopstep>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static Halyard::ParameterProperty* parameter(CFXChopstep& fx, int row) { return fx.getParameter(row); }
    static void set(CFXChopstep& fx, int row, float v) { fx.getParameter(row)->setValue(v); }
    static CGateEngine& engineOf(CFXChopstep& fx) { return *fx.findGateEngine(); }
    // The editor view, made at the first call as the shell makes it.
    static CFXChopstepEditor* editorOf(CFXChopstep& fx) { return static_cast<CFXChopstepEditor*>(fx.createEditor()); }
};

}  // namespace chopstep_test
