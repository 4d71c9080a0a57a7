// The Tonelift processor at 48 kHz in 48-frame slices, anti-alias on: steady at
// +7 semitones against the two anti-alias filters alone on the same samples,
// and while Transpose glides between 0 and +12 without steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/quill/EllipticSubBandFilter.h"
#include "effects/tonelift/libFXTonelift.h"
#include "block_times.h"
#include "ratio.h"

namespace {
using namespace Tonelift;

// Times the processor in two ways. The steady and gliding runs push one repeated Slice through a
// processor from makeProcessor, with Google Benchmark's own clock. The pair at the end uses
// SmallBlocks and helpers that take the block as a callable, and is registered for manual time.
// Processors are warmed up before the steady measurements.
constexpr int kSlice = 48;
constexpr float kRate = 48000.0f;
// One slice lasts 48 / 48000 s = 1 ms, so 200 calls make 200 ms; a change to kSlice or kRate
// changes that time.
constexpr int kGlideCalls = 200;  // 200 ms one way

// At 48 kHz, 48 frames hold exactly one cycle of 1000 Hz on the left and three of 3000 Hz on the
// right. The same slice can therefore be fed again and again without a jump at its edges.
struct Slice {
    std::vector<float> l, r;
    Slice() : l(kSlice), r(kSlice) {
        for (int i = 0; i < kSlice; ++i) {
            l[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * i / kRate));
            r[i] = 0.5f * float(std::sin(2.0 * M_PI * 3000.0 * i / kRate));
        }
    }
};

std::unique_ptr<libFXTonelift> makeProcessor(float transpose, bool steps) {
    auto p = std::make_unique<libFXTonelift>(200.0f);
    p->setSampleRate(kRate);
    p->setMaxBlockSize(kSlice);
    p->setParameter(kTransposeSteps, steps ? 1.0f : 0.0f);
    p->setParameter(kTranspose, transpose);
    p->setAntiAlias(true);
    // Comes last, so that the reset happens with rate, transpose and anti-alias already set.
    p->reset();
    return p;
}

void BM_AntiAliasFiltersBothChannels(benchmark::State& s) {
    quill::EllipticSubBandFilter left, right;
    // Seven semitones as a frequency ratio: 2^(7/12), about 1.498, matching the 7.0f of the steady
    // run.
    const double subDivision = std::pow(2.0, 7.0 / 12.0);
    left.setSubDivision(subDivision);
    right.setSubDivision(subDivision);
    Slice in, out;
    for (auto _ : s) {
        for (int i = 0; i < kSlice; ++i) {
            out.l[i] = float(left.processSample(in.l[i] + quill::EllipticSubBandFilter::kDenormalOffset));
            out.r[i] = float(right.processSample(in.r[i] + quill::EllipticSubBandFilter::kDenormalOffset));
        }
        benchmark::ClobberMemory();
    }
}

void BM_ToneliftSteady(benchmark::State& s) {
    auto p = makeProcessor(7.0f, true);
    Slice in, out;
    const StereoBuffers i{in.l.data(), in.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    // 1000 slices are one second of audio, run untimed so that the start-up is over before
    // measuring.
    for (int k = 0; k < 1000; ++k) p->process(i, o, kSlice);
    for (auto _ : s) {
        p->process(i, o, kSlice);
        benchmark::ClobberMemory();
    }
}

void BM_ToneliftGliding(benchmark::State& s) {
    auto p = makeProcessor(0.0f, false);
    Slice in, out;
    const StereoBuffers i{in.l.data(), in.r.data()};
    StereoBuffers o{out.l.data(), out.r.data()};
    int calls = 0;
    bool up = false;
    for (auto _ : s) {
        // The test reads the count before lowering it. The first call sees 0, sets the target to
        // 12 and reloads 200; the next 200 calls see 200 down to 1, and the one after sees 0 and
        // turns back.
        if (calls-- == 0) {
            calls = kGlideCalls;
            up = !up;
            p->setParameter(kTranspose, up ? 12.0f : 0.0f);
        }
        p->process(i, o, kSlice);
        benchmark::ClobberMemory();
    }
}

// The first block after a resume (a rate set, then a reset, as a host resumes)
// at 64 frames, against the 99th percentile of steady 64-frame blocks.
constexpr int kSmallBlock = 64;

struct SmallBlocks {
    std::unique_ptr<libFXTonelift> p = makeProcessor(7.0f, true);
    std::vector<float> l, r;
    SmallBlocks() : l(kSmallBlock), r(kSmallBlock) {
        for (int i = 0; i < kSmallBlock; ++i) l[i] = r[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * i / kRate));
        // 2000 blocks of 64 frames, about 2.7 s of audio, run as warm-up. The member initialisers
        // have already built the processor and sized the buffers by then.
        for (int k = 0; k < 2000; ++k) run();
    }
    void run() {
        const StereoBuffers in{l.data(), r.data()};
        // Input and output are the same two vectors, so the block is processed in place.
        StereoBuffers out{l.data(), r.data()};
        p->process(in, out, kSmallBlock);
    }
};

void BM_ToneliftSteadyBlockP99(benchmark::State& s) {
    SmallBlocks b;
    qor_bench::steadyBlockPercentile99(s, 2000, [&] { b.run(); });
}

void BM_ToneliftFirstBlockAfterResume(benchmark::State& s) {
    SmallBlocks b;
    qor_bench::blockAfter(
        s,
        [&] {
            // Twenty blocks put the processor back in running state, so that each resume
            // interrupts a signal instead of following directly on the last one.
            for (int k = 0; k < 20; ++k) b.run();
            b.p->setSampleRate(kRate);
            b.p->reset();
        },
        [&] { b.run(); });
}

BENCHMARK(BM_AntiAliasFiltersBothChannels);
BENCHMARK(BM_ToneliftSteady);
BENCHMARK(BM_ToneliftGliding);
QOR_RATIO("BM_ToneliftSteady", "BM_AntiAliasFiltersBothChannels", 6.0);
QOR_RATIO("BM_ToneliftGliding", "BM_ToneliftSteady", 8.0);
BENCHMARK(BM_ToneliftSteadyBlockP99)->UseManualTime()->Iterations(10)->Repetitions(5);
BENCHMARK(BM_ToneliftFirstBlockAfterResume)->UseManualTime()->Iterations(200)->Repetitions(5);
// Google Benchmark appends a fixed iteration count and the manual time mark to a benchmark's name.
// Changing Iterations(200) or Iterations(10) above therefore means changing these strings.
QOR_RATIO("BM_ToneliftFirstBlockAfterResume/iterations:200/manual_time",
          "BM_ToneliftSteadyBlockP99/iterations:10/manual_time", 3.0);
}  // namespace
