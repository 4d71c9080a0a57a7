// PNG pictures whose rows come in segments that decode apart: the writer
// resets the compressor's dictionary where each segment starts and lists
// those places in a private chunk "seEK", so one frame of a film strip decodes
// without the frames above it. Any PNG reader still reads them whole; only the
// layout the writer makes (8-bit RGBA, not interlaced, one IDAT chunk, no
// segment's first row filtered from the row above) is read by segment here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velum_canvas {

// A PNG of 8-bit BGRA pixels with straight alpha, rows top down, `stride`
// bytes apart; with segmentRows below the height each run of that many rows
// decodes apart. Rows are stored unfiltered, or with filterRows above 0 through
// the filters Sub, Up and Average in turn, each for a band of that many
// rows (a run's first row through Sub), compressed hardest: bands alike, such
// as a strip's frames, then store unalike, and a second deflate over the file
// finds no band like one a few before it. Empty for a size out of range.
std::vector<uint8_t> encodeSegmentedPng(const uint8_t* bgra, int width, int height, size_t stride, int segmentRows,
                                        int filterRows = 0);

// Where the segments of a PNG's pixels start, from its bytes (which it points into).
struct PngSegments {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t segmentRows = 0;
    const uint8_t* stream = nullptr;  // the zlib stream of the one IDAT chunk
    size_t streamSize = 0;
    std::vector<uint32_t> starts;  // of each segment's data in the stream

    uint32_t count() const { return static_cast<uint32_t>(starts.size()); }
    uint32_t firstRow(uint32_t segment) const { return segment * segmentRows; }
    uint32_t rowsOf(uint32_t segment) const;
    uint32_t segmentOf(uint32_t row) const { return row / segmentRows; }
};

// True, filling `out`, for the bytes of a PNG in the writer's layout with a
// sound list of segments; false for any other PNG (read it whole) or damage
// in its header, list or chunk layout.
bool findPngSegments(const uint8_t* bytes, size_t size, PngSegments& out);

// Decodes one segment's rows, as stored (red, green, blue, alpha), into
// `firstRow` and the rows `rowBytes` after it, and sets `check` to the Adler-32
// of the segment's stored bytes. False when its data is damaged, holds an
// unknown filter or, in its first row, one that reads the row above, or does
// not end where the next segment starts.
bool decodePngSegment(const PngSegments& segments, uint32_t segment, uint8_t* firstRow, size_t rowBytes,
                      uint32_t& check);

// True when the segments' checks, in order, add up to the stream's own.
bool pngSegmentChecksMatch(const PngSegments& segments, const std::vector<uint32_t>& checks);

}  // namespace velum_canvas
