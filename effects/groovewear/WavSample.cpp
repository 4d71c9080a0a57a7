/*
 * Turns a RIFF/WAVE byte stream into padded float buffers and loop points. load holds a reference
 * on the stream while walk steps through the chunks and hands each known one to its parser. Bodies
 * are read whole into memory before they are parsed, and decode takes its frame layout from the
 * stored "fmt " bytes, so that chunk has to come before "data". Streams count their references
 * atomically and samples count theirs under a lock; in both, the release that drops the last
 * reference deletes the object.
 */
#include "effects/groovewear/WavSample.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "CORE/mMD5.h"
#include "halyard/LittleEndian.h"

namespace libFX {

using Halyard::readLE32;

void CReference::addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub returns the count before the subtraction, hence the extra -1. The acquire-release
// order makes other threads' earlier writes visible before the delete; addRef can be relaxed
// because its caller already holds a reference.
int32_t CReference::release() {
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0) return 0;
    delete this;
    return 1;
}

// Null bytes or a negative size give an empty stream, so read never copies from a null pointer.
wavStream::wavStream(uint8_t* bytes, int32_t size) : m_bytes(bytes), m_size(bytes && size > 0 ? size : 0) {}

wavStream::~wavStream() { delete[] m_bytes; }

int32_t wavStream::read(void* buffer, int32_t length) {
    if (length <= 0 || !buffer) return 0;
    // The position never passes the size, so n is at least 0, and it is 0 at the end.
    const int32_t n = std::min(length, m_size - m_position);
    if (n > 0) std::memcpy(buffer, m_bytes + m_position, size_t(n));
    m_position += n;
    return n;
}

int32_t wavStream::seek(int32_t offset, int32_t origin) {
    // 64 bits keep position plus offset from overflowing before the clamp. Origin 2 subtracts:
    // size 100 and offset 10 give 90.
    int64_t to = 0;
    switch (origin) {
    case 0: to = offset; break;
    case 1: to = int64_t(m_position) + offset; break;
    case 2: to = int64_t(m_size) - offset; break;
    default: return -1;
    }
    m_position = int32_t(std::clamp<int64_t>(to, 0, m_size));
    return m_position;
}

ISample::ISample() { m_referenceLock.create(); }

ISample::~ISample() { m_referenceLock.destroy(); }

void ISample::addRef() {
    CScopedLock lock(&m_referenceLock);
    ++m_references;
}

// The new count is copied under the lock and the lock is left before the delete, because the
// destructor destroys that lock.
int32_t ISample::release() {
    m_referenceLock.enter();
    const int32_t left = --m_references;
    m_referenceLock.leave();
    if (left > 0) return 0;
    delete this;
    return 1;
}

bool ISample::load(IDataStream*) { return false; }

// Stores the pointers only. Whoever allocated the buffers must keep them alive while the sample
// points at them; a null pair clears both.
void ISample::setChannelData(float* const pair[2]) {
    m_channels[0] = pair ? pair[0] : nullptr;
    m_channels[1] = pair ? pair[1] : nullptr;
}

void ISample::setName(const char* format, ...) {
    m_name.clear();
    if (format) {
        // Longer text is cut to fit this buffer. A null format leaves the name empty, and the
        // digest is recomputed in either case.
        char text[32000];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_name = text;
    }
    md5OfText(m_name.c_str(), m_nameDigest);
}

namespace {

constexpr int64_t kChunkHeader = 8;
constexpr uint32_t kMinFormatBody = 16;
constexpr int64_t kLoopRecordEnd = 52;  // the first loop's end field ends here
// A float sample beyond this (60 dB over full scale) is in no recording; the
// rate converters and loops would take it past the float range.
constexpr float kLoudestFloatSample = 1000.0f;

// A stored float as a sample: 0 when it is no number or beyond any recording.
float storedFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    // NaN fails every comparison, so this one test turns it into 0 along with the infinities.
    return std::fabs(v) <= kLoudestFloatSample ? v : 0.0f;
}

bool tagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

int32_t le24(const uint8_t* p) {
    // Moves bit 23 up to the sign bit and shifts back to extend the sign: FF FF FF becomes
    // FFFFFF00, then -1.
    const uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return int32_t(u << 8) >> 8;
}

// Bytes left after the position.
int64_t remaining(IDataStream& s) {
    // The size is found by seeking to the end, so the old position has to be restored afterwards.
    const int32_t at = s.seek(0, 1);
    const int32_t size = s.seek(0, 2);
    s.seek(at, 0);
    return int64_t(size) - at;
}

// What a frame of the layout reads, and how the layout packs 24 bits.
struct FrameLayout {
    int32_t channels;
    int32_t bits;
    int32_t blockAlign;
    bool containers() const { return bits == 24 && blockAlign == 4 * std::max(channels, 1); }
    // The span decode touches from the start of a frame. In containers the second 24-bit word
    // starts at byte 4 and ends at 7. Other bit depths answer 1, which still rules out a block
    // align of 0.
    int32_t bytesRead() const {
        const bool pair = channels == 2;
        switch (bits) {
        case 8: return pair ? 2 : 1;
        case 16: return pair ? 4 : 2;
        case 24: return channels >= 2 ? (containers() ? 7 : 6) : 3;
        case 32: return pair ? 8 : 4;
        default: return 1;
        }
    }
};

// Needs at least the chunk header and 16 body bytes, which readFormat checks before it stores
// anything.
FrameLayout layoutOf(const std::vector<uint8_t>& format) {
    const uint8_t* body = format.data() + kChunkHeader;
    return {le16(body + 2), le16(body + 14), le16(body + 12)};
}

}  // namespace

bool CWavSample::load(IDataStream* stream) {
    if (!stream) return false;
    m_error = nullptr;
    stream->addRef();
    const bool result = walk(*stream);
    stream->release();
    return result;
}

bool CWavSample::readBody(IDataStream& stream, uint32_t size, std::vector<uint8_t>& body) {
    // Never more than the stream still holds, whatever the size claims.
    const int64_t held = std::min<int64_t>(size, remaining(stream));
    body.assign(size_t(held), 0);
    const int32_t got = held > 0 ? stream.read(body.data(), int32_t(held)) : 0;
    // Compared with the claimed size, not the held one: a claim of 1000 with 600 bytes left reads
    // 600 and fails. A size of 0 succeeds with an empty body.
    if (int64_t(got) == int64_t(size)) return true;
    body.clear();
    return fail(kUnexpectedEnd);
}

bool CWavSample::readFormat(IDataStream& stream, const uint8_t header[8], uint32_t size) {
    if (size < kMinFormatBody) return fail(kFormatNotSupported);
    std::vector<uint8_t> body;
    if (!readBody(stream, size, body)) {
        m_format.clear();
        return false;
    }
    m_format.assign(header, header + kChunkHeader);
    m_format.insert(m_format.end(), body.begin(), body.end());
    const FrameLayout layout = layoutOf(m_format);
    setBitsPerSample(layout.bits);
    setSampleRate(float(readLE32(body.data() + 4)));
    setChannelCount(layout.channels);
    // decode divides by the block align and reads bytesRead() bytes per frame, so a smaller align
    // would let the last frame run past the data. 16-bit stereo with an align of 2 is refused, as
    // it needs 4.
    if (layout.blockAlign < layout.bytesRead()) return fail(kFormatNotSupported);
    return true;
}

bool CWavSample::decode(const std::vector<uint8_t>& data) {
    const FrameLayout layout = layoutOf(m_format);
    // A partial frame at the end is dropped: 10 bytes at an align of 4 give 2 frames.
    const int64_t frames = int64_t(data.size()) / layout.blockAlign;
    const int32_t buffers = layout.channels >= 2 ? 2 : 1;
    const size_t length = size_t(frames) + 2 * kSamplePadding;
    std::unique_ptr<float[]> fresh[2];
    for (int32_t b = 0; b < buffers; ++b) {
        // The trailing () zeroes the buffer, which is what makes the padding on both sides silent.
        // If an allocation fails, the earlier buffers stay in place.
        fresh[b].reset(new (std::nothrow) float[length]());
        if (!fresh[b]) return false;
    }
    float* left = fresh[0].get() + kSamplePadding;
    float* right = (buffers == 2 ? fresh[1].get() : fresh[0].get()) + kSamplePadding;
    const bool pair = layout.channels == 2;
    const int32_t secondWord = layout.containers() ? 4 : 3;
    for (int64_t k = 0; k < frames; ++k) {
        const uint8_t* f = data.data() + k * layout.blockAlign;
        float l = 0.0f, r = 0.0f;
        switch (layout.bits) {
        case 8:
            // 8-bit samples are unsigned with 128 as silence: 0 gives -1 and 255 gives about
            // 0.992.
            l = float(int32_t(f[0]) - 128) / 128.0f;
            r = pair ? float(int32_t(f[1]) - 128) / 128.0f : l;
            break;
        case 16:
            l = float(int16_t(le16(f))) / 32767.0f;
            r = pair ? float(int16_t(le16(f + 2))) / 32767.0f : l;
            break;
        case 24:
            l = float(le24(f)) / 8388608.0f;
            r = layout.channels >= 2 ? float(le24(f + secondWord)) / 8388608.0f : l;
            break;
        case 32:
            // Stored infinities, NaNs and huge values would stay in the players' loops.
            l = storedFloat(f);
            r = pair ? storedFloat(f + 4) : l;
            break;
        default: break;
        }
        left[k] = l;
        if (buffers == 2) right[k] = r;
    }
    // The sample points at the new buffers before the moves below free the old ones. Moving a
    // unique_ptr keeps its address, so left and right stay valid.
    float* const pointers[2] = {left, right};
    setChannelData(pointers);
    m_buffers[0] = std::move(fresh[0]);
    m_buffers[1] = std::move(fresh[1]);
    setFrameCount(int32_t(frames));
    return true;
}

void CWavSample::readLoop(const std::vector<uint8_t>& body) {
    // A record cut short is no loop.
    if (int64_t(body.size()) < kLoopRecordEnd || readLE32(body.data() + 28) == 0) return;
    // The stored last frame is inclusive, so 100 and 199 become begin 100 and end 200. Reversed
    // ends are swapped, and 64 bits keep the + 1 from wrapping before the cap at INT32_MAX.
    const int64_t start = readLE32(body.data() + 44);
    const int64_t last = int64_t(readLE32(body.data() + 48)) + 1;
    const int64_t most = INT32_MAX;
    SampleLoop loop;
    loop.begin = int32_t(std::min(last < start ? last : start, most));
    loop.end = int32_t(std::min(last < start ? start : last, most));
    loop.valid = true;
    setLoop(loop);
}

bool CWavSample::walk(IDataStream& s) {
    uint8_t header[8] = {};
    if (s.read(header, 8) < 4 || !tagIs(header, "RIFF")) return fail(kFormatNotSupported);
    uint8_t wave[4] = {};
    if (s.read(wave, 4) < 4 || !tagIs(wave, "WAVE")) return fail(kFormatNotSupported);
    // The RIFF size counts the four "WAVE" bytes already read, so they come off the budget.
    int64_t left = int64_t(int32_t(readLE32(header + 4))) - 4;

    std::vector<uint8_t> body;
    while (left > 0) {
        if (s.atEnd()) break;
        uint8_t chunk[8] = {};
        const int32_t got = s.read(chunk, 8);
        // Sets the error text but still ends in true, so a sample decoded from earlier chunks
        // stays usable.
        if (got < 8) {
            // Also a header cut short: no chunk follows.
            m_error = kUnexpectedEnd;
            break;
        }
        const uint32_t size = readLE32(chunk + 4);
        if (tagIs(chunk, "fmt ")) {
            if (!readFormat(s, chunk, size)) return false;
        } else if (tagIs(chunk, "data")) {
            if (m_format.empty()) return fail(kFormatChunkMissing);
            if (!readBody(s, size, body)) return false;
            const bool decoded = decode(body);
            body.clear();
            if (!decoded) return false;
        } else if (tagIs(chunk, "smpl")) {
            if (!readBody(s, size, body)) return false;
            readLoop(body);
        } else {
            // The skip is capped at what is left, which also keeps the size within the int32_t
            // that seek takes.
            s.seek(int32_t(std::min<int64_t>(size, remaining(s))), 1);
        }
        int64_t pad = 0;
        // Chunks of odd size are followed by a pad byte. Reading it counts 0 if the stream has
        // ended; a body of 5 bytes with its pad takes 14 off the budget.
        if (size & 1u) pad = s.read(chunk, 1);
        left -= kChunkHeader + int64_t(size) + pad;
    }
    return true;
}

}  // namespace libFX
