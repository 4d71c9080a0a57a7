// qor-vst2-host: loads a VST2 module, runs a WAV file or a generated signal
// through it and writes the result as a float WAV file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor_window.h"
#include "host_options.h"
#include "vst2_host.h"

namespace {

int failure(const std::string& text) {
    fprintf(stderr, "qor-vst2-host: %s\n", text.c_str());
    return 1;
}

// Generated input and rendered output are held whole: at most this many bytes of each.
constexpr double kMaxAudioBytes = double(1 << 30);

vst2host::Audio generate(const vst2host::HostOptions& o, size_t frames) {
    const std::string& source = o.source;
    const double tempo = o.config.tempo, rate = o.rate;
    if (source == "--impulse") return vst2host::makeImpulse(rate, frames, 2);
    if (source == "--phrase") return vst2host::makePhrase(tempo, 0.5f, rate, frames, 2);
    if (source == "--phrase-bursts") return vst2host::makePhraseWithBursts(tempo, 0.5f, rate, frames, 2);
    if (source == "--wide-bass") return vst2host::makeWideBassPhrase(tempo, 0.5f, rate, frames, 2);
    if (source == "--drums") return vst2host::makeDrums(tempo, 0.5f, rate, frames, 2);
    if (source == "--noise-sine") return vst2host::makeNoiseAndSine(o.sourceValue, 0.5f, rate, frames, 2);
    if (source == "--pad" || source == "--saw-chord")
        return vst2host::makePad(0.5f, rate, frames, 2, source == "--saw-chord");
    if (source == "--pad-bass") return vst2host::makePadOverBass(tempo, 0.5f, rate, frames, 2);
    if (source == "--saw") return vst2host::makeSaw(o.sourceValue, 0.5f, rate, frames, 2);
    if (source == "--noise") return vst2host::makeNoise(static_cast<uint32_t>(o.sourceValue), 0.5f, rate, frames, 2);
    return vst2host::makeSine(source == "--sine" ? o.sourceValue : 440.0, 0.5f, rate, frames, 2);
}

int run(const vst2host::HostOptions& o) {
    double rate = o.rate;
    vst2host::Audio audio;
    std::string error;
    if (!o.input.empty()) {
        if (!vst2host::readWavFile(o.input, audio, error)) return failure(error);
        rate = audio.sampleRate;
    } else {
        if (o.seconds * rate * 2 * sizeof(float) > kMaxAudioBytes)
            return failure("--seconds " + std::to_string(o.seconds) + " at --rate " + std::to_string(rate) + " is " +
                           std::to_string(static_cast<long long>(o.seconds * rate)) + " frames; at most " +
                           std::to_string(static_cast<long long>(kMaxAudioBytes / (2 * sizeof(float)))) +
                           " frames are rendered");
        audio = generate(o, static_cast<size_t>(o.seconds * rate));
    }

    for (auto& channel : audio.channels) channel.resize(channel.size() + static_cast<size_t>(o.silence * rate), 0.0f);
    vst2host::Audio side;
    if (o.sidechain == "main") {
        side = audio;
    } else if (!o.sidechain.empty() && o.sidechain != "silence") {
        if (!vst2host::readWavFile(o.sidechain, side, error)) return failure(error);
        if (side.sampleRate != rate) {
            char rates[96];
            snprintf(rates, sizeof rates, " is at %g Hz, the input at %g Hz", side.sampleRate, rate);
            return failure("the side-chain " + o.sidechain + rates);
        }
    }

    vst2host::Host host(o.config);
    if (!host.loadModule(o.plugin, error)) return failure(error);
    AEffect* e = host.effect();
    if (o.listParams) {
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
    if (!o.sidechain.empty() && e->numInputs < 4)
        return failure("--sidechain: the effect takes no side-chain (" + std::to_string(e->numInputs) + " inputs)");
    if (e->numInputs >= 4) audio = vst2host::withSidechain(audio, side);
    host.start(static_cast<float>(rate), o.block);
    if (!o.loadChunk.empty()) {
        std::vector<uint8_t> chunk;
        if (!vst2host::readFileBytes(o.loadChunk, chunk, error)) return failure(error);
        if (host.setChunk(chunk, true) == 0) return failure("the effect refused the chunk in " + o.loadChunk);
    }
    auto missing = [&](int index) {
        return failure("parameter " + std::to_string(index) + " does not exist (the effect has " +
                       std::to_string(e->numParams) + ")");
    };
    for (const auto& [index, x] : o.params) {
        if (index >= e->numParams) return missing(index);
        e->setParameter(e, index, x);
    }
    for (const vst2host::TimedSetting& change : o.timedParams) {
        if (change.index >= e->numParams) return missing(change.index);
        // A time past any input is never reached.
        host.timedParameters.push_back(
            {static_cast<size_t>(std::min(change.seconds * rate, 1e18)), change.index, change.value});
    }
    if (o.bypass) host.dispatch(effSetBypass, 0, 1);
    if (o.editor) {
        const bool shown = vst2host::runEditor(host, audio, o.block, o.editorOptions, error);
        host.close();
        return shown ? 0 : failure(error);
    }
    vst2host::Audio result = host.render(audio, o.block);
    if (!o.saveChunk.empty() && !vst2host::writeFileBytes(o.saveChunk, host.getChunk(true), error))
        return failure(error);
    if (o.listCallbacks)
        for (const auto& call : host.calls)
            printf("callback %d index %d value %lld\n", call.opcode, call.index, static_cast<long long>(call.value));
    host.close();
    if (!o.output.empty() && !vst2host::writeFloatWav(o.output, result, error)) return failure(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const vst2host::CommandLine line = vst2host::parseCommandLine(argc, argv);
    if (!line.error.empty()) return failure(line.error);
    if (line.options.help) {
        fputs(vst2host::kUsage, stdout);
        return 0;
    }
    return run(line.options);
}
