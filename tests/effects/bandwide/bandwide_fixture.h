// Signals and block runners shared by the Bandwide test files.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "effects/bandwide/BandwideParameters.h"
#include "effects/bandwide/CBandwide.h"
#include "tests/support/test_signals.h"

namespace bandwide_test {

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Deterministic noise in -amp .. amp.
inline Stereo noise(size_t n, float amp, uint32_t seed = 12345) {
    Stereo s(n);
    qor_test::TestNoise source(seed);
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = amp * source.next();
        s.r[i] = amp * source.next();
    }
    return s;
}

// Runs x through p in blocks of `block` frames.
inline Stereo run(libFX::CBandwide& p, const Stereo& x, int block) {
    Stereo y(x.size());
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - done));
        const StereoBuffers in{const_cast<float*>(x.l.data()) + done, const_cast<float*>(x.r.data()) + done};
        StereoBuffers out{y.l.data() + done, y.r.data() + done};
        p.process(in, out, n);
        done += size_t(n);
    }
    return y;
}

// Applies what was posted without running audio.
inline void settle(libFX::CBandwide& p) {
    float none = 0.0f;
    StereoBuffers io{&none, &none};
    p.process(io, io, 0);
}

// |DFT| of x in dB at hz.
inline double dftDb(const std::vector<float>& x, double hz, double fs) {
    const double w = 2.0 * M_PI * hz / fs;
    std::complex<double> sum(0.0, 0.0);
    for (size_t i = 0; i < x.size(); ++i) sum += double(x[i]) * std::polar(1.0, -w * double(i));
    return 20.0 * std::log10(std::abs(sum));
}

}  // namespace bandwide_test
