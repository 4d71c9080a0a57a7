// Canvas text over arbitrary bytes: as font data and as UTF-8 text, through
// setFont, getTextWidth and drawText for every cache type.
//
// Input: byte 0 flags (bits 0-1 height, bit 2 auto-hinter, bit 7 use the installed
// Liberation Sans instead of the input's font bytes, bit 6 use it damaged by the
// input's font bytes read as patches: 3 bytes of offset, 1 byte of value), byte 1
// text length n, then n bytes of text, then the font bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "velum/canvas/AggCanvas.h"

namespace {

const std::vector<uint8_t>& installedFont() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned flags = data[0];
    size_t textLength = data[1];
    if (textLength > size - 2) textLength = size - 2;
    // The text ends exactly at its zero, so any read past it is caught.
    std::vector<char> text(data + 2, data + 2 + textLength);
    text.push_back('\0');
    const uint8_t* font = data + 2 + textLength;
    size_t fontSize = size - 2 - textLength;
    std::vector<uint8_t> fontBytes(font, font + fontSize);
    if (flags & 0xC0) {
        const std::vector<uint8_t> patches = fontBytes;
        fontBytes = installedFont();
        if (!(flags & 0x80) && !fontBytes.empty()) {
            for (size_t i = 0; i + 4 <= patches.size(); i += 4) {
                const size_t offset =
                    (size_t(patches[i]) << 16 | size_t(patches[i + 1]) << 8 | patches[i + 2]) % fontBytes.size();
                fontBytes[offset] = patches[i + 3];
            }
        }
        fontSize = fontBytes.size();
    }

    static const double heights[4] = {6, 12, 20, 33};
    std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 64, 32, 64 * 4);
    canvas.setTextHinting((flags & 4) ? 2 : 1);
    canvas.setFillColor(0, 0, 0, 255);
    canvas.setLineColor(200, 0, 0, 255);
    for (int type : {0, 1, 2, 3, 5}) {
        canvas.setFont("fuzz", fontBytes.empty() ? nullptr : fontBytes.data(), int(fontSize), heights[flags & 3], type,
                       type == 3 ? 0.3 : 0.0);
        const double width = canvas.getTextWidth(text.data());
        if (std::isnan(width)) std::abort();
        canvas.setTextAlignment(type % 3, type % 3);
        canvas.drawText(4, 16, text.data());
    }
    return 0;
}
