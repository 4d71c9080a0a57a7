// The shaper DSP in 512-frame stereo drum-like blocks, two bands split at
// 1000 Hz and both shaping, against the same blocks with both bands disabled
// (split and sum only); and the shaping at 192 kHz against 48 kHz, block for
// block, so the cost per frame grows no faster than the rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/punchband/PunchbandParameters.h"
#include "effects/punchband/libFXPunchband.h"
#include "ratio.h"

namespace {
using namespace Punchband;

constexpr int kBlock = 512;

// A kick every 256 ms and a hat every 64 ms, decaying, at the rate.
struct Drums {
    std::vector<float> l, r;
    explicit Drums(double rate) : l(kBlock * 64 * size_t(rate / 48000.0)), r(l.size()) {
        const double scale = rate / 48000.0;
        const auto kick = size_t(12288 * scale), hat = size_t(3072 * scale);
        uint32_t noise = 1;
        for (size_t i = 0; i < l.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double k =
                std::exp(-double(i % kick) / (2400.0 * scale)) * std::sin(2.0 * M_PI * 55.0 * double(i) / rate);
            const double h =
                std::exp(-double(i % hat) / (300.0 * scale)) * (double(noise >> 8) / double(1 << 24) - 0.5);
            l[i] = float(0.7 * k + 0.4 * h);
            r[i] = float(0.7 * k - 0.3 * h);
        }
    }
};

void run(benchmark::State& s, bool shaping, float rate) {
    libFXPunchband dsp;
    dsp.setMaxBlockSize(kBlock);
    dsp.setSampleRate(rate);
    dsp.setParameter(kSplitFreq, 1000.0f);
    for (int b = 0; b < 2; ++b) {
        dsp.setParameter(enabledRow(b), shaping ? 1.0f : 0.0f);
        dsp.setParameter(senseRow(b), 0.9f);
        dsp.setParameter(attackRow(b), 0.6f);
        dsp.setParameter(sustainRow(b), -0.4f);
    }
    dsp.reset();
    Drums drums(rate);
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

void BM_PunchbandSplitOnly(benchmark::State& s) { run(s, false, 48000.0f); }
void BM_PunchbandShaping(benchmark::State& s) { run(s, true, 48000.0f); }
void BM_PunchbandShaping192k(benchmark::State& s) { run(s, true, 192000.0f); }

BENCHMARK(BM_PunchbandSplitOnly);
BENCHMARK(BM_PunchbandShaping);
BENCHMARK(BM_PunchbandShaping192k);
QOR_RATIO("BM_PunchbandShaping", "BM_PunchbandSplitOnly", 12.0);
QOR_RATIO("BM_PunchbandShaping192k", "BM_PunchbandShaping", 1.1);
}  // namespace
