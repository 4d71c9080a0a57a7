// The Sweepline effect at 48 kHz in 512-frame blocks, both envelopes and both
// LFOs on both cutoffs and five routes in each matrix, against the filter bank
// alone over the same blocks (24 dB/oct, steady cutoffs, with the phase input).
#include <benchmark/benchmark.h>

#include <memory>

#include "dsp/CutoffFilterBank.h"
#include "effects/sweepline/CFXSweepline.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

constexpr int kBlock = 512;

void BM_FilterBank(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, 64, 9, 0.5f);
    auto bank = std::make_unique<CutoffFilterBank>();
    bank->setSampleRate(48000.0f);
    bank->setLowpassSlope(2);
    bank->setHighpassSlope(2);
    bank->setLowpassCutoff(2000.0f);
    bank->setHighpassCutoff(100.0f);
    bank->reset();
    StereoBuffers out = b.out();
    std::vector<float> sideL(kBlock), sideR(kBlock);
    StereoBuffers side{sideL.data(), sideR.data()};
    int block = 0;
    for (auto _ : s) {
        const StereoBuffers in = b.in(block);
        std::copy_n(in.left, kBlock, sideL.data());
        std::copy_n(in.right, kBlock, sideR.data());
        bank->process(in, out, &side, kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

void BM_SweeplineProcess(benchmark::State& s) {
    qor_bench::usePrivateHome("sweepline_bench");
    auto fx = std::make_unique<Sweepline::CFXSweepline>();
    using namespace Sweepline;
    for (auto [row, value] : {std::pair{kLPSlope, 1.0f}, {kHPSlope, 1.0f}, {kLPCutoff, 2000.0f}, {kHPCutoff, 100.0f},
                              {kEnv1ToLPCut, 0.5f}, {kEnv1ToHPCut, 0.3f}, {kLFO1ToLPCut, 0.4f}, {kLFO1ToHPCut, 0.2f},
                              {kLFO2ToLPCut, -0.3f}, {kLFO2ToHPCut, 0.2f}})
        fx->getParameter(row)->setValue(value);
    for (int32_t k = 0; k < 2; ++k) {
        CModHandler& h = *fx->getModHandler(k);
        for (int32_t slot = 0; slot < 5; ++slot) {
            h.setSlotSource(slot, 1 + slot % 5);
            h.setSlotDestination(slot, 1 + slot);
            h.setSlotAmount(slot, 0.25f);
        }
    }
    fx->setBlockSize(kBlock);
    fx->setSampleRate(48000.0f);
    qor_bench::NoiseBlocks b(kBlock, 64, 9, 0.5f);
    StereoBuffers out = b.out();
    Halyard::TransportInfo time;
    time.playing = true;
    time.tempo = 120.0f;
    int block = 0;
    for (auto _ : s) {
        fx->process(b.in(block), out, &time, kBlock);
        time.samplePosition += kBlock;
        time.musicalPosition += kBlock / 24000.0;
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

}  // namespace

BENCHMARK(BM_FilterBank);
BENCHMARK(BM_SweeplineProcess);
QOR_RATIO("BM_SweeplineProcess", "BM_FilterBank", 2.0);
