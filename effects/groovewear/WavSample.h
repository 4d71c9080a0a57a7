// Decoded sample data: reference-counted byte streams, the in-memory sample
// with its loop, and its RIFF/WAVE reader.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CORE/CoreThreads.h"

namespace libFX {

// Starts with one reference; the last release deletes the object.
class CReference {
public:
    CReference() = default;
    virtual ~CReference() = default;
    CReference(const CReference&) = delete;
    CReference& operator=(const CReference&) = delete;

    virtual void addRef();
    // 1 when this call deleted the object, else 0.
    virtual int32_t release();

private:
    std::atomic<int32_t> m_references{1};
};

class IDataStream : public CReference {
public:
    // Bytes copied, at most what is left; none for a length of 0 or less.
    virtual int32_t read(void* buffer, int32_t length) = 0;
    // Origin 0 from the start, 1 from the position, 2 back from the end; the
    // position stays within 0..size. Another origin answers -1 and moves nothing.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
    virtual bool atEnd() = 0;
};

// A stream over bytes it owns.
class wavStream : public IDataStream {
public:
    // Takes ownership of bytes (from new[]).
    wavStream(uint8_t* bytes, int32_t size);
    ~wavStream() override;

    int32_t read(void* buffer, int32_t length) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    bool atEnd() override { return m_position == m_size; }

private:
    uint8_t* m_bytes;
    int32_t m_size;
    int32_t m_position = 0;
};

struct SampleLoop {
    int32_t begin = 0;  // first frame
    int32_t end = 0;    // one past the last frame
    bool valid = false;
};

// Float channels padded by kSamplePadding zeros on each side; a one-channel
// sample has one buffer behind both pointers.
class ISample : public CReference {
public:
    static constexpr int32_t kSamplePadding = 256;

    ISample();
    ~ISample() override;

    // The sample's own count, changed under its lock.
    void addRef() override;
    int32_t release() override;

    virtual void setChannelCount(int32_t count) { m_channelCount = count; }
    virtual int32_t getChannelCount() const { return m_channelCount; }
    virtual void setSampleRate(float hz) { m_sampleRate = hz; }
    virtual float getSampleRate() const { return m_sampleRate; }
    virtual void setFrameCount(int32_t frames) { m_frameCount = frames; }
    virtual int32_t getFrameCount() const { return m_frameCount; }
    virtual bool load(IDataStream* stream);
    // [0] left, [1] right.
    virtual void setChannelData(float* const pair[2]);
    virtual float* const* getChannelData() const { return m_channels; }
    virtual void setBitsPerSample(int32_t bits) { m_bitsPerSample = uint8_t(bits); }
    virtual int32_t getBitsPerSample() const { return m_bitsPerSample; }
    // printf-style; the digest is the MD5 of the resulting name.
    virtual void setName(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual const char* getName() const { return m_name.c_str(); }
    virtual void setLoop(const SampleLoop& loop) { m_loop = loop; }
    virtual SampleLoop getLoop() const { return m_loop; }

    const uint8_t* getNameDigest() const { return m_nameDigest; }

private:
    int32_t m_channelCount = 0;
    float m_sampleRate = 0.0f;
    int32_t m_frameCount = 0;
    uint8_t m_bitsPerSample = 0;
    std::string m_name;
    uint8_t m_nameDigest[16] = {};
    float* m_channels[2] = {nullptr, nullptr};
    SampleLoop m_loop;
    int32_t m_references = 1;
    CCriticalSection m_referenceLock;
};

// Reads RIFF/WAVE: PCM of 8, 16 or 24 bits (packed, or in 4-byte containers
// when the block align is 4 per channel), 32-bit float, and one "smpl" loop.
class CWavSample : public ISample {
public:
    static constexpr const char* kFormatNotSupported = "Format is not supported";
    static constexpr const char* kFormatChunkMissing = "Format chunk missing";
    static constexpr const char* kUnexpectedEnd = "unexpected end of file";

    CWavSample() = default;
    ~CWavSample() override = default;

    // False with an error text for a file that is no RIFF/WAVE, whose format
    // cannot describe its frames, whose "data" precedes its "fmt ", or whose
    // chunk body ends early; true when the chunks ran out. What was read
    // before a failure stays.
    bool load(IDataStream* stream) override;

    // The last error text; null when the last load met none.
    const char* getLastError() const { return m_error; }
    // The "fmt " chunk as read, header included; empty until one is read.
    const std::vector<uint8_t>& getFormatChunk() const { return m_format; }

private:
    bool walk(IDataStream& stream);
    bool fail(const char* error) {
        m_error = error;
        return false;
    }
    // False (nothing kept) when the body is shorter than its size says.
    bool readBody(IDataStream& stream, uint32_t size, std::vector<uint8_t>& body);
    bool readFormat(IDataStream& stream, const uint8_t header[8], uint32_t size);
    bool decode(const std::vector<uint8_t>& data);
    void readLoop(const std::vector<uint8_t>& body);

    std::vector<uint8_t> m_format;
    std::unique_ptr<float[]> m_buffers[2];
    const char* m_error = nullptr;
};

}  // namespace libFX
