// The magnitude view: its plot and scales, the derived delta and applied
// curves, the hold of the spectra, the column values and what it draws.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/tonematch/CMagnitudeView.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "halyard/ParameterProperty.h"

namespace tonematch_view_test {
namespace {

using Tonematch::CMagnitudeView;
using Tonematch::kBoostRange;
using Tonematch::kFingerprintMix;
using Velum::CRect;

constexpr int kLength = CMagnitudeView::kCurveLength;

std::vector<float> flat(float level) { return std::vector<float>(size_t(kLength), level); }

class MagnitudeViewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fx_ = &newEffect();
        view_ = new CMagnitudeView(CRect(138, 108, 562, 244), fx_);
    }
    void TearDown() override {
        view_->forget();
        EditorTest::TearDown();
    }
    void setParameters(float mix, float range) {
        set(*fx_, kFingerprintMix, mix);
        set(*fx_, kBoostRange, range);
    }
    void showAll(bool on) {
        view_->setShowInput(on);
        view_->setShowOutput(on);
        view_->setShowDifference(on);
    }
    // Draws the view alone into a fresh context.
    std::unique_ptr<Canvas> drawn() {
        auto canvas = std::make_unique<Canvas>();
        view_->draw(canvas->context);
        return canvas;
    }

    CFXTonematch* fx_ = nullptr;
    CMagnitudeView* view_ = nullptr;
};

TEST_F(MagnitudeViewTest, PlotAndScalesFollowTheViewRectangle) {
    EXPECT_EQ(view_->getPlotRect(), CRect(154.5, 108.5, 561.5, 233.5));
    const double top = 108.5, bottom = 233.5, centre = 171.0, half = 62.5;
    // Level scale: 0 dB at the top, -96 dB at the bottom, linear between.
    EXPECT_EQ(view_->levelY(0.0f), std::floor(top));
    EXPECT_EQ(view_->levelY(-96.0f), std::floor(bottom));
    EXPECT_EQ(view_->levelY(-48.0f), std::floor(bottom - 0.5 * (bottom - top)));
    EXPECT_EQ(view_->levelY(-200.0f), std::floor(bottom)) << "held at -96";
    // Bipolar scale: 0 dB on the centre line, with more room near it.
    struct Share {
        float db;
        double share;  // of the half height above the centre
    } shares[] = {{0, 0.0}, {12, 0.364}, {24, 0.571}, {48, 0.8}, {72, 0.923}, {96, 1.0}, {200, 1.0}};
    for (const Share& s : shares) {
        SCOPED_TRACE(s.db);
        EXPECT_NEAR(centre - view_->bipolarY(s.db), s.share * half, 1.0);
        EXPECT_NEAR(view_->bipolarY(-s.db) - centre, s.share * half, 1.0);
    }
    // Frequency axis from 25 Hz to 22050 Hz, held at both ends.
    EXPECT_NEAR(view_->frequencyX(25.0), 154.5, 1e-3);
    EXPECT_NEAR(view_->frequencyX(22050.0), 561.5, 1e-3);
    EXPECT_NEAR(view_->frequencyX(10.0), 154.5, 1e-3);
    EXPECT_NEAR(view_->frequencyX(25.0 * std::sqrt(882.0)), 358.0, 1e-3) << "the middle in log frequency";
}

TEST_F(MagnitudeViewTest, DeltaIsScaledByTheMixAndAppliedWithinTheRange) {
    struct Case {
        float mix, range, delta;
        float shown, applied;
    } cases[] = {
        {1.0f, 24.0f, 20.0f, 20.0f, 20.0f}, {1.0f, 12.0f, 20.0f, 20.0f, 12.0f}, {0.5f, 12.0f, -30.0f, -15.0f, -12.0f},
        {0.0f, 24.0f, 40.0f, 0.0f, 0.0f},   {1.0f, 0.0f, 40.0f, 40.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix << " range " << c.range << " delta " << c.delta);
        setParameters(c.mix, c.range);
        const std::vector<float> delta = flat(c.delta);
        view_->setMagnitudes(nullptr, nullptr, delta.data());
        EXPECT_TRUE(view_->takeHandOver());
        EXPECT_FLOAT_EQ(view_->getMix(), c.mix);
        EXPECT_FLOAT_EQ(view_->getRange(), c.range);
        for (int i : {0, 1, 4000, kLength - 1}) {
            EXPECT_FLOAT_EQ(view_->shownCurve(CMagnitudeView::kDelta)[i], c.shown) << i;
            EXPECT_FLOAT_EQ(view_->appliedCurve()[i], c.applied) << i;
        }
    }
    EXPECT_FALSE(view_->takeHandOver()) << "nothing new arrived";
}

TEST_F(MagnitudeViewTest, SpectraRiseAtOnceAndFallSixPercentOfTheGapPerTick) {
    const std::vector<float> loud = flat(-20.0f), quiet = flat(-80.0f);
    view_->setMagnitudes(loud.data(), quiet.data(), nullptr);
    view_->timerFired(CMagnitudeView::kHoldIntervalMs);
    EXPECT_FLOAT_EQ(view_->shownCurve(CMagnitudeView::kInput)[100], -20.0f);
    EXPECT_FLOAT_EQ(view_->shownCurve(CMagnitudeView::kOutput)[100], -80.0f);

    view_->setMagnitudes(quiet.data(), loud.data(), nullptr);
    float expected = -20.0f;
    for (int tick = 0; tick < 3; ++tick) {
        view_->timerFired(CMagnitudeView::kHoldIntervalMs);
        expected += (-80.0f - expected) * 0.06f;
        EXPECT_NEAR(view_->shownCurve(CMagnitudeView::kInput)[100], expected, 1e-4) << "tick " << tick;
        EXPECT_FLOAT_EQ(view_->shownCurve(CMagnitudeView::kOutput)[100], -20.0f) << "a rise shows at once";
    }
    EXPECT_NEAR(expected, -30.165f, 1e-3);
    // The step does not depend on the time the timer reports.
    const float before = view_->shownCurve(CMagnitudeView::kInput)[100];
    view_->timerFired(1000);
    EXPECT_NEAR(view_->shownCurve(CMagnitudeView::kInput)[100], before + (-80.0f - before) * 0.06f, 1e-4);
}

// The hold timer redraws the view when what a drawing shows would change, and only then.
TEST_F(MagnitudeViewTest, TheTimerRedrawsOnlyForAChangeOfWhatIsShown) {
    auto tick = [&] {
        view_->setDirty(false);
        view_->timerFired(CMagnitudeView::kHoldIntervalMs);
        return view_->isDirty();
    };
    EXPECT_TRUE(tick()) << "never drawn";
    drawn();
    EXPECT_FALSE(tick()) << "silence held still";
    const std::vector<float> loud = flat(-20.0f), quiet = flat(-80.0f);
    view_->setMagnitudes(loud.data(), quiet.data(), nullptr);
    EXPECT_TRUE(tick()) << "new spectra";
    view_->setMagnitudes(quiet.data(), quiet.data(), nullptr);
    EXPECT_TRUE(tick()) << "a falling hold";
    view_->setShowOutput(true);
    EXPECT_TRUE(tick()) << "a trace switched on";
    drawn();
    setParameters(0.5f, 12.0f);
    EXPECT_TRUE(tick()) << "mix and range";
    // What the drawing showed stays until the view is drawn again.
    view_->setShowOutput(false);
    EXPECT_TRUE(tick());
    EXPECT_TRUE(tick());
    drawn();
    view_->setMagnitudes(loud.data(), loud.data(), nullptr);
    EXPECT_TRUE(tick()) << "a rise";
    EXPECT_FALSE(tick()) << "loud held still";
    view_->setShowOutput(true);
    view_->setShowOutput(false);
    EXPECT_FALSE(tick()) << "switched on and off again between drawings";
}

TEST_F(MagnitudeViewTest, ColumnsTakeTheLoudestBinOfTheirRange) {
    std::vector<float> curve = flat(-90.0f);
    // Column 0 spans 25 .. 25.4 Hz: within bin 9 at 44.1 kHz.
    curve[9] = -10.0f;
    EXPECT_FLOAT_EQ(view_->columnValue(curve.data(), 0), -10.0f);
    // The last column reaches past bin 8191, which holds it.
    curve[8170] = -5.0f;
    EXPECT_FLOAT_EQ(view_->columnValue(curve.data(), 406), -5.0f);
    curve[8170] = -90.0f;
    EXPECT_FLOAT_EQ(view_->columnValue(curve.data(), 406), -90.0f);
    const std::vector<float> silent = flat(-192.0f);
    EXPECT_FLOAT_EQ(view_->columnValue(silent.data(), 406), -96.0f) << "a range is read at -96 at least";
    EXPECT_FLOAT_EQ(view_->columnValue(nullptr, 100), 0.0f);
}

// Pixels between grid lines and away from the centre line: above the 48 dB line
// and below the -48 dB line, between the 31 and 62 Hz lines.
constexpr double kProbeX = 190.0;
constexpr double kUpperProbeY = 117.0;
constexpr double kLowerProbeY = 225.0;

TEST_F(MagnitudeViewTest, OnlyWhatLiesOutsideTheBoostRangeIsShaded) {
    showAll(false);
    struct Case {
        float range;
        bool shaded;
    } cases[] = {{0.0f, true}, {96.0f, false}, {72.0f, false}, {48.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        setParameters(1.0f, c.range);
        const auto canvas = drawn();
        EXPECT_EQ(canvas->inked(kProbeX, kUpperProbeY), c.shaded);
        EXPECT_EQ(canvas->inked(kProbeX, kLowerProbeY), c.shaded);
        if (c.shaded) {
            EXPECT_EQ(canvas->at(kProbeX, kUpperProbeY).alpha, 60);
        }
    }
}

TEST_F(MagnitudeViewTest, ShowFlagsDecideWhichTracesAreDrawn) {
    setParameters(1.0f, 96.0f);
    // Input at -40 dB (row 160), output at -70 dB (row 199); the difference fills between.
    const std::vector<float> input = flat(-40.0f), output = flat(-70.0f);
    view_->setMagnitudes(input.data(), output.data(), nullptr);
    view_->timerFired(CMagnitudeView::kHoldIntervalMs);
    ASSERT_EQ(view_->levelY(-40.0f), 160.0);
    ASSERT_EQ(view_->levelY(-70.0f), 199.0);
    struct Case {
        bool input, output, difference;
    } cases[] = {{true, true, true}, {false, false, false}, {true, false, false}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << c.output << c.difference);
        view_->setShowInput(c.input);
        view_->setShowOutput(c.output);
        view_->setShowDifference(c.difference);
        const auto canvas = drawn();
        EXPECT_EQ(canvas->inked(kProbeX, 160), c.input || c.difference);
        EXPECT_EQ(canvas->inked(kProbeX, 199), c.output || c.difference);
        EXPECT_EQ(canvas->inked(kProbeX, 180), c.difference);
        // Grid, frame and both delta curves on the centre line are always there.
        EXPECT_TRUE(canvas->inked(kProbeX, view_->bipolarY(48.0f)));
        EXPECT_TRUE(canvas->inked(kProbeX, 171));
    }
}

TEST_F(MagnitudeViewTest, MixZeroFlattensBothDeltaCurvesToTheCentreLine) {
    showAll(false);
    const std::vector<float> delta = flat(30.0f);
    view_->setMagnitudes(nullptr, nullptr, delta.data());
    const double raised = view_->bipolarY(30.0f);
    // Olive curves over the grey-blue grid: more red than blue.
    auto olive = [](const Velum::CColor& c) { return c.alpha != 0 && c.red > c.blue; };
    for (float mix : {1.0f, 0.0f}) {
        SCOPED_TRACE(mix);
        setParameters(mix, 96.0f);
        const auto canvas = drawn();
        EXPECT_EQ(olive(canvas->at(kProbeX, raised)), mix != 0.0f);
        EXPECT_EQ(canvas->inked(kProbeX, raised), mix != 0.0f);
        EXPECT_EQ(olive(canvas->at(kProbeX, 171)), mix == 0.0f);
        EXPECT_TRUE(canvas->inked(kProbeX, 171)) << "the 0 dB grid line";
    }
}

}  // namespace
}  // namespace tonematch_view_test
