// The block in which the transport starts (the engine starts over), at 48 kHz
// in 64-frame blocks with the default record time, against the 99th percentile
// of the steady blocks while it plays.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "block_times.h"
#include "effects/glaciate/CFXGlaciate.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

// At 48 kHz, 64 frames last about 1.33 ms.
constexpr int kFrames = 64;
constexpr float kRate = 48000.0f;

// An effect that has already been playing for 2000 blocks, 128000 frames or about 2.7 s, so
// neither benchmark measures a freshly built engine.
struct Playing {
    std::unique_ptr<Glaciate::CFXGlaciate> fx;
    qor_bench::NoiseBlocks noise{kFrames, 64, 3, 0.5f};
    Halyard::TransportInfo transport;
    int block = 0;

    Playing() {
        qor_bench::usePrivateHome("glaciate_transport_bench");
        fx = std::make_unique<Glaciate::CFXGlaciate>();
        fx->setBlockSize(kFrames);
        fx->setSampleRate(kRate);
        transport.tempo = 120.0f;
        transport.playing = true;
        for (int i = 0; i < 2000; ++i) run(true);
    }
    // The effect sees the position of the block's first frame, because both positions move on only
    // after process(). They also advance while the transport is stopped, so a restart continues
    // the timeline rather than jumping back.
    void run(bool playing) {
        transport.playing = playing;
        StereoBuffers out = noise.out();
        fx->process(noise.in(block), out, &transport, kFrames);
        block = noise.next(block);
        transport.samplePosition += kFrames;
        // At 120 BPM a beat lasts half a second, 24000 frames, which is the divisor here. A
        // different tempo in the constructor needs a different divisor.
        transport.musicalPosition = transport.samplePosition / (kRate / 2.0);
    }
};

void BM_GlaciateSteadyBlockP99(benchmark::State& s) {
    Playing p;
    qor_bench::steadyBlockPercentile99(s, 2000, [&] { p.run(true); });
}

void BM_GlaciateTransportStartBlock(benchmark::State& s) {
    Playing p;
    // The four stopped blocks make the following run(true) a real stop-to-play change. The twenty
    // playing blocks before them separate one start from the last.
    qor_bench::blockAfter(
        s,
        [&] {
            for (int i = 0; i < 20; ++i) p.run(true);
            for (int i = 0; i < 4; ++i) p.run(false);
        },
        [&] { p.run(true); });
}

}  // namespace

BENCHMARK(BM_GlaciateSteadyBlockP99)->UseManualTime()->Iterations(10)->Repetitions(5);
BENCHMARK(BM_GlaciateTransportStartBlock)->UseManualTime()->Iterations(200)->Repetitions(5);
// Google Benchmark adds a fixed iteration count to the benchmark's name, so changing an
// Iterations() value above means changing it here too.
QOR_RATIO("BM_GlaciateTransportStartBlock/iterations:200/manual_time",
          "BM_GlaciateSteadyBlockP99/iterations:10/manual_time", 3.0);
