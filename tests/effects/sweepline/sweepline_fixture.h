// Engines and effects on the heap (the filter bank is several megabytes), and
// blocks of a steady signal through them.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "effects/sweepline/CFXSweepline.h"
#include "effects/sweepline/libFXSweepline.h"

namespace sweepline_test {

using namespace Sweepline;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n, float value = 0.0f) : l(n, value), r(n, value) {}
};

// Two detuned sines, the right channel a little quieter.
inline Stereo tones(size_t n, double rate = 44100.0) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        s.l[i] = float(0.4 * std::sin(2.0 * M_PI * 440.0 * t) + 0.2 * std::sin(2.0 * M_PI * 3100.0 * t));
        s.r[i] = 0.8f * s.l[i];
    }
    return s;
}

inline Halyard::TransportInfo transport(bool playing, double beats = 0.0, float tempo = 120.0f) {
    Halyard::TransportInfo t;
    t.playing = playing;
    t.musicalPosition = beats;
    t.tempo = tempo;
    return t;
}

// The whole signal through the engine in blocks of `block` frames.
inline Stereo run(libFXSweepline& engine, const Stereo& in, int block = 256, bool playing = false) {
    Stereo out(in.l.size());
    for (size_t at = 0; at < in.l.size(); at += size_t(block)) {
        const int n = int(std::min(in.l.size() - at, size_t(block)));
        const Halyard::TransportInfo t = transport(playing, double(at) / 44100.0 * 2.0);
        StereoBuffers i{const_cast<float*>(in.l.data()) + at, const_cast<float*>(in.r.data()) + at};
        StereoBuffers o{out.l.data() + at, out.r.data() + at};
        engine.processBlock(i, o, n, double(at), &t);
    }
    return out;
}

inline std::unique_ptr<CFXSweepline> makeEffect(float rate = 44100.0f) {
    auto fx = std::make_unique<CFXSweepline>();
    fx->setSampleRate(rate);
    fx->setBlockSize(512);
    fx->setTempo(120.0f);
    return fx;
}

inline void set(CInsertFX& fx, int32_t row, float value) { fx.getParameter(row)->setValue(value); }

}  // namespace sweepline_test
