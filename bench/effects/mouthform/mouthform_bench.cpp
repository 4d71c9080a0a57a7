// The Mouthform effect at 48 kHz in 44-frame blocks, the host playing, both
// envelopes and the follower routed and the follower band at 2000 Hz, against
// three band-pass biquads per channel over the same audio.
#include <benchmark/benchmark.h>

#include <memory>

#include "dsp/RbjBiquad.h"
#include "effects/mouthform/CFXMouthform.h"
#include "halyard/ProcessContext.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

// 44 frames at 48 kHz are about 0.92 ms, and the 256 blocks together give about 235 ms of noise
// before it repeats.
constexpr int kBlock = 44;
constexpr int kBlocks = 256;

// The baseline: three filters in series over both channels, at the same rate and block size as the
// effect.
void BM_ThreeBandPasses(benchmark::State& s) {
    // Block size, count, seed and level match those in BM_MouthformProcess, so both run over the
    // same noise. Change them together.
    qor_bench::NoiseBlocks b(kBlock, kBlocks, 9, 0.5f);
    RbjBiquad stages[3];
    const float centres[3] = {850.0f, 2200.0f, 315.0f};
    for (int i = 0; i < 3; ++i) {
        stages[i].type = RbjBiquad::BANDPASS;
        stages[i].q = 5.0f;
        // Rate before frequency, as a filter's coefficients depend on the ratio of the two.
        stages[i].setSampleRate(48000);
        stages[i].setFrequency(centres[i]);
    }
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        stages[0].process(b.in(block), out, kBlock);
        // The second and third stages read and write the same buffers, so each one filters the
        // result of the stage before it.
        stages[1].process(out, out, kBlock);
        stages[2].process(out, out, kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_MouthformProcess(benchmark::State& s) {
    // Called before the effect is constructed, so that anything the constructor does with the home
    // directory comes after the switch.
    qor_bench::usePrivateHome("mouthform_bench");
    auto fx = std::make_unique<Mouthform::CFXMouthform>();
    fx->setSampleRate(48000.0f);
    fx->setBlockSize(kBlock);
    using namespace Mouthform;
    // A local table of parameter row and value. To route another modulator, add a pair; the loop
    // below applies them in order, before any audio is processed.
    const struct {
        int32_t row;
        float value;
    } settings[] = {{kSpeedSynced, 2.0f},     {kEnv1ToFormant, 0.6f}, {kEnv2ToRobotize, -0.4f}, {kFollowerToMix, 0.5f},
                    {kFollowerArea, 2000.0f}, {kEnv1ToSpeed, 0.3f},   {kFollowerToOffset, 0.4f}};
    for (const auto& v : settings) fx->getParameter(v.row)->setValue(v.value);
    qor_bench::NoiseBlocks b(kBlock, kBlocks, 9, 0.5f);
    StereoBuffers out = b.out();
    Halyard::TransportInfo transport;
    transport.playing = true;
    transport.tempo = 120.0f;
    int block = 0;
    for (auto _ : s) {
        fx->process(b.in(block), out, &transport, kBlock);
        // Moved on after process(), so each call gets the position of its own first frame: 0, 44,
        // 88 and so on.
        transport.samplePosition += kBlock;
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

}  // namespace

BENCHMARK(BM_ThreeBandPasses);
BENCHMARK(BM_MouthformProcess);
QOR_RATIO("BM_MouthformProcess", "BM_ThreeBandPasses", 2.5);
