#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vst2host {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 64;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool fail(std::string& error, const char* text) {
    error = text;
    return false;
}

}  // namespace

bool parseWav(const uint8_t* data, size_t size, Audio& out, std::string& error) {
    if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a WAV file (no RIFF/WAVE header)");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t length = u32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = size - body;
        if (!memcmp(chunk, "fmt ", 4)) {
            if (length < 16 || length > available) return fail(error, "WAV format chunk is truncated");
            format = u16(data + body);
            channels = u16(data + body + 2);
            rate = u32(data + body + 4);
            bits = u16(data + body + 14);
            if (format == kFormatExtensible) {
                if (length < 40) return fail(error, "WAV extensible format chunk is truncated");
                format = u16(data + body + 24);
            }
            haveFormat = true;
        } else if (!memcmp(chunk, "data", 4)) {
            if (!haveFormat) return fail(error, "WAV data chunk comes before the format chunk");
            if (channels == 0 || channels > kMaxChannels) return fail(error, "WAV channel count is unsupported");
            if (rate == 0 || rate > 1000000) return fail(error, "WAV sample rate is unsupported");
            const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24);
            const bool flt = format == kFormatFloat && bits == 32;
            if (!pcm && !flt) return fail(error, "WAV sample format is unsupported (16/24-bit PCM or 32-bit float)");
            if (length > available) return fail(error, "WAV data chunk is truncated");
            const size_t bytesPerSample = bits / 8u;
            const size_t frameBytes = bytesPerSample * channels;
            const size_t frames = length / frameBytes;
            out.sampleRate = rate;
            out.channels.assign(channels, std::vector<float>(frames));
            const uint8_t* p = data + body;
            for (size_t f = 0; f < frames; ++f) {
                for (uint16_t c = 0; c < channels; ++c, p += bytesPerSample) {
                    float v;
                    if (flt) {
                        uint32_t raw = u32(p);
                        memcpy(&v, &raw, 4);
                    } else if (bits == 16) {
                        v = static_cast<float>(static_cast<int16_t>(u16(p))) / 32768.0f;
                    } else {
                        int32_t s =
                            static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                                 static_cast<uint32_t>(p[2]) << 24) >>
                            8;
                        v = static_cast<float>(s) / 8388608.0f;
                    }
                    out.channels[c][f] = v;
                }
            }
            return true;
        }
        if (length > available) break;
        pos = body + length + (length & 1u);
    }
    return fail(error, haveFormat ? "WAV file has no data chunk" : "WAV file has no format chunk");
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot open " + path + ": not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        error = "cannot read " + path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (done != bytes.size()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const auto writeAll = [&](int fd) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    };
    // A regular file is replaced whole through a temporary; anything else (a
    // device, a pipe) is written in place and never renamed over or removed.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A FIFO nobody reads fails here instead of waiting.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        bool ok = fd >= 0 && writeAll(fd);
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        if (!ok) error = "cannot write " + path;
        return ok;
    }
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && writeAll(fd);
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = "cannot write " + path;
        if (fd >= 0) std::remove(temp.c_str());
    }
    return ok;
}

bool readWavFile(const std::string& path, Audio& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (!parseWav(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeFloatWav(const std::string& path, const Audio& audio, std::string& error) {
    const uint16_t channels = static_cast<uint16_t>(audio.channels.size());
    const size_t frames = audio.frames();
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * 4u;
    if (channels == 0 || dataBytes > 0xFFFFFFFFull - 36) {
        error = "nothing to write or too long for a WAV file";
        return false;
    }
    std::vector<uint8_t> b;
    b.reserve(44 + dataBytes);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, static_cast<uint32_t>(36 + dataBytes));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, kFormatFloat);
    put16(b, channels);
    const uint32_t rate = static_cast<uint32_t>(std::lround(audio.sampleRate));
    put32(b, rate);
    put32(b, rate * channels * 4u);
    put16(b, static_cast<uint16_t>(channels * 4u));
    put16(b, 32);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, static_cast<uint32_t>(dataBytes));
    for (size_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c) {
            uint32_t raw;
            memcpy(&raw, &audio.channels[c][f], 4);
            put32(b, raw);
        }
    return writeFileBytes(path, b, error);
}

Audio makeSine(double frequency, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        const float v =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sampleRate));
        for (auto& ch : a.channels) ch[i] = v;
    }
    return a;
}

Audio makeSaw(double frequency, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        const double cycles = frequency * static_cast<double>(i) / sampleRate;
        const float v = amplitude * static_cast<float>(2.0 * (cycles - std::floor(cycles)) - 1.0);
        for (auto& ch : a.channels) ch[i] = v;
    }
    return a;
}

Audio makeImpulse(double sampleRate, size_t frames, int channels) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    if (frames > 0)
        for (auto& ch : a.channels) ch[0] = 1.0f;
    return a;
}

Audio makeNoise(uint32_t seed, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    uint32_t state = seed ? seed : 0x9E3779B9u;
    for (size_t i = 0; i < frames; ++i)
        for (auto& ch : a.channels) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            ch[i] = amplitude * (static_cast<float>(state) / 2147483648.0f - 1.0f);
        }
    return a;
}

Audio makePhrase(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    // Semitones above A3 of a rising and falling figure, repeated.
    static const int kNotes[] = {0, 3, 7, 10, 12, 10, 7, 5, 3, 7, 12, 15, 14, 10, 7, 2};
    constexpr size_t kNoteCount = sizeof kNotes / sizeof kNotes[0];
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    const double eighth = tempo > 0.0 ? 30.0 / tempo : 0.25;
    const size_t noteFrames = std::max<size_t>(1, static_cast<size_t>(eighth * sampleRate));
    for (size_t i = 0; i < frames; ++i) {
        const size_t note = i / noteFrames;
        const double t = static_cast<double>(i - note * noteFrames) / sampleRate;
        const double f = 220.0 * std::pow(2.0, kNotes[note % kNoteCount] / 12.0);
        const double decay = std::exp(-t * 6.0 / eighth);
        const double tone =
            std::sin(2.0 * M_PI * f * t) + 0.4 * std::sin(4.0 * M_PI * f * t) + 0.15 * std::sin(6.0 * M_PI * f * t);
        const float v = static_cast<float>(amplitude / 1.55 * decay * tone);
        for (size_t c = 0; c < a.channels.size(); ++c) a.channels[c][i] = c % 2 == 1 ? 0.8f * v : v;
    }
    return a;
}

namespace {

// Adds a bass line below 100 Hz whose right channel runs a quarter cycle
// behind the left: as much side signal as mid.
void addWideBass(Audio& a, double tempo, float amplitude, double sampleRate, size_t frames) {
    // Roots in Hz, one per bar of eight eighths.
    static const double kRoots[] = {55.0, 41.2034, 48.9994, 36.7081};
    constexpr size_t kRootCount = sizeof kRoots / sizeof kRoots[0];
    const double bar = 8.0 * (tempo > 0.0 ? 30.0 / tempo : 0.25);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const size_t root = static_cast<size_t>(t / bar);
        phase += 2.0 * M_PI * kRoots[root % kRootCount] / sampleRate;
        if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
        const float left = static_cast<float>(0.4 * amplitude * std::sin(phase));
        const float right = static_cast<float>(-0.4 * amplitude * std::cos(phase));
        for (size_t c = 0; c < a.channels.size(); ++c) a.channels[c][i] += c % 2 == 1 ? right : left;
    }
}

}  // namespace

Audio makeWideBassPhrase(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a = makePhrase(tempo, 0.6f * amplitude, sampleRate, frames, channels);
    addWideBass(a, tempo, amplitude, sampleRate, frames);
    return a;
}

Audio makeNoiseAndSine(double frequency, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a = makeNoise(1, 0.5f * amplitude, sampleRate, frames, channels);
    const Audio sine = makeSine(frequency, 0.5f * amplitude, sampleRate, frames, channels);
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = 0; i < frames; ++i) a.channels[c][i] += sine.channels[c][i];
    return a;
}

Audio makePhraseWithBursts(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a = makePhrase(tempo, 0.6f * amplitude, sampleRate, frames, channels);
    const double eighth = tempo > 0.0 ? 30.0 / tempo : 0.25;
    const size_t noteFrames = std::max<size_t>(1, static_cast<size_t>(eighth * sampleRate));
    const size_t burstFrames = std::max<size_t>(1, std::min(noteFrames, static_cast<size_t>(0.08 * sampleRate)));
    // White noise through a two-pole resonance at 7 kHz (below half the rate).
    const double w = 2.0 * M_PI * std::min(7000.0, 0.4 * sampleRate) / sampleRate;
    const double r = 0.8, a1 = 2.0 * r * std::cos(w), a2 = -r * r;
    std::vector<double> bursts(frames, 0.0);
    uint32_t noise = 0x9E3779B9u;
    double y1 = 0.0, y2 = 0.0, peak = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        const double y = white + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        const size_t note = i / noteFrames, at = i - note * noteFrames;
        if (note % 2 == 1 && at < burstFrames) {
            const double s = std::sin(M_PI * static_cast<double>(at) / static_cast<double>(burstFrames));
            bursts[i] = y * s * s;
            peak = std::max(peak, std::fabs(bursts[i]));
        }
    }
    const double scale = peak > 0.0 ? 0.4 * amplitude / peak : 0.0;
    for (size_t i = 0; i < frames; ++i)
        for (auto& channel : a.channels) channel[i] += static_cast<float>(bursts[i] * scale);
    return a;
}

Audio withSidechain(const Audio& main, const Audio& sidechain) {
    Audio a;
    a.sampleRate = main.sampleRate;
    const size_t frames = main.frames();
    for (const Audio* source : {&main, &sidechain}) {
        for (size_t c = 0; c < 2; ++c) {
            std::vector<float> channel(frames, 0.0f);
            if (!source->channels.empty()) {
                const std::vector<float>& from = source->channels[std::min(c, source->channels.size() - 1)];
                std::copy_n(from.begin(), std::min(frames, from.size()), channel.begin());
            }
            a.channels.push_back(std::move(channel));
        }
    }
    return a;
}

Audio makeDrums(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    const double sixteenth = tempo > 0.0 ? 15.0 / tempo : 0.125;
    const size_t stepFrames = std::max<size_t>(1, static_cast<size_t>(sixteenth * sampleRate));
    uint32_t noise = 0x2545F491u;
    for (size_t i = 0; i < frames; ++i) {
        const size_t step = i / stepFrames;
        const double t = static_cast<double>(i - step * stepFrames) / sampleRate;
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        double v = 0.0;
        const size_t inBar = step % 16;
        if (inBar % 4 == 0) {  // kick: a sine falling from 150 to 50 Hz
            const double phase = 2.0 * M_PI * (50.0 * t + 100.0 * (1.0 - std::exp(-t * 30.0)) / 30.0);
            v += 0.6 * std::exp(-t * 12.0) * std::sin(phase);
        }
        if (inBar == 4 || inBar == 12)  // snare: a tone under noise
            v += std::exp(-t * 25.0) * (0.15 * std::sin(2.0 * M_PI * 190.0 * t) + 0.25 * white);
        if (inBar % 2 == 1) v += 0.12 * std::exp(-t * 90.0) * white;  // closed hat
        const float out = static_cast<float>(amplitude * v);
        for (size_t c = 0; c < a.channels.size(); ++c) a.channels[c][i] = c % 2 == 1 ? 0.9f * out : out;
    }
    return a;
}

Audio makeDrumsOverHiss(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a = makeDrums(tempo, amplitude, sampleRate, frames, channels);
    const Audio hiss = makeNoise(7, 0.03f * amplitude, sampleRate, frames, channels);
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = 0; i < frames; ++i) a.channels[c][i] += hiss.channels[c][i];
    return a;
}

Audio makePad(float amplitude, double sampleRate, size_t frames, int channels, bool saw) {
    // A minor seventh chord from A2, two voices a note, a few cents apart.
    static const double kNotes[] = {110.0, 130.81, 164.81, 196.0};
    static const double kCents[] = {-7.0, 6.0};
    constexpr double kVoices = 8.0;
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t c = 0; c < a.channels.size(); ++c) {
        const double spread = c % 2 == 1 ? -1.0 : 1.0;
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double swell = t < 0.5 ? t / 0.5 : 1.0;
            double v = 0.0;
            for (double f : kNotes)
                for (double cents : kCents) {
                    const double cycles = f * std::pow(2.0, spread * cents / 1200.0) * t;
                    const double phase = 2.0 * M_PI * cycles;
                    v += saw ? 1.3 * (2.0 * (cycles - std::floor(cycles)) - 1.0)
                             : std::sin(phase) + 0.3 * std::sin(2.0 * phase);
                }
            a.channels[c][i] = static_cast<float>(amplitude * swell * v / (1.3 * kVoices));
        }
    }
    return a;
}

Audio makePadOverBass(double tempo, float amplitude, double sampleRate, size_t frames, int channels) {
    Audio a = makePad(0.6f * amplitude, sampleRate, frames, channels);
    addWideBass(a, tempo, amplitude, sampleRate, frames);
    return a;
}

}  // namespace vst2host
