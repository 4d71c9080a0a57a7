#include <gtest/gtest.h>

#include <vector>

#include "fake_pack.h"
#include "png_fixtures.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CViewContainer.h"

using namespace Velum;

namespace {

struct Seen {
    CPoint offset;
    CRect clip;  // absolute, as the canvas has it
    CRect update;
};

class DrawRecorder : public CView {
public:
    DrawRecorder(const CRect& size, std::vector<Seen>* seen) : CView(size), seen_(seen) {}
    void drawRect(CDrawContext* ctx, const CRect& update) override {
        seen_->push_back({ctx->offset, ctx->getAbsoluteClipRect(), update});
    }

private:
    std::vector<Seen>* seen_;
};

struct DrawFixture : ::testing::Test {
    CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
    CViewContainer* box = new CViewContainer(CRect(10.7, 20.2, 110.7, 80.2), nullptr);
    CDrawContext* ctx = nullptr;
    std::vector<Seen> seen;

    DrawFixture() {
        frame->addView(box);
        box->setBackgroundColor(kColorRed);
        ctx = new CDrawContext(frame, nullptr, nullptr);
    }
    ~DrawFixture() override {
        ctx->forget();
        frame->removeAll(true);
        frame->forget();
    }
};

}  // namespace

TEST_F(DrawFixture, ChildrenDrawWithTheFlooredOriginAndAClipOfTheirOwn) {
    box->addView(new DrawRecorder(CRect(5, 5, 25, 15), &seen));
    auto* hidden = new DrawRecorder(CRect(5, 5, 25, 15), &seen);
    box->addView(hidden);
    hidden->setVisible(false);
    box->addView(new DrawRecorder(CRect(80, 40, 95, 55), &seen));  // outside the update below

    frame->setTransparency(true);  // no frame background: only the container paints
    frame->drawRect(ctx, CRect(0, 0, 60, 60));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, CPoint(10, 20));
    // The update rect in the container's coordinates, bounded by the container's clip.
    EXPECT_NEAR(seen[0].update.left, 0.7, 1e-9);
    EXPECT_NEAR(seen[0].update.top, 0.2, 1e-9);
    EXPECT_NEAR(seen[0].update.right, 49.3, 1e-9);
    EXPECT_NEAR(seen[0].update.bottom, 39.8, 1e-9);
    EXPECT_EQ(seen[0].clip, CRect(15, 25, 35, 35));  // the child's rect plus the offset
    EXPECT_EQ(ctx->offset, CPoint(0, 0));
    EXPECT_EQ(ctx->getAbsoluteClipRect(), CRect(0, 0, 200, 100));

    // The background fills the container's part of the update only.
    EXPECT_GT(ctx->getPixel(40, 50).red, 200);
    EXPECT_EQ(ctx->getPixel(40, 50).green, 0);
    EXPECT_EQ(ctx->getPixel(5, 50).alpha, 0);    // left of the container
    EXPECT_EQ(ctx->getPixel(100, 50).alpha, 0);  // inside the container, outside the update
}

TEST_F(DrawFixture, TransparentContainerDrawsNoBackground) {
    box->setTransparency(true);
    box->draw(ctx);
    EXPECT_EQ(ctx->getPixel(50, 50).alpha, 0);
}

TEST_F(DrawFixture, ViewBackgroundBitmapLandsAtTheViewInFrameCoordinates) {
    velum_test::PngSpec spec;
    spec.width = 4, spec.height = 4, spec.colorType = 2;  // opaque blue
    for (int i = 0; i < 16; ++i) spec.pixels.insert(spec.pixels.end(), {0, 0, 255});
    velum_test::fakePack().entries["Blue.png"] = velum_test::encodePng(spec);
    CBitmap* blue = new CBitmap("Blue.png", false);
    velum_test::fakePack().entries.erase("Blue.png");
    ASSERT_TRUE(blue->isLoaded());

    auto* view = new CView(CRect(30, 30, 34, 34));
    view->setBackground(blue);
    blue->forget();  // the view holds its own reference
    box->setTransparency(true);
    box->addView(view);
    box->draw(ctx);
    EXPECT_EQ(ctx->getPixel(40, 50).blue, 254);  // (10 + 30, 20 + 30)
    EXPECT_EQ(ctx->getPixel(43, 53).blue, 254);
    EXPECT_EQ(ctx->getPixel(44, 50).alpha, 0);
    EXPECT_EQ(ctx->getPixel(39, 50).alpha, 0);
    EXPECT_FALSE(view->isDirty());  // drawing clears the view's flag
}
