// Whole-row image blends against AGG's own per-pixel blenders, byte for byte.
#include <agg_pixfmt_rgba.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "velum/canvas/AggCanvas.h"
#include "velum/canvas/CanvasBlenders.h"
#include "velum/canvas/CanvasRowBlend.h"

namespace {

using RBuf = agg::rendering_buffer;
using AggOver = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>, RBuf>;
using AggComp = agg::pixfmt_custom_blend_rgba<velum_canvas::CompOpAdaptorPre<agg::order_bgra>, RBuf>;

// Every (alpha, channel) pair in the source, and destinations of every kind,
// premultiplied or not: the blends must agree on all of them.
struct Rows {
    // 256 alphas times 256 channel values. Pixel i has alpha i >> 8 and blue i & 0xFF, and since 7
    // and 13 are odd, green and red also run through all 256 values within each alpha.
    static constexpr unsigned kLen = 65536;
    std::vector<uint8_t> src, dst;
    explicit Rows(unsigned seed) : src(kLen * 4), dst(kLen * 4) {
        uint32_t x = seed * 2654435761u + 1;
        for (unsigned i = 0; i < kLen; ++i) {
            src[4 * i + 0] = uint8_t(i & 0xFF);
            src[4 * i + 1] = uint8_t((i * 7 + seed) & 0xFF);
            src[4 * i + 2] = uint8_t((i * 13 + 5 * seed) & 0xFF);
            src[4 * i + 3] = uint8_t(i >> 8);
            for (int c = 0; c < 4; ++c) {
                // The top byte is used because the low bits of such a generator repeat after short
                // periods. Overflow of the unsigned state wraps and is part of the sequence.
                x = x * 1664525u + 1013904223u;
                dst[4 * i + c] = uint8_t(x >> 24);
            }
        }
    }
};

// AGG's result of one row onto a copy of dst.
template <class Pixfmt>
std::vector<uint8_t> aggRow(const Rows& rows, unsigned len, unsigned offset, unsigned cover, unsigned op) {
    std::vector<uint8_t> out = rows.dst;
    // AGG's buffers take non-const pointers, so the source is copied too and rows stays unchanged
    // for the next cover.
    std::vector<uint8_t> src = rows.src;
    RBuf dstBuf(out.data() + 4 * offset, len, 1, int(len * 4));
    RBuf srcBuf(src.data() + 4 * offset, len, 1, int(len * 4));
    Pixfmt dst(dstBuf);
    // Only the custom-blend format has comp_op. For AggOver the condition is false at compile time
    // and op is ignored.
    if constexpr (requires { dst.comp_op(op); }) dst.comp_op(op);
    AggOver source(srcBuf);
    // A null rectangle means the whole source, here a single row of len pixels.
    agg::renderer_base<Pixfmt>(dst).blend_from(source, nullptr, 0, 0, agg::cover_type(cover));
    return out;
}

// plus picks the AGG reference to compare with, AggComp instead of AggOver. step is passed on to
// blend and must never show in the result: each step has to give the same bytes.
struct RowCase {
    const char* name;
    void (*blend)(uint8_t*, const uint8_t*, unsigned, unsigned, velum_canvas::BlendStep);
    bool plus;
    velum_canvas::BlendStep step;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowBlend : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowBlend, MatchesAggForEveryCoverAndPixel) {
    const RowCase& c = GetParam();
    for (unsigned seed : {1u, 2u}) {
        const Rows rows(seed);
        // Seed 1 goes through all 256 covers; seed 2 takes every 17th, which is 16 covers from 0
        // to 255 with both ends included.
        for (unsigned cover = 0; cover < 256; cover += seed == 1 ? 1 : 17) {
            // Operator 12 is the reference for the plus cases. The 0 given for AggOver has no
            // effect.
            const std::vector<uint8_t> want = c.plus ? aggRow<AggComp>(rows, Rows::kLen, 0, cover, 12)
                                                     : aggRow<AggOver>(rows, Rows::kLen, 0, cover, 0);
            std::vector<uint8_t> got = rows.dst;
            c.blend(got.data(), rows.src.data(), Rows::kLen, cover, c.step);
            ASSERT_EQ(got, want) << c.name << " cover " << cover << " seed " << seed;
        }
    }
}

TEST_P(RowBlend, ShortAndUnalignedRowsTouchOnlyTheirPixels) {
    const RowCase& c = GetParam();
    const Rows rows(3);
    for (unsigned offset : {0u, 1u, 3u}) {
        // Lengths such as 3, 5 and 21 are no multiples of four, so a blend working in groups has
        // leftover pixels to finish: 21 is five groups of four and one more.
        for (unsigned len : {1u, 3u, 4u, 5u, 11u, 16u, 21u}) {
            for (unsigned cover : {255u, 128u, 1u}) {
                // A run of source pixels with several alphas, opaque ones among them.
                const unsigned at = 255u * 256u + offset;
                Rows shifted = rows;
                // The run starts where the source alpha is 255, and this line varies it: 255, 40,
                // 80, 255, 160 and so on. From i = 7 the product passes 255 and wraps, 280
                // becoming 24, which is just another alpha.
                for (unsigned i = 0; i < len; ++i) shifted.src[4 * (at + i) + 3] = uint8_t(i % 3 == 0 ? 255 : 40 * i);
                std::vector<uint8_t> want = shifted.dst;
                {
                    // The reference is blended in place inside a full copy of the destination, so
                    // the bytes around the run keep their old values in want.
                    RBuf dstBuf(want.data() + 4 * at, len, 1, int(len * 4));
                    RBuf srcBuf(shifted.src.data() + 4 * at, len, 1, int(len * 4));
                    AggOver source(srcBuf);
                    if (c.plus) {
                        AggComp dst(dstBuf, 12);
                        agg::renderer_base<AggComp>(dst).blend_from(source, nullptr, 0, 0, agg::cover_type(cover));
                    } else {
                        AggOver dst(dstBuf);
                        agg::renderer_base<AggOver>(dst).blend_from(source, nullptr, 0, 0, agg::cover_type(cover));
                    }
                }
                std::vector<uint8_t> got = shifted.dst;
                c.blend(got.data() + 4 * at, shifted.src.data() + 4 * at, len, cover, c.step);
                // Whole vectors are compared, not just the run, so a write before or after it
                // fails as well.
                ASSERT_EQ(got, want) << c.name << " offset " << offset << " len " << len << " cover " << cover;
            }
        }
    }
}

using velum_canvas::BlendStep;
INSTANTIATE_TEST_SUITE_P(Blends, RowBlend,
                         ::testing::Values(RowCase{"over", velum_canvas::blendRowOver, false, BlendStep::kWidest},
                                           RowCase{"overByFour", velum_canvas::blendRowOver, false, BlendStep::kFour},
                                           RowCase{"overByOne", velum_canvas::blendRowOver, false, BlendStep::kOne},
                                           RowCase{"plus", velum_canvas::blendRowPlus, true, BlendStep::kWidest},
                                           RowCase{"plusByFour", velum_canvas::blendRowPlus, true, BlendStep::kFour},
                                           RowCase{"plusByOne", velum_canvas::blendRowPlus, true, BlendStep::kOne}),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// The canvas's image blends, plain and plus, clipped and shifted, against AGG's renderer.
TEST(CanvasRowBlend, CanvasImageBlendsMatchAggs) {
    const Rows rows(4);
    constexpr unsigned kW = 37, kH = 23;
    // Starts at pixel 200 * 256 and takes 37 * 23 = 851 pixels, so the alphas run from 200 to 203
    // and no pixel is opaque.
    std::vector<uint8_t> image(rows.src.begin() + 4 * 200 * 256, rows.src.begin() + 4 * (200 * 256 + kW * kH));
    const CanvasImage picture = makeCanvasImage(image.data(), kW, kH, int(kW * 4));
    for (int mode : {velum_canvas::kPlainBlendMode, 12, 3}) {
        for (unsigned alpha : {255u, 77u}) {
            std::vector<uint8_t> got(rows.dst.begin(), rows.dst.begin() + 4 * 48 * 30);
            std::vector<uint8_t> want = got;
            CAggCanvas canvas;
            canvas.bindPixels(got.data(), 48, 30, 48 * 4);
            canvas.setBlendMode(mode);
            // Source columns 2 to 30 land on x = 25 to 53 and are cut at 47; rows 3 to 20 land on
            // y = -4 to 13 and lose their first four. Clipping is thus tested on the right and at
            // the top.
            canvas.blendImageRect(picture, 2, 3, 30, 20, 25, -4, alpha);

            RBuf dstBuf(want.data(), 48, 30, 48 * 4);
            RBuf srcBuf(image.data(), kW, kH, int(kW * 4));
            AggOver source(srcBuf);
            const agg::rect_i rect(2, 3, 30, 20);
            if (mode == velum_canvas::kPlainBlendMode) {
                AggOver dst(dstBuf);
                // blendImageRect takes the target of the rectangle's corner, while blend_from
                // takes a shift of source coordinates. The corner is therefore subtracted: 25 - 2
                // = 23 and -4 - 3 = -7.
                agg::renderer_base<AggOver>(dst).blend_from(source, &rect, 25 - 2, -4 - 3, agg::cover_type(alpha));
            } else {
                AggComp dst(dstBuf, unsigned(mode));
                agg::renderer_base<AggComp>(dst).blend_from(source, &rect, 25 - 2, -4 - 3, agg::cover_type(alpha));
            }
            EXPECT_EQ(got, want) << "mode " << mode << " alpha " << alpha;
        }
    }
}

}  // namespace
