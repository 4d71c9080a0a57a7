// The LFO shape preview: the seeded random shapes at every redraw, the phase
// and offset, the drawn picture, phase drags with their host gestures, views
// without width or effect, and host changes on another thread while it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "effects/sweepline/CSweeplineLFOShapeView.h"
#include "sweepline_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace sweepline_test {
namespace {

using Velum::CRect;

// The view takes the parameter ids by position: shape, phase, offset.
constexpr int32_t kLFO1[3] = {kLFO1Shape, kLFO1Phase, kLFO1Offset};
// These are positions of the shape parameter, not values of the libFX shape enum.
// lfoShapeOfPosition translates between the two.
constexpr float kRndSqr = 7, kRndTri = 8, kSquare = 4, kSine = 0;
// The levels the fixed seed yields after the first step, which is 1.0. Another seed or another
// order of draws changes them.
constexpr float kDrawn[] = {-0.905625f, 0.4395625f, 0.1358125f};
// The shape view's place on an LFO page: 120 x 83.
const CRect kPlace(136.92, 6, 256.92, 89);
// The view's top edge plus half its height of 83, so y = 47.5.
constexpr double kCentre = 6 + 41.5;

class ShapeViewTest : public ::testing::Test {
protected:
    ShapeViewTest() : fx(makeEffect()), window(CRect(0, 0, 416, 320)) {
        view = new CSweeplineLFOShapeView(kPlace, fx.get(), kLFO1);
        // The frame holds the view from here on, so the destructor gives back only the bitmap.
        window.frame->addView(view);
    }
    ~ShapeViewTest() override { target->forget(); }

    std::vector<double> curve() {
        std::vector<double> ys(400);
        // computeCurve returns how many points it wrote, one for each pixel of width, so the
        // vector shrinks from 400 to 120 here.
        ys.resize(size_t(view->computeCurve(ys.data(), int32_t(ys.size()))));
        return ys;
    }
    // y of a value v of the wave at offset 0.
    static double at(float v) { return kCentre - double(v * 0.925f * 41.5f); }
    Velum::CDrawContext* draw() {
        target->setSize(416, 320);
        Velum::CDrawContext* context = target->getDrawContext();
        // After the clear, a pixel with any alpha was painted by this one draw call.
        context->clear();
        view->draw(context);
        return context;
    }

    std::unique_ptr<CFXSweepline> fx;
    editor_test::EditorWindow<> window;
    CSweeplineLFOShapeView* view;
    Velum::CBitmap* target = new Velum::CBitmap();
};

TEST_F(ShapeViewTest, StartsFromTheCurrentValues) {
    window.frame->removeView(view, true);
    set(*fx, kLFO1Shape, kRndTri);
    set(*fx, kLFO1Phase, 0.3f);
    set(*fx, kLFO1Offset, -0.5f);
    // The view is built after the parameters were set, so it has to read them itself and cannot
    // wait for a change notice.
    view = new CSweeplineLFOShapeView(kPlace, fx.get(), kLFO1);
    window.frame->addView(view);
    EXPECT_EQ(view->getWaveShape(), libFX::kLFORandomTri);
    EXPECT_FLOAT_EQ(view->getPhase(), 0.3f);
    EXPECT_FLOAT_EQ(view->getOffset(), -0.5f);
    set(*fx, kLFO2Shape, kRndSqr);  // another LFO's row
    EXPECT_EQ(view->getWaveShape(), libFX::kLFORandomTri);
}

TEST_F(ShapeViewTest, RandomStepsAreTheSameAtEveryRedraw) {
    set(*fx, kLFO1Shape, kRndSqr);
    const std::vector<double> first = curve();
    ASSERT_EQ(first.size(), 120u);
    EXPECT_EQ(curve(), first);
    draw();
    EXPECT_EQ(curve(), first);
    // One sample from each quarter of the 120 points. at(1.0) is 47.5 - 0.925 * 41.5 = 9.1125,
    // near the top, because y grows downwards.
    EXPECT_DOUBLE_EQ(first[10], at(1.0f));
    EXPECT_DOUBLE_EQ(first[45], at(kDrawn[0]));
    EXPECT_DOUBLE_EQ(first[75], at(kDrawn[1]));
    EXPECT_DOUBLE_EQ(first[105], at(kDrawn[2]));

    set(*fx, kLFO1Shape, kRndTri);
    const std::vector<double> ramps = curve();
    EXPECT_EQ(curve(), ramps);
    EXPECT_DOUBLE_EQ(ramps[10], kCentre);
    // Equal steps over two neighbouring stretches of five points mean a straight ramp.
    EXPECT_NEAR(ramps[45] - ramps[40], ramps[50] - ramps[45], 1e-3);  // a straight line
    EXPECT_GT(ramps[45], kCentre);                                    // on its way down to -0.905625

    set(*fx, kLFO1Shape, kRndSqr);
    // Going through another random shape must not move the sequence on: each curve starts again
    // from the seed.
    EXPECT_EQ(curve(), first);
}

TEST_F(ShapeViewTest, PhaseMovesTheAudioShapesOnly) {
    set(*fx, kLFO1Shape, kSine);
    const std::vector<double> straight = curve();
    set(*fx, kLFO1Phase, 0.25f);
    const std::vector<double> shifted = curve();
    // A phase of 0.25 shifts the wave by 0.25 * 120 = 30 points, and the modulo wraps the end back
    // to the start.
    for (size_t i = 0; i < 120; ++i) ASSERT_NEAR(shifted[i], straight[(i + 30) % 120], 0.25) << i;  // table steps
    // Without this check a flat curve would pass the loop above.
    EXPECT_GT(std::fabs(shifted[0] - straight[0]), 10.0);

    set(*fx, kLFO1Phase, 0.0f);
    set(*fx, kLFO1Shape, kRndSqr);
    const std::vector<double> steps = curve();
    set(*fx, kLFO1Phase, 0.6f);
    // The random shapes ignore the phase, so even 0.6 gives exactly the same points.
    EXPECT_EQ(curve(), steps);
}

TEST_F(ShapeViewTest, OffsetMovesAndShrinksTheSwing) {
    set(*fx, kLFO1Shape, kSquare);
    struct Case {
        float offset;
        double top, bottom;
    };
    const double swing = double(0.925f * 41.5f);
    // The swing is 0.925 * 41.5 = 38.3875 pixels. At offset 1 the square keeps its upper level and
    // its lower one rises to the centre, so the wave never leaves the range it has at offset 0.
    const Case cases[] = {
        {0.0f, kCentre - swing, kCentre + swing}, {1.0f, kCentre - swing, kCentre}, {-1.0f, kCentre, kCentre + swing}};
    for (const Case& c : cases) {
        set(*fx, kLFO1Offset, c.offset);
        const std::vector<double> ys = curve();
        // The smallest y is the top of the curve.
        EXPECT_NEAR(*std::min_element(ys.begin(), ys.end()), c.top, 1e-4) << c.offset;
        EXPECT_NEAR(*std::max_element(ys.begin(), ys.end()), c.bottom, 1e-4) << c.offset;
    }
}

TEST_F(ShapeViewTest, DrawsTheFilledCurveInsideItsOutline) {
    set(*fx, kLFO1Shape, kSquare);
    set(*fx, kLFO1Offset, 1.0f);
    Velum::CDrawContext* context = draw();
    int above = 0, below = 0;
    // With offset 1 the wave lies wholly above the centre. The upper area has 114 * 32 = 3648
    // pixels, and more than 1000 of them painted takes a fill, not just a line. The lower area
    // leaves out the zero line and the outline, so it must stay empty.
    for (int x = 140; x < 254; ++x) {
        for (int y = 12; y < 44; ++y) above += context->getPixel(x, y).alpha > 0;
        for (int y = 51; y < 86; ++y) below += context->getPixel(x, y).alpha > 0;
    }
    EXPECT_GT(above, 1000);
    EXPECT_EQ(below, 0);
    EXPECT_GT(context->getPixel(196, 47).alpha, 0);  // zero line
    // The view ends at y = 89, so its lowest pixel row is 88.
    EXPECT_GT(context->getPixel(197, 88).alpha, 0);  // outline
    EXPECT_EQ(context->getPixel(300, 48).alpha, 0);  // nothing beside the view
    EXPECT_EQ(context->getPixel(130, 30).alpha, 0);
}

TEST_F(ShapeViewTest, DragsSetThePhaseWithHostGestures) {
    struct Case {
        int32_t buttons;
        double dx;
        float phase;
    };
    // Dragging left raises the phase by 0.00675 per pixel: 100 pixels give 0.675, and 200 would
    // give 1.35 and are held at 1. The right button moves at 0.15 of that rate, 200 * 0.0010125 =
    // 0.2025. A drag to the right starts at 0 and stays there.
    const Case cases[] = {{Velum::kRButton, -200, 0.2025f},
                          {Velum::kLButton, -200, 1.0f},
                          {Velum::kLButton, -100, 0.675f},
                          {Velum::kLButton, 150, 0.0f}};
    for (const Case& c : cases) {
        set(*fx, kLFO1Phase, 0.0f);
        window.log.clear();
        // An impossible cursor number, so the 2 below must come from this drag.
        window.frame->cursor = -1;
        Velum::CPoint p(200, 40);
        EXPECT_EQ(view->onMouseDown(p, c.buttons), Velum::kMouseEventHandled);
        Velum::CPoint q(200 + c.dx, 40);
        EXPECT_EQ(view->onMouseMoved(q, c.buttons), Velum::kMouseEventHandled);
        EXPECT_EQ(window.frame->cursor, 2);
        EXPECT_EQ(view->onMouseUp(q, 0), Velum::kMouseEventHandled);
        EXPECT_FLOAT_EQ(fx->getParameter(kLFO1Phase)->getValue(), c.phase) << c.dx;
        // Each drag is one gesture of begin, perform and end, even the last case, where the value
        // stays at 0.
        ASSERT_EQ(window.log.size(), 3u);
        EXPECT_EQ(window.log[0], "host begin LFO1Phase");
        // rfind from position 0 tests the beginning only; what the line says after the name is not
        // compared.
        EXPECT_EQ(window.log[1].rfind("host perform LFO1Phase", 0), 0u);
        EXPECT_EQ(window.log[2], "host end LFO1Phase");
        EXPECT_FLOAT_EQ(view->getPhase(), c.phase);
    }
    Velum::CPoint hover(10, 10);
    view->onMouseMoved(hover, 0);  // not dragging: only the cursor
    // The last drag left the phase at 0, so a hover that changed it would show here.
    EXPECT_EQ(fx->getParameter(kLFO1Phase)->getValue(), 0.0f);
}

TEST_F(ShapeViewTest, NarrowAndUnboundViews) {
    // Left and right edge are equal: there is no column to compute, and drawing must still return.
    auto* flat = new CSweeplineLFOShapeView(CRect(20, 100, 20, 150), fx.get(), kLFO1);
    window.frame->addView(flat);
    double ys[4];
    EXPECT_EQ(flat->computeCurve(ys, 4), 0);
    target->setSize(416, 320);
    flat->draw(target->getDrawContext());

    // Without an effect the view falls back to a sine. It is 60 pixels wide, but the curve stops
    // at the four points the buffer holds.
    auto* loose = new CSweeplineLFOShapeView(CRect(0, 200, 60, 240), nullptr, nullptr);
    window.frame->addView(loose);
    EXPECT_EQ(loose->getWaveShape(), libFX::kLFOSine);
    EXPECT_EQ(loose->computeCurve(ys, 4), 4);
    Velum::CPoint p(30, 220);
    loose->onMouseDown(p, Velum::kLButton);
    p.x = 0;
    loose->onMouseMoved(p, Velum::kLButton);
    loose->onMouseUp(p, 0);
    loose->draw(target->getDrawContext());
    // The drag above had no parameter to move, so no gesture may have reached the host.
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ShapeViewTest, HostChangesOnAnotherThreadWhileItDraws) {
    std::atomic<bool> stop{false};
    std::thread host([&] {
        // The three values repeat after 17, 10 and 5 rounds, so the drawing meets changing
        // combinations of them.
        for (int i = 0; !stop.load(); ++i) {
            set(*fx, kLFO1Shape, float(i % 17));
            set(*fx, kLFO1Phase, float(i % 10) * 0.1f);
            set(*fx, kLFO1Offset, float(i % 5) * 0.5f - 1.0f);
        }
    });
    for (int i = 0; i < 200; ++i) {
        window.frame->idle();
        draw();
    }
    stop = true;
    // The thread must have ended before the comparison, or the parameters could change between the
    // two reads.
    host.join();
    // The last host change may have come after the loop's final idle(), so one more is run before
    // the view is compared.
    window.frame->idle();
    EXPECT_EQ(view->getWaveShape(), lfoShapeOfPosition(fx->getParameter(kLFO1Shape)->getValue()));
    EXPECT_FLOAT_EQ(view->getOffset(), fx->getParameter(kLFO1Offset)->getValue());
}

}  // namespace
}  // namespace sweepline_test
