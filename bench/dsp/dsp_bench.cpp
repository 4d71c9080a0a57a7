// The output limiter against the plain stereo delay it embeds, and the
// converter bank against the biquad over the same block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/FXLimiter.h"
#include "dsp/SampleRateConvertBank.h"
#include "ratio.h"

namespace {
constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;

// Holds one block of both channels, used as the untouched source as well as the working copy.
struct Stereo {
    std::vector<float> l, r;
    // A sine at `amp` with every 64th frame raised to `peak` (0: none).
    Stereo(float amp, float peak) : l(kFrames), r(kFrames) {
        for (int i = 0; i < kFrames; ++i) {
            l[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate));
            r[i] = amp * static_cast<float>(std::cos(2.0 * M_PI * 330.0 * i / kRate));
            // Replaces the sample rather than scaling it, in both channels at once: 512 / 64 gives
            // 8 such frames per block, at 0, 64 and so on up to 448.
            if (peak != 0.0f && i % 64 == 0) l[i] = r[i] = peak;
        }
    }
};

// Both sides refill the block from its source each round, so that the limiter
// always sees the same peaks.
void refill(Stereo& block, const Stereo& source) {
    std::copy(source.l.begin(), source.l.end(), block.l.begin());
    std::copy(source.r.begin(), source.r.end(), block.r.begin());
}

void BM_StereoDelay(benchmark::State& s) {
    DSP::DELAY::CSimpleStereoDelay d;
    // 96 frames are 2 ms at 48 kHz, the same time as the limiter's look-ahead below, so both sides
    // delay by a like amount.
    d.setDelaySamples(96);
    const Stereo source(0.5f, 0.0f);
    Stereo block = source;
    StereoBuffers io{block.l.data(), block.r.data()};
    for (auto _ : s) {
        // The refill is inside the timed loop here and in the limiter runs, so its cost is part of
        // both sides of the ratio.
        refill(block, source);
        d.process(io, io, kFrames);
        benchmark::ClobberMemory();
    }
}

// The plug-in's set-up at a host rate of 48 kHz.
void limiter(benchmark::State& s, float amp, float peak, float releaseMs) {
    FXLimiter l;
    l.setSampleRate(44100.0f);
    l.setLookAheadMs(2.0f);
    l.setMaxBlockSize(kFrames);
    // The rate is set a second time, after look-ahead and block size; 48 kHz is the last one set
    // before audio runs and the one the source sines are computed for.
    l.setSampleRate(kRate);
    l.setParameter(3, releaseMs);
    const Stereo source(amp, peak);
    // The limiter writes its result over its input, so it works on this copy while the source
    // keeps the original samples.
    Stereo block = source;
    for (auto _ : s) {
        refill(block, source);
        l.process(block.l.data(), block.r.data(), kFrames);
        benchmark::ClobberMemory();
    }
}
void BM_LimiterQuiet(benchmark::State& s) { limiter(s, 0.5f, 0.0f, 50.0f); }
// The sine itself swings to 2.0 here, so the input exceeds full scale over long stretches and not
// just at the raised frames.
void BM_LimiterPeaks(benchmark::State& s) { limiter(s, 2.0f, 2.0f, 50.0f); }
void BM_LimiterPeaksAutoRelease(benchmark::State& s) { limiter(s, 2.0f, 2.0f, 0.9f); }

// One filter per channel keeps the two signals' histories apart. Both write to the same output,
// whose contents are not used, and the input stays unchanged, so no refill is needed.
void BM_BiQuadTwoChannels(benchmark::State& s) {
    libFX::CBiQuad_32 f[2];
    for (auto& q : f) {
        q.setSampleRate(kRate);
        q.setLowPass(22050.0f, 0.8f);
    }
    Stereo block(0.5f, 0.0f);
    std::vector<float> out(kFrames);
    for (auto _ : s) {
        f[0].process(block.l.data(), out.data(), kFrames);
        f[1].process(block.r.data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    }
}

// Each iteration makes the whole trip, host rate to engine rate and back. For 48 kHz to 44.1 kHz,
// 512 host frames correspond to 470.4 engine frames, not a whole number; in the other direction
// they correspond to about 557.3.
void bank(benchmark::State& s, float hostRate, float engineRate) {
    CSampleRateConvertBank b(2);
    b.setInputRate(hostRate);
    b.setOutputRate(engineRate);
    b.setMaxBlockSize(kFrames);
    Stereo block(0.5f, 0.0f);
    std::vector<float> outL(kFrames), outR(kFrames);
    const float* in[2] = {block.l.data(), block.r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : s) {
        b.convertIn(in, kFrames);
        b.convertOut(out);
        benchmark::ClobberMemory();
    }
}
void BM_Bank48kTo44k1(benchmark::State& s) { bank(s, 48000.0f, 44100.0f); }
void BM_Bank44k1To48k(benchmark::State& s) { bank(s, 44100.0f, 48000.0f); }

BENCHMARK(BM_StereoDelay);
BENCHMARK(BM_LimiterQuiet);
BENCHMARK(BM_LimiterPeaks);
BENCHMARK(BM_LimiterPeaksAutoRelease);
BENCHMARK(BM_BiQuadTwoChannels);
BENCHMARK(BM_Bank48kTo44k1);
BENCHMARK(BM_Bank44k1To48k);
// The three limiter runs share the delay as baseline, with limits that grow from quiet input to
// peaks to peaks with the 0.9 release setting.
QOR_RATIO("BM_LimiterQuiet", "BM_StereoDelay", 5.0);
QOR_RATIO("BM_LimiterPeaks", "BM_StereoDelay", 15.0);
QOR_RATIO("BM_LimiterPeaksAutoRelease", "BM_StereoDelay", 30.0);
QOR_RATIO("BM_Bank48kTo44k1", "BM_BiQuadTwoChannels", 4.0);
QOR_RATIO("BM_Bank44k1To48k", "BM_BiQuadTwoChannels", 4.0);
}  // namespace
