// The shaper DSP at 48 kHz in 512-frame stereo drum-like blocks, two bands
// split at 1000 Hz and both shaping, against the same blocks with both bands
// disabled (split and sum only).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/punchband/PunchbandParameters.h"
#include "effects/punchband/libFXPunchband.h"
#include "ratio.h"

namespace {
using namespace Punchband;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// A kick every 256 ms and a hat every 64 ms, decaying.
struct Drums {
    std::vector<float> l, r;
    Drums() : l(kBlock * 64), r(kBlock * 64) {
        uint32_t noise = 1;
        for (size_t i = 0; i < l.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double kick = std::exp(-double(i % 12288) / 2400.0) * std::sin(2.0 * M_PI * 55.0 * double(i) / kRate);
            const double hat = std::exp(-double(i % 3072) / 300.0) * (double(noise >> 8) / double(1 << 24) - 0.5);
            l[i] = float(0.7 * kick + 0.4 * hat);
            r[i] = float(0.7 * kick - 0.3 * hat);
        }
    }
};

void run(benchmark::State& s, bool shaping) {
    libFXPunchband dsp;
    dsp.setMaxBlockSize(kBlock);
    dsp.setSampleRate(kRate);
    dsp.setParameter(kSplitFreq, 1000.0f);
    for (int b = 0; b < 2; ++b) {
        dsp.setParameter(enabledRow(b), shaping ? 1.0f : 0.0f);
        dsp.setParameter(senseRow(b), 0.9f);
        dsp.setParameter(attackRow(b), 0.6f);
        dsp.setParameter(sustainRow(b), -0.4f);
    }
    dsp.reset();
    Drums drums;
    std::vector<float> outL(kBlock), outR(kBlock);
    StereoBuffers out{outL.data(), outR.data()};
    size_t at = 0;
    for (auto _ : s) {
        const StereoBuffers in{drums.l.data() + at, drums.r.data() + at};
        dsp.process(in, out, kBlock);
        at = (at + kBlock) % drums.l.size();
        benchmark::ClobberMemory();
    }
}

void BM_PunchbandSplitOnly(benchmark::State& s) { run(s, false); }
void BM_PunchbandShaping(benchmark::State& s) { run(s, true); }

BENCHMARK(BM_PunchbandSplitOnly);
BENCHMARK(BM_PunchbandShaping);
QOR_RATIO("BM_PunchbandShaping", "BM_PunchbandSplitOnly", 12.0);
}  // namespace
