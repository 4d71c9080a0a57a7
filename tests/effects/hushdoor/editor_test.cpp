// The editor on a headless frame: its layout and shared images, the zoom
// property, the scope's threshold lines and tint, this module's renderer, the
// scope fed from the effect, and the system page's De-Click switch.
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "effects/hushdoor/CFXHushdoorEditor.h"
#include "effects/hushdoor/CHushdoorDisplay.h"
#include "effects/hushdoor/HushdoorResources.h"
#include "hushdoor_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_MiniDial.h"

namespace hushdoor_test {
namespace {

using namespace Hushdoor;
using shell_test::pictures;
using Velum::CPoint;
using Velum::CRect;

// Members are built in the order they are declared, not in the order of the initializer list: log
// before the editor that takes it, host and editor before the frame that needs the handle and the
// editor's address. Reordering them would hand out objects that do not exist yet.
struct EditorWindow {
    EditorWindow() : editor(log), frame(new control_test::ReadoutFrame(CRect(0, 0, 700, 442), host.handle, &editor)) {
        editor.frame = frame;
    }
    // Runs before the members are destroyed, so the frame goes while its host window and editor
    // are still alive.
    ~EditorWindow() { velum_test::releaseFrame(frame); }
    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor editor;
    control_test::ReadoutFrame* frame;
};

class HushdoorEditorTest : public HushdoorEffectTest {
protected:
    void SetUp() override {
        HushdoorEffectTest::SetUp();
        // The pictures have to be in place before the first editor is created, since the tests
        // expect the controls to hold the loaded images.
        served_.emplace();
        for (const ModuleKit::ImageEntry& image : kModule.images) add(image.name, image.width, image.height);
        // A strip of 65 frames of 40 x 40 pixels, matching the knob size in the layout test.
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 60, 600);
        target_->setSize(kBackgroundWidth, kBackgroundHeight);
        effect_ = makeEffect();
    }
    // Takes things down against the order of their making: the window first, because its frame
    // shows a view that came from the effect, then the effect, and the served pictures after
    // everything that drew with them.
    void TearDown() override {
        window_.reset();
        effect_.reset();
        // Gives up the reference that the new in target_'s initializer created; a
        // reference-counted bitmap is not deleted directly.
        target_->forget();
        served_.reset();
        HushdoorEffectTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    CFXHushdoorEditor* editor() { return static_cast<CFXHushdoorEditor*>(effect_->createEditor()); }
    // Places the editor in a fresh window at full background size. Tests that need the scope to be
    // fed must use this and not editor(), which only creates the view.
    CFXHushdoorEditor* open() {
        CFXHushdoorEditor* view = editor();
        window_.emplace();
        shell_test::openEditorIn(window_->frame, view, CRect(0, 0, kBackgroundWidth, kBackgroundHeight));
        return view;
    }
    Velum::CDrawContext* draw(Velum::CView* view) { return shell_test::drawAlone(target_, view); }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXHushdoor> effect_;
    std::optional<EditorWindow> window_;
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

TEST_F(HushdoorEditorTest, ChildrenLieWhereTheLayoutPutsThem) {
    CFXHushdoorEditor* view = editor();
    // 40 x 40 "NormalDial.png" knobs, 25 x 25 "DialFilmstrip.png" ones.
    const shell_test::ChildRect expected[] = {
        {"Threshold", CRect(302, 84, 342, 124)},    {"Threshold text", CRect(358, 97, 418, 111)},
        {"Mix", CRect(294, 356, 334, 396)},         {"Mix text", CRect(285, 321, 345, 335)},
        {"Attack", CRect(229, 326, 269, 366)},      {"Attack text", CRect(165, 321, 225, 335)},
        {"Release", CRect(429, 326, 469, 366)},     {"Release text", CRect(475, 321, 535, 335)},
        {"AttackShape", CRect(138, 317, 163, 342)}, {"ReleaseShape", CRect(541, 317, 566, 342)},
        {"Hold", CRect(364, 356, 404, 396)},        {"Hold text", CRect(355, 321, 415, 335)},
        {"Sidechain", CRect(268, 90, 300, 119)},    {"scope", CRect(141, 140, 559, 302)},
        {"zoom", CRect(513, 140, 613, 160)},
    };
    ASSERT_NO_FATAL_FAILURE(shell_test::expectChildRects(view, expected));
    // Gives null for a child of another class, which the ASSERT in the loop catches before the
    // pointer is used.
    auto knob = [&](int i) { return dynamic_cast<Velum::Velum_AnimKnob*>(view->getView(i)); };
    const struct {
        int view;
        int32_t row;
        Velum::CBitmap* strip;
    } knobs[] = {{0, kThreshold, Velum::gNormalDialImage}, {2, kMix, Velum::gNormalDialImage},
                 {4, kAttack, Velum::gNormalDialImage},    {6, kRelease, Velum::gNormalDialImage},
                 {8, kAttackShape, gDialFilmstripImage},   {9, kReleaseShape, gDialFilmstripImage},
                 {10, kHold, Velum::gNormalDialImage}};
    for (const auto& k : knobs) {
        ASSERT_NE(knob(k.view), nullptr) << k.view;
        EXPECT_EQ(knob(k.view)->getParameter(), effect_->getParameter(k.row)) << k.view;
        EXPECT_EQ(knob(k.view)->getBackground(), k.strip) << k.view;
    }
    auto* button = dynamic_cast<Velum::Velum_ActionButton*>(view->getView(12));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParameter(), effect_->getParameter(kSidechain));
    EXPECT_EQ(button->getBackground(), gOnOffButtonImage);
    CRect area;
    // The clickable part lies 8 pixels inside the button's 32 x 29 rectangle on every side, which
    // leaves 16 x 13.
    EXPECT_EQ(button->getMouseableArea(area), CRect(276, 98, 292, 111));
    EXPECT_EQ(view->getView(13), view->getDisplay());
    // The traces leave 4 pixels free at the top and bottom of the scope: 154 rows out of 162, the
    // bitmap height used in the tint test.
    EXPECT_EQ(view->getDisplay()->getTraceRect(), CRect(141, 144, 559, 298));
    auto* dial = dynamic_cast<Velum::Velum_MiniDial*>(view->getView(14));
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->getTag(), CFXHushdoorEditor::kZoomCode);
    EXPECT_EQ(dial->getParameter(), &view->zoom());
    EXPECT_STREQ(view->zoom().getId(), "ZOOM");
    EXPECT_TRUE(view->isTypeOf("CFXHushdoorEditor"));
    EXPECT_TRUE(view->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(view->isTypeOf("CViewContainer"));
    EXPECT_TRUE(view->isTypeOf("CView"));
    EXPECT_STREQ(view->getClassName(), "CFXHushdoorEditor");
}

TEST_F(HushdoorEditorTest, TheZoomSetsTheScopesTimeWindow) {
    CFXHushdoorEditor* view = editor();
    CScrollingWaveRenderer& renderer = view->getDisplay()->renderer();
    EXPECT_NEAR(renderer.getTimeWindow(), 2690.0f, 1e-3) << "a new editor starts at 0.65";
    const struct { float zoom, ms; } cases[] = {{0.0f, 7500.0f}, {0.65f, 2690.0f}, {1.0f, 100.0f}};
    for (const auto& c : cases) {
        view->zoom().setValue(c.zoom);
        EXPECT_NEAR(renderer.getTimeWindow(), c.ms, 1e-3) << c.zoom;
    }
    EXPECT_EQ(renderer.getSampleRate(), 44100.0f) << "the scope's time axis stays at 44.1 kHz";
}

TEST_F(HushdoorEditorTest, TheThresholdLinesAndTheTintFollowTheThreshold) {
    CHushdoorDisplay* display = editor()->getDisplay();
    struct Case {
        float threshold;
        double upper, lower;
        int32_t above, below;  // of a 154-row bitmap
    };
    // The centre lies at 221; 0.46 x 162 = 74.52 pixels at 0 dB.
    const Case cases[] = {{1.0f, 145.5, 295.5, 0, 155}, {kThresholdFloor, 219.5, 221.5, 76, 78}};
    for (const Case& c : cases) {
        set(*effect_, kThreshold, c.threshold);
        double upper = 0.0, lower = 0.0;
        display->thresholdLines(upper, lower);
        EXPECT_EQ(upper, c.upper) << c.threshold;
        EXPECT_EQ(lower, c.lower) << c.threshold;
        // Starting at -1, a value no case expects, shows up an output that was never written. At
        // 1.0 the bounds lie at or past the ends of the 154 rows; at the floor they close in on
        // the middle, row 77.
        int32_t above = -1, below = -1;
        CHushdoorDisplay::tintedRows(154.0, c.threshold, above, below);
        EXPECT_EQ(above, c.above) << c.threshold;
        EXPECT_EQ(below, c.below) << c.threshold;
    }
    // Drawing clears the dirty state first, so the flag seen afterwards can only come from the
    // Threshold change.
    draw(display);
    EXPECT_FALSE(display->isDirty());
    set(*effect_, kThreshold, 0.5f);
    EXPECT_TRUE(display->isDirty()) << "a Threshold change draws the scope again";
}

TEST_F(HushdoorEditorTest, TheTintClearsBlueAndRedAndDoublesGreenUpToFull) {
    const struct {
        uint8_t green, tinted;
    } cases[] = {{0, 0}, {100, 200}, {127, 254}, {128, 255}, {200, 255}, {255, 255}};
    // 127 and 128 lie on either side of the limit: 254 still fits in a byte, while 256 would wrap
    // to 0 and has to stop at 255.
    for (const auto& c : cases) {
        uint8_t pixel[4] = {90, c.green, 70, 180};
        tintPixel(pixel);
        EXPECT_EQ(pixel[0], 0) << int(c.green);
        EXPECT_EQ(pixel[1], c.tinted) << int(c.green);
        EXPECT_EQ(pixel[2], 0) << int(c.green);
        EXPECT_EQ(pixel[3], 180) << int(c.green);
    }
}

// The renderer of this module next to the shared one on the same frames.
TEST_F(HushdoorEditorTest, TraceZeroTakesTheLouderChannelAndFillsWithAGradient) {
    Hushdoor::CScrollingWaveRenderer own;
    Sibilcut::CScrollingWaveRenderer shared;
    // The cast to the base class gives both list entries one type, so the same loop can set up
    // this module's renderer and the shared one alike.
    for (Sibilcut::CScrollingWaveRenderer* r : {static_cast<Sibilcut::CScrollingWaveRenderer*>(&own), &shared}) {
        r->setTraceShaping(false, 0);
        r->setTraceShaping(false, 1);
        r->setScrollMode(Sibilcut::CScrollingWaveRenderer::kScroll);
        r->setFillColor(Velum::CColor(161, 163, 193, 120), 0);
        r->setLineColor(Velum::CColor(161, 163, 193, 0), 0);
        // At 44.1 kHz 2 ms are 88.2 frames; over 40 columns that is 2.2, cut to 2.
        r->setTimeWindow(2.0f);  // two frames a column over 40 columns
        // The draw hands the renderer its width of 40 columns, without which the samples per
        // column asserted next would have no basis.
        r->draw(target_->getDrawContext(), CRect(0, 0, 40, 100));
        ASSERT_EQ(r->getSamplesPerPixel(), 2);
    }
    // The shared renderer keeps the mean.
    struct Case {
        float left, right, own;
    };
    // The louder channel keeps its sign: 0.2 and -0.6 give -0.6, where the mean is -0.2. With
    // equal magnitudes, as in 0.5 and -0.5, the right channel wins.
    const Case cases[] = {{0.2f, -0.6f, -0.6f}, {0.5f, -0.5f, -0.5f}, {0.9f, 0.1f, 0.9f}};
    const float gains[1] = {0.0f};
    for (const Case& c : cases) {
        const float* pair[2] = {&c.left, &c.right};
        for (auto* r : {static_cast<Sibilcut::CScrollingWaveRenderer*>(&own), &shared}) {
            // Two pushes of one frame complete exactly one column, so the newest one, 39 at the
            // right edge, holds this case alone.
            r->pushSamples(pair, gains, 1, -1);
            r->pushSamples(pair, gains, 1, -1);
            ASSERT_TRUE(r->tryLockColumns());
            // Column data is read only between the lock and the unlock, so the value is copied out
            // before the comparison.
            const float got = r->liveColumn(Sibilcut::CScrollingWaveRenderer::kMaximum0)[39];
            r->unlockColumns();
            EXPECT_EQ(got, r == &own ? c.own : (c.left + c.right) * 0.5f) << c.left << " " << c.right;
        }
    }
    // Full-scale columns: the band covers the height, its alpha a fifth at the middle.
    const float swing[2] = {1.0f, -1.0f};
    const float* both[2] = {swing, swing};
    const float twoGains[2] = {0.0f, 0.0f};
    // Each push brings +1 and -1, the two frames of one column, so 40 pushes fill the width with
    // columns that span the full height.
    for (int i = 0; i < 40; ++i) own.pushSamples(both, twoGains, 2, -1);
    own.draw(target_->getDrawContext(), CRect(0, 0, 40, 100));
    const CanvasImage& image = own.bitmap().getImage();
    // Four bytes a pixel with alpha last; rows are found through the stride, which may differ from
    // four times the width.
    auto alpha = [&](int x, int y) { return int(image.firstRow[ptrdiff_t(y) * image.stride + 4 * x + 3]); };
    // Alpha falls from 120 at the edge to 24 in the middle. Row 3 is 0.06 of the way there, giving
    // about 114; row 44 is 0.12 short of the middle, giving about 35.5. The tolerance of 6 takes
    // up rounding and the exact pixel centre.
    EXPECT_NEAR(alpha(20, 3), 120 * 0.94 + 24 * 0.06, 6);
    EXPECT_NEAR(alpha(20, 44), 24 + 96 * 0.12, 6);
    EXPECT_GT(alpha(20, 3), 3 * alpha(20, 44));
}

TEST_F(HushdoorEditorTest, TheScopeShowsTheDetectorSourceWhileOpen) {
    CFXHushdoorEditor* view = open();
    CHushdoorDisplay* display = view->getDisplay();
    view->zoom().setValue(1.0f);  // 100 ms: 10 samples a column over 418 columns
    // Draws before any audio, so the renderer knows its width: 4410 frames over 418 columns are
    // 10.55, cut to 10 per column.
    draw(display);
    ASSERT_EQ(display->renderer().getSamplesPerPixel(), 10);
    const StereoSignal main = constant(400, 0.1f), side = constant(400, 0.9f);
    for (bool sidechain : {false, true}) {
        set(*effect_, kSidechain, sidechain ? 1.0f : 0.0f);
        // Both signals are passed in each turn, so only the Sidechain switch decides which level
        // the scope shows. The 400 frames fill 40 columns, and 417 is the newest.
        run(*effect_, main, &side, 200);
        ASSERT_TRUE(display->renderer().tryLockColumns());
        const float level = display->renderer().liveColumn(Sibilcut::CScrollingWaveRenderer::kMaximum0)[417];
        const float gain = display->renderer().liveColumn(Sibilcut::CScrollingWaveRenderer::kMaximum1)[417];
        display->renderer().unlockColumns();
        EXPECT_EQ(level, sidechain ? 0.9f : 0.1f) << sidechain;
        EXPECT_EQ(gain, 1.0f) << sidechain;
    }
    view->clearOpened();
    // A level that neither earlier run used, so finding it in the newest column would prove that
    // the closed editor was still fed.
    const float quiet = 0.02f;
    run(*effect_, constant(400, quiet), nullptr, 200);
    ASSERT_TRUE(display->renderer().tryLockColumns());
    EXPECT_NE(display->renderer().liveColumn(Sibilcut::CScrollingWaveRenderer::kMaximum0)[417], quiet)
        << "nothing is fed while the editor is closed";
    display->renderer().unlockColumns();
}

TEST_F(HushdoorEditorTest, TheDeClickBoxTogglesTheGateItsLabelDoesNot) {
    CFXHushdoorEditor* view = open();
    EXPECT_EQ(view->getAdditionalSysPageViewCount(), 1);
    // One extra view exists, at index 0; an index past the count gives null.
    EXPECT_EQ(view->createAdditionalSysPageView(1), nullptr);
    auto* page = static_cast<CAdditionalSystemPageView*>(view->createAdditionalSysPageView(0));
    ASSERT_NE(page, nullptr);
    window_->frame->addView(page);
    EXPECT_EQ(page->getViewSize(), CRect(175, 146, 240, 168));
    EXPECT_EQ(page->getLabel(), CRect(175, 146, 220, 156));
    EXPECT_EQ(page->getBox(), CRect(225, 146, 237, 158));
    ASSERT_TRUE(page->isOn());
    const Velum::CMouseButtons left = Velum::kLButton;

    // Samples the exact centre of the 12 x 12 box, where a filled box has colour and an outline
    // leaves nothing.
    auto boxAlpha = [&] {
        draw(page);
        return target_->getDrawContext()->getPixel(231, 152).alpha;
    };
    const uint8_t filled = boxAlpha();
    CPoint label(190, 150);
    // A click on the label still counts as handled, although it leaves the switch alone.
    EXPECT_EQ(page->onMouseDown(label, left), Velum::kMouseEventHandled);
    EXPECT_TRUE(effect_->getDeClick()) << "the label changes nothing";
    CPoint box(231, 152);
    EXPECT_EQ(page->onMouseDown(box, left), Velum::kMouseEventHandled);
    EXPECT_FALSE(effect_->getDeClick());
    EXPECT_FALSE(page->isOn());
    EXPECT_GT(filled, 0);
    EXPECT_EQ(boxAlpha(), 0) << "an outline only while off";
    // A second click brings De-Click back on, which shows that the box toggles and does not merely
    // switch off.
    page->onMouseDown(box, left);
    EXPECT_TRUE(effect_->getDeClick());

    // Entering puts the hint into the frame's readout, and leaving has to clear it again.
    page->onMouseEntered(box, left);
    EXPECT_EQ(window_->frame->readout, "Enable for De-Clicking while Attack Time");
    page->onMouseExited(box, left);
    EXPECT_EQ(window_->frame->readout, "");
}

}  // namespace
}  // namespace hushdoor_test
