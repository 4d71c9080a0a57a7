// One second of 48 kHz stereo through the freeze engine (44,100 engine frames
// in the 44- and 45-frame slices the effect hands it), at the table defaults
// and frozen with the spectral path, against a base engine that copies its block.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/glaciate/engine/PhaseVocoder.h"
#include "effects/glaciate/engine/libFXGlaciate.h"
#include "ratio.h"
#include "tests/effects/glaciate/table_fixture.h"

namespace {
constexpr int kFrames = 44100;

class CopyFX : public libFX::CFXBase {
public:
    // Called through the same base class and in the same slices as the engine, so the loop's own
    // cost is on both sides of the ratios.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override {
        ippsCopy_32f(in.left, out.left, frames);
        ippsCopy_32f(in.right, out.right, frames);
    }
};

struct Audio {
    std::vector<float> inL, inR, outL, outR;
    Audio() : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames) {
        uint32_t seed = 1;
        for (int i = 0; i < kFrames; ++i) {
            // The unsigned product wraps modulo 2^32, which gives the same noise on each run. The
            // top 24 bits, 0 to 16777215, map to [-1, 1): the first seed, 1015568748, gives
            // 3967065 / 8388608 - 1, about -0.527, and the right channel gets about 0.264.
            seed = seed * 1664525u + 1013904223u;
            inL[i] = float(seed >> 8) / 8388608.0f - 1.0f;
            inR[i] = -inL[i] * 0.5f;
        }
    }
};

// Every ratio compares times in one unit, so all benchmarks report nanoseconds.
// Nine 44-frame slices and one of 45 every 441 frames.
void runSecond(libFX::CFXBase& fx, Audio& a) {
    int pos = 0;
    for (int k = 0; pos < kFrames; ++k) {
        // Ten slices make 9 * 44 + 45 = 441 frames, so 100 rounds, or 1000 calls, cover the 44100
        // exactly. The min guards the buffer ends should kFrames stop being a multiple of 441.
        const int n = std::min(k % 10 == 9 ? 45 : 44, kFrames - pos);
        StereoBuffers in{&a.inL[pos], &a.inR[pos]};
        StereoBuffers out{&a.outL[pos], &a.outR[pos]};
        fx.process(in, out, n);
        pos += n;
    }
}

void BM_CopyBase(benchmark::State& s) {
    CopyFX fx;
    Audio a;
    for (auto _ : s) {
        runSecond(fx, a);
        benchmark::ClobberMemory();
    }
}

struct Engine {
    CCriticalSection lock;
    std::vector<Glaciate::ParameterRange> ranges = glaciate_test::tableRanges();
    std::unique_ptr<Glaciate::libFXGlaciate> fx;
    Engine() {
        lock.create();
        fx = std::make_unique<Glaciate::libFXGlaciate>(&lock);
        glaciate_test::applyDefaults(*fx, ranges.data());
    }
    ~Engine() {
        // The engine was built on the lock's address, so it goes first. Left to member
        // destruction, it would be destroyed only after this body had already destroyed the lock.
        fx.reset();
        lock.destroy();
    }
};

void BM_GlaciateDefaults(benchmark::State& s) {
    Engine e;
    Audio a;
    for (auto _ : s) {
        runSecond(*e.fx, a);
        benchmark::ClobberMemory();
    }
}

void BM_GlaciateFrozenSpectral(benchmark::State& s) {
    Engine e;
    // All of this is set once, before the first slice. The engine is not reset between passes, so
    // each pass continues from the state the last one left.
    e.fx->setParameter(Glaciate::kSpeed, 0.0f);
    e.fx->setParameter(Glaciate::kMixGrainSpect, 1.0f);
    e.fx->setParameter(Glaciate::kSpectralSmear, 0.5f);
    e.fx->setTransportPlaying(true);
    e.fx->postEvent(Glaciate::kEventFreezeOn, true);
    e.fx->setParameter(Glaciate::kFreeze, 1.0f);
    Audio a;
    for (auto _ : s) {
        runSecond(*e.fx, a);
        benchmark::ClobberMemory();
    }
}

void BM_PhaseVocoderFrame(benchmark::State& s) {
    Glaciate::PhaseVocoder pv(4096, 4);
    pv.setHold(0.5f);
    Audio a;
    std::vector<float> l(4096), r(4096), outL(1024), outR(1024);
    for (auto _ : s) {
        // Refilled inside the timed loop, so each pass starts from the same 4096 samples whatever
        // processFrame leaves in l and r. The copies therefore count towards the reported time.
        std::copy_n(a.inL.begin(), 4096, l.begin());
        std::copy_n(a.inR.begin(), 4096, r.begin());
        pv.processFrame(l.data(), r.data(), outL.data(), outR.data(), true, false, false);
        benchmark::ClobberMemory();
    }
}
}  // namespace

BENCHMARK(BM_CopyBase);
BENCHMARK(BM_GlaciateDefaults);
BENCHMARK(BM_GlaciateFrozenSpectral);
BENCHMARK(BM_PhaseVocoderFrame);
// Both limits are multiples of the plain copy's time; the single vocoder frame is reported without
// a limit.
QOR_RATIO("BM_GlaciateDefaults", "BM_CopyBase", 1000);
QOR_RATIO("BM_GlaciateFrozenSpectral", "BM_CopyBase", 1100);
