// The scrolling level history: columns from samples, shaping, the scroll
// modes and restart markers, the bitmap's size and history, what is drawn
// where, the listener, and drawing while the audio thread holds the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/shared/CScrollingWaveRenderer.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace {

using Sibilcut::CRenderTarget;
using Sibilcut::CScrollingWaveRenderer;
using Velum::CColor;
using Velum::CRect;
using Column = CScrollingWaveRenderer::Column;

// Holds one reference to a bitmap to draw into: made with new, let go with forget() and not with
// delete. Pass it by reference, since a copy would share the pointer and call forget() a second
// time.
struct Target {
    Velum::CBitmap* bitmap = new Velum::CBitmap();
    Target(int w, int h) { bitmap->setSize(w, h); }
    ~Target() { bitmap->forget(); }
    Velum::CDrawContext* context() { return bitmap->getDrawContext(); }
    // Four bytes a pixel, rows stride bytes apart: pixel (7, 10) lies at firstRow + 10 * stride +
    // 28. The tests read byte 0 as blue, 2 as red and 3 as alpha.
    const uint8_t* pixel(int x, int y) const {
        const CanvasImage& image = bitmap->getImage();
        return image.firstRow + int64_t(y) * image.stride + 4 * x;
    }
};

// The same address sum for any bitmap; given the renderer's own, it lets a test tell what was
// rendered from what was copied into the target.
const uint8_t* pixelOf(Velum::CBitmap& b, int x, int y) {
    const CanvasImage& image = b.getImage();
    return image.firstRow + int64_t(y) * image.stride + 4 * x;
}

struct CountingTarget : CRenderTarget {
    void onRendered(CScrollingWaveRenderer*) override { ++calls; }
    int calls = 0;
};

// A time window that makes one column of every sample across width columns.
float columnPerSample(int width) { return (float(width) + 0.5f) * 1000.0f / 44100.0f; }

// Shaping off unless a test asks for it, so that columns hold the plain values.
class ScrollingWaveRendererTest : public ::testing::Test {
protected:
    ScrollingWaveRendererTest() {
        renderer.setTraceShaping(false, 0);
        renderer.setTraceShaping(false, 1);
    }
    // Sizes the history to width columns by drawing it once.
    void size(int width, int height = 100) {
        // Ten pixels larger than the view each way, so that the view lies wholly inside. The
        // renderer takes its width from the rectangle drawn, so call this before pushing samples
        // whose columns are to be counted.
        Target target(width + 10, height + 10);
        renderer.draw(target.context(), CRect(0, 0, width, height));
    }
    // n frames of left / right and the second signal.
    void push(int n, float left, float right, float second = 0.0f, int marker = -1) {
        // marker is the frame within this block at which a marker falls, -1 for none.
        std::vector<float> l(size_t(n), left), r(size_t(n), right), s(size_t(n), second);
        const float* channels[2] = {l.data(), r.data()};
        renderer.pushSamples(channels, s.data(), n, marker);
    }
    // Columns of two frames, +v and -v on both channels, with 0 and second.
    void pushSpread(int columns, float v, float second = 0.0f) {
        // Two frames fill one column while getSamplesPerPixel() is 2, so the caller has to set the
        // time window for that first. pushSpread(1, 0.5f, 0.25f) then gives trace 0 the range -0.5
        // .. 0.5 and trace 1 the range 0 .. 0.25; both channels carry the same samples, so their
        // mean is v again.
        std::vector<float> x, s;
        for (int i = 0; i < columns; ++i) {
            x.insert(x.end(), {v, -v});
            s.insert(s.end(), {0.0f, second});
        }
        const float* channels[2] = {x.data(), x.data()};
        renderer.pushSamples(channels, s.data(), int(x.size()), -1);
    }
    // x goes unchecked into the array the renderer hands out: keep it below the largest width
    // drawn so far.
    float live(Column c, int x) const { return renderer.liveColumn(c)[x]; }

    CScrollingWaveRenderer renderer;
};

TEST_F(ScrollingWaveRendererTest, ColumnsGatherTheirSamplesPerPixel) {
    renderer.setTraceShaping(false, 0);
    renderer.setTimeWindow(1000.0f);
    size(300);
    EXPECT_EQ(renderer.getWidth(), 300);
    // 1000 ms at 44100 Hz are 44100 frames; spread over 300 columns that is 147 each.
    EXPECT_EQ(renderer.getSamplesPerPixel(), 147);
    renderer.setScrollMode(CScrollingWaveRenderer::kFillThenScroll);
    std::vector<float> l(512), none(512, 0.0f);
    for (int i = 0; i < 512; ++i) l[size_t(i)] = float(i) / 512.0f;
    const float* channels[2] = {l.data(), none.data()};
    renderer.pushSamples(channels, none.data(), 512, -1);
    // 512 = 3 * 147 + 71: three finished columns, and 71 frames counted towards the fourth.
    EXPECT_EQ(renderer.getSampleCounter(), 71);
    // Three columns from the left (the marker at the first frame restarts nothing).
    EXPECT_EQ(renderer.getWriteColumn(), 3);
    // Column 0 holds frames 0 to 146 of the rising ramp and column 1 begins at frame 147, so the
    // maximum of one and the minimum of the next pin the boundary. The silent right channel halves
    // the mean, hence the 0.5.
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 0), 0.5f * 146.0f / 512.0f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMinimum0, 1), 0.5f * 147.0f / 512.0f);
    // The 71 frames gathered so far stay out of the history until their column is full.
    EXPECT_EQ(live(CScrollingWaveRenderer::kMaximum0, 3), 0.0f);
    // The window follows the width; nonsense is refused.
    renderer.setTimeWindow(2000.0f);
    EXPECT_EQ(renderer.getSamplesPerPixel(), 294);
    // NaN is in the list because it compares false with everything: a guard that merely rejects
    // values <= 0 would let it through.
    for (float bad : {0.0f, -5.0f, std::nanf("")}) renderer.setTimeWindow(bad);
    EXPECT_EQ(renderer.getTimeWindow(), 2000.0f);
}

TEST_F(ScrollingWaveRendererTest, ValuesAreMeanedHeldAndShaped) {
    struct Case {
        bool shaping;
        float left, right, second;
        float min0, max0, max1;
    };
    // What is stored for trace 0 is the mean of left and right: -0.25 and -0.75 give -0.5. Shaping
    // turns 1 into 1 - 0.5^3 = 0.875 and 2 into 1, and mirrors negative values, so -1 gives
    // -0.875.
    const Case cases[] = {
        {false, 0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f},  // opposite channels cancel
        {false, 3.0f, 3.0f, 3.0f, 2.0f, 2.0f, 2.0f},   // held at 2
        {false, -0.25f, -0.75f, 0.5f, -0.5f, -0.5f, 0.5f},
        {true, 1.0f, 1.0f, 2.0f, 0.875f, 0.875f, 1.0f},  // 1 - (1 - x / 2)^3
        {true, -1.0f, -1.0f, 0.0f, -0.875f, -0.875f, 0.0f},
    };
    for (const Case& c : cases) {
        CScrollingWaveRenderer r;
        r.setScrollMode(CScrollingWaveRenderer::kScroll);
        r.setTraceShaping(c.shaping, 0);
        r.setTraceShaping(c.shaping, 1);
        Target target(20, 20);
        // This draw fixes the width at 10; the window of ten frames set next then comes to one
        // frame a column.
        r.draw(target.context(), CRect(0, 0, 10, 10));
        r.setTimeWindow(10.0f * 1000.0f / 44100.0f);  // a column a frame
        std::vector<float> l(4, c.left), rr(4, c.right), s(4, c.second);
        const float* channels[2] = {l.data(), rr.data()};
        r.pushSamples(channels, s.data(), 4, -1);
        // In kScroll the newest column sits at the right edge, index 9 of 10. With one frame a
        // column its minimum and maximum are the same value.
        EXPECT_FLOAT_EQ(r.liveColumn(CScrollingWaveRenderer::kMinimum0)[9], c.min0) << c.left;
        EXPECT_FLOAT_EQ(r.liveColumn(CScrollingWaveRenderer::kMaximum0)[9], c.max0) << c.left;
        EXPECT_FLOAT_EQ(r.liveColumn(CScrollingWaveRenderer::kMaximum1)[9], c.max1) << c.left;
    }
    // The owner's scale: decibels, shaping of trace 0 and the zoom.
    CScrollingWaveRenderer r;
    // Shaping is on in a fresh renderer. The curve here is 1 - (1 - x)^3, without the halving that
    // samples get: 0.5 gives 1 - 0.125 = 0.875, and 1 stays 1.
    EXPECT_FLOAT_EQ(r.shapeValue(1.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(r.shapeValue(0.5f, false), 0.875f);
    r.setTraceShaping(false, 0);
    r.setVerticalZoom(2.0f);
    // -6 dB is 10^(-6 / 20) = 10^-0.3, about 0.501; the zoom of 2 brings it to about 1.002, so the
    // result is not cut off at 1.
    EXPECT_NEAR(r.shapeValue(-6.0f, true), 2.0 * std::pow(10.0, -0.3), 1e-6);
    // Zero and negative zooms are refused and the last good value stays.
    r.setVerticalZoom(0.0f);
    r.setVerticalZoom(-1.0f);
    EXPECT_EQ(r.getVerticalZoom(), 2.0f);
    EXPECT_EQ(r.shape(1e-20f), 0.0f) << "results below the smallest normal become 0";
}

TEST_F(ScrollingWaveRendererTest, ScrollModesPlaceColumns) {
    renderer.setTimeWindow(1000.0f);
    size(300);
    // The window holds 300.5 frames for 300 columns. The spare half frame keeps float rounding
    // from pushing the quotient below 1.
    renderer.setTimeWindow(columnPerSample(300));
    ASSERT_EQ(renderer.getSamplesPerPixel(), 1);
    renderer.setScrollMode(CScrollingWaveRenderer::kFillThenScroll);
    // Columns 1..300 fill from the left, 301..351 overwrite the last, then scrolling.
    for (int k = 1; k <= 351; ++k) push(1, float(k) / 1000.0f, float(k) / 1000.0f);
    // Each column carries its number / 1000, so a value tells which push landed there: column 0
    // still has the first, 298 the 299th, and 299 the 351st, the last of those that overwrote it.
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 0), 0.001f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 298), 0.299f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 299), 0.351f);
    // The 352nd column is the first to shift the history: the value at 0 drops out, 0.002 takes
    // its place, and 0.351 moves from 299 to 298.
    push(1, 0.352f, 0.352f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 0), 0.002f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 298), 0.351f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 299), 0.352f);

    CScrollingWaveRenderer single;
    single.setTraceShaping(false, 0);
    single.setScrollMode(CScrollingWaveRenderer::kSinglePass);
    Target target(20, 20);
    single.draw(target.context(), CRect(0, 0, 4, 10));
    single.setTimeWindow(columnPerSample(4));
    ASSERT_EQ(single.getSamplesPerPixel(), 1);
    std::vector<float> l = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, s(6, 0.0f);
    const float* channels[2] = {l.data(), l.data()};
    // Six one-frame columns into a width of four: 0.1 to 0.3 fill 0 to 2, then 0.4, 0.5 and 0.6
    // land on column 3 in turn. Nothing shifts in this mode.
    single.pushSamples(channels, s.data(), 6, -1);
    const float* m = single.liveColumn(CScrollingWaveRenderer::kMaximum0);
    EXPECT_FLOAT_EQ(m[0], 0.1f);
    EXPECT_FLOAT_EQ(m[2], 0.3f);
    EXPECT_FLOAT_EQ(m[3], 0.6f) << "the last column keeps being overwritten";
}

TEST_F(ScrollingWaveRendererTest, MarkersToggleAndEverySecondOneRestarts) {
    renderer.setTimeWindow(1000.0f);
    size(300);
    renderer.setScrollMode(CScrollingWaveRenderer::kFillThenScroll);
    // The phase goes from true to false here, and that direction does not restart the trace; the
    // change back to true does.
    push(1, 0.1f, 0.1f);
    EXPECT_FALSE(renderer.getMarkerPhase()) << "the countdown starts at 0: the first frame toggles";
    push(2000, 0.1f, 0.1f);
    const int column = renderer.getWriteColumn();
    // 2001 frames at 147 each make 13 columns. Being well past 1 matters, since otherwise the fall
    // to 1 below would not prove a restart.
    ASSERT_GT(column, 10);
    push(200, 0.1f, 0.1f, 0.0f, 10);
    EXPECT_TRUE(renderer.getMarkerPhase());
    EXPECT_EQ(renderer.getWriteColumn(), 1) << "restarted after frame 10, 189 frames make one more column";
    // The 189 frames after the restart left 189 - 147 = 42 in the counter; 42 + 200 = 242 fills
    // one more column, which takes the write position from 1 to 2.
    push(200, 0.1f, 0.1f, 0.0f, 10);
    EXPECT_FALSE(renderer.getMarkerPhase());
    EXPECT_EQ(renderer.getWriteColumn(), 2) << "the second marker toggles back without a restart";
    push(5, 0.1f, 0.1f, 0.0f, -1);
    EXPECT_FALSE(renderer.getMarkerPhase());
}

TEST_F(ScrollingWaveRendererTest, GrowingTheViewClearsTheHistoryAndShrinkingKeepsIt) {
    renderer.setScrollMode(CScrollingWaveRenderer::kScroll);
    renderer.setTraceShaping(false, 0);
    renderer.setTimeWindow(1000.0f);
    size(300);
    push(147 * 5, 0.4f, 0.4f);
    // 735 frames are five full columns, the newest at the right edge, 299.
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 299), 0.4f);
    size(200);
    EXPECT_EQ(renderer.getWidth(), 200);
    // 44100 / 200 = 220.5 is cut to 220 whole frames.
    EXPECT_EQ(renderer.getSamplesPerPixel(), 220);
    // Index 299 lies beyond the new width of 200: shrinking neither moves nor cuts the stored
    // columns.
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 299), 0.4f) << "kept";
    size(400);
    EXPECT_EQ(renderer.getWidth(), 400);
    for (int x = 0; x < 400; ++x) ASSERT_EQ(live(CScrollingWaveRenderer::kMaximum0, x), 0.0f) << x;
    EXPECT_EQ(renderer.bitmap().getWidth(), 400.0);
    size(100, 50);
    // The bitmap keeps the largest width so far, so its size says nothing about the current view;
    // ask getWidth() for that.
    EXPECT_EQ(renderer.bitmap().getWidth(), 400.0) << "the bitmap never shrinks";
}

TEST_F(ScrollingWaveRendererTest, TracesAreDrawnAboutTheCentreAndAboveTheBottom) {
    renderer.setScrollMode(CScrollingWaveRenderer::kScroll);
    renderer.setTraceShaping(false, 0);
    renderer.setTraceShaping(false, 1);
    // Opaque, and the same for fill and line, so that a pixel's bytes tell which trace covers it,
    // whichever of the two painted it.
    renderer.setFillColor(CColor(255, 0, 0, 255), 0);
    renderer.setLineColor(CColor(255, 0, 0, 255), 0);
    renderer.setFillColor(CColor(0, 0, 255, 255), 1);
    renderer.setLineColor(CColor(0, 0, 255, 255), 1);
    // 20.5 frames across the 10 columns drawn below make 2 a column, which pushSpread() needs.
    renderer.setTimeWindow(columnPerSample(20));
    Target target(20, 110);
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    ASSERT_EQ(renderer.getSamplesPerPixel(), 2);
    // Columns 0..4: trace 0 within -0.5 .. 0.5; columns 5..9: within -1 .. 1,
    // trace 1 within 0 .. 0.25.
    pushSpread(5, 0.5f);
    pushSpread(5, 1.0f, 0.25f);
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    Velum::CBitmap& b = renderer.bitmap();
    // half = 49.5 about the centre 49.5: 0.5 reaches y 24.5, -0.5 y 74.5, 1.0 y 0.5.
    auto red = [&](int x, int y) { return pixelOf(b, x, y)[2]; };
    auto blue = [&](int x, int y) { return pixelOf(b, x, y)[0]; };
    // Rows 22 and 26 straddle the upper edge and 73 and 77 the lower one, with room left for the
    // line's thickness.
    EXPECT_EQ(red(2, 22), 0) << "above half-way";
    EXPECT_GT(red(2, 26), 200);
    EXPECT_GT(red(2, 73), 200);
    EXPECT_EQ(red(2, 77), 0);
    EXPECT_GT(red(7, 1), 200) << "1.0 one pixel below the top";
    EXPECT_GT(red(7, 70), 200);
    // Trace 1: H = 100 above the base 100.5; 0.25 reaches y 75.5.
    EXPECT_GT(blue(7, 80), 200);
    EXPECT_EQ(blue(7, 72), 0);
    EXPECT_EQ(blue(2, 80), 0) << "no second signal there";
    // The copy into the target.
    EXPECT_GT(target.pixel(7, 10)[2], 200);
}

TEST_F(ScrollingWaveRendererTest, TheListenerIsToldAtEveryRenderingAlsoWithBothTracesHidden) {
    CountingTarget listener;
    // The pointer is used at later draws, so the listener must live as long as drawing goes on.
    renderer.setListener(&listener);
    renderer.setListener(nullptr);  // ignored
    renderer.setTraceVisible(false, 0);
    renderer.setTraceVisible(false, 1);
    renderer.setTimeWindow(1000.0f);
    Target target(40, 40);
    renderer.draw(target.context(), CRect(0, 0, 30, 30));
    EXPECT_EQ(listener.calls, 1);
    renderer.draw(target.context(), CRect(0, 0, 30, 30));
    EXPECT_EQ(listener.calls, 1) << "nothing changed, nothing rendered";
    // 30 columns of 1470 frames each: 2000 frames finish one, which is enough to make the next
    // draw render again.
    push(2000, 0.5f, 0.5f);
    renderer.draw(target.context(), CRect(0, 0, 30, 30));
    EXPECT_EQ(listener.calls, 2);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(pixelOf(renderer.bitmap(), 15, y)[3], 0) << "cleared, nothing drawn";
}

TEST_F(ScrollingWaveRendererTest, DrawingWhileTheLockIsHeldReblitsTheOldPictureAtOnce) {
    renderer.setScrollMode(CScrollingWaveRenderer::kScroll);
    renderer.setTraceShaping(false, 0);
    renderer.setTimeWindow(columnPerSample(20));
    Target target(20, 110);
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    // Ten columns fill the whole width, and 0.9 reaches above row 10, so the pixel checked below
    // lies inside the trace.
    pushSpread(10, 0.9f);
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    ASSERT_GT(pixelOf(renderer.bitmap(), 5, 10)[3], 0);
    const uint8_t before = target.pixel(5, 10)[3];

    // 1 means that the other thread holds the lock, 2 that it may let go. A thread of its own
    // takes the lock, so that pushing and drawing here meet a lock they do not own.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        ASSERT_TRUE(renderer.tryLockColumns());
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        renderer.unlockColumns();
    });
    while (stage.load() != 1) std::this_thread::yield();
    // The audio thread's columns wait; the picture stays as it was.
    pushSpread(10, 0.0f);
    EXPECT_FLOAT_EQ(live(CScrollingWaveRenderer::kMaximum0, 9), 0.9f);
    // With the target wiped, the pixel can come back only if draw() copies the old bitmap without
    // waiting for the lock.
    target.context()->clear();
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    EXPECT_EQ(target.pixel(5, 10)[3], before);
    stage = 2;
    holder.join();
    // One more column, pushed with the lock free, brings the ten waiting ones in with it: eleven
    // zero columns replace the whole width of ten.
    pushSpread(1, 0.0f);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(live(CScrollingWaveRenderer::kMaximum0, x), 0.0f) << x;
    target.context()->clear();
    renderer.draw(target.context(), CRect(0, 0, 10, 101));
    EXPECT_EQ(target.pixel(5, 10)[3], 0) << "rendered anew";
}

TEST_F(ScrollingWaveRendererTest, MissingInputsChangeNothing) {
    renderer.setTimeWindow(1000.0f);
    size(50);
    std::vector<float> x(100, 0.5f);
    const float* channels[2] = {x.data(), x.data()};
    const float* half[2] = {x.data(), nullptr};
    // In turn: no channel array, a null right channel, no second signal, and no frames. At 882
    // frames a column, a block of 100 taken by mistake would show in the sample counter.
    renderer.pushSamples(nullptr, x.data(), 100, -1);
    renderer.pushSamples(half, x.data(), 100, -1);
    renderer.pushSamples(channels, nullptr, 100, -1);
    renderer.pushSamples(channels, x.data(), 0, -1);
    EXPECT_EQ(renderer.getSampleCounter(), 0);
    renderer.setLineWidth(0.0f, 0);
    renderer.setLineWidth(-1.0f, 1);
    Target target(60, 60);
    // Neither a null context nor an empty rectangle may replace the width of 50 set by size().
    renderer.draw(nullptr, CRect(0, 0, 50, 50));
    renderer.draw(target.context(), CRect(0, 0, 0, 0));
    EXPECT_EQ(renderer.getWidth(), 50);
}

}  // namespace
