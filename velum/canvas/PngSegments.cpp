/*
 * Writes pictures as PNGs whose zlib stream can be entered at several places, and reads them back
 * a segment at a time. The writer reorders each row to RGBA, filters and compresses it, and does a
 * full flush before each segment after the first; the stream offsets reached there go into a chunk
 * ahead of the pixel data. To read, findPngSegments checks the layout and fills a PngSegments,
 * decodePngSegment inflates one segment with a decompressor of its own, and pngSegmentChecksMatch
 * joins the segments' checksums. The PngSegments points into the caller's bytes, which must
 * outlive it.
 */
#include "velum/canvas/PngSegments.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace velum_canvas {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kMaxSide = 32768;
// The case of the letters carries meaning in PNG: the small first letter lets a reader that does
// not know the chunk skip it, and the capital last letter tells an editor that changes the pixels
// not to copy it, as the offsets would no longer hold.
constexpr char kSegmentChunk[] = "seEK";

uint32_t bigEndian(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    putBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + typeAt, 4);
    // Skipped when empty, since zlib answers a null buffer with the starting CRC and would lose
    // the type already summed. The length field is not part of the sum.
    if (size) crc = crc32_z(crc, data, size);
    putBigEndian(out, static_cast<uint32_t>(crc));
}

// Runs the compressor over the input it holds until it has taken it all, and
// for a flush until the flush is out.
bool deflateAll(z_stream& z, std::vector<uint8_t>& out, int flush) {
    uint8_t buffer[16384];
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return false;
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        // Input used up is not enough: a full buffer may mean more output is waiting, so the loop
        // goes round until deflate leaves room. Finishing ends only at Z_STREAM_END.
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) return true;
    }
}

// The PNG row filters: each stored byte is the byte less a prediction from the
// bytes of the pixel to its left (a), above (b) and above left (c).
enum : uint8_t { kNone, kSub, kUp, kAverage, kPaeth };
constexpr uint8_t kBandFilters[] = {kSub, kUp, kAverage};
constexpr int kBandFilterCount = 3;

template <uint8_t Filter>
uint8_t predict(int a, int b, int c) {
    if constexpr (Filter == kSub) return uint8_t(a);
    if constexpr (Filter == kUp) return uint8_t(b);
    if constexpr (Filter == kAverage) return uint8_t((a + b) >> 1);
    if constexpr (Filter == kPaeth) {
        // The neighbour nearest to a + b - c wins, ties going to a, then b. With a = 10, b = 20, c
        // = 12, p is 18 and the distances are 8, 2 and 6, so b is taken.
        const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
        return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
    }
    return 0;
}

// Filters (Sign -1) or restores (Sign 1) a row of RGBA bytes in `to` from
// `from`, the row above being `above` (null: zeros) as stored unfiltered.
template <uint8_t Filter, int Sign>
void applyFilter(uint8_t* to, const uint8_t* from, const uint8_t* above, size_t bytes) {
    // Restored in place, `to` holds the unfiltered bytes to the left.
    const uint8_t* left = Sign > 0 ? to : from;
    for (size_t i = 0; i < bytes; ++i) {
        const int a = i >= 4 ? left[i - 4] : 0, b = above ? above[i] : 0, c = above && i >= 4 ? above[i - 4] : 0;
        // The sum wraps modulo 256, which makes the two directions exact inverses: 10 after a left
        // byte of 250 is stored as 16, and 16 + 250 wraps back to 10.
        to[i] = uint8_t(from[i] + Sign * predict<Filter>(a, b, c));
    }
}

uint32_t load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Four bytes added, and averaged down, each apart.
uint32_t addBytes(uint32_t x, uint32_t y) { return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u); }
// The shared bits plus half the differing ones, so no byte's sum overflows; the mask drops each
// low bit before it could shift into the byte below. For 5 and 8: 0 + (12 >> 1) = 6.
uint32_t averageBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

// Restores a row a pixel at a time, for the filters the writer uses.
template <uint8_t Filter>
void restoreByPixels(uint8_t* to, const uint8_t* from, const uint8_t* above, size_t bytes) {
    // Holds the pixel just restored, zero before the first. The row must be a whole number of
    // four-byte pixels.
    uint32_t left = 0;
    for (size_t i = 0; i < bytes; i += 4) {
        const uint32_t up = above ? load32(above + i) : 0;
        const uint32_t prediction = Filter == kSub ? left : Filter == kUp ? up : averageBytes(left, up);
        left = addBytes(load32(from + i), prediction);
        std::memcpy(to + i, &left, sizeof left);
    }
}

template <int Sign>
bool applyFilter(uint8_t filter, uint8_t* to, const uint8_t* from, const uint8_t* above, size_t bytes) {
    // Restoring these three goes by whole pixels; filtering, and Paeth in either direction, go
    // byte by byte below.
    if (Sign > 0 && filter >= kSub && filter <= kAverage) {
        if (filter == kSub) restoreByPixels<kSub>(to, from, above, bytes);
        if (filter == kUp) restoreByPixels<kUp>(to, from, above, bytes);
        if (filter == kAverage) restoreByPixels<kAverage>(to, from, above, bytes);
        return true;
    }
    switch (filter) {
    case kNone:
        if (to != from) std::memcpy(to, from, bytes);
        return true;
    case kSub: applyFilter<kSub, Sign>(to, from, above, bytes); return true;
    case kUp: applyFilter<kUp, Sign>(to, from, above, bytes); return true;
    case kAverage: applyFilter<kAverage, Sign>(to, from, above, bytes); return true;
    case kPaeth: applyFilter<kPaeth, Sign>(to, from, above, bytes); return true;
    // The filter byte comes from the file when decoding, so an unknown value is reported and fails
    // the segment.
    default: return false;
    }
}

// How many stored bytes a segment's decode reads at once, in whole rows.
constexpr size_t kRowsRead = 256 * 1024;

// Reads exactly `size` bytes out of the decompressor.
bool inflateExactly(z_stream& z, uint8_t* to, uInt size) {
    z.next_out = to;
    z.avail_out = size;
    while (z.avail_out) {
        const int result = inflate(&z, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END && z.avail_out == 0) return true;
        // Input that runs out early gives Z_BUF_ERROR and ends here, as does a stream that
        // finishes before the output is full.
        if (result != Z_OK) return false;
    }
    return true;
}

}  // namespace

// The last segment may be short: a height of 10 in segments of 4 gives 4, 4 and 2 rows, and 0 for
// a segment past the end.
uint32_t PngSegments::rowsOf(uint32_t segment) const {
    const uint32_t first = firstRow(segment);
    return first >= height ? 0 : height - first < segmentRows ? height - first : segmentRows;
}

std::vector<uint8_t> encodeSegmentedPng(const uint8_t* bgra, int width, int height, size_t stride, int segmentRows,
                                        int filterRows) {
    if (!bgra || width <= 0 || height <= 0 || uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide ||
        stride < size_t(width) * 4)
        return {};
    if (segmentRows <= 0 || segmentRows > height) segmentRows = height;
    z_stream z{};
    if (deflateInit(&z, filterRows > 0 ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    std::vector<uint8_t> stream;
    std::vector<uint32_t> starts;
    const size_t bytes = size_t(width) * 4;
    std::vector<uint8_t> row(bytes + 1), pixels(bytes), above(bytes);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const bool first = y % segmentRows == 0;
        if (first) {
            // A full flush: what follows refers to nothing before it.
            if (y > 0) ok = deflateAll(z, stream, Z_FULL_FLUSH);
            // Taken after the flush, so the offset falls on a byte boundary where the next
            // segment's data begins. The first is 2 because the zlib header, not yet written at
            // this point, takes two bytes.
            starts.push_back(y > 0 ? static_cast<uint32_t>(stream.size()) : 2u);
        }
        const uint8_t* from = bgra + stride * size_t(y);
        for (int x = 0; x < width; ++x) {
            pixels[4 * x] = from[4 * x + 2];
            pixels[4 * x + 1] = from[4 * x + 1];
            pixels[4 * x + 2] = from[4 * x];
            pixels[4 * x + 3] = from[4 * x + 3];
        }
        // With filterRows of 4, rows 0 to 3 use Sub, 4 to 7 Up, 8 to 11 Average, and row 12 starts
        // again with Sub. Bands count from the top of the picture, not of the segment.
        uint8_t filter = filterRows > 0 ? kBandFilters[(y / filterRows) % kBandFilterCount] : uint8_t(kNone);
        // Up and Average read the row above, which a segment decoded alone does not have.
        if (first && filter >= kUp) filter = kSub;
        row[0] = filter;
        applyFilter<-1>(filter, row.data() + 1, pixels.data(), first ? nullptr : above.data(), bytes);
        // Keeps this row unfiltered as the next one's row above; the old buffer is overwritten on
        // the next pass.
        pixels.swap(above);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        ok = ok && deflateAll(z, stream, Z_NO_FLUSH);
    }
    ok = ok && deflateAll(z, stream, Z_FINISH);
    deflateEnd(&z);
    // A PNG chunk length may not exceed 2^31 - 1. The limit also means the offsets in starts
    // fitted their 32 bits.
    if (!ok || stream.size() > 0x7fffffffu) return {};

    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(out, "IHDR", header.data(), header.size());
    // A single segment gets no list, so findPngSegments returns false for such a file and it has
    // to be read whole.
    if (starts.size() > 1) {
        std::vector<uint8_t> list;
        putBigEndian(list, uint32_t(segmentRows));
        for (uint32_t start : starts) putBigEndian(list, start);
        putChunk(out, kSegmentChunk, list.data(), list.size());
    }
    putChunk(out, "IDAT", stream.data(), stream.size());
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

// Clears `out` first and fills it while walking the chunks, so after a false return it may be half
// filled and must not be used.
bool findPngSegments(const uint8_t* bytes, size_t size, PngSegments& out) {
    out = PngSegments();
    if (!bytes || size < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    const uint8_t* list = nullptr;
    uint32_t listSize = 0;
    bool sawHeader = false, sawEnd = false;
    for (size_t at = 8; at < size && !sawEnd;) {
        // Length, type and CRC take 12 bytes. Testing for them first keeps the subtraction below
        // from wrapping, and comparing with what remains avoids adding to an untrusted length.
        if (size - at < 12) return false;
        const uint32_t length = bigEndian(bytes + at);
        if (length > size - at - 12) return false;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = type + 4;
        const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
        // The first chunk must be the header and no later one may be.
        if (isHeader != !sawHeader) return false;
        // The header and the list are read only with their checks.
        const bool checked = isHeader || std::memcmp(type, kSegmentChunk, 4) == 0;
        if (checked && crc32_z(crc32(0L, type, 4), data, length) != bigEndian(data + length)) return false;
        if (isHeader) {
            if (length != 13) return false;
            out.width = bigEndian(data);
            out.height = bigEndian(data + 4);
            // 8-bit RGBA, deflate, adaptive filters, not interlaced.
            if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide ||
                std::memcmp(data + 8, "\x08\x06\x00\x00\x00", 5) != 0)
                return false;
            sawHeader = true;
        } else if (std::memcmp(type, kSegmentChunk, 4) == 0) {
            // The list must come once and before the pixel data, the order the writer uses.
            if (list || out.stream) return false;
            list = data;
            listSize = length;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (out.stream) return false;  // only one
            out.stream = data;
            out.streamSize = length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        } else if (!(type[0] & 0x20)) {
            return false;  // a critical chunk this reader does not know
        }
        at += size_t(length) + 12;
    }
    if (!sawEnd || !list || !out.stream || listSize < 8 || listSize % 4 != 0) return false;
    out.segmentRows = bigEndian(list);
    if (out.segmentRows == 0 || out.segmentRows > out.height) return false;
    // Rounded up: 10 rows in segments of 4 make 3, so the list must hold 16 bytes, the row count
    // and three offsets.
    const uint32_t count = (out.height + out.segmentRows - 1) / out.segmentRows;
    if (listSize / 4 - 1 != count) return false;
    // A zlib header of deflate with a 32K window and no preset dictionary.
    if (out.streamSize < 2 + 4 || (out.stream[0] & 0x0F) != 8 || (out.stream[0] >> 4) > 7 ||
        ((out.stream[0] << 8) | out.stream[1]) % 31 != 0 || (out.stream[1] & 0x20))
        return false;
    uint32_t previous = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t start = bigEndian(list + 4 + 4 * k);
        // Strictly rising offsets that stop short of the four-byte Adler-32 give every segment at
        // least one byte, which decodePngSegment relies on for its end - start.
        if ((k == 0 ? start != 2 : start <= previous) || start >= out.streamSize - 4) return false;
        out.starts.push_back(start);
        previous = start;
    }
    return true;
}

// Shares no state between calls, so segments can be decoded in any order. `firstRow` needs room
// for rowsOf(segment) rows. A failure may leave some rows written, and `check` is compared with
// nothing here.
bool decodePngSegment(const PngSegments& segments, uint32_t segment, uint8_t* firstRow, size_t rowBytes,
                      uint32_t& check) {
    if (segment >= segments.count() || !firstRow) return false;
    const size_t bytes = size_t(segments.width) * 4;
    const size_t start = segments.starts[segment];
    const size_t end = segment + 1 < segments.count() ? segments.starts[segment + 1] : segments.streamSize - 4;
    z_stream z{};
    // Negative window bits mean raw deflate: a segment has neither the zlib header nor the
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<uint8_t*>(segments.stream + start);
    z.avail_in = static_cast<uInt>(end - start);
    uLong sum = adler32(0L, nullptr, 0);
    const uint32_t rows = segments.rowsOf(segment);
    // Rows come out as stored, filter byte first, some at a time: long reads
    // keep the decompressor on its fast path.
    const size_t stored = bytes + 1;
    // A width of 1000 stores 4001 bytes a row, so 65 rows are read at a time.
    const uint32_t perRead = static_cast<uint32_t>(stored < kRowsRead ? kRowsRead / stored : 1);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[stored * std::min(perRead, rows)]);
    bool ok = data != nullptr;
    for (uint32_t r = 0; r < rows && ok;) {
        const uint32_t count = std::min(perRead, rows - r);
        ok = inflateExactly(z, data.get(), static_cast<uInt>(stored * count));
        if (!ok) break;
        // Summed with the filter bytes and before restoring, because the stream's own Adler-32
        // covers the bytes as stored.
        sum = adler32_z(sum, data.get(), stored * count);
        for (const uint8_t* from = data.get(); ok && count > 0 && from < data.get() + stored * count;
             from += stored, ++r) {
            uint8_t* row = firstRow + rowBytes * r;
            // The row above the segment's first is another segment's.
            ok = (r > 0 || from[0] < kUp) &&
                 applyFilter<1>(from[0], row, from + 1, r > 0 ? row - rowBytes : nullptr, bytes);
        }
    }
    if (ok) {
        // Nothing more comes out: the rest is the flush, or the end of the stream.
        uint8_t extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        const int result = inflate(&z, Z_SYNC_FLUSH);
        const bool last = segment + 1 == segments.count();
        // A byte of output here means more data than the rows hold, and input left over means the
        // segment does not end where the list says. The last must reach the stream's end; the
        // others stop at the flush, with Z_BUF_ERROR if its marker was already consumed.
        ok = z.avail_out == 1 && z.avail_in == 0 &&
             (last ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR);
    }
    inflateEnd(&z);
    check = static_cast<uint32_t>(sum);
    return ok;
}

// Needs the check of every segment, in segment order. Each is joined with its stored length,
// filter bytes included, so the whole stream is verified without being inflated again.
bool pngSegmentChecksMatch(const PngSegments& segments, const std::vector<uint32_t>& checks) {
    if (checks.size() != segments.count() || !segments.stream) return false;
    uLong sum = adler32(0L, nullptr, 0);
    for (uint32_t k = 0; k < segments.count(); ++k)
        sum = adler32_combine(sum, checks[k],
                              static_cast<z_off_t>(segments.rowsOf(k) * (size_t(segments.width) * 4 + 1)));
    return static_cast<uint32_t>(sum) == bigEndian(segments.stream + segments.streamSize - 4);
}

}  // namespace velum_canvas
