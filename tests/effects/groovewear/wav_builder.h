// Small RIFF/WAVE files made byte by byte, for the reader's tests and seeds.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/groovewear/WavSample.h"

namespace groovewear_test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
inline void putText(Bytes& b, const char* text) {
    for (size_t i = 0; i < std::strlen(text); ++i) b.push_back(uint8_t(text[i]));
}

// A "fmt " body: PCM tag, channels, rate, block align, bits, then `extra` zeros.
inline Bytes formatBody(uint32_t channels, uint32_t bits, uint32_t blockAlign, uint32_t rate = 44100,
                        size_t extra = 0) {
    Bytes b;
    put16(b, 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * blockAlign);
    put16(b, blockAlign);
    put16(b, bits);
    b.resize(b.size() + extra, 0);
    return b;
}

// A "smpl" body with one loop record from `start` to `last` (inclusive).
inline Bytes loopBody(uint32_t start, uint32_t last, uint32_t loops = 1) {
    Bytes b;
    for (uint32_t v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, loops, 0u}) put32(b, v);
    for (uint32_t v : {0u, 0u, start, last, 0u, 0u}) put32(b, v);
    return b;
}

struct WavFile {
    Bytes chunks;
    // Appends a chunk; `declared` replaces the size field when given.
    WavFile& add(const char* tag, const Bytes& body, int64_t declared = -1) {
        putText(chunks, tag);
        put32(chunks, uint32_t(declared >= 0 ? declared : int64_t(body.size())));
        chunks.insert(chunks.end(), body.begin(), body.end());
        if (body.size() & 1u) chunks.push_back(0);
        return *this;
    }
    // The whole file; `riffSize` replaces the RIFF size when given.
    Bytes bytes(int64_t riffSize = -1) const {
        Bytes b;
        putText(b, "RIFF");
        put32(b, uint32_t(riffSize >= 0 ? riffSize : int64_t(4 + chunks.size())));
        putText(b, "WAVE");
        b.insert(b.end(), chunks.begin(), chunks.end());
        return b;
    }
};

// A stream over a copy of the bytes, as the effect makes one.
inline libFX::wavStream* streamOf(const Bytes& bytes) {
    auto* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return new libFX::wavStream(copy, int32_t(bytes.size()));
}

// Loads the bytes into the sample; answers what load answered.
inline bool loadBytes(libFX::CWavSample& sample, const Bytes& bytes) {
    libFX::wavStream* stream = streamOf(bytes);
    const bool result = sample.load(stream);
    stream->release();
    return result;
}

}  // namespace groovewear_test
