// The WAVE reader over tiny files: sample formats and their scales, the
// padding around the channels, loops, chunk order and odd sizes, and files
// whose fields cannot describe their own data. Also the byte stream and the
// reference counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CORE/mMD5.h"
#include "tests/effects/groovewear/wav_builder.h"

namespace groovewear_test {
namespace {

using libFX::CWavSample;
using libFX::SampleLoop;

constexpr const char* kNotSupported = CWavSample::kFormatNotSupported;
constexpr const char* kMissing = CWavSample::kFormatChunkMissing;
// This text does not by itself mean a refused file: load can answer true and still leave it as the
// last error, as the cut chunk header further down shows.
constexpr const char* kEnd = CWavSample::kUnexpectedEnd;

// The smallest file the reader accepts: a 16-byte format and then the data, 4 bytes to a frame.
// Callers append more chunks to the returned file, which then follow the data.
WavFile stereo16(const Bytes& data) {
    WavFile f;
    f.add("fmt ", formatBody(2, 16, 4)).add("data", data);
    return f;
}

// Each row is a whole file of exactly one frame, with a block align equal to its data size, so the
// first sample of each channel is all there is to compare. The comparisons are exact, which pins
// the divisor of each format and not just its rough scale.
TEST(WavReader, DecodesEachSampleFormatWithItsScale) {
    struct Case {
        const char* what;
        uint32_t channels, bits, blockAlign;
        Bytes data;
        float left, right;
    };
    // 16-bit samples are divided by 32767, so the lowest one lands slightly below -1. The 8-bit
    // and 24-bit rows divide by 128 and 8388608 instead and reach exactly -1.
    const float kMinus32768 = float(-32768) / 32767.0f;
    // In the container row, 8 bytes over 2 channels give 4 each; the low three bytes 00 00 40 are
    // 4194304, and over 8388608 that is 0.5, with the top byte ignored. The float rows carry the
    // PCM tag too, since formatBody writes no other, so 32 bits alone must select float decoding.
    // Among them 2000.0 reads as 0 while -1000.0 is kept, which puts the limit between the two.
    const Case cases[] = {
        {"16-bit extremes", 2, 16, 4, {0xFF, 0x7F, 0x00, 0x80}, 1.0f, kMinus32768},
        {"8-bit mono middle", 1, 8, 1, {128}, 0.0f, 0.0f},
        {"8-bit stereo", 2, 8, 2, {0, 255}, -1.0f, 127.0f / 128.0f},
        {"24-bit packed lowest", 2, 24, 6, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, -1.0f, 8388607.0f / 8388608.0f},
        // Each channel in a 4-byte container whose low three bytes hold the sample.
        {"24-bit in containers", 2, 24, 8, {0x00, 0x00, 0x40, 0x7F, 0x00, 0x00, 0xC0, 0x12}, 0.5f, -0.5f},
        {"24-bit of three channels keeps two", 3, 24, 9, {0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x7F}, 0.5f, -0.5f},
        {"32-bit float", 2, 32, 8, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE}, 0.5f, -0.25f},
        {"32-bit NaN and infinity read as 0", 2, 32, 8, {0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0x7F}, 0.0f, 0.0f},
        {"32-bit beyond any recording reads as 0",
         2,
         32,
         8,
         {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFA, 0x44},
         0.0f,
         0.0f},
        {"32-bit loud but possible", 2, 32, 8, {0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x7A, 0xC4}, 100.0f, -1000.0f},
        {"16-bit of four channels takes the first twice",
         4,
         16,
         8,
         {0x00, 0x40, 1, 2, 3, 4, 5, 6},
         16384.0f / 32767.0f,
         16384.0f / 32767.0f},
        {"12-bit is silence of the right length", 2, 12, 4, {1, 2, 3, 4}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        WavFile f;
        f.add("fmt ", formatBody(c.channels, c.bits, c.blockAlign)).add("data", c.data);
        CWavSample s;
        ASSERT_TRUE(loadBytes(s, f.bytes())) << c.what;
        EXPECT_EQ(s.getLastError(), nullptr) << c.what;
        EXPECT_EQ(s.getFrameCount(), 1) << c.what;
        // The count is the one the file declares, 3 or 4 included, although no more than two
        // channels are decoded. It must not be used to index the channel data.
        EXPECT_EQ(s.getChannelCount(), int32_t(c.channels)) << c.what;
        EXPECT_EQ(s.getBitsPerSample(), int32_t(c.bits)) << c.what;
        EXPECT_EQ(s.getSampleRate(), 44100.0f) << c.what;
        float* const* ch = s.getChannelData();
        ASSERT_NE(ch[0], nullptr) << c.what;
        EXPECT_EQ(ch[0][0], c.left) << c.what;
        // The second pointer can be read for a mono file as well, because it then points at the
        // first channel's buffer.
        EXPECT_EQ(ch[1][0], c.right) << c.what;
        // One buffer for a one-channel file, two otherwise.
        EXPECT_EQ(ch[0] == ch[1], c.channels < 2) << c.what;
    }
    EXPECT_NEAR(kMinus32768, -1.0000305f, 1e-7f);
}

// The channel pointers address frame 0, with zeros readable at negative indexes and past the end.
// Code that reads around a position can therefore overrun either end by up to 256 frames.
TEST(WavReader, ChannelsHave256ZerosOnEachSide) {
    Bytes data;
    // Left samples are 1000 to 1009 and right samples are the lowest 16-bit value, so no frame is
    // zero and the padding cannot be mistaken for data.
    for (int i = 0; i < 10; ++i) {
        put16(data, 1000u + uint32_t(i));
        put16(data, 0x8000u);
    }
    CWavSample s;
    ASSERT_TRUE(loadBytes(s, stereo16(data).bytes()));
    ASSERT_EQ(s.getFrameCount(), 10);
    for (int c = 0; c < 2; ++c) {
        const float* x = s.getChannelData()[c];
        for (int k = 1; k <= 256; ++k) {
            EXPECT_EQ(x[-k], 0.0f) << c << " " << k;
            // Frame 9 is the last one, so k from 1 to 256 covers indexes 10 to 265.
            EXPECT_EQ(x[9 + k], 0.0f) << c << " " << k;
        }
        EXPECT_NE(x[0], 0.0f);
        EXPECT_NE(x[9], 0.0f);
    }
}

// The file stores the last frame of a loop and the reader stores the one after it. The one is
// added before the two ends are put in order: 300 and 99 become 300 and 100, then 100 to 300.
// Ordering first would give 99 to 301.
TEST(WavReader, LoopsAreStoredWithAnExclusiveEndInEitherOrder) {
    struct Case {
        uint32_t start, last;
        int32_t begin, end;
    };
    const Case cases[] = {
        {100, 199, 100, 200}, {300, 99, 100, 300}, {0, 0, 0, 1}, {0xFFFFFFF0u, 0xFFFFFFFFu, INT32_MAX, INT32_MAX}};
    // The data is a single frame, yet loops far beyond it are reported as valid, so whoever plays
    // the loop must bound it by the frame count. In the last row both ends are limited to
    // INT32_MAX; adding one to 0xFFFFFFFF in 32 bits would have wrapped to 0.
    for (const Case& c : cases) {
        WavFile f = stereo16({0, 0, 0, 0});
        f.add("smpl", loopBody(c.start, c.last));
        CWavSample s;
        ASSERT_TRUE(loadBytes(s, f.bytes()));
        const SampleLoop loop = s.getLoop();
        EXPECT_TRUE(loop.valid) << c.start;
        EXPECT_EQ(loop.begin, c.begin) << c.start;
        EXPECT_EQ(loop.end, c.end) << c.start;
    }
    // No loop record counted, or one cut short: no loop.
    Bytes cutRecord = loopBody(100, 199);
    // A full body is 60 bytes: 36 of header and one 24-byte record. Cutting at 48 keeps the
    // record's start and loses its last frame.
    cutRecord.resize(48);
    for (const Bytes& body : {loopBody(100, 199, 0), cutRecord}) {
        WavFile f = stereo16({0, 0, 0, 0});
        f.add("smpl", body);
        CWavSample s;
        // A missing or cut loop is no failure; the samples load all the same.
        EXPECT_TRUE(loadBytes(s, f.bytes()));
        EXPECT_FALSE(s.getLoop().valid);
    }
}

// The loop comes before the format here and unknown chunks lie in between. The one order that
// matters is the format before the data, which a later test shows by breaking it.
TEST(WavReader, WalksChunksInAnyOrderAndOfAnySize) {
    Bytes oddList;
    putText(oddList, "INFOICMT");
    put32(oddList, 3);
    putText(oddList, "ab");
    oddList.push_back(0);  // 15 bytes: a pad byte follows
    WavFile f;
    // The size field says 15 while 16 bytes follow, pad included. A walk that stepped by the size
    // alone would look for the next tag one byte early and lose all the chunks after it.
    f.add("LIST", oddList)
        .add("smpl", loopBody(1, 1))
        .add("fmt ", formatBody(2, 16, 4, 48000, 2))  // the 18-byte form
        .add("junk", {1, 2, 3})
        .add("data", {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0});
    CWavSample s;
    ASSERT_TRUE(loadBytes(s, f.bytes()));
    // The stored format chunk includes its 8-byte tag and size, so the fields begin at offset 8.
    EXPECT_EQ(s.getFormatChunk().size(), 8u + 18u);
    EXPECT_EQ(s.getSampleRate(), 48000.0f);
    ASSERT_EQ(s.getFrameCount(), 2);
    EXPECT_EQ(s.getChannelData()[0][1], 8192.0f / 32767.0f);
    EXPECT_EQ(s.getLoop().begin, 1);
    EXPECT_EQ(s.getLoop().end, 2);

    // A file that ends after a complete chunk while the RIFF size says more.
    CWavSample early;
    // The real content is 40 bytes after the RIFF size field, against 10000 declared. Since the
    // file stops exactly between two chunks, the load succeeds.
    EXPECT_TRUE(loadBytes(early, stereo16({1, 0, 2, 0}).bytes(10000)));
    EXPECT_EQ(early.getFrameCount(), 1);
    // No chunk header where one should be follows the walk's end.
    Bytes cut = stereo16({1, 0, 2, 0}).bytes(10000);
    // Three bytes are fewer than the 8 of a chunk header. The load still answers true with the
    // sample kept, and only the last error tells that the file was cut.
    cut.insert(cut.end(), {'s', 'm', 'p'});
    CWavSample header;
    EXPECT_TRUE(loadBytes(header, cut));
    EXPECT_STREQ(header.getLastError(), kEnd);
    EXPECT_EQ(header.getFrameCount(), 1);
}

// A refused file leaves null channel data and no frames, so a caller that ignores the result finds
// an empty sample.
TEST(WavReader, RefusesFilesThatAreNotWaveOrLackTheirFormat) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    Bytes notWave = stereo16({0, 0, 0, 0}).bytes();
    // Offset 8 follows the four letters of RIFF and the four size bytes, which is where the form
    // type stands.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    WavFile dataFirst;
    // Samples cannot be decoded before their format is known, so this order is refused even though
    // both chunks are present and correct.
    dataFirst.add("data", {0, 0, 0, 0}).add("fmt ", formatBody(2, 16, 4));
    const Case cases[] = {
        {"no RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kNotSupported},
        {"three bytes", {'R', 'I', 'F'}, kNotSupported},
        {"empty", {}, kNotSupported},
        {"RIFF without WAVE", notWave, kNotSupported},
        {"data before fmt", dataFirst.bytes(), kMissing},
    };
    for (const Case& c : cases) {
        CWavSample s;
        EXPECT_FALSE(loadBytes(s, c.bytes)) << c.what;
        EXPECT_STREQ(s.getLastError(), c.error) << c.what;
        EXPECT_EQ(s.getChannelData()[0], nullptr) << c.what;
        EXPECT_EQ(s.getFrameCount(), 0) << c.what;
    }
    EXPECT_FALSE(CWavSample().load(nullptr));
}

// The declared sizes and the block align come from the file, so they have to be checked against
// each other and against the bytes present before they are used. The rows show which mismatches
// refuse the file and which merely end the walk.
TEST(WavReader, FieldsThatCannotDescribeTheDataAreRefusedOrBounded) {
    struct Case {
        const char* what;
        WavFile file;
        bool result;
        const char* error;
    };
    auto file = [](const Bytes& format, const Bytes& data, int64_t declared = -1) {
        WavFile f;
        f.add("fmt ", format).add("data", data, declared);
        return f;
    };
    Bytes shortFormat = formatBody(2, 16, 4);
    // Cutting the body to 14 bytes removes the bits field, so the sample size would be unknown.
    shortFormat.resize(14);
    WavFile hugeSmpl = stereo16({0, 0, 0, 0});
    hugeSmpl.add("smpl", loopBody(5, 9), 0x7FFFFFF0);
    WavFile hugeOther = stereo16({0, 0, 0, 0});
    // 0xFFFFFFF0 would be -16 as a signed 32-bit number, and a walk stepping by that would go
    // backwards. The reader needs nothing from this chunk, so the load succeeds without an error,
    // unlike the oversized smpl chunk above.
    hugeOther.add("cue ", {1, 2, 3, 4}, 0xFFFFFFF0u);
    WavFile fmtCut;
    fmtCut.add("fmt ", formatBody(2, 16, 4), 4000);
    const Case cases[] = {
        {"fmt under 16 bytes", file(shortFormat, {0, 0, 0, 0}), false, kNotSupported},
        {"block align 0", file(formatBody(2, 16, 0), {0, 0, 0, 0}), false, kNotSupported},
        {"16-bit stereo in 3 bytes", file(formatBody(2, 16, 3), {0, 0, 0, 0}), false, kNotSupported},
        {"24-bit stereo in 5 bytes", file(formatBody(2, 24, 5), {0, 0, 0, 0, 0}), false, kNotSupported},
        {"data larger than the file", file(formatBody(2, 16, 4), {0, 0, 0, 0}, 0x7FFFFFFF), false, kEnd},
        {"fmt larger than the file", fmtCut, false, kEnd},
        {"smpl larger than the file", hugeSmpl, false, kEnd},
        {"another chunk larger than the file", hugeOther, true, nullptr},
    };
    for (const Case& c : cases) {
        CWavSample s;
        EXPECT_EQ(loadBytes(s, c.file.bytes()), c.result) << c.what;
        if (c.error) {
            EXPECT_STREQ(s.getLastError(), c.error) << c.what;
        } else
            EXPECT_EQ(s.getLastError(), nullptr) << c.what;
    }
    // What was read before the failure stays.
    CWavSample partial;
    WavFile f = stereo16({0xFF, 0x7F, 0, 0});
    // The data chunk is complete and comes first, so its frame is already stored when the loop
    // chunk fails. A false result therefore does not imply an empty sample.
    f.add("smpl", loopBody(1, 2), 1000);
    EXPECT_FALSE(loadBytes(partial, f.bytes()));
    EXPECT_EQ(partial.getFrameCount(), 1);
    EXPECT_EQ(partial.getChannelData()[0][0], 1.0f);
}

// Origins 0, 1 and 2 count from the start, the current position and the end, where the offset is
// taken backwards. Results are limited to 0..100, the size of this stream.
TEST(WavReader, StreamReadsAndSeeksWithinItsBytes) {
    libFX::wavStream* s = streamOf(Bytes(100, 7));
    struct Seek {
        int32_t offset, origin, position;
    };
    // The rows build on each other. 30 back from the end is 70, then -5 gives 65, then +50 would
    // be 115 and stops at 100. From the end, 500 back would be -400 and stops at 0.
    for (const Seek& k :
         {Seek{30, 2, 70}, Seek{-5, 1, 65}, Seek{50, 1, 100}, Seek{-1, 0, 0}, Seek{500, 2, 0}, Seek{40, 0, 40}}) {
        EXPECT_EQ(s->seek(k.offset, k.origin), k.position) << k.offset << " " << k.origin;
    }
    EXPECT_EQ(s->seek(10, 3), -1);
    EXPECT_EQ(s->seek(0, 1), 40) << "an unknown origin moves nothing";
    uint8_t buffer[100] = {};
    EXPECT_EQ(s->read(buffer, 0), 0);
    EXPECT_EQ(s->read(buffer, -4), 0);
    // The stream stands at 40 of 100 bytes, so a request for 100 is answered with the 60 that are
    // left.
    EXPECT_EQ(s->read(buffer, 100), 60);
    EXPECT_EQ(buffer[59], 7);
    EXPECT_TRUE(s->atEnd());
    EXPECT_EQ(s->read(buffer, 10), 0);
    s->addRef();
    // A new stream holds one reference and addRef made it two. release answers 0 while the object
    // lives on and 1 when it has been deleted, so the pointer must not be used after a 1.
    EXPECT_EQ(s->release(), 0);
    EXPECT_EQ(s->release(), 1) << "the last reference deletes the stream";
}

TEST(WavReader, SampleCountsItsReferencesAndDigestsItsName) {
    // Made with new because the last release deletes it; a sample on the stack must not be
    // released this way.
    auto* s = new CWavSample;
    s->setName("%s %d", "Hum", 50);
    EXPECT_STREQ(s->getName(), "Hum 50");
    uint8_t digest[16];
    // The digest is that of the finished name, after the number has been put in, not of the format
    // string.
    md5OfText("Hum 50", digest);
    EXPECT_EQ(std::memcmp(s->getNameDigest(), digest, 16), 0);
    s->addRef();
    EXPECT_EQ(s->release(), 0);
    EXPECT_EQ(s->release(), 1);
}

}  // namespace
}  // namespace groovewear_test
