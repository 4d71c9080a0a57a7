// The display in an open editor: its layout, the linked arrangement by jump,
// by state load and by run, the curve commands and the links, the zoom.
#include <gtest/gtest.h>

#include <vector>

#include "editor_fixture.h"
#include "effects/curvebend/CFXCurvebendScopeDisplay.h"

namespace curvebend_view_test {
namespace {

using namespace Velum;
using namespace Curvebend;

CView* byId(CFXCurvebendDisplay* d, const char (&id)[5]) { return d->findById(animationId(id)); }
// Gives null when the view found is of another type. The tests dereference the result directly, so
// the id has to name a button.
CFXCurvebendButton* buttonOf(CFXCurvebendDisplay* d, const char (&id)[5]) {
    return dynamic_cast<CFXCurvebendButton*>(byId(d, id));
}

// The curve as (time, value) pairs, the start value first with time -1.
std::vector<std::pair<double, float>> shape(libFX::CFixedTimeNPoint* c) {
    float start = 0.0f;
    std::vector<EnvelopePoint> points;
    c->readPoints(start, points, true);
    // Keeps time and value alone, dropping flags and the other point fields, so whole curves can
    // be compared with ==.
    std::vector<std::pair<double, float>> out{{-1.0, start}};
    for (const EnvelopePoint& p : points) out.emplace_back(p.timeMs, p.value);
    return out;
}

// Mirroring these values gives 0.9, 0.3 and 0.1, so an inversion or a copy shows clearly against
// the original 0.1, 0.7 and 0.9.
void setBent(libFX::CFixedTimeNPoint* c) {
    // A fresh curve already holds a point at 1000 ms, which would otherwise stay behind the two
    // new ones.
    c->removeAllPoints();
    c->setStartValue(0.1f, true);
    c->insertPoint(-1, EnvelopePoint(300.0, 0.7f, 0.0f, 0));
    c->insertPoint(-1, EnvelopePoint(700.0, 0.9f, 0.0f, 1));
}

// The views that fade out in the linked arrangement.
constexpr const char* kFading[] = {"RESN", "INVN", "CPYP", "CPYN", "SMON", "NFRN", "SMLK", "NFLK"};

class DisplayTest : public EditorTest {
protected:
    // Checks the end state only, so a timed run has to be over before the call.
    void expectLinked(CFXCurvebendDisplay* d) {
        EXPECT_EQ(d->getCurveEditor(0)->getViewSize().getWidth(), 350.0);
        // View rectangles are relative to the display, which is 420 wide, so a left edge of 435
        // puts the negative editor wholly outside it.
        EXPECT_EQ(d->getCurveEditor(1)->getViewSize().left, 435.0);
        CFXCurvebendButton* link = buttonOf(d, "LINK");
        EXPECT_STREQ(link->getCaption(), "Pos + Neg");
        EXPECT_EQ(link->getViewSize().getWidth(), 59.0);
        for (const char* id : kFading) {
            // animationId takes a reference to five chars while kFading stores plain pointers. The
            // cast holds because each id is a literal of four characters and its terminator; an id
            // of another length would break it.
            CView* v = d->findById(animationId(*reinterpret_cast<const char(*)[5]>(id)));
            ASSERT_NE(v, nullptr) << id;
            EXPECT_FALSE(v->getEnabled()) << id;
            // A new canvas for each view keeps the ink of one from being counted for the next.
            Canvas canvas;
            v->draw(canvas.context);
            EXPECT_FALSE(canvas.anyInk(v->getViewSize())) << id << " draws nothing";
        }
    }
    void expectSeparate(CFXCurvebendDisplay* d) {
        // Both editors are 165 wide here, 169 less 4 and 415 less 250; the linked one grows to
        // 350.
        EXPECT_EQ(d->getCurveEditor(0)->getViewSize(), CRect(4, 18, 169, 179));
        EXPECT_EQ(d->getCurveEditor(1)->getViewSize(), CRect(250, 18, 415, 179));
        EXPECT_STREQ(buttonOf(d, "LINK")->getCaption(), "<- Pos   Neg ->");
        for (const char* id : kFading)
            EXPECT_TRUE(d->findById(animationId(*reinterpret_cast<const char(*)[5]>(id)))->getEnabled()) << id;
    }
};

TEST_F(DisplayTest, LayoutAndAnimations) {
    CFXCurvebendDisplay* d = display();
    EXPECT_EQ(d->getViewSize(), CRect(139, 92, 559, 360));
    EXPECT_EQ(d->getNbViews(), 22);
    EXPECT_EQ(d->getAnimator().getCount(), 21);
    // The tests that wait for a run step 260 ms, just past this length.
    EXPECT_EQ(d->getAnimator().getTotalLength(), 250.0f);
    EXPECT_EQ(d->getScope()->getViewSize(), CRect(18, 182, 402, 267));
    EXPECT_EQ(byId(d, "ZOOM")->getViewSize(), CRect(188, 164, 238, 184));
    EXPECT_EQ(buttonOf(d, "RESP")->getViewSize(), CRect(67, 4, 116, 19));
    EXPECT_EQ(buttonOf(d, "LINK")->getParameter(), effect_->getParameter(kLinkCurves));
    EXPECT_EQ(d->getNegativeSmoothDial()->getParameter(), effect_->getParameter(kSmoothNegative));
    EXPECT_NEAR(d->getScope()->getTimeWindow(), 2657.5, 0.05);
    expectSeparate(d);
}

TEST_F(DisplayTest, SetLinkedJumpsAndTheFadedControlsTakeNoClick) {
    CFXCurvebendDisplay* d = display();
    d->setLinked(true);
    expectLinked(d);
    EXPECT_FALSE(d->getAnimator().isAnyActive()) << "no run";
    // 185 is the width the positive editor gains, 350 less 165; with 22 more the left edge comes
    // to 373.
    EXPECT_EQ(byId(d, "NFRP")->getViewSize().left, 166.0 + 185.0 + 22.0);
    EXPECT_EQ(byId(d, "NFRP")->getViewSize().top, 131.0 - 14.0);
    EXPECT_EQ(byId(d, "PGDI")->getViewSize().left, 201.0 + 173.0);
    // The negative invert button lies at x 397 now; a click there inverts nothing.
    const auto before = shape(effect_->getCurve(1));
    CView* invert = byId(d, "INVN");
    // Read after the jump, so the click lands where the button lies now.
    CPoint at = invert->getViewSize().getCenter();
    // Sent to the display and not to the button, so the display's own routing of the mouse is
    // tested too, which click() would skip.
    d->onMouseDown(at, kLButton);
    d->onMouseUp(at, kLButton);
    EXPECT_EQ(shape(effect_->getCurve(1)), before);
    d->setLinked(false);
    expectSeparate(d);
}

TEST_F(DisplayTest, AStateWithLinkedCurvesShowsAtOnceAndTheNextClickRunsBack) {
    auto source = makeEffect();
    set(*source, kLinkCurves, 1.0f);
    const void* data = nullptr;
    uint32_t size = 0;
    source->getChunk(&data, &size);
    // The bytes are copied into a vector of the test's own, so the load does not depend on the
    // buffer that getChunk pointed to.
    const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    CFXCurvebendDisplay* d = display();
    // Loaded on the thread that runs the editor, so the linked arrangement is expected with no
    // step of the clock in between.
    effect_->setChunk(chunk.data(), int32_t(chunk.size()));
    expectLinked(d);
    EXPECT_FALSE(d->getAnimator().isRunning());

    click(buttonOf(d, "LINK"));
    EXPECT_EQ(effect_->getParameter(kLinkCurves)->getValue(), 0.0f);
    EXPECT_TRUE(d->getAnimator().isRunning());
    // 260 ms takes the 250 ms run to its end, so the exact separate coordinates can be checked.
    advance(260);
    expectSeparate(d);
}

TEST_F(DisplayTest, TwoLinkClicksWithin250MsTurnTheRunAround) {
    CFXCurvebendDisplay* d = display();
    CFXCurvebendEnvelopeDisplay* positive = d->getCurveEditor(0);
    click(buttonOf(d, "LINK"));
    // 100 of 250 ms leaves the run unfinished, so the width lies strictly between 165 and 350.
    advance(100);
    const double midway = positive->getViewSize().getWidth();
    EXPECT_GT(midway, 165.0);
    EXPECT_LT(midway, 350.0);
    click(buttonOf(d, "LINK"));
    // The second click does not carry on from the midway width: the view jumps to 350 and runs
    // back from there.
    EXPECT_EQ(positive->getViewSize().getWidth(), 350.0) << "the run back starts at the linked end";
    advance(100);
    EXPECT_LT(positive->getViewSize().getWidth(), 350.0);
    // With the 100 ms above this makes 260 ms since the second click, enough for a full run back.
    advance(160);
    expectSeparate(d);
    EXPECT_EQ(effect_->getParameter(kLinkCurves)->getValue(), 0.0f);
}

TEST_F(DisplayTest, CopyInvertAndResetCommands) {
    CFXCurvebendDisplay* d = display();
    setBent(effect_->getCurve(0));
    set(*effect_, kSmoothPositive, 0.4f);
    set(*effect_, kNoisePositive, kGainMinus12dB);
    click(buttonOf(d, "CPYP"));  // ">>"
    EXPECT_EQ(effect_->getParameter(kSmoothNegative)->getValue(), 0.4f);
    EXPECT_EQ(effect_->getParameter(kNoiseNegative)->getValue(), kGainMinus12dB);
    EXPECT_EQ(shape(effect_->getCurve(1)), shape(effect_->getCurve(0)));
    // The editor counts the start value as a point: one start and two inserted points make 3.
    EXPECT_EQ(d->getCurveEditor(1)->getPointEditor()->getPoints().size(), 3u) << "the editor shows the copy";
    // The parameter holds a gain and the editor decibels: 20 * log10(0.25118864) is -12.
    EXPECT_EQ(d->getCurveEditor(1)->getPointEditor()->getNoiseFloor(), -12.0f);
    EXPECT_EQ(d->getCurveEditor(1)->getPointEditor()->getSmoothing(), 0.4f);

    const auto bent = shape(effect_->getCurve(0));
    click(buttonOf(d, "INVP"));
    const auto inverted = shape(effect_->getCurve(0));
    // Inverting replaces a value v by 1 - v, the start value included: 0.1 becomes 0.9 and 0.7
    // becomes 0.3.
    EXPECT_NEAR(inverted[0].second, 0.9f, 1e-6);
    EXPECT_NEAR(inverted[1].second, 0.3f, 1e-6);
    click(buttonOf(d, "INVP"));
    const auto restored = shape(effect_->getCurve(0));
    ASSERT_EQ(restored.size(), bent.size());
    for (size_t i = 0; i < bent.size(); ++i) {
        // Times are untouched by the inversion and compare exactly, while values pass through 1 -
        // v twice and may pick up float rounding.
        EXPECT_EQ(restored[i].first, bent[i].first);
        EXPECT_NEAR(restored[i].second, bent[i].second, 1e-6);
    }

    click(buttonOf(d, "RESN"));
    // Reset gives the straight line: start value 0 and a single point of value 1 at 1000 ms.
    EXPECT_EQ(shape(effect_->getCurve(1)), (std::vector<std::pair<double, float>>{{-1.0, 0.0f}, {1000.0, 1.0f}}));
    EXPECT_EQ(d->getCurveEditor(1)->getPointEditor()->getPoints().size(), 2u);
    set(*effect_, kSmoothNegative, 0.8f);
    // The copy runs the other way here, so the reset negative curve and its smoothing of 0.8
    // replace the bent positive side.
    click(buttonOf(d, "CPYN"));
    EXPECT_EQ(effect_->getParameter(kSmoothPositive)->getValue(), 0.8f);
    EXPECT_EQ(shape(effect_->getCurve(0)), shape(effect_->getCurve(1)));
}

TEST_F(DisplayTest, TheLinksRebindTheNegativeDials) {
    CFXCurvebendDisplay* d = display();
    CFXCurvebendEnvelope* negative = d->getCurveEditor(1)->getPointEditor();
    set(*effect_, kSmoothNegative, 0.2f);
    // Before linking, the negative editor follows its own parameter; this is the baseline for the
    // change to 0.6 below.
    EXPECT_EQ(negative->getSmoothing(), 0.2f);
    click(buttonOf(d, "SMLK"));
    EXPECT_EQ(effect_->getParameter(kSmoothLink)->getValue(), 1.0f);
    // The link works by binding the negative dial to the positive parameter, so one value drives
    // both sides.
    EXPECT_EQ(d->getNegativeSmoothDial()->getParameter(), effect_->getParameter(kSmoothPositive));
    set(*effect_, kSmoothPositive, 0.6f);
    click(buttonOf(d, "CPYP"));
    EXPECT_EQ(d->getNegativeSmoothDial()->getParameter(), effect_->getParameter(kSmoothPositive))
        << "the copy keeps the link";
    EXPECT_EQ(negative->getSmoothing(), 0.6f);
    EXPECT_EQ(d->getCurveEditor(0)->getPointEditor()->getSmoothing(), 0.6f);

    set(*effect_, kNoisePositive, kGainMinus12dB);
    click(buttonOf(d, "NFLK"));
    EXPECT_EQ(d->getNegativeNoiseDial()->getParameter(), effect_->getParameter(kNoisePositive));
    EXPECT_EQ(negative->getNoiseFloor(), -12.0f);
    click(buttonOf(d, "NFLK"));
    EXPECT_EQ(d->getNegativeNoiseDial()->getParameter(), effect_->getParameter(kNoiseNegative));
    // The negative noise parameter was not set in this test, so unlinking brings back its -60 dB,
    // not the -12 dB shown while linked.
    EXPECT_EQ(negative->getNoiseFloor(), -60.0f) << "its own floor again";

    // A floor parameter at 1 is a 0 dB floor, drawn without labels.
    Halyard::ParameterProperty* floor = effect_->getParameter(kNoisePositive);
    // The upper limit goes up first so that 1 lies within the parameter's range when it is set.
    floor->setMax(1.0f);
    floor->setValue(1.0f);
    EXPECT_EQ(d->getCurveEditor(0)->getPointEditor()->getNoiseFloor(), 0.0f);
}

TEST_F(DisplayTest, ZoomSetsTheScopeWindow) {
    CFXCurvebendDisplay* d = display();
    struct Case {
        float zoom, window;
    };
    // The window falls linearly from 7500 ms at zoom 0 to 50 ms at zoom 1: at 0.65 it is 50 + 7450
    // * 0.35 = 2657.5.
    for (const Case c : {Case{0.65f, 2657.5f}, Case{1.0f, 50.0f}, Case{0.0f, 7500.0f}}) {
        d->getZoom().setValue(c.zoom);
        EXPECT_FLOAT_EQ(d->getScope()->getTimeWindow(), c.window) << c.zoom;
        // 44.1 is samples per millisecond at 44.1 kHz and 384 the width of the scope, 402 less 18.
        // A 50 ms window gives 50 * 44.1 / 384, about 5.74 samples per point.
        EXPECT_FLOAT_EQ(effect_->scope().getSamplesPerPoint(), c.window * 44.1f / 384.0f) << c.zoom;
    }
    EXPECT_STREQ(d->getZoom().getId(), "ZOOM");
    EXPECT_EQ(d->getZoom().getSkew(), -10.0f);
}

}  // namespace
}  // namespace curvebend_view_test
