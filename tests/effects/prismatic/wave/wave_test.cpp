// WAV files: the 16-bit writer, decoding of every sample format, malformed
// images, the path rule of the loader and the chunk-list class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "effects/prismatic/wave/WaveFile.h"
#include "tests/support/test_support.h"

namespace {

using namespace Prismatic;
using Bytes = std::vector<uint8_t>;

// Low byte first, as WAV files need on any host. Bits above the sixteenth are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies exactly four characters and no terminator, so short tags need their trailing space, as in
// "fmt ".
void putTag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}
// The top byte is cast before the shift, since a value of 128 or more shifted by 24 would overflow
// an int. The bytes up to `at + 3` must exist.
uint32_t get32(const Bytes& b, size_t at) { return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t get16(const Bytes& b, size_t at) { return uint32_t(b[at]) | b[at + 1] << 8; }

// The defaults describe 16-bit stereo. `blockAlign` is a field of its own and is not computed, so
// a case can contradict its channels and bits. The cases fill the fields by position, so their
// order must stay.
struct Format {
    uint32_t tag = 1, channels = 2, rate = 44100, blockAlign = 4, bits = 16;
};

// The size field leaves out the pad byte: 3 data bytes are announced as 3 but take up 4, which
// keeps the next chunk on an even offset.
Bytes chunk(const char* tag, const Bytes& data) {
    Bytes c;
    putTag(c, tag);
    put32(c, uint32_t(data.size()));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() & 1) c.push_back(0);
    return c;
}

// Gives the 16-byte PCM format block; the byte rate follows from rate times block align, even when
// a case sets a wrong align.
Bytes formatData(const Format& f) {
    Bytes d;
    put16(d, f.tag);
    put16(d, f.channels);
    put32(d, f.rate);
    put32(d, f.rate * f.blockAlign);
    put16(d, f.blockAlign);
    put16(d, f.bits);
    return d;
}

// "RIFF", "WAVE", then the chunks; the RIFF size counts what follows it.
Bytes riff(std::initializer_list<Bytes> chunks) {
    Bytes b;
    putTag(b, "RIFF");
    // Holds the place of the size, which is filled in once the chunks have been added.
    put32(b, 0);
    putTag(b, "WAVE");
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    // Leaves out the 8 bytes of the "RIFF" tag and of the size field itself.
    const uint32_t size = uint32_t(b.size() - 8);
    std::memcpy(&b[4], &size, 4);
    return b;
}

// A trailing chunk keeps the searched tags 32 bytes from the end.
Bytes image(const Format& f, const Bytes& samples) {
    return riff({chunk("fmt ", formatData(f)), chunk("data", samples), chunk("junk", Bytes(32, 0))});
}

Bytes le16s(std::initializer_list<int> values) {
    Bytes b;
    // Going through `int16_t` and `uint16_t` keeps the two's complement bits and stops the sign
    // from spreading: -200 becomes 0xFF38.
    for (int v : values) put16(b, uint32_t(uint16_t(int16_t(v))));
    return b;
}
Bytes le24s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        // The lower three bytes of the two's complement value are the 24-bit sample: -8388608 is
        // stored as 00 00 80.
        const uint32_t u = uint32_t(v);
        b.push_back(uint8_t(u));
        b.push_back(uint8_t(u >> 8));
        b.push_back(uint8_t(u >> 16));
    }
    return b;
}
Bytes floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        uint32_t u;
        // Copies the bits of the float unchanged; a cast would convert the value to an integer.
        std::memcpy(&u, &v, 4);
        put32(b, u);
    }
    return b;
}

class WaveTest : public qor_test::HomeTest {
protected:
    // Writes the bytes below the test's home folder and returns the full path; the name may
    // contain a subfolder.
    std::string file(const std::string& name, const Bytes& bytes) {
        return home_.writeFile(name, std::string(bytes.begin(), bytes.end())).string();
    }
};

TEST_F(WaveTest, Writes16BitStereoAt44100) {
    WaveData data;
    // Besides plain values, both channels hold ones out of range, and the left ends in a NaN,
    // which has to be written as 0.
    const float left[] = {1.0f, -1.0f, 0.5f, -0.5f, 0.99999f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    const float right[] = {0.0f, 0.25f, -2.0f, 1e-6f, -0.99999f, -1e9f, 0.1f};
    const int n = 7;
    data.frames = n;
    for (auto& s : data.samples) s.reset(new float[n]);
    std::copy(left, left + n, data.samples[0].get());
    std::copy(right, right + n, data.samples[1].get());
    // Rate and channel count contradict the header expected below, which shows that the writer
    // takes neither from the data.
    data.sampleRate = 96000;
    data.channels = 1;
    const std::string path = (home_.root() / "out.wav").string();
    ASSERT_TRUE(writeWaveFile16(path.c_str(), data));
    const std::string text = qor_test::readFileBytes(path);
    const Bytes b(text.begin(), text.end());
    // The header is 12 bytes of RIFF, 24 of format chunk and 8 of data chunk head, 44 in all; each
    // frame adds two 16-bit samples.
    ASSERT_EQ(b.size(), 44u + 4u * n);
    EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
    EXPECT_EQ(get32(b, 4), 36u + 4u * n);
    EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(get32(b, 16), 16u);
    EXPECT_EQ(get16(b, 20), 1u);
    EXPECT_EQ(get16(b, 22), 2u) << "always stereo";
    EXPECT_EQ(get32(b, 24), 44100u) << "whatever the data's rate";
    // 44100 frames of 4 bytes each.
    EXPECT_EQ(get32(b, 28), 176400u);
    EXPECT_EQ(get16(b, 32), 4u);
    EXPECT_EQ(get16(b, 34), 16u);
    EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
    EXPECT_EQ(get32(b, 40), 4u * n);
    // Left and right alternate. The numbers fit a scale of 32768, cut toward zero and held to
    // ±32767: 0.5 gives 16384, 0.1 gives 3276.8 and so 3276, and 1.0 would give 32768 and is held
    // at 32767.
    const int expected[] = {32767, 0, -32767, 8192, 16384, -32767, -16384, 0, 32767, -32767, 32767, -32767, 0, 3276};
    for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(int16_t(get16(b, 44 + 2 * size_t(i))), expected[i]) << i;

    // The writer does not create missing folders; it reports failure.
    EXPECT_FALSE(writeWaveFile16((home_.root() / "no/folder/x.wav").string().c_str(), data));
}

TEST_F(WaveTest, DecodesEveryFormat) {
    // The scales differ by depth. 8-bit samples are unsigned around 128, so 192 gives 64 / 128 =
    // 0.5. 16-bit ones are divided by 32767, 24-bit ones by 8388608. The floats in 8-byte frames
    // marked as 24 bits are divided by 8388608 too.
    struct Case {
        const char* what;
        Format format;
        Bytes samples;
        // Both sides are filled for mono files as well, with the same samples. With four channels,
        // 16-bit data gives the first channel on both sides, while 24-bit data gives the first
        // two.
        std::vector<float> left, right;
    } cases[] = {
        {"8-bit mono", {1, 1, 8000, 1, 8}, {0, 128, 255}, {-1.0f, 0.0f, 127.0f / 128.0f}, {-1.0f, 0.0f, 127.0f / 128.0f}},
        {"8-bit stereo", {1, 2, 8000, 2, 8}, {0, 192}, {-1.0f}, {0.5f}},
        {"16-bit mono", {1, 1, 44100, 2, 16}, le16s({32767, -16384}), {1.0f, -16384.0f / 32767.0f},
         {1.0f, -16384.0f / 32767.0f}},
        {"16-bit stereo", {1, 2, 48000, 4, 16}, le16s({100, -200}), {100.0f / 32767.0f}, {-200.0f / 32767.0f}},
        {"16-bit, 4 channels: the first", {1, 4, 44100, 8, 16}, le16s({300, 1, 2, 3}), {300.0f / 32767.0f},
         {300.0f / 32767.0f}},
        {"24-bit, 4 channels: the first two", {1, 4, 44100, 12, 24}, le24s({4194304, -8388608, 5, 6}), {0.5f},
         {-1.0f}},
        {"24 bits in 8-byte frames are floats", {3, 2, 44100, 8, 24}, floats({8388608.0f, -4194304.0f}), {1.0f},
         {-0.5f}},
        {"32-bit PCM is read as floats", {1, 2, 44100, 8, 32}, floats({0.25f, -0.75f}), {0.25f}, {-0.75f}},
        {"32-bit float mono", {3, 1, 44100, 4, 32}, floats({0.125f}), {0.125f}, {0.125f}},
        {"12 bits give zeros", {1, 1, 44100, 2, 12}, le16s({1000, 2000}), {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = image(c.format, c.samples);
        const WaveData d = parseWaveImage(bytes.data(), int64_t(bytes.size()));
        ASSERT_TRUE(d.loaded()) << c.what;
        // Frames are data bytes divided by the block align: 8 bytes of 4-channel 16-bit audio are
        // one frame.
        ASSERT_EQ(d.frames, int32_t(c.left.size())) << c.what;
        // The reported count is that of the file, 4 for instance, though two sample arrays are
        // filled.
        EXPECT_EQ(d.channels, int32_t(c.format.channels)) << c.what;
        EXPECT_EQ(d.sampleRate, int32_t(c.format.rate)) << c.what;
        EXPECT_EQ(d.bitsPerSample, int32_t(c.format.bits)) << c.what;
        for (size_t i = 0; i < c.left.size(); ++i) {
            // Exact equality works because the expected values are written as the same divisions.
            EXPECT_EQ(d.samples[0][i], c.left[i]) << c.what << " " << i;
            EXPECT_EQ(d.samples[1][i], c.right[i]) << c.what << " " << i;
        }
    }
}

TEST_F(WaveTest, MalformedImagesGiveNoSamples) {
    const Bytes pcm = le16s({1, 2, 3, 4});
    // One byte of a good image is changed, so nothing but the tag can be the reason for the
    // refusal.
    Bytes notRiff = image({}, pcm);
    notRiff[0] = 'X';
    Bytes notWave = image({}, pcm);
    notWave[8] = 'X';
    // The 40 junk bytes keep the image long, so it fails for the missing chunk and not for its
    // length.
    Bytes noData = riff({chunk("fmt ", formatData({})), chunk("junk", Bytes(40, 0))});
    // The frame sizes are refused by arithmetic: two 16-bit values need 4 bytes, not 3, and three
    // 24-bit values need 9, not 8. Three data bytes at an align of 4 give no whole frame, which
    // counts as not loaded.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"format tag 2", image({2, 2, 44100, 4, 16}, pcm)},
        {"block align 0", image({1, 2, 44100, 0, 16}, pcm)},
        {"block align below the values", image({1, 2, 44100, 3, 16}, pcm)},
        {"24 bits, 3 channels in 8 bytes", image({1, 3, 44100, 8, 24}, Bytes(16, 1))},
        {"one byte short of a frame", image({1, 2, 44100, 4, 16}, Bytes(3, 1))},
        {"no data chunk", noData},
        {"empty data", image({}, Bytes())},
        {"too short", Bytes(pcm.begin(), pcm.end())},
    };
    for (const Case& c : cases) {
        const WaveData d = parseWaveImage(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_FALSE(d.loaded()) << c.what;
        EXPECT_EQ(d.frames, 0) << c.what;
    }
    // A null image is refused even when the size claims that there are bytes.
    EXPECT_FALSE(parseWaveImage(nullptr, 100).loaded());

    // A data size beyond the image is held to the frames there are.
    Bytes overlong = riff({chunk("fmt ", formatData({})), chunk("data", le16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))});
    // The tag sits at 12 + 24 = 36, and its size field at 40. With 24 data bytes the image is 68
    // long, so the tag is exactly 32 bytes from the end and is still found.
    ASSERT_EQ(std::memcmp(&overlong[36], "data", 4), 0);
    // Writes 0x7FFFFFFF low byte first, the largest size that is positive as a signed 32-bit
    // number.
    for (int i = 0; i < 4; ++i) overlong[40 + size_t(i)] = i == 3 ? 0x7F : 0xFF;
    const WaveData held = parseWaveImage(overlong.data(), int64_t(overlong.size()));
    ASSERT_TRUE(held.loaded());
    // The 24 bytes really present make six frames of 4 bytes, and the twelfth value is the right
    // sample of the last one.
    EXPECT_EQ(held.frames, 6);
    EXPECT_EQ(held.samples[1][5], 12.0f / 32767.0f);
    // A tag fewer than 32 bytes from the end is not searched for.
    const Bytes tiny = riff({chunk("fmt ", formatData({})), chunk("data", le16s({1, 2}))});
    // This image is 48 bytes long, so the tag at 36 has 12 bytes left from its start.
    EXPECT_FALSE(parseWaveImage(tiny.data(), int64_t(tiny.size())).loaded());
}

TEST_F(WaveTest, TheLoaderAppendsTheExtensionAndOpensThePathAsGiven) {
    const Bytes bytes = image({1, 1, 22050, 2, 16}, le16s({32767, 0, -32767}));
    // The two names differ in the case of their extension, so the loads below show which spelling
    // is opened.
    file("audio/take.WAV", bytes);
    file("audio/Mixed.wav", bytes);
    const std::string folder = (home_.root() / "audio").string();
    EXPECT_EQ(loadWaveFile((folder + "/take").c_str()).frames, 3) << "\".WAV\" appended";
    EXPECT_EQ(loadWaveFile((folder + "/take.WAV").c_str()).frames, 3);
    EXPECT_EQ(loadWaveFile((folder + "/Mixed.wav").c_str()).frames, 3) << "not upper-cased to open";
    // "/TAKE.WAV" is looked up, which is a different name from "take.WAV" where file names are
    // case-sensitive.
    EXPECT_FALSE(loadWaveFile((folder + "/TAKE").c_str()).loaded()) << "another file here";
    EXPECT_FALSE(loadWaveFile((folder + "/missing").c_str()).loaded());
    file("audio/empty.wav", Bytes());
    EXPECT_FALSE(loadWaveFile((folder + "/empty.wav").c_str()).loaded());
    EXPECT_FALSE(loadWaveFile(nullptr).loaded());

    // 1019 characters are taken; one more is refused before anything is opened.
    std::string longPath = folder + "/";
    // Fills the path up to exactly 1019 characters. The folder has to be shorter than that, or the
    // unsigned subtraction would wrap.
    longPath += std::string(1019 - longPath.size(), 'a');
    // No such file exists, so this length gives no samples either; the longer paths must be turned
    // down just as quietly.
    EXPECT_FALSE(loadWaveFile(longPath.c_str()).loaded());
    EXPECT_FALSE(loadWaveFile((longPath + "a").c_str()).loaded());
    EXPECT_FALSE(loadWaveFile(std::string(5000, 'b').c_str()).loaded());
}

TEST_F(WaveTest, ChunkListKeepsEveryChunkAndTheInfoTexts) {
    // The data of a LIST chunk: the type "INFO", then one small chunk per text, each with its own
    // size and padding.
    Bytes info;
    putTag(info, "INFO");
    Bytes name = {'A', 'b', 'c', 0};       // even length
    Bytes artist = {'X', 'y', 0};         // odd length, padded
    for (const auto& [tag, text] : {std::pair{"INAM", name}, std::pair{"IART", artist}}) {
        const Bytes c = chunk(tag, text);
        info.insert(info.end(), c.begin(), c.end());
    }
    const Bytes smpl(36, 7);
    // The chunk of 3 bytes stands before "smpl", so a reader that forgot the pad byte would start
    // the next tag one byte early.
    const Bytes bytes = riff({chunk("fmt ", formatData({1, 2, 44100, 4, 16})), chunk("odd ", Bytes(3, 9)),
                              chunk("smpl", smpl), chunk("data", le16s({1000, -1000, 2000, -2000})),
                              chunk("LIST", info)});
    const std::string path = file("list.wav", bytes);

    CWaveFile wave;
    wave.load(path.c_str());
    EXPECT_EQ(wave.error, CWaveFile::kNoError);
    ASSERT_EQ(wave.chunks().size(), 5u);
    // The announced size stays 3, while the stored data includes the pad byte.
    EXPECT_EQ(wave.findChunk("odd ")->size, 3);
    EXPECT_EQ(wave.findChunk("odd ")->data.size(), 4u) << "padded to even";
    EXPECT_EQ(wave.findChunk("smpl")->size, 36) << "the pad byte was skipped";
    ASSERT_EQ(wave.infoEntries.size(), 2u);
    // The texts come back without their zero byte or padding.
    EXPECT_EQ(wave.infoEntries[0].text, "Abc");
    EXPECT_EQ(wave.infoEntries[1].text, "Xy");
    const WaveData d = wave.getSamples();
    ASSERT_EQ(d.frames, 2);
    EXPECT_EQ(d.samples[1][1], -2000.0f / 32767.0f);

    // Written back with the sampler chunk, then read again.
    const float left[] = {0.5f, -0.25f, 0.125f}, right[] = {-0.5f, 0.25f, 1.0f};
    // One pointer per channel, three frames each; the samples are not interleaved yet.
    const float* channels[] = {left, right};
    const std::string again = (home_.root() / "again.wav").string();
    ASSERT_TRUE(wave.write(again.c_str(), channels, 3, true));
    CWaveFile back;
    back.load(again.c_str());
    EXPECT_EQ(back.error, CWaveFile::kNoError);
    ASSERT_NE(back.findChunk("smpl"), nullptr);
    // The sampler chunk is carried over byte for byte, while the two old frames give way to three
    // new ones.
    EXPECT_EQ(back.findChunk("smpl")->data, smpl);
    ASSERT_EQ(back.infoEntries.size(), 2u);
    EXPECT_EQ(back.infoEntries[0].text, "Abc");
    EXPECT_EQ(back.infoEntries[1].text, "Xy");
    const WaveData written = back.getSamples();
    ASSERT_EQ(written.frames, 3);
    // Writing and reading use different scales, so 0.5 comes back as 16384 / 32767, slightly above
    // 0.5, while 1.0 returns exactly.
    EXPECT_EQ(written.samples[0][0], 16384.0f / 32767.0f);
    EXPECT_EQ(written.samples[1][2], 1.0f);
    const std::string text = qor_test::readFileBytes(again);
    // The RIFF size has to match the new length, not that of the file loaded first.
    EXPECT_EQ(get32(Bytes(text.begin(), text.end()), 4), text.size() - 8);

    // Other depths announce no sample bytes they do not write.
    wave.bitsPerSample = 24;
    // The checked conversion gives nothing at a depth other than 16 bits, whereas the plain one
    // ignores the depth: 3 frames of 2 channels at 2 bytes are 12.
    EXPECT_TRUE(wave.toInterleaved16Checked(channels, 3).empty());
    EXPECT_EQ(wave.toInterleaved16(channels, 3).size(), 12u);
    const std::string deep = (home_.root() / "deep.wav").string();
    // Writing still succeeds at 24 bits, but the data chunk is empty, and `false` leaves the
    // sampler chunk out.
    ASSERT_TRUE(wave.write(deep.c_str(), channels, 3, false));
    CWaveFile deepBack;
    deepBack.load(deep.c_str());
    ASSERT_NE(deepBack.dataChunk(), nullptr);
    EXPECT_EQ(deepBack.dataChunk()->size, 0);
    EXPECT_EQ(deepBack.findChunk("smpl"), nullptr);
}

TEST_F(WaveTest, ChunkListErrorsAndDamagedChunks) {
    // One object goes through all the loads, so an error or chunk left from one load would show in
    // the next.
    CWaveFile wave;
    wave.load((home_.root() / "missing.wav").string().c_str());
    EXPECT_EQ(wave.error, CWaveFile::kMissing);
    wave.load(file("text.wav", Bytes{'h', 'e', 'l', 'l', 'o'}).c_str());
    EXPECT_EQ(wave.error, CWaveFile::kNotWave);
    // A file that ends without a data chunk counts as no wave, though its format chunk has already
    // been read and is kept.
    wave.load(file("nodata.wav", riff({chunk("fmt ", formatData({}))})).c_str());
    EXPECT_EQ(wave.error, CWaveFile::kNotWave);
    EXPECT_NE(wave.formatChunk(), nullptr) << "what was read stays";
    EXPECT_FALSE(wave.getSamples().loaded());

    // A chunk size past the file's end, and an info text without its zero byte.
    Bytes info;
    putTag(info, "INFO");
    putTag(info, "INAM");
    // The size covers the four letters and no zero byte, so the reader must stop at the size and
    // not search on for a terminator.
    put32(info, 4);
    info.insert(info.end(), {'N', 'a', 'm', 'e'});
    putTag(info, "ICMT");
    // Claims 1000 bytes where the list has 3 left, so the end of the list has to limit the text.
    put32(info, 1000);
    info.insert(info.end(), {'c', 'u', 't'});
    Bytes bytes = riff({chunk("fmt ", formatData({})), chunk("LIST", info), chunk("data", le16s({1, 2, 3, 4}))});
    // The data chunk is last, so its size field lies 8 sample bytes and its own 4 bytes before the
    // end.
    const size_t dataSize = bytes.size() - 8 - 4;
    ASSERT_EQ(std::memcmp(&bytes[dataSize - 4], "data", 4), 0);
    // Sets the highest byte of the size, turning 8 into 0x70000008.
    bytes[dataSize + 3] = 0x70;  // far beyond the file
    // Cuts off one sample, leaving 6 of the 8 data bytes.
    bytes.resize(bytes.size() - 2);
    FILE* f = std::fopen(file("damaged.wav", bytes).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Starts the stream off its beginning: the load has to go back to the start by itself to find
    // the RIFF tag.
    std::fseek(f, 10, SEEK_SET);
    wave.loadFromStream(f);
    // `ftell` still works, so the load leaves the stream open and closing it is up to the caller.
    EXPECT_NE(std::ftell(f), -1L) << "still open";
    std::fclose(f);
    EXPECT_EQ(wave.error, CWaveFile::kNoError);
    ASSERT_NE(wave.dataChunk(), nullptr);
    EXPECT_EQ(wave.dataChunk()->size, 6) << "the bytes there are";
    ASSERT_EQ(wave.infoEntries.size(), 2u);
    EXPECT_EQ(wave.infoEntries[0].text, "Name") << "bound by its sub-chunk";
    EXPECT_EQ(wave.infoEntries[1].text, "cut") << "bound by the list";
    // Six bytes hold one whole frame of 4; the 2 left over are dropped.
    EXPECT_EQ(wave.getSamples().frames, 1);

    wave.reset();
    EXPECT_TRUE(wave.chunks().empty());
    EXPECT_TRUE(wave.infoEntries.empty());
}

}  // namespace
