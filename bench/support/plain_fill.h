// The baseline of editor redraws: a plain fill of the frame's own pixel buffer,
// a colour that changes every pass.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "velum/canvas/AggCanvas.h"

namespace qor_bench {
inline void plainFills(benchmark::State& s, const CanvasImage& image) {
    uint32_t colour = 0xFF2D3149;
    for (auto _ : s) {
        for (uint32_t y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.firstRow + ptrdiff_t(y) * image.stride);
            std::fill_n(row, image.width, colour);
        }
        benchmark::ClobberMemory();
        colour ^= 1;
    }
}
}  // namespace qor_bench
