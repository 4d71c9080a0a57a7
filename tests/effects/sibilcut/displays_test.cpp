// The detection and the processing display on a headless frame: geometry,
// grids, the spectrum from the audio thread, handles and drags with their
// limits, read-outs and cursors, the meter, the tint, and the zoom.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "display_fixture.h"
#include "effects/sibilcut/CDetectionDisplay.h"
#include "effects/sibilcut/CProcessingDisplay.h"
#include "sibilcut_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;
using Velum::CPoint;
using Velum::CRect;

// Each test hangs a display on a headless frame, changes it through effect parameters, audio
// samples, mouse calls or timer ticks made by hand, and then judges it by its getters or by the
// pixels of an off-screen bitmap. No timer runs by itself here: a test calls timerFired to decide
// when a display takes over what was left for it. Handle positions are read after a drawing, so
// they match the parameters of that moment. The fixture owns the effect, the window and the
// bitmap, and takes the views down before the effect they point to.
const CRect kDetectionRect(139, 125, 559, 164);
// The editor puts the displays at these same places. The expected pixels are worked out from the
// edges: the wave area runs from y 196 to 300, so its centre is 248 and full scale is 52 pixels
// away from it.
const CRect kProcessingRect(139, 178, 559, 317);

// The effect is declared before the window, so even without TearDown it would outlive the frame
// and the views on it.
class SibilcutDisplayTest : public SibilcutEffectTest {
protected:
    void SetUp() override {
        SibilcutEffectTest::SetUp();
        fx = makeEffect();
        // As large as the frame, so a view's own coordinates can be used directly as pixel
        // positions in getPixel.
        target->setSize(700, 400);
    }
    void TearDown() override {
        // The views hold a bare pointer to the effect, so they must go while it still exists. The
        // argument also gives up the frame's reference to them.
        window.frame->removeAll(true);
        // Gives back the reference the bitmap got from new; nothing else in the fixture releases
        // it.
        target->forget();
        SibilcutEffectTest::TearDown();
    }
    // The frame takes over the view, so a test must not delete it. The concrete type comes back,
    // which lets the caller use the display's own getters.
    template <class View>
    View* attach(View* view) {
        window.frame->addView(view);
        return view;
    }
    // The bitmap is cleared first, so a pixel with alpha above 0 was painted by this drawing and
    // not left over from an earlier one.
    Velum::CDrawContext* draw(Velum::CView* view) {
        Velum::CDrawContext* context = target->getDrawContext();
        context->clear();
        view->draw(context);
        return context;
    }
    void down(Velum::CView* v, CPoint p, Velum::CMouseButtons b = Velum::kLButton) { v->onMouseDown(p, b); }
    // The left button is held by default, which makes the move part of a drag. Tests pass 0 to
    // hover.
    void move(Velum::CView* v, CPoint p, Velum::CMouseButtons b = Velum::kLButton) { v->onMouseMoved(p, b); }
    void up(Velum::CView* v, CPoint p) { v->onMouseUp(p, 0); }

    std::unique_ptr<CFXSibilcut> fx;
    DisplayWindow window{CRect(0, 0, 700, 400)};
    Velum::CBitmap* target = new Velum::CBitmap();
};

// Processing display.

TEST_F(SibilcutDisplayTest, ProcessingDisplayLaysOutItsFourAreasFromTheDivider) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    // The meter starts at left edge + divider - 14.5, here 139 + 100 - 14.5 = 224.5, and is 30
    // pixels wide.
    EXPECT_EQ(d->getDividerX1(), 224.5) << "divider 100 at first";
    d->setDividerPosition(105);
    EXPECT_EQ(d->getDividerX1(), 229.5);
    EXPECT_EQ(d->getDividerX2(), 259.5);
    EXPECT_EQ(d->getBandArea(), CRect(139, 183, 229.5, 312));
    EXPECT_EQ(d->getMeterArea(), CRect(229.5, 178, 259.5, 317));
    // The history ends 20 pixels before the right edge of the view, 559 - 20 = 539, which leaves
    // 539 - 259.5 = 279.5 pixels for it.
    EXPECT_EQ(d->getHistoryArea(), CRect(259.5, 179, 539, 317));
    EXPECT_EQ(d->getWaveArea(), CRect(259.5, 196, 539, 300));
    EXPECT_EQ(d->getCentreY(), 248.0);
}

// The step is the finest one whose lines still stand 25 pixels apart, and the spacing is cut to
// whole pixels. With 1000 ms on 279.5 pixels, 125 ms takes 34.9 pixels and gives 34, while half
// that step would leave about 17. For 100 ms the step is a whole 12 ms, or 33.5 pixels.
TEST_F(SibilcutDisplayTest, TimeGridStepsKeepTheirLinesAtLeast25PixelsApart) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);  // 279.5 pixels of history
    struct Case {
        float windowMs;
        int32_t step, spacing;
    };
    for (const Case& c : {Case{1000, 125, 34}, Case{100, 12, 33}, Case{8000, 1000, 34}, Case{10, 1, 27},
                          Case{1285, 125, 27}, Case{60000, 8000, 37}}) {
        d->setTimeWindow(c.windowMs);
        int32_t step = 0, spacing = 0;
        d->timeGridStep(step, spacing);
        EXPECT_EQ(step, c.step) << c.windowMs;
        EXPECT_EQ(spacing, c.spacing) << c.windowMs;
    }
}

// A level lies 52 * 10^(dB / 20) pixels from the centre at zoom 1. For -6 dB that is about 26
// pixels, so its lines are expected in rows 221 and 273.
TEST_F(SibilcutDisplayTest, OnlyTheLevelLinesWithRoomAreDrawn) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);
    // A threshold at -96 dB keeps its lines on the centre, out of the way.
    set(*fx, kThreshold, kGainMinus96dB);
    Velum::CDrawContext* context = draw(d);
    auto painted = [&](double y) { return context->getPixel(400, y).alpha > 0; };
    for (double y : {211.0, 221.0, 234.0, 260.0, 273.0, 283.0}) EXPECT_TRUE(painted(y)) << y;
    // The -24 dB pair (244.5 and 250.5) is only 6 pixels apart: skipped, and all below it.
    for (double y : {244.0, 250.0, 240.0, 203.0}) EXPECT_FALSE(painted(y)) << y;
    // Zoomed, the lines move out and more find room.
    d->setVerticalZoom(4.0f);
    context = draw(d);
    EXPECT_FALSE(painted(211.0));
    // At zoom 4 the -24 dB line is 52 * 4 * 0.063 = 13.1 pixels from the centre, in row 234, where
    // there is now room for it. The +0.5 and -0.5 cancel out.
    EXPECT_TRUE(painted(std::floor(248.0 - 52.0 * 4.0 * std::pow(10.0, -24.0 / 20.0)) + 0.5 - 0.5));
}

TEST_F(SibilcutDisplayTest, ThresholdLinesFollowTheThresholdAndTheirDragStaysUnderThePointer) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);
    struct Case {
        float threshold;
        double upper, lower;
    };
    // Half of full scale is 26 pixels from the centre, which gives 222.5 and 273.5 on the
    // half-pixel grid. At -96 dB the two lines all but meet at the centre, yet both keep a handle
    // of 5 pixels to either side.
    for (const Case& c : {Case{1.0f, 196.5, 299.0}, Case{kGainMinus96dB, 247.5, 248.0}, Case{0.5f, 222.5, 273.5}}) {
        set(*fx, kThreshold, c.threshold);
        draw(d);
        EXPECT_EQ(d->getUpperHandle(), CRect(259.5, c.upper - 5, 539, c.upper + 5)) << c.threshold;
        EXPECT_EQ(d->getLowerHandle(), CRect(259.5, c.lower - 5, 539, c.lower + 5)) << c.threshold;
    }
    // The threshold comes from where the pointer is, not from how far it has moved. 26 of 52
    // pixels give 0.5 at zoom 1 and 0.25 at zoom 2, although the line was grabbed at 299 and not
    // at 300.
    for (float zoom : {1.0f, 2.0f}) {
        d->setVerticalZoom(zoom);
        set(*fx, kThreshold, 1.0f);
        draw(d);
        const double grab = d->getLowerHandle().getCenter().y;
        down(d, CPoint(400, grab));
        EXPECT_TRUE(d->isDragging());
        EXPECT_EQ(window.frame->cursor, 3);
        move(d, CPoint(400, 248 + 26));  // a quarter of the wave height below the centre
        EXPECT_FLOAT_EQ(value(*fx, kThreshold), 0.5f / zoom) << zoom;
        draw(d);
        EXPECT_NEAR(d->getLowerHandle().getCenter().y, 274.0, 1.0) << "the line under the pointer, zoom " << zoom;
        // The lower line is pulled past the centre to the upper side. The value stops at its
        // minimum there and does not rise again as a mirrored one would.
        move(d, CPoint(400, 10));
        EXPECT_EQ(value(*fx, kThreshold), kGainMinus96dB) << "held at the centre";
        up(d, CPoint(400, 10));
        EXPECT_FALSE(d->isDragging());
    }
}

// A zoom that bent the parameter's skew would change what a recorded automation value means. So
// the same normalized 0.3 has to give exactly the same threshold after a run through several
// zooms.
TEST_F(SibilcutDisplayTest, TheZoomScalesTheDrawingAndLeavesTheThresholdsMappingAlone) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    Halyard::ParameterProperty* threshold = parameter(*fx, kThreshold);
    threshold->setNormalized(0.3f);
    const float before = threshold->getValue();
    for (float zoom : {1000.0f, 3.0f, 1.0f}) {
        d->setVerticalZoom(zoom);
        EXPECT_EQ(threshold->getSkew(), 0.0f) << zoom;
        EXPECT_EQ(d->history().getVerticalZoom(), zoom);
    }
    threshold->setNormalized(0.3f);
    EXPECT_EQ(threshold->getValue(), before) << "automation maps as the table says";
}

TEST_F(SibilcutDisplayTest, DraggingTheCurveMovesTheRangeHalfADecibelAPixel) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);
    draw(d);
    const auto& points = d->curve(CProcessingDisplay::kRangeCurve).getPoints();
    const double x = 184.0;
    // The curve has one point for each pixel column from the left edge of the strip, so x 184 is
    // point 45. The height is copied now because the curve moves as soon as the drag changes the
    // range.
    const double y = points[size_t(x - 139.0)].y;
    move(d, CPoint(x, y), 0);
    EXPECT_TRUE(d->isCurveHovered());
    EXPECT_EQ(window.frame->cursor, 3);
    down(d, CPoint(x, y));
    // Ten pixels up at half a decibel each make +5 dB, from a range of 0 dB at the start.
    move(d, CPoint(x, y - 10));
    EXPECT_NEAR(20.0 * std::log10(value(*fx, kRange)), 5.0, 1e-4);
    // Counted from where the drag began and not from the last move: 6 pixels below the start give
    // -3 dB.
    move(d, CPoint(x, y + 6));
    EXPECT_NEAR(20.0 * std::log10(value(*fx, kRange)), -3.0, 1e-4);
    // 100 pixels would be +50 dB, so the limit of +24 dB holds.
    move(d, CPoint(x, y - 100));
    EXPECT_NEAR(20.0 * std::log10(value(*fx, kRange)), 24.0, 1e-4) << "stops at +24 dB";
    up(d, CPoint(x, y - 100));
    // Away from the curve nothing starts.
    const float range = value(*fx, kRange);
    draw(d);
    // The press lands 20 pixels below the curve, so no drag starts and the move after it, button
    // held, must leave the range alone.
    down(d, CPoint(x, d->curve(CProcessingDisplay::kRangeCurve).getPoints()[45].y + 20));
    EXPECT_FALSE(d->isDragging());
    move(d, CPoint(x, 190));
    EXPECT_EQ(value(*fx, kRange), range);
}

TEST_F(SibilcutDisplayTest, ReadoutsAndTheWheelOverTheBandStrip) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);
    draw(d);
    move(d, CPoint(400, d->getUpperHandle().getCenter().y), 0);
    EXPECT_TRUE(d->isThresholdHovered());
    char text[Halyard::kDisplayTextSize];
    // The expected text is made by the parameter's own formatting, so the test compares the
    // read-out with it and does not fix the wording.
    parameter(*fx, kThreshold)->formatValue(value(*fx, kThreshold), text, 3);
    EXPECT_EQ(window.frame->readout, text);
    // Y 240 lies between the two threshold lines, on neither handle, so the read-out is emptied
    // and the cursor goes back to 0.
    move(d, CPoint(400, 240), 0);
    EXPECT_EQ(window.frame->readout, "");
    EXPECT_EQ(window.frame->cursor, 0);
    CPoint out(600, 10);
    d->onMouseExited(out, 0);
    EXPECT_FALSE(d->isThresholdHovered());

    set(*fx, kProcessWidth, 0.98f);
    // One notch is 0.05: 0.98 + 0.05 would be 1.03 and is held at 1, and one notch back gives
    // 0.95.
    EXPECT_TRUE(d->onWheel(CPoint(170, 250), 1.0f, 0));
    EXPECT_EQ(value(*fx, kProcessWidth), 1.0f);
    EXPECT_TRUE(d->onWheel(CPoint(170, 250), -1.0f, 0));
    EXPECT_FLOAT_EQ(value(*fx, kProcessWidth), 0.95f);
    // X 400 is in the history, to the right of the strip that ends at 229.5. The false result
    // reports the wheel as not used.
    EXPECT_FALSE(d->onWheel(CPoint(400, 250), 1.0f, 0)) << "only over the band strip";
    EXPECT_FLOAT_EQ(value(*fx, kProcessWidth), 0.95f);
}

TEST_F(SibilcutDisplayTest, CurvesFollowWidthAndRangeAtTheNextDrawingOrTick) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    EXPECT_EQ(d->curve(CProcessingDisplay::kRangeCurve).getBand(0).q, 0.5f) << "at once from construction";
    set(*fx, kProcessWidth, 0.8f);
    set(*fx, kRange, 0.5f);
    // Setting a parameter leaves the curve untouched and asks for a redraw. The new values arrive
    // with the tick, or with a drawing.
    EXPECT_EQ(d->curve(CProcessingDisplay::kRangeCurve).getBand(0).q, 0.5f) << "not on the caller's thread";
    EXPECT_TRUE(d->isRedrawPending());
    d->timerFired(25);
    EXPECT_FALSE(d->isRedrawPending());
    for (auto c : {CProcessingDisplay::kRangeCurve, CProcessingDisplay::kGainCurve})
        EXPECT_EQ(d->curve(c).getBand(0).q, 0.8f);
    // Width reaches both curves, but the range sets the gain of this one: 0.5 is about -6 dB. The
    // other curve takes its gain from the gain reduction, as the meter test shows.
    EXPECT_FLOAT_EQ(d->curve(CProcessingDisplay::kRangeCurve).getBand(0).gain, 20.0f * std::log10(0.5f));
}

TEST_F(SibilcutDisplayTest, TheMeterRisesAtOnceAndFallsByAFractionATick) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    set(*fx, kThreshold, kGainMinus96dB);
    set(*fx, kRange, std::pow(10.0f, -0.6f));  // -12 dB
    fx->reset();
    const StereoSignal loud = qor_test::stereoNoise(512, 0.5f, 3);
    StereoSignal out(512);
    // Both inputs get the same signal, so the detector hears what is being processed. The
    // const_cast is needed because StereoBuffers holds plain float pointers.
    auto block = [&](const StereoSignal& x) {
        const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
        StereoBuffers o{out.l.data(), out.r.data()};
        fx->processSidechain(in, in, o, nullptr, 512);
    };
    for (int i = 0; i < 20; ++i) block(loud);
    d->timerFired(25);
    EXPECT_NEAR(d->getShownGainChange(), -12.0f, 0.01f);
    EXPECT_EQ(d->curve(CProcessingDisplay::kGainCurve).getBand(0).gain, fx->getGainReduction());
    // No tick runs during these blocks, so the meter still shows the old -12 dB while the effect's
    // own reduction has gone back to 0.
    for (int i = 0; i < 200; ++i) block(StereoSignal(512));
    ASSERT_NEAR(fx->getGainReduction(), 0.0f, 1e-6f);
    const float shown = d->getShownGainChange();
    d->timerFired(25);
    // One tick takes off 3.5 % of what is shown: -12 dB becomes about -11.58 dB.
    EXPECT_NEAR(d->getShownGainChange(), shown * (1.0f - 0.035f), 1e-4f);
}

TEST_F(SibilcutDisplayTest, ColumnsInWhichTheFilterWorkedTurnGreen) {
    auto* d = attach(new CProcessingDisplay(kProcessingRect, fx.get()));
    d->setDividerPosition(105);
    // 279.5 columns of two samples are 559 samples, or about 12.7 ms at 44100 Hz.
    d->setTimeWindow(279.5f * 2.0f * 1000.0f / 44100.0f);  // two samples a column
    draw(d);
    std::vector<float> x(600), gain(600);
    for (size_t i = 0; i < x.size(); ++i) {
        // The alternating sign makes a pair of samples reach from -0.4 to 0.4, so the wave covers
        // the middle row in each column.
        x[i] = i % 2 ? 0.4f : -0.4f;
        gain[i] = i < 300 ? 0.0f : 1.0f;
    }
    const float* channels[2] = {x.data(), x.data()};
    d->pushSamples(channels, gain.data(), 600);
    draw(d);
    Velum::CBitmap& picture = d->history().bitmap();
    // A pixel takes four bytes with the alpha last, and green is byte 1. Rows are found through
    // the stride, which need not be four times the width.
    auto pixel = [&](int px, int py) {
        const CanvasImage& image = picture.getImage();
        return image.firstRow + int64_t(py) * image.stride + 4 * px;
    };
    // The latest 150 columns (right) carry gain 1, the 129 before them none.
    const uint8_t* worked = pixel(270, 52);
    const uint8_t* idle = pixel(60, 52);
    EXPECT_EQ(worked[0], 0);
    EXPECT_EQ(worked[2], 0);
    EXPECT_GT(worked[1], idle[1]);
    EXPECT_GT(idle[0], 0);
    EXPECT_GT(idle[2], 0);
    EXPECT_EQ(worked[3], idle[3]) << "alpha stays";
}

TEST_F(SibilcutDisplayTest, WithoutAnEffectOnlyTheStripAndOutlinesAreDrawn) {
    // A display must cope with a null effect in drawing, mouse and timer calls, not just at
    // construction.
    auto* d = attach(new CProcessingDisplay(kProcessingRect, nullptr));
    Velum::CDrawContext* context = draw(d);
    EXPECT_GT(context->getPixel(139, 250).alpha, 0) << "the outline";
    EXPECT_EQ(context->getPixel(400, 211).alpha, 0) << "no level grid";
    down(d, CPoint(400, 197));
    EXPECT_FALSE(d->isDragging());
    d->timerFired(25);
    EXPECT_EQ(d->getShownGainChange(), 0.0f);
}

// Detection display.

TEST_F(SibilcutDisplayTest, DetectionAxisRunsLogarithmicallyFrom3750To12250Hz) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    EXPECT_EQ(d->getPlotRect(), CRect(140, 126, 558, 151));
    EXPECT_NEAR(d->xOfFrequency(3750), 140.0, 1e-3);
    EXPECT_NEAR(d->xOfFrequency(12250), 558.0, 1e-3);
    EXPECT_EQ(d->xOfFrequency(100), d->xOfFrequency(3750));
    EXPECT_EQ(d->xOfFrequency(20000), d->xOfFrequency(12250));
    // The scale is logarithmic, so the middle pixel (140 + 558) / 2 = 349 belongs to the geometric
    // mean, about 6778 Hz, and not to the arithmetic mean of 8000 Hz.
    EXPECT_NEAR(d->xOfFrequency(std::sqrt(3750.0 * 12250.0)), 349.0, 1e-2) << "the geometric middle";
    for (double f : {4000.0, 6000.0, 11999.0}) EXPECT_NEAR(d->frequencyAtX(d->xOfFrequency(f)), f, 1e-3 * f);
}

TEST_F(SibilcutDisplayTest, ColumnsAreOpaqueFromMinus48DbAndFadeBelow) {
    struct Case {
        float dB;
        int32_t alpha;
    };
    for (const Case& c : {Case{0, 255}, Case{-48, 255}, Case{26, 255}, Case{-192, 2}, Case{-60, 74}})
        EXPECT_EQ(CDetectionDisplay::columnAlpha(c.dB), c.alpha) << c.dB;
}

TEST_F(SibilcutDisplayTest, AFullScaleSineOnABinReads26Point4Db) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    // 160 whole periods fit into 1024 samples, which puts the sine exactly on bin 160, at 6890.625
    // Hz.
    const double hz = 160.0 * 44100.0 / 1024.0;
    const StereoSignal sine = tone(1024, hz, 44100, 1.0f);
    const float* channels[2] = {sine.l.data(), sine.r.data()};
    d->pushSamples(channels, 1000);
    EXPECT_EQ(d->getCapturePosition(), 1000);
    // These 24 samples are the start of the sine again and not its end, so the first analysis has
    // a jump in it. The test therefore checks only that the position wraps and a redraw is asked
    // for.
    d->pushSamples(channels, 24);
    EXPECT_EQ(d->getCapturePosition(), 0);
    EXPECT_TRUE(d->isRedrawPending());
    // A whole sine in one analysis.
    d->pushSamples(channels, 1024);
    // A real sine puts half its amplitude into its bin: 20 * log10(0.5 * 0.42) + 40 is about 26.4
    // dB, the same scale the editor test uses for a constant signal.
    EXPECT_NEAR(d->analysedLevels()[160], 26.4, 0.1);
    EXPECT_LT(d->analysedLevels()[100], -40.0f);
    // The display takes a rise at once and lets a fall decay by 6 % a tick.
    d->timerFired(25);
    EXPECT_EQ(d->displayedLevels()[160], d->analysedLevels()[160]);
    EXPECT_FALSE(d->isRedrawPending());
    const StereoSignal silence(1024);
    const float* quiet[2] = {silence.l.data(), silence.r.data()};
    const float peak = d->displayedLevels()[160];
    d->pushSamples(quiet, 1024);
    EXPECT_EQ(d->analysedLevels()[160], CDetectionDisplay::kFloorDb);
    d->timerFired(25);
    // The fall covers 6 % of the remaining distance to the floor, so it slows down as it gets
    // nearer.
    EXPECT_NEAR(d->displayedLevels()[160], peak + (CDetectionDisplay::kFloorDb - peak) * 0.06, 1e-4);
}

TEST_F(SibilcutDisplayTest, ABusyDisplaySkipsTheAnalysisWithoutWaiting) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    const StereoSignal sine = tone(1024, 6890.625, 44100, 1.0f);
    const float* channels[2] = {sine.l.data(), sine.r.data()};
    std::atomic<int> stage{0};
    std::thread gui([&] {
        // This thread plays the GUI in the middle of a drawing and keeps the lock until stage is
        // 2. That is set after pushSamples has returned, so a pushSamples that waited for the lock
        // would hang the test.
        d->displayLock().enter();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        d->displayLock().leave();
    });
    while (stage.load() != 1) std::this_thread::yield();
    d->pushSamples(channels, 1024);
    // Zero is the level from before any analysis. The full buffer is dropped and capture starts
    // again at 0, so the next 1024 samples are analysed normally.
    EXPECT_EQ(d->analysedLevels()[160], 0.0f) << "skipped";
    EXPECT_EQ(d->getCapturePosition(), 0);
    stage = 2;
    gui.join();
    d->pushSamples(channels, 1024);
    EXPECT_NEAR(d->analysedLevels()[160], 26.4, 0.1);
}

TEST_F(SibilcutDisplayTest, HandlesDragTheBandEdgesWithinTheirLimits) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    draw(d);
    const double y = d->getPlotRect().getCenter().y;
    // Draws first, since an earlier drag or a set may have moved the handles. The target is given
    // in Hz and turned into a pixel, which the display turns back.
    auto drag = [&](CDetectionDisplay::Handle h, double toHz) {
        draw(d);
        const CPoint at = d->getHandleRect(h).getCenter();
        down(d, at);
        EXPECT_TRUE(d->isDragging()) << h;
        EXPECT_EQ(window.frame->cursor, 2);
        move(d, CPoint(d->xOfFrequency(toHz), y));
        up(d, CPoint(d->xOfFrequency(toHz), y));
    };
    // The high edge is at 8000 Hz, so the low one stops at 7600.
    drag(CDetectionDisplay::kLowHandle, 7900);
    EXPECT_EQ(value(*fx, kLowFrequency), 7600.0f) << "400 Hz below the high edge";
    drag(CDetectionDisplay::kLowHandle, 3000);
    EXPECT_EQ(value(*fx, kLowFrequency), 4000.0f);
    drag(CDetectionDisplay::kHighHandle, 4100);
    EXPECT_EQ(value(*fx, kHighFrequency), 4400.0f) << "400 Hz above the low edge";
    drag(CDetectionDisplay::kHighHandle, 12250);
    EXPECT_EQ(value(*fx, kHighFrequency), 12000.0f);
    // The centre keeps the width, also across the old band, and stops at the ends.
    set(*fx, kLowFrequency, 5000);
    set(*fx, kHighFrequency, 6000);
    // The edges move together, from 5000 and 6000 to 9500 and 10500. If the low edge were held 400
    // Hz below the old high one, it would stick at 5600.
    drag(CDetectionDisplay::kCentreHandle, 10000);
    EXPECT_NEAR(value(*fx, kLowFrequency), 9500.0f, 1.0f);
    EXPECT_NEAR(value(*fx, kHighFrequency) - value(*fx, kLowFrequency), 1000.0f, 0.01f);
    // A centre at 4200 would put the low edge at 3700. It stops at 4000, and the high edge stops
    // with it at 5000, so the band is not squeezed.
    drag(CDetectionDisplay::kCentreHandle, 4200);
    EXPECT_NEAR(value(*fx, kLowFrequency), 4000.0f, 0.01f);
    EXPECT_NEAR(value(*fx, kHighFrequency), 5000.0f, 0.01f);
    drag(CDetectionDisplay::kCentreHandle, 12200);
    EXPECT_NEAR(value(*fx, kHighFrequency), 12000.0f, 0.01f);
    EXPECT_NEAR(value(*fx, kLowFrequency), 11000.0f, 0.01f);
}

TEST_F(SibilcutDisplayTest, HoverShowsTheValuesAndLeavingClearsThem) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    draw(d);
    move(d, d->getHandleRect(CDetectionDisplay::kCentreHandle).getCenter(), 0);
    EXPECT_EQ(d->getActiveHandle(), CDetectionDisplay::kCentreHandle);
    EXPECT_EQ(window.frame->readout, "Low: 6000.0Hz, High: 8000.0Hz");
    EXPECT_EQ(window.frame->cursor, 2);
    move(d, d->getHandleRect(CDetectionDisplay::kLowHandle).getCenter(), 0);
    char text[Halyard::kDisplayTextSize];
    parameter(*fx, kLowFrequency)->formatValue(6000.0f, text, 3);
    EXPECT_EQ(window.frame->readout, text);
    CPoint away(700, 0);
    d->onMouseExited(away, 0);
    EXPECT_EQ(window.frame->readout, "");
    EXPECT_EQ(d->getActiveHandle(), CDetectionDisplay::kNone);
    // During a drag the handle stays lit when the pointer leaves.
    down(d, d->getHandleRect(CDetectionDisplay::kHighHandle).getCenter());
    d->onMouseExited(away, Velum::kLButton);
    EXPECT_EQ(d->getActiveHandle(), CDetectionDisplay::kHighHandle);
    EXPECT_NE(window.frame->readout, "");
    // The drag goes on until the button-up call, so the cursor stays even though this move reports
    // no button.
    move(d, CPoint(300, 130), 0);
    EXPECT_EQ(window.frame->cursor, 2);
    up(d, CPoint(300, 130));
    EXPECT_EQ(window.frame->cursor, 0);
}

TEST_F(SibilcutDisplayTest, DetectionDisplayWithoutAnEffectDrawsTheSpectrumOnly) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, nullptr));
    draw(d);
    down(d, CPoint(300, 138));
    EXPECT_FALSE(d->isDragging());
    EXPECT_EQ(d->getHandleRect(CDetectionDisplay::kLowHandle), CRect());
}

TEST_F(SibilcutDisplayTest, FrequencyChangesFromAnyThreadReachTheDisplayOnTheGuiThread) {
    auto* d = attach(new CDetectionDisplay(kDetectionRect, fx.get()));
    draw(d);
    // Clears the redraw request left from setting up, so that the flag seen later must come from
    // the parameter change.
    d->timerFired(25);
    ASSERT_FALSE(d->isRedrawPending());
    // The thread is joined before anything is checked, so the test is about which thread does what
    // and not about timing.
    std::thread host([&] { set(*fx, kHighFrequency, 9000); });
    host.join();
    EXPECT_FALSE(d->isRedrawPending()) << "the host's thread only marks the view";
    EXPECT_TRUE(d->isDirty());
    // Stands for the GUI thread's turn: it picks up the mark the other thread left and turns it
    // into a redraw request, which the next tick uses up.
    window.frame->applyForeignMarks();
    EXPECT_TRUE(d->isRedrawPending());
    d->timerFired(25);
    EXPECT_FALSE(d->isRedrawPending());
}

}  // namespace
}  // namespace sibilcut_test
