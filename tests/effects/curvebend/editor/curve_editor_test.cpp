// The curve editors inside an open editor: their areas and labels, adding
// points on segments only, the spacing while dragging, the drag-off and
// menu rules of the end point, and the read-out in decibels.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "editor_fixture.h"

namespace curvebend_view_test {
namespace {

using namespace Velum;
using Curvebend::kNoisePositive;

// Exercises the curve editor through mouse events and compares the results with the effect's
// curve, the engine's tables and the frame's read-out. A test first calls editorWith, which loads
// a curve into the effect and rebuilds the editor's points; at and handle then turn curve values
// or entries into screen positions for the events. Editor entry 0 is the start value and entry i
// belongs to curve node i - 1. Node times are distances from the previous point, so several tests
// check that they still add up to 1000 ms after an edit.
class CurveEditorTest : public EditorTest {
protected:
    // The positive curve editor of an open editor, its curve set as given.
    CFXCurvebendEnvelope* editorWith(float start, const std::vector<std::pair<double, float>>& points) {
        CFXCurvebendDisplay* d = display();
        container_ = d->getCurveEditor(0);
        // As the editor makes curves: only the end point is fixed.
        libFX::CFixedTimeNPoint* curve = effect_->getCurve(0);
        curve->removeAllPoints();
        curve->setStartValue(start, true);
        for (size_t i = 0; i < points.size(); ++i)
            curve->insertPoint(-1, EnvelopePoint(points[i].first, points[i].second, 0.0f, i + 1 == points.size()));
        // The curve was changed behind the editor's back, so its entries and handles must be
        // rebuilt before a test asks for their positions.
        container_->rebuildPoints();
        return container_->getPointEditor();
    }
    // Screen position of a curve time and level in the editor's coordinates.
    CPoint at(double timeMs, double level) const {
        // In an area from (13.5, 5.5) to (159.5, 152.5), 500 ms at level 0.5 lies at x = 13.5 + 73
        // = 86.5 and y = 5.5 + 73.5 = 79. Screen y grows downward, hence 1 - level.
        const CRect& a = container_->getCurveArea();
        return CPoint(a.left + a.getWidth() * timeMs / 1000.0, a.top + a.getHeight() * (1.0 - level));
    }
    // Reads the times from the effect's curve, not from the editor, so it shows what an edit
    // really stored.
    std::vector<double> times() {
        std::vector<double> out;
        float start = 0.0f;
        std::vector<EnvelopePoint> points;
        effect_->getCurve(0)->readPoints(start, points, true);
        for (const EnvelopePoint& p : points) out.push_back(p.timeMs);
        return out;
    }
    static CPoint handle(CFXCurvebendEnvelope* e, size_t entry) { return e->getPoints()[entry].handleRect.getCenter(); }
    // The whole way is covered by a single move event, so limits must hold for a jump and not just
    // for small steps.
    void drag(CFXCurvebendEnvelope* e, CPoint from, CPoint to) {
        e->onMouseDown(from, kLButton);
        e->onMouseMoved(to, kLButton);
        e->onMouseUp(to, kLButton);
    }
    // Null until editorWith has run; at relies on it.
    CFXCurvebendEnvelopeDisplay* container_ = nullptr;
};

TEST_F(CurveEditorTest, AreasAndDecibelLabelsOfBothPolarities) {
    CFXCurvebendDisplay* d = display();
    EXPECT_EQ(d->getCurveEditor(0)->getCurveArea(), CRect(13.5, 5.5, 159.5, 152.5));
    EXPECT_EQ(d->getCurveEditor(1)->getCurveArea(), CRect(5.5, 5.5, 151.5, 152.5));
    CFXCurvebendEnvelope* e = d->getCurveEditor(0)->getPointEditor();
    EXPECT_EQ(e->getCurveArea(), d->getCurveEditor(0)->getCurveArea());
    EXPECT_EQ(e->getVisibleTime(), 1000.0f) << "no fitting of the time range";
    EXPECT_EQ(e->getNoiseFloor(), -60.0f) << "the default floor";

    CFXCurvebendEnvelope::AxisLabel labels[CFXCurvebendEnvelope::kMaxLabels];
    for (bool levelAxis : {false, true}) {
        const int32_t n = e->axisLabels(levelAxis, labels, CFXCurvebendEnvelope::kMaxLabels);
        // 0 to -60 dB in steps of 10 gives seven labels, the loudest first.
        ASSERT_EQ(n, 7) << levelAxis;
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(labels[i].decibels, -10.0f * float(i)) << levelAxis;
    }
    e->axisLabels(false, labels, CFXCurvebendEnvelope::kMaxLabels);
    // The box is centred on x = 159.5, the right edge of the area, and begins one pixel below its
    // bottom edge.
    EXPECT_EQ(labels[0].box, CRect(147.0, 153.5, 172.0, 163.5)) << "0 dB under the right end";
    EXPECT_EQ(labels[6].box.getCenter().x, 13.5) << "the floor under the left end";
    e->axisLabels(true, labels, CFXCurvebendEnvelope::kMaxLabels);
    // Centred on the top edge at y = 5.5 and ending two pixels left of the area. The negative
    // editor mirrors this, starting two pixels to the right of its own area.
    EXPECT_EQ(labels[0].box, CRect(-8.5, 0.5, 11.5, 10.5)) << "0 dB beside the top, left of the area";
    CFXCurvebendEnvelope* negative = d->getCurveEditor(1)->getPointEditor();
    negative->axisLabels(true, labels, CFXCurvebendEnvelope::kMaxLabels);
    EXPECT_EQ(labels[6].box, CRect(153.5, 147.5, 173.5, 157.5)) << "the floor beside the bottom, right of the area";

    // A floor of 0 dB leaves no range to divide, so no labels are produced.
    e->setNoiseFloor(0.0f);
    EXPECT_EQ(e->axisLabels(false, labels, CFXCurvebendEnvelope::kMaxLabels), 0);
}

TEST_F(CurveEditorTest, ADoubleClickOnASegmentAddsAPointTheTablesTakeAtOnce) {
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{1000.0, 1.0f}});
    const float* table = effect_->engine()->getTable(0);
    ASSERT_NE(table, nullptr);
    const std::vector<float> before(table, table + 256);
    // The counter shows that a build took place, and the copy of the old table shows that its
    // contents differ; either alone would prove less.
    const int built = effect_->engine()->getTablesBuilt();

    // Eight pixels above the diagonal, half way.
    CPoint near = at(500.0, 0.5);
    near.y -= 8.0;
    e->onMouseDown(near, kLButton | kDoubleClick);
    ASSERT_EQ(effect_->getCurve(0)->getNumPoints(), 2);
    const std::vector<double> t = times();
    // One pixel is 1000 / 146 = 6.8 ms wide, so 4 ms allows for rounding to the nearest pixel.
    EXPECT_NEAR(t[0], 500.0, 4.0);
    // The new point splits the old segment, so both parts together keep its length.
    EXPECT_DOUBLE_EQ(t[0] + t[1], 1000.0);
    // No flag is set: unlike the end point, an added point is not fixed.
    EXPECT_EQ(effect_->getCurve(0)->getNode(0)->point.flags, 0);
    EXPECT_GT(effect_->engine()->getTablesBuilt(), built);
    const float* after = effect_->engine()->getTable(0);
    bool changed = false;
    for (int i = 0; i < 256; ++i) changed |= after[i] != before[size_t(i)];
    EXPECT_TRUE(changed) << "the table in use is the new one before the next block";

    // Far from the curve, or on a point, nothing is added.
    for (CPoint nowhere : {at(100.0, 0.9), handle(e, 1)}) {
        e->onMouseDown(nowhere, kLButton | kDoubleClick);
        EXPECT_EQ(effect_->getCurve(0)->getNumPoints(), 2);
    }
}

TEST_F(CurveEditorTest, ThePointCapHoldsAgainstDoubleClicks) {
    std::vector<std::pair<double, float>> points;
    for (int i = 0; i < libFX::libFXCurvebend::kMaxCurvePoints - 1; ++i) points.emplace_back(7.0, 0.0f);
    // The size is read before this entry is added. Here it is 127, so the last segment starts at
    // 889 ms and is 111 ms long.
    points.emplace_back(1000.0 - 7.0 * double(points.size()), 1.0f);
    CFXCurvebendEnvelope* e = editorWith(0.0f, points);
    ASSERT_EQ(effect_->getCurve(0)->getNumPoints(), libFX::libFXCurvebend::kMaxCurvePoints);
    // On the long last segment, from 889 ms at 0 to 1000 ms at 1.
    CPoint middle = at(944.5, 0.5);
    // With 55.5 ms free on either side there is room for another point, so only the cap can
    // explain the refusal.
    e->onMouseDown(middle, kLButton | kDoubleClick);
    EXPECT_EQ(effect_->getCurve(0)->getNumPoints(), libFX::libFXCurvebend::kMaxCurvePoints);
}

TEST_F(CurveEditorTest, ASegmentDragBendsNothing) {
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{1000.0, 1.0f}});
    CPoint on = at(500.0, 0.5);
    // The press is consumed although it picks up no point, and the move that follows must leave
    // the segment straight.
    EXPECT_EQ(e->onMouseDown(on, kLButton), kMouseEventHandled);
    EXPECT_EQ(e->getDragPoint(), nullptr);
    CPoint up(on.x, on.y - 40.0);
    e->onMouseMoved(up, kLButton);
    EXPECT_EQ(effect_->getCurve(0)->getNode(0)->point.curve, 0.0f);
}

TEST_F(CurveEditorTest, DraggedPointsKeep15MsApartAndTheLength) {
    // In absolute time the points lie at 300, 700 and 1000 ms.
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{300.0, 0.3f}, {400.0, 0.6f}, {300.0, 1.0f}});
    // Toward the next point, then beyond the previous one.
    drag(e, handle(e, 1), at(690.0, 0.3));
    std::vector<double> t = times();
    // The target of 690 ms is held at 700 - 15 = 685. The next point stays at 700, so its own time
    // shrinks to 15.
    EXPECT_DOUBLE_EQ(t[0], 685.0);
    EXPECT_DOUBLE_EQ(t[1], 15.0);
    EXPECT_DOUBLE_EQ(t[0] + t[1] + t[2], 1000.0);
    drag(e, handle(e, 1), at(0.0, 0.3));
    t = times();
    // Dragged to the far left, the point stops 15 ms after the start, and the next one's time
    // grows to 685 to remain at 700.
    EXPECT_DOUBLE_EQ(t[0], 15.0);
    EXPECT_DOUBLE_EQ(t[1], 685.0);
    EXPECT_DOUBLE_EQ(t[0] + t[1] + t[2], 1000.0);
    // The end point moves only up and down.
    drag(e, handle(e, 3), at(600.0, 0.8));
    t = times();
    EXPECT_DOUBLE_EQ(t[2], 300.0);
    // One pixel of height is 1 / 147 = 0.007 of the level range, which the tolerance covers.
    EXPECT_NEAR(effect_->getCurve(0)->getNode(2)->point.value, 0.8, 0.01);
}

TEST_F(CurveEditorTest, TheEndPointSurvivesDragsOffAndOpensNoMenu) {
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{500.0, 0.4f}, {500.0, 1.0f}});
    // Entry 0 is the start value and entry 1 the middle point, so the end point is entry 2.
    ASSERT_TRUE(CFXCurvebendEnvelope::isEndPoint(&e->getPoints()[2]));
    qor_platform::scriptMenuDismiss();
    CPoint end = handle(e, 2);
    e->onMouseDown(end, kRButton);
    EXPECT_TRUE(qor_platform::trackedMenus().empty()) << "no menu on the end point";
    CPoint middle = handle(e, 1);
    e->onMouseDown(middle, kRButton);
    EXPECT_EQ(qor_platform::trackedMenus().size(), 1u) << "the other point has its menu";

    // The same kind of drag removes an ordinary point below, so 150 pixels outside is a fair trial
    // for the end point.
    CPoint out(end.x + 150.0, end.y);
    drag(e, end, out);
    EXPECT_EQ(effect_->getCurve(0)->getNumPoints(), 2) << "the end point stays";
    CPoint below(middle.x, container_->getCurveArea().bottom + 150.0);
    drag(e, middle, below);
    EXPECT_EQ(effect_->getCurve(0)->getNumPoints(), 1) << "another point goes";
    // The removed point's 500 ms pass to the end point, which therefore stays at 1000 ms.
    EXPECT_DOUBLE_EQ(times()[0], 1000.0);

    // With two entries only, a right click does nothing either.
    qor_platform::resetMenus();
    // The stored position still hits the end point, since neither its time nor its level changed.
    e->onMouseDown(end, kRButton);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
}

TEST_F(CurveEditorTest, TheReadoutGivesInputAndOutputInDecibelsWhileDragging) {
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{250.0, 0.5f}, {750.0, 1.0f}});
    CPoint start = handle(e, 0);
    e->onMouseDown(start, kLButton);
    // The start entry lies at time 0 and level 0, and both ends of the scale read as the floor.
    EXPECT_EQ(frame()->readout, "-60.00dB -> -60.00dB");
    EXPECT_EQ(frame()->cursor, 4);
    e->onMouseUp(start, kLButton);
    e->onMouseMoved(start, 0);
    EXPECT_EQ(frame()->readout, "") << "hovering shows nothing";
    EXPECT_EQ(frame()->cursor, 0);

    CPoint point = handle(e, 1);
    e->onMouseDown(point, kLButton);
    // The press puts the point on its pixel: about 250 ms, level 0.5.
    const double t = times()[0];
    EXPECT_NEAR(t, 250.0, 7.0);
    char expected[64];
    // Time maps linearly onto decibels: 250 ms would read -60 + 250 * 60 / 1000 = -45 dB. The
    // level does the same, so 0.5 reads -30 dB.
    std::snprintf(expected, sizeof expected, "%.2fdB -> -30.00dB", -60.0 + t * 60.0 / 1000.0);
    EXPECT_EQ(frame()->readout, expected);
    e->onMouseUp(point, kLButton);

    // A start value of 1 reads 0 dB; at a 0 dB floor every input reads 0.
    effect_->getCurve(0)->setStartValue(1.0f, true);
    container_->rebuildPoints();
    // The handle moved to the top with the new start value, so its position is fetched again after
    // the rebuild.
    e->onMouseDown(start = handle(e, 0), kLButton);
    EXPECT_EQ(frame()->readout, "-60.00dB -> 0.00dB");
    e->onMouseUp(start, kLButton);
    container_->setNoiseFloor(0.0f);
    e->onMouseDown(point, kLButton);
    EXPECT_EQ(frame()->readout, "0.00dB -> 0.00dB");
    e->onMouseUp(point, kLButton);
}

TEST_F(CurveEditorTest, TheResetCurveDrawsOnTheDiagonal) {
    CFXCurvebendEnvelope* e = editorWith(0.0f, {{1000.0, 1.0f}});
    e->setNoiseFloor(0.0f);
    Canvas canvas;
    e->draw(canvas.context);
    // The thick curve covers the grid's faint diagonal: strong ink on it,
    // nothing between it and the grid lines.
    const CPoint mid = at(450.0, 0.45);
    EXPECT_GE(canvas.at(mid.x, mid.y).alpha, 150);
    // At the same time but 0.17 higher in level, about 25 pixels above the curve and well clear of
    // its thickness.
    const CPoint off = at(450.0, 0.62);
    EXPECT_LT(canvas.at(off.x, off.y).alpha, 30);
}

}  // namespace
}  // namespace curvebend_view_test
