// The free-hand editor of curve 1 on a 420 x 196 view (plot rows 12..184, its
// middle at 98) in a headless frame that keeps the read-out, over the fake effect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curve_host_fake.h"
#include "effects/prismatic/CFFTEdit_Free.h"
#include "effects/prismatic/CurveAxes.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

using Prismatic::CFFTEdit_Free;
using Velum::CPoint;
using Velum::CRect;
namespace Axes = Prismatic::Axes;

namespace {

constexpr int kCurve = 1;

class FreeEditorTest : public ::testing::Test {
protected:
    FreeEditorTest() : window(CRect(0, 0, 420, 196)) {
        editor = new CFFTEdit_Free(CRect(0, 0, 420, 196), &fx, kCurve);
        window.frame->addView(editor);
    }

    void press(CPoint p, int buttons = Velum::kLButton) { editor->onMouseDown(p, buttons); }
    void move(CPoint p, int buttons = Velum::kLButton) { editor->onMouseMoved(p, buttons); }
    void release(CPoint p) { editor->onMouseUp(p, Velum::kLButton); }
    void stroke(CPoint a, CPoint b, int buttons = Velum::kLButton) {
        press(a, buttons);
        move(b, buttons);
        release(b);
    }
    // The bins of column c, as the editor takes them.
    std::pair<int, int> binsOf(int column) {
        const int first = fx.frequencyToBin(Axes::frequencyAt(column, 420));
        return {first, std::max(first, fx.frequencyToBin(Axes::frequencyAt(column + 1, 420)) - 1)};
    }
    std::vector<float> freeGains() {
        std::vector<float> g;
        for (int b = 0; b <= fx.store->binCount; ++b) g.push_back(fx.freeGain(kCurve, b));
        return g;
    }
    std::string& readout() { return window.frame->readout; }

    prismatic_test::FakeCurveHost fx;
    control_test::ReadoutWindow window;
    CFFTEdit_Free* editor;
};

}  // namespace

TEST_F(FreeEditorTest, PaintedLevelFollowsThePointerHeight) {
    struct Case {
        double y;
        int buttons;
        float gain;
    };
    const float above = Axes::levelAt(96, 12, 172);  // a little over 0.5 dB
    ASSERT_GT(above, 0.5f);
    ASSERT_LT(above, 1.0f);
    const Case cases[] = {
        {98, Velum::kLButton, 1.0f},                                            // the exact middle
        {96, Velum::kLButton, 1.0f},                                            // snapped to 0 dB
        {96, Velum::kLButton | Velum::kShift, std::pow(10.0f, above * 0.05f)},  // Shift keeps it
        {12, Velum::kLButton, std::pow(10.0f, 24 * 0.05f)},                     // top: +24 dB
        {55, Velum::kLButton, std::pow(10.0f, 12 * 0.05f)},                     // a quarter down: +12 dB
        {141, Velum::kLButton, std::pow(10.0f, -24 * 0.05f)},                   // three quarters: -24 dB
        {183, Velum::kLButton, 0.0f},                                           // the lowest 1/96 cuts
    };
    for (const Case& c : cases) {
        fx.setStoreSize(1024);
        stroke(CPoint(150, c.y), CPoint(150, c.y), c.buttons);
        const auto [first, last] = binsOf(150);
        for (int b = first; b <= last; ++b) EXPECT_NEAR(fx.freeGain(kCurve, b), c.gain, 1e-5f) << c.y;
        EXPECT_EQ(fx.freeGain(kCurve, first - 1), 1.0f) << c.y;
    }
    EXPECT_NEAR(Axes::levelAt(183, 12, 172), -48.0f, 1e-6);
}

TEST_F(FreeEditorTest, AClickPaintsTheColumnUnderThePointerAndWritesTheWholeCurve) {
    fx.log.clear();
    press(CPoint(300, 141));
    ASSERT_EQ(fx.log, std::vector<std::string>{"setFreeCurve 1 512"});
    EXPECT_EQ(fx.written, 513);
    const std::vector<float> g = freeGains();
    const auto [first, last] = binsOf(300);
    // Bin 512 is not the editor's to refresh: it writes what it holds there.
    for (int b = 0; b < 512; ++b) {
        const bool inside = b >= first && b <= last;
        EXPECT_NEAR(g[size_t(b)], inside ? std::pow(10.0f, -24 * 0.05f) : 1.0f, 1e-5f) << b;
    }
    // The read-out names the frequency under the pointer and the level over the whole view.
    char want[64];
    std::snprintf(want, sizeof want, "EQ Setting: %.fHz / %.2fdB", double(Axes::frequencyAt(300, 420)),
                  double(Axes::levelAt(141, 0, 196)));
    EXPECT_EQ(readout(), want);
    release(CPoint(300, 141));
    EXPECT_EQ(readout(), "");
}

TEST_F(FreeEditorTest, DraggingEitherWayPaintsTheSameBins) {
    stroke(CPoint(100, 50), CPoint(300, 150));
    const std::vector<float> forward = freeGains();
    fx.setStoreSize(1024);
    editor->setFFTSize(2048);
    editor->setFFTSize(1024);
    stroke(CPoint(300, 150), CPoint(100, 50));
    EXPECT_EQ(freeGains(), forward);
    // The segment rises from +12 dB-ish at column 100 to a cut at column 300.
    EXPECT_GT(forward[size_t(binsOf(100).first)], 3.0f);
    EXPECT_LT(forward[size_t(binsOf(300).first)], 0.4f);
    EXPECT_EQ(forward[size_t(binsOf(99).first - 1)], 1.0f);
}

TEST_F(FreeEditorTest, AltDragPaintsAnUnsnappedRampOnRelease) {
    fx.log.clear();
    press(CPoint(100, 50), Velum::kLButton | Velum::kAlt);
    move(CPoint(200, 120), Velum::kLButton | Velum::kAlt);
    move(CPoint(300, 150), Velum::kLButton | Velum::kAlt);
    EXPECT_TRUE(fx.log.empty());
    EXPECT_EQ(fx.freeGain(kCurve, binsOf(200).first), 1.0f);
    release(CPoint(300, 150));
    EXPECT_EQ(fx.log.size(), 201u);
    // Column 100 + i lies at height 50 + i / 2; up there each column has bins of its own.
    for (int c : {270, 285, 300}) {
        const auto [first, last] = binsOf(c);
        const float level = Axes::levelAt(int(50 + (c - 100) / 2.0), 12, 172);
        for (int b = first; b <= last; ++b)
            EXPECT_NEAR(fx.freeGain(kCurve, b), std::pow(10.0f, level * 0.05f), 1e-5f) << c;
    }
    // Just below the middle the level is not snapped to 0 dB.
    const float nearMiddle = fx.freeGain(kCurve, binsOf(198).second);
    EXPECT_GT(nearMiddle, 0.9f);
    EXPECT_LT(nearMiddle, 1.0f);
    EXPECT_EQ(fx.freeGain(kCurve, binsOf(99).first - 1), 1.0f);
    EXPECT_EQ(fx.freeGain(kCurve, binsOf(301).second + 1), 1.0f);
}

TEST_F(FreeEditorTest, FFTSizeChangeReallocatesAndPaintsTheNewBinCount) {
    fx.setStoreSize(4096);
    editor->setFFTSize(4096);
    EXPECT_EQ(editor->getCurveCapacity(), 4116);
    fx.setStoreSize(1024);
    editor->setFFTSize(1024);
    EXPECT_EQ(editor->getCurveCapacity(), 1044);
    ASSERT_NE(editor->getDisplayBuffer(), nullptr);
    const float* curve = editor->getCurveBuffer();
    editor->setFFTSize(1024);
    EXPECT_EQ(editor->getCurveBuffer(), curve);  // unchanged size: no new buffers
    fx.log.clear();
    press(CPoint(10, 40));
    release(CPoint(10, 40));
    EXPECT_EQ(fx.log, std::vector<std::string>{"setFreeCurve 1 512"});
    EXPECT_EQ(fx.written, 513);
    // A store still of the old size is not overrun and refuses the write.
    fx.setStoreSize(4096);
    fx.fftSize = 1024;
    editor->readCurve();
    fx.written = 0;
    stroke(CPoint(10, 40), CPoint(10, 40));
    EXPECT_EQ(fx.written, 0);
}

TEST_F(FreeEditorTest, CurveRefreshReadsTheModesArrayAndTheSweptAppliedCurve) {
    for (int b = 0; b < 512; ++b) {
        fx.store->freeCurves[kCurve][2 * b] = 0.5f;
        fx.store->nodeCurves[kCurve][2 * b] = 2.0f;
    }
    for (int b = 0; b < Prismatic::kCurvePairs; ++b) fx.applied[kCurve][b] = b < 100 ? 1.0f : 0.25f;
    editor->readCurve();
    EXPECT_EQ(editor->getCurveBuffer()[7], 0.5f);
    // Bin 100 of 1024 lies at 1600 of the display's 16384.
    EXPECT_EQ(editor->getDisplayBuffer()[1000], 1.0f);
    EXPECT_EQ(editor->getDisplayBuffer()[1700], 0.25f);
    fx.state.editMode[kCurve] = Prismatic::kEditNodes;
    fx.sweep[kCurve] = 0.5f;  // stretched: place i shows the curve at i / 2
    editor->readCurve();
    EXPECT_EQ(editor->getCurveBuffer()[7], 2.0f);
    EXPECT_EQ(editor->getDisplayBuffer()[3000], 1.0f);
    EXPECT_EQ(editor->getDisplayBuffer()[3300], 0.25f);
    // A parameter change refreshes too; without a store nothing changes.
    fx.state.editMode[kCurve] = Prismatic::kEditFree;
    fx.parameters[4 * kCurve + Prismatic::kCurveSweep].setValue(0.5f);
    EXPECT_EQ(editor->getCurveBuffer()[7], 0.5f);
    fx.hasStore = false;
    fx.state.editMode[kCurve] = Prismatic::kEditNodes;
    editor->readCurve();
    EXPECT_EQ(editor->getCurveBuffer()[7], 0.5f);
}

TEST_F(FreeEditorTest, HoverReadOutStaysInsideTheDisplayBuffer) {
    for (float& g : fx.applied[kCurve]) g = 0.5f;
    for (float rate : {44100.0f, 22050.0f, 11025.0f}) {
        fx.sampleRate = rate;
        editor->readCurve();
        const double x = Axes::positionOf(16000.0f, 420);
        move(CPoint(x, 60), 0);
        char want[64];
        std::snprintf(want, sizeof want, "EQ Setting: %.fHz / -6.02dB", double(Axes::frequencyAt(x, 420)));
        EXPECT_EQ(readout(), want) << rate;
    }
    // Silence reads -90 dB at the least; leaving the view clears the text.
    for (float& g : fx.applied[kCurve]) g = 0.0f;
    editor->readCurve();
    move(CPoint(200, 60), 0);
    EXPECT_NE(readout().find("/ -90.00dB"), std::string::npos) << readout();
    CPoint out(500, 60);
    editor->onMouseExited(out, 0);
    EXPECT_EQ(readout(), "");
}

TEST_F(FreeEditorTest, DrawsTheFlatCurveOnTheMiddleRow) {
    Velum::CBitmap* target = new Velum::CBitmap();
    target->setSize(420, 196);
    editor->draw(target->getDrawContext());
    // Olive stroke on row 98, nothing two rows above it, the fill below it.
    const Velum::CColor on = target->getDrawContext()->getPixel(200, 98);
    const Velum::CColor above = target->getDrawContext()->getPixel(200, 95);
    const Velum::CColor below = target->getDrawContext()->getPixel(200, 150);
    EXPECT_GT(on.alpha, 150);
    EXPECT_GT(on.red, on.blue);
    EXPECT_EQ(above.alpha, 0);
    EXPECT_GT(below.alpha, 0);
    EXPECT_LT(below.alpha, on.alpha);
    target->forget();
}
