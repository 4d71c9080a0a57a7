/*
 * Drives a knob bound to one parameter through drags, keys, parameter changes and redraws, and
 * checks its value, the order of logged calls and the composed image. A left drag adds 1/200 per
 * pixel of upward travel, and the result goes to the parameter, the host and the listener. A
 * change of the parameter reaches the knob's value, while the drawn value catches up only in
 * draw(). Cases that draw create ctx themselves and forget it at the end, since the fixture leaves
 * it null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "control_fixture.h"
#include "fake_pack.h"
#include "velum/CDrawContext.h"
#include "velum/Velum_AnimKnob.h"

using namespace Velum;
using control_test::ControlFrame;
using control_test::Log;

namespace {

// A 40 x 40 knob at (20, 20) over a five-image strip, bound to a 0..1 parameter.
struct AnimKnobFixture : ::testing::Test {
    AnimKnobFixture() {
        strip = control_test::makeBitmap(home, 40, 200);
        p.setMin(0.0f);
        knob = new Velum_AnimKnob(CRect(20, 20, 60, 60), &f.listener, 0, 5, 40.0, strip, CPoint(), &p);
        f.frame->addView(knob);
    }
    // Gives up the fixture's own reference to the strip; the frame member is destroyed only after
    // this body has run.
    ~AnimKnobFixture() override { strip->forget(); }

    // Presses the left button at (40, 100), moves up by each distance and releases.
    std::vector<float> drag(std::initializer_list<double> ups, CMouseButtons buttons = kLButton) {
        std::vector<float> seen;
        // The point lies below the knob's rectangle, which works because the knob is called
        // directly and no frame looks for a view under it.
        CPoint down(40, 100);
        knob->onMouseDown(down, buttons);
        for (double up : ups) {
            // Each distance counts from the press point, not from the previous move: {100, 200}
            // means 100 and then 200 pixels up.
            CPoint p(40, 100 - up);
            knob->onMouseMoved(p, buttons);
            seen.push_back(knob->getValue());
        }
        // The release is 60 pixels above the press whatever the drag was. It must not change the
        // value: the last move decides.
        CPoint release(40, 40);
        knob->onMouseUp(release, buttons);
        return seen;
    }
    // Five 40 x 40 frames in the greys 0, 60, 120, 180 and 240, as a PNG file.
    std::filesystem::path writeGreyFrames() {
        // Filling with 255 makes every pixel opaque; the loop below writes only the three colour
        // bytes. Rows 0 to 39 get 0 and rows 160 to 199 get 4 * 60 = 240.
        std::vector<uint8_t> pixels(size_t(40) * 200 * 4, 255);
        for (size_t y = 0; y < 200; ++y)
            for (size_t x = 0; x < 40; ++x)
                for (size_t c = 0; c < 3; ++c) pixels[(y * 40 + x) * 4 + c] = uint8_t(y / 40 * 60);
        const auto path = home.root() / "frames.png";
        qor_test::writePngBGRA(path, pixels.data(), 40, 200, 40 * 4);
        return path;
    }
    // Blue at the centre of the composed image; a blend at full alpha may round one below.
    int centre() const {
        const CanvasImage& image = knob->getKnobImage();
        // Row 20 is reached by the image's own stride, and pixel 20 starts at byte 80 of that row.
        return int(image.firstRow[ptrdiff_t(20) * image.stride + 20 * 4]);
    }
    int redrawsUntilClean() {
        int n = 0;
        // The limit of 100 ends the loop if the knob never settles. A knob that is already clean
        // gives 0.
        while (knob->isDirty() && n < 100) {
            knob->draw(ctx);
            ++n;
        }
        return n;
    }

    // The order of these members matters: p is bound to a parameter made by f, so f has to come
    // before it.
    qor_test::TempHome home;
    ControlFrame f;
    ParameterProperty& p = f.param("knob", 0.2f);
    CBitmap* strip = nullptr;
    Velum_AnimKnob* knob = nullptr;
    CDrawContext* ctx = nullptr;
};

}  // namespace

TEST_F(AnimKnobFixture, DetentHoldsTheCentreAndKeepsBothSidesContinuous) {
    p.setNormalized(0.45f);
    knob->setDetent(true);
    knob->setDetentCenter(0.5f);
    // The width reaches to each side of the centre, so drag units from 0.47 to 0.53 show 0.5.
    // Below the zone 0.03 is added and above it 0.03 is taken off, so the shown value meets 0.5 at
    // both edges without a jump. The press turns 0.45 back into 0.42, and 11 pixels then give 0.42
    // + 0.055 = 0.475, inside the zone.
    knob->setDetentWidth(0.03f);
    // Drag units start at 0.42: 8 px give 0.46 (shown 0.49), 11 and 21 px stay in the zone,
    // 30 px give 0.57 (shown 0.54).
    const auto seen = drag({8, 11, 21, 30});
    EXPECT_NEAR(seen[0], 0.49f, 1e-5);
    EXPECT_FLOAT_EQ(seen[1], 0.5f);
    EXPECT_FLOAT_EQ(seen[2], 0.5f);
    EXPECT_NEAR(seen[3], 0.54f, 1e-5);
    // The parameter receives the shown value, not the drag units of 0.57.
    EXPECT_NEAR(p.getNormalizedValue(), 0.54f, 1e-5);
}

TEST_F(AnimKnobFixture, DragWritesParameterBetweenHostGestures) {
    p.setNormalized(0.0f);
    f.log.clear();
    // From 0, 100 pixels give 0.5 and 200 give 1.0; 250 would give 1.25 and is clamped to 1.0.
    const auto seen = drag({100, 200, 250});
    EXPECT_FLOAT_EQ(seen[0], 0.5f);
    EXPECT_FLOAT_EQ(seen[1], 1.0f);
    EXPECT_FLOAT_EQ(seen[2], 1.0f);
    const Log expected = {
        "listener begin", "frame focus", "host begin knob", "write knob 0.500000", "host perform knob 0.500000",
        "valueChanged 0.500000", "write knob 1.000000", "host perform knob 1.000000", "valueChanged 1.000000",
        // No redraw came between the moves, so the clamped move still
        // differs from the old (last drawn) value and is sent again.
        "write knob 1.000000", "host perform knob 1.000000", "valueChanged 1.000000", "host end knob", "listener end"};
    EXPECT_EQ(f.log, expected);

    // The right button drags at the fine speed.
    p.setNormalized(0.0f);
    // At normal speed 200 pixels cover the whole range; the right button is ten times finer, so
    // they give 0.1.
    EXPECT_NEAR(drag({200}, kRButton)[0], 0.1f, 1e-6);
}

TEST_F(AnimKnobFixture, SteppedOnlyFromTwoSteps) {
    // The drag of 120 pixels asks for 0.6. Five steps lie 0.25 apart, so it lands on 0.5, step 2,
    // and the parameter gets 10 + 2 = 12. Two steps lie at 0 and 1, so it lands on 1.0, step 1,
    // and the parameter gets 10 + 1 = 11, not the 14 that the range would give. Counts 0 and 1 do
    // not step: 10 + 0.6 * 4 = 12.4.
    p.setMin(10.0f);
    p.setMax(14.0f);
    struct Case {
        int32_t count;
        float shown;
        float plain;
    } cases[] = {{5, 0.5f, 12.0f}, {0, 0.6f, 12.4f}, {1, 0.6f, 12.4f}, {2, 1.0f, 11.0f}};
    for (const Case& c : cases) {
        p.setValue(10.0f);
        knob->setStepped(true);
        knob->setStepCount(c.count);
        EXPECT_FLOAT_EQ(drag({120})[0], c.shown) << c.count;
        EXPECT_NEAR(p.getValue(), c.plain, 1e-4) << c.count;
        // One step leaves 1 - 1 = 0 intervals, and dividing by that would give a value that is not
        // finite.
        EXPECT_TRUE(std::isfinite(knob->getValue()));
    }
}

TEST_F(AnimKnobFixture, SpringBackResetsBeforeTheGestureEnds) {
    Velum_AnimKnob::CInfo info;
    info.size = CRect(100, 20, 140, 60);
    info.bitmap = strip;
    info.subPixmaps = 5;
    info.heightOfOneImage = 40.0;
    info.parameter = &p;
    // On release the value returns to the parameter's default, 0.2.
    info.springBack = true;
    auto* spring = static_cast<Velum_AnimKnob*>(info.createObject());
    f.frame->addView(spring);
    p.setNormalized(0.6f);
    CPoint down(120, 100), up(120, 80);
    spring->onMouseDown(down, kLButton);
    spring->onMouseMoved(up, kLButton);
    // Cleared after the move, so the log holds the release alone. The reset is written before the
    // host gesture ends and so belongs to it. The record was given no listener, hence no listener
    // lines.
    f.log.clear();
    spring->onMouseUp(up, kLButton);
    const Log expected = {"write knob 0.200000", "host perform knob 0.200000", "host end knob"};
    EXPECT_EQ(f.log, expected);
    EXPECT_FLOAT_EQ(spring->getValue(), 0.2f);
}

TEST_F(AnimKnobFixture, HostChangeEasesOverAboutTenRedrawsOrJumps) {
    ctx = new CDrawContext(nullptr, nullptr, nullptr);
    knob->setAnimate(true);
    p.setNormalized(0.0f);
    // Settles the knob at 0 first, so that the easing below starts from a known drawn value.
    redrawsUntilClean();
    p.setNormalized(1.0f);
    EXPECT_FLOAT_EQ(knob->getDrawnValue(), 0.0f);
    // Each redraw halves the remaining distance: 0.5, 0.75, 0.875. Ten halvings leave about 0.001,
    // so the end is reached by a final jump to the target.
    knob->draw(ctx);
    EXPECT_FLOAT_EQ(knob->getDrawnValue(), 0.5f);
    knob->draw(ctx);
    EXPECT_FLOAT_EQ(knob->getDrawnValue(), 0.75f);
    const int more = redrawsUntilClean();
    // The 2 stands for the two draws made by hand above.
    EXPECT_GE(more + 2, 9);
    EXPECT_LE(more + 2, 12);
    EXPECT_FLOAT_EQ(knob->getDrawnValue(), 1.0f);

    knob->setAnimate(false);
    p.setNormalized(0.0f);
    EXPECT_EQ(redrawsUntilClean(), 1);
    EXPECT_FLOAT_EQ(knob->getDrawnValue(), 0.0f);

    // Enabled the composed knob lands opaque, disabled at alpha 60.
    knob->draw(ctx);
    EXPECT_EQ(ctx->getPixel(40, 40).alpha, 255);
    // The opaque knob from the last draw has to go first, or the faint one would be blended over
    // it and the alpha would stay 255.
    ctx->getCanvas()->clearToColor(0, 0, 0, 0);
    knob->setEnabled(false);
    knob->draw(ctx);
    EXPECT_NEAR(ctx->getPixel(40, 40).alpha, 60, 1);
    EXPECT_FALSE(knob->onWheel(CPoint(40, 40), 1.0f, 0));
    ctx->forget();
}

TEST_F(AnimKnobFixture, CircularHitAreaRefusesCornersWithoutReadout) {
    EXPECT_EQ(knob->getHitRadius(), 20);
    EXPECT_TRUE(knob->hitTest(CPoint(40, 40)));
    EXPECT_TRUE(knob->hitTest(CPoint(40, 21)));
    // The corner is 18 pixels off both ways, about 25.5 from the centre: inside the rectangle but
    // beyond the radius of 20. (40, 21) is 19 away and counts.
    EXPECT_FALSE(knob->hitTest(CPoint(22, 22)));
    const int calls = f.frame->readoutCalls;
    CPoint corner(22, 22);
    EXPECT_EQ(knob->onMouseMoved(corner, 0), kMouseEventNotHandled);
    EXPECT_EQ(f.frame->readoutCalls, calls);
    f.log.clear();
    // Sent through the frame this time, so the hit test decides whether the knob gets the press at
    // all.
    f.frame->onMouseDown(corner, kLButton);
    EXPECT_TRUE(f.log.empty());  // no gesture began
    CPoint inside(40, 40);
    f.frame->onMouseDown(inside, kLButton);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.front(), "listener begin");
    f.frame->onMouseUp(inside, kLButton);
    CPoint centre(40, 40);
    knob->onMouseMoved(centre, 0);
    EXPECT_EQ(f.frame->readout, "knob: 0.00%");
}

TEST_F(AnimKnobFixture, RecordDefaultsAndCreateObject) {
    Velum_AnimKnob::CInfo info;
    EXPECT_EQ(info.marker, 110);
    info.size = CRect(0, 0, 30, 30);
    info.bitmap = strip;
    info.subPixmaps = 5;
    info.heightOfOneImage = 40.0;
    CView* first = info.createObject();
    CView* second = info.createObject();
    EXPECT_NE(first, second);
    // Each call builds a new view, and the record remembers only the latest one.
    EXPECT_EQ(info.createdObject, second);
    auto* k = static_cast<Velum_AnimKnob*>(second);
    EXPECT_EQ(k->getHitRadius(), 15);
    // (1, 1) is about 19.8 from the centre, beyond the radius of 15, so a circular area would
    // refuse it.
    EXPECT_TRUE(k->hitTest(CPoint(1, 1)));  // square area by default
    EXPECT_FLOAT_EQ(k->getZoomFactor(), 10.0f);
    EXPECT_FALSE(k->isSteppedKnob());
    EXPECT_EQ(k->getNumberOfImages(), 5);

    // Each copy composes into a buffer of its own.
    auto* copy = static_cast<Velum_AnimKnob*>(k->newCopy());
    EXPECT_NE(copy->getKnobImage().pixels, k->getKnobImage().pixels);
    EXPECT_EQ(copy->getKnobImage().width, 30u);
    // None of the three was added to a frame, so the case gives up each reference itself.
    first->forget();
    second->forget();
    copy->forget();
}

TEST_F(AnimKnobFixture, BindingTakesTheParameterCodeAndKeysWriteNothing) {
    ParameterProperty& q = f.param("code", 0.0f);
    q.parameterCode = 0x47414e31;
    q.setNormalized(0.3f);
    knob->setParameter(&q);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
    Velum_AnimKnob::CInfo info;
    info.size = CRect(0, 0, 30, 30);
    info.parameter = &q;
    // This tag loses: a bound parameter's code takes its place.
    info.tag = 5;
    auto* bound = static_cast<Velum_AnimKnob*>(info.createObject());
    EXPECT_EQ(bound->getTag(), 0x47414e31);
    EXPECT_FLOAT_EQ(bound->getDefaultValue(), q.getDefaultNormalizedValue());
    bound->forget();

    f.frame->setFocusView(knob);
    CKeyCode key;
    key.virt = VKEY_UP;
    EXPECT_EQ(knob->onKeyDown(key), 1);
    EXPECT_NEAR(knob->getValue(), 0.4f, 1e-6);
    // The key moved the knob by 0.1, but the parameter keeps its 0.3.
    EXPECT_FLOAT_EQ(q.getNormalizedValue(), 0.3f);
}

TEST_F(AnimKnobFixture, ComposedImageFollowsTheValueTheStripItsFramesAndANewBuffer) {
    CBitmap* frames = new CBitmap(writeGreyFrames().string().c_str(), true);
    ctx = new CDrawContext(nullptr, nullptr, nullptr);
    knob->setBackground(frames);

    // With five frames the position is value * 4: 0.25 is exactly frame 1 (grey 60) and 0.75
    // exactly frame 3 (grey 180).
    p.setNormalized(0.25f);
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 60, 1);
    p.setNormalized(0.75f);
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 180, 1);
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 180, 1) << "a standing value keeps its image";
    // The value stays at 0.75 from here on, so each new image must come from the changed strip,
    // frame height or buffer. A knob that watched only its value would keep the old image.
    knob->setBackground(strip);
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 0x80, 1) << "another strip at the same value";
    knob->setBackground(frames);
    knob->draw(ctx);
    // Four frames of 50: 0.75 lies a quarter of the way from the third (grey 180
    // at the centre) to the fourth (240).
    knob->setHeightOfOneImage(50.0);
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 195, 3) << "other frames of the strip";
    knob->setHeightOfOneImage(40.0);
    knob->setViewSizeAndBuffer(CRect(20, 20, 60, 60));
    knob->draw(ctx);
    EXPECT_NEAR(centre(), 180, 1) << "a new buffer is composed again";
    ctx->forget();
    frames->forget();
}

TEST_F(AnimKnobFixture, APackStripDecodesOnlyDownToTheFramesItsValueBlends) {
    velum_test::fakePack().entries["Frames.png"] = velum_test::readFile(writeGreyFrames().string());
    CBitmap* frames = new CBitmap("Frames.png", false);
    // The entry is removed before the first draw, so the later decoding has to work without it.
    velum_test::fakePack().entries.erase("Frames.png");
    ctx = new CDrawContext(nullptr, nullptr, nullptr);
    knob->setBackground(frames);

    p.setNormalized(0.25f);  // the second frame alone
    knob->draw(ctx);
    // Frame 1 ends at row 80. Decoding its neighbour as well would give 120.
    EXPECT_EQ(frames->getDecodedRows(), 80);
    EXPECT_NEAR(centre(), 60, 1);
    // 0.6 * 4 = 2.4 needs frames 2 and 3, so rows up to 160, and gives 120 + 0.4 * 60 = 144.
    p.setNormalized(0.6f);  // the third frame blended with the fourth
    knob->draw(ctx);
    EXPECT_EQ(frames->getDecodedRows(), 160);
    EXPECT_NEAR(centre(), 144, 3);
    // 0.3 * 4 = 1.2 needs rows only up to 120, which are already decoded, and gives 60 + 0.2 * 60
    // = 72.
    p.setNormalized(0.3f);  // above: nothing more
    knob->draw(ctx);
    EXPECT_EQ(frames->getDecodedRows(), 160);
    EXPECT_NEAR(centre(), 72, 3);
    ctx->forget();
    frames->forget();
}
