/*
 * Reads and writes RIFF WAVE data along two paths. The free functions take a whole file into
 * memory, find its tags by a byte search and decode the samples to two float channels; failure
 * shows as an empty WaveData. CWaveFile instead walks a stream chunk by chunk, keeps each chunk
 * and reports trouble in its error member, and its getSamples ends in the same decoder,
 * decodeWaveSamples. Writing builds the complete file in a byte vector, converting through
 * toPcm16, and stores it in one go.
 */
#include "effects/prismatic/wave/WaveFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "CORE/CoreFile.h"
#include "win32/files_extra.h"

namespace Prismatic {

namespace {

// A tag counts as found only with 32 bytes left from its start, so the 24 bytes of a format chunk
// can be read after a match without another check. After a plain 44-byte header, "data" is found
// once at least 24 bytes of samples follow.
constexpr int64_t kSearchTail = 32;
constexpr int64_t kFormatBytes = 24;  // tag and size, then 16 bytes of fields
constexpr size_t kPathLimit = 1019;   // with ".WAV" within 1023

// Built from single bytes, so it reads little-endian values at any alignment and on any host.
uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | (u16(p + 2) << 16); }
float f32(const uint8_t* p) {
    const uint32_t bits = u32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
// The three bytes go into the top of the word and the shift back down spreads the sign: FF FF FF
// gives -1, 00 00 80 gives -8388608.
int32_t s24(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8; }

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}
// Overwrites four bytes that are already there. The writers use it to fill in a size field once
// the length is known.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// value x 32768, truncated toward zero, held within -32767 .. 32767.
int16_t toPcm16(float value) {
    const float scaled = value * 32768.0f;
    // NaN is the one value unequal to itself. It becomes silence here, since it would pass both
    // limits below and has no defined integer conversion.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32767.0f) return -32767;
    return int16_t(scaled);
}

// fclose is called first in the return expression, so the file is closed after a short write too.
// Its result counts because buffered bytes may fail to reach the disk only then. Opening with "wb"
// has already emptied any existing file.
bool writeBytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Tests every byte offset rather than stepping over chunks, and returns the first match.
const uint8_t* findWaveTag(const uint8_t* bytes, const char* tag, int64_t size) {
    if (!bytes || !tag) return nullptr;
    for (int64_t at = 0; size - at >= kSearchTail; ++at)
        if (std::memcmp(bytes + at, tag, 4) == 0) return bytes + at;
    return nullptr;
}

// format must point at the chunk's tag, not its fields: the offsets below include the 8 bytes of
// tag and size. Any refusal returns an empty WaveData.
WaveData decodeWaveSamples(const uint8_t* data, int64_t dataSize, const uint8_t* format, int64_t formatSize) {
    WaveData out;
    if (!data || !format || dataSize <= 0 || formatSize < kFormatBytes) return out;
    const int32_t channels = int32_t(u16(format + 10));
    const int32_t rate = int32_t(u32(format + 12));
    const int32_t blockAlign = int32_t(u16(format + 20));
    const int32_t bits = int32_t(u16(format + 22));
    // An unknown depth is not refused. It counts as 0 bytes per sample and decodes to zeros, with
    // the frame count taken from blockAlign.
    const bool known = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const int32_t bytes = known ? bits / 8 : 0;
    // Keeps the division below away from zero and makes each frame large enough for its channels,
    // so no sample read leaves its frame. Stereo at 16 bits needs at least 4.
    if (blockAlign == 0 || blockAlign < std::max(channels, 1) * bytes) return out;
    // A trailing partial frame is dropped: 10 bytes at 4 per frame give 2 frames.
    const int64_t frames = dataSize / blockAlign;
    if (frames < 1 || frames > INT32_MAX) return out;
    for (auto& channel : out.samples) {
        channel.reset(new (std::nothrow) float[size_t(frames)]());
        if (!channel) return WaveData();
    }
    // At 24 bits the first two of any number of channels are used; at other depths only exactly
    // two count as stereo. Otherwise the first channel fills both sides.
    const bool stereo = bits == 24 ? channels >= 2 : channels == 2;
    // 24 bits in an 8-byte frame are read as two 4-byte floats on the 24-bit integer scale, hence
    // the same divisor as packed samples.
    const bool floats24 = bits == 24 && blockAlign == 8;
    auto value = [&](const uint8_t* frame, int channel) -> float {
        switch (bits) {
        // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
        // 0.992.
        case 8: return (float(frame[channel]) - 128.0f) / 128.0f;
        case 16: return float(int16_t(u16(frame + 2 * channel))) / 32767.0f;
        case 24:
            return floats24 ? f32(frame + 4 * channel) / 8388608.0f : float(s24(frame + 3 * channel)) / 8388608.0f;
        case 32: return f32(frame + 4 * channel);
        default: return 0.0f;
        }
    };
    float* left = out.samples[0].get();
    float* right = out.samples[1].get();
    for (int64_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data + i * blockAlign;
        left[i] = value(frame, 0);
        right[i] = stereo ? value(frame, 1) : left[i];
    }
    out.frames = int32_t(frames);
    out.channels = channels;
    out.sampleRate = rate;
    out.bitsPerSample = bits;
    return out;
}

// The size test comes first, so the comparisons can read the 12 header bytes.
WaveData parseWaveImage(const uint8_t* bytes, int64_t size) {
    if (!bytes || size < kSearchTail || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WaveData();
    const uint8_t* format = findWaveTag(bytes, "fmt ", size);
    if (!format) return WaveData();
    const uint32_t tag = u16(format + 8);
    if (tag != 1 && tag != 3) return WaveData();
    const uint8_t* data = findWaveTag(bytes, "data", size);
    if (!data) return WaveData();
    // A size beyond the image is held to the bytes there are.
    const int64_t left = size - (data + 8 - bytes);
    const int64_t dataSize = std::min<int64_t>(u32(data + 4), left);
    return decodeWaveSamples(data + 8, dataSize, format, size - (format - bytes));
}

WaveData loadWaveFile(const char* path) {
    if (!path || std::strlen(path) > kPathLimit) return WaveData();
    // ".WAV" is added unless it occurs somewhere in the name in any case: "kick" opens "kick.WAV",
    // "Kick.wav" stays as it is. The upper-case copy serves only this test.
    std::string name = path;
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(".WAV") == std::string::npos) name += ".WAV";
    // Stored data: only a regular file opens, and a FIFO or device never waits.
    FILE* f = _fsopen(name.c_str(), "rb", _SH_DENYNO);
    if (!f) return WaveData();
    const int32_t length = getStreamLength(f);
    std::vector<uint8_t> image(size_t(std::max(length, 0)), 0);
    const size_t got = image.empty() ? 0 : std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    if (got == 0) return WaveData();
    // Passes the count actually read, so a short read is parsed only as far as its bytes go.
    return parseWaveImage(image.data(), int64_t(got));
}

// The header is fixed at 16-bit stereo and 44100 Hz, whatever the rate in data. Three frames give
// 12 data bytes and a RIFF size of 48, the 56-byte file less its first 8. Data that is not loaded
// produces a bare 44-byte header.
bool writeWaveFile16(const char* path, const WaveData& data) {
    const int64_t frames = data.loaded() ? data.frames : 0;
    std::vector<uint8_t> out;
    out.reserve(size_t(44 + 4 * frames));
    putTag(out, "RIFF");
    put32(out, uint32_t(36 + 4 * frames));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 176400);
    put16(out, 4);
    put16(out, 16);
    putTag(out, "data");
    put32(out, uint32_t(4 * frames));
    for (int64_t i = 0; i < frames; ++i) {
        put16(out, uint16_t(toPcm16(data.samples[0][i])));
        put16(out, uint16_t(toPcm16(data.samples[1][i])));
    }
    return writeBytes(path, out);
}

void CWaveFile::clear() {
    m_chunks.clear();
    infoEntries.clear();
    m_format = m_data = -1;
}

// Swapping with empty temporaries releases the memory, which clear may keep as capacity. Both must
// set the two indices to -1, as they refer to positions in m_chunks.
void CWaveFile::reset() {
    std::vector<WaveChunk>().swap(m_chunks);
    std::vector<WaveInfoEntry>().swap(infoEntries);
    m_format = m_data = -1;
}

void CWaveFile::load(const char* path) {
    clear();
    error = kNoError;
    if (!path || !fileExists(path)) {
        error = kMissing;
        return;
    }
    FILE* f = _fsopen(path, "rb", _SH_DENYNO);
    if (!f) {
        error = kCannotOpen;
        return;
    }
    loadFromStream(f);
    std::fclose(f);
}

// Starts from the beginning of the stream wherever it stood, and leaves closing it to the caller.
void CWaveFile::loadFromStream(FILE* file) {
    clear();
    error = kNoError;
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) {
        error = kCannotOpen;
        return;
    }
    const int64_t length = getStreamLength(file);
    uint8_t header[12];
    if (std::fread(header, 1, 12, file) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = kNotWave;
        return;
    }
    int64_t position = 12;
    uint8_t chunkHeader[8];
    while (std::fread(chunkHeader, 1, 8, file) == 8) {
        position += 8;
        WaveChunk chunk;
        std::memcpy(chunk.tag, chunkHeader, 4);
        // A size beyond the file is held to the bytes there are.
        const int64_t size = std::min<int64_t>(u32(chunkHeader + 4), std::max<int64_t>(length - position, 0));
        // The buffer is rounded up to an even length with a zero, while chunk.size keeps the true
        // count: 5 bytes are stored as 6 with size 5.
        chunk.data.assign(size_t(size + (size & 1)), 0);
        const size_t got = size > 0 ? std::fread(chunk.data.data(), 1, size_t(size), file) : 0;
        chunk.size = int32_t(got);
        chunk.data.resize(got + (got & 1));
        position += int64_t(got);
        m_chunks.push_back(std::move(chunk));
        // A short read ends the walk, but the chunk stays in the list with what was read.
        if (int64_t(got) < size) break;
        // An odd-sized chunk is followed by a pad byte that its size leaves out. Unless it is
        // skipped, the next header would be read one byte early.
        if ((got & 1) && std::fgetc(file) != EOF) ++position;
    }
    // The first chunk of each kind wins; later duplicates remain in m_chunks. A missing data chunk
    // sets the error, a missing format chunk does not.
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (m_format < 0 && std::memcmp(m_chunks[i].tag, "fmt ", 4) == 0) m_format = int(i);
        if (m_data < 0 && std::memcmp(m_chunks[i].tag, "data", 4) == 0) m_data = int(i);
    }
    if (m_data < 0) error = kNotWave;
    parseInfo();
}

// The result points into m_chunks and is valid only until the next load, clear or reset. tag needs
// four readable characters.
const WaveChunk* CWaveFile::findChunk(const char* tag) const {
    if (!tag) return nullptr;
    for (const WaveChunk& c : m_chunks)
        if (std::memcmp(c.tag, tag, 4) == 0) return &c;
    return nullptr;
}

// Looks only at the first LIST chunk; if that is of another type, no entries result.
void CWaveFile::parseInfo() {
    infoEntries.clear();
    const WaveChunk* list = findChunk("LIST");
    if (!list || list->size < 4 || std::memcmp(list->data.data(), "INFO", 4) != 0) return;
    const uint8_t* p = list->data.data();
    const int64_t size = list->size;
    // 64-bit positions let an oversized length end the loop instead of wrapping round. A 5-byte
    // text advances by 14: header, text and pad.
    for (int64_t at = 4; size - at > 8;) {
        const uint32_t tag = u32(p + at);
        const int64_t length = u32(p + at + 4);
        // The text ends at its zero byte, its sub-chunk's end or the list's end.
        const int64_t room = std::min(length, size - at - 8);
        const char* text = reinterpret_cast<const char*>(p + at + 8);
        infoEntries.push_back({tag, std::string(text, strnlen(text, size_t(room)))});
        at += 8 + length + (length & 1);
    }
}

WaveData CWaveFile::getSamples() const {
    const WaveChunk* format = formatChunk();
    const WaveChunk* data = dataChunk();
    if (!format || !data) return WaveData();
    // The decoder reads the format fields from the chunk's tag on.
    std::vector<uint8_t> image(8, 0);
    // Eight zero bytes take the place of tag and size. A format chunk under 16 bytes leaves the
    // image below 24, which the decoder refuses.
    image.insert(image.end(), format->data.begin(), format->data.begin() + format->size);
    return decodeWaveSamples(data->data.data(), data->size, image.data(), int64_t(image.size()));
}

// channels must hold channelCount pointers, each null or to at least frames values; a null one is
// written as silence.
std::vector<uint8_t> CWaveFile::toInterleaved16(const float* const* channels, int32_t frames) const {
    std::vector<uint8_t> out;
    if (!channels || frames < 1 || channelCount < 1) return out;
    out.reserve(size_t(frames) * size_t(channelCount) * 2);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channelCount; ++c) put16(out, uint16_t(toPcm16(channels[c] ? channels[c][i] : 0.0f)));
    return out;
}

std::vector<uint8_t> CWaveFile::toInterleaved16Checked(const float* const* channels, int32_t frames) const {
    return bitsPerSample == 16 ? toInterleaved16(channels, frames) : std::vector<uint8_t>();
}

std::vector<uint8_t> CWaveFile::buildInfoList() const {
    std::vector<uint8_t> out;
    if (infoEntries.empty()) return out;
    putTag(out, "LIST");
    put32(out, 0);
    putTag(out, "INFO");
    for (const WaveInfoEntry& e : infoEntries) {
        // The length includes the closing zero but not the pad: "ab" gives 3 and a pad byte, "abc"
        // gives 4 and none.
        const uint32_t length = uint32_t(e.text.size() + 1);
        put32(out, e.tag);
        put32(out, length);
        out.insert(out.end(), e.text.begin(), e.text.end());
        out.push_back(0);
        if (length & 1) out.push_back(0);
    }
    set32(out, 4, uint32_t(out.size() - 8));
    return out;
}

// The header comes from the object's own fields, not from a loaded format chunk. Of the loaded
// data only the sampler chunk and infoEntries are carried over. At any depth but 16 bits the data
// chunk is empty.
bool CWaveFile::write(const char* path, const float* const* channels, int32_t frames, bool writeSampler) const {
    const int32_t blockAlign = channelCount * (bitsPerSample / 8);
    const std::vector<uint8_t> samples = toInterleaved16Checked(channels, std::max(frames, 0));
    const std::vector<uint8_t> info = buildInfoList();
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, uint32_t(formatTag));
    put16(out, uint32_t(channelCount));
    put32(out, uint32_t(sampleRate));
    put32(out, uint32_t(sampleRate * blockAlign));
    put16(out, uint32_t(blockAlign));
    put16(out, uint32_t(bitsPerSample));
    if (const WaveChunk* sampler = writeSampler ? findChunk("smpl") : nullptr) {
        putTag(out, "smpl");
        put32(out, uint32_t(sampler->size));
        // The size above is the unpadded one, while the stored bytes already include the pad that
        // loadFromStream added, so the next chunk starts on an even offset.
        out.insert(out.end(), sampler->data.begin(), sampler->data.end());
    }
    putTag(out, "data");
    put32(out, uint32_t(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    if (samples.size() & 1) out.push_back(0);
    out.insert(out.end(), info.begin(), info.end());
    if (info.size() & 1) out.push_back(0);
    // Has to follow the last append, because the RIFF size covers everything after its own field.
    set32(out, 4, uint32_t(out.size() - 8));
    return writeBytes(path, out);
}

}  // namespace Prismatic
