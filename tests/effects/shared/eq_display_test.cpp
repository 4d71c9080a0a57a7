// The EQ display in the Blurwarp editor's geometry on a headless frame whose editor
// logs the edit gestures: handle placement, the write-back of a click, handle and ring
// drags, reset clicks, the wheel, hover read-outs and the hand-over of host notices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/shared/CEQDisplay.h"
#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "halyard/ParameterText.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using Velum::CEQDisplay;
using Velum::CPoint;
using Velum::CRect;
using Velum::ParameterProperty;

namespace {

// One band's parameters with its modulation amounts, in the order frequency, gain, Q. The display
// gets the addresses of these floats, so a test can change an amount after the display is built.
struct Band {
    ParameterProperty frequency, gain, q;
    float modulation[3] = {};
};

// The id doubles as the name, and the parameter starts out at its default value.
void define(ParameterProperty& p, const char* id, float minimum, float maximum, float defaultValue) {
    p.setId(id);
    p.setName(id);
    p.setMin(minimum);
    p.setMax(maximum);
    p.setDefault(defaultValue);
    p.setValue(defaultValue);
}

// A 700 x 400 frame holding a two-band display at the Blurwarp editor's rectangle,
// its plot 158 pixels high.
class EQDisplayTest : public ::testing::Test {
protected:
    // The bands start at 220 and 4000 Hz with flat gain, so their handles lie apart until a test
    // moves them together. The ids become EQ1Frequency, EQ2Gain and so on, as the expected gesture
    // lines spell them.
    EQDisplayTest() {
        for (int b = 0; b < 2; ++b) {
            const std::string n = "EQ" + std::to_string(b + 1);
            define(bands[b].frequency, (n + "Frequency").c_str(), 10, 30000, b ? 4000.0f : 220.0f);
            define(bands[b].gain, (n + "Gain").c_str(), -20, 20, 0);
            define(bands[b].q, (n + "Q").c_str(), 0, 1, 0.2f);
        }
        define(split, "SplitFreq", 0, 22050, 1000);
        target->setSize(700, 400);
    }
    // The bitmap is reference counted, so the fixture gives up its reference instead of deleting
    // it.
    ~EQDisplayTest() override { target->forget(); }

    // Fills the first two bands whatever count is asked for, so a test that wants more must fill
    // the rest itself. The record holds pointers into the fixture, not copies of the parameters.
    CEQDisplay::CInfo record(int32_t bandCount = 2) {
        CEQDisplay::CInfo info;
        info.size = CRect(135.5, 160.5, 563.5, 325.5);
        info.bandCount = bandCount;
        for (int b = 0; b < 2; ++b) {
            Velum::EQDisplayBand& e = info.bands[b];
            e.frequency = &bands[b].frequency;
            e.gain = &bands[b].gain;
            e.q = &bands[b].q;
            e.frequencyModulation = &bands[b].modulation[0];
            e.gainModulation = &bands[b].modulation[1];
            e.qModulation = &bands[b].modulation[2];
        }
        return info;
    }
    // Draws once so that the handles have their places before a test asks for them, then empties
    // the log so that it holds only what the test itself causes.
    CEQDisplay* open() {
        display = new CEQDisplay(record(), &split);
        frame->addView(display);
        draw();
        log.clear();
        return display;
    }
    void draw() { display->draw(target->getDrawContext()); }
    // Tests that change a frequency or gain draw again before asking for the centre, since new
    // values reach the display when it is drawn.
    CPoint centreOf(int band) { return display->getHandleRect(band).getCenter(); }
    void hover(CPoint p) { display->onMouseMoved(p, 0); }
    void press(CPoint p, Velum::CMouseButtons buttons = Velum::kLButton) { display->onMouseDown(p, buttons); }
    // A drag is a move with the left button held, while hover() sends the same event with no
    // button.
    void dragTo(CPoint p) { display->onMouseMoved(p, Velum::kLButton); }
    void release(CPoint p) { display->onMouseUp(p, 0); }
    // Hover, press and release at one point, as a click.
    void click(CPoint p, Velum::CMouseButtons buttons = Velum::kLButton) {
        // The move comes first so that the hovered band and mode are set before the press, as with
        // a real mouse.
        hover(p);
        press(p, buttons);
        release(p);
    }
    // The gestures without their values.
    std::vector<std::string> gestures() const {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            const size_t cut = line.rfind(' ');
            // Only the perform lines end in a value, so "host perform EQ1Gain 3.5" loses its last
            // word. Cutting a begin or end line the same way would remove the parameter's id.
            out.push_back(line.rfind("host perform", 0) == 0 ? line.substr(0, cut) : line);
        }
        return out;
    }

    // The parameters outlive the window, whose frame holds the display.
    Band bands[2];
    // Declared before the window and so destroyed after it, as the display's analyser listens to
    // this parameter.
    ParameterProperty split;
    control_test::ReadoutWindow window{CRect(0, 0, 700, 400)};
    // This reference and the frame pointer below are taken from the window, so they must stay
    // declared after it.
    control_test::Log& log = window.log;
    control_test::ReadoutFrame* frame = window.frame;
    CEQDisplay* display = nullptr;
    Velum::CBitmap* target = new Velum::CBitmap();
};

}  // namespace

TEST_F(EQDisplayTest, ThePlotAndAnalyserSitInsideTheRecordsRectangle) {
    open();
    // The plot lies 5 pixels inside the record's rectangle at the left, top and right but 2 at the
    // bottom: 165 high less 5 and 2 gives 158.
    EXPECT_EQ(display->getPlotRect(), CRect(140.5, 165.5, 558.5, 323.5));
    EXPECT_EQ(display->getPlotRect().getHeight(), 158.0);
    // The analyser shares the plot's top left corner and ends one pixel short of it at the right
    // and bottom.
    EXPECT_EQ(display->getAnalyserRect(), CRect(140.5, 165.5, 557.5, 322.5));
    EXPECT_EQ(display->getAnalyser()->getFFTSize(), 4096);
    // The value comes from the split parameter that open() passes in, whose default is 1000.
    EXPECT_EQ(display->getAnalyser()->getSplitFrequency(), 1000.0f);
    EXPECT_EQ(display->getAnalyser()->getFillColor(0), Velum::CColor(237, 28, 36, 100));
    EXPECT_EQ(display->getAnalyser()->getLineColor(1), Velum::CColor(181, 230, 29, 100));
    EXPECT_TRUE(display->isTypeOf("CEQDisplay"));
    EXPECT_TRUE(display->isTypeOf("CControl"));
    EXPECT_TRUE(display->isTypeOf("CView"));
    EXPECT_FALSE(display->isTypeOf("CViewContainer"));
    // The grid is drawn once into a bitmap of the plot's whole pixels.
    EXPECT_EQ(display->getGridBitmap()->getWidth(), 418.0);
    EXPECT_EQ(display->getGridBitmap()->getHeight(), 158.0);
}

TEST_F(EQDisplayTest, HandlesLieOnTheAxisFromSixteenHertzToTheTopAndOnTheGainScale) {
    open();
    const CRect plot = display->getPlotRect();
    const double middle = plot.top + plot.getHeight() / 2;
    struct Case {
        float hz, dB;
        double x, y;
    };
    // The scale is 79 pixels for 20 dB, with half a pixel added away from the middle: 10 dB gives
    // 39.5 + 0.5 = 40 above it. Zero counts as above, and -20 dB lands half a pixel below the
    // plot. Frequencies past 22050 Hz stay on the right edge.
    const Case cases[] = {
        {16, 0, plot.left, middle - 0.5},        {22050, 0, plot.right, middle - 0.5},
        {30000, 0, plot.right, middle - 0.5},    {16, 20, plot.left, plot.top - 0.5},
        {16, -20, plot.left, plot.bottom + 0.5}, {16, 10, plot.left, middle - 40},
    };
    for (const Case& c : cases) {
        bands[0].frequency.setValue(c.hz);
        bands[0].gain.setValue(c.dB);
        draw();
        EXPECT_NEAR(centreOf(0).x, c.x, 1e-3) << c.hz << " Hz";
        EXPECT_NEAR(centreOf(0).y, c.y, 1e-9) << c.dB << " dB";
        EXPECT_EQ(display->getHandleRect(0).getWidth(), 10.0);
        // The label has the handle's size and lies 10 pixels below it.
        CRect label = display->getHandleRect(0);
        label.offset(0, 10);
        EXPECT_EQ(display->getLabelRect(0), label);
    }
}

TEST_F(EQDisplayTest, AClickOnAHandleWritesBackItsDrawnPositionAsOneGesture) {
    open();
    struct Case {
        float dB, written;
    };
    // The value written comes from whole pixels of the 79 in each half, so it may differ a little
    // from the one set: 40 / 79 * 20 = 10.127 above the middle and 39 / 79 * 20 = 9.873 below it.
    for (const Case& c : {Case{10, 10.127f}, Case{0, 0}, Case{-10, -9.873f}}) {
        bands[0].gain.setValue(c.dB);
        bands[0].frequency.setValue(1000);
        draw();
        log.clear();
        click(centreOf(0));
        EXPECT_NEAR(bands[0].gain.getValue(), c.written, 0.0005f) << c.dB;
        if (c.dB == 0) {
            EXPECT_EQ(bands[0].gain.getValue(), 0.0f);  // exactly, not a near-zero value
        }
        EXPECT_NEAR(bands[0].frequency.getValue(), 1000.0f, 5.0f) << c.dB;
        // Both parameters are begun before either is written and ended after both are, so the host
        // sees one joint edit of the handle.
        EXPECT_EQ(gestures(), (std::vector<std::string>{"host begin EQ1Frequency", "host begin EQ1Gain",
                                                        "host perform EQ1Frequency", "host perform EQ1Gain",
                                                        "host end EQ1Frequency", "host end EQ1Gain"}))
            << c.dB;
    }
    EXPECT_EQ(display->getDraggedBand(), -1);
}

TEST_F(EQDisplayTest, DraggingAHandleNearTheMiddleLineSnapsToZero) {
    open();
    bands[0].gain.setValue(6);
    bands[0].frequency.setValue(500);
    draw();
    const CPoint start = centreOf(0);
    // 79 is half the plot's height of 158.
    const double middle = display->getPlotRect().top + 79;
    hover(start);
    press(start);
    // All four offsets are tried within a single press. The comparison is exact, so the gain must
    // be zero itself and not a small remainder.
    for (double offset : {-1.5, -0.5, 0.5, 1.0}) {
        dragTo(CPoint(start.x + 40, middle + offset));
        EXPECT_EQ(bands[0].gain.getValue(), 0.0f) << offset;
    }
    dragTo(CPoint(start.x + 40, middle - 20));
    EXPECT_NEAR(bands[0].gain.getValue(), 4.810f, 0.0005f);  // 19 of the 79 pixels above the middle
    EXPECT_GT(bands[0].frequency.getValue(), 500.0f);        // moved right
    release(CPoint(start.x + 40, middle - 20));
    EXPECT_EQ(bands[1].gain.getValue(), 0.0f);
}

TEST_F(EQDisplayTest, DraggingARingUpwardRaisesQByAFifthOfAPercentPerPixel) {
    open();
    struct Case {
        float from;
        double pixels;
        float to;
    };
    // Each pixel is worth 0.005: 0.2 + 100 * 0.005 = 0.7, and 40 pixels downward take 0.5 to 0.3.
    // The middle case would reach 1.9 and is held at the maximum of 1.
    for (const Case& c : {Case{0.2f, 100, 0.7f}, Case{0.9f, 200, 1.0f}, Case{0.5f, -40, 0.3f}}) {
        bands[0].q.setValue(c.from);
        draw();
        log.clear();
        // The handle reaches 5 pixels from its centre, so a point 10 pixels out misses it and
        // meets the ring.
        const CPoint onRing(centreOf(0).x, centreOf(0).y - 10);
        hover(onRing);
        EXPECT_EQ(display->getHoverMode(), CEQDisplay::kHoverRing);
        press(onRing);
        // The 7 pixels sideways must have no effect, which the frequency check at the end of the
        // pass confirms. The release at the same point adds no second write to the log.
        dragTo(CPoint(onRing.x + 7, onRing.y - c.pixels));
        release(CPoint(onRing.x + 7, onRing.y - c.pixels));
        EXPECT_NEAR(bands[0].q.getValue(), c.to, 1e-6f) << c.from;
        EXPECT_EQ(gestures(), (std::vector<std::string>{"host begin EQ1Q", "host perform EQ1Q", "host end EQ1Q"}))
            << c.from;
        EXPECT_NEAR(bands[0].frequency.getValue(), 220.0f, 1e-3f);
    }
}

TEST_F(EQDisplayTest, AMiddleOrControlClickResetsOnlyTheGain) {
    open();
    for (Velum::CMouseButtons buttons :
         {Velum::CMouseButtons(Velum::kMButton), Velum::CMouseButtons(Velum::kLButton | Velum::kControl)}) {
        // Gain and Q are both moved off their defaults, so a reset that touched Q as well would
        // show.
        bands[0].gain.setValue(12);
        bands[0].q.setValue(0.6f);
        draw();
        const float hz = bands[0].frequency.getValue();
        log.clear();
        click(centreOf(0), buttons);
        EXPECT_EQ(bands[0].gain.getValue(), 0.0f);
        EXPECT_EQ(bands[0].frequency.getValue(), hz);
        EXPECT_EQ(bands[0].q.getValue(), 0.6f);
        // The press opens the gesture for both of the handle's parameters, but only the gain is
        // written. The frequency is begun and ended with no perform between.
        EXPECT_EQ(gestures(),
                  (std::vector<std::string>{"host begin EQ1Frequency", "host begin EQ1Gain", "host perform EQ1Gain",
                                            "host end EQ1Frequency", "host end EQ1Gain"}));
    }
}

TEST_F(EQDisplayTest, TheWheelOverARingStepsQ) {
    open();
    // Taken once for all cases, since changing Q does not move the handle's centre.
    const CPoint onRing(centreOf(1).x + 10, centreOf(1).y);
    struct Case {
        Velum::CMouseButtons buttons;
        float distance, change;
    };
    // One wheel unit is worth 0.05, a tenth of that with shift, and the sign gives the direction:
    // -2 units make -0.1. Each call is a complete gesture of its own.
    for (const Case& c : {Case{0, 1, 0.05f}, Case{Velum::kShift, 1, 0.005f}, Case{0, -2, -0.1f}}) {
        bands[1].q.setValue(0.5f);
        log.clear();
        EXPECT_TRUE(display->onWheel(onRing, c.distance, c.buttons));
        EXPECT_NEAR(bands[1].q.getValue(), 0.5f + c.change, 1e-6f);
        EXPECT_EQ(gestures(), (std::vector<std::string>{"host begin EQ2Q", "host perform EQ2Q", "host end EQ2Q"}));
    }
    EXPECT_FALSE(display->onWheel(CPoint(centreOf(1).x + 40, centreOf(1).y), 1, 0));  // no ring there
    display->setEnabled(false);
    EXPECT_FALSE(display->onWheel(onRing, 1, 0));
    // 0.4 is what the last case left behind, 0.5 - 0.1, so neither refused wheel call changed it.
    EXPECT_NEAR(bands[1].q.getValue(), 0.4f, 1e-6f);
}

TEST_F(EQDisplayTest, HoveringSendsThePairTextOfAHandleTheQTextOfARingAndNothingElsewhere) {
    open();
    char pair[Halyard::kDisplayTextSize], qText[Halyard::kDisplayTextSize];
    // The expected texts come from the shared formatter, so the test checks which parameters are
    // shown and does not fix the number format. The null second parameter below gives the text of
    // Q alone.
    Halyard::formatParameterPairText(&bands[0].frequency, &bands[0].gain, pair, 96);
    Halyard::formatParameterPairText(&bands[0].q, nullptr, qText, 96);
    hover(centreOf(0));
    EXPECT_EQ(frame->readout, pair);
    EXPECT_EQ(display->getHoverMode(), CEQDisplay::kHoverHandle);
    EXPECT_EQ(display->getHoveredBand(), 0);
    // 11 pixels below the centre is past the handle but still on the ring, while the 30 pixels
    // used next are clear of both.
    hover(CPoint(centreOf(0).x, centreOf(0).y + 11));
    EXPECT_EQ(frame->readout, qText);
    EXPECT_EQ(display->getHoverMode(), CEQDisplay::kHoverRing);
    hover(CPoint(centreOf(0).x + 30, centreOf(0).y));
    EXPECT_EQ(frame->readout, "");
    EXPECT_EQ(display->getHoveredBand(), -1);
    // A press over nothing is not the display's.
    CPoint nothing(centreOf(0).x + 30, centreOf(0).y);
    EXPECT_EQ(display->onMouseDown(nothing, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_TRUE(log.empty());
}

TEST_F(EQDisplayTest, TheLaterBandWinsWhereHandleAndRingOverlap) {
    open();
    // Gives the second band the first one's frequency and gain, so the two centres coincide, as
    // the assertion below makes sure.
    bands[1].frequency.setValue(220);
    bands[1].gain.setValue(0);
    draw();
    ASSERT_EQ(centreOf(0), centreOf(1));
    hover(centreOf(0));
    EXPECT_EQ(display->getHoveredBand(), 1);
    log.clear();
    click(centreOf(0));
    // The press must choose the same band as the hover did, so the gesture names the second band
    // although the point was taken from the first.
    EXPECT_EQ(gestures().front(), "host begin EQ2Frequency");
}

TEST_F(EQDisplayTest, ARecordOfMoreThanFourBandsBuildsFour) {
    CEQDisplay::CInfo info = record(7);
    // Even bands repeat the parameters of band 0 and odd ones those of band 1, so all seven
    // entries hold valid pointers.
    for (int b = 2; b < 7; ++b) info.bands[b] = info.bands[b % 2];
    // Leaves the new display in createdObject. It is never added to a frame, so the test releases
    // it itself.
    info.createObject();
    ASSERT_NE(info.createdObject, nullptr);
    auto* built = static_cast<CEQDisplay*>(info.createdObject);
    EXPECT_EQ(built->getBandCount(), 4);
    EXPECT_EQ(built->getSetPlot().getBandCount(), 4);
    // A display built through the record has no split parameter to follow, so its analyser splits
    // at 22050 Hz, the top of the axis.
    EXPECT_EQ(built->getAnalyser()->getFollowedParameter(), nullptr);
    EXPECT_EQ(built->getAnalyser()->getSplitFrequency(), 22050.0f);
    // Bands 2 and 3 repeat the parameters of 0 and 1, whose notices go to the first band
    // only: their frequency stays 0, and drawing them must still end.
    built->draw(target->getDrawContext());
    // A frequency of 0 lies below the 16 Hz at which the axis starts, so the handle falls to the
    // left of the plot.
    EXPECT_LT(built->getHandleRect(2).left, built->getPlotRect().left);
    built->forget();
    // A negative count is taken as zero bands, although the record still has two filled in.
    CEQDisplay::CInfo none = record(-3);
    CEQDisplay empty(none, nullptr);
    EXPECT_EQ(empty.getBandCount(), 0);
}

TEST_F(EQDisplayTest, HostNoticesReachThePlottersAtTheNextDraw) {
    open();
    bands[0].modulation[1] = 0.5f;
    // The values are set on another thread, as a host may do. The join makes sure both notices
    // have been given before the plot is read.
    std::thread host([this] {
        bands[0].gain.setValue(8);
        bands[0].q.setValue(0.5f);
    });
    host.join();
    EXPECT_EQ(display->getSetPlot().getBand(0).gain, 0.0f);  // not handed over yet
    draw();
    EXPECT_EQ(display->getSetPlot().getBand(0).gain, 8.0f);
    // The plot uses its own Q scale, 4 * value + 0.1, so a parameter at 0.5 becomes 2.1.
    EXPECT_EQ(display->getSetPlot().getBand(0).q, 4.0f * 0.5f + 0.1f);
    EXPECT_EQ(display->getModulatedPlot().getBand(0).gain, bands[0].gain.getModulatedValue(0.5f));
    // The Q modulation was left at 0, so the modulated plot has the same Q as the set one. Only
    // the gain differs between them.
    EXPECT_EQ(display->getModulatedPlot().getBand(0).q, 4.0f * 0.5f + 0.1f);
    // The curve over the band's column rises above the middle line in the curve's colour.
    const std::vector<CPoint>& points = display->getSetPlot().getPoints();
    // Looks 20 pixels right of the handle's centre, clear of the handle itself, so that the pixel
    // read below belongs to the curve.
    const int column = int(centreOf(0).x - display->getPlotRect().left) + 20;
    const CPoint p = points[size_t(column)];
    // 8 dB is about 32 pixels at 79 pixels for 20 dB, so the curve is still well over 10 pixels
    // above the middle this close to the peak.
    EXPECT_LT(p.y, display->getPlotRect().top + 79 - 10);
    const Velum::CColor pixel = target->getDrawContext()->getPixel(p.x, p.y);
    EXPECT_GT(pixel.alpha, 100);
    EXPECT_GT(pixel.red, pixel.blue);
}

TEST_F(EQDisplayTest, ACopyHasItsOwnAnalyserAndGridAndListensToNothing) {
    open();
    // Counted after open(), so it includes the original display's listener. The copy must add
    // none.
    const int listeners = bands[0].gain.getListenerCount();
    auto* copy = static_cast<CEQDisplay*>(display->newCopy());
    ASSERT_NE(copy->getAnalyser(), display->getAnalyser());
    EXPECT_EQ(copy->getAnalyser()->getFFTSize(), 4096);
    EXPECT_EQ(copy->getAnalyser()->getSplitFrequency(), 1000.0f);
    ASSERT_NE(copy->getGridBitmap(), display->getGridBitmap());
    // The copy's grid bitmap starts out empty and is filled by its first draw.
    EXPECT_FALSE(copy->getGridBitmap()->isLoaded());
    EXPECT_EQ(bands[0].gain.getListenerCount(), listeners);
    copy->draw(target->getDrawContext());
    EXPECT_TRUE(copy->getGridBitmap()->isLoaded());
    // The copy is released before the original draws again, which would fail if the two shared an
    // analyser or a grid.
    copy->forget();
    draw();  // the original's analyser and grid are untouched
    EXPECT_TRUE(display->getGridBitmap()->isLoaded());
}

TEST_F(EQDisplayTest, DestroyingTheDisplayRemovesItsListeners) {
    // The display is not opened here, so the counts are those from before any display existed.
    const int before = bands[0].frequency.getListenerCount();
    const int splitBefore = split.getListenerCount();
    {
        // Lives on the stack and in no frame, so the end of the block runs its destructor.
        CEQDisplay scoped(record(), &split);
        EXPECT_EQ(bands[0].frequency.getListenerCount(), before + 1);
        EXPECT_EQ(split.getListenerCount(), splitBefore + 1);  // the analyser's
    }
    EXPECT_EQ(bands[0].frequency.getListenerCount(), before);
    EXPECT_EQ(bands[1].q.getListenerCount(), before);
    EXPECT_EQ(split.getListenerCount(), splitBefore);
}

TEST_F(EQDisplayTest, PushingSamplesFeedsTheAnalyser) {
    open();
    // The channels are opposite, so their sum is zero in every sample. 4096 samples are one full
    // FFT length, enough to make a frame pending.
    std::vector<float> left(4096, 0.25f), right(4096, -0.25f);
    const float* channels[2] = {left.data(), right.data()};
    display->pushAnalyserSamples(channels, 4096);
    EXPECT_TRUE(display->getAnalyser()->isFramePending());
    EXPECT_EQ(display->getAnalyser()->getCaptureBuffer().channels[0][7], 0.0f);  // the mono sum
    // A null channel array must be accepted without being read.
    display->pushAnalyserSamples(nullptr, 4096);
}
