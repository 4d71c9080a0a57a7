// The cutoff filter bank against one cookbook biquad over the same stereo
// block, with steady targets and with both targets switching every 10 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/CutoffFilterBank.h"
#include "dsp/RbjBiquad.h"
#include "ratio.h"

namespace {
constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
// 480 / 48000 = 0.01 s. It differs from the block length, so the switch point wanders through
// successive blocks.
constexpr int kSwitchFrames = 480;  // 10 ms

struct Block {
    std::vector<float> l, r;
    Block() : l(kBlock), r(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            l[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate));
            r[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 3300.0 * i / kRate));
        }
    }
};

// Fixes the rate and both slopes, which the steady and switching runs share; the cutoffs are left
// to the caller.
std::unique_ptr<CutoffFilterBank> makeBank() {
    auto b = std::make_unique<CutoffFilterBank>();
    b->setSampleRate(kRate);
    b->setLowpassSlope(2);
    b->setHighpassSlope(2);
    return b;
}

void BM_RbjBiquadStereo(benchmark::State& s) {
    RbjBiquad f;
    f.type = RbjBiquad::PEAKING;
    f.useBandwidth = true;
    f.q = 1.02f;
    f.gainDb = 6.0f;
    f.setSampleRate(static_cast<int>(kRate));
    f.setFrequency(2000.0f);
    Block block;
    StereoBuffers io{block.l.data(), block.r.data()};
    for (auto _ : s) {
        f.process(io, io, kBlock);
        benchmark::ClobberMemory();
    }
}

void BM_CutoffFilterBankSteady(benchmark::State& s) {
    auto b = makeBank();
    b->setLowpassCutoff(5000.0f);
    b->setHighpassCutoff(200.0f);
    b->reset();
    Block block;
    StereoBuffers io{block.l.data(), block.r.data()};
    for (auto _ : s) {
        b->process(io, io, nullptr, kBlock);
        benchmark::ClobberMemory();
    }
}

// Both targets swap between 100 Hz and 10 kHz every 480 frames.
struct Switcher {
    // Held by reference, so the bank must outlive the switcher.
    CutoffFilterBank& bank;
    // Carried over between calls and kept within 1 to 480, so every pass of the loop below
    // advances by at least one frame.
    int untilSwitch = kSwitchFrames;
    bool high = false;
    void run(StereoBuffers& io, int frames) {
        for (int done = 0; done < frames;) {
            // Cuts the block at the switch point. The first block of 512 runs as 480 + 32 and
            // leaves 448; the next runs as 448 + 64 and leaves 416. The pattern repeats after 15
            // blocks, which are 7680 frames or 16 switches.
            const int n = std::min(untilSwitch, frames - done);
            StereoBuffers part{io.left + done, io.right + done};
            bank.process(part, part, nullptr, n);
            done += n;
            untilSwitch -= n;
            if (untilSwitch == 0) {
                untilSwitch = kSwitchFrames;
                // The targets move in opposite directions: the first flip sends the lowpass to 10
                // kHz and the highpass to 100 Hz, the second reverses both.
                high = !high;
                bank.setLowpassCutoff(high ? 10000.0f : 100.0f);
                bank.setHighpassCutoff(high ? 100.0f : 10000.0f);
            }
        }
    }
};

void BM_CutoffFilterBankSwitching(benchmark::State& s) {
    auto b = makeBank();
    // Lives outside the timed loop, so the phase of the switching continues from the 400 warm-up
    // blocks, about 426 switches, into the measurement.
    Switcher sw{*b};
    Block block;
    StereoBuffers io{block.l.data(), block.r.data()};
    // Warm the lanes' caches along the repeating glide paths.
    for (int i = 0; i < 400; ++i) sw.run(io, kBlock);
    for (auto _ : s) {
        sw.run(io, kBlock);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RbjBiquadStereo);
BENCHMARK(BM_CutoffFilterBankSteady);
BENCHMARK(BM_CutoffFilterBankSwitching);
QOR_RATIO("BM_CutoffFilterBankSteady", "BM_RbjBiquadStereo", 10.0);
// The switching limit is relative to the steady run, so together the two lines allow 20 times the
// biquad.
QOR_RATIO("BM_CutoffFilterBankSwitching", "BM_CutoffFilterBankSteady", 2.0);
}  // namespace
