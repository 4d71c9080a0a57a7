// WAV input and output of the VST2 host program, and generated test signals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vst2host {

struct Audio {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // equally long

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Reads 16- and 24-bit PCM and 32-bit float WAV data; false with a message
// naming what is wrong otherwise.
bool parseWav(const uint8_t* data, size_t size, Audio& out, std::string& error);
// A whole regular file of at most kMaxFileBytes; false with a message for
// anything else (a folder, a device, a FIFO: nothing waits).
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Replaces a regular file whole (through a temporary); a device or FIFO is
// written in place and never removed. False with a message when a byte is lost.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool readWavFile(const std::string& path, Audio& out, std::string& error);
// 32-bit float WAV.
bool writeFloatWav(const std::string& path, const Audio& audio, std::string& error);

Audio makeSine(double frequency, float amplitude, double sampleRate, size_t frames, int channels);
// A rising saw from -amplitude to +amplitude, the same on every channel.
Audio makeSaw(double frequency, float amplitude, double sampleRate, size_t frames, int channels);
// One sample of 1.0 at frame 0.
Audio makeImpulse(double sampleRate, size_t frames, int channels);
// Uniform noise in [-amplitude, amplitude], the same for the same seed.
Audio makeNoise(uint32_t seed, float amplitude, double sampleRate, size_t frames, int channels);
// A melody in eighth notes at `tempo`: plucked tones of a few partials that
// decay within their note, peaks below `amplitude`.
Audio makePhrase(double tempo, float amplitude, double sampleRate, size_t frames, int channels);
// The phrase at 0.6 of `amplitude` with a burst of noise about 7 kHz, as the
// sibilants of a voice, on each second eighth note: 80 ms rising and falling,
// peaks at 0.4 of `amplitude`.
Audio makePhraseWithBursts(double tempo, float amplitude, double sampleRate, size_t frames, int channels);
// Noise of seed 1 and a sine, each at half the amplitude.
Audio makeNoiseAndSine(double frequency, float amplitude, double sampleRate, size_t frames, int channels);
// A drum pattern in sixteenth notes at `tempo`: kicks on the beats, a snare on
// two and four, closed hats between; peaks below `amplitude`.
// The phrase over a bass line below 100 Hz that is wide: the right channel
// carries it a quarter cycle later, so half of it is side signal.
Audio makeWideBassPhrase(double tempo, float amplitude, double sampleRate, size_t frames, int channels);
Audio makeDrums(double tempo, float amplitude, double sampleRate, size_t frames, int channels);
// A held chord of slightly detuned tones that swells in over half a second,
// each channel detuned its own way, peaks below `amplitude`; with `saw` the
// tones are sawtooth waves instead of two partials each.
Audio makePad(float amplitude, double sampleRate, size_t frames, int channels, bool saw = false);
// The drum pattern over a steady hiss: noise of its own on each channel,
// peaking at 0.03 of `amplitude`, that the hits stand 30 dB above.
Audio makeDrumsOverHiss(double tempo, float amplitude, double sampleRate, size_t frames, int channels);
// The pad at 0.6 of `amplitude` over the wide bass line of makeWideBassPhrase.
Audio makePadOverBass(double tempo, float amplitude, double sampleRate, size_t frames, int channels);

// The four inputs of an effect with a side-chain: the main input's first pair,
// then the side-chain's, each a mono signal on both sides and silence where it
// has no channel; the side-chain cut or padded with silence to the main length.
Audio withSidechain(const Audio& main, const Audio& sidechain);

}  // namespace vst2host
