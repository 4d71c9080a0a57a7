// Pictures stored in runs of rows that decode apart: each run gives back the
// rows written, in any order, and a damaged header, list or body is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "velum/canvas/PngSegments.h"

using namespace velum_canvas;
using Bytes = std::vector<uint8_t>;

namespace {

// The last run holds two rows.
constexpr int kWidth = 9, kHeight = 22, kRun = 5;

// Flat stretches and noise, so that runs refer back within themselves.
Bytes pictureBgra() {
    // The fixed seed makes the same picture on each call, so tests can rebuild the expected rows
    // instead of passing them around. Out of every 21 pixels the first 7 are flat and the other 14
    // are noise. As a row has 9 pixels, the stretches drift across row ends.
    Bytes out;
    uint32_t seed = 777;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const bool flat = (i / 7) % 3 == 0;
        for (int c = 0; c < 4; ++c) out.push_back(flat ? uint8_t(40 * c) : uint8_t(seed >> (8 * c)));
    }
    return out;
}

// The rows as the picture stores them: red, green, blue, alpha.
Bytes storedRows(const Bytes& bgra) {
    // Works on a copy, swapping bytes 0 and 2 of each pixel; green and alpha already stand where
    // PNG wants them.
    Bytes out(bgra);
    for (size_t p = 0; p < out.size(); p += 4) std::swap(out[p], out[p + 2]);
    return out;
}

// Reads four bytes, which the caller must have. The casts come before the shifts so that a high
// first byte is not shifted into the sign bit of an int.
uint32_t bigEndian(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Where the chunk of that type starts (its length field), or npos.
size_t findChunk(const Bytes& png, const char* type) {
    // Chunks begin after the 8-byte signature, and each takes 12 bytes beside its data: length,
    // type and CRC. The bound keeps the reads of length and type inside the buffer. Only the first
    // chunk of a type is found.
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + bigEndian(&png[at]))
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    return std::string::npos;
}

// Gives the chunk new data and a correct check.
void rewriteChunk(Bytes& png, const char* type, const Bytes& data) {
    // The new data may differ in length, since the whole chunk is replaced. A failed assertion
    // here returns from this helper only, not from the calling test.
    const size_t at = findChunk(png, type);
    ASSERT_NE(at, std::string::npos) << type;
    const uint32_t old = bigEndian(&png[at]);
    Bytes chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(data.size() >> shift));
    for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(type[i]));
    chunk.insert(chunk.end(), data.begin(), data.end());
    // A PNG chunk's CRC covers the type and the data but not the length, hence the four bytes
    // skipped. Because it is right, a later refusal must come from the content, not from a stale
    // CRC.
    const uint32_t crc = uint32_t(crc32(0L, chunk.data() + 4, uInt(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    png.erase(png.begin() + long(at), png.begin() + long(at + 12 + old));
    png.insert(png.begin() + long(at), chunk.begin(), chunk.end());
}

// Returns a copy of the data alone. A missing chunk and one without data both come back empty.
Bytes chunkData(const Bytes& png, const char* type) {
    const size_t at = findChunk(png, type);
    if (at == std::string::npos) return {};
    return Bytes(png.begin() + long(at + 8), png.begin() + long(at + 8 + bigEndian(&png[at])));
}

// Overwrites in place and never grows the vector, so four bytes from `at` must already exist.
void putBigEndian(Bytes& data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// By default the 22 rows fall into runs of 5, 5, 5, 5 and 2.
Bytes encoded(int runRows = kRun, int filterRows = 0) {
    const Bytes bgra = pictureBgra();
    return encodeSegmentedPng(bgra.data(), kWidth, kHeight, size_t(kWidth) * 4, runRows, filterRows);
}

// The stream's rows, each its filter byte and then its bytes as stored.
Bytes inflatedRows(const Bytes& png) {
    // A row takes 37 bytes, one for the filter and 36 for the pixels, so the whole is 814. A
    // stream that fails to inflate or gives another size yields an empty result, which callers
    // assert against.
    const Bytes stream = chunkData(png, "IDAT");
    Bytes rows(size_t(kWidth * 4 + 1) * kHeight);
    uLongf size = uLongf(rows.size());
    if (uncompress(rows.data(), &size, stream.data(), uLong(stream.size())) != Z_OK || size != rows.size()) return {};
    return rows;
}

// The PNG with its stream made anew from `rows`, each run after a full flush, and the list to match.
void restream(Bytes& png, const Bytes& rows) {
    // The list holds the rows per run in its first four bytes, then a four-byte stream offset for
    // each run. Only the offsets are rewritten, so the run length must stay kRun.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    // Ample room lets each deflate call finish in one go, as there is no loop to hand it more
    // output space.
    Bytes stream(rows.size() * 2 + 64);
    Bytes list = chunkData(png, "seEK");
    const size_t rowBytes = size_t(kWidth) * 4 + 1;
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    for (int run = 0; run * kRun < kHeight; ++run) {
        // The offset is the output written so far, so it must be taken before this run is
        // deflated. For the first run nothing has been written yet, although the zlib header will
        // take two bytes, so 2 is given outright.
        putBigEndian(list, 4 + 4 * size_t(run), uint32_t(run == 0 ? 2 : stream.size() - z.avail_out));
        const int count = std::min(kRun, kHeight - run * kRun);
        z.next_in = const_cast<uint8_t*>(rows.data() + rowBytes * size_t(run * kRun));
        z.avail_in = uInt(rowBytes * size_t(count));
        // A full flush ends on a byte boundary and forgets earlier data, which lets the next run
        // be inflated alone. The last run finishes the stream instead and adds its Adler-32.
        ASSERT_NE(deflate(&z, (run + 1) * kRun >= kHeight ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    }
    stream.resize(stream.size() - z.avail_out);
    deflateEnd(&z);
    rewriteChunk(png, "IDAT", stream);
    rewriteChunk(png, "seEK", list);
}

// Decodes every run; true when all decode and their checks add up.
bool decodesWhole(const Bytes& png) {
    // Tells only whether the picture is accepted: the list must be found, each run must decode
    // into its own place, and the runs' checks must fit together. The pixels are not compared
    // here.
    PngSegments segments;
    if (!findPngSegments(png.data(), png.size(), segments)) return false;
    Bytes rows(size_t(kWidth) * 4 * kHeight);
    std::vector<uint32_t> checks(segments.count());
    for (uint32_t k = 0; k < segments.count(); ++k)
        if (!decodePngSegment(segments, k, rows.data() + size_t(kWidth) * 4 * segments.firstRow(k), size_t(kWidth) * 4,
                              checks[k]))
            return false;
    return pngSegmentChecksMatch(segments, checks);
}

}  // namespace

TEST(PngSegments, EachRunDecodesApartToTheRowsWritten) {
    const Bytes png = encoded();
    PngSegments segments;
    ASSERT_TRUE(findPngSegments(png.data(), png.size(), segments));
    EXPECT_EQ(segments.width, uint32_t(kWidth));
    EXPECT_EQ(segments.height, uint32_t(kHeight));
    ASSERT_EQ(segments.count(), 5u);
    EXPECT_EQ(segments.rowsOf(4), 2u);
    // Row 21 divided by 5 gives run 4, the short one.
    EXPECT_EQ(segments.segmentOf(kHeight - 1), 4u);

    const Bytes stored = storedRows(pictureBgra());
    const size_t rowBytes = size_t(kWidth) * 4 + 3;  // rows apart by more than their pixels
    std::vector<uint32_t> checks(segments.count());
    // The shuffled order shows that no run needs its predecessor decoded first. Each check is
    // stored under its run's number, so the final match sees them in picture order.
    for (uint32_t k : {4u, 0u, 2u, 1u, 3u}) {
        Bytes rows(rowBytes * kRun, 0xEE);
        ASSERT_TRUE(decodePngSegment(segments, k, rows.data(), rowBytes, checks[k])) << k;
        for (uint32_t r = 0; r < segments.rowsOf(k); ++r) {
            const auto from = stored.begin() + long(size_t(kWidth) * 4 * (segments.firstRow(k) + r));
            EXPECT_EQ(Bytes(rows.begin() + long(rowBytes * r), rows.begin() + long(rowBytes * r + kWidth * 4)),
                      Bytes(from, from + kWidth * 4))
                << "run " << k << " row " << r;
            // Each row is 39 bytes apart but has only 36 bytes of pixels, so byte 36 must keep its
            // 0xEE mark.
            EXPECT_EQ(rows[rowBytes * r + kWidth * 4], 0xEE) << "written past the row";
        }
    }
    EXPECT_TRUE(pngSegmentChecksMatch(segments, checks));
    // One flipped bit in a single run's check must spoil the match for the whole picture.
    checks[2] ^= 1;
    EXPECT_FALSE(pngSegmentChecksMatch(segments, checks));
}

TEST(PngSegments, FilteredBandsDecodeApartToTheRowsWritten) {
    const Bytes stored = storedRows(pictureBgra());
    for (int filterRows : {1, 2, kRun, kHeight}) {
        const Bytes png = encoded(kRun, filterRows);
        const Bytes rows = inflatedRows(png);
        ASSERT_FALSE(rows.empty()) << filterRows;
        // Bands of rows go through Sub, Up and Average in turn, a run's first row through Sub.
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t band = uint8_t(1 + (y / filterRows) % 3);
            // Up and Average read the row above, which for a run's first row belongs to another
            // run, so Sub takes their place there. With bands of 2, row 4 is in the Average band
            // and keeps 3, while row 5 is in the same band but starts a run and gets 1.
            EXPECT_EQ(rows[size_t(kWidth * 4 + 1) * y], y % kRun == 0 && band > 1 ? 1 : band) << filterRows << " " << y;
        }
        PngSegments segments;
        ASSERT_TRUE(findPngSegments(png.data(), png.size(), segments)) << filterRows;
        const size_t rowBytes = size_t(kWidth) * 4;
        std::vector<uint32_t> checks(segments.count());
        for (uint32_t k : {3u, 1u, 4u, 0u, 2u}) {
            Bytes decoded(rowBytes * kRun);
            ASSERT_TRUE(decodePngSegment(segments, k, decoded.data(), rowBytes, checks[k])) << filterRows << " " << k;
            const auto from = stored.begin() + long(rowBytes * segments.firstRow(k));
            EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + long(rowBytes * segments.rowsOf(k))),
                      Bytes(from, from + long(rowBytes * segments.rowsOf(k))))
                << filterRows << " run " << k;
        }
        EXPECT_TRUE(pngSegmentChecksMatch(segments, checks)) << filterRows;
    }
}

TEST(PngSegments, OneRunMakesAPlainPictureThatIsNotReadByRuns) {
    // A run as tall as the picture, taller, or of zero rows gives a valid PNG without a list, so
    // the search for runs must decline it.
    for (int runRows : {kHeight, 0, kHeight + 1}) {
        const Bytes png = encoded(runRows);
        ASSERT_FALSE(png.empty()) << runRows;
        EXPECT_EQ(findChunk(png, "seEK"), std::string::npos) << runRows;
        PngSegments segments;
        EXPECT_FALSE(findPngSegments(png.data(), png.size(), segments)) << runRows;
    }
    const Bytes bgra = pictureBgra();
    // A width of zero, or a row stride of 35 bytes where 36 are needed, gives no PNG at all.
    EXPECT_TRUE(encodeSegmentedPng(bgra.data(), 0, kHeight, 0, kRun).empty());
    EXPECT_TRUE(encodeSegmentedPng(bgra.data(), kWidth, kHeight, kWidth * 4 - 1, kRun).empty());
}

TEST(PngSegments, DamageIsRefused) {
    const Bytes good = encoded();
    ASSERT_TRUE(decodesWhole(good));
    // The damage functions capture this list by reference and edit copies of it, so the original
    // serves all cases.
    const Bytes list = chunkData(good, "seEK");
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a run fewer in the list",
         [&](Bytes& png) { rewriteChunk(png, "seEK", Bytes(list.begin(), list.end() - 4)); }},
        {"runs out of order",
         [&](Bytes& png) {
             Bytes l = list;
             // Offset 12 holds the start of run 2 and offset 8 that of run 1. Making them equal
             // leaves run 1 without any bytes.
             putBigEndian(l, 12, bigEndian(&l[8]));
             rewriteChunk(png, "seEK", l);
         }},
        {"the first run not after the stream's header",
         [&](Bytes& png) {
             Bytes l = list;
             putBigEndian(l, 4, 3);
             rewriteChunk(png, "seEK", l);
         }},
        {"runs of no rows",
         [&](Bytes& png) {
             Bytes l = list;
             putBigEndian(l, 0, 0);
             rewriteChunk(png, "seEK", l);
         }},
        {"a run started one byte late",
         [&](Bytes& png) {
             Bytes l = list;
             // The starts still rise, but run 2 now begins one byte into its data and run 1 gains
             // a byte that is not its own.
             putBigEndian(l, 12, bigEndian(&l[12]) + 1);
             rewriteChunk(png, "seEK", l);
         }},
        {"the list's check", [](Bytes& png) { png[findChunk(png, "seEK") + 8 + 4] ^= 1; }},
        {"another colour layout",
         [](Bytes& png) {
             Bytes header = chunkData(png, "IHDR");
             // Byte 9 of IHDR is the colour type; 2 means RGB without alpha.
             header[9] = 2;
             rewriteChunk(png, "IHDR", header);
         }},
        {"interlaced",
         [](Bytes& png) {
             Bytes header = chunkData(png, "IHDR");
             // Byte 12 of IHDR is the interlace method; 1 is Adam7, whose passes do not store rows
             // in simple order.
             header[12] = 1;
             rewriteChunk(png, "IHDR", header);
         }},
        {"the stream in two chunks",
         [](Bytes& png) {
             const Bytes stream = chunkData(png, "IDAT");
             rewriteChunk(png, "IDAT", Bytes(stream.begin(), stream.begin() + 10));
             // The place of IEND is looked up after the first chunk has shrunk, as that moves what
             // follows.
             const size_t end = findChunk(png, "IEND");
             Bytes second = png;
             // The rest of the stream is made into a chunk in a separate copy, which gives it a
             // valid length and CRC. That chunk is then copied in front of IEND.
             rewriteChunk(second, "IDAT", Bytes(stream.begin() + 10, stream.end()));
             const size_t at = findChunk(second, "IDAT");
             png.insert(png.begin() + long(end), second.begin() + long(at),
                        second.begin() + long(at + 12 + stream.size() - 10));
         }},
        {"no end chunk", [](Bytes& png) { png.resize(findChunk(png, "IEND")); }},
        {"a byte of the pixels",
         [](Bytes& png) {
             const size_t at = findChunk(png, "IDAT");
             png[at + 8 + bigEndian(&png[at]) / 2] ^= 0x10;
         }},
        {"the stream's own check",
         [](Bytes& png) {
             const size_t at = findChunk(png, "IDAT");
             // The last byte of a zlib stream belongs to its Adler-32, so the compressed pixels
             // themselves are untouched.
             png[at + 8 + bigEndian(&png[at]) - 1] ^= 1;
         }},
    };
    // A run's first row read from the row above, which is another run's, or through no known filter.
    for (const uint8_t filter : {2, 3, 4, 5}) {
        Bytes png = good, rows = inflatedRows(good);
        ASSERT_FALSE(rows.empty());
        // Row 5 opens run 1, and its filter byte sits at 37 * 5 = 185. The rebuilt list is sound,
        // so the runs are still found and the refusal must come from decoding.
        rows[size_t(kWidth * 4 + 1) * kRun] = filter;
        restream(png, rows);
        PngSegments segments;
        ASSERT_TRUE(findPngSegments(png.data(), png.size(), segments)) << int(filter);
        Bytes decoded(size_t(kWidth) * 4 * kRun);
        uint32_t check = 0;
        EXPECT_FALSE(decodePngSegment(segments, 1, decoded.data(), size_t(kWidth) * 4, check)) << int(filter);
        // Below a run's first row the same filters read what they may (5 is no filter).
        rows[size_t(kWidth * 4 + 1) * kRun] = 0;
        rows[size_t(kWidth * 4 + 1) * (kRun + 1)] = filter;
        restream(png, rows);
        ASSERT_TRUE(findPngSegments(png.data(), png.size(), segments)) << int(filter);
        EXPECT_EQ(decodePngSegment(segments, 1, decoded.data(), size_t(kWidth) * 4, check), filter != 5) << int(filter);
    }
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so one kind of damage cannot hide another.
        Bytes png = good;
        c.damage(png);
        EXPECT_FALSE(decodesWhole(png)) << c.what;
    }
}
