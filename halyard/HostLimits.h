// The range of host values every binding accepts: rates outside it are
// ignored, longer blocks are processed in slices of the largest block, a
// normalised value that is not finite reads as 0, and so does an input sample
// above kMaxInputMagnitude.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Halyard {

constexpr double kMinSampleRate = 1.0;
constexpr double kMaxSampleRate = 1536000.0;
constexpr int32_t kMaxBlockFrames = 1 << 20;
// +100 dBFS: no real signal comes near it, and every effect's arithmetic
// holds at it; a sample above it is garbage from the host, read as silence
// like NaN.
constexpr float kMaxInputMagnitude = 1e5f;

// False for NaN and infinities too.
inline bool isUsableSampleRate(double hz) { return hz >= kMinSampleRate && hz <= kMaxSampleRate; }

// A host block size held to 1 .. kMaxBlockFrames; 0 for one below 1.
inline int32_t heldBlockSize(int64_t frames) {
    return frames < 1 ? 0 : static_cast<int32_t>(std::min<int64_t>(frames, kMaxBlockFrames));
}

// A host's normalised value held to 0 .. 1.
inline double finiteNormalized(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

}  // namespace Halyard
