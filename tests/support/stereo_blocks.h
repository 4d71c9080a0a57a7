// Stereo test signals and block runners for effect engines: anything with
// process(in, out, frames) runs a signal in slices of a given length.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/FXBase.h"
#include "test_signals.h"

namespace qor_test {

struct StereoSignal {
    std::vector<float> l, r;
    explicit StereoSignal(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Deterministic noise in -amp .. amp, left and right drawn in turn.
inline StereoSignal stereoNoise(size_t n, float amp, uint32_t seed) {
    StereoSignal s(n);
    TestNoise source(seed);
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = amp * source.next();
        s.r[i] = amp * source.next();
    }
    return s;
}

// The same sine on both channels.
inline StereoSignal sine(size_t n, double hz, double rate, float amp) {
    StereoSignal s(n);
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

// Runs x through p in slices of `block` frames.
template <class Processor>
StereoSignal runBlocks(Processor& p, const StereoSignal& x, int block) {
    StereoSignal y(x.size());
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers out{y.l.data() + done, y.r.data() + done};
        p.process(in, out, n);
        done += size_t(n);
    }
    return y;
}

// A call without frames: applies what was posted without running audio.
template <class Processor>
void settleBlock(Processor& p) {
    float none = 0.0f;
    StereoBuffers io{&none, &none};
    p.process(io, io, 0);
}

// An effect's call without frames: takes up what was posted.
template <class Effect>
void applyPosted(Effect& fx) {
    float none = 0.0f;
    StereoBuffers idle{&none, &none};
    fx.process(idle, idle, nullptr, 0);
}

// The same for an effect, whose process takes the host's time information too.
template <class Effect>
StereoSignal runEffectBlocks(Effect& fx, const StereoSignal& x, int block) {
    StereoSignal y(x.size());
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers out{y.l.data() + done, y.r.data() + done};
        fx.process(in, out, nullptr, n);
        done += size_t(n);
    }
    return y;
}

}  // namespace qor_test
