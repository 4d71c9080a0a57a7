// What the suite's tests share about the module under test: its pack, the
// parameters a host sees, and the signals and runs every binding's test uses.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ModulePack.h"
#include "SuiteConfig.h"
#include "modules/kit/ModuleEntry.h"

namespace ModuleSuite {

// Under the sanitizers the noise runs are shorter; every check still runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kNoiseSeconds = 2.0;
#else
constexpr double kNoiseSeconds = 10.0;
#endif

// The rates the noise runs at, and the rates the latency and bad input are tried at.
inline constexpr float kNoiseRates[] = {44100.0f, 48000.0f, 96000.0f};
inline constexpr float kAllRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
// Rates few hosts run at, tried like those above.
inline constexpr float kAbsurdRates[] = {8000.0f, 11025.0f, 22050.0f, 176400.0f, 352800.0f, 384000.0f};

// The pack of the module the suite tests, read once.
const ModulePack& modulePack();

// The parameters of a plug-in object of the module, as a host sees them.
struct HostParameters {
    std::vector<std::string> ids;  // identities by host index (HalyardOS::getHostParameterIdentity)
    int32_t bypass = -1;           // host index of "kBypass"
    // The host index and normalised value of each parameter the demo's preset
    // sets or the demo moves, as the demo leaves it.
    std::vector<std::pair<int32_t, double>> demoEnd;
    // The same of the settings the latency check runs at.
    std::vector<std::pair<int32_t, double>> latencyCheck;
};
// Made once, in the caller's home.
const HostParameters& hostParameters();

// Where a module made in the caller's home reads its default preset:
// "Default Preset.fxPreset" in the effect's content folder.
std::filesystem::path defaultPresetPath();

// Preset files for the default preset: first the effect's own, every
// parameter moved off its default; then files it must not take: another
// effect's header before the effect's own chunk, random bytes, the own file
// cut short, and the own header before a chunk without the parameter block.
struct PresetFile {
    const char* what;
    std::vector<uint8_t> bytes;
};
std::vector<PresetFile> defaultPresetFiles();
// Writes the bytes as the file, making its folders.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The host chunk the demo starts from; empty when it starts fresh.
const std::vector<uint8_t>& demoChunk();

// Block lengths from 1 to 4096, one of each size class in turn.
int blockLength(int k);

// Deterministic noise in -1..1.
struct Noise {
    uint32_t seed = 12345;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
};

// Sets parameters from a thread of its own until stopped, every one in turn to
// a value in 0..1, while the audio runs.
class Automation {
public:
    Automation(int32_t count, std::function<void(int32_t index, double value)> set);
    ~Automation();
    // Whole passes over every parameter so far.
    int64_t passes() const { return m_sets.load() / (m_count > 0 ? m_count : 1); }
    void stop();

private:
    int32_t m_count;
    std::function<void(int32_t, double)> m_set;
    std::atomic<bool> m_running{true};
    std::atomic<int64_t> m_sets{0};
    std::thread m_thread;
};

// Input channels of a block: the main pair, then a side-chain pair of its own
// noise, which a module without a side-chain input never reads.
constexpr int kInputChannels = 4;

// Runs one block: frames, position in frames, kInputChannels input and two
// output channels.
using BlockRunner = std::function<void(int, long, float* const*, float* const*)>;

// kNoiseSeconds of noise at `rate` in blocks of 1 to 4096 frames, and more
// until the automation has made a whole pass; every output sample must be finite.
void runNoise(float rate, const Automation& automation, const BlockRunner& run);

// One instance's answer for one input: the latency it reported and its left output.
struct Rendered {
    int latency = -1;
    std::vector<float> left;
};

// 0.7 seconds of noise after the latency at the rate.
std::vector<float> alignmentNoise(float rate);

// The latency of a plug-in object of the module at `rate`: the effect's and
// the limiter's.
int objectLatency(float rate);

// The bypassed output is the input delayed by exactly the latency, and that is
// the plug-in object's; at the rates of kAllRates the processed output also
// lines up with the bypassed one.
void expectLinedUp(const std::vector<float>& in, const Rendered& processed, const Rendered& bypassed, float rate);

// Clean blocks, one of NaN, one of Inf, then clean blocks for half a second
// past the latency: every output sample finite and the output not silenced.
// run(n, in, out) runs one block of kInputChannels and two output channels;
// the side-chain pair carries the main one.
void expectBadBlocksForgotten(float rate, const std::function<void(int, float* const*, float* const*)>& run);

}  // namespace ModuleSuite
