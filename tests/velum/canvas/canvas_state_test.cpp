// Binding, clipping, clearing, colours, ramps and blend modes of the canvas.
#include <cmath>

#include <agg_color_rgba.h>
#include <agg_pixfmt_rgba.h>

#include "tests/velum/canvas/canvas_fixture.h"

using canvas_test::Bgra;
using canvas_test::CanvasTest;

namespace {

TEST(CanvasBinding, BottomUpBufferReachesEveryRowAndRowZeroIsLastInMemory) {
    std::vector<uint8_t> memory(4 * 3 * 4, 0);
    CAggCanvas canvas;
    canvas.bindPixels(memory.data(), 4, 3, -16);
    // With a negative stride, row 0 is the last one in memory: it starts at 2 * 16 = 32 bytes, and
    // each further row lies 16 bytes lower.
    EXPECT_EQ(canvas.getImage().firstRow, memory.data() + 32);

    canvas.clearToColor(10, 20, 30, 255);
    for (size_t i = 0; i < memory.size(); i += 4) {
        EXPECT_EQ(memory[i], 30);
        EXPECT_EQ(memory[i + 1], 20);
        EXPECT_EQ(memory[i + 2], 10);
        EXPECT_EQ(memory[i + 3], 255);
    }

    // The default outline is centred on the rectangle's edge and would spill into the next row,
    // which has to keep the clear colour.
    canvas.noLine();
    canvas.setFillColor(255, 0, 0, 255);
    canvas.drawRectangle(0, 0, 4, 1);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = &memory[size_t(row) * 16 + size_t(x) * 4];
            // The rectangle covers only canvas row 0, which is row 2 in memory.
            if (row == 2)
                EXPECT_EQ((Bgra{p[0], p[1], p[2], p[3]}), (Bgra{0, 0, 255, 255})) << x;
            else
                EXPECT_EQ((Bgra{p[0], p[1], p[2], p[3]}), (Bgra{30, 20, 10, 255})) << row;
        }
    }
}

TEST(CanvasBinding, ClearUsesMasterAlphaAndIgnoresTheClip) {
    std::vector<uint8_t> memory(2 * 2 * 4, 0);
    CAggCanvas canvas;
    canvas.bindPixels(memory.data(), 2, 2, 8);
    // The clip box limits drawing, but the loop below expects all four pixels to be cleared.
    canvas.setClipBox(1, 1, 1, 1);
    canvas.setMasterAlpha(0.5);
    canvas.clearToColorPacked(packCanvasColor(1, 2, 3, 255));
    for (size_t i = 0; i < memory.size(); i += 4) {
        EXPECT_EQ(memory[i], 3);
        // 255 * 0.5 = 127.5 is cut to 127. Blue stays 3, so only the alpha is scaled and the
        // colour isn't multiplied by it.
        EXPECT_EQ(memory[i + 3], 127);
    }
}

// Clears of one byte repeated (transparent, white) and of others touch each row's pixels only.
TEST(CanvasBinding, ClearLeavesTheBytesPastEachRowAlone) {
    struct Case {
        int r, g, b, a;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{255, 255, 255, 255}, Case{1, 2, 3, 4}}) {
        for (int stride : {16, -16}) {
            // Three pixels take 12 bytes of each 16-byte row. The other 4 keep the 0xAB marker
            // unless the clear runs past the width.
            std::vector<uint8_t> memory(16 * 3, 0xAB);
            CAggCanvas canvas;
            canvas.bindPixels(memory.data(), 3, 3, stride);
            canvas.clearToColor(c.r, c.g, c.b, c.a);
            for (size_t row = 0; row < 3; ++row) {
                for (size_t x = 0; x < 3; ++x) {
                    const uint8_t* p = &memory[row * 16 + x * 4];
                    EXPECT_EQ((Bgra{p[0], p[1], p[2], p[3]}), (Bgra{c.b, c.g, c.r, c.a})) << row << " " << x;
                }
                // Matters most for transparent and white, whose four bytes are equal: filling the
                // whole block at once would give the right pixels but overwrite these bytes.
                for (size_t k = 12; k < 16; ++k) EXPECT_EQ(memory[row * 16 + k], 0xAB) << row << " " << stride;
            }
        }
    }
}

TEST(CanvasBinding, BindingResetsMasterAlphaAfterScalingTheDefaultColours) {
    std::vector<uint8_t> memory(16, 0);
    CAggCanvas canvas;
    // The order matters. Binding sets the default colours through the master alpha in force,
    // giving 127, and only then puts it back to 1. A master alpha meant for later drawing has to
    // be set after binding.
    canvas.setMasterAlpha(0.5);
    canvas.bindPixels(memory.data(), 2, 2, 8);
    EXPECT_EQ(canvas.getFillColor(), packCanvasColor(255, 255, 255, 127));
    EXPECT_EQ(canvas.getLineColor(), packCanvasColor(0, 0, 0, 127));
    EXPECT_EQ(canvas.getMasterAlpha(), 1.0);
    EXPECT_EQ(canvas.getBlendMode(), 28);
    EXPECT_EQ(canvas.getImageFilter(), 1);
}

struct ClipCase {
    const char* name;
    double x1, y1, x2, y2;
    std::array<int, 4> covered;  // pixels that may change, inclusive; x1 > x2 when none
    std::array<int, 4> full;     // pixels wholly inside the box
};

// CanvasTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CanvasClip : public CanvasTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(CanvasClip, FillReachesExactlyTheClippedPixels) {
    const ClipCase& c = GetParam();
    bind(8, 6);
    canvas_.setClipBox(c.x1, c.y1, c.x2, c.y2);
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 255, 255);
    // Far larger than the 8 by 6 buffer, so each partly covered pixel comes from the clip box and
    // not from the rectangle's own edges.
    canvas_.drawRectangle(-5, -5, 20, 20);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Both ends are inclusive, so the box {1, 1, 0, 0} contains no pixel; this is how the
            // outside case expects an empty result.
            auto in = [x, y](const std::array<int, 4>& box) {
                return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
            };
            const int b = at(x, y).b;
            if (in(c.full))
                EXPECT_EQ(b, 255) << c.name << " at " << x << "," << y;
            else if (in(c.covered))
                EXPECT_GT(b, 0) << c.name << " at " << x << "," << y;
            else
                EXPECT_EQ(b, 0) << c.name << " at " << x << "," << y;
        }
    }
}

// In the truncated case the shape is cut at x = 2.9 and 4.2, which leaves a tenth of column 2 and
// a fifth of column 4, and only column 3 whole. Likewise, y = 1.7 to 3.99 leaves only row 2 whole.
INSTANTIATE_TEST_SUITE_P(Boxes, CanvasClip,
                         ::testing::Values(ClipCase{"whole", 0, 0, 8, 6, {0, 0, 7, 5}, {0, 0, 7, 5}},
                                           ClipCase{"outside", 20, 20, 30, 30, {1, 1, 0, 0}, {1, 1, 0, 0}},
                                           ClipCase{"reversed", 8, 6, 0, 0, {0, 0, 7, 5}, {0, 0, 7, 5}},
                                           // Pixels clip to the truncated box, geometry to the exact one.
                                           ClipCase{"truncated", 2.9, 1.7, 4.2, 3.99, {2, 1, 4, 3}, {3, 2, 3, 2}}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(CanvasSnap, MovesPointsToPixelCentres) {
    CAggCanvas canvas;
    std::vector<uint8_t> memory(16);
    canvas.bindPixels(memory.data(), 2, 2, 8);
    double x = 3.2, y = 7.9;
    canvas.snapToPixel(x, y);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(y, 7.5);
    // Snapping rounds down and adds a half: -0.5 goes to -1 and back to -0.5. Truncating toward
    // zero would move it to 0.5, into the neighbouring pixel.
    x = -0.5;
    y = 0;
    canvas.snapToPixel(x, y);
    EXPECT_EQ(x, -0.5);
    EXPECT_EQ(y, 0.5);
}

TEST(CanvasColours, MasterAlphaScalesOnceWhenTheColourIsSet) {
    CAggCanvas canvas;
    canvas.setMasterAlpha(0.5);
    canvas.setFillColor(255, 0, 0, 255);
    canvas.setLineColorPacked(packCanvasColor(1, 2, 3, 101));
    // Raising the master alpha again doesn't restore the stored colours; they keep the 127 and the
    // 50 (101 * 0.5 = 50.5, cut) worked out when they were set.
    canvas.setMasterAlpha(1.0);
    EXPECT_EQ(canvas.getFillColor(), packCanvasColor(255, 0, 0, 127));
    EXPECT_EQ(canvas.getLineColor(), packCanvasColor(1, 2, 3, 50));
    canvas.noFill();
    EXPECT_EQ(canvas.getFillColor(), 0u);
}

const CanvasColor kRed = packCanvasColor(255, 0, 0, 255);
const CanvasColor kGreen = packCanvasColor(0, 255, 0, 255);
const CanvasColor kBlue = packCanvasColor(0, 0, 255, 255);

TEST(CanvasRamps, TwoColourProfileOne) {
    CAggCanvas canvas;
    canvas.setFillLinearGradient(0, 0, 10, 0, kRed, kBlue, 1.0);
    EXPECT_EQ(canvas.getFillRampEntry(0), kRed);
    EXPECT_EQ(canvas.getFillRampEntry(128), packCanvasColor(127, 0, 127, 255));
    // The weight is out of 256, so even 255 falls just short of the second colour: (255 * 255) >>
    // 8 = 254. Only the last entry is exactly blue.
    EXPECT_EQ(canvas.getFillRampEntry(254), packCanvasColor(0, 0, 254, 255));  // w = 255
    EXPECT_EQ(canvas.getFillRampEntry(255), kBlue);
    // Setting a gradient also replaces the plain fill colour with opaque black, so code that needs
    // the old colour has to save it first.
    EXPECT_EQ(canvas.getFillColor(), packCanvasColor(0, 0, 0, 255));

    // The line form centres on 128: its blend runs over every entry.
    canvas.setLineLinearGradient(0, 0, 10, 0, kRed, kBlue, 1.0);
    EXPECT_EQ(canvas.getLineRampEntry(0), kRed);
    // For lines the last entry is still part of the blend with weight 255, so it stops at 254,
    // where the fill ramp ends on the exact colour.
    EXPECT_EQ(canvas.getLineRampEntry(255), packCanvasColor(0, 0, 254, 255));
    EXPECT_EQ(canvas.getLineColor(), packCanvasColor(0, 0, 0, 255));
}

TEST(CanvasRamps, ProfileZeroIsAHardEdge) {
    CAggCanvas canvas;
    canvas.setFillRadialGradient(5, 5, 10, kRed, kBlue, 0.0);
    // With no width left for a blend, the middle entry 128 still belongs to the first colour: 129
    // entries are red and 127 blue.
    for (int i = 0; i <= 128; ++i) EXPECT_EQ(canvas.getFillRampEntry(i), kRed) << i;
    for (int i = 129; i < 256; ++i) EXPECT_EQ(canvas.getFillRampEntry(i), kBlue) << i;
}

TEST(CanvasRamps, ThreeColoursMeetAtTheMiddle) {
    CAggCanvas canvas;
    canvas.setFillLinearGradient3(0, 0, 0, 10, kRed, kGreen, kBlue);
    EXPECT_EQ(canvas.getFillRampEntry(0), kRed);
    // The middle colour is stored twice, as the end of the first half and the start of the second,
    // so both halves run between exact colours.
    EXPECT_EQ(canvas.getFillRampEntry(127), kGreen);
    EXPECT_EQ(canvas.getFillRampEntry(128), kGreen);
    EXPECT_EQ(canvas.getFillRampEntry(255), kBlue);
    EXPECT_EQ(canvas.getFillColor(), packCanvasColor(0, 0, 0, 255));
}

TEST(CanvasRamps, MasterAlphaScalesRampAlphaAndOddProfilesStayInRange) {
    CAggCanvas canvas;
    canvas.setMasterAlpha(0.5);
    canvas.setFillLinearGradient(0, 0, 10, 0, kRed, kBlue, 1.0);
    EXPECT_EQ(canvas.getFillRampEntry(0), packCanvasColor(255, 0, 0, 127));
    // Converting 1e300 or a NaN to an integer is undefined in C++, so these values matter as much
    // as the merely too large or negative ones. Whatever the profile, the ramp has to begin with
    // the first colour at half alpha.
    for (double profile : {5.0, -3.0, 1e300, std::nan("")}) {
        canvas.setFillLinearGradient(0, 0, 10, 0, kRed, kBlue, profile);
        EXPECT_EQ(canvas.getFillRampEntry(0), packCanvasColor(255, 0, 0, 127)) << profile;
    }
    canvas.setFillColor(1, 2, 3, 255);  // switches the gradient off
    EXPECT_EQ(canvas.getFillColor(), packCanvasColor(1, 2, 3, 127));
}

TEST_F(CanvasTest, LinearGradientPaintsAlongItsAxis) {
    canvas_.noLine();
    canvas_.setFillLinearGradient(0, 0, 40, 0, kRed, kBlue, 1.0);
    canvas_.drawRectangle(0, 0, 40, 40);
    // The centre of pixel 1 is 1.5 / 40 along the axis, about 4 percent, so roughly 245 of the red
    // is left and 10 of the blue has come in.
    EXPECT_GT(at(1, 20).r, 240);
    EXPECT_LT(at(1, 20).b, 15);
    EXPECT_GT(at(38, 20).b, 240);
    EXPECT_NEAR(at(20, 5).r, 127, 8);
    EXPECT_EQ(at(20, 5), at(20, 35));  // constant across the axis
}

TEST_F(CanvasTest, PlusBlendSaturatesAndPlainBlendReturns) {
    fill(0, 0, 128, 255);
    canvas_.noLine();
    canvas_.setBlendMode(kCanvasBlendPlus);
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.drawRectangle(0, 0, 10, 10);
    // 128 + 255 is capped at 255. Plain blending of an opaque red would look the same, which is
    // why the second half uses alpha 128 over black.
    EXPECT_EQ(at(5, 5), (Bgra{0, 0, 255, 255}));

    fill(0, 0, 0, 255);
    canvas_.setBlendMode(kCanvasBlendPlain);
    canvas_.setFillColor(255, 0, 0, 128);
    canvas_.drawRectangle(0, 0, 10, 10);
    EXPECT_EQ(at(5, 5), (Bgra{0, 0, 127, 255}));  // (255 * 128) >> 8, not an addition
}

TEST_F(CanvasTest, ColourDodgeIsTheOperatorOfThatName) {
    const agg::int8u start[4] = {60, 100, 140, 200};  // b, g, r, a
    // All four channels differ and the alpha is not 255, so a mix-up of channels or a neglected
    // alpha would change the result.
    for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(start, start + 4, &pixels_[i]);
    canvas_.noLine();
    canvas_.setBlendMode(kCanvasBlendColorDodge);
    canvas_.setFillColor(200, 50, 90, 180);
    canvas_.drawRectangle(0, 0, 10, 10);

    // Premultiplies the fill colour as the operators expect it: (200 * 180 + 255) >> 8 = 141 for
    // red.
    auto premul = [](unsigned c, unsigned a) { return agg::int8u((c * a + 255) >> 8); };
    agg::int8u dodge[4] = {60, 100, 140, 200}, burn[4] = {60, 100, 140, 200};
    // The source goes in as red, green, blue and alpha, the pixel as b, g, r, a. The cover is 255
    // because pixel (5, 5) is wholly inside the rectangle.
    agg::comp_op_rgba_color_dodge<agg::rgba8, agg::order_bgra>::blend_pix(dodge, premul(200, 180), premul(50, 180),
                                                                          premul(90, 180), 180, 255);
    agg::comp_op_rgba_color_burn<agg::rgba8, agg::order_bgra>::blend_pix(burn, premul(200, 180), premul(50, 180),
                                                                         premul(90, 180), 180, 255);
    const Bgra got = at(5, 5);
    EXPECT_EQ(got, (Bgra{dodge[0], dodge[1], dodge[2], dodge[3]}));
    // Burn is worked out from the same inputs to show that they tell the two operators apart; a
    // swap of the modes would fail here.
    EXPECT_NE(got, (Bgra{burn[0], burn[1], burn[2], burn[3]}));
}

TEST_F(CanvasTest, ModesWithoutAnOperatorAndOutOfRangeModesBlendPlainly) {
    canvas_.noLine();
    canvas_.setFillColor(255, 0, 0, 128);
    canvas_.setBlendMode(kCanvasBlendPlain);
    fill(0, 0, 0, 255);
    canvas_.drawRectangle(0, 0, 10, 10);
    const Bgra plain = at(5, 5);
    // The casts give the list a single type, which a braced list in a range-based for needs. The
    // first three are named modes, the last three plain numbers outside the named range or without
    // an operator.
    for (int mode : {int(kCanvasBlendContrast), int(kCanvasBlendInvert), int(kCanvasBlendInvertRgb), 29, -1, 1000}) {
        fill(0, 0, 0, 255);
        canvas_.setBlendMode(mode);
        canvas_.drawRectangle(0, 0, 10, 10);
        EXPECT_EQ(at(5, 5), plain) << mode;
    }
}

TEST_F(CanvasTest, GammaShapesCoverage) {
    canvas_.noLine();
    canvas_.setFillColor(255, 255, 255, 255);
    canvas_.setGamma(2.0);
    canvas_.drawRectangle(0, 0, 10.5, 10);  // column 10 half covered
    // The fill is opaque white over zeros, so this value is the coverage itself after gamma.
    const int withGamma = at(10, 5).r;
    bind(40, 40);  // binding restores the identity table
    // Binding also brings back the default colours. The opaque white fill is what the test needs,
    // but the outline is back as well and would paint over column 10.
    canvas_.noLine();
    canvas_.drawRectangle(0, 0, 10.5, 10);
    const int identity = at(10, 5).r;
    EXPECT_NEAR(identity, 128, 2);
    EXPECT_LT(withGamma, identity - 40);
}

}  // namespace

namespace {

TEST_F(CanvasTest, VerticalGradientRowsTakeTheirRampEntry) {
    canvas_.noLine();
    canvas_.setFillLinearGradient(0, 0, 0, 40, packCanvasColor(250, 10, 0, 255), packCanvasColor(0, 90, 240, 255), 1.0);
    canvas_.drawRectangle(0, 0, 40, 40);
    for (int y = 0; y < 40; ++y) {
        // Gradient distance in 1/16 pixel at the row's centre, over d2 = 40 * 16.
        const int index = (int((y + 0.5) * 16) * 256) / (40 * 16);
        // Row 0 gives 8 * 256 / 640 = 3 and row 39 gives 632 * 256 / 640 = 252, so the index stays
        // within the ramp. Both colours are opaque, so the entry must reach the buffer unchanged.
        const CanvasColor c = canvas_.getFillRampEntry(index);
        const Bgra expect{canvasBlue(c), canvasGreen(c), canvasRed(c), canvasAlpha(c)};
        for (int x : {0, 17, 39}) EXPECT_EQ(at(x, y), expect) << x << "," << y;
    }
}

}  // namespace

namespace {

TEST_F(CanvasTest, RadialGradientRunsFromTheCentreOutward) {
    canvas_.noLine();
    canvas_.setFillRadialGradient(20, 20, 15, packCanvasColor(255, 0, 0, 255), packCanvasColor(0, 0, 255, 255), 1.0);
    EXPECT_EQ(canvas_.getFillColor(), packCanvasColor(0, 0, 0, 255));
    canvas_.drawRectangle(0, 0, 40, 40);
    EXPECT_GT(at(20, 20).r, 240);
    EXPECT_EQ(at(2, 20), (Bgra{255, 0, 0, 255}));  // beyond the radius: the last entry
    // Both points are 17.5 pixels from the centre along one axis, outside the radius of 15.
    EXPECT_EQ(at(20, 2), at(2, 20));
    EXPECT_NEAR(at(27, 20).r, at(20, 27).r, 2);  // circular
    // The pixel's centre is 7.5 to the right, half the radius, so about half of the red is left.
    EXPECT_NEAR(at(27, 20).r, 127, 20);
}

}  // namespace

namespace {

TEST_F(CanvasTest, PlusBlendAddsGradientFills) {
    fill(0, 0, 128, 255);
    canvas_.noLine();
    canvas_.setBlendMode(kCanvasBlendPlus);
    // Both ends have the same colour, so every ramp entry is red 200 wherever it is sampled. Added
    // to 128 it is capped at 255; merely drawn over the buffer it would read 200.
    canvas_.setFillLinearGradient(0, 0, 40, 0, packCanvasColor(200, 0, 0, 255), packCanvasColor(200, 0, 0, 255), 1.0);
    canvas_.drawRectangle(0, 0, 40, 40);
    EXPECT_EQ(at(20, 20), (Bgra{0, 0, 255, 255}));
}

}  // namespace

namespace {

TEST_F(CanvasTest, TranslateMovesWhatIsDrawnAfterItAndTheOppositeUndoesIt) {
    canvas_.noLine();
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.translate(10, 5);
    // Lands on x = 10 to 14 and y = 5 to 9, so (13, 8) is the last pixel painted and (14, 9) the
    // first one beyond.
    canvas_.drawRectangle(0, 0, 4, 4);
    // Translations accumulate, so the opposite one brings the origin back and the blue square
    // lands in the corner.
    canvas_.translate(-10, -5);
    canvas_.setFillColor(0, 0, 255, 255);
    canvas_.drawRectangle(0, 0, 2, 2);
    EXPECT_EQ(at(11, 6), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(at(13, 8), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(at(14, 9), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(at(2, 2), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(at(1, 1), (Bgra{255, 0, 0, 255}));

    // Composed with the transform in place.
    canvas_.setWorldTransform(2, 0, 0, 2, 0, 0);
    // The shift is applied after the scaling already in place: (0, 5) doubles to (0, 10) and then
    // moves to (30, 10). In the other order x would be (0 + 30) * 2 = 60, outside the 40-pixel
    // buffer.
    canvas_.translate(30, 0);
    canvas_.drawRectangle(0, 5, 1, 6);
    EXPECT_EQ(at(30, 10), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 10), (Bgra{0, 0, 0, 0}));
}

}  // namespace
