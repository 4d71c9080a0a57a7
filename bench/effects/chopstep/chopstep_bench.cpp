// The whole effect on 48-frame stereo noise blocks at 48 kHz, the transport
// playing, 32 steps in stereo with links and shuffle, against one biquad over
// the same blocks.
#include <benchmark/benchmark.h>

#include <memory>

#include "biquad_baseline.h"
#include "effects/chopstep/CFXChopstep.h"
#include "private_home.h"
#include "ratio.h"

namespace {

using namespace Chopstep;

constexpr int kFrames = 48;
constexpr int kBlocks = 64;

struct Noise : qor_bench::NoiseBlocks {
    Noise() : NoiseBlocks(kFrames, kBlocks, 11) {}
};

std::unique_ptr<CFXChopstep> makeEffect() {
    // The effect looks for its default pattern under the home folder.
    static const bool home = (qor_bench::usePrivateHome("chopstep_bench"), true);
    (void)home;
    auto fx = std::make_unique<CFXChopstep>();
    fx->setBlockSize(kFrames);
    fx->setSampleRate(48000.0f);
    fx->getParameter(kLength)->setValue(32.0f);
    fx->getParameter(kMode)->setValue(1.0f);
    fx->getParameter(kSpeed)->setValue(float(kSpeed1_32));
    fx->getParameter(kShuffle)->setValue(0.6f);
    fx->getParameter(kContour)->setValue(0.4f);
    fx->getParameter(kWidth)->setValue(0.5f);
    CGateEngine& e = *fx->findGateEngine();
    for (int lane = kLane1; lane < kLaneCount; ++lane)
        for (int i = 0; i < 32; ++i)
            e.setStep(
                lane, i,
                GateStep{uint8_t((i + lane) % 5 != 4), 0.3f + 0.02f * float(i), 1.0f, uint32_t(i % 3 == 1), 0.8f});
    return fx;
}

void BM_Biquad(benchmark::State& s) {
    Noise noise;
    qor_bench::runBiquadBaseline(s, noise);
}

void BM_Chopstep(benchmark::State& s) {
    Noise noise;
    auto fx = makeEffect();
    Halyard::TransportInfo t;
    t.playing = true;
    t.tempo = 120.0f;
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        fx->process(noise.in(block), out, &t, kFrames);
        t.musicalPosition += kFrames * 120.0 / (60.0 * 48000.0);
        block = noise.next(block);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Biquad)->Repetitions(3);
BENCHMARK(BM_Chopstep)->Repetitions(3);

QOR_RATIO("BM_Chopstep", "BM_Biquad", 3.0);
