// RIFF WAVE audio files: free functions that load a whole file (or an image of
// one in memory) into two float channels and write 16-bit stereo files, and a
// chunk-list class that keeps every chunk of a file, reads its "LIST"/"INFO"
// texts and writes a file back. Both decode the same sample formats: 8-bit
// unsigned, 16- and 24-bit signed integers, 32-bit floats, and 24 bits in an
// 8-byte frame as floats. Values in files are little-endian.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Prismatic {

// Decoded audio; frames 0 and no samples mean failure.
struct WaveData {
    int32_t frames = 0;
    std::unique_ptr<float[]> samples[2];  // left and right, frames long each
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;

    bool loaded() const { return frames > 0 && samples[0] && samples[1]; }
};

// Reads a file; ".WAV" is appended when the path, compared in upper case,
// lacks it. Paths over 1019 characters are refused.
WaveData loadWaveFile(const char* path);
// Decodes a file image: "RIFF", "WAVE", a PCM or float "fmt " and a "data" chunk.
WaveData parseWaveImage(const uint8_t* bytes, int64_t size);
// Decodes dataSize sample bytes with a "fmt " chunk given from its tag on
// (formatSize bytes readable). A block align of 0, or below the bytes of the
// channels' values, gives no samples.
WaveData decodeWaveSamples(const uint8_t* data, int64_t dataSize, const uint8_t* format, int64_t formatSize);
// The first place whose 4 bytes equal the tag, looking while 32 bytes remain.
const uint8_t* findWaveTag(const uint8_t* bytes, const char* tag, int64_t size);
// 16-bit stereo PCM at 44100 Hz, whatever the data's rate and channels;
// false when the file cannot be written.
bool writeWaveFile16(const char* path, const WaveData& data);

struct WaveChunk {
    char tag[4];
    int32_t size;               // data bytes
    std::vector<uint8_t> data;  // zero-padded to an even length
};

struct WaveInfoEntry {
    uint32_t tag;  // four-character code, first character in the low byte
    std::string text;
};

class CWaveFile {
public:
    enum Error : int32_t { kNoError = 0, kMissing = 100, kCannotOpen = 101, kNotWave = 102 };

    // Every chunk of the file; error tells the outcome.
    void load(const char* path);
    // The same from an open file, read from its start; the file stays open.
    void loadFromStream(FILE* file);
    // The info entries from the first "LIST" chunk of "INFO" texts.
    void parseInfo();
    const WaveChunk* findChunk(const char* tag) const;
    const WaveChunk* formatChunk() const { return chunkAt(m_format); }
    const WaveChunk* dataChunk() const { return chunkAt(m_data); }
    // The data chunk decoded with the format chunk; nothing without both.
    WaveData getSamples() const;

    // Interleaved 16-bit samples of channelCount arrays, 2 bytes each.
    std::vector<uint8_t> toInterleaved16(const float* const* channels, int32_t frames) const;
    // The same, but empty unless bitsPerSample is 16.
    std::vector<uint8_t> toInterleaved16Checked(const float* const* channels, int32_t frames) const;
    // A "LIST" chunk image of the info entries; empty without entries.
    std::vector<uint8_t> buildInfoList() const;
    // Writes the format set below, the first loaded "smpl" chunk when asked,
    // the samples (16 bits only: the data chunk of other depths is empty) and
    // the info list; false when the file cannot be written.
    bool write(const char* path, const float* const* channels, int32_t frames, bool writeSampler) const;

    // Empty the lists; reset also releases their storage.
    void clear();
    void reset();

    const std::vector<WaveChunk>& chunks() const { return m_chunks; }

    int32_t error = kNoError;
    std::vector<WaveInfoEntry> infoEntries;
    // For writing.
    int32_t formatTag = 1;
    int32_t bitsPerSample = 16;
    int32_t sampleRate = 44100;
    int32_t channelCount = 2;

private:
    const WaveChunk* chunkAt(int index) const {
        return index >= 0 && index < int(m_chunks.size()) ? &m_chunks[size_t(index)] : nullptr;
    }

    std::vector<WaveChunk> m_chunks;
    int m_format = -1;
    int m_data = -1;
};

}  // namespace Prismatic
