// The Sweepline effect at 48 kHz in 512-frame blocks, both envelopes and both
// LFOs on both cutoffs and five routes in each matrix, against the filter bank
// alone over the same blocks (24 dB/oct, steady cutoffs, with the phase input).
// And the effect at its defaults and at its heaviest setting, each against a
// stereo cascade of the filters it then applies, as single-precision cookbook
// biquads run a block at a time: the cost of the effect's own arithmetic.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dsp/CutoffFilterBank.h"
#include "dsp/RbjBiquad.h"
#include "effects/sweepline/CFXSweepline.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

using namespace Sweepline;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

void BM_FilterBank(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, 64, 9, 0.5f);
    auto bank = std::make_unique<CutoffFilterBank>();
    bank->setSampleRate(kRate);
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

using Settings = std::vector<std::pair<int32_t, float>>;

// Both envelopes and both LFOs on both cutoffs.
const Settings kModulatedCutoffs = {
    {kLPSlope, 1.0f},     {kHPSlope, 1.0f},     {kLPCutoff, 2000.0f}, {kHPCutoff, 100.0f},   {kEnv1ToLPCut, 0.5f},
    {kEnv1ToHPCut, 0.3f}, {kLFO1ToLPCut, 0.4f}, {kLFO1ToHPCut, 0.2f}, {kLFO2ToLPCut, -0.3f}, {kLFO2ToHPCut, 0.2f}};

// Besides the modulated cutoffs: both resonances, both EQ bands shaping and
// moving, the dry copy mixed in.
Settings heaviest() {
    Settings s = kModulatedCutoffs;
    s.insert(s.end(), {{kLPResonance, 0.6f},
                       {kHPRes, 0.4f},
                       {kEQ1Gain, 6.0f},
                       {kEQ2Gain, -4.0f},
                       {kEnv1ToLPRes, 0.3f},
                       {kLFO1ToEQ1Gain, 0.5f},
                       {kEnv2ToEQ2Freq, 0.4f},
                       {kMix, 0.5f}});
    return s;
}

// The effect with the settings over noise blocks, 120 BPM and playing; with
// `routes`, five routes in each matrix.
void runEffect(benchmark::State& s, const Settings& settings, bool routes) {
    qor_bench::usePrivateHome("sweepline_bench");
    auto fx = std::make_unique<CFXSweepline>();
    for (auto [row, value] : settings) fx->getParameter(row)->setValue(value);
    for (int32_t k = 0; routes && k < 2; ++k) {
        CModHandler& h = *fx->getModHandler(k);
        for (int32_t slot = 0; slot < 5; ++slot) {
            h.setSlotSource(slot, 1 + slot % 5);
            h.setSlotDestination(slot, 1 + slot);
            h.setSlotAmount(slot, 0.25f);
        }
    }
    fx->setBlockSize(kBlock);
    fx->setSampleRate(kRate);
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

struct Section {
    int type;
    float hz, q, gainDb;
    bool bandwidth;
};

// One stereo block after another through each section in turn.
void runCascade(benchmark::State& s, const std::vector<Section>& sections) {
    std::vector<RbjBiquad> cascade(sections.size());
    for (size_t k = 0; k < sections.size(); ++k) {
        RbjBiquad& f = cascade[k];
        f.type = sections[k].type;
        f.q = sections[k].q;
        f.gainDb = sections[k].gainDb;
        f.useBandwidth = sections[k].bandwidth;
        f.setSampleRate(int(kRate));
        f.setFrequency(sections[k].hz);
    }
    qor_bench::NoiseBlocks b(kBlock, 64, 9, 0.5f);
    StereoBuffers out = b.out();
    int block = 0;
    for (auto _ : s) {
        cascade[0].process(b.in(block), out, kBlock);
        for (size_t k = 1; k < cascade.size(); ++k) cascade[k].process(out, out, kBlock);
        benchmark::ClobberMemory();
        block = b.next(block);
    }
}

constexpr Section kLowpass{RbjBiquad::LOWPASS, 2000.0f, 0.7071f, 0.0f, false};
constexpr Section kHighpass{RbjBiquad::HIGHPASS, 100.0f, 0.7071f, 0.0f, false};
constexpr Section kPeak1{RbjBiquad::PEAKING, 1000.0f, 2.1f, 6.0f, true};
constexpr Section kPeak2{RbjBiquad::PEAKING, 2000.0f, 2.1f, -4.0f, true};

void BM_SweeplineProcess(benchmark::State& s) { runEffect(s, kModulatedCutoffs, true); }
void BM_SweeplineDefaults(benchmark::State& s) { runEffect(s, {}, false); }
void BM_SweeplineHeaviest(benchmark::State& s) { runEffect(s, heaviest(), true); }
// At the defaults: a 12 dB/oct low-pass and high-pass, the two EQ bands.
void BM_CascadeOfTheDefaults(benchmark::State& s) { runCascade(s, {kLowpass, kHighpass, kPeak1, kPeak2}); }
// At the heaviest: 24 dB/oct low-pass and high-pass, two resonance peaks, the two EQ bands.
void BM_CascadeOfTheHeaviest(benchmark::State& s) {
    const Section resonance{RbjBiquad::PEAKING, 2000.0f, 1.404f, 14.4f, true};
    runCascade(s, {kLowpass, kLowpass, kHighpass, kHighpass, resonance, resonance, kPeak1, kPeak2});
}

}  // namespace

BENCHMARK(BM_FilterBank);
BENCHMARK(BM_SweeplineProcess);
BENCHMARK(BM_CascadeOfTheDefaults);
BENCHMARK(BM_SweeplineDefaults);
BENCHMARK(BM_CascadeOfTheHeaviest);
BENCHMARK(BM_SweeplineHeaviest);
QOR_RATIO("BM_SweeplineProcess", "BM_FilterBank", 2.0);
QOR_RATIO("BM_SweeplineDefaults", "BM_CascadeOfTheDefaults", 3.0);
QOR_RATIO("BM_SweeplineHeaviest", "BM_CascadeOfTheHeaviest", 3.0);
