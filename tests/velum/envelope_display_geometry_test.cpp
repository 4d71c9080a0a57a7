// Envelope view: spans, tempo, point kinds, curve shapes, hit tests and the time clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "envelope_display_fixture.h"

namespace {

using envelope_test::EnvelopeView;
using Velum::CEnvelopePoint;
using Velum::CPoint;
using Velum::CRect;
using Velum::Velum_NPointEnvelopeDisplay;

TEST(EnvelopeDisplaySpan, VisibleTimeTempoAndDefaults) {
    Velum_NPointEnvelopeDisplay view(CRect(0, 0, 200, 100), nullptr, nullptr, false);
    EXPECT_FLOAT_EQ(view.getTempo(), 1.0f);
    EXPECT_FLOAT_EQ(view.getVisibleTime(), 1000.0f);
    // The area lies 5.5 px inside the left, top and right edges, but 10.5 px above the bottom.
    EXPECT_EQ(view.getCurveArea(), CRect(5.5, 5.5, 194.5, 89.5));
    view.setVisibleTime(0.5f);
    EXPECT_FLOAT_EQ(view.getVisibleTime(), 1.0f);
    view.setTempo(5.0f);
    // setTempo holds its value between 10 and 1000, so the initial tempo of 1 lies outside the
    // range that can be set.
    EXPECT_FLOAT_EQ(view.getTempo(), 10.0f);
    view.setTempo(2000.0f);
    EXPECT_FLOAT_EQ(view.getTempo(), 1000.0f);
    view.setBeatMode(true);
    view.setTempo(64.0f);
    view.setVisibleTime(1000.0f);
    // In beat mode the span is kept in axis units: 1000 ms x 64 / 128 = 500.
    EXPECT_FLOAT_EQ(view.getVisibleTime(), 500.0f);
    view.setVisibleTime(std::nanf(""));
    EXPECT_TRUE(std::isfinite(view.getVisibleTime()));
}

TEST(EnvelopeDisplaySpan, PlayPositionFlashesTheSegmentLeftAndCurveShapeKeepsUnknownTypes) {
    Velum_NPointEnvelopeDisplay view(CRect(0, 0, 200, 100), nullptr, nullptr, false);
    view.setPlayPosition(2, 0.1f);
    // Moving on from segment 2 to 3 starts the flash for the segment that was left, not for the
    // one entered.
    view.setPlayPosition(3, 0.5f);
    EXPECT_EQ(view.getFlashCounter(2), 3);
    view.setPlayPosition(1, 2.0f);
    EXPECT_EQ(view.getFlashCounter(1), 0);
    // A fraction of 2 is outside 0 to 1 and reads back as 0; it is not cut down to 1.
    EXPECT_FLOAT_EQ(view.getPlayFraction(), 0.0f);
    view.setPlayPosition(400, 0.5f);
    view.setPlayPosition(401, 0.5f);  // segments past the counters never flash
    view.setCurveShape(1);
    view.setCurveShape(7);
    // An unknown type leaves the last valid shape function in place, although the number 7 itself
    // is stored.
    EXPECT_EQ(view.getShapeFunction(), &Velum::shapePower);
    EXPECT_EQ(view.getCurveShape(), 7);
}

TEST(EnvelopeDisplayModel, HiddenStartPointAndPointKinds) {
    // The last argument sets display flag 1, which hides the start point.
    EnvelopeView f({{200, 0.5f, 0, 3}, {100, 0.25f, 0, 2}, {650, 0.75f, 0, 1}}, 1);
    auto& pts = f.view->getPoints();
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].kind, Velum::kPointHidden);
    EXPECT_EQ(pts[0].x, 0.0);
    EXPECT_EQ(pts[1].kind, Velum::kPointLevelOnly);  // bits 0 and 1
    EXPECT_EQ(pts[2].kind, Velum::kPointTimeOnly);
    EXPECT_EQ(pts[3].kind, Velum::kPointLevelOnly);
    // x and y count from the corner of the curve area, not of the view: 200 ms are 100 px, while
    // the handle of such a point lies at x 110 in the view.
    EXPECT_EQ(pts[1].x, 100.0);
    EXPECT_EQ(pts[3].x, 475.0);
    EXPECT_EQ(pts[2].y, 75.0);
    // The hidden start handle is neither grabbed nor given as a handle.
    int32_t part = -1;
    EXPECT_EQ(f.view->hitTestPoint(CPoint(10, 110), part), nullptr);
    // The part says handle although no point is returned, so a caller must check the pointer and
    // not the part alone.
    EXPECT_EQ(part, 2);
    EXPECT_EQ(f.view->pointAtHandle(CPoint(10, 110)), nullptr);
    EXPECT_EQ(f.down(10, 110, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(f.view->getDragPoint(), nullptr);

    EnvelopeView shown;
    // A start point that is shown can change its level, but its time stays at the beginning.
    EXPECT_EQ(shown.view->getPoints()[0].kind, Velum::kPointLevelOnly);
    EXPECT_EQ(shown.view->pointAtHandle(CPoint(10, 110)), &shown.view->getPoints()[0]);
}

TEST(EnvelopeDisplayShapes, TableOfTheThreeShapes) {
    struct Case {
        float x, k, rational, power, cubic;
    };
    // A positive k holds the curve low at first, a negative one mirrors it, and 0 is a straight
    // line: for x 0.5 and k 1 the rational shape gives 1 / 3, for k -1 it gives 2 / 3. The cubic
    // shape leaves the range 0 to 1 at large k, as with 4.25 and -3.25.
    const Case cases[] = {
        {0.0f, -10, 0, 0, 0},
        {0.25f, -10, 0.785714f, 0.957765f, 3.53125f},
        {0.5f, -10, 0.916667f, 0.999512f, 4.25f},
        {1.0f, -10, 1, 1, 1},
        {0.0f, -1, 0, 0, 0},
        {0.25f, -1, 0.4f, 0.4375f, 0.578125f},
        {0.5f, -1, 0.666667f, 0.75f, 0.875f},
        {1.0f, -1, 1, 1, 1},
        {0.0f, 0, 0, 0, 0},
        {0.25f, 0, 0.25f, 0.25f, 0.25f},
        {0.5f, 0, 0.5f, 0.5f, 0.5f},
        {1.0f, 0, 1, 1, 1},
        {0.0f, 1, 0, 0, 0},
        {0.25f, 1, 0.142857f, 0.0625f, 0.015625f},
        {0.5f, 1, 0.333333f, 0.25f, 0.125f},
        {1.0f, 1, 1, 1, 1},
        {0.0f, 10, 0, 0, 0},
        {0.25f, 10, 0.0294118f, 2.38419e-7f, -2.09375f},
        {0.5f, 10, 0.0833333f, 4.88281e-4f, -3.25f},
        {1.0f, 10, 1, 1, 1},
    };
    // The tolerance is relative above 1 and absolute below it: 1e-5 for a wanted 0.5, 4.25e-5 for
    // 4.25.
    auto near = [](float got, float want) { return std::fabs(got - want) <= 1e-5f * std::max(1.0f, std::fabs(want)); };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(Velum::shapeRational(c.x, c.k), c.rational)) << c.x << " " << c.k;
        EXPECT_TRUE(near(Velum::shapePower(c.x, c.k), c.power)) << c.x << " " << c.k;
        EXPECT_TRUE(near(Velum::shapeCubic(c.x, c.k), c.cubic)) << c.x << " " << c.k;
    }
    // The table's 2.38e-7 is far smaller than the tolerance, so even 0 would pass there. This
    // compares it closely, with exponent 1 + k = 11.
    EXPECT_FLOAT_EQ(Velum::shapePower(0.25f, 10), std::pow(0.25f, 11.0f));
    // 1e-4 ^ 10 is subnormal in single precision and comes back as 0.
    ASSERT_EQ(std::fpclassify(std::pow(1e-4f, 10.0f)), FP_SUBNORMAL);
    EXPECT_EQ(Velum::shapePower(1e-4f, 9.0f), 0.0f);
}

TEST(EnvelopeDisplayHit, BendHitsInTheMiddleOfASegmentOnly) {
    EnvelopeView f({{200, 0.5f, 0, 0}, {100, 0.25f, 0, 0}, {650, 0.75f, 5.0f, 0}});
    auto& pts = f.view->getPoints();
    // Segment from (160, 85) to (485, 35) bent by 5.
    const float y50 = 85.0f - 50.0f * Velum::shapeRational(0.5f, 5.0f);
    int32_t part = -1;
    // 322.5 is halfway between 160 and 485. 9 px above the curve still hits the bend and 11 px
    // misses it.
    EXPECT_EQ(f.view->hitTestPoint(CPoint(322.5, y50 - 9.0), part), &pts[3]);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(f.view->hitTestPoint(CPoint(322.5, y50 - 11.0), part), &pts[3]);
    EXPECT_EQ(part, 0);  // a stop at the point whose handle lies right of the click
    const float y5 = 85.0f - 50.0f * Velum::shapeRational(0.05f, 5.0f);
    // The click is exactly on the curve but 5 % along the segment, too close to its end to count
    // as the bend.
    EXPECT_EQ(f.view->hitTestPoint(CPoint(176.25, y5), part), nullptr);
    EXPECT_EQ(part, 0);
    f.view->hitTestPoint(CPoint(110, 60), part);
    EXPECT_EQ(part, 2);
    // Right of the last handle, so there is no point left for the search to stop at.
    EXPECT_EQ(f.view->hitTestPoint(CPoint(515, 60), part), nullptr);
    EXPECT_EQ(part, 0);
}

TEST(EnvelopeDisplayHit, DraggedPointStopsOnItsNeighbourAndIsHeldThereOnTheWayBack) {
    EnvelopeView f;
    ASSERT_EQ(f.down(110, 60, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(f.log.calls.front(), "began");
    // Grabbing a handle changes nothing by itself.
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 200.0);
    f.move(185, 60, Velum::kLButton);  // 150 ms right, the neighbour is 100 ms away
    // The point takes the neighbour's 100 ms and stops there: 200 + 100 = 300 and the neighbour is
    // left with 0. The sum of the two stays 300, so the third point does not move.
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 300.0);
    EXPECT_DOUBLE_EQ(f.point(1).timeMs, 0.0);
    EXPECT_DOUBLE_EQ(f.point(2).timeMs, 650.0);
    f.move(170, 60, Velum::kLButton);  // back, still right of the point
    // x 170 means 320 ms, still beyond the 300 where the point is held, so nothing changes yet.
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 300.0);
    EXPECT_DOUBLE_EQ(f.point(1).timeMs, 0.0);
    f.move(140, 60, Velum::kLButton);  // past the point
    // x 140 means (140 - 10) x 2 = 260 ms, and the neighbour gets back the other 40.
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 260.0);
    EXPECT_DOUBLE_EQ(f.point(1).timeMs, 40.0);
    EXPECT_FLOAT_EQ(f.point(0).value, 0.5f);
    f.up(140, 60);
    EXPECT_EQ(f.log.calls.back(), "ended");
}

TEST(EnvelopeDisplayModel, HostileModelValuesSaturateOnTheCurveArea) {
    EnvelopeView f;
    // The values are written straight into the model, so the view first meets them in the rebuild
    // below and has to limit them itself.
    f.point(0).timeMs = std::nan("");
    f.point(1).timeMs = 1e300;
    f.point(1).value = -1e30f;
    f.point(2).timeMs = -INFINITY;
    f.point(2).curve = std::nanf("");
    // With auto-fit on, the span is worked out from the same values and has to stay finite too.
    f.view->setAutoFit(true);
    f.view->rebuildFromModel();
    for (const CEnvelopePoint& p : f.view->getPoints()) {
        EXPECT_GE(p.x, 0.0);
        EXPECT_LE(p.x, 500.0);
        EXPECT_GE(p.y, 0.0);
        EXPECT_LE(p.y, 100.0);
        EXPECT_TRUE(std::isfinite(p.bendRect.left) && std::isfinite(p.bendRect.top));
    }
    EXPECT_TRUE(std::isfinite(f.view->getVisibleTime()));
}

}  // namespace

namespace {

using envelope_test::fillModel;
using envelope_test::ModelPoint;

TEST(EnvelopeDisplaySpan, AutoFitGrowsNearTheEdgeAndShrinksFarFromIt) {
    // A curve area 500 px wide: 20 px are 40 ms and the 150 px margin 300 ms of a 1000 ms span.
    struct Case {
        double total;
        float span;
    };
    // A total of 990 lies within 40 ms of the edge at 1000, so the span becomes 990 + 40. With 300
    // more than the margin is free, and it shrinks to 300 + 300. With 800 neither limit is reached
    // and the span stays.
    const Case cases[] = {{990, 1030}, {300, 600}, {800, 1000}};
    for (const Case& c : cases) {
        DSP::CNPointEnvelope model;
        fillModel(model, 0.0f, {{c.total / 2, 0.5f, 0, 0}, {c.total / 2, 0.5f, 0, 0}});
        Velum_NPointEnvelopeDisplay view(CRect(0, 0, 511, 120), &model, nullptr, false);
        ASSERT_EQ(view.getCurveArea().getWidth(), 500.0);
        // No rebuild is called here: the constructor has already fitted the span to the model.
        EXPECT_FLOAT_EQ(view.getVisibleTime(), c.span) << c.total;
    }
    DSP::CNPointEnvelope model;
    fillModel(model, 0.0f, {{300, 0.5f, 0, 0}});
    Velum_NPointEnvelopeDisplay view(CRect(0, 0, 511, 120), &model, nullptr, false);
    view.setAutoFit(false);
    view.rebuildFromModel();
    // Without auto-fit the span is the total plus 50 ms.
    EXPECT_FLOAT_EQ(view.getVisibleTime(), 350.0f);
}

// Keeps a fixed span and lets points be dragged off to delete them.
class FixedSpanView : public Velum_NPointEnvelopeDisplay {
public:
    using Velum_NPointEnvelopeDisplay::Velum_NPointEnvelopeDisplay;
    // Ignores the wanted span, so a refit that goes through this call ends at 2000, and one that
    // set the field directly would show another value.
    void setVisibleTime(float) override { visibleTime_ = 2000.0f; }
    bool allowsDragOffDelete(CEnvelopePoint*) override { return true; }
};

TEST(EnvelopeDisplaySpan, RefitGoesThroughTheVirtualSpanAndDragOffDeletes) {
    DSP::CNPointEnvelope model;
    fillModel(model, 0.0f, {{150, 0.5f, 0, 0}, {150, 0.5f, 0, 0}});  // far inside: the span would shrink
    FixedSpanView view(CRect(0, 0, 511, 120), &model, nullptr, false);
    // While the base constructor runs, virtual calls do not reach the override, so the fit is
    // repeated on the finished object.
    view.rebuildFromModel();
    view.setZoomFactor(1.0f);
    EXPECT_FLOAT_EQ(view.getVisibleTime(), 2000.0f);
    envelope_test::EditLog log;
    view.setEditListener(&log);
    const CPoint at = view.getPoints()[1].handleRect.getCenter();
    CPoint p = at;
    ASSERT_EQ(view.onMouseDown(p, Velum::kLButton), Velum::kMouseEventHandled);
    p = CPoint(at.x, at.y + 50.0);
    view.onMouseMoved(p, Velum::kLButton);
    EXPECT_EQ(model.getNumPoints(), 2);  // still inside the 100 px allowance
    // 180 px below the view's bottom edge at 120, which is past the allowance.
    p = CPoint(at.x, 300.0);
    view.onMouseMoved(p, Velum::kLButton);
    // The point is removed during the move, without waiting for the button to be released.
    EXPECT_EQ(model.getNumPoints(), 1);
    EXPECT_EQ(view.getPoints().size(), 2u);
    // The drag has to end with the deletion, as the point it referred to no longer exists.
    EXPECT_EQ(view.getDragPoint(), nullptr);
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "removed"), log.calls.end());
}

TEST(EnvelopeDisplayModel, InactiveViewPassesTheMouseOnAndCopiesKeepTheSettings) {
    EnvelopeView f;
    f.view->setActive(false);
    EXPECT_EQ(f.down(110, 60, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(f.move(110, 60, 0), Velum::kMouseEventNotHandled);
    EXPECT_EQ(f.view->getHoverPoint(), nullptr);
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 200.0);

    f.view->setActive(true);
    // Gives the original a hover point, so that the null in the copy means it was left out on
    // purpose of the copying.
    f.move(110, 60, 0);
    ASSERT_NE(f.view->getHoverPoint(), nullptr);
    // Tempo and shape are changed from their defaults, since a copy with default settings would
    // otherwise pass as well.
    f.view->setTempo(90.0f);
    f.view->setCurveShape(2);
    auto* copy = static_cast<Velum_NPointEnvelopeDisplay*>(f.view->newCopy());
    EXPECT_STREQ(copy->getClassName(), "Velum_NPointEnvelopeDisplay");
    EXPECT_TRUE(copy->isTypeOf("CControl"));
    EXPECT_FLOAT_EQ(copy->getTempo(), 90.0f);
    EXPECT_EQ(copy->getShapeFunction(), &Velum::shapeCubic);
    EXPECT_EQ(copy->getPoints().size(), 4u);
    // A hover pointer taken over from the original would point into the original's list of points.
    EXPECT_EQ(copy->getHoverPoint(), nullptr);
    EXPECT_EQ(copy->getCurveArea(), f.view->getCurveArea());
    // The copy needs a lock of its own that starts out free.
    EXPECT_TRUE(copy->getLock().tryEnter());
    copy->getLock().leave();
    // The copy was never added to a frame, so the test gives up the reference itself.
    copy->forget();
}

}  // namespace

namespace {

TEST(EnvelopeDisplayMapping, MappingsSaturateOnTheCurveAreaEdges) {
    EnvelopeView f;  // 500 x 100 px over 1000 ms
    Velum_NPointEnvelopeDisplay& v = *f.view;
    const double inf = INFINITY, nan = std::nan("");
    struct TimeCase {
        double t;
        float px;
    };
    // 3 ms would be 1.5 px and come out as 1, so the pixel is rounded down. A NaN maps to the left
    // edge, and values outside the span stop at the edge they passed.
    for (const TimeCase& c : {TimeCase{500, 250}, TimeCase{3, 1}, TimeCase{nan, 0}, TimeCase{inf, 500},
                              TimeCase{-inf, 0}, TimeCase{1e300, 500}, TimeCase{-5, 0}})
        EXPECT_EQ(v.timeToPixel(nullptr, c.t), c.px) << c.t;
    struct LevelCase {
        double level;
        float px;
    };
    // Level 1 is at the top, so 0.75 lies 25 px down. A NaN lands at the bottom, like level 0.
    for (const LevelCase& c : {LevelCase{0.75, 25}, LevelCase{nan, 100}, LevelCase{2, 0}, LevelCase{-1, 100}})
        EXPECT_EQ(v.levelToPixel(nullptr, c.level), c.px) << c.level;
    // With null for the point the time counts from the start of the envelope; pixelToPoint below
    // is given a point and counts from the start of its segment.
    EXPECT_EQ(v.pixelToTime(nullptr, 250.0), 500.0f);
    EXPECT_EQ(v.pixelToTime(nullptr, 3.0), 6.0f);
    EXPECT_EQ(v.pixelToTime(nullptr, nan), 0.0f);
    EXPECT_FLOAT_EQ(v.pixelToLevel(nullptr, 25.0), 0.75f);

    float time = 0, level = 0;
    v.pixelToPoint(&v.getPoints()[2], CPoint(250, 25), time, level);
    EXPECT_FLOAT_EQ(time, 300.0f);  // 500 ms less the segment's start at 200 ms
    EXPECT_FLOAT_EQ(level, 0.75f);
}

}  // namespace
