// Stereo noise cut into blocks for effect benchmarks: the left channel noise
// of the given amplitude, the right channel -0.5 times the left, and one
// output block to write into.
#pragma once
#include <cstdint>
#include <vector>

#include "dsp/FXBase.h"

namespace qor_bench {

struct NoiseBlocks {
    int frames;
    int count;
    std::vector<float> left, right, outL, outR;
    NoiseBlocks(int blockFrames, int blocks, uint32_t seed, float amplitude = 1.0f)
        : frames(blockFrames),
          count(blocks),
          left(size_t(blockFrames) * size_t(blocks)),
          right(left.size()),
          outL(size_t(blockFrames)),
          outR(size_t(blockFrames)) {
        for (size_t i = 0; i < left.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[i] = amplitude * (float(seed >> 8) / 8388608.0f - 1.0f);
            right[i] = -0.5f * left[i];
        }
    }
    StereoBuffers in(int block) { return {&left[size_t(block * frames)], &right[size_t(block * frames)]}; }
    StereoBuffers out() { return {outL.data(), outR.data()}; }
    int next(int block) const { return (block + 1) % count; }
};

}  // namespace qor_bench
