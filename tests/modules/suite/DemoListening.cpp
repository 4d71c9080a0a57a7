/*
 * Turns a demo's input and output audio into the figures its checks ask for. demoFigure picks the
 * measure; piecesOf turns the part's seconds into input frame ranges, and Signal reads the output
 * the latency later, so both sides cover the same material. Levels and pitch within a band go
 * through powerSpectrum, while whole-band levels and correlation work on the samples directly. A
 * part that holds no samples gives NaN, which lies within no range. Nothing is kept between calls.
 */
#include "DemoListening.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace ModuleSuite {

namespace {

using ModuleKit::DemoCheck;
using ModuleKit::DemoMeasure;
using ModuleKit::DemoPart;
using vst2host::Audio;

// Frame ranges [begin, end) of the input the part covers that have output
// `latency` frames later.
std::vector<std::pair<size_t, size_t>> piecesOf(const DemoPart& part, double rate, size_t frames, int latency) {
    std::vector<std::pair<size_t, size_t>> pieces;
    // Input after this frame has no output yet: 48000 frames with a latency of 100 leave 47900. A
    // negative latency counts as 0.
    const double last = double(frames) - double(std::max(latency, 0));
    auto add = [&](double from, double to) {
        // Clamped while still double, because converting a negative value to size_t is undefined.
        // The end is held at or above the begin, so a part beyond the audio becomes empty and is
        // dropped.
        const double begin = std::clamp(std::round(from * rate), 0.0, std::max(last, 0.0));
        const double end = std::clamp(std::round(to * rate), begin, std::max(last, 0.0));
        if (end > begin) pieces.emplace_back(size_t(begin), size_t(end));
    };
    // Repeats the piece until the part ends: from 0 to 1 s, every 0.4 with length 0.3, gives 0 to
    // 0.3, 0.4 to 0.7 and 0.8 to 1.0, the last cut short.
    if (part.every > 0.0) {
        for (double start = part.from; start < part.to; start += part.every)
            add(start, std::min(start + part.length, part.to));
    } else {
        add(part.from, part.to);
    }
    return pieces;
}

// A signal the figures read: one channel, the mid or the side of a stereo pair.
struct Signal {
    // Held by reference, so the audio must outlive the Signal.
    const Audio& audio;
    size_t offset;
    enum Kind { kLeft, kRight, kMid, kSide } kind;

    // Does no bounds check: i + offset must lie within the audio, which piecesOf ensures by
    // leaving room for the latency.
    double at(size_t i) const {
        const size_t k = i + offset;
        const double left = audio.channels[0][k];
        // Mono audio supplies its one channel twice, which makes the mid that channel and the side
        // zero.
        const double right = audio.channels[audio.channels.size() > 1 ? 1 : 0][k];
        switch (kind) {
        case kLeft: return left;
        case kRight: return right;
        case kMid: return 0.5 * (left + right);
        case kSide: return 0.5 * (left - right);
        }
        return 0.0;
    }
};

// Forward transform in place, without scaling. The length must be a power of two, which
// powerOfTwoAtMost provides.
void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    // Puts the values in bit-reversed order, with j counting as the mirror image of i. Swapping
    // only when i < j keeps a pair from being swapped back; for n = 8, 1 trades with 4 and 3 with
    // 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Joins neighbouring transforms of half the length into one, doubling until the whole array is
    // covered.
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
            }
        }
    }
}

// With a cap of 4096, 3000 gives 2048 and 5000 gives 4096.
size_t powerOfTwoAtMost(size_t n, size_t cap) {
    size_t size = 1;
    while (size * 2 <= std::min(n, cap)) size *= 2;
    return size;
}

// Power spectrum of Hann-windowed frames of `size` (half overlapping) of each
// piece, bins 0 to size / 2, summed over the frames; the frame count in `frames`.
// Each bin but 0 and size / 2 stands for its negative frequency too, and each
// frame is scaled so that its bins sum to its mean power per sample.
std::vector<double> powerSpectrum(const Signal& signal, const std::vector<std::pair<size_t, size_t>>& pieces,
                                  size_t size, size_t& frames) {
    std::vector<double> power(size / 2 + 1, 0.0), window(size);
    double windowPower = 0.0;
    for (size_t i = 0; i < size; ++i) {
        // Divides by size, not size - 1, so windows half a frame apart add up to a constant and
        // weigh the samples between them evenly.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(size));
        windowPower += window[i] * window[i];
    }
    std::vector<std::complex<double>> frame(size);
    frames = 0;
    // Only whole frames are taken: a piece of 5000 samples with a size of 4096 gives one frame,
    // and its last 904 samples are not read.
    for (const auto& [begin, end] : pieces)
        for (size_t start = begin; start + size <= end; start += size / 2, ++frames) {
            for (size_t i = 0; i < size; ++i) frame[i] = signal.at(start + i) * window[i];
            fft(frame);
            // By Parseval the squared bins sum to size times the windowed energy, so this divisor
            // brings a constant signal of 1 to a total of 1.
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (k == 0 || k == size / 2 ? 1.0 : 2.0) * std::norm(frame[k]) / (double(size) * windowPower);
        }
    return power;
}

// An empty list would give the largest size_t; level and pitch return before that can happen.
size_t shortestPiece(const std::vector<std::pair<size_t, size_t>>& pieces) {
    size_t shortest = std::numeric_limits<size_t>::max();
    for (const auto& [begin, end] : pieces) shortest = std::min(shortest, end - begin);
    return shortest;
}

// Mean power per sample of the signal over the pieces in the part's band:
// sample by sample for the whole band, else from the spectra of frames as
// long as the shortest piece allows.
double meanPower(const Signal& signal, const std::vector<std::pair<size_t, size_t>>& pieces, const DemoPart& part,
                 double rate) {
    double sum = 0.0;
    // Counts samples on the whole-band path and frames on the other, matching what sum adds up in
    // each case.
    size_t count = 0;
    if (part.lowHz <= 0.0 && part.highHz <= 0.0) {
        for (const auto& [begin, end] : pieces) {
            for (size_t i = begin; i < end; ++i) sum += signal.at(i) * signal.at(i);
            count += end - begin;
        }
        return count ? sum / double(count) : 0.0;
    }
    // No longer than the shortest piece, so each piece yields at least one frame. At 48000 Hz,
    // 4096 samples put the bins 11.7 Hz apart.
    const size_t size = powerOfTwoAtMost(shortestPiece(pieces), 4096);
    const std::vector<double> power = powerSpectrum(signal, pieces, size, count);
    // Without an upper limit the band reaches half the sample rate. Bins exactly on either edge
    // count as inside.
    const double high = part.highHz > 0.0 ? part.highHz : rate / 2.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double hz = double(k) * rate / double(size);
        if (hz >= part.lowHz && hz <= high) sum += power[k];
    }
    return count ? sum / double(count) : 0.0;
}

// The floor keeps silence finite: silence against silence is 0 dB, silence against a power of 1 is
// -300 dB. A quarter of the power is -6.02 dB.
double decibels(double power, double reference) {
    constexpr double kFloor = 1e-30;
    return 10.0 * std::log10((power + kFloor) / (reference + kFloor));
}

// kLevel, kSideLevel and kOutputLevel of one part; NaN when it holds no sample.
double level(DemoMeasure measure, const DemoPart& part, const Audio& input, const Audio& output, int latency) {
    const double rate = input.sampleRate;
    const size_t frames = std::min(input.frames(), output.frames());
    const auto pieces = piecesOf(part, rate, frames, latency);
    if (pieces.empty()) return std::numeric_limits<double>::quiet_NaN();
    const size_t delay = size_t(std::max(latency, 0));
    // Averages the powers of left and right, not their samples, so channels of opposite phase do
    // not cancel.
    const auto both = [&](const Audio& audio, size_t offset, const std::vector<std::pair<size_t, size_t>>& where,
                          const DemoPart& band) {
        return 0.5 * (meanPower(Signal{audio, offset, Signal::kLeft}, where, band, rate) +
                      meanPower(Signal{audio, offset, Signal::kRight}, where, band, rate));
    };
    switch (measure) {
    case DemoMeasure::kSideLevel:
        return decibels(meanPower(Signal{output, delay, Signal::kSide}, pieces, part, rate),
                        meanPower(Signal{input, 0, Signal::kSide}, pieces, part, rate));
    // Measures the part against the entire input instead of the same stretch of it, so a tail
    // after the input has gone quiet still has a reference.
    case DemoMeasure::kOutputLevel:
        return decibels(both(output, delay, pieces, part), both(input, 0, {{0, input.frames()}}, DemoPart{}));
    default: return decibels(both(output, delay, pieces, part), both(input, 0, pieces, part));
    }
}

// Normalised product of the two mids, from -1 to 1: a scaled copy gives 1 and an inverted one -1.
// A silent input gives NaN since there is nothing to compare with, a silent output 0.
double correlation(const DemoPart& part, const Audio& input, const Audio& output, int latency) {
    const auto pieces = piecesOf(part, input.sampleRate, std::min(input.frames(), output.frames()), latency);
    const Signal in{input, 0, Signal::kMid}, out{output, size_t(std::max(latency, 0)), Signal::kMid};
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (const auto& [begin, end] : pieces)
        for (size_t i = begin; i < end; ++i) {
            xy += in.at(i) * out.at(i);
            xx += in.at(i) * in.at(i);
            yy += out.at(i) * out.at(i);
        }
    if (pieces.empty() || xx <= 0.0) return std::numeric_limits<double>::quiet_NaN();
    return yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The strongest bin of the output's spectrum in the band, placed between its
// neighbours by a parabola through their log powers.
double pitch(const DemoPart& part, const Audio& input, const Audio& output, int latency) {
    const double rate = input.sampleRate;
    const auto pieces = piecesOf(part, rate, std::min(input.frames(), output.frames()), latency);
    if (pieces.empty()) return std::numeric_limits<double>::quiet_NaN();
    // The cap is higher than for levels because pitch needs finer bins: 2.9 Hz apart at 48000 Hz
    // with 16384 samples.
    const size_t size = powerOfTwoAtMost(shortestPiece(pieces), 16384);
    size_t frames = 0;
    const std::vector<double> power =
        powerSpectrum(Signal{output, size_t(std::max(latency, 0)), Signal::kMid}, pieces, size, frames);
    // A lower limit under 20 Hz is raised to it, so that a constant offset or rumble is not taken
    // for the pitch.
    const double low = std::max(part.lowHz, 20.0), high = part.highHz > 0.0 ? part.highHz : rate / 2.0;
    size_t best = 0;
    // Leaves out the first and last bin, so the winner has a neighbour on both sides for the
    // parabola. That also frees 0 to mean that no bin lay in the band.
    for (size_t k = 1; k + 1 < power.size(); ++k) {
        const double hz = double(k) * rate / double(size);
        if (hz >= low && hz <= high && (best == 0 || power[k] > power[best])) best = k;
    }
    if (best == 0 || power[best] <= 0.0) return 0.0;
    const double a = std::log(power[best - 1] + 1e-300), b = std::log(power[best]),
                 c = std::log(power[best + 1] + 1e-300);
    // The peak moves towards the stronger neighbour: logs of 1, 3 and 2 give a denominator of -3
    // and a shift of 0.17 bins. A denominator that is not negative means there is no peak to fit,
    // and the bin's centre stands.
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (double(best) + std::clamp(shift, -0.5, 0.5)) * rate / double(size);
}

}  // namespace

bool allFinite(const Audio& audio) {
    for (const auto& channel : audio.channels)
        for (float x : channel)
            if (!std::isfinite(x)) return false;
    return true;
}

// Full scale, 1.0, is 0 dB, and silence gives minus infinity. A NaN sample leaves the peak as it
// was, because std::max keeps its first argument then; allFinite is what finds it.
double peakDb(const Audio& audio) {
    double peak = 0.0;
    for (const auto& channel : audio.channels)
        for (float x : channel) peak = std::max(peak, double(std::fabs(x)));
    return 20.0 * std::log10(peak);
}

// Mean power over the samples of all channels together, unweighted: a constant 0.5 gives -6.02 dB.
// Silent or empty audio gives minus infinity.
double loudnessDb(const Audio& audio) {
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : audio.channels) {
        for (float x : channel) sum += double(x) * double(x);
        count += channel.size();
    }
    return 10.0 * std::log10(count ? sum / double(count) : 0.0);
}

double demoFigure(const DemoCheck& check, const Audio& input, const Audio& output, int latency) {
    switch (check.measure) {
    case DemoMeasure::kLevel:
    case DemoMeasure::kSideLevel:
    case DemoMeasure::kOutputLevel: {
        const double figure = level(check.measure, check.part, input, output, latency);
        // A second part turns the figure into a difference: -6 dB here against -2 dB there gives
        // -4 dB. An end at or below zero means there is none; NaN from either part carries
        // through.
        if (check.against.to <= 0.0) return figure;
        return figure - level(check.measure, check.against, input, output, latency);
    }
    case DemoMeasure::kCorrelation: return correlation(check.part, input, output, latency);
    case DemoMeasure::kPitch: return pitch(check.part, input, output, latency);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::string describe(const DemoCheck& check, double figure) {
    char text[256];
    // Text beyond 255 characters is cut off, not written past the buffer.
    std::snprintf(text, sizeof text, "%s: %.3g (wanted %.3g to %.3g)", check.shows ? check.shows : "?", figure,
                  check.minimum, check.maximum);
    return text;
}

}  // namespace ModuleSuite
