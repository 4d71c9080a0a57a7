// Frames drawn into a window's surface reach the window as drawn, whether the surface
// has one buffer or two that take turns while the server reads the other.
#include <gtest/gtest.h>

#include "x11/display.h"
#include "x_session.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct Box {
    int x, y, width, height;
};

class XSurfaces : public qor_test::XServerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        host = client->createHostWindow(kWidth, kHeight);
        ASSERT_TRUE(qor_x11::connect());
        window = qor_x11::createWindow(host, 0, 0, kWidth, kHeight, qor_x11::WindowKind::kChild);
        ASSERT_NE(window, 0u);
        qor_x11::showWindow(window, true);
        surface = qor_x11::createSurface(kWidth, kHeight, GetParam());
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(qor_test::waitUntil([&] { return client->viewable(window); }, [] {}, 3000));
    }
    void TearDown() override {
        qor_x11::destroySurface(surface);
        if (window) qor_x11::destroyWindow(window);
        qor_x11::releaseIfUnused();
        XServerTest::TearDown();
    }

    // What the window shows, blue, green and red of each pixel.
    std::vector<uint8_t> shown() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(client->pixels(window, rgba, w, h));
        std::vector<uint8_t> out;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            out.insert(out.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return out;
    }

    Window host = 0;
    qor_x11::WindowId window = 0;
    qor_x11::Surface* surface = nullptr;
};

TEST_P(XSurfaces, EachFrameReachesTheWindowAndKeepsWhatItDoesNotDrawAgain) {
    // Frames of every kind of overlap with the one before: the whole window, a corner, a
    // part apart from it, one over both, an empty frame, one inside the last, off the edge.
    const Box frames[] = {{0, 0, kWidth, kHeight}, {0, 0, 20, 10},   {40, 30, 24, 18},
                          {10, 5, 40, 30},         {0, 0, 0, 0},     {30, 20, 10, 10},
                          {20, 10, 30, 20},        {50, 40, 30, 30}, {-5, -5, 20, 20},
                          {0, 0, kWidth, kHeight}, {12, 12, 2, 2}};
    std::vector<uint8_t> model(size_t(kWidth) * kHeight * 3, 0);
    std::vector<const uint8_t*> drawnInto;
    int frameNumber = 0;
    for (const Box& f : frames) {
        ++frameNumber;
        SCOPED_TRACE(testing::Message() << "frame " << frameNumber);
        uint8_t* pixels = qor_x11::beginFrame(surface, f.x, f.y, f.width, f.height);
        ASSERT_NE(pixels, nullptr);
        drawnInto.push_back(pixels);
        const int stride = qor_x11::surfaceStride(surface);
        const int left = std::max(f.x, 0), top = std::max(f.y, 0);
        const int right = std::min(f.x + f.width, kWidth), bottom = std::min(f.y + f.height, kHeight);
        // Outside what the frame draws, the buffer holds what the window shows.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (x >= left && x < right && y >= top && y < bottom) continue;
                const uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
                const uint8_t* m = &model[(size_t(y) * kWidth + size_t(x)) * 3];
                ASSERT_TRUE(std::memcmp(p, m, 3) == 0) << "at " << x << "," << y;
            }
        const uint8_t colour[3] = {uint8_t(20 * frameNumber), uint8_t(255 - 13 * frameNumber),
                                   uint8_t(7 * frameNumber)};
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
                std::memcpy(p, colour, 3);
                p[3] = 0xFF;
                std::memcpy(&model[(size_t(y) * kWidth + size_t(x)) * 3], colour, 3);
            }
        qor_x11::present(window, surface, f.x, f.y, f.width, f.height);
        qor_x11::flush();
        ASSERT_EQ(shown(), model);
        EXPECT_EQ(qor_x11::surfacePixels(surface), pixels) << "the frame's pixels stay the surface's until the next";
    }
    // Two buffers take turns, but a frame with nothing to draw keeps the one it has; one
    // buffer is drawn into every time.
    const bool twoBuffers = GetParam() && qor_x11::stats().sharedMemory;
    for (size_t i = 1; i < drawnInto.size(); ++i) {
        const bool nothingDrawn = frames[i].width <= 0 || frames[i].height <= 0;
        EXPECT_EQ(drawnInto[i] != drawnInto[i - 1], twoBuffers && !nothingDrawn) << "frame " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, XSurfaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Two" : "One"; });

}  // namespace
