/*
 * Checks a bitmap with four bytes per pixel: how its memory is made, released and refused, and how
 * it is painted on a device context. The painting tests load a 2 by 2 bitmap with known bytes and
 * compare both the recorded GDI calls and the resulting pixels. Rows lie bottom up in memory, so
 * the second stored row is expected at the top of the screen.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <windows.h>

#include "velum/CWin32Bitmap.h"

using namespace Velum;

TEST(Win32Bitmap, CreateZeroByZeroGivesOneClearPixelAndABottomUpHeader) {
    CWin32Bitmap bitmap;
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    // Zero sizes are raised to 1, so there is always a pixel to point to: 1 * 4 = 4 bytes per row
    // and in all.
    ASSERT_EQ(bitmap.create(0, 0), 1);
    EXPECT_EQ(bitmap.getWidth(), 1);
    EXPECT_EQ(bitmap.getHeight(), 1);
    EXPECT_EQ(bitmap.getRowBytes(), 4);
    EXPECT_EQ(bitmap.getByteSize(), 4);
    const uint8_t* p = bitmap.getPixels();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);

    const BITMAPINFOHEADER* h = bitmap.getHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h) + 40, p);  // header and pixels share one block
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 1);
    // In a Windows bitmap header a positive height means that the rows are stored bottom up.
    EXPECT_EQ(h->biHeight, 1);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 32);
    EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h->biSizeImage, 4u);
}

TEST(Win32Bitmap, ReleaseKeepsSizesAndCreateReplacesPixels) {
    CWin32Bitmap bitmap;
    ASSERT_EQ(bitmap.create(3, 2), 1);
    // Fills all 3 * 2 * 4 = 24 bytes, so the zeros found after the next create come from that
    // call.
    std::memset(bitmap.getPixels(), 0xAB, 24);
    EXPECT_EQ(bitmap.releasePixels(), 0);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 3);
    EXPECT_EQ(bitmap.getHeight(), 2);
    ASSERT_EQ(bitmap.create(2, 2), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bitmap.getPixels()[i], 0);
}

TEST(Win32Bitmap, SizesBeyondAnInt32ByteCountAreRefused) {
    CWin32Bitmap bitmap;
    ASSERT_EQ(bitmap.create(4, 4), 1);
    // 100000 * 4 * 100000 is far beyond an int32. The failed call also drops the earlier 4 by 4
    // pixels and resets the sizes.
    EXPECT_EQ(bitmap.create(100000, 100000), 0);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_EQ(bitmap.getByteSize(), 0);
    EXPECT_EQ(bitmap.create(0x40000000u, 1), 0);  // row bytes alone overflow
    // 65536 * 4 * 8192 is one more than the largest int32, so this is the first total that must be
    // refused.
    EXPECT_EQ(bitmap.create(65536, 8192), 0);     // exactly 2^31 bytes
}

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record of calls is shared between tests, so it starts empty for each one.
        qor_platform::clearGdiCalls();
        ASSERT_EQ(bitmap.create(2, 2), 1);
        // Bottom-up rows: memory row 0 is the bottom row on screen.
        const uint8_t bottom[8] = {1, 2, 3, 255, 4, 5, 6, 255};
        const uint8_t top[8] = {7, 8, 9, 255, 10, 11, 12, 255};
        std::memcpy(bitmap.getPixels(), bottom, 8);
        std::memcpy(bitmap.getPixels() + 8, top, 8);
        dc = qor_platform::createMemoryDC(8, 4);
    }
    void TearDown() override { qor_platform::deleteMemoryDC(dc); }
    const uint8_t* pixel(int x, int y) {
        int w = 0;
        // Here y counts from the top of the screen, unlike the rows of the bitmap.
        return qor_platform::memoryDCPixels(dc, &w, nullptr) + (y * w + x) * 4;
    }
    CWin32Bitmap bitmap;
    HDC dc = nullptr;
};

TEST_F(BlitTest, EqualSizesCopyDirectlyTopRowFirst) {
    const CRect dest(1, 1, 3, 3), source(0, 0, 2, 2);
    bitmap.blit(dc, &dest, &source);
    const auto calls = qor_platform::gdiCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SetDIBitsToDevice");
    EXPECT_EQ(calls[0].args, (std::vector<long long>{1, 1, 2, 2, 0, 0, 0, 2, DIB_RGB_COLORS}));
    EXPECT_EQ(pixel(1, 1)[0], 7);  // the top row on screen is the last row in memory
    // Column 2 is source column 1, and row 2 shows the bottom row, whose second pixel starts with
    // 4.
    EXPECT_EQ(pixel(2, 2)[0], 4);
    EXPECT_EQ(pixel(0, 0)[3], 0);  // outside the destination: untouched
}

TEST_F(BlitTest, WiderDestinationStretchesWithHalftone) {
    const CRect dest(0, 0, 4, 2);
    // A null source stands for the whole bitmap, seen below as 0, 0, 2, 2.
    bitmap.blit(dc, &dest, nullptr);
    const auto calls = qor_platform::gdiCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The stretch mode is a setting of the device context, so it has to come before the stretching
    // call.
    EXPECT_EQ(calls[0].name, "SetStretchBltMode");
    EXPECT_EQ(calls[0].args, (std::vector<long long>{HALFTONE}));
    EXPECT_EQ(calls[1].name, "StretchDIBits");
    EXPECT_EQ(calls[1].args, (std::vector<long long>{0, 0, 4, 2, 0, 0, 2, 2, DIB_RGB_COLORS, SRCCOPY}));
    EXPECT_EQ(pixel(0, 0)[0], 7);
    EXPECT_EQ(pixel(3, 1)[0], 4);
    EXPECT_GT(pixel(1, 0)[0], 7);  // smoothed between 7 and 10
    EXPECT_LT(pixel(1, 0)[0], 10);
}

TEST_F(BlitTest, WithoutPixelsNothingIsCalled) {
    bitmap.releasePixels();
    // The bitmap keeps its sizes after the release, so it is the lack of pixels that stops the
    // blit before any GDI call.
    bitmap.blit(dc, nullptr, nullptr);
    EXPECT_TRUE(qor_platform::gdiCalls().empty());
}
