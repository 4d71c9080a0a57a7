// Button bar: slot hit test, selection into value, parameter and strip row, the additive
// cross-fade on the test clock; the frame-step timer and the circular hit test.
#include <gtest/gtest.h>

#include <test_support.h>

#include <string>
#include <vector>

#include "halyard/ParameterProperty.h"
#include "scroll_fixture.h"
#include "velum/CBitmap.h"
#include "velum/Velum_ButtonBar.h"

namespace velum_test {
namespace {

using namespace Velum;

// With six buttons a slot is 150 / 6 = 25 pixels wide; the click positions in the tests are worked
// out from that.
constexpr int kWidth = 150;
constexpr int kRow = 10;
constexpr int kButtons = 6;

// Row r of the strip: red 200 on row 2, green 200 on row 3, blue 20 x r elsewhere.
CColor rowColor(int r) {
    if (r == 2) return CColor(200, 0, 0, 255);
    if (r == 3) return CColor(0, 200, 0, 255);
    return CColor(0, 0, uint8_t(20 * r), 255);
}

// The bitmap draw may round a channel by one.
::testing::AssertionResult closeTo(const CColor& a, const CColor& b) {
    const auto off = [](uint8_t x, uint8_t y) { return x > y ? x - y : y - x; };
    if (off(a.red, b.red) <= 1 && off(a.green, b.green) <= 1 && off(a.blue, b.blue) <= 1 && a.alpha == b.alpha)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << int(a.red) << "," << int(a.green) << "," << int(a.blue) << ","
                                         << int(a.alpha) << " vs " << int(b.red) << "," << int(b.green) << ","
                                         << int(b.blue) << "," << int(b.alpha);
}

// The strip has one row more than there are buttons: value index / 6 times 7 rows, truncated,
// gives back the index. Button 5 gives int(5.83) = 5, and row 6 is reached only by a value of 1.
// The caller owns the returned reference.
CBitmap* makeStrip(const qor_test::TempHome& home) {
    const int rows = kButtons + 1;
    std::vector<uint8_t> pixels(size_t(kWidth) * kRow * rows * 4);
    for (int y = 0; y < kRow * rows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const CColor c = rowColor(y / kRow);
            // Rows are tightly packed at 4 bytes a pixel in blue, green, red, alpha order,
            // matching the stride of kWidth * 4 passed below.
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 255;
        }
    const auto path = home.root() / "strip.png";
    qor_test::writePngBGRA(path, pixels.data(), kWidth, kRow * rows, kWidth * 4);
    return new CBitmap(path.string().c_str(), true);
}

class Changes : public CControlListener {
public:
    void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
    std::vector<float> values;
};

struct ButtonBarTest : ::testing::Test {
    // This body runs before the members are destroyed, so bars still held by the frame in f
    // outlive this release.
    ~ButtonBarTest() override { strip->forget(); }
    Velum_ButtonBar* make(bool fade, ParameterProperty* parameter = nullptr) {
        Velum_ButtonBar::CInfo info;
        info.size = CRect(0, 0, kWidth, kRow);
        info.tag = 7;
        info.bitmap = strip;
        info.heightOfOneImage = kRow;
        info.buttonCount = kButtons;
        info.fade = fade;
        info.parameter = parameter;
        auto* bar = static_cast<Velum_ButtonBar*>(info.createObject());
        EXPECT_EQ(info.createdObject, bar);
        // The listener is attached after creation, so a value set while the bar is being built is
        // not recorded.
        bar->setListener(&changes);
        f.frame->addView(bar);
        return bar;
    }
    void click(Velum_ButtonBar* bar, double x) {
        CPoint p(x, 5);
        EXPECT_EQ(bar->onMouseDown(p, kRButton), kMouseEventHandled);
    }
    // Drawing is not passive: it also advances a running fade and updates the dirty state, so the
    // number of calls matters to the tests.
    CColor drawn(Velum_ButtonBar* bar) {
        // The fade adds its rows to what is already on the surface, so the previous picture must
        // be cleared to black first.
        f.context->setFillColor(CColor(0, 0, 0, 255));
        f.context->drawRect(CRect(0, 0, kWidth, kRow), kDrawFilled);
        bar->draw(f.context);
        return f.context->getPixel(75, 5);
    }

    TestClock clock;
    qor_test::TempHome home;
    CursorFrameFixture f;
    // The initializer writes into home, so home must stay declared above strip.
    CBitmap* strip = makeStrip(home);
    Changes changes;
};

TEST_F(ButtonBarTest, ClicksSelectTheSlotUnderThePointer) {
    Velum_ButtonBar* bar = make(false);
    EXPECT_EQ(bar->getTag(), 7);
    EXPECT_EQ(bar->getDefaultValue(), 0.5f);
    // A shared edge belongs to the slot on its left: 25 gives 0 and 26 gives 1. The far edge 150
    // stays in the last slot, 5. The click at 25 repeats index 0, so seven clicks make six
    // changes.
    const std::pair<double, int32_t> cases[] = {{74, 2}, {150, 5}, {0, 0}, {25, 0}, {26, 1}, {126, 5}, {125, 4}};
    for (const auto& [x, index] : cases) {
        click(bar, x);
        EXPECT_EQ(bar->getSelectedIndex(), index) << x;
        EXPECT_FLOAT_EQ(bar->getValue(), float(index) / kButtons) << x;
    }
    EXPECT_EQ(changes.values.size(), 6u) << "only changes of selection are reported";
}

TEST_F(ButtonBarTest, SelectionDrivesValueParameterAndStripRow) {
    Velum_ButtonBar* plain = make(false);
    click(plain, 80);
    EXPECT_EQ(plain->getSelectedIndex(), 3);
    EXPECT_EQ(plain->getValue(), 0.5f);
    EXPECT_TRUE(closeTo(drawn(plain), rowColor(3))) << "row int(7 x 0.5)";

    ParameterProperty p;
    p.setId("curve");
    // With the maximum equal to the button count, the parameter's value is read directly as a
    // button index.
    p.setMax(float(kButtons));
    p.setValue(1.0f);
    Velum_ButtonBar* bound = make(false, &p);
    EXPECT_EQ(bound->getSelectedIndex(), 1) << "the parameter's value at once";
    click(bound, 80);
    // A click writes the index plus 0.01, hence a float comparison with 3.01 while the selected
    // index is still 3.
    EXPECT_FLOAT_EQ(p.getValue(), 3.01f);
    EXPECT_EQ(bound->getSelectedIndex(), 3);
    EXPECT_TRUE(closeTo(drawn(bound), rowColor(3)));
    EXPECT_TRUE(f.editor.gestures.empty()) << "no edit gestures";
    p.setValue(5.0f);
    EXPECT_EQ(bound->getSelectedIndex(), 5);

    // p is a local and dies before the fixture's frame, so the bar has to go first and take its
    // listener off p.
    f.frame->removeView(bound, true);
    EXPECT_EQ(p.getListenerCount(), 0);
}

TEST_F(ButtonBarTest, FadeBlendsOldAndNewRowsAdditivelyForAbout155Ms) {
    Velum_ButtonBar* bar = make(true);
    click(bar, 60);  // button 2
    // Runs the first fade to its end so the measured one starts from a settled red row. The draw
    // after the loop uses up the redraw still owed.
    while (bar->getFadeLevel() < Velum_ButtonBar::kFadeDone) {
        drawn(bar);
        TestClock::advance(10);
    }
    drawn(bar);
    EXPECT_TRUE(closeTo(drawn(bar), rowColor(2)));
    EXPECT_FALSE(bar->isDirty());

    const DWORD start = TestClock::now();
    click(bar, 80);  // button 3
    std::vector<float> levels;
    bool mixed = false;
    DWORD reached = 0;
    // The cap of 100 draws ends the loop if the level never gets to kFadeDone.
    while (bar->getFadeLevel() < Velum_ButtonBar::kFadeDone && levels.size() < 100) {
        const CColor c = drawn(bar);
        levels.push_back(bar->getFadeLevel());
        // Red falls from 200 while green rises to 200, so their sum stays near 200, for example
        // 100 + 100 halfway. The margin of 5 absorbs rounding, and a single such sample is enough.
        mixed |= c.red > 20 && c.green > 20 && c.red + c.green >= 195 && c.red + c.green <= 205;
        EXPECT_TRUE(bar->isDirty()) << levels.size();
        // Taken before the clock moves, so it ends as the time of the draw that completed the
        // fade.
        reached = TestClock::now();
        TestClock::advance(10);
    }
    EXPECT_NEAR(double(reached - start), 155.0, 10.0);
    EXPECT_TRUE(mixed) << "both rows contribute while the level rises";
    ASSERT_GE(levels.size(), 2u);
    // The first draw falls on the same tick as the click, so no time has passed and the level
    // still moves by 1.
    EXPECT_EQ(levels[0], 1.0f) << "at least one step per redraw";
    // The level rises by 100 per 60 ms step, so 10 ms adds about 16.67.
    EXPECT_NEAR(levels[1] - levels[0], 100.0f * 10.0f / 60.0f, 1e-3);
    EXPECT_TRUE(bar->isDirty()) << "one more redraw after the fade";
    EXPECT_TRUE(closeTo(drawn(bar), rowColor(3)));
    EXPECT_FALSE(bar->isDirty());

    Velum_ButtonBar* plain = make(false);
    click(plain, 80);
    EXPECT_TRUE(closeTo(drawn(plain), rowColor(3))) << "without fade the new row at once";
}

TEST_F(ButtonBarTest, CopyKeepsButtonsRowsAndSelection) {
    Velum_ButtonBar* bar = make(true);
    click(bar, 110);
    auto* copy = static_cast<Velum_ButtonBar*>(bar->newCopy());
    EXPECT_TRUE(copy->isTypeOf("Velum_ButtonBar") && copy->isTypeOf("CControl") && copy->isTypeOf("CView"));
    EXPECT_STREQ(copy->getClassName(), "Velum_ButtonBar");
    EXPECT_EQ(copy->getButtonCount(), kButtons);
    EXPECT_EQ(copy->getRowHeight(), kRow);
    EXPECT_EQ(copy->getSelectedIndex(), 4);
    EXPECT_TRUE(copy->getFade());
    EXPECT_EQ(copy->getFadeLevel(), bar->getFadeLevel());
    // The copy was never added to the frame, so the test releases it itself.
    copy->forget();
}

TEST(FrameSteps, CountSixtyMillisecondStepsHeldWithinAThousand) {
    struct Case {
        uint32_t last, now;
        float steps;
    } cases[] = {
        {1000, 1000, 0.0f},       {1000, 1060, 1.0f}, {1000, 1030, 0.5f},
        {0, 100000000u, 1000.0f}, {2000, 1000, 0.0f}, {0xFFFFFFF0u, 0x2Cu, 1.0f},
    };
    for (const Case& c : cases) {
        uint32_t tick = c.last;
        EXPECT_FLOAT_EQ(frameStepsSince(tick, c.now), c.steps) << c.last << " -> " << c.now;
        // The stored tick moves to now in every case, even when the clock went backwards or the
        // result was capped.
        EXPECT_EQ(tick, c.now);
    }
    TestClock clock(5000);
    uint32_t tick = 4940;
    // This overload reads the test clock: 5000 - 4940 = 60 ms. It leaves tick at 5000, so the
    // calls after it find nothing elapsed.
    EXPECT_FLOAT_EQ(frameStepsSince(tick), 1.0f);
    EXPECT_EQ(frameStepsSince(tick), 0.0f) << "twice within one millisecond";
    EXPECT_EQ(frameStepsSince(tick), 0.0f);
}

TEST(PointInCircle, HalfTheWidthFromTheTruncatedCentre) {
    struct Case {
        CPoint point;
        CRect rect;
        bool inside;
    } cases[] = {
        {{10, 14}, {0, 0, 20, 10}, true},   {{10, 16}, {0, 0, 20, 10}, false}, {{0, 5}, {0, 0, 20, 10}, true},
        {{-0.5, 5}, {0, 0, 20, 10}, false}, {{20.5, 5}, {0, 0, 21, 10}, true}, {{-0.6, 5}, {0, 0, 21, 10}, false},
        {{-0.4, 5}, {0, 0, 21, 10}, true},  {{5, 5}, {0, 0, 0, 10}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPointInCircle(c.point, c.rect), c.inside) << c.point.x << "," << c.point.y;
}

// Left and top become floor + 0.5, right and bottom floor - 0.5: 1.7 gives 1.5 and 10.9 gives 9.5.
// A rectangle narrower than a pixel comes out with right below left, as in the last case, and is
// not reordered.
TEST(PixelCentres, EdgesFloorThenHalfAPixelInward) {
    struct Case {
        CRect rect, expected;
    } cases[] = {
        {{1.7, 2.2, 10.9, 20.0}, {1.5, 2.5, 9.5, 19.5}},
        {{0, 0, 12, 12}, {0.5, 0.5, 11.5, 11.5}},
        {{-0.3, -2.5, -0.1, 3.99}, {-0.5, -2.5, -1.5, 2.5}},  // floor, not truncation, below 0
    };
    for (const Case& c : cases) EXPECT_EQ(onPixelCentres(c.rect), c.expected) << c.rect.left << "," << c.rect.top;
}

}  // namespace
}  // namespace velum_test
