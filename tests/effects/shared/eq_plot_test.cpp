// The EQ curve plotter: band responses from the cookbook designs at 96 kHz, their sum
// in dB, the points of the curve and redraws at other widths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/shared/Velum_EQPlot.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using Velum::CPoint;
using Velum::CRect;
using Velum::Velum_EQPlot;

namespace {

// The EQ display's configuration.
void configure(Velum_EQPlot& plot, int bands) {
    // The tests address bands by index straight after this call, so the count has to be set here.
    // The frequency and dB ranges fix the mapping that the expected columns and heights are worked
    // out from.
    plot.setBandCount(bands);
    plot.setDBRange(20);
    plot.setMinFrequency(16);
    plot.setMaxFrequency(22050);
    plot.setClosedCurve(false);
}

// Owns a 500 x 200 bitmap, large enough to hold kRect with a margin. The bitmap is given up with
// forget() rather than delete, and the context comes from it, so a Target has to outlive the
// drawing done through it.
struct Target {
    Velum::CBitmap* bitmap = new Velum::CBitmap();
    Target() { bitmap->setSize(500, 200); }
    ~Target() { bitmap->forget(); }
    Velum::CDrawContext* context() { return bitmap->getDrawContext(); }
};

const CRect kRect(10, 20, 410, 120);  // 400 x 100, middle line at 70

double dbAtPoint(const CPoint& p) { return 20.0 - (p.y - kRect.top) * 40.0 / kRect.getHeight(); }

}  // namespace

TEST(EQPlot, ZeroDbBandsGiveOneStraightLineThroughTheMiddle) {
    Target t;
    Velum_EQPlot plot;
    configure(plot, 3);
    const float frequencies[3] = {80, 1200, 9000};
    for (int b = 0; b < 3; ++b) {
        plot.setBandType(b, b);  // peak, low shelf, high shelf
        plot.setBandFrequency(b, frequencies[b]);
        plot.setBandGain(b, 0);
        plot.setBandQ(b, 0.9f);
    }
    plot.draw(t.context(), kRect);
    // A gain of 0 has to give exactly 0.0f in each column, with no rounding left over from the
    // filter formulas, hence the comparison without a tolerance.
    for (int b = 0; b < 3; ++b)
        for (float r : plot.getBand(b).response) ASSERT_EQ(r, 0.0f) << "band " << b;
    // Bound by reference because the same name is read again after the second draw, where it has
    // to show the new curve.
    const std::vector<CPoint>& points = plot.getPoints();
    ASSERT_EQ(points.size(), 401u);
    // The two end points lie 10 pixels outside the rectangle, at 0 and 420 against edges at 10 and
    // 410. That is why the loops over the curve run from 1 to 399.
    EXPECT_EQ(points[0], CPoint(0, 70));
    EXPECT_EQ(points[400], CPoint(420, 70));
    for (int j = 1; j < 400; ++j) ASSERT_EQ(points[size_t(j)], CPoint(10 + j, 70)) << j;
    // The stroke lies on the middle line, nothing above or below it.
    Velum::CDrawContext* c = t.context();
    EXPECT_GT(c->getPixel(200, 70).alpha, 0);
    EXPECT_EQ(c->getPixel(200, 60).alpha, 0);
    EXPECT_EQ(c->getPixel(200, 80).alpha, 0);

    // Every band disabled, or none at all: the same line.
    for (int b = 0; b < 3; ++b) plot.setBandGain(b, 12), plot.setBandEnabled(b, false);
    // The gains are now 12 dB, so a disabled band that still counted would lift the line by up to
    // 30 pixels and show up here.
    plot.draw(t.context(), kRect);
    for (int j = 1; j < 400; ++j) ASSERT_EQ(points[size_t(j)].y, 70.0) << j;
    Velum_EQPlot empty;
    configure(empty, 0);
    empty.draw(t.context(), kRect);
    for (int j = 1; j < 400; ++j) ASSERT_EQ(empty.getPoints()[size_t(j)].y, 70.0) << j;
}

TEST(EQPlot, ResponsesAddInDecibels) {
    Target t;
    Velum_EQPlot plot;
    configure(plot, 2);
    // The mapping needs only the configured range and a width, so it can be asked before anything
    // is drawn. A centre that falls on a column lets the exact band gain be read there.
    const float centre = plot.getFrequencyAt(200, 400);  // exactly on column 200
    for (int b = 0; b < 2; ++b) {
        plot.setBandFrequency(b, centre);
        plot.setBandGain(b, 6);
        plot.setBandQ(b, 1.0f);
    }
    plot.draw(t.context(), kRect);
    // The bands are given no type, so a new band has to start as a peak: a shelf would show only 3
    // dB at its own frequency.
    EXPECT_NEAR(plot.getBand(0).response[200], 6.0f, 1e-4f);
    EXPECT_NEAR(dbAtPoint(plot.getPoints()[200]), 12.0, 1e-3);

    // +20 dB reaches the top edge, +30 dB leaves the rectangle.
    plot.setBandGain(0, 14);
    plot.draw(t.context(), kRect);
    EXPECT_NEAR(plot.getPoints()[200].y, kRect.top, 1e-3);
    plot.setBandGain(0, 24);
    plot.draw(t.context(), kRect);
    // Points are not clipped to the rectangle: 30 dB lies 10 dB, or 25 pixels, above the top edge,
    // at y = -5, which is below the limit of 0 tested here.
    EXPECT_LT(plot.getPoints()[200].y, kRect.top - 20);
}

// Each design at its own frequency: the peak's gain, half the shelf's gain, the
// pass filters' Q.
TEST(EQPlot, EachTypeAtItsFrequencyAndBeyond) {
    struct Case {
        int type;
        float gain, q;
        double atFrequency, low, high;  // dB at the band's column, the first and the last
    };
    // At its corner a pass filter's level equals its Q, so 0.7071 gives about -3.01 dB.
    const double lpq = 20 * std::log10(0.7071);
    const Case cases[] = {
        {Velum_EQPlot::kPeak, 9, 1, 9, 0, 0},
        {Velum_EQPlot::kLowShelf, 9, 0.7071f, 4.5, 9, 0},
        {Velum_EQPlot::kHighShelf, -9, 0.7071f, -4.5, 0, -9},
        {Velum_EQPlot::kLowPass, 0, 0.7071f, lpq, 0, -1e9},
        {Velum_EQPlot::kHighPass, 0, 0.7071f, lpq, -1e9, 0},
        {7, 9, 1, 0, 0, 0},  // no such type: flat
    };
    Target t;
    for (const Case& c : cases) {
        Velum_EQPlot plot;
        configure(plot, 1);
        plot.setBandType(0, c.type);
        plot.setBandFrequency(0, plot.getFrequencyAt(200, 400));
        plot.setBandGain(0, c.gain);
        plot.setBandQ(0, c.q);
        plot.draw(t.context(), kRect);
        const std::vector<float>& r = plot.getBand(0).response;
        EXPECT_NEAR(r[200], c.atFrequency, 0.01) << "type " << c.type;
        // An expected value of -1e9 is a marker, not a level: it means the end of the curve only
        // has to be far down, so a bound replaces the comparison.
        if (c.low < -1e8)
            EXPECT_LT(r[0], -40) << "type " << c.type;
        else
            EXPECT_NEAR(r[0], c.low, 0.05) << "type " << c.type;
        if (c.high < -1e8)
            EXPECT_LT(r[399], -30) << "type " << c.type;
        else
            EXPECT_NEAR(r[399], c.high, 0.05) << "type " << c.type;
    }
}

TEST(EQPlot, BandsBelowTenHertzAreTakenAtTenHertz) {
    Target t;
    Velum_EQPlot plot;
    configure(plot, 2);
    for (int b = 0; b < 2; ++b) {
        // A low shelf still has gain to show above its corner. The plot starts at 16 Hz, where
        // shelves at 3 Hz and 10 Hz would differ clearly if the lower one were not raised.
        plot.setBandType(b, Velum_EQPlot::kLowShelf);
        plot.setBandGain(b, 10);
        plot.setBandQ(b, 0.7f);
    }
    plot.setBandFrequency(0, 3);
    plot.setBandFrequency(1, 10);
    plot.draw(t.context(), kRect);
    EXPECT_EQ(plot.getBand(0).response, plot.getBand(1).response);
}

TEST(EQPlot, ADrawAtAnotherWidthGivesTheCurveOfAFreshPlotterAtThatWidth) {
    // Both plotters have to get identical bands, so that the earlier draw is the only difference
    // between them.
    auto setUp = [](Velum_EQPlot& plot) {
        configure(plot, 2);
        plot.setBandFrequency(0, 150);
        plot.setBandGain(0, 8);
        plot.setBandQ(0, 1.5f);
        plot.setBandType(1, Velum_EQPlot::kHighShelf);
        plot.setBandFrequency(1, 6000);
        plot.setBandGain(1, -5);
        plot.setBandQ(1, 0.8f);
    };
    Target t;
    // 401 wide after 400: as many columns as the list has points, and one point more.
    for (const CRect& first : {CRect(0, 0, 100, 100), CRect(0, 0, 480, 100), CRect(0, 0, 400, 100)}) {
        for (const CRect& second : {CRect(0, 0, 400, 100), CRect(0, 0, 100, 100), CRect(0, 0, 401, 100)}) {
            Velum_EQPlot reused, fresh;
            setUp(reused);
            setUp(fresh);
            reused.draw(t.context(), first);
            reused.draw(t.context(), second);
            fresh.draw(t.context(), second);
            // Only the first width + 1 points belong to the latest draw. After 480 and then 100
            // the list still holds at least 481 points, of which 101 are current.
            const size_t n = size_t(second.getWidth()) + 1;
            for (size_t j = 0; j < n; ++j)
                ASSERT_EQ(reused.getPoints()[j], fresh.getPoints()[j])
                    << first.getWidth() << " then " << second.getWidth() << ", point " << j;
            // The list never shrinks.
            EXPECT_GE(reused.getPoints().size(), size_t(std::max(first.getWidth(), second.getWidth())) + 1);
        }
    }
}

TEST(EQPlot, SwitchingABandOffAndOnChangesOnlyTheSum) {
    Target t;
    Velum_EQPlot plot;
    configure(plot, 2);
    plot.setBandFrequency(0, 300), plot.setBandGain(0, 10), plot.setBandQ(0, 1);
    plot.setBandFrequency(1, 3000), plot.setBandGain(1, -10), plot.setBandQ(1, 1);
    plot.draw(t.context(), kRect);
    // Copies, unlike the pointer below: the later draws overwrite the plotter's own list, and the
    // old curve is needed for the last comparison.
    const std::vector<CPoint> both = plot.getPoints();
    const std::vector<float> response = plot.getBand(1).response;
    const float* storage = plot.getBand(1).response.data();

    plot.setBandEnabled(1, false);
    EXPECT_TRUE(plot.getChangedFlag());
    plot.draw(t.context(), kRect);
    EXPECT_EQ(plot.getBand(1).response.data(), storage);  // not computed again
    EXPECT_EQ(plot.getBand(1).response, response);
    // With band 1 off, the sum has to be band 0's response alone. The tolerance covers the trip
    // from decibels to pixels and back.
    for (size_t j = 1; j < 400; ++j)
        ASSERT_NEAR(dbAtPoint(plot.getPoints()[j]), plot.getBand(0).response[j], 1e-3) << j;
    plot.setBandEnabled(1, true);
    plot.draw(t.context(), kRect);
    // Exact equality holds because the sum is formed again from the same stored responses.
    EXPECT_EQ(plot.getPoints(), both);
}

TEST(EQPlot, ColumnsMapOntoTheLogarithmicAxis) {
    Velum_EQPlot plot;
    configure(plot, 0);
    EXPECT_FLOAT_EQ(plot.getFrequencyAt(0, 400), 16.0f);
    EXPECT_NEAR(plot.getFrequencyAt(400, 400), 22050.0f, 0.05f);
    // On a logarithmic axis the middle column is the geometric mean of the ends, about 594 Hz
    // here, not their average.
    EXPECT_NEAR(plot.getFrequencyAt(200, 400), std::sqrt(16.0 * 22050.0), 0.01);
    // The length is taken from 22050 / 10 = 2205, so the minimum of 16 Hz plays no part in it.
    EXPECT_FLOAT_EQ(plot.getAxisLength(), std::log(2205.0f) / 0.01980261f);
    EXPECT_EQ(plot.reserved(), 0.0f);
    Velum_EQPlot defaults;
    // The same formula gives 378.5128 for 1800 in place of 2205, which corresponds to a default
    // maximum of 18000 Hz.
    EXPECT_NEAR(defaults.getAxisLength(), 378.5128f, 1e-3f);
    EXPECT_FLOAT_EQ(defaults.getFrequencyAt(0, 300), 22.0f);
}
