/*
 * Supplies the test data and the shared runs that check a module through whichever binding the
 * caller wraps in a callback. Pack, host parameters and demo chunk are built on first use and kept
 * for the process. The preset helpers build one good file and several damaged ones from a live
 * effect. The signal runs feed seeded noise in blocks, so their input is the same each time, and
 * report through gtest; the latency they expect comes from a plug-in object made apart from the
 * binding.
 */
#include "SuiteSupport.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <limits>
#include <cstring>
#include <fstream>
#include <memory>

#include "CORE/CoreRegistry.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CSinglePresetFile.h"
#include "modules/kit/ModuleKit.h"
#include "tests/support/signal_lag.h"
#include "tests/support/stored_block.h"

namespace ModuleSuite {

const ModulePack& modulePack() {
    static const ModulePack pack(config().moduleFile);
    return pack;
}

const HostParameters& hostParameters() {
    static const HostParameters parameters = [] {
        HostParameters p;
        Halyard::HalyardCallback callback;
        CKeystone_HalyardPlugin plugin(&callback);
        for (int32_t i = 0; i < plugin.getHostParameterCount(); ++i) {
            // Identities are appended in host order, so a position in the list is the host index.
            p.ids.push_back(plugin.getHostParameterIdentity(i));
            if (p.ids.back() == "kBypass") p.bypass = i;
        }
        CInsertFX* effect = plugin.getEffect();
        // Resolves an identity to its host index and stores the normalised value; an identity the
        // effect lacks is skipped. An earlier entry for the same index is erased first, so the
        // last value wins: a preset's 0.2 followed by a move to 0.8 leaves just 0.8. That is why
        // the preset is added before the moves.
        auto add = [effect](std::vector<std::pair<int32_t, double>>& to, const char* id, float plain) {
            const int32_t index = effect ? ModuleKit::findHostParameter(*effect, id) : -1;
            if (index < 0) return;
            const double value = ModuleKit::findHostParameterProperty(*effect, id)->plainToNormalized(plain);
            std::erase_if(to, [index](const auto& held) { return held.first == index; });
            to.emplace_back(index, value);
        };
        const ModuleKit::DemoSetting& demo = ModuleKit::thisModule().demo;
        if (const ModuleKit::PresetEntry* preset = ModuleKit::findPreset(ModuleKit::thisModule(), demo.preset))
            for (const ModuleKit::PresetSetting& setting : preset->settings) add(p.demoEnd, setting.id, setting.value);
        for (const ModuleKit::DemoMove& move : demo.moves) add(p.demoEnd, move.id, move.value);
        for (const ModuleKit::PresetSetting& setting : ModuleKit::thisModule().latencyCheck)
            add(p.latencyCheck, setting.id, setting.value);
        return p;
    }();
    return parameters;
}

std::filesystem::path defaultPresetPath() {
    // The effect is made only to learn the name its content folder goes by. Without a folder the
    // path is empty.
    const std::unique_ptr<CInsertFX> effect(ModuleKit::thisModule().create());
    const char* folder = getContentLocation(effect->getEffectName());
    return folder && *folder ? std::filesystem::path(folder) / "Default Preset.fxPreset" : std::filesystem::path();
}

namespace {

// A preset file: the header naming the effect and claiming `length` bytes, then the chunk.
std::vector<uint8_t> presetFile(const char* effectName, const std::vector<uint8_t>& chunk, uint32_t length) {
    Velum::PresetFileHeader header;
    std::memset(&header, 0, sizeof header);
    // The copy is bounded by the header's field, and the zeroed header pads a shorter name.
    std::memcpy(header.effectName, effectName, strnlen(effectName, sizeof header.effectName));
    std::memcpy(header.presetName, "Default Preset", 14);
    // The length is stored lowest byte first, so 0x1234 becomes 34 12 00 00. It is passed apart
    // from the chunk because the header's claim is independent of the bytes that follow.
    for (int i = 0; i < 4; ++i) header.chunkLength[i] = uint8_t(length >> (8 * i));
    std::vector<uint8_t> bytes(sizeof header + chunk.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    std::copy(chunk.begin(), chunk.end(), bytes.begin() + std::ptrdiff_t(sizeof header));
    return bytes;
}

}  // namespace

std::vector<PresetFile> defaultPresetFiles() {
    const std::unique_ptr<CInsertFX> effect(ModuleKit::thisModule().create());
    for (int32_t i = 0; i < effect->getPropertyManager()->getParameterCount(); ++i) {
        Halyard::ParameterProperty* p = effect->getPropertyManager()->getParameter(i);
        // The values have to be set before the chunk is taken, since the chunk is what carries
        // them into the files. Bypass keeps its own value.
        if (std::strcmp(p->getId(), "kBypass") != 0) p->setNormalized(0.7f);
    }
    const void* data = nullptr;
    uint32_t size = 0;
    effect->getChunk(&data, &size);
    const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Only the entry's name changes, to PP_DATA_OLD; its bytes are left as they were.
    const std::vector<uint8_t> withoutBlock =
        qor_test::withEntryChanged(chunk, "PP_DATA", [](std::string& name, std::vector<uint8_t>&) { name += "_OLD"; });
    const char* name = effect->getEffectName();
    std::vector<uint8_t> random(4096);
    Noise noise{4242};
    for (uint8_t& b : random) {
        noise.next();
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = uint8_t(noise.seed >> 24);
    }
    std::vector<uint8_t> cut = presetFile(name, chunk, uint32_t(chunk.size()));
    // Half the chunk is dropped from the end while the header goes on claiming the full length: a
    // chunk of 1000 bytes keeps 500.
    cut.resize(cut.size() - chunk.size() / 2);
    return {
        {"own", presetFile(name, chunk, uint32_t(chunk.size()))},
        {"another effect's", presetFile("Another Effect", chunk, uint32_t(chunk.size()))},
        {"random", random},
        {"cut short", cut},
        {"without the parameter block", presetFile(name, withoutBlock, uint32_t(withoutBlock.size()))},
    };
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const std::vector<uint8_t>& demoChunk() {
    // A file that is not there reads as an empty chunk.
    static const std::vector<uint8_t> chunk = readFile(config().demoChunk);
    return chunk;
}

int blockLength(int k) {
    static const int sizes[] = {1, 4096, 7, 512, 33, 2048, 128, 1000, 64, 3, 4095, 257};
    // One cycle of twelve blocks covers 12244 frames. No length may exceed 4096, the size of the
    // buffers the noise run allocates.
    return sizes[k % 12];
}

Automation::Automation(int32_t count, std::function<void(int32_t, double)> set)
    : m_count(count), m_set(std::move(set)) {
    // The thread starts in the constructor's body, when the members it uses are already
    // initialised. The setter runs on this thread, at the same time as the caller's audio. The
    // count is stored after the setter returns, so passes() counts finished sets only: 12 sets of
    // 5 parameters are 2 passes. With no parameters the loop ends at once.
    m_thread = std::thread([this] {
        Noise noise{777};
        for (int64_t k = 0; m_running.load() && m_count > 0; ++k) {
            m_set(int32_t(k % m_count), 0.5 + 0.5 * noise.next());
            m_sets.store(k + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
}

// The thread uses this object's members, so it has to be joined before they go.
Automation::~Automation() { stop(); }

void Automation::stop() {
    // The flag must fall before the join, or the join would wait forever. The joinable test lets
    // the destructor follow an explicit stop.
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
}

void runNoise(float rate, const Automation& automation, const BlockRunner& run) {
    std::vector<float> inL(4096), inR(4096), sideL(4096), sideR(4096), outL(4096), outR(4096);
    float* inputs[kInputChannels] = {inL.data(), inR.data(), sideL.data(), sideR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    // The side-chain has its own seed, so it is not a copy of the main pair.
    Noise noise, side{54321};
    const long total = long(rate * kNoiseSeconds);
    // A light effect runs far faster than real time; on a busy machine the
    // automation thread may need longer than the audio lasts for its first pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long done = 0;
    size_t firstBad = SIZE_MAX;
    // The full length is rendered in any case; the deadline limits only the extra blocks spent
    // waiting for the automation's first pass.
    for (int k = 0; done < total || (automation.passes() < 1 && std::chrono::steady_clock::now() < deadline); ++k) {
        const int n = blockLength(k);
        for (int i = 0; i < n; ++i) {
            inL[size_t(i)] = 0.5f * noise.next();
            inR[size_t(i)] = 0.5f * noise.next();
            sideL[size_t(i)] = 0.5f * side.next();
            sideR[size_t(i)] = 0.5f * side.next();
        }
        run(n, done, inputs, outputs);
        // Only the first bad frame is kept, counted from the start of the run, so a broken effect
        // gives one failure and not one for each sample.
        for (int i = 0; i < n && firstBad == SIZE_MAX; ++i)
            if (!std::isfinite(outL[size_t(i)]) || !std::isfinite(outR[size_t(i)])) firstBad = size_t(done + i);
        done += n;
    }
    EXPECT_EQ(firstBad, SIZE_MAX) << "the first output frame that is not finite";
    EXPECT_GE(automation.passes(), 1) << "every parameter was automated while the audio ran";
}

std::vector<float> alignmentNoise(float rate) {
    // The latency is added so that 0.7 seconds remain to compare once the output starts: 48000 Hz
    // with a latency of 64 gives 33664 samples. Clamping at 0 keeps a negative latency from
    // becoming a huge size.
    return qor_test::whiteNoise(size_t(rate * 0.7f) + size_t(std::max(objectLatency(rate), 0)), 2024);
}

int objectLatency(float rate) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    // The rate is set first because the latency can depend on it.
    plugin.setSampleRate(rate);
    return plugin.getLatency();
}

void expectLinedUp(const std::vector<float>& in, const Rendered& processed, const Rendered& bypassed, float rate) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(processed.latency, bypassed.latency);
    const int latency = processed.latency;
    ASSERT_GE(latency, 0);
    EXPECT_EQ(latency, objectLatency(rate)) << "the binding reports other than the plug-in object's latency";
    // At least a thousand frames must remain past the latency, or the comparisons below would
    // prove little.
    ASSERT_GT(in.size(), size_t(latency) + 1000);
    ASSERT_EQ(bypassed.left.size(), in.size());
    // The match is exact, sample for sample: at a latency of 64, output frame 64 must equal input
    // frame 0. The frames before the latency are not compared.
    for (size_t i = 0; i + size_t(latency) < in.size(); ++i)
        ASSERT_EQ(bypassed.left[i + size_t(latency)], in[i]) << "bypassed frame " << i + size_t(latency);
    // Off the usual rates only the figure and the bypass are held: how the
    // processed output lines up there is the effect's own.
    if (std::find(std::begin(kAllRates), std::end(kAllRates), rate) == std::end(kAllRates)) return;
    const ModuleKit::Alignment& rule = ModuleKit::thisModule().alignment;
    // A limit of 0 means the rule holds at every rate in the list.
    if (rule.linesUpToRate > 0.0 && rate > rule.linesUpToRate) return;
    // An inverting effect is flipped back first, so that its best match is a positive correlation.
    std::vector<float> output = processed.left;
    if (rule.inverted)
        for (float& x : output) x = -x;
    const qor_test::Lag found = qor_test::bestLag(bypassed.left, output, -16, 16);
    EXPECT_GE(found.lag, -1) << "processed leads the bypassed output by " << -found.lag;
    // The window is one frame early to one frame late, plus the phase lag the module allows: 3
    // such frames accept lags from -1 to 4.
    EXPECT_LE(found.lag, 1 + rule.phaseLagFrames) << "processed lags the bypassed output by " << found.lag;
    EXPECT_GT(found.correlation, 0.3);  // off its lag the noise does not correlate
}

void expectBadBlocksForgotten(float rate, const std::function<void(int, float* const*, float* const*)>& run) {
    SCOPED_TRACE(rate);
    const int n = 512;
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    // The side-chain pointers alias the main pair, so the bad samples reach both inputs.
    float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    const std::vector<float> noise = qor_test::whiteNoise(size_t(n), 7);
    // Four blocks cover the clean start and the two bad ones; the rest follow them. At 48000 Hz
    // with a latency of 64 that is 4 + 24064 / 512 = 51 blocks.
    const int blocks = 4 + (int(rate * 0.5f) + std::max(objectLatency(rate), 0)) / n;
    double after = 0.0;
    for (int block = 0; block < blocks; ++block) {
        const float bad = block == 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < size_t(n); ++i) inL[i] = inR[i] = block == 2 || block == 3 ? bad : noise[i];
        run(n, in, out);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]))
                << "block " << block << " frame " << i;
        // Energy is summed only after the bad blocks, so an effect that stays finite by falling
        // silent still fails.
        if (block > 3)
            for (float v : outL) after += double(v) * v;
    }
    EXPECT_GT(after, 1.0) << "the output carries the noise after the bad blocks";
}

}  // namespace ModuleSuite
