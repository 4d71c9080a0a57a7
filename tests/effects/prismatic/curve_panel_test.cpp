// The curve editor panel at 420 x 229 (its content 419 x 195) in a headless
// frame over the fake effect: construction, which editor shows, FFT-size
// changes, wheel zoom, the analyser update and the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "curve_host_fake.h"
#include "effects/prismatic/CFFTEditView.h"
#include "effects/prismatic/CFFTEditor.h"
#include "effects/prismatic/CurveAxes.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CScrollViewScrollbar.h"

using Prismatic::CFFTEditor;
using Velum::CPoint;
using Velum::CRect;
namespace Axes = Prismatic::Axes;

namespace {

// Builds the panel over fx in a headless window. fx is declared before window, so it is destroyed
// after it and outlives the window that the panel was added to.
class CurvePanelTest : public ::testing::Test {
protected:
    CurvePanelTest() : window(CRect(0, 0, 420, 229)) {
        panel = new CFFTEditor(CRect(0, 0, 420, 229), &fx, window.frame);
        window.frame->addView(panel);
    }
    // Visibility of the eight editors. Two belong to a curve, the free one at 2 * curve and the
    // node one after it, so curve 2 in node mode shows at index 5.
    std::vector<bool> shown() {
        std::vector<bool> v;
        for (int i = 0; i < 8; ++i) v.push_back(panel->getCurveEditor(i)->isVisible());
        return v;
    }
    // The frequency under a pointer x of the panel, as the zoom reads it.
    float frequencyUnder(double x) {
        Prismatic::CZoomScrollView* z = panel->getScrollView();
        // Turns x into a content position by taking off the view's left edge and the scroll
        // offset. The offset is negative once scrolled, so subtracting it moves further into the
        // content.
        return Axes::frequencyAt(x - z->getScrollOffset().x - z->getViewSize().left, z->getContainerSize().getWidth());
    }
    void wheel(double x, float distance) { panel->getScrollView()->onWheel(CPoint(x, 100), 1, distance, 0); }

    prismatic_test::FakeCurveHost fx;
    control_test::ReadoutWindow window;
    CFFTEditor* panel;
};

// Row of the highest alpha in a column, the topmost on a tie. Starting from -1 lets a blank column
// return its first row.
int strongestRow(Velum::CDrawContext* context, double x, int from, int to) {
    int best = from, alpha = -1;
    for (int y = from; y <= to; ++y) {
        const int a = context->getPixel(x, y).alpha;
        if (a > alpha) {
            alpha = a;
            best = y;
        }
    }
    return best;
}

}  // namespace

TEST_F(CurvePanelTest, ConstructionStacksTheStripTheZoomViewAndTheEditors) {
    EXPECT_EQ(panel->getNbViews(), 3);
    EXPECT_EQ(panel->getView(1), panel->getTopMenu());
    EXPECT_EQ(panel->getView(2), panel->getScrollView());
    const CRect& plot = panel->getPlotFrame();
    EXPECT_EQ(plot.top, 32.0);
    EXPECT_EQ(plot.bottom, 215.0);
    Velum::CViewContainer* content = panel->getScrollView()->getContent();
    ASSERT_EQ(content->getNbViews(), 9);
    EXPECT_EQ(content->getView(0), panel->getAnalyser());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(content->getView(i + 1), panel->getCurveEditor(i));
    EXPECT_EQ(content->getViewSize().getWidth(), 419.0);
    EXPECT_EQ(content->getViewSize().getHeight(), 195.0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    Velum::CScrollViewScrollbar* bar = panel->getScrollView()->getHorizontalScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getDrawer(), panel);
}

TEST_F(CurvePanelTest, OnlyTheActiveCurvesEditorOfItsModeShows) {
    // The mode is set first because setActiveFFT picks the editor from the host's state.
    fx.state.activeCurve = 2;
    fx.state.editMode[2] = Prismatic::kEditNodes;
    panel->setActiveFFT(2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, true, false, false}));
    EXPECT_EQ(panel->getTopMenu()->getActiveCurve(), 2);
    EXPECT_TRUE(panel->isVisible());
    // 5 is no curve: the panel hides, but editor and menu keep curve 2, so going back to 2 shows
    // the same picture.
    panel->setActiveFFT(5);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, true, false, false}));
    EXPECT_EQ(panel->getTopMenu()->getActiveCurve(), 2);
    panel->setActiveFFT(2);
    EXPECT_TRUE(panel->isVisible());
    // A state load changes the mode; its notice applies the rule again.
    fx.state.editMode[2] = Prismatic::kEditFree;
    panel->notify(nullptr, Prismatic::kNotifyEditModeChanged);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true, false, false, false}));
}

TEST_F(CurvePanelTest, FFTSizeChangeReallocatesEveryBufferOnlyWhenTheSizeDiffers) {
    // The capacity is the FFT size plus 20: 1024 gives 1044, and 4096 below gives 4116.
    EXPECT_EQ(panel->getAnalyser()->getCapacity(), 1044);
    fx.setStoreSize(4096);
    panel->setFFTSize();
    EXPECT_EQ(panel->getAnalyser()->getCapacity(), 4116);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(panel->getCurveEditor(i)->getCurveCapacity(), 4116) << i;
    // Buffer addresses, compared after a second call at the same size: unchanged pointers stand
    // for buffers that were kept.
    const float* magnitudes = panel->getAnalyser()->getMagnitudes();
    const float* curve = panel->getCurveEditor(3)->getCurveBuffer();
    panel->setFFTSize();
    EXPECT_EQ(panel->getAnalyser()->getMagnitudes(), magnitudes);
    EXPECT_EQ(panel->getCurveEditor(3)->getCurveBuffer(), curve);
}

TEST_F(CurvePanelTest, WheelZoomKeepsTheFrequencyUnderThePointer) {
    Prismatic::CZoomScrollView* zoom = panel->getScrollView();
    const float hz = frequencyUnder(200);
    wheel(200, 1.0f);
    // One notch takes the zoom from 1 to 0.9, and the content from 419 to 419 / 0.9 = 465.6 wide.
    EXPECT_FLOAT_EQ(zoom->getZoom(), 0.9f);
    EXPECT_NEAR(zoom->getContainerSize().getWidth(), 419.0 / 0.9f, 1e-3);
    // The content position of hz plus the negative offset must come back to pointer x 200, to
    // within a pixel.
    EXPECT_NEAR(Axes::positionOf(hz, zoom->getContainerSize().getWidth()) + zoom->getScrollOffset().x, 200.0, 1.0);
    // The editors and the background widen with the content.
    EXPECT_NEAR(panel->getCurveEditor(0)->getViewSize().getWidth(), 419.0 / 0.9f, 1e-3);
    EXPECT_NEAR(panel->getAnalyser()->getViewSize().getWidth(), 419.0 / 0.9f, 1e-3);
    // Sixty more notches run into the lower limit of 0.01, where the content is 419 / 0.01 = 41900
    // wide.
    for (int i = 0; i < 60; ++i) wheel(300, 1.0f);
    EXPECT_EQ(zoom->getZoom(), 0.01f);
    EXPECT_NEAR(zoom->getContainerSize().getWidth(), 41900.0, 1.0);
    const float deep = frequencyUnder(300);
    // At the limit another notch must not scroll either.
    wheel(300, 1.0f);
    EXPECT_NEAR(frequencyUnder(300), deep, deep * 0.001f);
    // Zooming out at a different x must still end at offset 0 exactly, with no drift left over.
    for (int i = 0; i < 60; ++i) wheel(100, -1.0f);
    EXPECT_EQ(zoom->getZoom(), 1.0f);
    EXPECT_EQ(zoom->getScrollOffset().x, 0.0);
    EXPECT_EQ(zoom->getHorizontalScrollbar()->getValue(), 0.0f);
    EXPECT_EQ(zoom->getContainerSize().getWidth(), 419.0);
}

TEST_F(CurvePanelTest, AnalyserRisesFastFallsSlowAndSkipsABusyLock) {
    // 1044 pairs, the analyser's capacity at this size; bin k is at 2 * k and 2 * k + 1.
    fx.spectrum.assign(2 * 1044, 0.0f);
    fx.spectrum[2 * 10] = 3.0f;
    fx.spectrum[2 * 10 + 1] = 4.0f;  // magnitude 5
    panel->updateAnalyser();
    const float* m = panel->getAnalyser()->getMagnitudes();
    // A rise covers 0.19 of the gap: from 0 towards 5 gives 0.95.
    EXPECT_FLOAT_EQ(m[10], 5.0f * 0.19f);
    EXPECT_EQ(m[11], 0.0f);
    fx.spectrum[2 * 10] = fx.spectrum[2 * 10 + 1] = 0.0f;
    panel->updateAnalyser();
    // A fall covers 0.13 of it: 0.95 towards 0 leaves 0.95 * 0.87 = 0.8265.
    EXPECT_FLOAT_EQ(m[10], 5.0f * 0.19f * (1.0f - 0.13f));
    EXPECT_EQ(fx.spectrumCalls, 2);

    // Held on another thread: the update changes nothing and asks for no spectrum.
    fx.spectrum[2 * 10] = 100.0f;
    // The flags order the threads: the update starts only once held shows the lock taken, and the
    // lock is released only after done, which is set when the update has returned.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        panel->getAnalyser()->getLock().enter();
        held = true;
        while (!done) std::this_thread::yield();
        panel->getAnalyser()->getLock().leave();
    });
    while (!held) std::this_thread::yield();
    panel->updateAnalyser();
    done = true;
    holder.join();
    EXPECT_FLOAT_EQ(m[10], 5.0f * 0.19f * (1.0f - 0.13f));
    // Still 2: the lock is tried before the spectrum is requested, so the 100 does not arrive.
    EXPECT_EQ(fx.spectrumCalls, 2);
}

TEST_F(CurvePanelTest, ZeroDecibelGridLineAndAFlatCurveShareOneRow) {
    Velum::CBitmap* grid = new Velum::CBitmap();
    grid->setSize(419, 195);
    // Analyser and curve are drawn into separate bitmaps, so that the row of one can be read
    // without the other layer over it.
    panel->getAnalyser()->draw(grid->getDrawContext());
    Velum::CBitmap* curve = new Velum::CBitmap();
    curve->setSize(419, 195);
    panel->getCurveEditor(0)->draw(curve->getDrawContext());
    const int gridRow = strongestRow(grid->getDrawContext(), 330, 90, 105);
    // The middle of rows 0 to 194.
    EXPECT_EQ(gridRow, 97);
    const Velum::CColor stroke = curve->getDrawContext()->getPixel(330, gridRow);
    EXPECT_GT(stroke.alpha, 150);
    EXPECT_GT(stroke.red, stroke.blue);
    // Silence leaves the analyser on its bottom line: nothing above it between grid lines.
    EXPECT_EQ(grid->getDrawContext()->getPixel(330, 170).alpha, 0);
    grid->forget();
    curve->forget();
}
