// The morph pad on a headless frame around a real effect: the read-out, drags
// and their host gestures, the mix messages, and its drawing through a
// recording context (handle, the path walk and its head colours).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/CMorphController.h"
#include "effects/prismatic/CMorphLFORecorder.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "prismatic_fixture.h"
#include "tests/insertfx/recording_context.h"
#include "velum/Velum_ActionButton.h"
#include "widget_fixture.h"

namespace prismatic_test {
namespace {

using Prismatic::CMorphController;
using Prismatic::kMorphPathPoints;
using Prismatic::MorphPoint;
using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

// Builds the read-out text the pad should show for four weights. Each is a share of 1 and prints
// as a percentage with one decimal, so 0.25 becomes 25.0%.
std::string mixText(const float w[4]) {
    char text[128];
    std::snprintf(text, sizeof text, "Mix: 1: %.1f%%, 2: %.1f%%, 3: %.1f%%, 4: %.1f%%", w[0] * 100.0f, w[1] * 100.0f,
                  w[2] * 100.0f, w[3] * 100.0f);
    return text;
}

class PadTest : public WidgetTest {
protected:
    // The mix message puts the pad into the state where drags may edit, since a pad without the
    // mix refuses them. The log is cleared last, so the tests can count gesture entries from index
    // 0.
    PadTest() {
        pad = new CMorphController(CRect(475, 307, 560, 392), &fx, &recorder);
        frame->addView(pad);
        pad->notify(nullptr, Prismatic::kOnMorphMixEnabled);
        log.clear();
    }
    // Draws into a fresh recording, so indices into the drawn list start at 0 for this one pass.
    // The pass also updates the pad's handle rectangle, which hit tests rely on.
    drawing_test::RecordingContext drawn() {
        drawing_test::RecordingContext context;
        pad->drawPad(&context);
        return context;
    }
    void press(CPoint at) { pad->onMouseDown(at, Velum::kLButton); }
    // The default is a drag with the left button. Pass 0 for a plain hover, which touches the
    // read-out and not the parameters.
    void move(CPoint at, Velum::CMouseButtons buttons = Velum::kLButton) { pad->onMouseMoved(at, buttons); }
    void release(CPoint at) { pad->onMouseUp(at, Velum::kLButton); }
    float value(int32_t row) { return param(row)->getValue(); }

    Prismatic::CMorphLFORecorder recorder{&fx};
    CMorphController* pad;
};

TEST_F(PadTest, MapsIntoThePadRectangleWithYUpwardsAndClamps) {
    // The pad proper is the view's rectangle drawn in by 5 on each side: 475 + 5 = 480 and 392 - 5
    // = 387. That leaves 75 x 75 pixels, the divisor in the positions expected further down.
    EXPECT_EQ(pad->getPadRect(), CRect(480, 312, 555, 387));
    struct Case {
        float x, y;
        CPoint at;
    };
    // Screen y is 387 - 75 * y, so y = 0.25 gives 387 - 18.75 = 368.25. Finite values outside 0..1
    // are clamped to the nearer end, but a value that is not finite counts as 0: an infinite y
    // lands on the bottom edge, not at the top.
    const Case cases[] = {{0, 0, {480, 387}},  {1, 1, {555, 312}},          {0.5f, 0.5f, {517.5, 349.5}},
                          {2, -1, {555, 387}}, {NAN, INFINITY, {480, 387}}, {-INFINITY, 0.25f, {480, 368.25}}};
    for (const Case& c : cases) EXPECT_EQ(pad->mapPoint(c.x, c.y), c.at) << c.x << " " << c.y;
}

TEST_F(PadTest, ReadoutShowsThePointerOrTheEffectsWeights) {
    set(fx, Prismatic::kMorphPosX, 0.8f);
    set(fx, Prismatic::kMorphPosY, 0.3f);
    fx.prepareCurves();
    float effect[4];
    for (int c = 0; c < 4; ++c) effect[c] = fx.getMorphWeight(c);
    drawn();  // places the handle
    const CPoint handle = pad->getHandleRect().getCenter();

    // Away from the handle the read-out gives the weights for the pointer itself. At the pad's
    // centre both axes are 0.5, so each curve gets 0.5 * 0.5 = 25%.
    move(CPoint(517.5, 349.5), 0);
    EXPECT_EQ(frame->readout, "Mix: 1: 25.0%, 2: 25.0%, 3: 25.0%, 4: 25.0%");
    // The products of 0.2 or 0.8 with 0.3 or 0.7, which is what the position alone would give. The
    // assertion below makes sure this text differs from the effect's weights. Otherwise the check
    // over the handle could not tell which source was shown.
    const float pointer[4] = {0.06f, 0.14f, 0.24f, 0.56f};
    ASSERT_NE(mixText(pointer), mixText(effect));
    move(handle, 0);
    EXPECT_EQ(frame->readout, mixText(effect));
    move(CPoint(handle.x + 4, handle.y - 4), 0);  // the rectangle's corner belongs to it
    EXPECT_EQ(frame->readout, mixText(effect));
    // With the right button down the move is no hover, so the text from the handle stays although
    // the pointer is now at the centre.
    move(CPoint(517.5, 349.5), Velum::kRButton);
    EXPECT_EQ(frame->readout, mixText(effect));

    CPoint out(600, 300);
    pad->onMouseExited(out, 0);
    EXPECT_EQ(frame->readout, "");
    // While a drag is on, leaving the view must not clear the read-out, because the drag goes on
    // outside. The exit without a button just above did clear it.
    press(CPoint(500, 350));
    move(CPoint(520, 340));
    pad->onMouseExited(out, Velum::kLButton);
    EXPECT_NE(frame->readout, "");
}

TEST_F(PadTest, DragSnapsToTheCentreLinesClampsAndReportsItsGestures) {
    // 2.9 pixels from the vertical centre line is near enough to snap x to exactly 0.5. Row 330 is
    // 18 pixels below the top edge and far from the other line, so y stays free at 1 - 18/75 =
    // 0.76.
    press(CPoint(517.5 + 2.9, 330));
    EXPECT_EQ(value(Prismatic::kMorphPosX), 0.5f);
    EXPECT_FLOAT_EQ(value(Prismatic::kMorphPosY), 1.0f - 18.0f / 75.0f);
    move(CPoint(500, 349.5 - 2.9));
    EXPECT_FLOAT_EQ(value(Prismatic::kMorphPosX), 20.0f / 75.0f);
    EXPECT_EQ(value(Prismatic::kMorphPosY), 0.5f);
    // 3.1 pixels off on both axes is too far to snap. Together with the 2.9 above, this pins the
    // snap distance to about 3 pixels.
    move(CPoint(517.5 + 3.1, 349.5 + 3.1));
    EXPECT_NE(value(Prismatic::kMorphPosX), 0.5f);
    EXPECT_NE(value(Prismatic::kMorphPosY), 0.5f);
    // Points outside the pad are clamped per axis, so a drag can reach the exact ends 0 and 1.
    move(CPoint(700, -50));
    EXPECT_EQ(value(Prismatic::kMorphPosX), 1.0f);
    EXPECT_EQ(value(Prismatic::kMorphPosY), 1.0f);
    move(CPoint(0, 500));
    EXPECT_EQ(value(Prismatic::kMorphPosX), 0.0f);
    EXPECT_EQ(value(Prismatic::kMorphPosY), 0.0f);
    release(CPoint(0, 500));
    EXPECT_EQ(pad->getX(), 0.0f);
    EXPECT_FALSE(pad->isDragging());

    ASSERT_GE(log.size(), 4u);
    // Both gestures open before the first value is sent and close after the last one, X before Y
    // each time. A host needs this bracket to treat the drag as one edit. Searching with rfind
    // from position 0 tests the start of the text, as the value after it varies.
    EXPECT_EQ(log[0], "host begin MorphPosX");
    EXPECT_EQ(log[1], "host begin MorphPosY");
    EXPECT_EQ(log[2].rfind("host perform MorphPosX ", 0), 0u) << log[2];
    EXPECT_EQ(log[3].rfind("host perform MorphPosY ", 0), 0u) << log[3];
    EXPECT_EQ(log[log.size() - 2], "host end MorphPosX");
    EXPECT_EQ(log.back(), "host end MorphPosY");
}

TEST_F(PadTest, NoEditWhileTheMorphLFORunsOrOneCurveIsUsedAlone) {
    // Round 0 blocks editing through the running LFO with the mix still on. Round 1 switches the
    // LFO off again and blocks through the mix message, so each reason is tested alone.
    for (int blocked = 0; blocked < 2; ++blocked) {
        if (blocked == 0) set(fx, Prismatic::kMorphEnable, 1.0f);
        if (blocked == 1) {
            set(fx, Prismatic::kMorphEnable, 0.0f);
            pad->notify(nullptr, Prismatic::kOnMorphMixDisabled);
        }
        // The set-up above may leave entries of its own, so the log is emptied before the mouse
        // moves.
        log.clear();
        press(CPoint(530, 330));
        move(CPoint(540, 320));
        release(CPoint(540, 320));
        // The streamed log.front() is evaluated only when the expectation fails, and then the log
        // has an entry. A passing run does not touch the empty log.
        EXPECT_TRUE(log.empty()) << blocked << " " << log.front();
        EXPECT_EQ(value(Prismatic::kMorphPosX), 0.0f) << blocked;
    }
}

TEST_F(PadTest, MorphLFOSwitchedOnWhileRecordingHandsThePathOver) {
    auto* button = new Velum::Velum_ActionButton(CRect(10, 10, 36, 36), nullptr, 0, nullptr, 0, false, 0);
    frame->addView(button);
    button->setValue(1.0f);
    recorder.startRecording(button);
    press(CPoint(490, 377));
    // The two points need different times. The path is spread over the time between them, and one
    // second apart they fill the whole cycle.
    clock += 1000;
    move(CPoint(555, 312));
    EXPECT_EQ(recorder.getPoints().size(), 2u);
    release(CPoint(555, 312));

    set(fx, Prismatic::kMorphEnable, 1.0f);
    // Nothing here stops the recorder: setting the parameter ends the recording. Unlike a stop
    // that comes from the button, this one turns the button off and sends the message.
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_TRUE(heard(Prismatic::kOnMorphRecord));
    // Column 490 is 10 pixels into the 75 wide pad. Entry k lies k/4095 of the way from there to
    // 1, so entry 4094 ends just short of the right edge.
    const float x0 = 10.0f / 75.0f;
    EXPECT_FLOAT_EQ(fx.getMorphPath()[0].x, x0);
    EXPECT_FLOAT_EQ(fx.getMorphPath()[4094].x, x0 + (1.0f - x0) * (4094.0f / 4095.0f));
}

TEST_F(PadTest, HandleDimsInTheActiveCurvesCornerAndReturns) {
    press(CPoint(500, 360));
    release(CPoint(500, 360));
    // Taken while the mix is on, to show later that the position set by the drag outlives the
    // detour to a corner.
    const CRect before = drawn().drawn[0].rect;
    pad->notify(nullptr, Prismatic::kOnActiveFFTChangedTo[2]);
    pad->notify(nullptr, Prismatic::kOnMorphMixDisabled);
    auto context = drawn();
    ASSERT_GE(context.drawn.size(), 2u);
    EXPECT_EQ(context.drawn[0].op, "ellipse");
    // An 8 x 8 circle centred on (555, 312), the top right corner, which belongs to curve index 2.
    // Index 0 further down has the bottom left corner at (480, 387). Without the mix the fill
    // drops from alpha 255 to 85.
    EXPECT_EQ(context.drawn[0].rect, CRect(551, 308, 559, 316));
    EXPECT_EQ(context.drawn[0].fill, CColor(250, 200, 60, 85));
    EXPECT_EQ(context.drawn[1].fill, CColor(250, 200, 60, 40));
    pad->notify(nullptr, Prismatic::kOnActiveFFTChangedTo[0]);
    EXPECT_EQ(drawn().drawn[0].rect, CRect(476, 383, 484, 391));
    pad->notify(nullptr, Prismatic::kOnMorphMixEnabled);
    context = drawn();
    EXPECT_EQ(context.drawn[0].rect, before);
    EXPECT_EQ(context.drawn[0].fill, CColor(250, 200, 60, 255));
}

TEST_F(PadTest, RotatedHandleTurnsAboutTheCentre) {
    set(fx, Prismatic::kMorphPosX, 1.0f);
    set(fx, Prismatic::kMorphPosY, 0.5f);
    set(fx, Prismatic::kMorphRotate, 0.75f);  // a quarter turn: (1, 0.5) goes to (0.5, 1)
    const auto context = drawn();
    // The second shape drawn is the turned handle. Its y of 1 is the pad's top edge, row 312. The
    // tolerance allows for rounding in the rotation.
    const CPoint turned = context.drawn[1].rect.getCenter();
    EXPECT_NEAR(turned.x, 517.5, 1e-4);
    EXPECT_NEAR(turned.y, 312.0, 1e-4);
}

// Entry k of the path at its own place on a 64 x 64 grid, so the walk's order shows.
class PadWalkTest : public PadTest {
protected:
    PadWalkTest() {
        // Entry 130, for example, sits in column 2 of row 2. Neighbours are 75/63, about 1.19
        // pixels apart, so no two entries fall on the same pixel and a visited point identifies
        // its entry.
        for (int k = 0; k < kMorphPathPoints; ++k) path[k] = {float(k % 64) / 63.0f, float(k / 64) / 63.0f};
        fx.setMorphPath(path);
        set(fx, Prismatic::kMorphRotate, 1.0f);
    }
    // The walk draws on pixel centres, so the mapped point is moved there too: 481.19 becomes
    // 481.5.
    CPoint screen(int k) const {
        const CPoint p = pad->mapPoint(path[k].x, path[k].y);
        return CPoint(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
    }
    // The points the walk visited, with the colour each was joined in.
    void walk(std::vector<CPoint>& points, std::vector<CColor>& colors) {
        const auto context = drawn();
        for (const auto& p : context.drawn) {
            if (p.op != "polyline") continue;
            EXPECT_EQ(p.lineWidth, 0.5);
            // Point 0 of a polyline is where its line picks up, so it is left out. Each later
            // point is then counted once, with the colour of the line leading to it.
            for (size_t i = 1; i < p.points.size(); ++i) {
                points.push_back(p.points[i]);
                colors.push_back(p.frame);
            }
        }
    }
    MorphPoint path[kMorphPathPoints];
};

TEST_F(PadWalkTest, WalksBackwardsFromThePhaseAndSkipsTheLastEntryOnTheWrap) {
    set(fx, Prismatic::kMorphEnable, 1.0f);
    run(fx, Stereo(44100 / 3), 512);
    pad->timerFired(25);
    const int start = int(4096.0f * fx.getMorphPhase());
    // The start must lie well inside the path. This shows that the phase has moved, and it puts
    // the wrap in the middle of the walk rather than at its edge.
    ASSERT_GT(start, 100);
    ASSERT_LT(start, 4000);
    std::vector<CPoint> points;
    std::vector<CColor> colors;
    walk(points, colors);
    ASSERT_EQ(points.size(), size_t(kMorphPathPoints));
    int k = start;
    for (int i = 0; i < kMorphPathPoints; ++i) {
        ASSERT_EQ(points[i], screen(k)) << i;
        // After entry 0 comes 4094, so the cycle has 4095 entries. The 4096 points therefore end
        // on the starting entry again.
        k = k == 0 ? 4094 : k - 1;
    }
    struct Expect {
        int i;
        CColor color;
    };
    // Red and blue fade from 255 to 0 over the first 204.8 steps, alpha from 240 to 40 over 409.6,
    // both cut to whole numbers. At step 100 that is 255 * (1 - 100/204.8) = 130 and 240 - 200 *
    // 100/409.6 = 191.
    const Expect head[] = {{0, {255, 255, 255, 240}}, {100, {130, 255, 130, 191}}, {203, {2, 255, 2, 140}},
                           {205, {0, 255, 0, 139}},   {409, {0, 255, 0, 40}},      {410, {0, 255, 0, 40}},
                           {4095, {0, 255, 0, 40}}};
    for (const Expect& e : head) EXPECT_EQ(colors[e.i], e.color) << e.i;
}

TEST_F(PadWalkTest, EndsOfThePhaseAndAPathOfItsOwnColour) {
    struct Case {
        float phase;
        int start;
    };
    // A phase of 1 would give entry 4096, one past the end, so it starts at 0, as does one that is
    // not a number. 0.99999 * 4096 = 4095.96 is cut to 4095.
    for (const Case c : {Case{0.0f, 0}, Case{1.0f, 0}, Case{0.99999f, 4095}, Case{NAN, 0}})
        EXPECT_EQ(Prismatic::morphWalkStart(c.phase), c.start) << c.phase;
    std::vector<CPoint> points;
    std::vector<CColor> colors;
    walk(points, colors);
    ASSERT_EQ(points.size(), size_t(kMorphPathPoints));
    EXPECT_EQ(points[0], screen(0));
    EXPECT_EQ(points[1], screen(4094));
    // The LFO has not been switched on here, so the walk has no bright head and keeps the plain
    // path colour throughout.
    for (const CColor& c : colors) ASSERT_EQ(c, CColor(0, 255, 0, 40));
}

TEST_F(PadTest, DrawsTheRecordingInsteadOfThePath) {
    recorder.startRecording(nullptr);
    press(CPoint(490, 377));
    move(CPoint(555, 312));
    set(fx, Prismatic::kMorphRotate, 1.0f);
    const auto context = drawn();
    // Two shapes for the handle and one line for the recording. The stored path would have added
    // more.
    ASSERT_EQ(context.drawn.size(), 3u);
    const auto& line = context.drawn[2];
    EXPECT_EQ(line.op, "polyline");
    EXPECT_EQ(line.frame, CColor(255, 255, 0, 80));
    EXPECT_EQ(line.lineWidth, 1.0);
    ASSERT_EQ(line.points.size(), 2u);
    // Column 490 is stored as 10/75, which a float can't hold exactly, so it comes back with a
    // tiny error. The corner is stored as exactly 1 and returns unchanged.
    EXPECT_NEAR(line.points[0].x, 490, 1e-4);
    EXPECT_NEAR(line.points[0].y, 377, 1e-4);
    EXPECT_EQ(line.points[1], CPoint(555, 312));
}

TEST_F(PadTest, EveryMessageAnswersZero) {
    const char* messages[] = {Prismatic::kNotifyMorphEnvelopeChanged, Prismatic::kOnMorphMixEnabled,
                              Prismatic::kOnMorphMixDisabled,         Prismatic::kNotifyPresetChanged,
                              Prismatic::kOnActiveFFTChangedTo[3],    "something else"};
    for (const char* m : messages) EXPECT_EQ(pad->notify(nullptr, m), 0) << m;
    EXPECT_TRUE(pad->isTypeOf("CMorphController"));
    EXPECT_TRUE(pad->isTypeOf("CView"));
    EXPECT_FALSE(pad->isTypeOf("CControl"));
    EXPECT_STREQ(pad->getClassName(), "CMorphController");
}

TEST_F(PadTest, PresetMessageTakesTheMixFlagAndTheParameters) {
    // The flag is set in the effect, then the message below switches the pad's own mix off. The
    // two now disagree, so a mix that is on afterwards must come from the effect.
    fx.getCurveEditState()->morphMix = 1;
    set(fx, Prismatic::kMorphPosX, 0.4f);
    pad->notify(nullptr, Prismatic::kOnMorphMixDisabled);
    pad->notify(nullptr, Prismatic::kNotifyPresetChanged);
    EXPECT_TRUE(pad->isMixActive());
    EXPECT_EQ(pad->getX(), 0.4f);
    // The copy keeps the state and is nobody's listener.
    const int listeners = param(Prismatic::kMorphPosX)->getListenerCount();
    Velum::CView* copy = pad->newCopy();
    EXPECT_EQ(param(Prismatic::kMorphPosX)->getListenerCount(), listeners);
    EXPECT_EQ(static_cast<CMorphController*>(copy)->getX(), 0.4f);
    // The copy was not added to the frame, so the test gives up its reference itself.
    copy->forget();
}

}  // namespace
}  // namespace prismatic_test
