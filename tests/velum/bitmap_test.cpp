/*
 * Checks how CBitmap loads, decodes and draws PNG pictures from streams, files and the fake pack.
 * Small pictures are encoded on the spot and compared with bytes worked out by the premultiplying
 * rule or with a second decode of the same data. Pack pictures are followed through their lazy
 * decode: the header at load, the rows when a draw or read needs them. CountedBitmap counts the
 * decodes, while the PngStrip and PngRuns fixtures supply long pictures that decode in parts. The
 * fake pack is shared by the tests, so entries put in are erased again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_pack.h"
#include "png_fixtures.h"
#include "tests/support/test_support.h"
#include "velum/CBitmap.h"
#include "velum/CWin32Bitmap.h"
#include "velum/canvas/PngSegments.h"

using namespace Velum;
using velum_test::encodePng;
using velum_test::PngSpec;
using Bytes = std::vector<uint8_t>;

namespace {

// Passes reads on to a PNGResourceStream over bytes in memory. Picture::load keeps both the bytes
// and the stream alive for the whole load.
class MemoryStream : public IVelumPNGStream {
public:
    explicit MemoryStream(const Bytes& bytes) : stream_(bytes.data(), static_cast<int32_t>(bytes.size())) {}
    bool read(uint8_t* buffer, size_t count) override { return stream_.read(buffer, count); }

private:
    PNGResourceStream stream_;
};

// An image that decodes into nothing: loads go through loadFromStream only.
struct Picture {
    // Given up with forget() in the destructor, not with delete. The name is in no pack, so the
    // bitmap starts out empty.
    CBitmap* bitmap = new CBitmap("no such entry", false);
    ~Picture() { bitmap->forget(); }
    int32_t load(const Bytes& png) {
        MemoryStream stream(png);
        return bitmap->loadFromStream(&stream);
    }
    // Copies width * height * 4 bytes in one piece, which relies on rows without padding. Going
    // through getImage() also finishes a decode still pending, so this cannot be used to look at a
    // half-decoded picture.
    Bytes pixels() const {
        const CanvasImage& image = bitmap->getImage();
        if (!image.pixels) return {};
        return Bytes(image.pixels, image.pixels + image.width * image.height * 4);
    }
    // The full state after a failed load from a stream or file: not just the flag, but size and
    // pixels are reset too.
    void expectEmpty() const {
        EXPECT_FALSE(bitmap->isLoaded());
        EXPECT_EQ(bitmap->getWidth(), 0.0);
        EXPECT_EQ(bitmap->getHeight(), 0.0);
        EXPECT_EQ(bitmap->getImage().pixels, nullptr);
        EXPECT_EQ(bitmap->getImage().width, 0u);
    }
};

// Four pixels in red, green, blue, alpha: transparent, opaque white, half red, opaque grey.
const Bytes kRgba = {9, 8, 7, 0, 255, 255, 255, 255, 255, 0, 0, 128, 100, 150, 200, 255};
// The same after decoding: blue, green, red, alpha, premultiplied with >> 8.
const Bytes kRgbaDecoded = {0, 0, 0, 0, 254, 254, 254, 255, 0, 0, 127, 128, 199, 149, 99, 255};

// The base picture of many tests below; some change its depth or interlacing and still expect
// kRgbaDecoded.
PngSpec rgba2x2() {
    PngSpec spec;
    spec.width = spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    spec.pixels = kRgba;
    return spec;
}

}  // namespace

TEST(PngDecode, RgbaIsPremultipliedInBlueGreenRedAlphaOrder) {
    Picture p;
    ASSERT_EQ(p.load(encodePng(rgba2x2())), 1);
    EXPECT_TRUE(p.bitmap->isLoaded());
    EXPECT_EQ(p.bitmap->getWidth(), 2.0);
    EXPECT_EQ(p.bitmap->getHeight(), 2.0);
    EXPECT_EQ(p.bitmap->getImage().stride, 8);  // top row first in memory
    // A channel becomes value * alpha >> 8, so even opaque white drops by one: 255 * 255 >> 8 =
    // 254. Half red gives 255 * 128 >> 8 = 127, and the transparent pixel loses its colour
    // altogether.
    EXPECT_EQ(p.pixels(), kRgbaDecoded);
}

TEST(PngDecode, EveryLayoutDecodesLikeItsPlainEightBitTwin) {
    // RGB without alpha: opaque.
    PngSpec rgb;
    rgb.width = 2, rgb.height = 1, rgb.colorType = PNG_COLOR_TYPE_RGB;
    rgb.pixels = {255, 0, 0, 10, 20, 30};
    // Grey: three equal colour bytes.
    PngSpec grey;
    grey.width = 2, grey.height = 1, grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.pixels = {200, 0};
    PngSpec greyAlpha;
    greyAlpha.width = 1, greyAlpha.height = 1, greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.pixels = {200, 128};
    // Palette with transparency: the entries of kRgba.
    PngSpec palette;
    palette.width = palette.height = 2, palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.paletteRgb = {9, 8, 7, 255, 255, 255, 255, 0, 0, 100, 150, 200};
    // One alpha for each palette entry, in the same order, so that indices 0 to 3 give the four
    // pixels of kRgba.
    palette.transparency = {0, 255, 128, 255};
    palette.pixels = {0, 1, 2, 3};
    // Sixteen bits per channel: each byte doubled.
    PngSpec deep = rgba2x2();
    deep.bitDepth = 16;
    deep.pixels.clear();
    // A doubled byte such as 0x8080 comes back as 0x80 whether the decoder drops the low byte or
    // scales by 257, so the expected bytes do not depend on which it does.
    for (uint8_t b : kRgba) deep.pixels.insert(deep.pixels.end(), {b, b});
    PngSpec interlaced = rgba2x2();
    interlaced.interlaced = true;

    // The expected bytes follow the same scaling, blue first: opaque 10, 20, 30 becomes 9, 19, 29
    // and is stored as 29, 19, 9. Grey 200 at alpha 128 gives 200 * 128 >> 8 = 100 in each colour.
    const struct {
        const char* name;
        PngSpec spec;
        Bytes expected;
    } cases[] = {
        {"rgb", rgb, {0, 0, 254, 255, 29, 19, 9, 255}},
        {"grey", grey, {199, 199, 199, 255, 0, 0, 0, 255}},
        {"grey+alpha", greyAlpha, {100, 100, 100, 128}},
        {"palette+tRNS", palette, kRgbaDecoded},
        {"16-bit", deep, kRgbaDecoded},
        {"interlaced", interlaced, kRgbaDecoded},
    };
    for (const auto& c : cases) {
        Picture p;
        const Bytes png = encodePng(c.spec);
        // Stops here if the encoder failed, which would otherwise look like a decoding error.
        ASSERT_FALSE(png.empty()) << c.name;
        ASSERT_EQ(p.load(png), 1) << c.name;
        EXPECT_EQ(p.pixels(), c.expected) << c.name;
    }
}

TEST(PngDecode, InterlacedLargerImageMatchesItsPlainTwin) {
    PngSpec plain;
    // Neither side is a multiple of the eight pixels the interlacing pattern repeats over, so some
    // passes end in partial blocks. The alpha 40 + i runs from 40 to 182 and does not wrap.
    plain.width = 13, plain.height = 11, plain.colorType = PNG_COLOR_TYPE_RGBA;
    for (uint32_t i = 0; i < plain.width * plain.height; ++i)
        plain.pixels.insert(plain.pixels.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), uint8_t(40 + i)});
    PngSpec interlaced = plain;
    interlaced.interlaced = true;
    Picture a, b;
    ASSERT_EQ(a.load(encodePng(plain)), 1);
    ASSERT_EQ(b.load(encodePng(interlaced)), 1);
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(PngDecode, DamagedInputAnswersZeroAndLeavesTheBitmapEmpty) {
    PngSpec big;
    big.width = 64, big.height = 64, big.colorType = PNG_COLOR_TYPE_RGBA;
    // The product wraps at 32 bits and its top byte is kept, which gives bytes that hardly
    // compress. The file is therefore long enough for its middle to lie in the row data.
    for (uint32_t i = 0; i < 64 * 64 * 4; ++i) big.pixels.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
    const Bytes good = encodePng(big);
    ASSERT_GT(good.size(), 200u);
    // Twenty bytes are the 8-byte signature, the 8 bytes that open the IHDR chunk, and the width;
    // the height is already missing.
    const Bytes truncated(good.begin(), good.begin() + 20);  // inside the header
    const Bytes midRow(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    PngSpec wide;  // complete and valid, but wider than the 32768 pixels a side allowed
    wide.width = 32769, wide.height = 1, wide.colorType = PNG_COLOR_TYPE_GRAY;
    wide.pixels.assign(32769, 7);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"truncated", truncated},
        {"ends mid-row", midRow},
        {"huge header", velum_test::pngHeaderOnly(100000, 100000)},
        {"wider than 32768", encodePng(wide)},
        {"not a png", Bytes(100, 0x42)},
        {"empty", Bytes()},
    };
    for (const auto& c : cases) {
        Picture p;
        ASSERT_EQ(p.load(encodePng(rgba2x2())), 1);
        EXPECT_EQ(p.load(c.bytes), 0) << c.name;
        p.expectEmpty();  // the earlier picture is gone as well
    }
    Picture p;
    // Called on the bitmap directly, because Picture::load always supplies a stream.
    EXPECT_EQ(p.bitmap->loadFromStream(nullptr), 0);
    p.expectEmpty();
}

TEST(PngDecode, ShortReadsAreErrors) {
    const Bytes png = encodePng(rgba2x2());
    PNGResourceStream stream(png.data(), static_cast<int32_t>(png.size()));
    uint8_t buffer[16];
    // The fill value shows which bytes a read touched. The first read fills bytes 0 to 7; the
    // second asks for the full size when eight bytes fewer remain, so byte 8 must still hold the
    // fill.
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_TRUE(stream.read(buffer, 8));
    EXPECT_FALSE(stream.read(buffer, png.size()));  // more than remains: nothing copied
    EXPECT_EQ(buffer[8], 0x5A);

    // A file that ends early fails the same way.
    const qor_test::TempHome folder;
    // Forty bytes hold the signature (8) and the complete IHDR chunk (25), so the header can be
    // read and the failure comes in the chunk after it.
    const std::filesystem::path path = folder.writeFile("short.png", std::string(png.begin(), png.begin() + 40));
    Picture p;
    EXPECT_EQ(p.bitmap->loadFromFile(path.c_str()), 0);
    p.expectEmpty();
}

TEST(PngLoad, FromFileFromPackAndMissingSources) {
    const Bytes png = encodePng(rgba2x2());
    const qor_test::TempHome folder;
    const std::filesystem::path path = folder.writeFile("rgba.png", std::string(png.begin(), png.end()));

    // With true the name is a file path; with false, as further down, it is an entry of the pack.
    CBitmap* fromFile = new CBitmap(path.c_str(), true);
    EXPECT_TRUE(fromFile->isLoaded());
    EXPECT_EQ(fromFile->getWidth(), 2.0);
    // A failed load does not keep the old picture: the bitmap that was loaded a moment ago is now
    // not loaded.
    EXPECT_EQ(fromFile->loadFromFile("/nonexistent/velum.png"), 0);
    EXPECT_FALSE(fromFile->isLoaded());
    fromFile->forget();

    velum_test::fakePack().entries["Knob.png"] = png;
    CBitmap* fromPack = new CBitmap("Knob.png", false);
    EXPECT_TRUE(fromPack->isLoaded());
    EXPECT_EQ(fromPack->getHeight(), 2.0);
    EXPECT_EQ(velum_test::fakePack().handedOut, 0);  // the stream gave the entry back
    fromPack->loadFromResourcePack("Missing.png");
    EXPECT_FALSE(fromPack->isLoaded());
    fromPack->forget();
    velum_test::fakePack().entries.erase("Knob.png");

    VelumResourceID id;
    // With byName 0 the resource is named by its number, and the load answers 0.
    id.byName = 0;
    id.id = 101;
    Picture p;
    EXPECT_EQ(p.bitmap->loadFromWin32Resource(id), 0);
}

// A pack picture whose decodes are counted.
class CountedBitmap : public CBitmap {
public:
    // Loads from its own body and not through CBitmap's constructor: while the base is being
    // constructed, a virtual call would not reach the decode() below and would go uncounted.
    explicit CountedBitmap(const char* entry) { loadFromResourcePack(entry); }
    void decode(png_structp png, png_infop info) override {
        ++decodes;
        CBitmap::decode(png, info);
    }
    // Atomic because the decode may run on whichever thread draws or reads first.
    std::atomic<int> decodes{0};
};

TEST(PngLoad, PackPicturesDecodeAtTheirFirstDrawOrRead) {
    const Bytes png = encodePng(rgba2x2());
    velum_test::fakePack().entries["Lazy.png"] = png;
    // The last 20 bytes are the 12-byte IEND chunk and 8 bytes of the chunk before it. The header
    // stays whole, so the damage cannot show before the body is decoded.
    velum_test::fakePack().entries["Cut.png"] = Bytes(png.begin(), png.begin() + static_cast<long>(png.size() - 20));
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);

    // Size and loaded state come from the header; the entry is handed back at once.
    auto* lazy = new CountedBitmap("Lazy.png");
    EXPECT_TRUE(lazy->isLoaded());
    EXPECT_EQ(lazy->getWidth(), 2.0);
    EXPECT_EQ(lazy->getHeight(), 2.0);
    // Asking for the size and the loaded state must not set off the decode.
    EXPECT_EQ(lazy->decodes, 0);
    EXPECT_EQ(velum_test::fakePack().handedOut, 0);
    velum_test::fakePack().entries.erase("Lazy.png");  // what it holds is its own
    lazy->draw(ctx, CRect(0, 0, 2, 2), CPoint(0, 0));
    EXPECT_EQ(lazy->decodes, 1);
    EXPECT_EQ(ctx->getPixel(1, 0).red, 254);  // the opaque white pixel
    const CanvasImage& image = lazy->getImage();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 16), kRgbaDecoded);
    EXPECT_EQ(lazy->decodes, 1) << "decoded once";
    lazy->forget();

    // First reads on several threads at once decode it once.
    velum_test::fakePack().entries["Lazy.png"] = png;
    auto* shared = new CountedBitmap("Lazy.png");
    std::vector<std::thread> readers;
    // The threads only count their successes; the expectations are checked on the test's own
    // thread after the join.
    std::atomic<int> seen{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // getImage() is the call that needs pixels, so the four threads compete for the first
            // decode here.
            if (shared->getWidth() == 2.0 && shared->getImage().pixels && shared->isLoaded()) ++seen;
        });
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(shared->decodes, 1);
    shared->forget();

    // A body that does not decode leaves the picture empty and not loaded when first drawn.
    auto* cut = new CountedBitmap("Cut.png");
    // True on the strength of the header alone; the draw below finds the damage and turns it to
    // false.
    EXPECT_TRUE(cut->isLoaded());
    cut->draw(ctx, CRect(10, 10, 12, 12), CPoint(0, 0));
    EXPECT_FALSE(cut->isLoaded());
    EXPECT_EQ(cut->getImage().pixels, nullptr);
    // This point would show the opaque white pixel (1, 0) of the picture, so alpha 0 means nothing
    // was drawn.
    EXPECT_EQ(ctx->getPixel(11, 10).alpha, 0);
    cut->forget();

    // A load from a stream before the first draw replaces the pending bytes.
    Picture p;
    // The pending bytes are the cut ones. Had the later read decoded those, the picture would come
    // out empty instead of equal to kRgbaDecoded.
    p.bitmap->loadFromResourcePack("Cut.png");
    ASSERT_EQ(p.load(png), 1);
    EXPECT_EQ(p.pixels(), kRgbaDecoded);

    velum_test::fakePack().entries.erase("Lazy.png");
    velum_test::fakePack().entries.erase("Cut.png");
    ctx->forget();
}

// Draws part of a picture whose colours tell where each pixel came from, so a shift by a single
// pixel in either direction fails the comparison.
TEST(PngDraw, DrawBlendsTheSourceRectAtTheContextOffset) {
    // Each source pixel encodes its position: red = 6x, green = 10y, opaque.
    PngSpec spec;
    // The largest values are 6 * 39 = 234 and 10 * 19 = 190, so each position code fits in a byte
    // without wrapping.
    spec.width = 40, spec.height = 20, spec.colorType = PNG_COLOR_TYPE_RGB;
    for (uint32_t y = 0; y < spec.height; ++y)
        for (uint32_t x = 0; x < spec.width; ++x)
            spec.pixels.insert(spec.pixels.end(), {uint8_t(6 * x), uint8_t(10 * y), 255});
    Picture p;
    ASSERT_EQ(p.load(encodePng(spec)), 1);

    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    // The offset moves the target (10, 10, 30, 20) to columns 13 to 32 and rows 14 to 23. getPixel
    // takes the moved coordinates, which is why the checks start at (13, 14).
    ctx->offset = CPoint(3, 4);
    const CRect clipBefore = ctx->getAbsoluteClipRect();
    p.bitmap->draw(ctx, CRect(10, 10, 30, 20), CPoint(5, 0));
    // Drawing may narrow the clip for its own use but has to put it back.
    EXPECT_EQ(ctx->getAbsoluteClipRect(), clipBefore);
    // The position code after premultiplying with alpha 255: source column 5 gives 30 * 255 >> 8 =
    // 29.
    auto sourceRedAt = [](uint32_t x) { return (6 * x * 255) >> 8; };
    auto sourceGreenAt = [](uint32_t y) { return (10 * y * 255) >> 8; };
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 20; ++i) {
            const CColor c = ctx->getPixel(13 + i, 14 + j);
            ASSERT_EQ(c.red, sourceRedAt(5 + i)) << i << "," << j;
            ASSERT_EQ(c.green, sourceGreenAt(j)) << i << "," << j;
            ASSERT_EQ(c.alpha, 255);
        }
    }
    // One pixel beyond the left, right, bottom and top edges in turn; all four must be untouched.
    EXPECT_EQ(ctx->getPixel(12, 14).alpha, 0);
    EXPECT_EQ(ctx->getPixel(33, 14).alpha, 0);
    EXPECT_EQ(ctx->getPixel(13, 24).alpha, 0);
    EXPECT_EQ(ctx->getPixel(13, 13).alpha, 0);
    ctx->forget();
}

TEST(PngLoad, ValidFuzzSeedsDecodeToTheirHeaderSize) {
    const std::string corpus = std::string(QOR_SOURCE_DIR) + "/tests/fuzz/corpus/png_bitmap/";
    const struct {
        const char* file;
        double width, height;
    } seeds[] = {{"rgba_4x4.png", 4, 4},     {"rgb_3x2.png", 3, 2},        {"grey_2x2.png", 2, 2},
                 {"grey1bit_8x1.png", 8, 1}, {"grey_alpha_1x1.png", 1, 1}, {"palette_trns.png", 2, 2},
                 {"rgba16_2x1.png", 2, 1},   {"interlaced_1x1.png", 1, 1}};
    for (const auto& s : seeds) {
        Picture p;
        ASSERT_EQ(p.bitmap->loadFromFile((corpus + s.file).c_str()), 1) << s.file;
        EXPECT_EQ(p.bitmap->getWidth(), s.width) << s.file;
        EXPECT_EQ(p.bitmap->getHeight(), s.height) << s.file;
        if (std::string(s.file) == "grey1bit_8x1.png") {  // one-bit grey 10110010 widened to bytes
            Bytes blue;
            // Blue is the first of each pixel's four bytes. A set bit widens to 255 and
            // premultiplies to 254; a clear bit stays 0.
            for (size_t i = 0; i < 8; ++i) blue.push_back(p.pixels()[i * 4]);
            EXPECT_EQ(blue, (Bytes{254, 0, 254, 254, 0, 0, 254, 0}));
        }
    }
}

TEST(PngDraw, AlphaBlendStretchAndEmptyPictures) {
    PngSpec spec;
    spec.width = 4, spec.height = 4, spec.colorType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 16; ++i) spec.pixels.insert(spec.pixels.end(), {0, 0, 255});
    Picture p;
    ASSERT_EQ(p.load(encodePng(spec)), 1);
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);

    // Onto an empty context, blue 254 at half strength gives about 127 and alpha about 128. The
    // tolerance of 2 leaves room for rounding in the blend.
    p.bitmap->drawAlphaBlend(ctx, CRect(10, 10, 14, 14), CPoint(0, 0), 128);
    const CColor half = ctx->getPixel(11, 11);
    EXPECT_NEAR(half.blue, 127, 2);
    EXPECT_NEAR(half.alpha, 128, 2);

    // Each source pixel covers two by two target pixels. The points checked are one near each of
    // two opposite corners inside the area and one just right of it.
    p.bitmap->drawStretched(ctx, CRect(0, 0, 4, 4), CRect(100, 100, 108, 108));
    EXPECT_EQ(ctx->getPixel(101, 101).blue, 254);
    EXPECT_EQ(ctx->getPixel(106, 106).blue, 254);
    EXPECT_EQ(ctx->getPixel(109, 104).alpha, 0);

    // An empty picture draws nothing, and its own context draws into nothing.
    Picture empty;
    // The three ways of drawing must all cope with a picture that has no pixels.
    empty.bitmap->draw(ctx, CRect(200, 200, 220, 220), CPoint(0, 0));
    empty.bitmap->drawAlphaBlend(ctx, CRect(200, 200, 220, 220), CPoint(0, 0), 255);
    empty.bitmap->drawStretched(ctx, CRect(0, 0, 4, 4), CRect(200, 200, 220, 220));
    EXPECT_EQ(ctx->getPixel(205, 205).alpha, 0);
    empty.bitmap->getDrawContext()->drawRect(CRect(0, 0, 10, 10), kDrawFilled);

    // A picture's own context draws into its pixels, top row first.
    CDrawContext* own = p.bitmap->getDrawContext();
    own->setFillColor(kColorRed);
    own->drawRect(CRect(0, 0, 4, 1), kDrawFilled);
    // Index 2 is the red byte of the first pixel. A row is 4 * 4 = 16 bytes, so index 18 is the
    // red byte of the first pixel in the second row.
    EXPECT_GT(p.pixels()[2], 200);        // first memory row is the top row
    EXPECT_EQ(p.pixels()[4 * 4 + 2], 0);  // second row still blue only
    ctx->forget();
}

TEST(PngDecode, EveryWidthScalesEachColourByItsAlphaInBlueGreenRedOrder) {
    // Widths around the four pixels converted at a time, every alpha from 0 to 255.
    for (uint32_t width = 1; width <= 9; ++width) {
        // Three rows, so that an error at the end of one row would also show in the next.
        PngSpec spec;
        spec.width = width, spec.height = 3, spec.colorType = PNG_COLOR_TYPE_RGBA;
        for (uint32_t i = 0; i < width * spec.height * 4; ++i)
            spec.pixels.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
        // Forces the two extremes whatever the generated bytes are: alpha 0 in the first pixel and
        // 255 in the second. The smallest picture has 12 bytes, so index 7 exists at each width.
        spec.pixels[3] = 0;
        spec.pixels[7 % spec.pixels.size()] = 255;
        Bytes expected;
        for (size_t p = 0; p < spec.pixels.size(); p += 4) {
            const unsigned a = spec.pixels[p + 3];
            // Worked out one channel at a time, in the order 2, 1, 0, as a plain reference for the
            // decoder's result.
            for (int c : {2, 1, 0}) expected.push_back(static_cast<uint8_t>((spec.pixels[p + c] * a) >> 8));
            expected.push_back(static_cast<uint8_t>(a));
        }
        Picture picture;
        ASSERT_EQ(picture.load(encodePng(spec)), 1) << width;
        EXPECT_EQ(picture.pixels(), expected) << width;
    }
}

namespace {

// A film strip of ten frames of 64 x 16 noisy pixels (so its body's bytes follow
// its rows), as a pack entry and decoded whole from a stream.
constexpr int32_t kStripWidth = 64, kFrameHeight = 16, kFrames = 10;

// Makes 64 * 160 * 4 = 40960 generated bytes from a fixed seed, so the strip is the same in each
// run. Because noise hardly compresses, cutting the file at some share of its length cuts the rows
// at roughly the same share.
Bytes stripPng() {
    PngSpec spec;
    spec.width = kStripWidth, spec.height = kFrameHeight * kFrames, spec.colorType = PNG_COLOR_TYPE_RGBA;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < spec.width * spec.height * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        spec.pixels.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return encodePng(spec);
}

// The pixels of the frame-sized area at the context's origin, top row first.
Bytes drawnFrame(CDrawContext* context) {
    Bytes out;
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        for (int32_t x = 0; x < kStripWidth; ++x) {
            const CColor c = context->getPixel(x, y);
            // Red comes first here, unlike in a picture's own memory, so these bytes may only be
            // compared with another result of drawnFrame.
            out.insert(out.end(), {c.red, c.green, c.blue, c.alpha});
        }
    }
    return out;
}

// Puts the strip into the pack and also decodes it whole from a stream as the reference. A test
// makes its own lazy bitmap from the pack entry and compares its frames and rows with that
// reference.
struct PngStrip : ::testing::Test {
    PngStrip() {
        velum_test::fakePack().entries["Strip.png"] = png;
        // An EXPECT because the ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(whole.load(png), 1);
        wholePixels = whole.pixels();
    }
    ~PngStrip() override { velum_test::fakePack().entries.erase("Strip.png"); }

    // Frame `frame` drawn by the whole picture into a fresh context.
    Bytes expectedFrame(int32_t frame, bool alphaBlend = false) {
        // Draws the reference with the same routine as the strip under test, so rounding in the
        // blend affects both alike and the results can be compared exactly.
        CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
        drawFrame(whole.bitmap, context, frame, alphaBlend);
        Bytes out = drawnFrame(context);
        context->forget();
        return out;
    }
    // Draws onto a cleared context.
    static void drawFrame(CBitmap* bitmap, CDrawContext* context, int32_t frame, bool alphaBlend = false) {
        // The noise has translucent pixels, so without clearing the frame drawn before would shine
        // through.
        context->clearToColor(CColor(0, 0, 0, 0));
        const CRect area(0, 0, kStripWidth, kFrameHeight);
        // Frames are stacked downwards: frame 2 starts at row 32 and ends before row 48.
        const CPoint offset(0, frame * kFrameHeight);
        if (alphaBlend)
            bitmap->drawAlphaBlend(context, area, offset, 200);
        else
            bitmap->draw(context, area, offset);
    }
    // Each thread draws its frames in turn on its own context, the two started
    // together; what each drew last.
    static std::array<Bytes, 2> drawOnTwoThreads(CBitmap* strip, const std::array<std::vector<int32_t>, 2>& frames) {
        // Each thread has a context of its own, so the strip is the only drawing object they
        // share. Both contexts are released only after the join.
        CDrawContext* contexts[2] = {new CDrawContext(nullptr, nullptr, nullptr),
                                     new CDrawContext(nullptr, nullptr, nullptr)};
        std::atomic<int> ready{0};
        std::array<Bytes, 2> drawn;
        std::vector<std::thread> threads;
        for (size_t t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // Both threads spin until the other has arrived, which makes it likely that their
                // first draws overlap.
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                for (int32_t frame : frames[t]) drawFrame(strip, contexts[t], frame);
                // Each thread writes only its own slot, and the slots are read after the join, so
                // no lock is needed.
                drawn[t] = drawnFrame(contexts[t]);
            });
        for (std::thread& thread : threads) thread.join();
        for (CDrawContext* context : contexts) context->forget();
        return drawn;
    }
    // Declared with its initializer so that it is ready before the constructor's body registers
    // and decodes it.
    const Bytes png = stripPng();
    Picture whole;
    Bytes wholePixels;
};

using PngStripThreads = PngStrip;

}  // namespace

TEST_F(PngStrip, AFrameDrawnDecodesDownToItsBottomAndALaterOneGoesOnFromThere) {
    auto* strip = new CountedBitmap("Strip.png");
    // The load has read the header only; no row is decoded yet.
    EXPECT_EQ(strip->getDecodedRows(), 0);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);

    drawFrame(strip, context, 2);
    // Frame 2 ends at row 48. The rows above it are decoded as well, because a plain PNG can only
    // be read from the top.
    EXPECT_EQ(strip->getDecodedRows(), 3 * kFrameHeight);
    EXPECT_EQ(drawnFrame(context), expectedFrame(2));
    drawFrame(strip, context, 1);  // above what is decoded: nothing more
    EXPECT_EQ(strip->getDecodedRows(), 3 * kFrameHeight);
    EXPECT_EQ(drawnFrame(context), expectedFrame(1));

    drawFrame(strip, context, 6, true);
    EXPECT_GE(strip->getDecodedRows(), 7 * kFrameHeight);
    EXPECT_LE(strip->getDecodedRows(), 7 * kFrameHeight + 1);  // the draw's snapped source bottom
    EXPECT_EQ(drawnFrame(context), expectedFrame(6, true));

    // The decode went on from where it stopped, and a whole read finishes it.
    EXPECT_EQ(strip->decodes, 1);
    const CanvasImage& image = strip->getImage();
    EXPECT_EQ(strip->getDecodedRows(), kFrames * kFrameHeight);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + image.height * image.width * 4), wholePixels);
    EXPECT_EQ(strip->decodes, 1);
    EXPECT_TRUE(strip->isLoaded());
    context->forget();
    strip->forget();
}

TEST_F(PngStrip, EveryReadOfTheWholePictureFinishesTheDecodeFirst) {
    CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
    // The reads that could change pixels keep clear of the start: desaturateRect touches one pixel
    // at (60, 150) and grabFromContext gets an empty area. The first four pixels can therefore be
    // compared afterwards.
    const struct {
        const char* name;
        std::function<void(CBitmap*)> read;
    } reads[] = {
        {"getImage", [](CBitmap* b) { b->getImage(); }},
        {"getCanvas", [](CBitmap* b) { b->getCanvas(); }},
        {"getDrawContext", [](CBitmap* b) { b->getDrawContext(); }},
        {"desaturateRect", [](CBitmap* b) { b->desaturateRect(CRect(60, 150, 61, 151), 1.0f); }},
        {"grabFromContext", [&](CBitmap* b) { b->grabFromContext(context, CRect(0, 0, 0, 0), CPoint(0, 0)); }},
        {"drawStretched", [&](CBitmap* b) { b->drawStretched(context, CRect(0, 0, 4, 4), CRect(300, 300, 302, 302)); }},
        {"draw below the strip",
         [&](CBitmap* b) { b->draw(context, CRect(0, 0, 4, 4), CPoint(0, kFrames * kFrameHeight)); }},
    };
    for (const auto& r : reads) {
        auto* strip = new CountedBitmap("Strip.png");
        // Leaves the decode under way, with 16 of 160 rows done, so that the read has something to
        // finish.
        drawFrame(strip, context, 0);
        EXPECT_EQ(strip->getDecodedRows(), kFrameHeight) << r.name;
        r.read(strip);
        EXPECT_EQ(strip->getDecodedRows(), kFrames * kFrameHeight) << r.name;
        // Not decoded anew: the whole picture came out of the one decode.
        EXPECT_EQ(strip->decodes, 1) << r.name;
        const CanvasImage& image = strip->getImage();
        ASSERT_NE(image.pixels, nullptr) << r.name;
        EXPECT_EQ(Bytes(image.pixels, image.pixels + 16), Bytes(wholePixels.begin(), wholePixels.begin() + 16))
            << r.name;
        strip->forget();
    }
    context->forget();
}

TEST_F(PngStrip, ADamagedBodyEmptiesThePictureOnlyWhenTheDecodeReachesIt) {
    // Sixty percent of the file covers the first frame's tenth of the rows comfortably but cannot
    // reach the last frame. The fixture's entry is replaced before the bitmap loads it.
    velum_test::fakePack().entries["Strip.png"] =
        Bytes(png.begin(), png.begin() + static_cast<long>(png.size() * 6 / 10));
    auto* strip = new CountedBitmap("Strip.png");
    CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
    drawFrame(strip, context, 0);
    EXPECT_TRUE(strip->isLoaded());
    EXPECT_EQ(drawnFrame(context), expectedFrame(0));

    // Needs all 160 rows and so runs into the missing end.
    drawFrame(strip, context, kFrames - 1);
    EXPECT_FALSE(strip->isLoaded());
    EXPECT_EQ(strip->getDecodedRows(), 0);
    EXPECT_EQ(strip->getImage().pixels, nullptr);
    EXPECT_EQ(strip->getWidth(), double(kStripWidth));  // the header's size stays
    drawFrame(strip, context, 0);                       // draws nothing any more, and decodes nothing again
    EXPECT_EQ(context->getPixel(1, 1).alpha, 0);
    // The failure is remembered: neither getImage() nor the last draw started a second decode.
    EXPECT_EQ(strip->decodes, 1);
    context->forget();
    strip->forget();
}

// Two editors' knobs on two threads drawing different frames of one shared strip at once.
TEST_F(PngStripThreads, TwoThreadsDrawDifferentFramesOfOneStripAtOnce) {
    const int32_t frames[2] = {1, kFrames - 2};
    // Drawn before any thread starts, from the reference picture, so the threads touch only the
    // strip under test.
    const Bytes expected[2] = {expectedFrame(frames[0]), expectedFrame(frames[1])};
    for (int round = 0; round < 20; ++round) {
        // A new strip each round, since only one that is not yet decoded lets the threads meet in
        // the decode.
        auto* strip = new CountedBitmap("Strip.png");
        const std::array<Bytes, 2> drawn = drawOnTwoThreads(strip, {{{frames[0]}, {frames[1]}}});
        EXPECT_EQ(drawn[0], expected[0]) << round;
        EXPECT_EQ(drawn[1], expected[1]) << round;
        EXPECT_EQ(strip->decodes, 1) << round;
        // Whichever thread comes first, the lower frame decides: frame 8 ends at row 9 * 16 = 144.
        EXPECT_EQ(strip->getDecodedRows(), (frames[1] + 1) * kFrameHeight) << round;
        const CanvasImage& image = strip->getImage();
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.height * image.width * 4), wholePixels) << round;
        strip->forget();
    }
}

namespace {

// The strip stored in runs of two frames, as the artwork maker stores strips.
constexpr int32_t kRunFrames = 2;

// Encodes generated BGRA bytes with 256 bytes to a row and 32 rows to a run, so the 160 rows make
// five runs of two frames each.
Bytes stripInRuns() {
    Bytes bgra;
    uint32_t seed = 4242;
    for (int32_t i = 0; i < kStripWidth * kFrameHeight * kFrames * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bgra.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return velum_canvas::encodeSegmentedPng(bgra.data(), kStripWidth, kFrameHeight * kFrames, size_t(kStripWidth) * 4,
                                            kRunFrames * kFrameHeight);
}

// Adds the segmented strip to what PngStrip sets up. The base is constructed first, so both
// entries are in the pack during these tests.
struct PngRuns : PngStrip {
    PngRuns() {
        velum_test::fakePack().entries["Runs.png"] = runs;
        // The same bytes decoded whole by libpng, which reads past the list.
        EXPECT_EQ(runsWhole.load(runs), 1);
        runsPixels = runsWhole.pixels();
    }
    ~PngRuns() override { velum_test::fakePack().entries.erase("Runs.png"); }
    // The counterpart of expectedFrame for this strip; the two hold different noise, so their
    // frames must not be mixed up.
    Bytes expectedRunsFrame(int32_t frame) {
        CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
        drawFrame(runsWhole.bitmap, context, frame);
        Bytes out = drawnFrame(context);
        context->forget();
        return out;
    }
    const Bytes runs = stripInRuns();
    Picture runsWhole;
    Bytes runsPixels;
};

// The rows of one run, 32: frames 0 and 1 are in the first run, frames 8 and 9 in the last.
constexpr int32_t kRunRows = kRunFrames * kFrameHeight;

using PngRunsThreads = PngRuns;

}  // namespace

TEST_F(PngRuns, AFrameDrawnDecodesOnlyItsRunAndTheWholePictureComesOutAsLibpngReadsIt) {
    auto* strip = new CountedBitmap("Runs.png");
    CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
    // Here the row count adds up the runs decoded, wherever they lie. Frame 7 brings in rows 96 to
    // 127, which frame 6 shares, so the count stays at 32. Frame 0 adds the first run for 64,
    // frame 9 the last for 96, and frame 8 finds that one ready.
    const struct {
        int32_t frame;
        int32_t decodedRows;
    } draws[] = {{7, kRunRows}, {6, kRunRows}, {0, 2 * kRunRows}, {9, 3 * kRunRows}, {8, 3 * kRunRows}};
    for (const auto& d : draws) {
        drawFrame(strip, context, d.frame);
        EXPECT_EQ(drawnFrame(context), expectedRunsFrame(d.frame)) << d.frame;
        EXPECT_EQ(strip->getDecodedRows(), d.decodedRows) << d.frame;
    }
    // Reading the whole picture fills in the two runs that no draw has touched.
    const CanvasImage& image = strip->getImage();
    EXPECT_EQ(strip->getDecodedRows(), kFrames * kFrameHeight);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + image.height * image.width * 4), runsPixels);
    EXPECT_TRUE(strip->isLoaded());
    EXPECT_EQ(strip->decodes, 0);  // libpng never ran
    context->forget();
    strip->forget();
}

TEST_F(PngRuns, ADamagedRunEmptiesThePictureOnlyWhenADrawReachesIt) {
    // A byte in the middle of the body: the runs near the top stay whole.
    Bytes damaged = runs;
    // XOR with a nonzero value is sure to change the byte. At three quarters of the file it lies
    // well past the first run, which the next draw needs intact.
    damaged[damaged.size() * 3 / 4] ^= 0x24;
    velum_test::fakePack().entries["Runs.png"] = damaged;
    auto* strip = new CountedBitmap("Runs.png");
    CDrawContext* context = new CDrawContext(nullptr, nullptr, nullptr);
    drawFrame(strip, context, 0);
    EXPECT_TRUE(strip->isLoaded());
    EXPECT_EQ(drawnFrame(context), expectedRunsFrame(0));

    // Drawing every frame meets the damage, or the whole picture's check does.
    for (int32_t frame = 0; frame < kFrames && strip->isLoaded(); ++frame) drawFrame(strip, context, frame);
    // Covers the case where the draws got through: the picture must be refused at the latest when
    // it is read whole.
    strip->getImage();
    EXPECT_FALSE(strip->isLoaded());
    EXPECT_EQ(strip->getDecodedRows(), 0);
    EXPECT_EQ(strip->getImage().pixels, nullptr);
    EXPECT_EQ(strip->getHeight(), double(kFrames * kFrameHeight));  // the header's size stays
    drawFrame(strip, context, 0);
    EXPECT_EQ(context->getPixel(1, 1).alpha, 0);
    context->forget();
    strip->forget();
}

TEST_F(PngRunsThreads, TwoThreadsDrawFramesOfDifferentRunsAtOnce) {
    // Frames 1 and 8 lie in the first and the last run, so the threads begin with different runs.
    const int32_t frames[2] = {1, kFrames - 2};
    const Bytes expected[2] = {expectedRunsFrame(frames[0]), expectedRunsFrame(frames[1])};
    for (int round = 0; round < 20; ++round) {
        auto* strip = new CountedBitmap("Runs.png");
        // Each thread visits both runs and ends on the frame it began with, because
        // drawOnTwoThreads hands back only the last one drawn. That is why drawn[0] is compared
        // with frame 1 and drawn[1] with frame 8.
        const std::array<Bytes, 2> drawn =
            drawOnTwoThreads(strip, {{{frames[0], frames[1], frames[0]}, {frames[1], frames[0], frames[1]}}});
        EXPECT_EQ(drawn[0], expected[0]) << round;
        EXPECT_EQ(drawn[1], expected[1]) << round;
        // Two runs of 32 rows make 64, even though both threads asked for both: a run decoded by
        // one is not counted again for the other.
        EXPECT_EQ(strip->getDecodedRows(), 2 * kRunRows) << round;
        const CanvasImage& image = strip->getImage();
        ASSERT_NE(image.pixels, nullptr);
        // By now getImage() has decoded the three runs in between, and they must fit together with
        // the two the threads decoded.
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.height * image.width * 4), runsPixels) << round;
        strip->forget();
    }
}
