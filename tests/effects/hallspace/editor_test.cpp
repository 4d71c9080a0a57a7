// The editor on a headless frame: the room display's geometry and cached
// values, its handles under the mouse, the pre-delay views following Sync,
// Send Mode on the Mix views, the note offer of the pre-delay text and the
// shared images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/hallspace/CFXHallspaceControls.h"
#include "effects/hallspace/CFXHallspaceDisplay.h"
#include "effects/hallspace/CFXHallspaceEditor.h"
#include "hallspace_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_AnimKnob.h"

namespace hallspace_test {
namespace {

using namespace Hallspace;
using Velum::CPoint;
using Velum::CRect;

// A frame that keeps the cursor it is given and answers a tempo.
class TestFrame : public editor_test::CursorFrame {
public:
    using CursorFrame::CursorFrame;
    // Answers the public field below, so a test changes the tempo by writing to it.
    float getTempo() const override { return tempo; }
    float tempo = 120.0f;
};

struct EditorWindow : editor_test::EditorWindow<TestFrame> {
    EditorWindow() : editor_test::EditorWindow<TestFrame>(CRect(0, 0, 700, 474)) {}
};

std::vector<std::string> titles(const Velum::COptionMenu* menu) {
    std::vector<std::string> out;
    // Separators are kept as "-" so that a title's place in the result is also its place in the
    // menu. The tests pass that place on as the scripted choice.
    for (auto* item : menu->getItems()) out.push_back(item->isSeparator() ? "-" : item->getTitle());
    return out;
}

class EditorTest : public HallspaceTest {
protected:
    // The base fixture goes first because the pictures are written under its home folder. They
    // have to be in place before an editor opens and loads them.
    void SetUp() override {
        HallspaceTest::SetUp();
        served_.emplace();
        add("DialFilmstrip.png", 40, 40 * 128);
        add("LEDSlider.png", 297, 18);
        add("Slider.png", 12, 35);
        add("HorizDip.png", 16, 44);
        add("OnOff_Button.png", 32, 58);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 120, 120 * 128);
        target_->setSize(700, 474);
    }
    // The window goes before the effect whose editor it shows, and the served pictures go after
    // both. The base fixture, which owns the folder, is last.
    void TearDown() override {
        window_.reset();
        effect_.reset();
        target_->forget();
        served_.reset();
        HallspaceTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    CFXHallspaceEditor* open() {
        // The effect is kept in the fixture because the editor works on its parameters for as long
        // as the window is open.
        effect_ = makeEffect();
        auto* editor = static_cast<CFXHallspaceEditor*>(effect_->createEditor());
        window_.emplace();
        shell_test::openEditorIn(window_->frame, editor, CRect(0, 0, 700, 474));
        return editor;
    }
    Velum::CDrawContext* draw(Velum::CView* view) { return shell_test::drawAlone(target_, view); }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXHallspace> effect_;
    std::optional<EditorWindow> window_;
    // Reference counted, hence a plain pointer: TearDown gives the reference back with forget.
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

// Positions are fixed in numbers, so moving a view in the editor means changing them here as well.
TEST_F(EditorTest, LayoutAndTheDisplaysGeometry) {
    CFXHallspaceEditor* editor = open();
    EXPECT_EQ(editor->getNbViews(), 27);
    EXPECT_EQ(editor->getPreDelayDial()->getViewSize(), CRect(156, 197, 196, 237));
    EXPECT_EQ(editor->getPreDelayText()->getViewSize(), CRect(209, 205, 269, 219));
    EXPECT_EQ(editor->getMixText()->getViewSize(), CRect(320, 357, 380, 371));
    CFXHallspaceDisplay* display = editor->getDisplay();
    EXPECT_EQ(display->getViewSize(), CRect(134, 61, 564, 190));
    EXPECT_EQ(display->getGraphRect(), CRect(139.5, 66.5, 558.5, 166.5));
    // The time axis starts at 139.5 and is 364 wide, so it ends at 503.5, short of the graph's
    // right edge at 558.5.
    EXPECT_EQ(display->getAxisWidth(), 364.0f);
    // The first second takes about 40 % of the width; the inverse returns it.
    EXPECT_NEAR((display->timeToX(1.0) - 139.5) / 364.0, 0.4, 0.01);
    EXPECT_NEAR(display->xToTime(display->timeToX(2.5)), 2.5, 1e-9);
    EXPECT_NEAR(display->getMixCurve(), 0.957, 5e-4);
    struct Case {
        float damping;
        int alpha;
    };
    // The wedge's colour follows the parameter without a drawing in between: full damping takes
    // its alpha from 85 down to 29.
    for (const Case c : {Case{0.0f, 85}, Case{1.0f, 29}}) {
        set(*effect_, kDamping, c.damping);
        EXPECT_EQ(display->getWedgeColor().alpha, c.alpha) << c.damping;
    }
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_STREQ(editor->getClassName(), "CFXHallspaceEditor");
}

TEST_F(EditorTest, ReflectionsAreTheImpulseSamplesAboveTheThreshold) {
    CFXHallspaceDisplay* display = open()->getDisplay();
    // The analysis is made while drawing, so the reflections can be read only after a first draw.
    draw(display);
    ASSERT_FALSE(display->isReanalysisPending());
    for (int c = 0; c < 2; ++c) {
        const int n = display->getReflectionCount(c);
        EXPECT_GT(n, 0) << c;
        EXPECT_LE(n, CFXHallspaceDisplay::kMaxReflections) << c;
        // The threshold comes to 0.00625, and a level exactly on it does not count.
        for (int i = 0; i < n; ++i) EXPECT_GT(display->getReflection(c, i).level, 0.0025f * 2.5f) << c << " " << i;
    }
    // A moved Size asks for the analysis again, done by the next drawing only.
    set(*effect_, kSize, 0.1f);
    EXPECT_TRUE(display->isReanalysisPending());
    draw(display);
    EXPECT_FALSE(display->isReanalysisPending());
}

// A display's first analysis may come from the one another display made with the same
// settings; it shows the same impulse, and so does every analysis after it.
TEST_F(EditorTest, ADisplayTakingTheFirstAnalysisOfAnotherAnalysesAsItWouldHave) {
    effect_ = makeEffect();
    set(*effect_, kSize, 0.37f);
    auto sameImpulse = [](CFXHallspaceDisplay& a, CFXHallspaceDisplay& b) {
        for (int c = 0; c < 2; ++c) {
            if (a.getReflectionCount(c) != b.getReflectionCount(c)) return false;
            // Bytes are compared instead of values, so even a difference in the last bit of one of
            // the 8000 samples fails.
            if (std::memcmp(a.impulseBuffer(c), b.impulseBuffer(c), sizeof(float) * 8000) != 0) return false;
        }
        return true;
    };
    const CRect area(0, 0, 520, 200);
    std::vector<CFXHallspaceDisplay*> displays;
    // The first display has nothing to take over; the second and third are made with the same Size
    // of 0.37 after it has been drawn.
    for (int i = 0; i < 3; ++i) {
        displays.push_back(new CFXHallspaceDisplay(area, effect_.get()));
        draw(displays.back());
        EXPECT_TRUE(sameImpulse(*displays.front(), *displays.back())) << i;
    }
    // All three now go through 0.8 and then 0.1. A display that took over its first analysis
    // without the engine state behind it would drift apart here.
    for (float size : {0.8f, 0.1f}) {
        set(*effect_, kSize, size);
        for (CFXHallspaceDisplay* d : displays) draw(d);
        for (size_t i = 1; i < displays.size(); ++i) EXPECT_TRUE(sameImpulse(*displays.front(), *displays[i])) << i;
    }
    // Two more first drawn at the last Size, one of them asked for its engine before.
    for (int i = 0; i < 2; ++i) displays.push_back(new CFXHallspaceDisplay(area, effect_.get()));
    // Asking for the engine before the first draw must not alter the impulse that display 4 then
    // shows, so it is compared with display 3, which was not asked.
    ASSERT_NE(displays[4]->engine(), nullptr);
    for (size_t i = 3; i < 5; ++i) draw(displays[i]);
    EXPECT_TRUE(sameImpulse(*displays[3], *displays[4]));
    EXPECT_FALSE(sameImpulse(*displays[0], *displays[3]));  // another engine history, another impulse
    // These displays were never put into a frame, so the test gives up their references itself.
    for (CFXHallspaceDisplay* d : displays) d->forget();
}

// For each handle the test moves its row, hovers over it and middle-clicks it. Hovering must
// report the slot, the cursor and a readout, and the click must return the parameter to its
// default.
TEST_F(EditorTest, HandlesHoverSetCursorsAndAMiddleClickResets) {
    CFXHallspaceEditor* editor = open();
    CFXHallspaceDisplay* display = editor->getDisplay();
    draw(display);
    struct Case {
        int32_t slot, row, cursor;
    };
    for (const Case c :
         {Case{CFXHallspaceDisplay::kSlotPreDelay, kPreDelay, 2}, Case{CFXHallspaceDisplay::kSlotDecay, kDecay, 2},
          Case{CFXHallspaceDisplay::kSlotSize, kSize, 3}, Case{CFXHallspaceDisplay::kSlotWetGain, kWetGain, 0}}) {
        set(*effect_, c.row, c.row == kWetGain ? 3.0f : (c.row == kSize ? 0.5f : 300.0f));
        // Drawn again between the new value and the hit rect, so that the rectangle read next
        // belongs to the handle where it now stands.
        draw(display);
        CPoint where = display->getHitRect(c.slot).getCenter();
        display->onMouseMoved(where, 0);
        EXPECT_EQ(display->getHoverIndex(), c.slot);
        // Wet Gain uses cursor 0, the same as no handle at all, so for that row only the hover
        // index and the readout prove the hit.
        EXPECT_EQ(window_->frame->cursor, c.cursor) << c.slot;
        EXPECT_FALSE(window_->frame->readout.empty()) << c.slot;
        display->onMouseDown(where, Velum::kMButton);
        EXPECT_EQ(value(*effect_, c.row), effect_->getParameter(c.row)->getDefault()) << c.slot;
    }
    // Nothing hovered: the arrow, no text, and a middle click changes nothing.
    CPoint empty(140, 70);
    display->onMouseMoved(empty, 0);
    EXPECT_EQ(window_->frame->cursor, 0);
    EXPECT_TRUE(window_->frame->readout.empty());
    set(*effect_, kDecay, 9.0f);
    // Decay was set to 9 beforehand, so a click that still reached its handle would show as a
    // return to the default.
    display->onMouseDown(empty, Velum::kMButton);
    EXPECT_EQ(value(*effect_, kDecay), 9.0f);
}

// Pre-delay has two parameters, one free and one in note steps. Switching Sync makes the dial and
// the text point at the other one, and both views have to change together or they would edit
// different values.
TEST_F(EditorTest, SyncRebindsThePreDelayDialAndText) {
    CFXHallspaceEditor* editor = open();
    Velum::Velum_AnimKnob* dial = editor->getPreDelayDial();
    CFXHallspace_BeatTimeEdit* text = editor->getPreDelayText();
    EXPECT_EQ(dial->getParameter(), effect_->getParameter(kPreDelay));
    EXPECT_FALSE(dial->isSteppedKnob());
    set(*effect_, kPreDelaySync, 1.0f);
    EXPECT_EQ(dial->getParameter(), effect_->getParameter(kPreDelaySynced));
    EXPECT_EQ(text->getParameter(), effect_->getParameter(kPreDelaySynced));
    EXPECT_TRUE(text->isSync());
    EXPECT_TRUE(dial->isSteppedKnob());
    // Nothing has been drawn since the switch, so the text must be refreshed by the rebinding
    // itself.
    EXPECT_STREQ(text->getText(), "1/32T");  // shown at once
    set(*effect_, kPreDelaySync, 0.0f);
    EXPECT_EQ(text->getParameter(), effect_->getParameter(kPreDelay));
    EXPECT_FALSE(text->isSync());
    EXPECT_FALSE(dial->isSteppedKnob());
}

TEST_F(EditorTest, SendModeGreysTheMixTextAndLocksTheBigDial) {
    CFXHallspaceEditor* editor = open();
    CHallspaceTextEdit* text = editor->getMixText();
    // The dial is found by its place among the editor's views, and the cast is checked by class
    // name on the next line. A view added before it would shift the index.
    auto* dial = static_cast<CFXHallspace_BigDial*>(editor->getView(8));
    ASSERT_STREQ(dial->getClassName(), "CFXHallspace_BigDial");
    EXPECT_EQ(dial->getNoticeRect(), CRect(288.5, 287.5, 391.5, 320.5));
    EXPECT_EQ(dial->getLineSpacing(), 16.5f);
    // Only the parameter is touched, so the views must follow the change by themselves. The dial
    // also shows its notice while it is locked, and the text is just disabled.
    effect_->getSendModeProperty()->setValue(1.0f);
    EXPECT_FALSE(text->getEnabled());
    EXPECT_FALSE(dial->getEnabled());
    EXPECT_TRUE(dial->showsNotice());
    effect_->getSendModeProperty()->setValue(0.0f);
    EXPECT_TRUE(text->getEnabled());
    EXPECT_TRUE(dial->getEnabled());
    EXPECT_FALSE(dial->showsNotice());
}

// The menu offers only lengths that fit at the given tempo. At 60 BPM a quarter lasts 1000 ms, so
// 1/8 is 500 ms and offered, while 1/4T at about 667 ms is not; the limit lies between them.
TEST_F(EditorTest, ThePreDelayTextOffersNoteLengthsAtTheTempo) {
    CFXHallspaceEditor* editor = open();
    CFXHallspace_BeatTimeEdit* text = editor->getPreDelayText();
    text->fillHallspaceMenu(60.0f);
    EXPECT_EQ(titles(text->getNoteMenu()),
              (std::vector<std::string>{"1/32", "1/16", "1/8", "-", "1/32T", "1/16T", "1/8T"}));
    // "1/8T" at 120 BPM.
    window_->frame->tempo = 120.0f;
    text->fillHallspaceMenu(120.0f);
    const auto shown = titles(text->getNoteMenu());
    const auto eighthTriplet = std::find(shown.begin(), shown.end(), "1/8T") - shown.begin();
    // A title that was not found would give the list's size as its place, so this stops before a
    // choice outside the menu is scripted.
    ASSERT_LT(size_t(eighthTriplet), shown.size());
    CPoint where(210, 210);
    // The choice must be scripted before the click, because the menu is opened and answered inside
    // onMouseDown.
    qor_platform::scriptMenuChoice(UINT(eighthTriplet));
    EXPECT_EQ(text->onMouseDown(where, Velum::kRButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // At 120 BPM a quarter is 500 ms and an eighth 250 ms; two thirds of that is 166.67 ms.
    EXPECT_NEAR(value(*effect_, kPreDelay), 166.67f, 0.01f);
    // Right with Shift is an ordinary click.
    const size_t tracked = qor_platform::trackedMenus().size();
    text->onMouseDown(where, Velum::kRButton | Velum::kShift);
    // An unchanged count of tracked menus shows that this click opened none.
    EXPECT_EQ(qor_platform::trackedMenus().size(), tracked);
    // Synced, "1/16T" writes its index 5 whatever is offered (at 60 BPM no 1/4).
    set(*effect_, kPreDelaySync, 1.0f);
    window_->frame->tempo = 60.0f;
    text->fillHallspaceMenu(60.0f);
    const auto offered = titles(text->getNoteMenu());
    // The entry is looked up by title because its place depends on which lengths the tempo allows.
    const auto sixteenthTriplet = std::find(offered.begin(), offered.end(), "1/16T") - offered.begin();
    qor_platform::scriptMenuChoice(UINT(sixteenthTriplet));
    text->onMouseDown(where, Velum::kRButton);
    EXPECT_EQ(value(*effect_, kPreDelaySynced), 5.0f);
}

// The helper gets a way to make effects and, for each picture, the global pointer paired with its
// file name. NormalDial and BigDial are served by the fixture too but are not among the pairs.
TEST_F(EditorTest, TwoInstancesShareTheImages) {
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gDialFilmstripImage, "DialFilmstrip.png"},
                                                          {&gLEDSliderImage, "LEDSlider.png"},
                                                          {&gSliderImage, "Slider.png"},
                                                          {&gHorizDipImage, "HorizDip.png"},
                                                          {&gOnOffButtonImage, "OnOff_Button.png"}});
}

}  // namespace
}  // namespace hallspace_test
