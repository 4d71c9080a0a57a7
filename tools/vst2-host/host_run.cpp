/*
 * Prepares a run of the host: makeInputs produces the main and side-chain audio, and setUpEffect
 * then starts the effect on it and applies the requested settings. The main signal's sample rate
 * governs everything after it: the length of the added silence, the rate the side-chain must have,
 * the effect's start and the frame of each timed change. Both functions return false with a
 * message at the first problem.
 */
#include "host_run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vst2host {

namespace {

// Generated input and rendered output are held whole: at most this many bytes of each.
constexpr double kMaxAudioBytes = double(1 << 30);

// Makes the selected signal with two channels; generators with a tempo follow the one the host
// reports to the effect.
Audio generate(const HostOptions& o, size_t frames) {
    const std::string& source = o.source;
    const double tempo = o.config.tempo, rate = o.rate;
    if (source == "--impulse") return makeImpulse(rate, frames, 2);
    if (source == "--phrase") return makePhrase(tempo, 0.5f, rate, frames, 2);
    if (source == "--phrase-bursts") return makePhraseWithBursts(tempo, 0.5f, rate, frames, 2);
    if (source == "--wide-bass") return makeWideBassPhrase(tempo, 0.5f, rate, frames, 2);
    if (source == "--drums") return makeDrums(tempo, 0.5f, rate, frames, 2);
    if (source == "--drums-hiss") return makeDrumsOverHiss(tempo, 0.5f, rate, frames, 2);
    if (source == "--noise-sine") return makeNoiseAndSine(o.sourceValue, 0.5f, rate, frames, 2);
    if (source == "--pad" || source == "--saw-chord") return makePad(0.5f, rate, frames, 2, source == "--saw-chord");
    if (source == "--pad-bass") return makePadOverBass(tempo, 0.5f, rate, frames, 2);
    if (source == "--saw") return makeSaw(o.sourceValue, 0.5f, rate, frames, 2);
    // The option reader limits the seed to 4294967295, so it fits the cast.
    if (source == "--noise") return makeNoise(static_cast<uint32_t>(o.sourceValue), 0.5f, rate, frames, 2);
    // Also serves an empty source, which is how a command line without any source gets its 440 Hz
    // sine.
    return makeSine(source == "--sine" ? o.sourceValue : 440.0, 0.5f, rate, frames, 2);
}

}  // namespace

bool makeInputs(const HostOptions& o, Audio& audio, Audio& side, std::string& error) {
    // Replaced by the file's own rate when a WAV file is the source, so --rate affects generated
    // signals alone.
    double rate = o.rate;
    if (!o.input.empty()) {
        if (!readWavFile(o.input, audio, error)) return false;
        rate = audio.sampleRate;
    } else {
        // Compared as doubles before anything is allocated or cast. Two channels of 4-byte floats
        // allow 2^30 / 8 = 134217728 frames, about 3043 seconds at 44100 Hz, so 3600 seconds at
        // that rate are refused.
        if (o.seconds * rate * 2 * sizeof(float) > kMaxAudioBytes) {
            error = "--seconds " + std::to_string(o.seconds) + " at --rate " + std::to_string(rate) + " is " +
                    std::to_string(static_cast<long long>(o.seconds * rate)) + " frames; at most " +
                    std::to_string(static_cast<long long>(kMaxAudioBytes / (2 * sizeof(float)))) +
                    " frames are rendered";
            return false;
        }
        audio = generate(o, static_cast<size_t>(o.seconds * rate));
    }
    // Half a second at 44100 Hz adds 22050 zero samples to each channel, which lets the tail of an
    // effect be heard.
    for (auto& channel : audio.channels) channel.resize(channel.size() + static_cast<size_t>(o.silence * rate), 0.0f);
    side = Audio{};
    // The copy is taken after the silence was added, so both signals have the same length. Without
    // a side-chain option, or with "silence", side stays empty.
    if (o.sidechain == "main") {
        side = audio;
    } else if (!o.sidechain.empty() && o.sidechain != "silence") {
        if (!readWavFile(o.sidechain, side, error)) return false;
        // Nothing is resampled here, so the two rates have to be equal.
        if (side.sampleRate != rate) {
            char rates[96];
            snprintf(rates, sizeof rates, " is at %g Hz, the input at %g Hz", side.sampleRate, rate);
            error = "the side-chain " + o.sidechain + rates;
            return false;
        }
    }
    return true;
}

// Expects the audio from makeInputs and a loaded effect, whose pointer is used without a check.
// The steps run in a fixed order: choose the input, start, load the chunk, set parameters, queue
// timed changes, then bypass.
bool setUpEffect(Host& host, const HostOptions& o, const Audio& main, const Audio& side, Audio& audio,
                 std::string& error) {
    AEffect* e = host.effect();
    // A side-chain effect hears its second input pair.
    if (!o.sidechain.empty() && e->numInputs < 4) {
        error = "--sidechain: the effect takes no side-chain (" + std::to_string(e->numInputs) + " inputs)";
        return false;
    }
    audio = e->numInputs >= 4 ? withSidechain(main, side) : main;
    host.start(static_cast<float>(main.sampleRate), o.block);
    if (!o.loadChunk.empty()) {
        std::vector<uint8_t> chunk;
        if (!readFileBytes(o.loadChunk, chunk, error)) return false;
        // A return of 0 counts as refusal and ends the set-up.
        if (host.setChunk(chunk, true) == 0) {
            error = "the effect refused the chunk in " + o.loadChunk;
            return false;
        }
    }
    // Returns false so that the loops below can set the message and leave in one statement.
    auto missing = [&](int index) {
        error = "parameter " + std::to_string(index) + " does not exist (the effect has " +
                std::to_string(e->numParams) + ")";
        return false;
    };
    // Runs after the chunk is loaded, so that values given on the command line are applied on top
    // of it. The upper end of the index is checked here, as it depends on the effect; negative
    // ones never get past the option reader.
    for (const auto& [index, x] : o.params) {
        if (index >= e->numParams) return missing(index);
        e->setParameter(e, index, x);
    }
    // Seconds become a frame number: 1.5 at 48000 Hz is frame 72000. The cap of 1e18 keeps a huge
    // time within what a 64-bit size_t can hold.
    for (const TimedSetting& change : o.timedParams) {
        if (change.index >= e->numParams) return missing(change.index);
        // A time past any input is never reached.
        host.timedParameters.push_back(
            {static_cast<size_t>(std::min(change.seconds * main.sampleRate, 1e18)), change.index, change.value});
    }
    if (o.bypass) host.dispatch(effSetBypass, 0, 1);
    return true;
}

}  // namespace vst2host
