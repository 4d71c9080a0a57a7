// One second of 48 kHz stereo through the whole effect in 1 ms slices (rate
// conversion to the engine's 44.1 kHz and back, sequencer on with empty lanes,
// transport playing), against the engine alone fed the same audio at 44.1 kHz
// in the effect's 44- and 45-frame slices, its transport playing too, so that
// the ratio holds what the effect adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/engine/libFXGlaciate.h"
#include "private_home.h"
#include "ratio.h"
#include "tests/effects/glaciate/table_fixture.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSlice = 48;

void privateHome() { qor_bench::usePrivateHome("glaciate_bench"); }

void BM_GlaciateEffect48k(benchmark::State& s) {
    privateHome();
    auto fx = std::make_unique<Glaciate::CFXGlaciate>();
    fx->setBlockSize(kSlice);
    fx->setSampleRate(float(kRate));
    fx->getParameter(Glaciate::kSeqOnOff)->setValue(1.0f);
    // The engine benchmark's 10 s ring, so that both run on touched memory.
    fx->setRecordSize(0);
    // The engine benchmark's signal, resampled by index to 48 kHz length.
    std::vector<float> inL(kRate), inR(kRate), outL(kRate), outR(kRate);
    uint32_t seed = 1;
    for (int i = 0; i < kRate; ++i) {
        seed = seed * 1664525u + 1013904223u;
        inL[size_t(i)] = float(seed >> 8) / 8388608.0f - 1.0f;
        inR[size_t(i)] = -inL[size_t(i)] * 0.5f;
    }
    Halyard::TransportInfo t;
    t.tempo = 120.0f;
    t.playing = true;
    for (auto _ : s) {
        for (int pos = 0; pos < kRate; pos += kSlice) {
            t.samplePosition = double(pos);
            t.musicalPosition = double(pos) / (kRate / 2.0);
            StereoBuffers in{&inL[size_t(pos)], &inR[size_t(pos)]};
            StereoBuffers out{&outL[size_t(pos)], &outR[size_t(pos)]};
            fx->process(in, out, &t, kSlice);
        }
        benchmark::ClobberMemory();
    }
}

void BM_GlaciateEnginePlaying(benchmark::State& s) {
    constexpr int kFrames = 44100;
    CCriticalSection lock;
    lock.create();
    const std::vector<Glaciate::ParameterRange> ranges = glaciate_test::tableRanges();
    auto fx = std::make_unique<Glaciate::libFXGlaciate>(&lock);
    glaciate_test::applyDefaults(*fx, ranges.data());
    fx->setTempo(120.0f);
    fx->setTransportPlaying(true);
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    uint32_t seed = 1;
    for (int i = 0; i < kFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        inL[size_t(i)] = float(seed >> 8) / 8388608.0f - 1.0f;
        inR[size_t(i)] = -inL[size_t(i)] * 0.5f;
    }
    for (auto _ : s) {
        int pos = 0;
        for (int k = 0; pos < kFrames; ++k) {
            const int n = std::min(k % 10 == 9 ? 45 : 44, kFrames - pos);
            fx->setBeatPosition(double(pos) / (kFrames / 2.0));
            StereoBuffers in{&inL[size_t(pos)], &inR[size_t(pos)]};
            StereoBuffers out{&outL[size_t(pos)], &outR[size_t(pos)]};
            fx->process(in, out, n);
            pos += n;
        }
        benchmark::ClobberMemory();
    }
    fx.reset();
    lock.destroy();
}

}  // namespace

// Timings on a shared machine vary between runs: each side runs five times and
// the ratio takes the fastest of each.
BENCHMARK(BM_GlaciateEffect48k)->Repetitions(5);
BENCHMARK(BM_GlaciateEnginePlaying)->Repetitions(5);
QOR_RATIO("BM_GlaciateEffect48k", "BM_GlaciateEnginePlaying", 1.10);
