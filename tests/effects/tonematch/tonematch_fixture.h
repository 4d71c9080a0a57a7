// A CFXTonematch in a private home, signal makers, block runners, fingerprint
// files made for a test, and the entry names of a stored blob.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/tonematch/CFXTonematch.h"
#include "halyard/CSettingStore.h"
#include "halyard/LittleEndian.h"
#include "tests/support/test_signals.h"
#include "tests/support/test_support.h"

namespace tonematch_test {

using Tonematch::CFXTonematch;
using Tonematch::FingerprintRecord;
using Bytes = std::vector<uint8_t>;

// The phase comes from the index in double and is not summed up, so long signals do not drift. At
// 44100, 441 Hz repeats after 100 samples.
inline std::vector<float> sine(size_t n, double hz, double rate, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

// The seed picks the signal; tests give left and right different seeds to get channels that
// differ.
inline std::vector<float> noise(size_t n, uint32_t seed, float amplitude = 0.5f) {
    qor_test::TestNoise g(seed);
    std::vector<float> x(n);
    for (float& v : x) v = amplitude * g.next();
    return x;
}

// Covers from up to but not including to. The range must not be empty, as 0 / 0 would give a NaN.
inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i) s += double(x[i]) * double(x[i]);
    return std::sqrt(s / double(to - from));
}

inline std::unique_ptr<FingerprintRecord> makeRecord(float level) {
    auto r = std::make_unique<FingerprintRecord>();
    // Clears the whole record, padding included, so records of one level are equal byte for byte
    // and every field but the magnitudes is zero.
    std::memset(r.get(), 0, sizeof *r);
    for (float& m : r->magnitudes) m = level;
    return r;
}

// Returns a copy, as the blob belongs to the store, which in blobOf is gone on return. No blob
// gives an empty result.
inline Bytes serialized(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return blob ? Bytes(blob, blob + size) : Bytes();
}

inline Bytes blobOf(const FingerprintRecord& record) {
    CSettingStore store;
    CFXTonematch::fillFingerprintStore(store, record);
    return serialized(store);
}

// Copied out for the same reason: callers keep the bytes after the effect that made them is
// destroyed.
inline Bytes chunkOf(CFXTonematch& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}

// The "PP_DATA" block of a fresh effect, for chunks made entry by entry.
inline Bytes defaultBlock() {
    // An effect's chunk is itself a CSettingStore blob, so it can be parsed by a plain store and
    // the single entry lifted out.
    CFXTonematch fresh;
    CSettingStore store;
    const Bytes chunk = chunkOf(fresh);
    store.parse(chunk.data(), int32_t(chunk.size()));
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData("PP_DATA", &data, &length);
    return Bytes(data, data + length);
}

// The names of a CSettingStore blob's entries, in stored order.
inline std::vector<std::string> entryNames(const Bytes& blob) {
    std::vector<std::string> names;
    // The payload starts at 52. Before it come the stored size at 36, the size after inflating at
    // 40 and the compression flag at 44.
    if (blob.size() < 52) return names;
    const int32_t stored = Halyard::readLEInt32(&blob[36]), raw = Halyard::readLEInt32(&blob[40]);
    Bytes payload(static_cast<size_t>(raw));
    if (Halyard::readLEInt32(&blob[44]) == 0) {
        payload.assign(blob.begin() + 52, blob.begin() + 52 + stored);
    } else {
        uLongf n = payload.size();
        // uncompress needs the room available in n and fails if the data does not fit, so a wrong
        // size in the header ends in an empty list.
        if (uncompress(payload.data(), &n, &blob[52], uLong(stored)) != Z_OK) return names;
    }
    // An entry has an 84-byte header with its name at 20 and its total size at 8, which leads to
    // the next one. The walk relies on that size being positive, so it is for blobs written by the
    // store.
    for (size_t at = 0; at + 84 <= payload.size();) {
        names.emplace_back(reinterpret_cast<const char*>(&payload[at + 20]));
        at += size_t(Halyard::readLEInt32(&payload[at + 8]));
    }
    return names;
}

class TonematchTest : public qor_test::HomeTest {
protected:
    // Rate and block size are set before a test sees the effect, as a host does before the first
    // block.
    static std::unique_ptr<CFXTonematch> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXTonematch>();
        fx->setSampleRate(rate);
        fx->setBlockSize(block);
        return fx;
    }
    static void set(CFXTonematch& fx, int index, float value) { fx.getParameter(index)->setValue(value); }

    // Both channels through the effect in blocks; the left output (the right in *right).
    static std::vector<float> run(CFXTonematch& fx, const std::vector<float>& left, const std::vector<float>& right,
                                  int block, std::vector<float>* rightOut = nullptr) {
        // Copies, since process takes pointers that are not const. right must be at least as long
        // as left, whose length sets the number of samples.
        std::vector<float> l = left, r = right, outL(left.size()), outR(left.size());
        for (size_t at = 0; at < left.size(); at += size_t(block)) {
            // The last block takes what is left: 1000 samples in blocks of 512 run as 512 and 488.
            const int n = int(std::min(left.size() - at, size_t(block)));
            StereoBuffers in{l.data() + at, r.data() + at}, out{outL.data() + at, outR.data() + at};
            fx.process(in, out, nullptr, n);
        }
        if (rightOut) *rightOut = outR;
        return outL;
    }
    static std::vector<float> run(CFXTonematch& fx, const std::vector<float>& in, int block = 512) {
        return run(fx, in, in, block);
    }

    // Records a signal as the current fingerprint; the stop takes one more hop.
    static void record(CFXTonematch& fx, const std::vector<float>& signal) {
        fx.startRecording();
        run(fx, signal);
        fx.requestRecordingStop();
        // The request only marks the recording to end; the effect does so while processing. One
        // hop of silence, kFFTSize / kOverlap samples, carries it there.
        run(fx, std::vector<float>(Tonematch::kFFTSize / Tonematch::kOverlap, 0.0f));
        // A failure here returns from record alone, so the calling test goes on and reports its
        // own failures too.
        ASSERT_FALSE(fx.isRecording());
    }

    // A fingerprint file of the given magnitudes below the home.
    std::string writeFingerprint(const std::string& name, float level) {
        // The file holds the same blob a store writes, zero bytes included, hence the string built
        // from a range. The returned path can go straight to loadTargetFingerprint.
        const auto record = makeRecord(level);
        const Bytes blob = blobOf(*record);
        return home_.writeFile(name, std::string(blob.begin(), blob.end())).string();
    }
};

}  // namespace tonematch_test
