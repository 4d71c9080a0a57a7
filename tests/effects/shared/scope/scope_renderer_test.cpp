// The scope renderer and the Curvebend scope display drawn into a context of
// their own: band geometry, styles, the copy kept while the provider is busy,
// and the millisecond grid.
#include <gtest/gtest.h>

#include <vector>

#include "effects/curvebend/CFXCurvebendScopeDisplay.h"
#include "effects/shared/CNewScopeRenderer.h"
#include "tests/velum/draw_canvas.h"
#include "velum/CDrawContext.h"

namespace {

using namespace Velum;

// A provider with one ring per layer set by the test, and a lock it can hold.
class FixedProvider : public IScopeDataProvider {
public:
    // The rings start without points. They get their length only when a renderer calls
    // setPointCount, so a test must attach before it fills.
    explicit FixedProvider(int32_t layers) : rings(size_t(layers)) {}
    int32_t getLayerCount() override { return int32_t(rings.size()); }
    // The tests here draw on one thread, so the lock is only a flag: busy makes the attempt fail,
    // and lock and unlock need do nothing.
    bool tryLock() override { return !busy; }
    void unlock() override {}
    void lock() override {}
    void setPointCount(int32_t points) override {
        pointCount = points;
        // Setting the count also wipes the rings to zero, so values filled in before an attach
        // would be lost.
        for (auto& r : rings) r.assign(size_t(points), ScopePoint{0.0f, 0.0f});
    }
    bool copyLayerPoints(int32_t layer, ScopePoint* out, int32_t count) override {
        // Stops at the smaller of count and pointCount; elements beyond that keep what the caller
        // had in them.
        for (int32_t i = 0; i < count && i < pointCount; ++i) out[i] = rings[size_t(layer)][size_t(i)];
        return true;
    }
    void resetAccumulator() override {}
    void setTimeWindow(float ms) override { window = ms; }
    void setSampleRate(float) override {}
    void setLayerCount(int32_t) override {}
    void pushSamples(ScopeLayerSource* const*, int32_t) override {}
    void commitPoint() override {}

    void fill(int32_t layer, float min, float max) {
        for (auto& p : rings[size_t(layer)]) p = ScopePoint{min, max};
    }

    std::vector<std::vector<ScopePoint>> rings;
    // -1 cannot come from a renderer's width, so it stands until setPointCount is called.
    int32_t pointCount = -1;
    bool busy = false;
    float window = 0.0f;
};

// The inked rows of one column within 0 .. rows.
std::vector<int> inkedRows(const velum_test::DrawCanvas& canvas, double x, int rows) {
    std::vector<int> out;
    // The row at the rows limit is not looked at, so a caller who expects ink on row 73 must pass
    // more than 73.
    for (int y = 0; y < rows; ++y)
        if (canvas.inked(x, y)) out.push_back(y);
    return out;
}

using Canvas = velum_test::DrawCanvas;

const CRect kBand(0, 0, 300, 73);

TEST(ScopeRendererTest, AttachTakesTheLayersAndSetsTheProvidersPointCount) {
    FixedProvider provider(2);
    ScopeLayerStyle styles[2] = {ScopeLayerStyle::defaultStyle(), ScopeLayerStyle::defaultStyle()};
    styles[1].lineWidth = 3.0f;
    styles[1].drawStyle = kDrawStroked;
    CNewScopeRenderer renderer;
    renderer.attach(&provider, 300, styles);
    EXPECT_EQ(provider.pointCount, 300);
    ASSERT_EQ(renderer.getLayerCount(), 2);
    EXPECT_EQ(renderer.getLayer(1).style.lineWidth, 3.0f);
    EXPECT_EQ(renderer.getLayer(1).style.drawStyle, kDrawStroked);
    EXPECT_TRUE(renderer.getLayer(0).enabled);
    EXPECT_EQ(renderer.getLayer(0).points.size(), 300u);

    // Attaching again with no styles replaces those of the first attach: layer 1 loses its width
    // of 3 and its outline style and takes the defaults.
    renderer.attach(&provider, 100, nullptr);
    const ScopeLayerStyle& d = renderer.getLayer(1).style;
    EXPECT_EQ(d.strokeColor, CColor(255, 255, 255, 255));
    EXPECT_EQ(d.fillColor, CColor(40, 40, 40, 255));
    EXPECT_EQ(d.gradientMiddle, CColor(40, 40, 40, 255));
    EXPECT_EQ(d.lineWidth, 1.0f);
    EXPECT_EQ(d.drawStyle, kDrawFilledAndStroked);

    // Without a provider the renderer drops its layers, and drawing must then leave the canvas
    // empty instead of reaching for the old provider.
    renderer.attach(nullptr, 100, nullptr);
    EXPECT_EQ(renderer.getLayerCount(), 0);
    Canvas canvas;
    renderer.draw(canvas.context, kBand);
    EXPECT_TRUE(inkedRows(canvas, 50, 73).empty());
}

TEST(ScopeRendererTest, APointBeyondFullScaleSpansTheHeightOneColumnPerPoint) {
    FixedProvider provider(1);
    CNewScopeRenderer renderer;
    renderer.attach(&provider, 300, nullptr);
    // Both values lie outside -1 to 1, so the band has to be held at the edges of the rectangle.
    provider.fill(0, -1.5f, 2.0f);
    Canvas canvas;
    // The rectangle is 400 wide but there are only 300 points. The band is not stretched to fit,
    // which is why column 320 stays empty.
    renderer.draw(canvas.context, CRect(0, 0, 400, 73));
    // Scanning 80 rows looks beyond the 73 of the rectangle, so ink below the lower edge would be
    // found.
    const std::vector<int> rows = inkedRows(canvas, 150, 80);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 73) << "the lower edge sits on the pixel centre below the last row";
    EXPECT_FALSE(canvas.inked(320, 36)) << "the band ends 300 pixels from the left edge";
}

TEST(ScopeRendererTest, ABusyProviderGetsThePreviousBandAndAFreshOneAFlatLine) {
    FixedProvider provider(1);
    CNewScopeRenderer renderer;
    renderer.attach(&provider, 300, nullptr);
    {
        Canvas canvas;
        renderer.draw(canvas.context, kBand);
        // The attach zeroed the rings, so minimum and maximum meet on the centre line and only the
        // stroke shows.
        EXPECT_EQ(inkedRows(canvas, 150, 73), std::vector<int>{36}) << "a flat band on the centre line";
        EXPECT_FALSE(canvas.inked(150, 10));
    }
    // At 0.5 the band reaches up to about row 18 (36.5 - 18.25), at 0.1 only to about row 33. Row
    // 25 lies between the two and tells which points were drawn.
    provider.fill(0, -0.5f, 0.5f);
    {
        Canvas canvas;
        renderer.draw(canvas.context, kBand);
        EXPECT_TRUE(canvas.inked(150, 25));
    }
    provider.fill(0, -0.1f, 0.1f);
    // The new points are in place but the lock cannot be had. The renderer must go on without
    // waiting, using the points it copied last time.
    provider.busy = true;
    Canvas canvas;
    renderer.draw(canvas.context, kBand);
    EXPECT_TRUE(canvas.inked(150, 25)) << "the band of the last copy is drawn again";
    provider.busy = false;
    Canvas fresh;
    renderer.draw(fresh.context, kBand);
    // Once the lock is free again the narrow band replaces the kept one, so the old copy does not
    // linger.
    EXPECT_FALSE(fresh.inked(150, 25));
}

TEST(ScopeRendererTest, AnOutlineStyleLeavesTheBandHollow) {
    FixedProvider provider(1);
    ScopeLayerStyle outline = ScopeLayerStyle::defaultStyle();
    outline.drawStyle = kDrawStroked;
    for (const auto& c : {std::pair{kDrawStroked, false}, std::pair{kDrawFilledAndStroked, true}}) {
        outline.drawStyle = c.first;
        CNewScopeRenderer renderer;
        renderer.attach(&provider, 300, &outline);
        // Filled after the attach, which clears the rings. The upper edge then falls at about row
        // 18 in both styles, and only the centre row 36 tells a filled band from a hollow one.
        provider.fill(0, -0.5f, 0.5f);
        Canvas canvas;
        renderer.draw(canvas.context, kBand);
        EXPECT_TRUE(canvas.inked(150, 18)) << c.first << ": the upper edge";
        EXPECT_EQ(canvas.inked(150, 36), c.second) << c.first << ": the inside";
    }
}

TEST(CurvebendScopeDisplayTest, AreaPointsAndTimeWindow) {
    FixedProvider provider(1);
    CFXCurvebendScopeDisplay scope(CRect(18, 182, 402, 267), &provider);
    // The scope area leaves out the lowest 12 of the display's 85 rows. Its width of 384 becomes
    // the point count, one point per pixel column.
    EXPECT_EQ(scope.getScopeArea(), CRect(18, 182, 402, 255));
    EXPECT_EQ(scope.getScopeArea().getHeight(), 73.0);
    EXPECT_EQ(scope.getRenderer().getPointCount(), 384);
    EXPECT_EQ(provider.pointCount, 384);
    EXPECT_EQ(scope.getTimeWindow(), 100.0f);
    scope.setTimeWindow(2657.5f);
    EXPECT_EQ(provider.window, 2657.5f);
}

TEST(CurvebendScopeDisplayTest, GridStepsSpacingsAndFades) {
    struct Case {
        float window;
        int32_t step, spacing;
        float fade;
    };
    // Spacing is the step in pixels, cut to a whole number: 250 ms of 2657.5 ms on 384 pixels is
    // 36.1, so 36. The fade grows from 0 at 25 pixels to 1 at 50: (36 - 25) / 25 = 0.44. The 1 ms
    // step stands apart with a fade of 1, where its 38 pixels would give 0.52.
    for (const Case c : {Case{2657.5f, 250, 36, 0.44f}, Case{50.0f, 6, 46, 0.84f}, Case{7500.0f, 500, 25, 0.0f},
                         Case{10.0f, 1, 38, 1.0f}, Case{100000.0f, 8000, 30, 0.2f}}) {
        const auto g = CFXCurvebendScopeDisplay::gridFor(384.0, c.window);
        EXPECT_EQ(g.stepMs, c.step) << c.window;
        EXPECT_EQ(g.spacing, c.spacing) << c.window;
        EXPECT_NEAR(g.fade, c.fade, 1e-6) << c.window;
    }
}

TEST(CurvebendScopeDisplayTest, AtExactly25PixelsTheOddLinesVanish) {
    // There is no provider here, so setting the window and drawing must both work without one.
    CFXCurvebendScopeDisplay scope(CRect(0, 0, 384, 85), nullptr);
    scope.setTimeWindow(7500.0f);
    Canvas canvas;
    scope.draw(canvas.context);
    // 500 ms lines at 25, 51, 76 ...; the first and third faded to nothing.
    EXPECT_FALSE(canvas.inked(25, 30));
    // Lines are placed from the exact 25.6 pixels per step, not from the cut spacing of 25: the
    // second is at 51.2, not 50, and the fourth at 102.4. Even lines keep full strength, as they
    // belong to the next coarser step.
    EXPECT_TRUE(canvas.inked(51, 30));
    EXPECT_FALSE(canvas.inked(76, 30));
    EXPECT_TRUE(canvas.inked(102, 30));
    EXPECT_TRUE(canvas.inked(0, 40)) << "the scope area's frame";
    // Column 200 lies between the grid lines at 179 and 204, so no line can put ink there.
    EXPECT_FALSE(canvas.inked(200, 40)) << "no band without a provider";
}

}  // namespace
