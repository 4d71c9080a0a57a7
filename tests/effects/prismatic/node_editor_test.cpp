// The node editor of curve 2 on a 420 x 196 view (plot rows 12..184) in a
// headless frame with scripted menus, over the fake effect and its four default
// nodes (100, 500, 2000 and 8000 Hz on the 0 dB line).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curve_host_fake.h"
#include "effects/prismatic/CFFTEditView.h"
#include "effects/prismatic/CurveAxes.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "win32/menu.h"

using Prismatic::CFFTEditView;
using Prismatic::EQNode;
using Velum::CPoint;
using Velum::CRect;
namespace Axes = Prismatic::Axes;

namespace {

constexpr int kCurve = 2;
// A double click arrives as the button with an extra flag, not as a button of its own.
constexpr int kDoubleLeft = Velum::kLButton | Velum::kDoubleClick;

class NodeEditorTest : public ::testing::Test {
protected:
    // The edit mode is set before the editor is built. updateNodeRects then places the handles,
    // because the tests ask for their positions without drawing first.
    NodeEditorTest() : window(CRect(0, 0, 420, 196)) {
        qor_platform::resetMenus();
        fx.state.editMode[kCurve] = Prismatic::kEditNodes;
        editor = new CFFTEditView(CRect(0, 0, 420, 196), &fx, kCurve);
        window.frame->addView(editor);
        editor->updateNodeRects();
    }
    // Scripted menu choices outlive the fixture, so leftovers are dropped before another test can
    // pick them up.
    ~NodeEditorTest() override { qor_platform::resetMenus(); }

    Prismatic::CNodeEQCurve& list() { return fx.nodes[kCurve]; }
    // Reads the handle as last placed. After a test changes a node directly, updateNodeRects must
    // run before this is right again.
    CPoint centreOf(int node) { return editor->getHandleRect(node).getCenter(); }
    void press(CPoint p, int buttons = Velum::kLButton) { editor->onMouseDown(p, buttons); }
    void move(CPoint p, int buttons = Velum::kLButton) { editor->onMouseMoved(p, buttons); }
    void release(CPoint p) { editor->onMouseUp(p, Velum::kLButton); }
    // Counts the renders of curve 2 since the log was last cleared, which shows whether an action
    // reached the effect.
    int renders() {
        int n = 0;
        for (const std::string& s : fx.log) n += s == "renderNodeCurve 2";
        return n;
    }

    prismatic_test::FakeCurveHost fx;
    control_test::ReadoutWindow window;
    CFFTEditView* editor;
};

}  // namespace

TEST_F(NodeEditorTest, HandlesSitOnTheFrequencyAndLevelAxes) {
    ASSERT_EQ(editor->getHandleCount(), 4);
    const float hz[] = {100, 500, 2000, 8000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(centreOf(i).x, Axes::positionOf(hz[i], 419), 1e-4) << i;
        // 0 dB lies half way between the plot rows: (12 + 184) / 2 = 98.
        EXPECT_NEAR(centreOf(i).y, 98.0, 1e-4) << i;
        EXPECT_EQ(editor->getHandleRect(i).getWidth(), 17.0);
    }
    // The two halves of the axis have different scales: 24 dB above the middle and 48 dB below, 86
    // rows each. So +12 dB is 98 - 43 = 55 and -24 dB is 98 + 43 = 141.
    list().nodes[0].gain = 12.0f;
    list().nodes[1].gain = -24.0f;
    list().nodes[2].gain = 40.0f;
    list().nodes[3].frequency = 5.0f;
    editor->updateNodeRects();
    EXPECT_NEAR(centreOf(0).y, 55.0, 1e-4);   // half way up
    EXPECT_NEAR(centreOf(1).y, 141.0, 1e-4);  // half way down
    EXPECT_NEAR(centreOf(2).y, 12.0, 1e-4);   // held at the top
    EXPECT_NEAR(centreOf(3).x, 0.0, 1e-4);    // held at 20 Hz
}

TEST_F(NodeEditorTest, DoubleClickAddsAPeakThatFollowsTheHeldMouse) {
    const CPoint at(210, 98);
    press(at, kDoubleLeft);
    ASSERT_EQ(list().getCount(), 5);
    const EQNode& added = list().nodes[4];
    EXPECT_EQ(added.id, 4);
    EXPECT_EQ(added.type, Prismatic::kNodePeak);
    EXPECT_EQ(added.gain, 0.0f);
    EXPECT_EQ(added.width, 0.5f);
    EXPECT_FLOAT_EQ(added.frequency, Axes::frequencyAt(210, 420));
    EXPECT_EQ(editor->getActiveNode(), 4);
    EXPECT_EQ(renders(), 1);
    // Copied as a number because the name added refers to the live node, which the moves below
    // change.
    const float before = added.frequency;
    move(at);
    EXPECT_NEAR(list().nodes[4].frequency, before, before * 0.01f);
    EXPECT_NEAR(list().nodes[4].gain, 0.0f, 0.5f);
    move(CPoint(230, 98));
    EXPECT_GT(list().nodes[4].frequency, before * 1.3f);
    // One render for the press and one for each move, including the one that stayed on the spot.
    EXPECT_EQ(renders(), 3);
    release(CPoint(230, 98));
    EXPECT_EQ(window.frame->readout, "");
    EXPECT_EQ(editor->getActiveNode(), -1);
}

TEST_F(NodeEditorTest, DoubleClickOnANodeRemovesItAndRenumbers) {
    // A double click on a handle removes the node instead of adding one. The nodes behind it move
    // down, so 2000 Hz is now at index 1 with a matching id.
    press(centreOf(1), kDoubleLeft);
    ASSERT_EQ(list().getCount(), 3);
    EXPECT_EQ(list().nodes[1].frequency, 2000.0f);
    EXPECT_EQ(list().nodes[1].id, 1);
    EXPECT_EQ(list().nodes[2].id, 2);
    EXPECT_EQ(renders(), 1);
    EXPECT_EQ(editor->getActiveNode(), -1);
}

TEST_F(NodeEditorTest, CentreDragStopsAtTheAxisLimits) {
    struct Case {
        CPoint to;
        float hz, db;  // NAN: not checked
    };
    // A drag stops at 25 Hz although the axis itself starts at 20 Hz. The gain limits are the ends
    // of the axis, 24 and -48 dB. Each case checks one direction and leaves the other as NAN.
    const Case cases[] = {{CPoint(-500, 98), 25.0f, NAN},
                          {CPoint(2000, 98), 20000.0f, NAN},
                          {CPoint(200, -500), NAN, 24.0f},
                          {CPoint(200, 1000), NAN, -48.0f}};
    for (const Case& c : cases) {
        // The previous case moved the node, so its handle must be placed again before the next
        // press can hit it.
        editor->updateNodeRects();
        press(centreOf(2));
        ASSERT_EQ(editor->getHitPart(), CFFTEditView::kHitCentre);
        move(c.to);
        if (!std::isnan(c.hz)) {
            EXPECT_EQ(list().nodes[2].frequency, c.hz);
        }
        if (!std::isnan(c.db)) {
            EXPECT_EQ(list().nodes[2].gain, c.db);
        }
        EXPECT_EQ(window.frame->readout.rfind("EQ Setting: ", 0), 0u) << window.frame->readout;
        release(c.to);
    }
    EXPECT_EQ(list().nodes[2].type, Prismatic::kNodePeak);
    EXPECT_EQ(list().nodes[2].width, 0.25f);
}

TEST_F(NodeEditorTest, RingDragSetsTheWidth) {
    // 7 pixels left of the centre is still inside the 17 pixel handle, whose half width is 8.5,
    // but it counts as the ring and not as the centre.
    const CPoint ring(centreOf(0).x - 7, centreOf(0).y);
    press(ring);
    ASSERT_EQ(editor->getHitPart(), CFFTEditView::kHitRing);
    move(CPoint(ring.x, ring.y - 100));
    // Dragging up adds 0.005 per pixel: 0.25 + 100 * 0.005 = 0.75. At 400 pixels the sum would be
    // 2.25 or -1.75, so the width stops at 1 and 0.
    EXPECT_FLOAT_EQ(list().nodes[0].width, 0.75f);
    EXPECT_EQ(window.frame->readout, "Q: 75.00%");
    move(CPoint(ring.x, ring.y - 400));
    EXPECT_EQ(list().nodes[0].width, 1.0f);
    move(CPoint(ring.x, ring.y + 400));
    EXPECT_EQ(list().nodes[0].width, 0.0f);
    EXPECT_EQ(list().nodes[0].frequency, 100.0f);
    EXPECT_EQ(list().nodes[0].gain, 0.0f);
}

TEST_F(NodeEditorTest, NodeMenuChangesTheTypeOrDeletes) {
    // The choice is an index into the menu and must be scripted before the press, which opens the
    // menu and acts on the answer at once.
    qor_platform::scriptMenuChoice(2);  // "High Shelf"
    press(centreOf(3), Velum::kRButton);
    const EQNode& n = list().nodes[3];
    EXPECT_EQ(n.type, Prismatic::kNodeHighShelf);
    EXPECT_EQ(n.frequency, 8000.0f);
    EXPECT_EQ(n.gain, 0.0f);
    EXPECT_EQ(n.width, 0.25f);
    EXPECT_EQ(list().getCount(), 4);
    // The tracked menu proves that the choice came from this menu, with its five items starting at
    // "Peak" and ending at "Delete".
    auto tracked = qor_platform::trackedMenus();
    ASSERT_EQ(tracked.size(), 1u);
    ASSERT_EQ(tracked[0].items.size(), 5u);
    EXPECT_EQ(tracked[0].items[0].text, u"Peak");
    EXPECT_EQ(tracked[0].items[4].text, u"Delete");
    release(centreOf(3));

    qor_platform::scriptMenuChoice(4);  // "Delete"
    press(centreOf(1), Velum::kRButton);
    EXPECT_EQ(list().getCount(), 3);
    EXPECT_EQ(list().nodes[1].frequency, 2000.0f);
    EXPECT_EQ(editor->getActiveNode(), -1);
    // Nothing is left to drag.
    move(CPoint(300, 30));
    EXPECT_EQ(list().nodes[1].frequency, 2000.0f);
    release(CPoint(300, 30));

    qor_platform::scriptMenuDismiss();
    // The earlier choices rendered the curve, so the log is cleared to show that a dismissed menu
    // causes no render.
    fx.log.clear();
    press(centreOf(0), Velum::kRButton);
    EXPECT_EQ(list().nodes[0].type, Prismatic::kNodePeak);
    EXPECT_EQ(renders(), 0);
}

TEST_F(NodeEditorTest, HoverFollowsThePointerOnlyWithoutButtonsOrModifiers) {
    move(centreOf(2), 0);
    EXPECT_EQ(editor->getHoveredNode(), 2);
    EXPECT_EQ(editor->getHitPart(), CFFTEditView::kHitCentre);
    move(CPoint(centreOf(1).x + 7, centreOf(1).y), 0);
    EXPECT_EQ(editor->getHoveredNode(), 1);
    EXPECT_EQ(editor->getHitPart(), CFFTEditView::kHitRing);
    // The point is over no handle, yet node 1 stays hovered because Shift is down. The same move
    // without Shift clears it.
    move(CPoint(30, 30), Velum::kShift);
    EXPECT_EQ(editor->getHoveredNode(), 1);
    move(CPoint(30, 30), 0);
    EXPECT_EQ(editor->getHoveredNode(), -1);
}

TEST_F(NodeEditorTest, AFullListTakesNoFurtherNode) {
    // The list is filled up to its limit with nodes at 20000 Hz, the right end of the axis, so the
    // double click at (40, 40) meets none of them.
    list().removeNode(0);
    while (list().getCount() < Prismatic::CNodeEQCurve::kMaxNodes) list().addNode(0, 20000.0f, 0.0f, 0.5f);
    editor->updateNodeRects();
    fx.log.clear();
    press(CPoint(40, 40), kDoubleLeft);
    EXPECT_EQ(list().getCount(), 100);
    EXPECT_EQ(editor->getActiveNode(), -1);
    EXPECT_EQ(renders(), 0);
    // The refused double click must not leave a drag behind, or this move would shift some node.
    move(CPoint(60, 60));
    release(CPoint(60, 60));
    EXPECT_EQ(list().nodes[99].frequency, 20000.0f);
    Velum::CBitmap* target = new Velum::CBitmap();
    target->setSize(420, 196);
    editor->draw(target->getDrawContext());
    EXPECT_EQ(editor->getHandleCount(), 100);
    target->forget();
}

TEST_F(NodeEditorTest, DrawShowsTheNodeResponseAndHighlightsTheHoveredHandle) {
    list().nodes[1].gain = 12.0f;
    // The gain was written straight into the node, past the editor, so the curve has to be
    // rendered by hand before drawing.
    fx.renderNodeCurve(kCurve);
    Velum::CBitmap* target = new Velum::CBitmap();
    target->setSize(420, 196);
    editor->draw(target->getDrawContext());
    // The boost lifts the editable curve above the middle at 500 Hz.
    const double x = Axes::positionOf(500.0f, 420);
    // 12 pixels to the side clears the handle, which reaches 8.5 pixels from its centre, so the
    // pixel belongs to the curve. A 12 dB peak tops out at row 55: row 60 is covered while row 20
    // stays empty.
    EXPECT_GT(target->getDrawContext()->getPixel(x - 12, 60).alpha, 0);
    EXPECT_EQ(target->getDrawContext()->getPixel(x - 12, 20).alpha, 0);
    const CPoint c = centreOf(2);
    const Velum::CColor idle = target->getDrawContext()->getPixel(c.x, c.y);
    // The idle colour is read before this move. The move changes the hover state, and the colour
    // follows with the next draw.
    move(c, 0);
    editor->draw(target->getDrawContext());
    const Velum::CColor lit = target->getDrawContext()->getPixel(c.x, c.y);
    EXPECT_GT(lit.red, idle.red);
    EXPECT_LT(lit.blue, idle.blue);
    target->forget();
}
