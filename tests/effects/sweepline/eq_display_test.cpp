// The two-band EQ display on the effect's own parameters, at the editor's rectangle on a
// headless frame whose editor logs the gestures: placement, handle and ring drags against
// the parameter limits, reset clicks, the wheel, hover, the modulated curve, flip and
// reset, the analyser feed, copies and host changes from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/shared/CFFTRenderer.h"
#include "effects/sweepline/CSweeplineEQDisplay.h"
#include "sweepline_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace {

using namespace sweepline_test;
using Sweepline::CSweeplineEQDisplay;
using Velum::CPoint;
using Velum::CRect;

// Each row lists one band's parameters in the order frequency, gain, Q. record() and the tests
// pick them by the column numbers 0, 1 and 2, so both rows must keep that order.
constexpr int32_t kBandRows[2][3] = {{kEQ1Frequency, kEQ1Gain, kEQ1Q}, {kEQ2Frequency, kEQ2Gain, kEQ2Q}};

// Each test starts with a fresh effect, window and bitmap but no display, so it can set parameters
// before open() and find them in the first draw. draw(), centreOf(), middle() and the mouse
// helpers go through the member display and need open() first.
class SweeplineEQDisplayTest : public ::testing::Test {
protected:
    // 420 by 200 covers the whole display rectangle from record(), which ends at 416.5 by 189.5,
    // so pixel reads near its edges stay inside the bitmap.
    SweeplineEQDisplayTest() { target->setSize(420, 200); }
    ~SweeplineEQDisplayTest() override { target->forget(); }

    ParameterProperty* param(int32_t row) { return fx->getParameter(row); }

    // Both band entries are filled whatever bandCount says, so a test may pass a count other than
    // two and still hand over valid parameters.
    CSweeplineEQDisplay::CInfo record(int32_t bandCount = 2) {
        CSweeplineEQDisplay::CInfo info;
        info.size = CRect(0.5, 0.5, 416.5, 189.5);
        info.onOffParameter = param(kEQState);
        info.bandCount = bandCount;
        for (int b = 0; b < 2; ++b) {
            Velum::EQDisplayBand& e = info.bands[b];
            e.frequency = param(kBandRows[b][0]);
            e.gain = param(kBandRows[b][1]);
            e.q = param(kBandRows[b][2]);
            // These are pointers into the effect, the same floats setModulation() writes, so
            // amounts changed after open() can still be picked up.
            e.frequencyModulation = fx->getModulationAmount(kBandRows[b][0]);
            e.gainModulation = fx->getModulationAmount(kBandRows[b][1]);
            e.qModulation = fx->getModulationAmount(kBandRows[b][2]);
        }
        return info;
    }
    // The first draw gives the handles their places. The log is cleared after it, so a test sees
    // only what its own actions cause.
    CSweeplineEQDisplay* open(int32_t bandCount = 2) {
        CSweeplineEQDisplay::CInfo info = record(bandCount);
        display = static_cast<CSweeplineEQDisplay*>(info.createObject());
        frame->addView(display);
        draw();
        log.clear();
        return display;
    }
    void draw() { display->draw(target->getDrawContext()); }
    // Handle places are those of the last draw, so call draw() after changing a parameter and
    // before asking for a centre.
    CPoint centreOf(int band) { return display->getHandleRect(band).getCenter(); }
    // The 0 dB line: with the plot from 5.5 to 187.5 it lies at 5.5 + 182 / 2 = 96.5.
    double middle() const {
        const CRect& r = display->getPlotRect();
        return r.top + r.getHeight() / 2;
    }
    void hover(CPoint p) { display->onMouseMoved(p, 0); }
    void press(CPoint p, Velum::CMouseButtons buttons = Velum::kLButton) { display->onMouseDown(p, buttons); }
    void dragTo(CPoint p) { display->onMouseMoved(p, Velum::kLButton); }
    void release(CPoint p) { display->onMouseUp(p, 0); }
    // Hover, press, drag and release, with a redraw first so the handles are current.
    void drag(CPoint from, CPoint to) {
        draw();
        hover(from);
        press(from);
        dragTo(to);
        release(to);
    }
    // Perform lines end in the value sent, which is cut off at the last space so that sequences
    // can be compared by name alone. Begin and end lines end in the parameter's name and are kept
    // whole. The rfind with position 0 is a test for the prefix.
    std::vector<std::string> gestures() const {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            const size_t cut = line.rfind(' ');
            out.push_back(line.rfind("host perform", 0) == 0 ? line.substr(0, cut) : line);
        }
        return out;
    }
    // A bare atomic store tells nobody about the change, so a test follows it with
    // updateModulatedCurve() to have the display look at the amounts again.
    void setModulation(int32_t row, float amount) {
        std::atomic_ref<float>(*fx->getModulationAmount(row)).store(amount, std::memory_order_relaxed);
    }

    // Members are built in this order and destroyed in reverse. log and frame refer to window and
    // must come after it, and window goes before fx, so the parameters are still there while the
    // window is torn down.
    std::unique_ptr<CFXSweepline> fx = makeEffect();
    control_test::ReadoutWindow window{CRect(0, 0, 420, 200)};
    control_test::Log& log = window.log;
    control_test::ReadoutFrame* frame = window.frame;
    CSweeplineEQDisplay* display = nullptr;
    Velum::CBitmap* target = new Velum::CBitmap();
};

// The plot is the view's rectangle moved in by 5 at the left, top and right and by 2 at the
// bottom. The analyser's rectangle ends one pixel earlier at the right and bottom, and the
// background has the plot's size, 406 by 182.
TEST_F(SweeplineEQDisplayTest, LaysOutTwoBandsOnTheCentreLineAtDefaults) {
    open(3);  // more than two bands are held at two
    EXPECT_EQ(display->getBandCount(), 2);
    EXPECT_EQ(display->getPlotRect(), CRect(5.5, 5.5, 411.5, 187.5));
    EXPECT_EQ(display->getAnalyserRect(), CRect(5.5, 5.5, 410.5, 186.5));
    EXPECT_EQ(display->getAnalyser()->getFFTSize(), 4096);
    EXPECT_EQ(display->getAnalyser()->sampleRate.load(), 44100.0f);
    EXPECT_EQ(display->getAnalyser()->getLowestFrequency(), 16.0f);
    EXPECT_EQ(display->getAnalyser()->getHighestFrequency(), 22050.0f);
    EXPECT_EQ(display->getBackground()->getWidth(), 406.0);
    EXPECT_EQ(display->getBackground()->getHeight(), 182.0);
    EXPECT_TRUE(display->getSwitchState());
    EXPECT_STREQ(display->getClassName(), "CSweeplineEQDisplay");
    EXPECT_TRUE(display->isTypeOf("CSweeplineEQDisplay"));
    EXPECT_FALSE(display->isTypeOf("CEQDisplay")) << "the shared display's name";
    EXPECT_TRUE(display->isTypeOf("CControl"));

    const CRect& inner = display->getPlotRect();
    // 16 Hz at the left edge, 22050 Hz at the right; ln(22)/ln(1.02) steps for 220 Hz.
    EXPECT_NEAR(display->handleCentre(16, 0).x, inner.left, 1e-3);
    EXPECT_NEAR(display->handleCentre(22050, 0).x, inner.right, 1e-3);
    // The axis counts steps of ln(f / 10) / ln(1.02), and the two constants are its values at 16
    // and 22050 Hz. For 220 Hz that is 156.09 steps, a share of 132.36 / 365.03 = 0.3626, so x is
    // about 5.5 + 147.2 = 152.7.
    const double x220 =
        inner.left + inner.getWidth() * (std::log(22.0) / std::log(1.02) - 23.734428) / (388.76105 - 23.734428);
    EXPECT_NEAR(centreOf(0).x, x220, 1e-3);
    EXPECT_GT(centreOf(1).x, centreOf(0).x + 150);
    for (int b = 0; b < 2; ++b) {
        // The handle's centre sits half a pixel above the 0 dB line, at 96.0 against 96.5. Later
        // tests build their expected positions on this offset.
        EXPECT_DOUBLE_EQ(centreOf(b).y, middle() - 0.5);
        EXPECT_EQ(display->getLabelRect(b).top, display->getHandleRect(b).top + 10);
        // The curve does not use the parameter's Q directly but 4 q + 0.1, so the default 0.2
        // becomes 0.9.
        EXPECT_FLOAT_EQ(display->getSetPlot().getBand(b).q, 4 * 0.2f + 0.1f);
    }
    // Both curves flat on the centre line.
    for (const Velum::Velum_EQPlot* curve : {&display->getSetPlot(), &display->getModulatedPlot()}) {
        const auto& points = curve->getPoints();
        // Without this size check an empty curve would pass, as the loop below would not run. The
        // loop leaves out the first and last points.
        ASSERT_GT(points.size(), 400u);
        for (size_t i = 1; i + 1 < points.size(); ++i) ASSERT_NEAR(points[i].y, middle(), 1e-3) << i;
    }
}

// The Q arc starts at the ring's lower left (125 degrees) and sweeps 290 q degrees: at the
// default 0.2 it ends at 183 degrees, short of the ring's left-top part.
TEST_F(SweeplineEQDisplayTest, QArcSweepsItsShareOfTheRing) {
    open();
    // Reads the alpha byte of the pixel 8 from the handle's centre, after a redraw so that a new Q
    // shows. As y grows downwards, the angles run clockwise on screen: 90 degrees points down and
    // 180 left.
    auto alphaAt = [&](int band, double degrees) {
        target->setSize(420, 200);
        draw();
        const CPoint c = centreOf(band);
        const double a = degrees * M_PI / 180.0;
        const int x = int(std::floor(c.x + 8 * std::cos(a))), y = int(std::floor(c.y + 8 * std::sin(a)));
        const auto& image = target->getImage();
        return int(image.firstRow[int64_t(y) * image.stride + 4 * x + 3]);
    };
    struct Case {
        float q;
        double degrees;
        bool onArc;
    };
    // By 125 + 290 q the arc ends at 125, 183, 270 and 415 degrees for q of 0, 0.2, 0.5 and 1. The
    // angles lie on either side of those ends; 400 degrees is the same pixel as 40, reached only
    // when the arc passes a full turn.
    const Case cases[] = {{0.2f, 140, true}, {0.2f, 200, false}, {0.2f, 240, false}, {0.5f, 200, true},
                          {0.5f, 240, true}, {0.5f, 300, false}, {1.0f, 400, true},  {0.0f, 140, false}};
    for (const Case& c : cases) {
        for (int band = 0; band < 2; ++band) {
            param(kBandRows[band][2])->setValue(c.q);
            const int alpha = alphaAt(band, c.degrees);
            // The limits 100 and 80 leave a gap, and pixels off the arc need not be empty, only
            // clearly fainter.
            if (c.onArc)
                EXPECT_GT(alpha, 100) << "q " << c.q << " at " << c.degrees;
            else
                EXPECT_LT(alpha, 80) << "q " << c.q << " at " << c.degrees;
        }
    }
}

// The parameter curve's fill fades from the top edge toward the centre line.
TEST_F(SweeplineEQDisplayTest, ParameterCurveFillIsAVerticalGradient) {
    // Set before open(), so the one draw made there already shows the raised curve. At 15 dB the
    // peak lies 91 * 15 / 20 = 68.25 above the centre line, at y of about 28.
    param(kEQ1Gain)->setValue(15.0f);
    param(kEQ1Q)->setValue(1.0f);
    open();
    const auto& image = target->getImage();
    auto alphaAt = [&](double x, double y) {
        return int(image.firstRow[int64_t(y) * image.stride + 4 * int64_t(x) + 3]);
    };
    // 25 pixels to the side keeps the samples clear of the handle and its ring, which would add
    // their own alpha.
    const double x = centreOf(0).x + 25;
    const double top = display->getPlotRect().top;
    // The upper sample, at y 40.5, is a little below the height of the peak; the lower one, at
    // 92.5, is just above the centre line.
    const int upper = alphaAt(x, top + 35), lower = alphaAt(x, middle() - 4);
    EXPECT_GT(upper, 40);
    EXPECT_LT(lower, 30);
    EXPECT_GT(upper, lower + 25);
    // Above the curve nothing is filled.
    EXPECT_LT(alphaAt(x, top + 8), 30);
}

TEST_F(SweeplineEQDisplayTest, HandleDragsAskForTheEdgeValuesAndTheParametersLimitThem) {
    open();
    const CRect inner = display->getPlotRect();
    struct Case {
        const char* name;
        double dx, y;  // y absolute; dx from the handle centre
        float hz, dB;  // resulting plain values; hz < 0: not checked
    };
    const double m = middle();
    const Case cases[] = {
        {"within 2 px of the centre line is 0 dB", 0, m + 1.4, -1, 0.0f},
        {"top edge asks +20 dB, held at 15", 0, inner.top, -1, 15.0f},
        {"bottom edge asks -20 dB, held at -15", 0, inner.bottom, -1, -15.0f},
        {"left edge asks 16 Hz, held at 20", -1000, m - 0.5, 20.0f, 0.0f},
        {"right edge asks 22050 Hz, held at 18000", 1000, m - 0.5, 18000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from 220 Hz and 0 dB keeps the result of one drag out of the next.
        fx->getParameter(kEQ1Frequency)->resetToDefault();
        fx->getParameter(kEQ1Gain)->resetToDefault();
        // The comma operator draws first, so the centre read after it belongs to the values just
        // reset.
        const CPoint from = (draw(), centreOf(0));
        // dx only selects here: below -100 takes the plot's left edge, above 100 its right edge,
        // and anything between keeps the handle's own x.
        const double x = c.dx < -100 ? inner.left : c.dx > 100 ? inner.right : from.x;
        log.clear();
        drag(from, CPoint(x, c.y));
        EXPECT_EQ(param(kEQ1Gain)->getValue(), c.dB);
        if (c.hz > 0) {
            EXPECT_EQ(param(kEQ1Frequency)->getValue(), c.hz);
        }
        const std::vector<std::string> g = gestures();
        // Two begins, two ends and at least two performs between them. The ends come in the same
        // order as the begins, frequency before gain, and not mirrored.
        ASSERT_GE(g.size(), 6u);
        EXPECT_EQ(g[0], "host begin EQ1Frequency");
        EXPECT_EQ(g[1], "host begin EQ1Gain");
        EXPECT_EQ(g[g.size() - 2], "host end EQ1Frequency");
        EXPECT_EQ(g.back(), "host end EQ1Gain");
        // -1 means no band is held, so the release has ended the drag.
        EXPECT_EQ(display->getDraggedBand(), -1);
    }
    // The second band was never touched.
    EXPECT_EQ(param(kEQ2Frequency)->getValue(), 4000.0f);
}

TEST_F(SweeplineEQDisplayTest, GainDragIsMeasuredFromTheCentreLineInHalfHeights) {
    open();
    const double half = display->getPlotRect().getHeight() / 2;  // 91
    const CPoint from = centreOf(1);
    // The drag ends at y 96 - 45.5 = 50.5. The gain expected for it is 20 * 45 / 91, about 9.89
    // dB.
    drag(from, CPoint(from.x, from.y - 45.5));
    // 45 whole pixels above the line, 0.5 moved toward it.
    EXPECT_NEAR(param(kEQ2Gain)->getValue(), float(20 * 45.0 / half), 1e-4);
    // x has not changed, but the drag covers the frequency too, so a few Hz of slack are allowed
    // around 4000.
    EXPECT_NEAR(param(kEQ2Frequency)->getValue(), 4000.0f, 4.0f);
}

TEST_F(SweeplineEQDisplayTest, RingDragAndWheelSetQ) {
    param(kEQ1Q)->setValue(0.0f);
    open();
    const CPoint c = centreOf(0);
    // 10 pixels above the centre falls on the ring, so the press takes Q and not frequency and
    // gain. Changing Q does not move the handle, so the same point serves the whole test.
    const CPoint ring(c.x, c.y - 10);
    hover(ring);
    EXPECT_EQ(display->getHoverMode(), CSweeplineEQDisplay::kHoverRing);
    // Going up raises Q by 1 for 200 pixels, so 100 pixels give 0.5.
    drag(ring, CPoint(ring.x, ring.y - 100));
    EXPECT_FLOAT_EQ(param(kEQ1Q)->getValue(), 0.5f);
    param(kEQ1Q)->setValue(0.0f);
    // The 30 pixels sideways do not count; 200 up cover the whole range.
    drag(ring, CPoint(ring.x + 30, ring.y - 200));
    EXPECT_FLOAT_EQ(param(kEQ1Q)->getValue(), 1.0f);
    // From 1.0, 500 pixels down ask for 1 - 2.5 = -1.5, which is held at 0. The wheel cases below
    // start from this 0.
    drag(ring, CPoint(ring.x, ring.y + 500));
    EXPECT_FLOAT_EQ(param(kEQ1Q)->getValue(), 0.0f);
    EXPECT_EQ(gestures().front(), "host begin EQ1Q");
    EXPECT_EQ(gestures().back(), "host end EQ1Q");

    struct Case {
        Velum::CMouseButtons buttons;
        float distance, expected;
    };
    // The cases build on each other: one notch adds 0.05, one with shift adds 0.005 to make 0.055,
    // and two notches back ask for -0.045 and are held at 0. Each call is one full gesture with a
    // single perform, also for two notches.
    for (const Case& w : {Case{0, 1, 0.05f}, Case{Velum::kShift, 1, 0.055f}, Case{0, -2, 0.0f}}) {
        log.clear();
        EXPECT_TRUE(display->onWheel(ring, w.distance, w.buttons));
        EXPECT_NEAR(param(kEQ1Q)->getValue(), w.expected, 1e-6);
        EXPECT_EQ(gestures(), (std::vector<std::string>{"host begin EQ1Q", "host perform EQ1Q", "host end EQ1Q"}));
    }
    // Away from every ring the wheel is not taken.
    EXPECT_FALSE(display->onWheel(CPoint(c.x + 60, c.y), 1, 0));
}

TEST_F(SweeplineEQDisplayTest, ControlOrMiddleClickOnTheCentreResetsOnlyTheGain) {
    open();
    for (Velum::CMouseButtons buttons :
         {Velum::CMouseButtons(Velum::kMButton), Velum::CMouseButtons(Velum::kLButton | Velum::kControl)}) {
        param(kEQ1Gain)->setValue(6.0f);
        // A frequency away from its default of 220 Hz, so that a reset of both parameters would
        // show.
        param(kEQ1Frequency)->setValue(1000.0f);
        draw();
        log.clear();
        CPoint c = centreOf(0);
        hover(c);
        EXPECT_EQ(display->onMouseDown(c, buttons), Velum::kMouseEventHandled);
        release(c);
        EXPECT_EQ(param(kEQ1Gain)->getValue(), 0.0f);
        EXPECT_EQ(param(kEQ1Frequency)->getValue(), 1000.0f);
        // The press opens gestures on both parameters although only the gain is performed, so the
        // host gets matching begins and ends.
        EXPECT_EQ(gestures(),
                  (std::vector<std::string>{"host begin EQ1Frequency", "host begin EQ1Gain", "host perform EQ1Gain",
                                            "host end EQ1Frequency", "host end EQ1Gain"}));
    }
    // A right click on the centre changes nothing and is not taken.
    CPoint c = centreOf(0);
    log.clear();
    EXPECT_EQ(display->onMouseDown(c, Velum::kRButton), Velum::kMouseEventNotHandled);
    // An empty log shows that not even a begin was sent.
    EXPECT_TRUE(log.empty());
}

TEST_F(SweeplineEQDisplayTest, HoverNamesTheHandlesParametersAndLeavingClearsIt) {
    open();
    const CPoint c = centreOf(1);
    hover(c);
    EXPECT_EQ(display->getHoveredBand(), 1);
    EXPECT_EQ(display->getHoverMode(), CSweeplineEQDisplay::kHoverHandle);
    // A copy, because the next hover replaces the frame's text.
    const std::string centreText = frame->readout;
    EXPECT_NE(centreText.find("EQ2 Frequency"), std::string::npos) << centreText;
    EXPECT_NE(centreText.find("EQ2 Gain"), std::string::npos) << centreText;
    // Moving out from the centre, 11 pixels is on the ring and 40 is past it.
    hover(CPoint(c.x + 11, c.y));
    EXPECT_EQ(display->getHoverMode(), CSweeplineEQDisplay::kHoverRing);
    EXPECT_NE(frame->readout.find("EQ2 Q"), std::string::npos) << frame->readout;
    hover(CPoint(c.x + 40, c.y));
    EXPECT_EQ(display->getHoveredBand(), -1);
    EXPECT_EQ(frame->readout, "");
    // A release outside the view forgets the hover.
    hover(c);
    press(c);
    // The point lies above and to the left of the view while the button is still down from the
    // press on the handle.
    release(CPoint(-20, -20));
    EXPECT_EQ(display->getHoveredBand(), -1);
    EXPECT_EQ(frame->readout, "");
}

TEST_F(SweeplineEQDisplayTest, FlipNegatesBothGainsAndResetRestoresTheDefaults) {
    open();
    param(kEQ1Gain)->setValue(6.0f);
    param(kEQ2Gain)->setValue(-3.5f);
    display->flipGains();
    EXPECT_EQ(param(kEQ1Gain)->getValue(), -6.0f);
    EXPECT_EQ(param(kEQ2Gain)->getValue(), 3.5f);
    // Values away from the defaults, so the reset has something to change; the gains are already
    // off zero from the flip.
    for (int32_t row : {kEQ1Frequency, kEQ2Frequency}) param(row)->setValue(777.0f);
    for (int32_t row : {kEQ1Q, kEQ2Q}) param(row)->setValue(0.9f);
    display->resetBands();
    EXPECT_EQ(param(kEQ1Frequency)->getValue(), 220.0f);
    EXPECT_EQ(param(kEQ2Frequency)->getValue(), 4000.0f);
    for (int32_t row : {kEQ1Gain, kEQ2Gain}) EXPECT_EQ(param(row)->getValue(), 0.0f);
    for (int32_t row : {kEQ1Q, kEQ2Q}) EXPECT_FLOAT_EQ(param(row)->getValue(), 0.2f);
    // The on/off switch is not one of the band values and stays on.
    EXPECT_EQ(param(kEQState)->getValue(), 1.0f);
}

TEST_F(SweeplineEQDisplayTest, ModulationMovesOnlyTheModulatedCurve) {
    open();
    // Copied before any modulation, to show later that the handle keeps to the set value.
    const CRect handle = display->getHandleRect(0);
    display->updateModulatedCurve();
    EXPECT_FALSE(display->isDirty()) << "no modulation, nothing to redraw";

    setModulation(kEQ1Gain, 0.5f);  // halfway from 0 dB to +15
    display->updateModulatedCurve();
    EXPECT_TRUE(display->isDirty());
    draw();
    EXPECT_FLOAT_EQ(display->getModulatedPlot().getBand(0).gain, 7.5f);
    EXPECT_EQ(display->getSetPlot().getBand(0).gain, 0.0f);
    EXPECT_EQ(display->getHandleRect(0), handle);

    // The full negative amount takes Q from 0.2 down to 0, which the curve uses as 4 * 0 + 0.1 =
    // 0.1. The set curve keeps 4 * 0.2 + 0.1 = 0.9.
    setModulation(kEQ1Q, -1.0f);
    display->updateModulatedCurve();
    draw();
    EXPECT_FLOAT_EQ(display->getModulatedPlot().getBand(0).q, 0.1f);
    EXPECT_FLOAT_EQ(display->getSetPlot().getBand(0).q, 0.9f);

    // Hidden, the display takes no modulated values.
    display->setVisible(false);
    setModulation(kEQ1Gain, -1.0f);
    display->updateModulatedCurve();
    draw();
    // 7.5 is still the value from the last update made while visible; the new amount of -1 has not
    // been taken.
    EXPECT_FLOAT_EQ(display->getModulatedPlot().getBand(0).gain, 7.5f);
}

TEST_F(SweeplineEQDisplayTest, AnalyserTakesOnlyRealBlocks) {
    open();
    Stereo s = tones(4096);
    StereoBuffers in{s.l.data(), s.r.data()};
    // The right channel is valid here, so a missing left one alone must be enough to refuse the
    // block.
    StereoBuffers noLeft{nullptr, s.r.data()};
    display->pushAnalyserSamples(nullptr, 4096);
    display->pushAnalyserSamples(&in, 0);
    display->pushAnalyserSamples(&in, -5);
    display->pushAnalyserSamples(&noLeft, 4096);
    EXPECT_EQ(display->getAnalyser()->getFillPosition(), 0);
    EXPECT_FALSE(display->getAnalyser()->isFramePending());
    // 4096 samples are exactly one FFT frame, so a single block completes it, and the next draw
    // uses it up.
    display->pushAnalyserSamples(&in, 4096);
    EXPECT_TRUE(display->getAnalyser()->isFramePending());
    draw();
    EXPECT_FALSE(display->getAnalyser()->isFramePending());
}

TEST_F(SweeplineEQDisplayTest, CopyOutlivesTheOriginalAndFollowsTheParameters) {
    open();
    param(kEQ1Gain)->setValue(6.0f);
    draw();
    CSweeplineEQDisplay* copy = static_cast<CSweeplineEQDisplay*>(display->newCopy());
    frame->removeView(display, true);
    // The helpers now act on the copy, which is never added to a frame.
    display = copy;
    draw();
    // 6 dB up is 182 * 6 / 40 = 27.3 pixels, so the centre moves from 96.0 to 68.7.
    EXPECT_NEAR(centreOf(0).y, middle() - 0.5 - 182 * 6 / 40.0, 1e-9);
    param(kEQ1Gain)->setValue(-6.0f);
    draw();
    EXPECT_GT(copy->getHandleRect(0).top, middle());
    EXPECT_EQ(copy->getSetPlot().getBand(0).gain, -6.0f);
    // No frame holds the copy, so the test gives up its own reference. The member is then cleared
    // so that it does not point to a view that is gone.
    copy->forget();
    display = nullptr;
    param(kEQ1Gain)->setValue(3.0f);  // nobody listening any more
}

TEST_F(SweeplineEQDisplayTest, HostChangesFromAnotherThreadReachTheNextDraw) {
    open();
    std::atomic<bool> stop{false};
    // Parameter changes and curve updates run on this thread while the main one draws. Nothing is
    // checked during the race, as the value changes all the time between 500 and 1499.
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            param(kEQ2Frequency)->setValue(float(500 + i % 1000));
            display->updateModulatedCurve();
        }
    });
    for (int i = 0; i < 30; ++i) draw();
    stop = true;
    // The join must come before the last setValue, or the thread could still overwrite the 2000
    // that the checks expect.
    host.join();
    param(kEQ2Frequency)->setValue(2000.0f);
    draw();
    EXPECT_EQ(display->getSetPlot().getBand(1).frequency, 2000.0f);
    EXPECT_NEAR(centreOf(1).x, display->handleCentre(2000.0f, 0.0f).x, 1e-9);
}

}  // namespace
