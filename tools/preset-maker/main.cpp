// Makes what a module's pack holds of its own code: the factory presets of its
// table, each a fresh effect from the module's createInsertFX with the preset
// applied and saved as a preset file, and the extra entries of its hook; with
// the list of pack entries they make and the demo's host arguments:
//   qor-preset-maker <output folder>
// The effects run in a private home under the output folder, so the user's
// settings stay untouched. Fails, naming the preset or parameter, on a wrong entry.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CSinglePresetFile.h"
#include "modules/kit/ModuleKit.h"
#include "host_run.h"
#include "wav_file.h"

namespace fs = std::filesystem;
using ModuleKit::ExtraEntry;
using ModuleKit::ModuleEntry;

namespace {

const char* gModuleName = "";

int failure(const std::string& text) {
    std::fprintf(stderr, "qor-preset-maker: %s: %s\n", gModuleName, text.c_str());
    return 1;
}

bool usePrivateHome(const fs::path& home) {
    const char* const folders[][2] = {{"HOME", ""},
                                      {"XDG_CONFIG_HOME", "config"},
                                      {"XDG_DATA_HOME", "data"},
                                      {"XDG_CONFIG_DIRS", "system-config"},
                                      {"XDG_CACHE_HOME", "cache"},
                                      {"XDG_DESKTOP_DIR", "Desktop"},
                                      {"XDG_DOCUMENTS_DIR", "Documents"}};
    for (const auto& folder : folders) {
        fs::path path = home / folder[1];
        std::error_code error;
        fs::create_directories(path, error);
        if (error || setenv(folder[0], path.c_str(), 1) != 0) return false;
    }
    return true;
}

std::unique_ptr<CInsertFX> freshEffect() {
    std::unique_ptr<CInsertFX> effect(createInsertFX());
    if (effect) effect->setSampleRate(44100.0f);
    return effect;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// The file keeps the name it is written under as the preset's name: written
// in a staging folder first, then kept only when it differs.
int makePresets(const ModuleEntry& module, const fs::path& out, std::vector<ExtraEntry>& entries, bool& changed) {
    const std::string why = ModuleKit::checkPresetTable(module);
    if (!why.empty()) return failure(why);
    const fs::path staging = out / "staging";
    for (const ModuleKit::PresetEntry& preset : module.presets) {
        std::unique_ptr<CInsertFX> effect = freshEffect();
        if (!effect) return failure("createInsertFX made no effect");
        std::string error;
        if (!ModuleKit::applyPreset(module, preset, *effect, &error)) return failure(error);
        const fs::path file = fs::path(preset.category) / (std::string(preset.name) + ".fxPreset");
        std::error_code made;
        fs::create_directories((staging / file).parent_path(), made);
        fs::create_directories((out / "Presets" / file).parent_path(), made);
        std::vector<uint8_t> chunk;
        if (!ModuleKit::presetChunk(module, *effect, chunk, &error))
            return failure("preset \"" + ModuleKit::presetKey(preset) + "\": " + error);
        Velum::CSinglePresetFile writer;
        if (made || writer.writeChunk(effect->getEffectName(), chunk.data(), uint32_t(chunk.size()),
                                      (staging / file).c_str()) != 1)
            return failure("cannot write " + (staging / file).string());
        const std::string kept = (out / "Presets" / file).string();
        if (!ModuleKit::writeIfChanged(kept, readFile(staging / file), changed)) return failure("cannot write " + kept);
        entries.push_back({ModuleKit::presetEntryName(preset), kept});
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return 0;
}

int makeExtraEntries(const ModuleEntry& module, const fs::path& out, std::vector<ExtraEntry>& entries) {
    if (!module.writeExtraEntries) return 0;
    const fs::path folder = out / "extra";
    std::error_code error;
    fs::create_directories(folder, error);
    std::vector<ExtraEntry> extra;
    if (error || !module.writeExtraEntries(folder.c_str(), extra)) return failure("the extra entries hook failed");
    std::set<std::string> names;
    for (const ExtraEntry& entry : entries) names.insert(entry.name);
    for (const ExtraEntry& entry : extra) {
        if (entry.name.empty() || !names.insert(entry.name).second)
            return failure("extra entry \"" + entry.name + "\" is unnamed or named twice");
        if (!fs::is_regular_file(entry.file)) return failure("extra entry \"" + entry.name + "\" has no file");
        entries.push_back(entry);
    }
    return 0;
}

std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

// The VST2 host's options for the demo's signal: its generator, length, rate
// and tempo; empty for a signal the host does not make.
std::vector<std::string> demoSignalArguments(const ModuleKit::DemoSetting& demo) {
    std::vector<std::string> args;
    switch (demo.signal) {
    case ModuleKit::DemoSignal::kPhrase: args = {"--phrase"}; break;
    case ModuleKit::DemoSignal::kNoise: args = {"--noise", "1"}; break;
    case ModuleKit::DemoSignal::kSine: args = {"--sine", number(demo.sineHz)}; break;
    case ModuleKit::DemoSignal::kNoiseAndSine: args = {"--noise-sine", number(demo.sineHz)}; break;
    case ModuleKit::DemoSignal::kDrums: args = {"--drums"}; break;
    case ModuleKit::DemoSignal::kPhraseWithBursts: args = {"--phrase-bursts"}; break;
    case ModuleKit::DemoSignal::kWideBass: args = {"--wide-bass"}; break;
    case ModuleKit::DemoSignal::kPad: args = {"--pad"}; break;
    case ModuleKit::DemoSignal::kSaw: args = {"--saw", number(demo.sineHz)}; break;
    case ModuleKit::DemoSignal::kPadOverBass: args = {"--pad-bass"}; break;
    case ModuleKit::DemoSignal::kSawChord: args = {"--saw-chord"}; break;
    case ModuleKit::DemoSignal::kDrumsOverHiss: args = {"--drums-hiss"}; break;
    default: return {};
    }
    args.insert(args.end(), {"--seconds", number(demo.seconds), "--rate", number(demo.rate), "--tempo", "120"});
    return args;
}

// The left channel of the signal the VST2 host plays with those options.
std::vector<float> demoSignal(const std::vector<std::string>& signalArguments) {
    std::vector<std::string> args = {"qor-preset-maker", "--plugin", gModuleName};
    args.insert(args.end(), signalArguments.begin(), signalArguments.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const vst2host::CommandLine line = vst2host::parseCommandLine(int(argv.size()), argv.data());
    vst2host::Audio audio, side;
    std::string error;
    if (!line.error.empty() || !vst2host::makeInputs(line.options, audio, side, error) || audio.channels.empty())
        return {};
    return audio.channels[0];
}

// The host chunk of a plug-in object set up as the demo says, as `chunk`; the
// demo's preparation hears the signal the host plays with `signalArguments`.
int writeDemoChunk(const ModuleEntry& module, const std::vector<ExtraEntry>& entries,
                   const std::vector<std::string>& signalArguments, const fs::path& chunk) {
    const ModuleKit::DemoSetting& demo = module.demo;
    CKeystone_HalyardPlugin plugin(nullptr);
    CInsertFX* effect = plugin.getEffect();
    if (!effect) return failure("createInsertFX made no effect");
    plugin.setSampleRate(float(demo.rate));
    if (demo.preset) {
        const ModuleKit::PresetEntry* preset = ModuleKit::findPreset(module, demo.preset);
        if (!preset) return failure("the demo's preset \"" + std::string(demo.preset) + "\" is no factory preset");
        std::string error;
        if (!ModuleKit::applyPreset(module, *preset, *effect, &error)) return failure(error);
        effect->setPresetName(preset->name);
    }
    if (demo.prepare && !demo.prepare(*effect, demoSignal(signalArguments), demo.rate, entries))
        return failure("the demo's preparation failed");
    const void* data = nullptr;
    const int32_t size = plugin.getChunk(&data);
    if (size <= 0 || !data) return failure("the demo's instance gives no host chunk");
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool changed = false;
    if (!ModuleKit::writeIfChanged(chunk.string(), std::vector<uint8_t>(bytes, bytes + size), changed))
        return failure("cannot write " + chunk.string());
    return 0;
}

// The VST2 host's arguments for the demo: signal, length, rate, the chunk of
// its preset and preparation, and each move as a parameter index and normalised value.
int writeDemoArguments(const ModuleEntry& module, const std::vector<ExtraEntry>& entries, const fs::path& path) {
    const ModuleKit::DemoSetting& demo = module.demo;
    if (!(demo.seconds > 0.0 && demo.seconds <= 60.0)) return failure("the demo is not 0 to 60 seconds long");
    if (!(demo.rate >= 8000.0 && demo.rate <= 384000.0)) return failure("the demo's rate is out of range");
    if (!(demo.silenceSeconds >= 0.0 && demo.silenceSeconds <= 60.0))
        return failure("the demo's silence is not 0 to 60 seconds long");
    std::vector<std::string> args = demoSignalArguments(demo);
    if (args.empty()) return failure("the demo's signal is none the host makes");
    const fs::path chunk = fs::absolute(path.parent_path() / "demo.chunk");
    if (demo.preset || demo.prepare) {
        if (int r = writeDemoChunk(module, entries, args, chunk)) return r;
        args.insert(args.end(), {"--load-chunk", chunk.string()});
    } else {
        std::error_code ignored;
        fs::remove(chunk, ignored);  // no chunk of an earlier demo stays behind
    }
    if (demo.silenceSeconds > 0.0) args.insert(args.end(), {"--silence", number(demo.silenceSeconds)});
    // The plug-in object's own parameters (gains, limiter) are moved as the effect's.
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(44100.0f);
    CInsertFX* effect = plugin.getEffect();
    if (!effect) return failure("createInsertFX made no effect");
    for (const ModuleKit::DemoMove& move : demo.moves) {
        const std::string id = move.id ? move.id : "";
        const int32_t index = ModuleKit::findHostParameter(*effect, move.id);
        if (index < 0) return failure("the demo moves \"" + id + "\", which is no parameter a host sees");
        if (!(move.seconds >= 0.0 && move.seconds <= demo.seconds))
            return failure("the demo moves \"" + id + "\" outside its length");
        // A range's end may come back a rounding step outside 0..1.
        const double normalized = std::clamp(
            double(ModuleKit::findHostParameterProperty(*effect, move.id)->plainToNormalized(move.value)), 0.0, 1.0);
        char text[64];
        std::snprintf(text, sizeof text, "%.9g:%d=%.9g", move.seconds, int(index), normalized);
        args.insert(args.end(), {"--param-at", text});
    }
    std::string lines;
    for (const std::string& arg : args) lines += arg + "\n";
    bool changed = false;
    if (!ModuleKit::writeIfChanged(path.string(), std::vector<uint8_t>(lines.begin(), lines.end()), changed))
        return failure("cannot write " + path.string());
    return 0;
}

// The latency check's settings name parameters a host sees, in their range.
int checkLatencySettings(const ModuleEntry& module) {
    std::unique_ptr<CInsertFX> effect = freshEffect();
    if (!effect) return failure("createInsertFX made no effect");
    for (const ModuleKit::PresetSetting& setting : module.latencyCheck) {
        const std::string id = setting.id ? setting.id : "";
        if (ModuleKit::findHostParameter(*effect, setting.id) < 0)
            return failure("the latency check sets \"" + id + "\", which is no parameter a host sees");
        Halyard::ParameterProperty* p = effect->getParameter(ModuleKit::findParameter(*effect, setting.id));
        if (!(setting.value >= p->getMin() && setting.value <= p->getMax()))
            return failure("the latency check sets \"" + id + "\" outside its range");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor-preset-maker <output folder>\n");
        return 2;
    }
    const ModuleEntry& module = ModuleKit::thisModule();
    gModuleName = module.pluginName;
    const fs::path out = argv[1];
    if (!usePrivateHome(out / "home")) return failure("cannot set up a home under " + out.string());

    std::vector<ExtraEntry> entries;
    bool changed = false;
    if (int r = makePresets(module, out, entries, changed)) return r;
    if (int r = makeExtraEntries(module, out, entries)) return r;
    if (int r = writeDemoArguments(module, entries, out / "demo.args")) return r;
    if (int r = checkLatencySettings(module)) return r;
    // Extra entries are written afresh each time: the list always tells the pack.
    const bool extras = module.writeExtraEntries != nullptr;
    if (!ModuleKit::writeEntryList((out / "entries.txt").string(), entries, changed || extras))
        return failure("cannot write the entry list");
    return 0;
}
