// Tab buttons and value rings, through a context that records each primitive
// with the state it is drawn in, and on a real context for the pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "insertfx/EditorDrawing.h"
#include "tests/insertfx/recording_context.h"

using namespace Velum;

namespace {

using drawing_test::Primitive;
using drawing_test::RecordingContext;

const CRect kDial(20, 30, 60, 70);
const CRect kRing(17, 27, 63, 73);  // the dial grown by 3

void expectArc(const Primitive& p, float start, float sweep, double width, const CColor& colour) {
    EXPECT_EQ(p.op, "arc");
    EXPECT_EQ(p.rect, kRing);
    EXPECT_FLOAT_EQ(p.a, start);
    EXPECT_FLOAT_EQ(p.b, sweep);
    EXPECT_EQ(p.style, kDrawStroked);
    EXPECT_DOUBLE_EQ(p.lineWidth, width);
    EXPECT_EQ(p.frame, colour);
}

TEST(ValueRing, ArcsByValue) {
    struct Case {
        float value, sweep;
    };
    // 1 covers the whole ring (125 to 415 degrees); a negative sweep wraps by 360.
    const Case cases[] = {{1.0f, 290.0f}, {0.5f, 145.0f}, {0.0f, 0.0f}, {-0.1f, 331.0f}};
    for (const Case& c : cases) {
        RecordingContext ctx;
        drawValueRing(&ctx, kDial, c.value, 6.0f, 4.0f);
        ASSERT_EQ(ctx.drawn.size(), 2u) << c.value;
        expectArc(ctx.drawn[0], 125.0f, 290.0f, 6.0, CColor(161, 163, 193, 60));
        expectArc(ctx.drawn[1], 125.0f, c.sweep, 4.0, CColor(161, 163, 193, 200));
    }
}

TEST(ValueRing, BipolarArcsFromTheTop) {
    struct Case {
        float value, start, sweep;
    };
    const Case cases[] = {
        {0.5f, -90.5f, 0.5f},  // centred: a half-degree mark at the top
        {0.0f, -90.0f, -145.0f},
        {1.0f, -90.0f, 145.0f},
        {0.75f, -90.0f, 72.5f},
    };
    for (const Case& c : cases) {
        RecordingContext ctx;
        drawBipolarValueRing(&ctx, kDial, c.value, 6.0f, 4.0f);
        ASSERT_EQ(ctx.drawn.size(), 2u) << c.value;
        expectArc(ctx.drawn[0], 125.0f, 290.0f, 6.0, CColor(161, 163, 193, 60));
        expectArc(ctx.drawn[1], c.start, c.sweep, 4.0, CColor(161, 163, 193, 200));
    }
}

TEST(TabButton, LookBySelectionHoverAndStyle) {
    const CColor bright(161, 163, 193, 120), dim(161, 163, 193, 20), dark(34, 37, 59, 255);
    struct Case {
        bool selected, highlighted;
        int32_t style;
        int32_t shape;  // drawing style of the rounded rectangle
        CColor frame, fill, font;
    };
    const Case cases[] = {
        {true, false, 1, kDrawFilledAndStroked, bright, bright, dark},
        {false, true, 1, kDrawFilledAndStroked, bright, dim, bright},
        {false, false, 1, kDrawStroked, bright, dim, bright},
        {false, false, 0, kDrawStroked, dim, dim, dim},
        {true, true, 0, kDrawFilledAndStroked, dim, dim, dark},
    };
    const CRect rect(5, 6, 85, 26);
    for (const Case& c : cases) {
        RecordingContext ctx;
        drawTabButton(&ctx, rect, "Speed", c.selected, c.highlighted, c.style);
        ASSERT_EQ(ctx.drawn.size(), 2u);
        const Primitive& shape = ctx.drawn[0];
        const Primitive& text = ctx.drawn[1];
        SCOPED_TRACE(testing::Message() << c.selected << c.highlighted << c.style);
        EXPECT_EQ(shape.op, "roundRect");
        EXPECT_EQ(shape.rect, rect);
        EXPECT_FLOAT_EQ(shape.a, 2.0f);
        EXPECT_EQ(shape.style, c.shape);
        EXPECT_EQ(shape.frame, c.frame);
        EXPECT_EQ(shape.fill, c.fill);
        EXPECT_DOUBLE_EQ(shape.lineWidth, 0.5);
        EXPECT_EQ(text.op, "string");
        EXPECT_EQ(text.text, "Speed");
        EXPECT_EQ(text.rect, rect);
        EXPECT_TRUE(text.useFontColor);
        EXPECT_EQ(text.align, 1);
        EXPECT_EQ(text.font, c.font);
        EXPECT_EQ(text.fontDesc, getDefaultFontDesc());
        EXPECT_DOUBLE_EQ(text.fontSize, 10.0);
        EXPECT_EQ(text.fontStyle, 0);
    }
}

// On the real context: an empty value leaves only the background ring, a full one
// inks the top of the ring more deeply and the gap at the bottom stays clear.
TEST(ValueRing, PixelsOnARealContext) {
    // Alpha at (x, y) on a fresh context after the drawing.
    auto alphaAfter = [](auto draw, int x, int y) {
        CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
        draw(ctx);
        const int alpha = ctx->getPixel(x, y).alpha;
        ctx->forget();
        return alpha;
    };
    auto ring = [](float value) { return [value](CDrawContext* c) { drawValueRing(c, kDial, value, 6.0f, 4.0f); }; };
    auto background = [](CDrawContext* c) { drawRingBackground(c, kDial, 6.0f); };
    auto alphaAt = [&](float value, int x, int y) { return alphaAfter(ring(value), x, y); };
    auto backgroundAt = [&](int x, int y) { return alphaAfter(background, x, y); };
    const int topX = 40, topY = 27;  // ring top at the centre column
    EXPECT_GT(backgroundAt(topX, topY), 0);
    EXPECT_EQ(alphaAt(0.0f, topX, topY), backgroundAt(topX, topY));
    EXPECT_GT(alphaAt(1.0f, topX, topY), backgroundAt(topX, topY));
    EXPECT_EQ(alphaAt(1.0f, 40, 73), 0);  // bottom of the ring is open
}

}  // namespace
