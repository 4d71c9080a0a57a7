// Any bytes through the reader of PNG pictures stored in segments.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velum/canvas/PngSegments.h"

// Larger pictures say nothing new and only take memory.
static constexpr uint64_t kMaxFuzzPixels = 1u << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velum_canvas::PngSegments segments;
    if (!velum_canvas::findPngSegments(data, size, segments)) return 0;
    if (uint64_t(segments.width) * segments.height > kMaxFuzzPixels) return 0;
    // Every segment lies inside the stream, in order, and covers its rows.
    if (segments.count() == 0 || segments.segmentOf(segments.height - 1) != segments.count() - 1) __builtin_trap();
    for (uint32_t k = 0; k < segments.count(); ++k)
        if (segments.starts[k] >= segments.streamSize || (k && segments.starts[k] <= segments.starts[k - 1]))
            __builtin_trap();
    const size_t rowBytes = size_t(segments.width) * 4;
    std::vector<uint8_t> pixels(rowBytes * segments.height);
    std::vector<uint32_t> checks(segments.count());
    bool whole = true;
    // Last first: a segment decodes without the ones above it.
    for (uint32_t k = segments.count(); k-- > 0;)
        whole = velum_canvas::decodePngSegment(segments, k, pixels.data() + rowBytes * segments.firstRow(k), rowBytes,
                                               checks[k]) &&
                whole;
    if (whole) velum_canvas::pngSegmentChecksMatch(segments, checks);
    return 0;
}
