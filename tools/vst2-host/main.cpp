// qor-vst2-host: loads a VST2 module, runs a WAV file or a generated signal
// through it and writes the result as a float WAV file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor_window.h"
#include "vst2_host.h"

namespace {

const char kUsage[] =
    "usage: qor-vst2-host --plugin MODULE.so [source] [options]\n"
    "source (one of):\n"
    "  --input FILE.wav       16/24-bit PCM or 32-bit float WAV\n"
    "  --sine HZ | --saw HZ | --impulse | --noise SEED | --phrase | --phrase-bursts | --wide-bass | --drums\n"
    "                         | --pad | --pad-bass | --saw-chord | --noise-sine HZ   generated stereo signal (--phrase-bursts:\n"
    "                         the phrase with noise bursts about 7 kHz; --wide-bass: the phrase over a wide\n"
    "                         bass line; --pad-bass: the pad over that bass line)\n"
    "  --seconds S            length of a generated signal (default 1)\n"
    "  --silence S            seconds of silence after the source (default 0)\n"
    "  --sidechain FILE.wav | silence | main   side-chain input of an effect that has one (default silence)\n"
    "options:\n"
    "  --output FILE.wav      write the effect's output as 32-bit float WAV\n"
    "  --rate HZ              sample rate of a generated signal (default 44100)\n"
    "  --block N              block size (default 512)\n"
    "  --tempo BPM | --no-time   tempo the host reports, or no time information\n"
    "  --host-product TEXT  --host-vendor TEXT  --host-version N\n"
    "  --param INDEX=VALUE    set a parameter (normalised 0..1) before processing\n"
    "  --param-at SECONDS:INDEX=VALUE   set it at that time of the input\n"
    "  --bypass               switch the effect to bypass\n"
    "  --load-chunk FILE  --save-chunk FILE   program chunk in and out\n"
    "  --list-params          print the parameters and exit after loading\n"
    "  --list-callbacks       print the host-callback opcodes the effect used\n"
    "  --editor               show the editor in a window until it is closed, the source looping through\n"
    "                         the effect in real time (needs an X display)\n"
    "  --editor-png FILE      show the editor, save what the display shows after --editor-ticks idle ticks\n"
    "                         (default 30) as PNG, and end\n";

int failure(const std::string& text) {
    fprintf(stderr, "qor-vst2-host: %s\n", text.c_str());
    return 1;
}

bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = strtod(text, &end);
    return end != text && *end == 0;
}

// A parameter index: decimal digits only, within int32.
bool parseIndex(const std::string& text, int& out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long value = std::stoll(text);
    if (value > 2147483647LL) return false;
    out = static_cast<int>(value);
    return true;
}

// Generated input and rendered output are held whole: at most this many bytes of each.
constexpr double kMaxAudioBytes = double(1 << 30);

} // namespace

int main(int argc, char** argv) {
    std::string plugin, input, output, loadChunk, saveChunk, source, sidechain;
    double sourceValue = 0.0, seconds = 1.0, silence = 0.0, rate = 44100.0, block = 512.0;
    bool bypass = false, listParams = false, listCallbacks = false, editor = false;
    vst2host::EditorOptions editorOptions;
    std::vector<std::pair<int, float>> params;
    std::vector<std::pair<double, std::pair<int, float>>> timedParams;
    vst2host::HostConfig config;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        const char* v = nullptr;
        double number = 0.0;
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--bypass") {
            bypass = true;
        } else if (arg == "--list-params") {
            listParams = true;
        } else if (arg == "--list-callbacks") {
            listCallbacks = true;
        } else if (arg == "--editor") {
            editor = true;
        } else if (arg == "--no-time") {
            config.timeInfo = false;
        } else if (arg == "--impulse" || arg == "--phrase" || arg == "--phrase-bursts" || arg == "--wide-bass" ||
                   arg == "--drums" || arg == "--pad" || arg == "--pad-bass" || arg == "--saw-chord") {
            source = arg;
        } else if (!(v = value(arg.c_str()))) {
            return failure("missing value or unknown option " + arg + "\n" + kUsage);
        } else if (arg == "--plugin") {
            plugin = v;
        } else if (arg == "--input") {
            input = v;
        } else if (arg == "--sidechain") {
            sidechain = v;
        } else if (arg == "--output") {
            output = v;
        } else if (arg == "--load-chunk") {
            loadChunk = v;
        } else if (arg == "--save-chunk") {
            saveChunk = v;
        } else if (arg == "--editor-png") {
            editor = true;
            editorOptions.png = v;
        } else if (arg == "--host-product") {
            config.product = v;
        } else if (arg == "--host-vendor") {
            config.vendor = v;
        } else if (arg == "--param" || arg == "--param-at") {
            const char* colon = arg == "--param-at" ? strchr(v, ':') : nullptr;
            const char* assignment = colon ? colon + 1 : v;
            const char* eq = strchr(assignment, '=');
            double at = 0.0, x = 0.0;
            int index = 0;
            // Seconds finite and not negative, a whole index, a value from 0 to 1 (never NaN).
            if ((arg == "--param-at" && (!colon || !parseNumber(std::string(v, colon).c_str(), at) ||
                                         !(at >= 0.0 && std::isfinite(at)))) ||
                !eq || !parseIndex(std::string(assignment, eq), index) || !parseNumber(eq + 1, x) ||
                !(x >= 0.0 && x <= 1.0))
                return failure("bad " + arg + " " + v +
                               (arg == "--param-at" ? " (SECONDS:INDEX=VALUE, a whole index, value 0..1)"
                                                    : " (INDEX=VALUE, a whole index, value 0..1)"));
            if (arg == "--param")
                params.emplace_back(index, static_cast<float>(x));
            else
                timedParams.push_back({at, {index, static_cast<float>(x)}});
        } else if (!parseNumber(v, number)) {
            return failure("bad number for " + arg + ": " + v);
        } else if (arg == "--sine" || arg == "--saw" || arg == "--noise" || arg == "--noise-sine") {
            source = arg;
            sourceValue = number;
        } else if (arg == "--seconds" && number > 0.0 && number <= 3600.0) {
            seconds = number;
        } else if (arg == "--silence" && number >= 0.0 && number <= 3600.0) {
            silence = number;
        } else if (arg == "--rate" && number >= 8000.0 && number <= 768000.0) {
            rate = number;
        } else if (arg == "--block" && number >= 1.0 && number <= 65536.0) {
            block = number;
        } else if (arg == "--editor-ticks" && number >= 1.0 && number <= 100000.0) {
            editorOptions.ticks = static_cast<int>(number);
        } else if (arg == "--tempo" && number > 0.0 && number <= 999.0) {
            config.tempo = number;
        } else if (arg == "--host-version" && number >= 0.0 && number <= 2147483647.0) {
            config.vendorVersion = static_cast<VstInt32>(number);
        } else {
            return failure("unknown option or value out of range: " + arg + " " + v);
        }
    }
    if (plugin.empty()) return failure(std::string("no --plugin given\n") + kUsage);

    vst2host::Audio audio;
    std::string error;
    if (!input.empty()) {
        if (!vst2host::readWavFile(input, audio, error)) return failure(error);
        rate = audio.sampleRate;
    } else {
        if (seconds * rate * 2 * sizeof(float) > kMaxAudioBytes)
            return failure("--seconds " + std::to_string(seconds) + " at --rate " + std::to_string(rate) + " is " +
                           std::to_string(static_cast<long long>(seconds * rate)) + " frames; at most " +
                           std::to_string(static_cast<long long>(kMaxAudioBytes / (2 * sizeof(float)))) +
                           " frames are rendered");
        const size_t frames = static_cast<size_t>(seconds * rate);
        if (source == "--impulse")
            audio = vst2host::makeImpulse(rate, frames, 2);
        else if (source == "--phrase")
            audio = vst2host::makePhrase(config.tempo, 0.5f, rate, frames, 2);
        else if (source == "--phrase-bursts")
            audio = vst2host::makePhraseWithBursts(config.tempo, 0.5f, rate, frames, 2);
        else if (source == "--wide-bass")
            audio = vst2host::makeWideBassPhrase(config.tempo, 0.5f, rate, frames, 2);
        else if (source == "--drums")
            audio = vst2host::makeDrums(config.tempo, 0.5f, rate, frames, 2);
        else if (source == "--noise-sine")
            audio = vst2host::makeNoiseAndSine(sourceValue, 0.5f, rate, frames, 2);
        else if (source == "--pad" || source == "--saw-chord")
            audio = vst2host::makePad(0.5f, rate, frames, 2, source == "--saw-chord");
        else if (source == "--pad-bass")
            audio = vst2host::makePadOverBass(config.tempo, 0.5f, rate, frames, 2);
        else if (source == "--saw")
            audio = vst2host::makeSaw(sourceValue, 0.5f, rate, frames, 2);
        else if (source == "--noise")
            audio = vst2host::makeNoise(static_cast<uint32_t>(sourceValue), 0.5f, rate, frames, 2);
        else
            audio = vst2host::makeSine(source == "--sine" ? sourceValue : 440.0, 0.5f, rate, frames, 2);
    }

    for (auto& channel : audio.channels) channel.resize(channel.size() + static_cast<size_t>(silence * rate), 0.0f);
    vst2host::Audio side;
    if (sidechain == "main") {
        side = audio;
    } else if (!sidechain.empty() && sidechain != "silence") {
        if (!vst2host::readWavFile(sidechain, side, error)) return failure(error);
        if (side.sampleRate != rate) {
            char rates[96];
            snprintf(rates, sizeof rates, " is at %g Hz, the input at %g Hz", side.sampleRate, rate);
            return failure("the side-chain " + sidechain + rates);
        }
    }

    vst2host::Host host(config);
    if (!host.loadModule(plugin, error)) return failure(error);
    AEffect* e = host.effect();
    if (listParams) {
        printf("%s: unique ID 0x%08X, %d inputs, %d outputs, %d parameters, latency %d\n",
               host.text(effGetEffectName).c_str(), static_cast<unsigned>(e->uniqueID), e->numInputs, e->numOutputs,
               e->numParams, e->initialDelay);
        for (VstInt32 i = 0; i < e->numParams; ++i)
            printf("%3d  %-16s %-16s %-6s %.6f\n", i, host.text(effGetParamName, i).c_str(),
                   host.text(effGetParamDisplay, i).c_str(), host.text(effGetParamLabel, i).c_str(),
                   e->getParameter(e, i));
        return 0;
    }
    // A side-chain effect hears its second input pair.
    if (!sidechain.empty() && e->numInputs < 4)
        return failure("--sidechain: the effect takes no side-chain (" + std::to_string(e->numInputs) + " inputs)");
    if (e->numInputs >= 4) audio = vst2host::withSidechain(audio, side);
    host.start(static_cast<float>(rate), static_cast<VstInt32>(block));
    if (!loadChunk.empty()) {
        std::vector<uint8_t> chunk;
        if (!vst2host::readFileBytes(loadChunk, chunk, error)) return failure(error);
        if (host.setChunk(chunk, true) == 0) return failure("the effect refused the chunk in " + loadChunk);
    }
    for (const auto& [index, x] : params) {
        if (index >= e->numParams)
            return failure("parameter " + std::to_string(index) + " does not exist (the effect has " +
                           std::to_string(e->numParams) + ")");
        e->setParameter(e, index, x);
    }
    for (const auto& [at, change] : timedParams) {
        if (change.first >= e->numParams)
            return failure("parameter " + std::to_string(change.first) + " does not exist (the effect has " +
                           std::to_string(e->numParams) + ")");
        // A time past any input is never reached.
        host.timedParameters.push_back({static_cast<size_t>(std::min(at * rate, 1e18)), change.first, change.second});
    }
    if (bypass) host.dispatch(effSetBypass, 0, 1);
    if (editor) {
        if (!output.empty() || !saveChunk.empty()) return failure("--editor writes no --output or --save-chunk");
        const bool shown = vst2host::runEditor(host, audio, static_cast<VstInt32>(block), editorOptions, error);
        host.close();
        return shown ? 0 : failure(error);
    }
    vst2host::Audio result = host.render(audio, static_cast<VstInt32>(block));
    if (!saveChunk.empty() && !vst2host::writeFileBytes(saveChunk, host.getChunk(true), error)) return failure(error);
    if (listCallbacks)
        for (const auto& call : host.calls) printf("callback %d index %d value %lld\n", call.opcode, call.index,
                                                   static_cast<long long>(call.value));
    host.close();
    if (!output.empty() && !vst2host::writeFloatWav(output, result, error)) return failure(error);
    return 0;
}
