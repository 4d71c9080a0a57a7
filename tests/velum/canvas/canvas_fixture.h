// A canvas bound to a small top-down buffer, with byte access for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "velum/canvas/AggCanvas.h"

namespace canvas_test {

// Channels are held as int, so an expected value can be written as plain arithmetic and a failed
// check prints numbers, not characters. The members follow the byte order of the buffer.
struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Bgra& p) {
    return os << "(b" << p.b << " g" << p.g << " r" << p.r << " a" << p.a << ")";
}

class CanvasTest : public ::testing::Test {
protected:
    void bind(unsigned width, unsigned height) {
        width_ = width;
        height_ = height;
        // Zeroes the whole buffer and may move its storage, so the canvas has to be bound again
        // right after; the pointer passed below goes stale at the next bind.
        pixels_.assign(size_t(width) * height * 4, 0);
        canvas_.bindPixels(pixels_.data(), width, height, int(width * 4));
    }
    void SetUp() override { bind(40, 40); }

    // There is no range check: after bind(40, 40), x = 40 would quietly read the first pixel of
    // the next row.
    Bgra at(int x, int y) const {
        const uint8_t* p = &pixels_[(size_t(y) * width_ + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        for (size_t i = 0; i < pixels_.size(); i += 4) {
            pixels_[i] = b;
            pixels_[i + 1] = g;
            pixels_[i + 2] = r;
            pixels_[i + 3] = a;
        }
    }
    void savePng(const std::string& name) const {
        qor_test::writePngBGRA(qor_test::artifactDir() / name, pixels_.data(), int(width_), int(height_),
                               int(width_ * 4));
    }

    unsigned width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    CAggCanvas canvas_;
};

// A file that can't be opened yields an empty vector rather than an error, so callers have to
// check for that themselves.
inline std::vector<uint8_t> readFont(const char* file) {
    const std::string path = std::string("/usr/share/fonts/truetype/liberation2/") + file;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace canvas_test
