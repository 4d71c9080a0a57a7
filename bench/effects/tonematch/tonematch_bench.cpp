// The whole effect on 512-frame stereo noise blocks at 48 kHz, matching a
// target at full mix and recording, against the FFT engine alone (16384
// points, overlap 8, no frame callback) on the same blocks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/shared/libFXFFTEffect.h"
#include "effects/tonematch/CFXTonematch.h"
#include "noise_blocks.h"
#include "private_home.h"
#include "ratio.h"

namespace {

using Tonematch::CFXTonematch;
using Tonematch::FingerprintRecord;

// Runs the bare FFT engine and the complete effect over the same kind of noise, so that the
// difference is what the effect adds. makeEffect brings the effect into its matching state the way
// a saved state would: two fingerprints are serialised, nested in an outer store, and that store's
// bytes are given to readChunk. effectBlocks then times it with or without recording.
constexpr int kFrames = 512;
constexpr int kBlocks = 16;

struct Noise : qor_bench::NoiseBlocks {
    Noise() : NoiseBlocks(kFrames, kBlocks, 11, 0.5f) {}
};

// Serialises the record into a store of its own and files those bytes under the key. The local
// store is still alive when addData reads them.
void addBlob(CSettingStore& state, const char* key, const FingerprintRecord& record) {
    CSettingStore blob;
    CFXTonematch::fillFingerprintStore(blob, record);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    blob.serialize(&data, &size);
    state.addData(key, data, size);
}

// A current falling with frequency and a flat target, matched at full mix.
std::unique_ptr<CFXTonematch> makeEffect(bool recording) {
    // A static initialiser runs once, so the home is set on the first call only, and before any
    // effect is built.
    static const bool home = (qor_bench::usePrivateHome("tonematch_bench"), true);
    (void)home;
    auto fx = std::make_unique<CFXTonematch>();
    fx->setSampleRate(48000.0f);
    fx->setBlockSize(kFrames);
    auto current = std::make_unique<FingerprintRecord>(), target = std::make_unique<FingerprintRecord>();
    std::memset(current.get(), 0, sizeof *current);
    std::memset(target.get(), 0, sizeof *target);
    // Falls by 0.002 per bin: 0 at bin 0, -2 at bin 1000. The target stays at the zeros set above,
    // hence flat.
    for (int k = 0; k < Tonematch::kRecordSize; ++k) current->magnitudes[k] = -0.002f * float(k);
    CSettingStore state;
    addBlob(state, "CURRENT_FINGERPRINT", *current);
    addBlob(state, "TARGET_FINGERPRINT", *target);
    state.addInt("AUTOGAIN", 1);
    const uint8_t* chunk = nullptr;
    int32_t size = 0;
    state.serialize(&chunk, &size);
    fx->readChunk(chunk, size);
    // Set after readChunk, so that loading the state can't overwrite the mix.
    fx->getParameter(Tonematch::kFingerprintMix)->setValue(1.0f);
    if (recording) fx->startRecording();
    return fx;
}

void BM_Engine(benchmark::State& s) {
    Noise noise;
    // Takes its sizes from the effect's constants, so both sides keep the same FFT if these
    // change. At 16384 points and overlap 8 a frame falls due every 2048 samples, or every fourth
    // block; the time per iteration is an average over blocks with and without one.
    libFX::libFXFFTEffect engine(Tonematch::kFFTSize, Tonematch::kOverlap, kFrames);
    engine.setWindowType(Tonematch::kWindowType);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        engine.process(noise.in(block), out, kFrames);
        block = (block + 1) % kBlocks;
        benchmark::ClobberMemory();
    }
}

void effectBlocks(benchmark::State& s, bool recording) {
    Noise noise;
    auto fx = makeEffect(recording);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        fx->process(noise.in(block), out, nullptr, kFrames);
        block = (block + 1) % kBlocks;
        benchmark::ClobberMemory();
    }
}

void BM_TonematchMatching(benchmark::State& s) { effectBlocks(s, false); }
void BM_TonematchRecording(benchmark::State& s) { effectBlocks(s, true); }

}  // namespace

BENCHMARK(BM_Engine);
BENCHMARK(BM_TonematchMatching);
BENCHMARK(BM_TonematchRecording);
QOR_RATIO("BM_TonematchMatching", "BM_Engine", 2.0);
QOR_RATIO("BM_TonematchRecording", "BM_Engine", 2.0);
