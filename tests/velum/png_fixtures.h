// PNG files made in memory with libpng's writer, in every colour layout the decoder meets.
#pragma once
#include <cstdint>
#include <vector>

namespace velum_test {

struct PngSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 6;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> pixels;        // rows as libpng takes them, top row first
    std::vector<uint8_t> paletteRgb;    // palette images: three bytes per entry
    std::vector<uint8_t> transparency;  // tRNS: palette alphas
};

std::vector<uint8_t> encodePng(const PngSpec& spec);

// A PNG signature and IHDR chunk (valid CRC) claiming the given size, then nothing.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height);

}  // namespace velum_test
