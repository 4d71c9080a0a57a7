// The gate at 48 kHz in 512-frame stereo blocks, detecting on a side-chain that
// swells across the threshold and writing the gain of every frame, against one
// peaking biquad stage on the same blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/RbjBiquad.h"
#include "effects/hushdoor/HushdoorParameters.h"
#include "effects/hushdoor/libFXHushdoor.h"
#include "noise_blocks.h"
#include "ratio.h"

namespace {

using namespace Hushdoor;

constexpr int kBlock = 512;
// 16 blocks of 512 frames are 8192 frames, exactly four swells of 2048, so going from the last
// block back to the first doesn't break the swell.
constexpr int kBlocks = 16;

// Noise whose level swells and fades every 2048 frames.
struct SwellingNoise : qor_bench::NoiseBlocks {
    // The base constructor fills the noise first, and the loop then scales it in place. Both
    // channels get the same factor.
    SwellingNoise(uint32_t seed) : NoiseBlocks(kBlock, kBlocks, seed, 0.8f) {
        for (size_t i = 0; i < left.size(); ++i) {
            // The factor stays between 0 and 1: it is 0.5 at frame 0, 1 at frame 512 and 0 at
            // frame 1536.
            const float swell = 0.5f + 0.5f * float(std::sin(double(i) * 2.0 * M_PI / 2048.0));
            left[i] *= swell;
            right[i] *= swell;
        }
    }
};

void BM_PeakingStage(benchmark::State& s) {
    RbjBiquad stage;
    stage.type = RbjBiquad::PEAKING;
    stage.q = 1.0f;
    stage.gainDb = 6.0f;
    stage.setSampleRate(48000);
    stage.setFrequency(1000.0f);
    // The same seed as the gate's main input, so both benchmarks process identical audio.
    SwellingNoise noise(3);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        stage.process(noise.in(block), out, kBlock);
        benchmark::ClobberMemory();
        block = noise.next(block);
    }
}

void BM_GateWithSidechainAndGains(benchmark::State& s) {
    libFX::libFXHushdoor gate;
    gate.setSampleRate(48000.0f);
    // Every parameter gets its default first; the settings below then replace some of them, so
    // this loop has to stay ahead of them.
    for (int32_t i = 0; i < kParameterCount; ++i) gate.setParameter(i, kHushdoorParameters[i].defaultValue);
    gate.setParameter(kThreshold, 0.2f);
    gate.setParameter(kMix, 0.1f);
    gate.setParameter(kAttack, 2.0f);
    gate.setParameter(kRelease, 5.0f);
    gate.setParameter(kSidechain, 1.0f);
    gate.setParameter(kAttackShape, 0.5f);
    gate.setParameter(kReleaseShape, -0.5f);
    gate.reset();
    // Different seeds give the side-chain its own noise, but its swell rises and falls in step
    // with the main input's.
    SwellingNoise main(3), side(11);
    // One gain per frame, so the buffer must hold at least kBlock values.
    std::vector<float> gains(kBlock);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = main.out();
        gate.processBlock(main.in(block), side.in(block), out, kBlock, true, gains.data());
        benchmark::ClobberMemory();
        // One index serves both inputs, which works because they have the same number of blocks.
        block = main.next(block);
    }
}

}  // namespace

BENCHMARK(BM_PeakingStage);
BENCHMARK(BM_GateWithSidechainAndGains);
QOR_RATIO("BM_GateWithSidechainAndGains", "BM_PeakingStage", 2.0);
