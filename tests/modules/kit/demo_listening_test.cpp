// The figures the module suite holds each demo to, on signals whose answer is
// known: levels by band and by repeating piece, the side alone, what the output
// adds to silence, correlation and pitch, each read the latency later.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "DemoListening.h"

namespace {

using ModuleKit::DemoCheck;
using ModuleKit::DemoMeasure;
using vst2host::Audio;

constexpr double kRate = 48000.0;
constexpr size_t kFrames = 96000;  // 2 s

// Sines at 300 Hz and 3 kHz, the right channel 0.8 of the left.
Audio twoTones(double low = 0.3, double high = 0.1) {
    Audio a;
    a.sampleRate = kRate;
    a.channels.assign(2, std::vector<float>(kFrames));
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const float v = float(low * std::sin(2.0 * M_PI * 300.0 * t) + high * std::sin(2.0 * M_PI * 3000.0 * t));
        a.channels[0][i] = v;
        a.channels[1][i] = 0.8f * v;
    }
    return a;
}

// The audio `frames` later, silence before it.
Audio delayed(const Audio& in, size_t frames) {
    Audio out = in;
    for (auto& channel : out.channels) {
        channel.insert(channel.begin(), frames, 0.0f);
        channel.resize(in.frames());
    }
    return out;
}

double figure(DemoMeasure measure, ModuleKit::DemoPart part, const Audio& in, const Audio& out, int latency = 0,
              ModuleKit::DemoPart against = {}) {
    const DemoCheck check{"", measure, part, 0.0, 0.0, against};
    return ModuleSuite::demoFigure(check, in, out, latency);
}

TEST(DemoListening, LevelsByBandAndByRepeatingPieceReadTheLatencyLater) {
    const Audio in = twoTones();
    Audio out = in;  // the 3 kHz tone taken away, the rest halved in the pieces
    const Audio low = twoTones(0.3, 0.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < kFrames; ++i) {
            const bool piece = std::fmod(double(i) / kRate - 0.25, 0.5) < 0.125 && i >= size_t(0.25 * kRate);
            out.channels[c][i] = low.channels[c][i] * (piece ? 0.5f : 1.0f);
        }
    // Per channel the tones' powers are 0.045 and 0.005.
    const Audio late = delayed(out, 2400);
    constexpr ModuleKit::DemoPart kPieces = {.from = 0.25, .to = 2.0, .every = 0.5, .length = 0.125};
    constexpr ModuleKit::DemoPart kBetween = {.from = 0.4, .to = 2.0, .every = 0.5, .length = 0.1};
    struct Case {
        const char* what;
        ModuleKit::DemoPart part;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"the 300 Hz tone outside the pieces", {.from = 0.0, .to = 0.25, .lowHz = 200.0, .highHz = 400.0}, -0.1, 0.1},
        {"the 3 kHz tone gone", {.from = 0.0, .to = 0.25, .lowHz = 2000.0, .highHz = 4000.0}, -400.0, -80.0},
        {"the pieces: a quarter of 0.045 against 0.05", kPieces, -6.58, -6.38},
        {"between them: 0.045 against 0.05", kBetween, -0.56, -0.36},
    };
    for (const Case& c : cases) {
        const double heard = figure(DemoMeasure::kLevel, c.part, in, late, 2400);
        EXPECT_TRUE(heard >= c.minimum && heard <= c.maximum) << c.what << ": " << heard;
        EXPECT_EQ(figure(DemoMeasure::kLevel, c.part, in, in), 0.0) << c.what;
    }
    EXPECT_GT(figure(DemoMeasure::kLevel, kPieces, in, late) - figure(DemoMeasure::kLevel, kPieces, in, late, 2400),
              2.0)
        << "read at the input's time, the pieces take in output from before them";
    // One part against another: the pieces 6 dB under the rest.
    EXPECT_NEAR(figure(DemoMeasure::kLevel, kPieces, in, late, 2400, kBetween), -6.02, 0.05);
    EXPECT_TRUE(std::isnan(figure(DemoMeasure::kLevel, {.from = 3.0, .to = 4.0}, in, late, 2400)));
}

TEST(DemoListening, SideAndWhatTheOutputAddsToSilence) {
    const Audio in = twoTones();
    Audio mono = in;
    for (size_t i = 0; i < kFrames; ++i)
        mono.channels[0][i] = mono.channels[1][i] = 0.5f * (in.channels[0][i] + in.channels[1][i]);
    EXPECT_LT(figure(DemoMeasure::kSideLevel, {.from = 0.1, .to = 1.9, .lowHz = 200.0, .highHz = 400.0}, in, mono),
              -100.0);
    EXPECT_NEAR(figure(DemoMeasure::kLevel, {.from = 0.1, .to = 1.9}, in, mono), 10.0 * std::log10(0.81 / 0.82), 0.01);

    // The tones 20 dB down where the input has gone silent.
    Audio silent = in, tail = in;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < kFrames; ++i) {
            silent.channels[c][i] = i < kFrames / 2 ? in.channels[c][i] : 0.0f;
            tail.channels[c][i] = i < kFrames / 2 ? in.channels[c][i] : 0.1f * in.channels[c][i];
        }
    // A hundredth of the tones' power against half of it over the whole input.
    EXPECT_NEAR(figure(DemoMeasure::kOutputLevel, {.from = 1.1, .to = 1.9}, silent, tail), -17.0, 0.1);
    EXPECT_LT(figure(DemoMeasure::kOutputLevel, {.from = 1.1, .to = 1.9}, silent, silent), -200.0);
}

TEST(DemoListening, CorrelationAndPitchOfTheOutput) {
    Audio noise;
    noise.sampleRate = kRate;
    noise.channels.assign(2, std::vector<float>(kFrames));
    uint32_t seed = 1;
    for (size_t i = 0; i < kFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.channels[0][i] = noise.channels[1][i] = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    const Audio late = delayed(noise, 100);
    Audio inverted = noise;
    for (auto& channel : inverted.channels)
        for (float& x : channel) x = -x;
    EXPECT_NEAR(figure(DemoMeasure::kCorrelation, {.from = 0.1, .to = 1.9}, noise, late, 100), 1.0, 1e-9);
    EXPECT_LT(std::fabs(figure(DemoMeasure::kCorrelation, {.from = 0.1, .to = 1.9}, noise, late)), 0.05);
    EXPECT_NEAR(figure(DemoMeasure::kCorrelation, {.from = 0.1, .to = 1.9}, noise, inverted), -1.0, 1e-9);

    // The strongest tone in the band, between the bins.
    const Audio tones = twoTones();
    EXPECT_NEAR(figure(DemoMeasure::kPitch, {.from = 0.0, .to = 2.0}, tones, tones), 300.0, 1.0);
    EXPECT_NEAR(figure(DemoMeasure::kPitch, {.from = 0.0, .to = 2.0, .lowHz = 1000.0}, tones, tones), 3000.0, 1.0);
}

TEST(DemoListening, PeakLoudnessAndFiniteSamples) {
    Audio a = twoTones(0.5, 0.0);
    EXPECT_NEAR(ModuleSuite::peakDb(a), 20.0 * std::log10(0.5), 0.01);
    // Sines of 0.5 and 0.4: their mean power (0.25 + 0.16) / 4.
    EXPECT_NEAR(ModuleSuite::loudnessDb(a), 10.0 * std::log10(0.41 / 4.0), 0.01);
    EXPECT_TRUE(ModuleSuite::allFinite(a));
    a.channels[1][1234] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ModuleSuite::allFinite(a));
}

}  // namespace
