/*
 * Produces PNG byte streams in memory, either whole images encoded by libpng from a PngSpec or a
 * bare header written by hand. encodePng gives its output vector to libpng as the I/O pointer, and
 * appendBytes grows it as chunks are written. A libpng error jumps back to the setjmp branch,
 * which returns an empty vector. pngHeaderOnly bypasses libpng, so it can claim a size without
 * supplying pixels.
 */
#include "png_fixtures.h"

#include <png.h>
#include <zlib.h>

namespace velum_test {

static void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A null flush callback would make libpng fall back to its stdio flush, which cannot work on a
// vector.
static void noFlush(png_structp) {}

std::vector<uint8_t> encodePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete last triple is dropped: 7 bytes give two palette entries.
    for (size_t i = 0; i + 2 < spec.paletteRgb.size(); i += 3)
        palette.push_back({spec.paletteRgb[i], spec.paletteRgb[i + 1], spec.paletteRgb[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    png_write_info(png, info);
    // The row length follows from the data: 24 bytes over 2 rows give 12 per row. The check avoids
    // dividing by zero.
    const size_t rowBytes = spec.height ? spec.pixels.size() / spec.height : 0;
    std::vector<png_bytep> rows;
    for (uint32_t r = 0; r < spec.height; ++r) rows.push_back(const_cast<png_bytep>(spec.pixels.data() + r * rowBytes));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

static void put32(std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as PNG requires: 13 becomes 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put32(out, 13);
    const size_t typeAt = out.size();
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    put32(out, width);
    put32(out, height);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    // The CRC covers the chunk type and its data but not the length field: 4 + 13 = 17 bytes.
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, 17)));
    return out;
}

}  // namespace velum_test
