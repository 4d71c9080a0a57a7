// Output-limiter view: the bar's fill by gain, its pixels, the release dial and the
// hand-over of the gain from the audio thread.
#include <gtest/gtest.h>

#include <thread>

#include "halyard/ParameterProperty.h"
#include "insertfx/CLimiterView.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

using namespace Velum;

namespace {

const CRect kView(175, 95, 525, 145);  // the system page's place for it

TEST(LimiterView, BarFillByGain) {
    struct Case {
        float gain, width;
    };
    // The bar spans 148 px: 6.02 dB fills a quarter, 24 dB and more all of it.
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, 37.1f}, {0.01f, 148.0f}, {0.0f, 148.0f}, {2.0f, -37.1f}};
    for (const Case& c : cases) EXPECT_NEAR(CLimiterView::reductionWidth(c.gain, 148.0f), c.width, 0.05f) << c.gain;
}

TEST(LimiterView, LayoutAndDial) {
    Halyard::ParameterProperty release;
    CLimiterView view(kView, &release);
    EXPECT_EQ(view.getBarRect(), CRect(295, 109, 445, 129));
    ASSERT_NE(view.getDial(), nullptr);
    EXPECT_EQ(view.getDial()->getViewSize(), CRect(265, 110, 281, 126));
    EXPECT_EQ(view.getDial()->getParameter(), &release);
    EXPECT_FLOAT_EQ(view.getGain(), 1.0f);
    CPoint outside(0, 0);
    EXPECT_EQ(view.onMouseExited(outside, 0), kMouseEventHandled);
}

// Filled pixels of the bar's middle row, away from its frame.
int filledColumns(float gain) {
    Halyard::ParameterProperty release;
    CLimiterView view(kView, &release);
    view.setGain(gain);
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    view.draw(ctx);
    int n = 0;
    for (int x = 297; x < 443; ++x) n += ctx->getPixel(x, 119).alpha > 64;
    ctx->forget();
    return n;
}

TEST(LimiterView, BarGrowsFromTheRightEdge) {
    EXPECT_EQ(filledColumns(1.0f), 0);
    EXPECT_EQ(filledColumns(0.01f), 443 - 297);
    const int quarter = filledColumns(0.5f);
    EXPECT_GE(quarter, 35);
    EXPECT_LE(quarter, 37);
}

TEST(LimiterView, AudioThreadGainReachesTheFrameAtIdle) {
    CFrame* frame = new CFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
    Halyard::ParameterProperty release;
    auto* view = new CLimiterView(kView, &release);
    frame->addView(view);
    CDrawContext* drawing = frame->createDrawContext();
    frame->draw(drawing);
    drawing->forget();
    ASSERT_EQ(frame->getPendingRects().getCount(), 0);
    std::thread audio([view] {
        for (int i = 0; i < 100; ++i) view->setGain(0.5f);
    });
    audio.join();
    EXPECT_EQ(frame->getPendingRects().getCount(), 0);
    EXPECT_FLOAT_EQ(view->getGain(), 0.5f);
    EXPECT_TRUE(view->applyPendingDirty());
    EXPECT_EQ(frame->getPendingRects().getCount(), 1);
    EXPECT_FALSE(view->applyPendingDirty());
    frame->removeAll(true);
    frame->forget();
}

}  // namespace
