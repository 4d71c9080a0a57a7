/*
 * Builds small WAV images in memory, byte by byte, and checks that the reader turns them into
 * float samples per channel or fails with a telling message. The writer is then checked by reading
 * its file back, and the signal generators by known sample values, levels and symmetries. Several
 * generator tests subtract one generated signal from another to isolate a single part, such as the
 * snare, the hiss, the bass or the bursts. That works because a generator called again with the
 * same arguments gives the same samples, which the noise case checks directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores its numbers: 0xFFFE is appended as FE FF.
void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Also low byte first: 48000 is 0x0000BB80 and is appended as 80 BB 00 00.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads exactly four characters, so the text must have at least four; the terminating zero is not
// written.
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// A WAV image: format chunk (optionally extensible), an odd-sized chunk the
// reader must skip, then the data chunk with its stated length.
Bytes wav(uint16_t format, uint16_t channels, uint16_t bits, const Bytes& samples, bool extensible = false,
          uint32_t statedLength = 0xFFFFFFFF) {
    // With the plain 16-byte format body the offsets are fixed: format chunk header at 12, its
    // body at 20, LIST at 36, the data header at 48 and the samples from 56. The damage tests
    // patch and cut images by these offsets.
    Bytes b;
    tag(b, "RIFF");
    // The RIFF length stays 0 even in the images that must parse, so the reader cannot depend on
    // it.
    put32(b, 0);
    tag(b, "WAVE");
    tag(b, "fmt ");
    // The extensible body is the 16 common bytes, the 2-byte extension size and the 22 bytes it
    // announces: 2 for valid bits, 4 for the channel mask and 16 for the subformat, 40 in all.
    put32(b, extensible ? 40 : 16);
    put16(b, extensible ? 0xFFFE : format);
    put16(b, channels);
    put32(b, 48000);
    put32(b, 48000u * channels * bits / 8);
    put16(b, static_cast<uint16_t>(channels * bits / 8));
    put16(b, bits);
    if (extensible) {
        put16(b, 22);
        put16(b, bits);
        put32(b, 3);
        // The real format code is in the first two bytes of the subformat. The remaining 14 are
        // zeros here, so the reader has to decide by the code alone.
        put16(b, format);
        b.insert(b.end(), 14, 0);
    }
    tag(b, "LIST");
    // The stated length is 3 but four bytes follow, because RIFF pads an odd chunk to an even
    // size. A reader that advanced by 3 would land on the pad byte and miss the data chunk.
    put32(b, 3);
    b.insert(b.end(), {1, 2, 3, 0});
    tag(b, "data");
    // 0xFFFFFFFF stands for "use the true size" and so cannot itself be stated; 0xFFFFFFF0 goes
    // through unchanged.
    put32(b, statedLength == 0xFFFFFFFF ? static_cast<uint32_t>(samples.size()) : statedLength);
    for (uint8_t s : samples) b.push_back(s);
    return b;
}

TEST(Vst2HostWav, ReadsPcmAndFloatSamples) {
    float half = 0.5f, minus = -0.25f;
    Bytes floats(8);
    memcpy(floats.data(), &half, 4);
    memcpy(floats.data() + 4, &minus, 4);
    struct Row {
        const char* what;
        Bytes image;
        size_t channels;
        std::vector<float> first;  // sample 0 of each channel, then sample 1 of channel 0
    };
    // The expected values follow from dividing by the full negative range. In 16 bits 0x4000 is
    // 16384 / 32768 = 0.5, 0x8000 is -1 and 0x7FFF falls one step short of 1. In 24 bits C00000 is
    // -4194304 / 8388608 = -0.5, which also checks the sign extension, and 000001 is the smallest
    // step.
    const Row rows[] = {
        {"16-bit stereo",
         wav(1, 2, 16, {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}),
         2,
         {0.5f, -1.0f, 32767.0f / 32768.0f}},
        {"24-bit mono", wav(1, 1, 24, {0x00, 0x00, 0xC0, 0x01, 0x00, 0x00}), 1, {-0.5f, 1.0f / 8388608.0f}},
        {"float mono", wav(3, 1, 32, floats), 1, {0.5f, -0.25f}},
        {"extensible float", wav(3, 1, 32, floats, true), 1, {0.5f, -0.25f}},
    };
    for (const Row& row : rows) {
        vst2host::Audio audio;
        std::string error;
        // An assertion and not an expectation, since the lines below index into the channels that
        // a failed parse need not have filled.
        ASSERT_TRUE(vst2host::parseWav(row.image.data(), row.image.size(), audio, error)) << row.what << error;
        ASSERT_EQ(audio.channels.size(), row.channels) << row.what;
        EXPECT_EQ(audio.sampleRate, 48000.0) << row.what;
        for (size_t c = 0; c < row.channels; ++c) EXPECT_FLOAT_EQ(audio.channels[c][0], row.first[c]) << row.what;
        // The entry after the per-channel ones: index 2 for stereo, index 1 for mono. It checks
        // that the step from frame to frame covers all channels.
        EXPECT_FLOAT_EQ(audio.channels[0][1], row.first[row.channels]) << row.what;
    }
}

TEST(Vst2HostWav, DamagedFilesFailWithAMessage) {
    Bytes good = wav(1, 2, 16, Bytes(16, 0));
    Bytes truncatedData = good;
    // The data chunk still states 16 bytes but 13 are left.
    truncatedData.resize(truncatedData.size() - 3);
    Bytes noData = good;
    // 12 bytes of RIFF header, 8 of chunk header and 16 of format body: the cut falls right before
    // LIST.
    noData.resize(12 + 8 + 16);
    struct Row {
        const char* what;
        Bytes image;
        const char* message;
    };
    // The length near 4 GB is chosen to catch a bounds check done in 32 bits: samples start at 56,
    // and 56 + 0xFFFFFFF0 wraps to 40, which would seem to fit in the 58-byte image.
    const Row rows[] = {
        {"empty", {}, "not a WAV"},
        {"other RIFF",
         [] {
             Bytes b = wav(1, 1, 16, {});
             // Bytes 8 to 11 hold the form type, after the RIFF tag and its length.
             memcpy(b.data() + 8, "AVI ", 4);
             return b;
         }(),
         "not a WAV"},
        {"8-bit", wav(1, 1, 8, {1, 2}), "unsupported"},
        {"double", wav(3, 1, 64, Bytes(8, 0)), "unsupported"},
        {"no channels", wav(1, 0, 16, {1, 2}), "channel count"},
        {"data length past the end", truncatedData, "truncated"},
        {"length near 4 GB", wav(1, 1, 16, {1, 2}, false, 0xFFFFFFF0u), "truncated"},
        {"no data chunk", noData, "no data chunk"},
        {"short extensible",
         [] {
             Bytes b = wav(3, 1, 32, Bytes(4, 0));
             // Offset 20 is the format code. It now says extensible while the chunk still has its
             // 16-byte body, so there is no subformat to read.
             b[20] = 0xFE;
             b[21] = 0xFF;
             return b;
         }(),
         "extensible"},
    };
    for (const Row& row : rows) {
        vst2host::Audio audio;
        std::string error;
        EXPECT_FALSE(vst2host::parseWav(row.image.data(), row.image.size(), audio, error)) << row.what;
        EXPECT_NE(error.find(row.message), std::string::npos) << row.what << ": " << error;
    }
}

TEST(Vst2HostWav, FloatOutputRoundTrips) {
    qor_test::TempHome home;
    vst2host::Audio audio = vst2host::makeNoise(11, 0.9f, 96000.0, 1001, 3);
    const std::string path = (home.root() / "round.wav").string();
    std::string error;
    ASSERT_TRUE(vst2host::writeFloatWav(path, audio, error)) << error;
    vst2host::Audio back;
    ASSERT_TRUE(vst2host::readWavFile(path, back, error)) << error;
    EXPECT_EQ(back.sampleRate, 96000.0);
    // Exact equality holds because the samples are written as floats, with no rounding on the way.
    EXPECT_EQ(back.channels, audio.channels);
    EXPECT_FALSE(vst2host::writeFloatWav((home.root() / "no/such/dir/x.wav").string(), audio, error));
}

TEST(Vst2HostWav, GeneratedSignals) {
    const vst2host::Audio impulse = vst2host::makeImpulse(44100.0, 4, 2);
    EXPECT_EQ(impulse.channels[1], (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    const vst2host::Audio sine = vst2host::makeSine(11025.0, 0.5f, 44100.0, 4, 1);
    // 11025 Hz at 44100 is a quarter cycle per frame, so frame 1 is the crest and frame 2 the zero
    // crossing; the tolerance covers the rounding of the sine.
    EXPECT_NEAR(sine.channels[0][1], 0.5f, 1e-7);
    EXPECT_NEAR(sine.channels[0][2], 0.0f, 1e-7);
    EXPECT_EQ(vst2host::makeNoise(5, 1.0f, 44100.0, 64, 1).channels,
              vst2host::makeNoise(5, 1.0f, 44100.0, 64, 1).channels);
    EXPECT_NE(vst2host::makeNoise(5, 1.0f, 44100.0, 64, 1).channels,
              vst2host::makeNoise(6, 1.0f, 44100.0, 64, 1).channels);

    // The mix of amplitude 0.5 must be, bit for bit, noise of seed 1 at 0.25 plus the sine at
    // 0.25.
    const vst2host::Audio mixed = vst2host::makeNoiseAndSine(1000.0, 0.5f, 48000.0, 480, 2);
    const vst2host::Audio noise = vst2host::makeNoise(1, 0.25f, 48000.0, 480, 2);
    const vst2host::Audio tone = vst2host::makeSine(1000.0, 0.25f, 48000.0, 480, 2);
    ASSERT_EQ(mixed.frames(), 480u);
    for (size_t i = 0; i < 480; ++i) EXPECT_EQ(mixed.channels[1][i], noise.channels[1][i] + tone.channels[1][i]) << i;
}

// Kicks on the beats, a snare on two and four: each beat starts loud and
// decays, and the pattern repeats bar by bar.
TEST(Vst2HostWav, DrumsHitOnTheBeatsWithinTheirAmplitude) {
    const double rate = 48000.0;
    const size_t beat = 24000;  // at 120 BPM
    const vst2host::Audio drums = vst2host::makeDrums(120.0, 0.5f, rate, 8 * beat, 2);
    ASSERT_EQ(drums.frames(), 8 * beat);
    // Sum of squares of the left channel over n frames; from + n must not pass the end.
    auto energy = [&](size_t from, size_t n) {
        double e = 0.0;
        for (size_t i = from; i < from + n; ++i) e += double(drums.channels[0][i]) * drums.channels[0][i];
        return e;
    };
    float peak = 0.0f;
    for (float v : drums.channels[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 0.5f);
    EXPECT_GT(peak, 0.2f);
    for (size_t b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        // Compares the first 25 ms of the beat with the last 25 ms of its first quarter, frames
        // 4800 to 5999, so the ratio measures the decay.
        EXPECT_GT(energy(b * beat, 1200), 5.0 * energy(b * beat + beat / 4 - 1200, 1200));
    }
    // Beats one and three are the same kick; two and four add the snare to it.
    double snare = 0.0;
    for (size_t i = 0; i < beat / 4; ++i) {
        EXPECT_EQ(drums.channels[0][2 * beat + i], drums.channels[0][i]) << i;
        // Both beats hold the same kick, so the difference is the snare alone.
        const double d = double(drums.channels[0][beat + i]) - drums.channels[0][i];
        snare += d * d;
    }
    EXPECT_GT(snare, 0.05 * energy(0, beat / 4));
    EXPECT_FLOAT_EQ(drums.channels[1][beat + 100], 0.9f * drums.channels[0][beat + 100]);

    // Over the hiss the pattern is the same, and its silent steps (the third of
    // every beat) hold a hiss of their own on each channel, 30 dB under the peak.
    const vst2host::Audio hissed = vst2host::makeDrumsOverHiss(120.0, 0.5f, rate, 8 * beat, 2);
    ASSERT_EQ(hissed.channels.size(), 2u);
    double hissPeak = 0.0, difference = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < hissed.frames(); ++i) {
            const double hiss = double(hissed.channels[c][i]) - drums.channels[c][i];
            hissPeak = std::max(hissPeak, std::fabs(hiss));
            ASSERT_LE(std::fabs(hissed.channels[c][i]), 0.5f);
        }
    for (size_t i = beat / 2; i < beat / 2 + beat / 4; ++i) {
        ASSERT_EQ(drums.channels[0][i], 0.0f) << i;
        difference += std::fabs(double(hissed.channels[0][i]) - hissed.channels[1][i]);
    }
    // The two peaks must differ by a factor of about 31.6, so with a drum peak of 0.5 the hiss
    // peaks near 0.016.
    EXPECT_NEAR(20.0 * std::log10(peak / hissPeak), 30.0, 1.0);
    EXPECT_GT(difference / double(beat / 4), 0.003) << "the hiss is the same on both channels";
}

TEST(Vst2HostWav, PadSwellsInAndHoldsBelowItsAmplitude) {
    for (const bool saw : {false, true}) {
        const vst2host::Audio pad = vst2host::makePad(0.5f, 48000.0, 48000, 2, saw);
        ASSERT_EQ(pad.channels.size(), 2u);
        auto rms = [&](size_t c, size_t from, size_t to) {
            double sum = 0.0;
            for (size_t i = from; i < to; ++i) sum += double(pad.channels[c][i]) * pad.channels[c][i];
            return std::sqrt(sum / double(to - from));
        };
        for (const auto& channel : pad.channels)
            for (float x : channel) ASSERT_LE(std::fabs(x), 0.5f) << saw;
        EXPECT_GT(rms(0, 24000, 48000), 0.05) << saw;
        EXPECT_LT(rms(0, 0, 2400), 0.2 * rms(0, 24000, 48000)) << "the pad swells in " << saw;
        EXPECT_NE(pad.channels[0], pad.channels[1]);
    }
    // The saw chord carries the upper partials the two-partial tones lack: more
    // change from sample to sample at the same level.
    auto roughness = [](const vst2host::Audio& a) {
        double d = 0.0, e = 0.0;
        for (size_t i = 24001; i < 48000; ++i) {
            d += std::fabs(double(a.channels[0][i]) - a.channels[0][i - 1]);
            e += std::fabs(double(a.channels[0][i]));
        }
        return d / e;
    };
    EXPECT_GT(roughness(vst2host::makePad(0.5f, 48000.0, 48000, 2, true)),
              3.0 * roughness(vst2host::makePad(0.5f, 48000.0, 48000, 2)));
}

TEST(Vst2HostWav, SawRisesOncePerCycleAndPadOverBassAddsASideBass) {
    const vst2host::Audio saw = vst2host::makeSaw(100.0, 0.5f, 48000.0, 960, 2);
    ASSERT_EQ(saw.channels.size(), 2u);
    EXPECT_EQ(saw.channels[0], saw.channels[1]);
    EXPECT_FLOAT_EQ(saw.channels[0][0], -0.5f);
    EXPECT_NEAR(saw.channels[0][240], 0.0f, 1e-6f);
    // The last frame of the cycle is -0.5 + 479 / 480, about 0.498, hence the tolerance of 0.003.
    EXPECT_NEAR(saw.channels[0][479], 0.5f, 0.003f);
    EXPECT_FLOAT_EQ(saw.channels[0][480], -0.5f) << "one cycle is 480 frames at 100 Hz";

    const size_t n = 48000;
    // The pad's share of the 0.5 mix is 0.3; subtracting it leaves the bass.
    const vst2host::Audio pad = vst2host::makePad(0.3f, 48000.0, n, 2);
    const vst2host::Audio both = vst2host::makePadOverBass(120.0, 0.5f, 48000.0, n, 2);
    ASSERT_EQ(both.channels.size(), 2u);
    // What the bass adds: its right channel carries it a quarter cycle later,
    // as loud and uncorrelated, so that its side is as strong as its mid.
    double left = 0.0, right = 0.0, cross = 0.0, mid = 0.0, side = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double l = both.channels[0][i] - pad.channels[0][i], r = both.channels[1][i] - pad.channels[1][i];
        left += l * l;
        right += r * r;
        cross += l * r;
        // Mid is (l + r) / 2 and side (l - r) / 2, so squaring gives the factor 0.25. With equal
        // power and no correlation both sums come to half the left power.
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
        ASSERT_LE(std::fabs(both.channels[0][i]), 0.5f);
        ASSERT_LE(std::fabs(both.channels[1][i]), 0.5f);
    }
    EXPECT_GT(std::sqrt(left / double(n)), 0.05);
    EXPECT_NEAR(right / left, 1.0, 1e-3);
    EXPECT_NEAR(cross / left, 0.0, 1e-2);
    EXPECT_NEAR(side / mid, 1.0, 0.05);
}

}  // namespace

// The four inputs of a side-chain effect: the main pair, then the side-chain
// pair, mono sides doubled, a missing side-chain silent, its length the main one's.
TEST(Vst2HostWav, SidechainInputsFollowTheMainPair) {
    vst2host::Audio main, mono, stereo, longer, none;
    main.sampleRate = 48000.0;
    // Three channels, of which the third must not show up in any result.
    main.channels = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    mono.channels = {{0.5f, 0.25f}};
    stereo.channels = {{-1, -2, -3}, {-4, -5, -6}};
    longer.channels = {{9, 8, 7, 6, 5}};
    struct Case {
        const char* what;
        const vst2host::Audio& main;
        const vst2host::Audio& side;
        std::vector<std::vector<float>> channels;
    };
    // The main input sets the length: two side-chain frames against three get a zero appended,
    // five are cut to three, and a two-frame main cuts the side to two.
    const Case cases[] = {
        {"stereo side-chain", main, stereo, {{1, 2, 3}, {4, 5, 6}, {-1, -2, -3}, {-4, -5, -6}}},
        {"short mono side-chain", main, mono, {{1, 2, 3}, {4, 5, 6}, {0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}}},
        {"long side-chain", main, longer, {{1, 2, 3}, {4, 5, 6}, {9, 8, 7}, {9, 8, 7}}},
        {"no side-chain", main, none, {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}, {0, 0, 0}}},
        {"mono main", mono, main, {{0.5f, 0.25f}, {0.5f, 0.25f}, {1, 2}, {4, 5}}},
    };
    for (const Case& c : cases) {
        const vst2host::Audio four = vst2host::withSidechain(c.main, c.side);
        EXPECT_EQ(four.channels, c.channels) << c.what;
        // In the mono main row the side-chain has the 48000 set above while the main keeps its
        // default, so a rate taken from the wrong input shows.
        EXPECT_EQ(four.sampleRate, c.main.sampleRate) << c.what;
    }
}

// The phrase at 0.6 of the amplitude plus bursts on each second eighth note,
// peaking at 0.4 of it, whose zero crossings are those of a signal above
// 4 kHz; nothing elsewhere.
TEST(Vst2HostWav, PhraseBurstsSitOnEverySecondNoteHighUp) {
    const double rate = 48000.0;
    const size_t frames = 48000, note = 12000;  // eighth notes at 120 BPM
    const vst2host::Audio mixed = vst2host::makePhraseWithBursts(120.0, 0.5f, rate, frames, 2);
    const vst2host::Audio phrase = vst2host::makePhrase(120.0, 0.3f, rate, frames, 2);
    ASSERT_EQ(mixed.channels.size(), 2u);
    ASSERT_EQ(mixed.frames(), frames);
    for (size_t c = 0; c < 2; ++c) {
        size_t crossings = 0, burstFrames = 0;
        double previous = 0.0, peak = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            const double burst = double(mixed.channels[c][i]) - double(phrase.channels[c][i]);
            // Odd notes hold a burst in their first 3840 frames, here 12000 to 15839 and 36000 to
            // 39839.
            const bool inBurst = (i / note) % 2 == 1 && i % note < size_t(0.08 * rate);
            if (!inBurst) {
                ASSERT_EQ(burst, 0.0) << c << " " << i;
                continue;
            }
            ++burstFrames;
            peak = std::max(peak, std::fabs(burst));
            // A sample of exactly zero makes the product zero, so the count can come out low but
            // not high.
            if (burst * previous < 0.0) ++crossings;
            previous = burst;
        }
        ASSERT_GT(burstFrames, 0u);
        EXPECT_NEAR(peak, 0.2, 1e-6) << c;
        // A tone crosses zero twice per cycle. The two bursts last 0.16 s together, so more than
        // 1280 crossings are needed.
        EXPECT_GT(double(crossings) / (double(burstFrames) / rate), 2.0 * 4000.0) << c;
    }
}
