// The fuzz DSP at 48 kHz in 512-frame stereo blocks with both bands and the
// drive gliding all the time, against two peaking stages in series on the
// same blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/RbjBiquad.h"
#include "effects/grimedrive/GrimedriveParameters.h"
#include "effects/grimedrive/libFXGrimedrive.h"
#include "ratio.h"

namespace {
using namespace Grimedrive;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// A 110 Hz sine on the left and 165 Hz on the right. One block holds about 1.17 and 1.76 cycles,
// so feeding it again on every pass puts a step in the signal at each block boundary. An output
// Block is filled the same way and then overwritten.
struct Block {
    std::vector<float> l, r;
    Block() : l(kBlock), r(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            l[i] = 0.4f * float(std::sin(2.0 * M_PI * 110.0 * i / kRate));
            r[i] = 0.4f * float(std::sin(2.0 * M_PI * 165.0 * i / kRate));
        }
    }
};

void BM_TwoPeakingStages(benchmark::State& s) {
    RbjBiquad stage[2];
    const float hz[2] = {500.0f, 5000.0f};
    for (int k = 0; k < 2; ++k) {
        // Type, Q, gain and sample rate are all in place before the frequency is set.
        stage[k].type = RbjBiquad::PEAKING;
        stage[k].q = 0.9f;
        stage[k].gainDb = 6.0f;
        stage[k].setSampleRate(int(kRate));
        stage[k].setFrequency(hz[k]);
    }
    Block block, out;
    // These only point into the vectors, so the Blocks must outlive the loop and must not be
    // resized.
    const StereoBuffers in{block.l.data(), block.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    for (auto _ : s) {
        stage[0].process(in, o, kBlock);
        // The second stage works in place on the first one's output, which puts the two in series.
        stage[1].process(o, o, kBlock);
        // Makes the compiler treat the output as read, so the processing can't be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}

void BM_GrimedriveGliding(benchmark::State& s) {
    libFXGrimedrive dsp;
    dsp.setSampleRate(kRate);
    dsp.setFuzzNormalised(0.7f);
    Block block, out;
    const StereoBuffers in{block.l.data(), block.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    bool up = false;
    for (auto _ : s) {
        // New targets every block keep every glide moving.
        up = !up;
        // The first pass takes the upper targets, the second the lower, and so on: kFuzz goes to
        // 300, then 40, then 300. The setParameter calls sit inside the timed loop, so their cost
        // counts towards the result.
        dsp.setParameter(kMix, up ? 1.0f : 0.6f);
        dsp.setParameter(kFuzz, up ? 300.0f : 40.0f);
        dsp.setParameter(kEQ1Freq, up ? 2000.0f : 200.0f);
        dsp.setParameter(kEQ1Gain, up ? 12.0f : -12.0f);
        dsp.setParameter(kEQ2Freq, up ? 9000.0f : 3000.0f);
        dsp.setParameter(kEQ2Gain, up ? -9.0f : 9.0f);
        dsp.process(in, o, kBlock);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_TwoPeakingStages);
BENCHMARK(BM_GrimedriveGliding);
QOR_RATIO("BM_GrimedriveGliding", "BM_TwoPeakingStages", 2.0);
}  // namespace
