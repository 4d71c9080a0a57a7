// Text of the canvas: font selection, widths, placement and the glyph kinds.
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/velum/canvas/canvas_fixture.h"

using canvas_test::Bgra;
using canvas_test::CanvasTest;

namespace {

const std::vector<uint8_t>& regularFont() {
    static const std::vector<uint8_t> bytes = canvas_test::readFont("LiberationSans-Regular.ttf");
    return bytes;
}

// Advance of one character straight from FreeType, in pixels, at a pixel height.
double freetypeAdvance(unsigned code, double height, FT_Int32 flags) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) return -1;
    const auto& font = regularFont();
    double advance = -1;
    if (FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(height * 64), 0, 0);
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), flags | FT_LOAD_NO_BITMAP) == 0)
            advance = face->glyph->advance.x / 64.0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return advance;
}

class CanvasText : public CanvasTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(regularFont().empty()) << "Liberation Sans is missing";
        bind(120, 80);
        fill(255, 255, 255, 255);
    }
    void font(double height, int type) {
        canvas_.setFont("arial.ttf", regularFont().data(), int(regularFont().size()), height, type, 0.0);
    }
    // Rows and columns holding ink (any pixel off white), as inclusive bounds.
    struct Ink {
        int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
    };
    Ink ink() const {
        Ink box;
        for (int y = 0; y < int(height_); ++y)
            for (int x = 0; x < int(width_); ++x)
                if (!(at(x, y) == (Bgra{255, 255, 255, 255}))) {
                    box.x1 = std::min(box.x1, x);
                    box.y1 = std::min(box.y1, y);
                    box.x2 = std::max(box.x2, x);
                    box.y2 = std::max(box.y2, y);
                }
        return box;
    }
};

TEST_F(CanvasText, WidthIsTheSumOfPlainAdvances) {
    for (int type : {1, 3}) {
        font(12, type);
        const double expected = freetypeAdvance('A', 12, FT_LOAD_DEFAULT) + freetypeAdvance('V', 12, FT_LOAD_DEFAULT);
        EXPECT_NEAR(canvas_.getTextWidth("AV"), expected, 1e-6 * expected) << type;
    }
    // Three samples at five times oversampling: the face is set 15 times wider.
    font(12, 2);
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, regularFont().data(), FT_Long(regularFont().size()), 0, &face), 0);
    FT_Set_Char_Size(face, FT_F26Dot6(12 * 15 * 64), FT_F26Dot6(12 * 64), 0, 0);
    double sum = 0;
    for (unsigned code : {unsigned('A'), unsigned('V')}) {
        ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_BITMAP), 0);
        sum += face->glyph->advance.x / 64.0 / 15.0;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    EXPECT_NEAR(canvas_.getTextWidth("AV"), sum, 1e-6 * sum);
    EXPECT_EQ(canvas_.getTextWidth(""), 0.0);
}

TEST_F(CanvasText, HeightFollowsTheWorldTransformButGetFontHeightDoesNot) {
    canvas_.setWorldTransform(2, 0, 0, 2, 0, 0);
    font(12, 1);
    EXPECT_NEAR(canvas_.getFontEngineHeight(), 24.0, 1e-5);
    EXPECT_EQ(canvas_.getFontEngineWidth(), 0.0);
    EXPECT_EQ(canvas_.getFontHeight(), 12.0);
    const double scaledWidth = canvas_.getTextWidth("Hello");

    font(12, 3);  // outlines are transformed later: height unscaled
    EXPECT_EQ(canvas_.getFontEngineHeight(), 12.0);

    bind(120, 80);  // identity again
    font(24, 1);
    EXPECT_NEAR(scaledWidth, canvas_.getTextWidth("Hello") / 2.0, 1e-6 * scaledWidth);

    font(10, 2);
    EXPECT_NEAR(canvas_.getFontEngineWidth(), 150.0, 1e-4);
}

TEST_F(CanvasText, VerticalAlignmentUsesTheCapitalHeight) {
    struct Case {
        int vertical;
        int expectTop, expectBottom;  // -1: not checked
    };
    font(40, 1);
    canvas_.setFillColor(0, 0, 0, 255);
    // Capital height in whole pixels, from the ink of a baseline-aligned "H".
    canvas_.setTextAlignment(0, 0);
    canvas_.drawText(10, 60, "H");
    const Ink base = ink();
    const int capital = base.y2 - base.y1 + 1;
    EXPECT_EQ(base.y2, 59);  // baseline on y
    ASSERT_GT(capital, 20);

    for (const Case c : {Case{1, 20, -1}, Case{2, -1, -1}}) {
        fill(255, 255, 255, 255);
        canvas_.setTextAlignment(0, c.vertical);
        canvas_.drawText(10, 20, "H");
        const Ink box = ink();
        if (c.vertical == 1) {
            EXPECT_EQ(box.y1, c.expectTop);
        } else {
            EXPECT_NEAR((box.y1 + box.y2 + 1) / 2.0, 20.0, 1.0);
        }
        EXPECT_EQ(box.y2 - box.y1 + 1, capital);
    }
}

TEST_F(CanvasText, HorizontalAlignment) {
    font(20, 1);
    canvas_.setFillColor(0, 0, 0, 255);
    const double w = canvas_.getTextWidth("IIII");
    struct Case {
        int horizontal;
        double start;
    };
    for (const Case c : {Case{0, 60}, Case{1, 60 - w}, Case{2, 60 - w / 2}, Case{5, 60}}) {
        fill(255, 255, 255, 255);
        canvas_.setTextAlignment(c.horizontal, 0);
        canvas_.drawText(60, 50, "IIII");
        const Ink box = ink();
        // "I" has side bearings of a few pixels at this size.
        EXPECT_GE(box.x1, int(c.start)) << c.horizontal;
        EXPECT_LE(box.x1, int(c.start) + 4) << c.horizontal;
    }
}

TEST_F(CanvasText, ThreeSampleTextPaintsSubpixelsAndKeepsAlpha) {
    fill(255, 255, 255, 200);
    font(60, 2);
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.setTextAlignment(0, 1);
    canvas_.drawText(20, 5, "lH");
    savePng("canvas_text_three_samples.png");
    int fullRed = 0, touched = 0;
    for (int y = 0; y < int(height_); ++y) {
        for (int x = 0; x < int(width_); ++x) {
            const Bgra p = at(x, y);
            EXPECT_EQ(p.a, 200);
            EXPECT_EQ(p.r, 255);  // red over white stays red
            fullRed += p == (Bgra{0, 0, 255, 200});
            touched += p.g != 255 || p.b != 255;
        }
    }
    EXPECT_GT(fullRed, 50);
    EXPECT_GT(touched, fullRed);  // anti-aliased edges
}

TEST_F(CanvasText, EveryGlyphKindDraws) {
    for (int type : {0, 1, 2, 3, 7}) {
        fill(255, 255, 255, 255);
        font(30, type);
        canvas_.setFillColor(0, 0, 0, 255);
        canvas_.setLineColor(0, 0, 0, 0);
        canvas_.setTextAlignment(0, 1);
        canvas_.drawText(10, 10, "Ag");
        const Ink box = ink();
        EXPECT_GE(box.y1, 9) << type;
        EXPECT_LE(box.y1, 11) << type;
        EXPECT_GT(box.x2 - box.x1, 20) << type;
        EXPECT_GT(box.y2, 10 + 21) << type;  // the descender of "g"
        if (type == 1) savePng("canvas_text_grey.png");
    }
}

TEST_F(CanvasText, OutlineGlyphsAreAlsoStroked) {
    font(40, 3);
    canvas_.setFillColor(255, 255, 255, 255);  // invisible on white
    canvas_.setLineColor(0, 0, 0, 255);
    canvas_.setLineWidth(1.0);
    canvas_.drawText(10, 10, "O");
    EXPECT_GT(ink().x2, 10);
    fill(255, 255, 255, 255);
    canvas_.setLineColor(0, 0, 0, 0);
    canvas_.drawText(10, 10, "O");
    EXPECT_EQ(ink().x2, -1);
    EXPECT_GT(canvas_.getPathVertexCount(), 4u);  // the last glyph's outline stays
}

TEST_F(CanvasText, RejectedFaceLeavesNoFace) {
    const uint8_t junk[64] = {1, 2, 3};
    canvas_.setFont("junk", junk, sizeof junk, 12, 1, 0);
    EXPECT_EQ(canvas_.getTextWidth("Hello"), 0.0);
    canvas_.setFillColor(0, 0, 0, 255);
    canvas_.drawText(10, 40, "Hello");
    EXPECT_EQ(ink().x2, -1);
    // A face loaded once is found again by its name.
    font(12, 1);
    const double w = canvas_.getTextWidth("Hello");
    EXPECT_GT(w, 10);
    canvas_.setFont("arial.ttf", nullptr, 0, 12, 1, 0);
    EXPECT_EQ(canvas_.getTextWidth("Hello"), w);
}

// Each text is an exact allocation ending at its zero, so reading on is caught.
std::vector<char> exactText(const char* bytes, size_t n) { return std::vector<char>(bytes, bytes + n); }

TEST_F(CanvasText, MalformedUtf8StopsAtTheZeroAndReplacesBadBytes) {
    font(20, 2);
    canvas_.setFillColor(0, 0, 0, 255);
    const double a = canvas_.getTextWidth("A");
    const double replacement = canvas_.getTextWidth("\xEF\xBF\xBD");
    ASSERT_GT(replacement, 0);
    struct Case {
        std::vector<char> text;
        double width;
    };
    const Case cases[] = {
        {exactText("A\xF0", 3), a + replacement},      // lead byte before the zero
        {exactText("A\xE2\x82", 4), a + replacement},  // cut short by the zero
        {exactText("\xFF"
                   "A",
                   3),
         replacement + a},  // invalid lead
        {exactText("\x80\xBF"
                   "A",
                   4),
         2 * replacement + a},  // stray continuations
        {exactText("\xC3"
                   "A",
                   3),
         replacement + a},  // lead without continuation
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(canvas_.getTextWidth(c.text.data()), c.width, 1e-9);
        canvas_.drawText(5, 5, c.text.data());
    }
    EXPECT_NE(canvas_.getTextWidth("\xC3\xA9"), replacement);  // a valid pair decodes to é
}

}  // namespace

namespace {

TEST_F(CanvasText, ManyFontSizesOutgrowTheCacheCleanly) {
    canvas_.setFillColor(0, 0, 0, 255);
    std::vector<double> widths;
    for (int size = 6; size < 6 + 40; ++size) {  // more fonts than the cache holds
        font(size, 1);
        widths.push_back(canvas_.getTextWidth("Hxg"));
        canvas_.drawText(2, 40, "Hxg");
    }
    font(6, 1);  // evicted long ago: prepared again, same result
    EXPECT_EQ(canvas_.getTextWidth("Hxg"), widths.front());
    for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1] - 1.0);
}

}  // namespace

namespace {

TEST_F(CanvasText, CodePointsAboveTheBasicPlaneKeepTheirOwnGlyphs) {
    font(20, 1);
    const double a = canvas_.getTextWidth("A");
    // U+10041 shares the low 16 bits of "A"; the face has no glyph for it.
    const double high = canvas_.getTextWidth("\xF0\x90\x81\x81");
    EXPECT_NE(high, a);
    EXPECT_EQ(canvas_.getTextWidth("A"), a);
}

}  // namespace

TEST_F(CanvasText, TextFlipTurnsGlyphsUprightOnlyWhenSet) {
    // A baseline-aligned "L": upright its foot (the widest row) is at the bottom.
    auto footAtBottom = [&](int flip) {
        fill(255, 255, 255, 255);
        canvas_.setTextFlip(flip);
        font(40, 1);
        canvas_.setFillColor(0, 0, 0, 255);
        canvas_.setTextAlignment(0, 0);
        canvas_.drawText(10, 60, "L");
        const Ink box = ink();
        EXPECT_LT(box.x1, box.x2) << "flip " << flip << " drew nothing";
        auto rowInk = [&](int y) {
            int n = 0;
            for (int x = 0; x < int(width_); ++x) n += !(at(x, y) == (Bgra{255, 255, 255, 255}));
            return n;
        };
        return rowInk(box.y2) > rowInk(box.y1);
    };
    EXPECT_EQ(canvas_.getTextFlip(), 1) << "upright by default";
    EXPECT_TRUE(footAtBottom(1));
    EXPECT_TRUE(footAtBottom(2));
    EXPECT_FALSE(footAtBottom(0)) << "as the face stores it, the foot is on top";
}

namespace {

// Text drawn on a canvas of its own, with the face's bytes loaded under a name.
std::vector<uint8_t> textPixels(const char* name, const std::vector<uint8_t>& face, int type) {
    std::vector<uint8_t> pixels(size_t(96) * 40 * 4, 0xFF);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 96, 40, 96 * 4);
    canvas.setFont(name, face.data(), int(face.size()), 17, type, 0.0);
    canvas.setFillColor(0, 0, 0, 255);
    canvas.drawText(3, 28, "Wavy Qg8");
    return pixels;
}

const std::vector<uint8_t>& otherFont() {
    static const std::vector<uint8_t> bytes = canvas_test::readFont("LiberationSerif-Bold.ttf");
    return bytes;
}

// Canvases share the glyphs of a face's bytes: a later canvas draws what the first did,
// and other bytes under the same name draw their own glyphs.
TEST(CanvasTextShared, GlyphsAreSharedByFaceBytesNotByName) {
    ASSERT_FALSE(regularFont().empty());
    ASSERT_FALSE(otherFont().empty());
    for (int type : {0, 1, 2, 3}) {
        const std::vector<uint8_t> first = textPixels("shared.ttf", regularFont(), type);
        EXPECT_EQ(textPixels("shared.ttf", regularFont(), type), first) << type;
        const std::vector<uint8_t> other = textPixels("other-name.ttf", otherFont(), type);
        EXPECT_NE(other, first) << type;
        EXPECT_EQ(textPixels("shared.ttf", otherFont(), type), other) << type;
    }
}

// Canvases on several threads make and take the shared glyphs at once.
TEST(CanvasTextShared, CanvasesOnSeveralThreadsDrawTheSameText) {
    ASSERT_FALSE(regularFont().empty());
    std::vector<std::vector<uint8_t>> drawn(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < drawn.size(); ++i)
        threads.emplace_back([&, i] { drawn[i] = textPixels("threads.ttf", regularFont(), int(i % 2)); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], textPixels("threads-alone.ttf", regularFont(), int(i % 2))) << i;
}

}  // namespace
