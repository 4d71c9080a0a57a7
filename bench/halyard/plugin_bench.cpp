// Costs of the plug-in object's block and of its delay line and gain stage,
// against one memcpy of a 512-frame stereo block.
#include <benchmark/benchmark.h>

#include <cstring>

#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/DelayCompensator.h"
#include "halyard/GainSmoother.h"
#include "ratio.h"

using namespace Halyard;

namespace {

// Measures a plug-in object around a pass-through effect, and separately the gain stage and delay
// line it is compared with, all on 512-frame stereo blocks. The hooks at the end supply
// PassThrough as this program's effect, so the time of runPlugin is almost wholly the plug-in
// object's own. Block provides the test signal and owns its four buffers.
constexpr int kFrames = 512;

// Copies its input to its output, the least an effect does.
class PassThrough : public CInsertFX {
public:
    void process(const StereoBuffers& in, StereoBuffers& out, const TransportInfo*, int32_t frames) override {
        std::memcpy(out.left, in.left, sizeof(float) * size_t(frames));
        std::memcpy(out.right, in.right, sizeof(float) * size_t(frames));
    }
    // Every index gets the address of the same member, which is valid as long as the effect lives.
    float* getModulationAmount(int32_t) override { return &modulation; }
    const ParameterDescriptor* getParameterDescriptor(int32_t) override { return nullptr; }
    float modulation = 0.0f;
};

// Channel buffers as hosts hand them over: separately allocated and aligned,
// which also keeps the copy baseline clear of misaligned slow paths.
struct Channel {
    float* data;
    explicit Channel(int n) : data(allocZeroedFloats(n)) {}
    ~Channel() { freeFloatBuffer(data); }
    // The destructor frees the buffer, so a copy would free the same memory twice.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
};

struct Block {
    Channel inL{kFrames}, inR{kFrames}, outL{kFrames}, outR{kFrames};
    Block() {
        for (int i = 0; i < kFrames; ++i) {
            // Runs from -0.25 to about 0.245: for i = 3, 111 % 101 = 10 gives about -0.2. The
            // right channel is the left one inverted.
            inL.data[i] = 0.5f * float((i * 37) % 101) / 101.0f - 0.25f;
            inR.data[i] = -inL.data[i];
        }
    }
};

void BM_MemcpyStereoBlock(benchmark::State& state) {
    // Both channels lie in one buffer, so the baseline is a single copy of 1024 floats, 4096
    // bytes.
    Channel src(2 * kFrames), dst(2 * kFrames);
    for (auto _ : state) {
        std::memcpy(dst.data, src.data, sizeof(float) * 2 * kFrames);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(dst.data);
}
BENCHMARK(BM_MemcpyStereoBlock);

void runPlugin(benchmark::State& state, bool bypassed) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(kFrames);
    // Bypass is set before the loop, so the timed blocks don't include the parameter change.
    if (bypassed) plugin.findParameterByName("kBypass")->setValue(1.0f);
    Block b;
    float* inputs[2] = {b.inL.data, b.inR.data};
    float* outputs[2] = {b.outL.data, b.outR.data};
    for (auto _ : state) {
        // A new context is built for each block, and its construction counts in the measured time.
        ProcessContext ctx(inputs, 1, outputs, 1, kFrames);
        ctx.transport.tempo = 120.0f;
        plugin.process(&ctx);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(b.outL.data);
}

void BM_ProcessLimiterOff(benchmark::State& state) { runPlugin(state, false); }
BENCHMARK(BM_ProcessLimiterOff);
void BM_ProcessBypassed(benchmark::State& state) { runPlugin(state, true); }
BENCHMARK(BM_ProcessBypassed);

void BM_GainSettled(benchmark::State& state) {
    Block b;
    // No target is ever set, so the smoother stays at its initial gain and has nothing to glide
    // to.
    GainSmoother g;
    StereoBuffers pair{b.inL.data, b.inR.data};
    for (auto _ : state) {
        g.applyStereo(pair, kFrames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GainSettled);

void BM_GainGliding(benchmark::State& state) {
    Block b;
    GainSmoother g;
    StereoBuffers pair{b.inL.data, b.inR.data};
    bool up = false;
    for (auto _ : state) {
        // The target alternates between 0.5 and 1 with every block, starting at 0.5, so each call
        // begins with a new target.
        g.setTarget(up ? 1.0f : 0.5f);  // never settles
        up = !up;
        g.applyStereo(pair, kFrames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GainGliding);

void BM_DelayInPlace96(benchmark::State& state) {
    Block b;
    DelayCompensator d;
    d.init(32000);
    d.setDelay(96);
    for (auto _ : state) {
        // Output goes over the input, so the delay line has to take in each sample before its
        // place is overwritten.
        d.process(b.inL.data, b.inR.data, b.inL.data, b.inR.data, kFrames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DelayInPlace96);

// All five limits share the one memcpy baseline, so changing that benchmark shifts every ratio
// here.
QOR_RATIO("BM_ProcessLimiterOff", "BM_MemcpyStereoBlock", 16.0);
QOR_RATIO("BM_ProcessBypassed", "BM_MemcpyStereoBlock", 12.0);
QOR_RATIO("BM_GainSettled", "BM_MemcpyStereoBlock", 2.0);
QOR_RATIO("BM_GainGliding", "BM_MemcpyStereoBlock", 24.0);
QOR_RATIO("BM_DelayInPlace96", "BM_MemcpyStereoBlock", 6.0);

}  // namespace

// The module hooks of this program: the pass-through effect, no editor.
const char* getPluginName() { return "QOR Bench"; }
// These functions stand outside the unnamed namespace because code in other translation units must
// be able to link to them.
int32_t getPluginUniqueID() { return 0x51626e63; }
// Makes a new effect on each call and keeps no pointer to it.
CInsertFX* createInsertFX() { return new PassThrough; }
bool hasSidechainInput() { return false; }
