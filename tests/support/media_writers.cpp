/*
 * Writes float audio as a WAV file and BGRA pixels as a PNG. Both writers check their arguments
 * before they open the path, so rejected input leaves an existing file untouched. They answer true
 * only once the closing flush has succeeded too. A failure after opening can leave a partial file
 * behind.
 */
#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <png.h>

namespace qor_test {
namespace {
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

bool writeWav(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int sampleRate) {
    if (channels.empty() || sampleRate <= 0) return false;
    const size_t frames = channels[0].size();
    for (auto& c : channels)
        if (c.size() != frames) return false;
    const uint16_t nch = static_cast<uint16_t>(channels.size());
    const uint32_t dataBytes = static_cast<uint32_t>(frames * nch * 4);
    std::string h;
    h += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. Two channels of 100 frames hold 800 data bytes, so 836 is stored.
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 3);  // IEEE float
    put16(h, nch);
    put32(h, static_cast<uint32_t>(sampleRate));
    put32(h, static_cast<uint32_t>(sampleRate) * nch * 4);
    put16(h, static_cast<uint16_t>(nch * 4));
    put16(h, 32);
    h += "data";
    put32(h, dataBytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    for (size_t i = 0; ok && i < frames; ++i)
        for (auto& c : channels) {
            float v = c[i];
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            ok = ok && std::fwrite(b, 1, 4, f) == 4;
        }
    // fclose comes first so that the file is closed even after a failed write.
    return (std::fclose(f) == 0) && ok;
}

bool writePngBGRA(const std::filesystem::path& path, const uint8_t* pixels, int width, int height, int stride) {
    if (!pixels || width <= 0 || height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // Built before setjmp, so that the error return below still destroys it after libpng jumps
    // back.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // A negative stride means bottom-up rows, with pixels at the lowest address: for height 3
        // and stride -8, y 0 reads from offset 16.
        const uint8_t* src = stride >= 0 ? pixels + static_cast<ptrdiff_t>(y) * stride
                                         : pixels + static_cast<ptrdiff_t>(height - 1 - y) * (-stride);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = src[x * 4 + 2];
            row[x * 4 + 1] = src[x * 4 + 1];
            row[x * 4 + 2] = src[x * 4 + 0];
            row[x * 4 + 3] = src[x * 4 + 3];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace qor_test
