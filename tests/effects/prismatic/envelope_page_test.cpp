// The envelope page on a headless frame around real effects: the page's layout,
// tabs, the control strip's drags, buttons, reset gesture, Speed menu and Offset
// bar, the curve links, and the curve editor's grid, menu and module clipboard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/prismatic/CEnvelopeBottomMenu.h"
#include "effects/prismatic/CEnvelopeBottomMenu.inl"
#include "effects/prismatic/CEnvelopeDisplay.h"
#include "effects/prismatic/CEnvelopeDisplayContainer.h"
#include "effects/prismatic/CEnvelopeFFTLinkView.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "prismatic_fixture.h"
#include "tests/insertfx/recording_context.h"
#include "tests/velum/envelope_display_fixture.h"
#include "tests/velum/tracked_menus.h"
#include "velum/CBitmap.h"
#include "widget_fixture.h"
#include "win32/menu.h"

namespace prismatic_test {
namespace {

using Prismatic::CEnvelopeBottomMenu;
using Prismatic::CEnvelopeDisplay;
using Prismatic::CEnvelopeDisplayContainer;
using Prismatic::CEnvelopeFFTLinkView;
using Prismatic::CEnvelopesTopMenu;
using Prismatic::EnvelopeBottomEntry;
using Velum::CPoint;
using Velum::CRect;

// Positions of the envelope menu's entries, separators counted.
enum MenuEntry : int { kMenuCopy = 0, kMenuPaste = 1, kMenuInvert = 3, kMenuReverse = 4, kMenuReset = 6 };

// One envelope point. Its time is the length of the segment that ends there, not a position from
// the start: the shape with times 250, 250, 500 lasts 1000 ms, and reversing it puts the 500
// first.
struct Point {
    double time;
    float value;
    float curve;
};

// Hands the event straight to the view, past any routing by the frame. The coordinates must
// therefore be the ones the view lays itself out in: the strip starts at y 153 of its page and its
// Offset button is hit at y 155 and below, not at 2.
Velum::CMouseEventResult press(Velum::CView* view, double x, double y, int32_t buttons) {
    CPoint p(x, y);
    return view->onMouseDown(p, buttons);
}
Velum::CMouseEventResult move(Velum::CView* view, double x, double y, int32_t buttons) {
    CPoint p(x, y);
    return view->onMouseMoved(p, buttons);
}
// Passes no buttons, since by the time of the release none is held.
Velum::CMouseEventResult release(Velum::CView* view, double x, double y) {
    CPoint p(x, y);
    return view->onMouseUp(p, 0);
}

// Finds a straight note by its length in bars. The index serves both as the Speed parameter's
// value and as the choice in the Speed menu. The exact comparison of doubles suits lengths such as
// 0.5, 1 and 2, which binary holds exactly; -1 means no such note.
int noteIndexOf(double bars) {
    const NoteValueList& list = prismaticNoteValues();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].lengthInBars == bars && list[i].kind == kNoteStraight) return int(i);
    return -1;
}

// Builds one effect's envelope page in the frame and offers short ways to its child views and
// models. The menu script and the envelope clipboard outlive a single test, so the constructor
// resets both before the page is built.
class EnvelopePageTest : public WidgetTest {
protected:
    EnvelopePageTest() {
        qor_platform::resetMenus();
        // Without this, a copy made by an earlier test would leave Paste enabled and break the
        // test that expects it disabled.
        Prismatic::envelopeClipboard().kind = Prismatic::EnvelopeClipboard::kEmpty;
        page = Prismatic::buildEnvelopePage(&fx);
        frame->addView(page);
    }
    // Clears the script and the recorded menus again, so that a choice nobody consumed cannot
    // answer a menu of a later test.
    ~EnvelopePageTest() override { qor_platform::resetMenus(); }

    // Views 0 to 3 of the page are the envelopes and view 4 is the tab bar. These casts are
    // unchecked, so a change in the order of addition must be followed here and in the accessors
    // below.
    Velum::CViewContainer* envelopePage(int e) { return static_cast<Velum::CViewContainer*>(page->getView(e)); }
    CEnvelopesTopMenu* tabs() { return static_cast<CEnvelopesTopMenu*>(page->getView(4)); }
    CEnvelopeDisplay* display(int e) { return page->getDisplay(e); }
    // Within an envelope's page the strip is view 1 and the link buttons are view 2; the curve
    // display is reached through the container instead.
    CEnvelopeBottomMenu* strip(int e) { return static_cast<CEnvelopeBottomMenu*>(envelopePage(e)->getView(1)); }
    CEnvelopeFFTLinkView* links(int e) { return static_cast<CEnvelopeFFTLinkView*>(envelopePage(e)->getView(2)); }
    // Takes the effect as an argument so that the paste test can also look into a second effect.
    DSP::CNPointEnvelope& model(Prismatic::CFXPrismatic1& effect, int e) {
        return effect.getEnvelopeModulator(e)->envelope;
    }
    // Replaces the whole curve. Index -1 appends, so the points keep the order of the vector. The
    // rebuild comes last because the view keeps its own list of points, which holds the start as
    // well and so is one longer than the model's.
    static void setModel(CEnvelopeDisplay* view, float start, const std::vector<Point>& points) {
        DSP::CNPointEnvelope& m = *view->getModel();
        m.setStartValue(start, true);
        m.removeAllPoints();
        for (const Point& p : points) m.insertPoint(-1, EnvelopePoint(p.time, p.value, p.curve));
        view->rebuildFromModel();
    }
    static std::vector<Point> points(DSP::CNPointEnvelope& m) {
        std::vector<Point> out;
        for (int i = 0; i < m.getNumPoints(); ++i)
            out.push_back({m.getPoint(i)->timeMs, m.getPoint(i)->value, m.getPoint(i)->curve});
        return out;
    }
    // Compares without tolerance, for operations that only move or negate values. A failed size
    // check leaves this helper before the loop could index past the shorter list, but the calling
    // test goes on.
    static void expectExactly(DSP::CNPointEnvelope& m, const std::vector<Point>& expected) {
        const std::vector<Point> got = points(m);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, expected[i].time) << i;
            EXPECT_EQ(got[i].value, expected[i].value) << i;
            EXPECT_EQ(got[i].curve, expected[i].curve) << i;
        }
    }
    // A right click on the curve editor's empty space with a scripted menu choice.
    void menu(CEnvelopeDisplay* view, int entry) {
        // The spot lies 20 to the right of the area's left edge and 2 above its bottom. A test
        // whose curve runs close to the bottom there would hit a segment, which the check on part
        // 0 reports before a menu is scripted.
        const CRect& area = view->getCurveArea();
        int32_t part = -1;
        view->hitTestPoint(CPoint(area.left + 20, area.bottom - 2), part);
        ASSERT_EQ(part, 0) << "the click must miss every point and segment";
        if (entry < 0)
            qor_platform::scriptMenuDismiss();
        else
            qor_platform::scriptMenuChoice(UINT(entry));
        // The answer has to be scripted before this press, because the menu opens and closes
        // inside the call. A negative entry dismisses it.
        press(view, area.left + 20, area.bottom - 2, Velum::kRButton);
    }
    CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    std::string id(int32_t row) { return param(row)->getId(); }

    CEnvelopeDisplayContainer* page;
    // The points differ in value and bend, and the last segment is twice as long as the others, so
    // a wrong order or a lost sign shows up in the comparison.
    const float start_ = 0.2f;
    const std::vector<Point> shape_{{250, 0.8f, 2.0f}, {250, 0.2f, -3.0f}, {500, 0.6f, 0.5f}};
};

// Layout.

TEST_F(EnvelopePageTest, PageHoldsFourEnvelopePagesUnderTheTabBar) {
    // The page is 420 by 229 in the frame, and its children count from its own corner: an envelope
    // page from 21 to 229 is 208 high, which is where the strip inside it ends.
    EXPECT_EQ(page->getViewSize(), CRect(140, 66, 560, 295));
    EXPECT_TRUE(page->getTransparency());
    ASSERT_EQ(page->getNbViews(), 5);
    ASSERT_NE(tabs(), nullptr);
    EXPECT_STREQ(tabs()->getClassName(), "CEnvelopesTopMenu") << "the tab bar is added last";
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const CEnvelopesTopMenu::Tab& t = tabs()->getTab(j);
        // Tabs are 101 wide and repeat every 106, which leaves gaps of 5: tab 0 ends at 101.5 and
        // tab 1 starts at 106.5.
        EXPECT_EQ(t.rect, CRect(106 * j + 0.5, 2.5, 106 * j + 101.5, 16.5));
        EXPECT_EQ(t.text, "Envelope " + std::to_string(j + 1));
        EXPECT_EQ(envelopePage(j)->getViewSize(), CRect(0, 21, 420, 229));
        EXPECT_EQ(envelopePage(j)->isVisible(), j == 0);
        EXPECT_EQ(display(j)->getViewSize(), CRect(0, 0, 420, 148));
        EXPECT_EQ(display(j)->getSpeedParameter(), param(Prismatic::envelopeRow(j, Prismatic::kEnvSpeedOffset)));
        EXPECT_EQ(strip(j)->getViewSize(), CRect(0, 153, 420, 208));
        EXPECT_EQ(strip(j)->getEnvelopeIndex(), j);
        ASSERT_EQ(links(j)->getId(), j);
        for (int k = 0; k < 4; ++k) {
            EXPECT_STREQ(links(j)->getButtonText(k), ("FFT " + std::to_string(k + 1)).c_str());
            // Buttons are 45.5 wide with gaps of 2, so the fourth runs from 152.5 to 198. They
            // share the rows below 153 with the strip's own buttons, which sit further right.
            EXPECT_EQ(links(j)->getButtonRect(k), CRect(10 + 47.5 * k, 153, 10 + 47.5 * k + 45.5, 169));
        }
    }
    // Expected layout of one strip entry. Buttons have empty label and value rectangles, and axis
    // 1 marks the entry that is dragged sideways.
    struct Row {
        int32_t entry;
        int32_t offset;
        const char* text;
        CRect control, label, value;
        int32_t axis;
    };
    const Row rows[] = {
        {0, Prismatic::kTargetLPF, "LFP", {9, 185, 22, 198}, {29, 184, 60, 192}, {29, 193, 60, 201}, 0},
        {6,
         Prismatic::kTargetMorphSpeed,
         "M.Spd.",
         {369, 185, 382, 198},
         {389, 184, 420, 192},
         {389, 193, 420, 201},
         0},
        {7, Prismatic::kEnvEnableOffset, "Enable", {365, 155, 417, 168}, {}, {}, 0},
        {8, Prismatic::kEnvSpeedOffset, "Speed", {305, 155, 357, 168}, {}, {}, 0},
        {9, Prismatic::kEnvOffsetOffset, "Offset", {245, 155, 297, 168}, {}, {}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The third envelope is used so that a strip wired to the first envelope's parameters
        // would fail.
        const EnvelopeBottomEntry& e = strip(2)->getEntry(r.entry);
        EXPECT_EQ(e.kind, r.entry);
        EXPECT_STREQ(e.text, r.text);
        EXPECT_EQ(e.parameter, param(Prismatic::envelopeRow(2, r.offset)));
        EXPECT_EQ(e.control, r.control);
        EXPECT_EQ(e.label, r.label);
        EXPECT_EQ(e.value, r.value);
        EXPECT_EQ(e.dragAxis, r.axis);
    }
}

TEST_F(EnvelopePageTest, PageOpensOnTheEffectsSelectedEnvelope) {
    fx.setSelectedEnvelope(2);
    // Built after the selection changes, because the page in the fixture was already built with
    // envelope 0 showing.
    CEnvelopeDisplayContainer* other = Prismatic::buildEnvelopePage(&fx);
    frame->addView(other);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(other->getView(j)->isVisible(), j == 2) << j;
    EXPECT_EQ(static_cast<CEnvelopesTopMenu*>(other->getView(4))->getPressedTab(), 0) << "the tab bar starts at 0";
    // Showing the page again shows only the selected page.
    other->setVisible(false);
    other->setVisible(true);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(other->getView(j)->isVisible(), j == 2) << j;
}

TEST_F(EnvelopePageTest, TabClicksSelectAndClicksBetweenTabsChangeNothing) {
    // x is 262 here, inside tab 2, which spans 212.5 to 313.5.
    EXPECT_EQ(press(tabs(), 106 * 2 + 50, 10, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(fx.getSelectedEnvelope(), 2);
    EXPECT_EQ(tabs()->getPressedTab(), 2);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(envelopePage(j)->isVisible(), j == 2) << j;

    // Between tabs 0 and 1 and below the tabs: the page stays, no tab is drawn pressed.
    for (const CPoint& gap : {CPoint(103.5, 10), CPoint(50, 18.5)}) {
        SCOPED_TRACE(gap.x);
        // The pressed tab and the selected envelope are separate values: a miss sets the first to
        // -1 and leaves the second at 2, so a page stays on show.
        EXPECT_EQ(press(tabs(), gap.x, gap.y, Velum::kLButton), Velum::kMouseEventHandled);
        EXPECT_EQ(fx.getSelectedEnvelope(), 2);
        EXPECT_EQ(tabs()->getPressedTab(), -1);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(envelopePage(j)->isVisible(), j == 2) << j;
    }
    // Moves the pointer off the tabs first, so that a hover highlight cannot be counted as a
    // pressed tab.
    move(tabs(), 500, 500, 0);
    drawing_test::RecordingContext context;
    tabs()->drawTabs(&context);
    int filled = 0;
    for (const drawing_test::Primitive& p : context.drawn)
        if (p.op == "roundRect" && p.style != Velum::kDrawStroked) ++filled;
    EXPECT_EQ(filled, 0);

    // Hover lights one tab; leaving clears it.
    move(tabs(), 106 * 3 + 5, 10, 0);
    EXPECT_EQ(tabs()->getHoverTab(), 3);
    release(tabs(), 0, 0);
    CPoint p(0, 0);
    tabs()->onMouseExited(p, 0);
    EXPECT_EQ(tabs()->getHoverTab(), -1);
}

TEST_F(EnvelopePageTest, TabsStripLinksAndCurveDrawOnPixels) {
    // Each view on a canvas of its parent's size; something lands inside its own rectangle.
    for (Velum::CView* view : {static_cast<Velum::CView*>(tabs()), static_cast<Velum::CView*>(strip(0)),
                               static_cast<Velum::CView*>(links(0)), static_cast<Velum::CView*>(display(0))}) {
        SCOPED_TRACE(view->getClassName());
        // Views draw in their parent's coordinates, so the canvas has the size of the whole page.
        // With 4 bytes a pixel, the test for pixel (10, 153) reads byte (153 * 420 + 10) * 4 + 3 =
        // 257083.
        envelope_test::PixelCanvas canvas(420, 229);
        view->draw(&canvas.context);
        const CRect r = view->getViewSize();
        bool inside = false;
        for (int y = int(r.top); y < int(r.bottom) && !inside; ++y)
            for (int x = int(r.left); x < int(r.right) && !inside; ++x)
                inside = canvas.pixels[(size_t(y) * 420 + size_t(x)) * 4 + 3] != 0;
        EXPECT_TRUE(inside);
    }
}

// Control strip.

TEST_F(EnvelopePageTest, DialsDragUpwardsOverThreeHundredPixels) {
    // A drag and the value it must end on. 300 pixels cover the full range: 150 up adds 0.5 to
    // 0.2, 90 down takes 0.3 from 0.6, and 400 up would pass 1 and is held there. Offset reads
    // only dx, so (-30, -200) from 0.5 gives 0.4.
    struct Case {
        int32_t entry;
        float start;
        double dx, dy;
        float expected;
    };
    const Case cases[] = {
        {0, 0.2f, 0, -150, 0.7f},   {0, 0.2f, 0, -400, 1.0f}, {3, 0.6f, 0, 90, 0.3f},
        {5, 0.1f, 0, 200, 0.0f},    {9, 0.5f, 60, 0, 0.7f},  // Offset: sideways, right raises
        {9, 0.5f, -30, -200, 0.4f},
    };
    CEnvelopeBottomMenu* s = strip(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " by " << c.dx << ", " << c.dy);
        Halyard::ParameterProperty* p = s->getEntry(c.entry).parameter;
        p->setNormalized(c.start);
        // Cleared after the start value is set, so that the log holds nothing but the drag.
        log.clear();
        const CPoint at = centre(s->getEntry(c.entry).control);
        press(s, at.x, at.y, Velum::kLButton);
        EXPECT_EQ(s->getDragged(), &s->getEntry(c.entry));
        // Moving in two steps shows that distance is not counted twice: -75 and then -150 must
        // give 0.7, not 0.2 + 0.25 + 0.5.
        move(s, at.x + c.dx / 2, at.y + c.dy / 2, Velum::kLButton);
        move(s, at.x + c.dx, at.y + c.dy, Velum::kLButton);
        EXPECT_NEAR(p->getNormalizedValue(), c.expected, 1e-6f);
        // Checked before the release, while the read-out still shows the parameter being dragged.
        EXPECT_EQ(frame->readout.substr(0, std::strlen(p->getName())), p->getName());
        release(s, at.x + c.dx, at.y + c.dy);
        EXPECT_EQ(s->getDragged(), nullptr);
        // The number of perform lines is left open. Dragging 0.1 down by 200 already reaches 0 at
        // the halfway move, so the second move may have nothing to report.
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front(), "host begin " + std::string(p->getId()));
        EXPECT_EQ(log[1].rfind("host perform " + std::string(p->getId()), 0), 0u);
        EXPECT_EQ(log.back(), "host end " + std::string(p->getId()));
    }
}

TEST_F(EnvelopePageTest, MiddleClickOrShiftClickResetsAsOneGesture) {
    CEnvelopeBottomMenu* s = strip(0);
    for (int32_t buttons : {int32_t(Velum::kMButton), int32_t(Velum::kLButton | Velum::kShift)}) {
        for (int32_t entry : {2, 9}) {
            SCOPED_TRACE(testing::Message() << "buttons " << buttons << " entry " << entry);
            Halyard::ParameterProperty* p = s->getEntry(entry).parameter;
            // Moves the value away first, so that the reset has something to change.
            p->setNormalized(0.9f);
            log.clear();
            const CPoint at = centre(s->getEntry(entry).control);
            // The result tells the caller that no move or release is needed: begin, perform and
            // end all happen inside the press, and no drag is left open.
            EXPECT_EQ(press(s, at.x, at.y, buttons), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
            EXPECT_FLOAT_EQ(p->getNormalizedValue(), p->getNormalizedDefault());
            const std::string pid = p->getId();
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[0], "host begin " + pid);
            EXPECT_EQ(log[1], "host perform " + pid + " " + std::to_string(p->getNormalizedDefault()));
            EXPECT_EQ(log[2], "host end " + pid);
            EXPECT_EQ(s->getHovered(), &s->getEntry(entry));
            EXPECT_EQ(s->getDragged(), nullptr);
        }
    }
    log.clear();
    EXPECT_EQ(press(s, 200, 200, Velum::kMButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(log.empty()) << "outside every control";
}

TEST_F(EnvelopePageTest, EnableTogglesAndSpeedMenuListsTheNotesInColumnsOfEleven) {
    CEnvelopeBottomMenu* s = strip(3);
    Halyard::ParameterProperty* enable = param(Prismatic::kEnv4Enable);
    const bool was = enable->getBoolValue();
    const CPoint on = centre(s->getEntry(EnvelopeBottomEntry::kEnableKind).control);
    EXPECT_EQ(press(s, on.x, on.y, Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_NE(enable->getBoolValue(), was);
    // The second click restores the first state, so the test does not depend on whether the
    // envelope starts enabled.
    press(s, on.x, on.y, Velum::kLButton);
    EXPECT_EQ(enable->getBoolValue(), was);

    const int oneBar = noteIndexOf(1.0);
    ASSERT_GE(oneBar, 0);
    log.clear();
    // Menu items follow the note list one to one, so the note's index is also the item to choose.
    // It must be scripted before the press that opens the menu.
    qor_platform::scriptMenuChoice(UINT(oneBar));
    const CPoint speed = centre(s->getEntry(EnvelopeBottomEntry::kSpeedKind).control);
    EXPECT_EQ(press(s, speed.x, speed.y, Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(s->isSpeedMenuOpen());
    EXPECT_EQ(param(Prismatic::kEnv4Speed)->getIntValue(), oneBar);
    // One bar gives a grid of four beats, so the choice has reached the curve display too.
    EXPECT_FLOAT_EQ(display(3)->getGridBeats(), 4.0f);
    std::erase(log, "frame focus");  // the menu still holds the focus during the gesture
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "host begin " + id(Prismatic::kEnv4Speed));
    EXPECT_EQ(log[2], "host end " + id(Prismatic::kEnv4Speed));
    const auto menus = qor_platform::trackedMenus();
    ASSERT_FALSE(menus.empty());
    const auto& items = menus.back().items;
    const NoteValueList& notes = prismaticNoteValues();
    ASSERT_EQ(items.size(), notes.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(items[i].text.begin(), items[i].text.end()), notes[i].text);
        // MF_MENUBARBREAK starts a new column, so items 0 to 10, 11 to 21 and 22 onwards form the
        // three columns.
        EXPECT_EQ((items[i].flags & MF_MENUBARBREAK) != 0, i == 11 || i == 22);
    }
    // Dismissed: nothing changes.
    log.clear();
    qor_platform::scriptMenuDismiss();
    press(s, speed.x, speed.y, Velum::kLButton);
    EXPECT_EQ(param(Prismatic::kEnv4Speed)->getIntValue(), oneBar);
    // Nothing is filtered out this time: a dismissed menu must not open a gesture, and no focus
    // line may appear either.
    EXPECT_TRUE(log.empty());
}

TEST_F(EnvelopePageTest, OffsetBarGrowsGreenToTheRightAndRedToTheLeft) {
    // The bar is the button's 52 width times the value, measured from one side and inset by 2. For
    // 0.5 that is 26, so it runs from 247 to 245 + 26 - 2 = 269; for -0.5 it runs from 297 - 26 +
    // 2 = 273 to 295.
    struct Case {
        float value;
        int bars;
        CRect bar;
        Velum::CColor fill;
    };
    // The Offset button of the strip is (245, 155, 297, 168), 52 wide.
    const Case cases[] = {
        {0.5f, 1, {247, 157, 269, 166}, {0, 155, 0, 40}},
        {-0.5f, 1, {273, 157, 295, 166}, {155, 0, 0, 40}},
        {0.01f, 1, {247, 157, 248, 166}, {0, 155, 0, 40}},  // right - 2 held at left + 1
        {0.0f, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // This takes the signed value, unlike the drag test, which works with normalized ones.
        param(Prismatic::kEnv1Offset)->setValue(c.value);
        drawing_test::RecordingContext context;
        strip(0)->drawEntries(&context);
        std::vector<drawing_test::Primitive> bars;
        for (const drawing_test::Primitive& p : context.drawn)
            if (p.op == "roundRect" && p.style == Velum::kDrawFilled && p.a == 2.0f) bars.push_back(p);
        ASSERT_EQ(int(bars.size()), c.bars);
        if (c.bars) {
            EXPECT_EQ(bars[0].rect, c.bar);
            EXPECT_EQ(bars[0].fill, c.fill);
        }
        // The label's rectangle is as wide as the button and shifted 48 to the left, 245 to 197,
        // which keeps the text off the bar.
        bool label = false;
        for (const drawing_test::Primitive& p : context.drawn)
            if (p.op == "string" && p.text == "Offset") label = p.rect == CRect(197, 155, 249, 168);
        EXPECT_TRUE(label) << "\"Offset\" sits left of the button";
    }
}

TEST_F(EnvelopePageTest, SecondLinkButtonStopsEnvelopeThreeMovingCurveTwo) {
    Prismatic::EnvelopeModulator& m = *fx.getEnvelopeModulator(2);
    DSP::EnvelopePointList points;
    // Start and only point are both 1, so the envelope gives 1 wherever it is playing and the
    // curve sum equals the HPF amount, 0.25.
    points.setStartValue(1.0f);
    points.append(EnvelopePoint(1000.0, 1.0f, 0.0f));
    m.envelope.swapPoints(points);
    param(Prismatic::kEnv3Enable)->setValue(1.0f);
    param(Prismatic::kEnv3HPF)->setValue(0.25f);
    // The first argument advances by the block length, 128. The later calls carry on at 40 and 41
    // blocks, so the position never jumps.
    for (int i = 0; i < 40; ++i) fx.runModulators(i * 128.0, false, 128);
    ASSERT_FLOAT_EQ(fx.getCurveSums(1)[Prismatic::kTargetHPF], 0.25f);

    const CPoint second = centre(links(2)->getButtonRect(1));
    EXPECT_EQ(press(links(2), second.x, second.y, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_FALSE(bool(m.links[1]));
    fx.runModulators(40 * 128.0, false, 128);
    // Compared exactly: one block after unlinking, the sum is zero and not merely fading.
    EXPECT_EQ(fx.getCurveSums(1)[Prismatic::kTargetHPF], 0.0f);
    EXPECT_FLOAT_EQ(fx.getCurveSums(0)[Prismatic::kTargetHPF], 0.25f) << "the other curves stay linked";
    press(links(2), second.x, second.y, Velum::kLButton);
    fx.runModulators(41 * 128.0, false, 128);
    EXPECT_FLOAT_EQ(fx.getCurveSums(1)[Prismatic::kTargetHPF], 0.25f);
}

// Curve editor.

TEST_F(EnvelopePageTest, PasteIsDisabledUntilSomethingIsCopied) {
    CEnvelopeDisplay* view = display(0);
    menu(view, -1);
    // The separators take positions of their own, which is why Invert is entry 3 and Reset entry
    // 6.
    EXPECT_EQ(velum_test::lastMenuTitles(),
              (std::vector<std::string>{"Copy", "Paste (disabled)", "-", "Invert", "Reverse", "-", "Reset"}));
    menu(view, kMenuCopy);
    // The menu has to be opened again, since the recorded titles are those of the last one shown.
    menu(view, -1);
    EXPECT_EQ(velum_test::lastMenuTitles()[1], "Paste");
}

TEST_F(EnvelopePageTest, CopyOnOneEffectPastesExactlyOnAnotherEffectsThirdEnvelope) {
    setModel(display(0), start_, shape_);
    menu(display(0), kMenuCopy);
    EXPECT_EQ(Prismatic::envelopeClipboard().kind, Prismatic::EnvelopeClipboard::kEnvelope);

    Prismatic::CFXPrismatic1 other;
    CEnvelopeDisplayContainer* otherPage = Prismatic::buildEnvelopePage(&other);
    // Both pages lie in the same frame at the same place. That does no harm, because the clicks go
    // directly to a chosen view.
    frame->addView(otherPage);
    CEnvelopeDisplay* target = otherPage->getDisplay(2);
    menu(target, kMenuPaste);
    DSP::CNPointEnvelope& pasted = model(other, 2);
    EXPECT_EQ(pasted.getStartValue(), start_);
    expectExactly(pasted, shape_);
    EXPECT_EQ(target->getPoints().size(), shape_.size() + 1) << "the view rebuilt";
    frame->removeView(otherPage, true);  // the page goes before its effect
}

TEST_F(EnvelopePageTest, ReverseAndInvertTwiceRestoreAndResetFallsInOneSegment) {
    CEnvelopeDisplay* view = display(1);
    DSP::CNPointEnvelope& m = model(fx, 1);
    setModel(view, start_, shape_);
    menu(view, kMenuReverse);
    // Reversing starts from the old last value, 0.6. The old third segment then comes first: 500
    // ms long, ending at the old second value 0.2, with its bend of 0.5 negated. The last segment
    // ends at the old start value.
    EXPECT_EQ(m.getStartValue(), 0.6f);
    const std::vector<Point> reversed = points(m);
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0].time, 500.0);
    EXPECT_EQ(reversed[0].value, 0.2f);
    EXPECT_EQ(reversed[0].curve, -0.5f);
    EXPECT_EQ(reversed[2].value, start_);
    menu(view, kMenuReverse);
    EXPECT_EQ(m.getStartValue(), start_);
    expectExactly(m, shape_);

    menu(view, kMenuInvert);
    // Inverting computes 1 - value, which rounds in float, so two inversions come back only within
    // a tolerance, while two reversals match exactly.
    EXPECT_NEAR(m.getStartValue(), 0.8f, 1e-6f);
    EXPECT_NEAR(m.getPoint(0)->value, 0.2f, 1e-6f);
    menu(view, kMenuInvert);
    EXPECT_NEAR(m.getStartValue(), start_, 1e-6f);
    for (size_t i = 0; i < shape_.size(); ++i) EXPECT_NEAR(m.getPoint(int(i))->value, shape_[i].value, 1e-6f) << i;

    menu(view, kMenuReset);
    EXPECT_EQ(m.getStartValue(), 1.0f);
    ASSERT_EQ(m.getNumPoints(), 1);
    EXPECT_EQ(m.getPoint(0)->timeMs, 1000.0);
    EXPECT_EQ(m.getPoint(0)->value, 0.0f);
    EXPECT_EQ(m.getPoint(0)->curve, 0.0f);
    EXPECT_EQ(view->getPoints().size(), 2u);
}

// With no points there is no last value to become the new start, so the start value must survive
// as it is.
TEST_F(EnvelopePageTest, ReverseWithoutPointsChangesNothing) {
    CEnvelopeDisplay* view = display(3);
    setModel(view, 0.35f, {});
    menu(view, kMenuReverse);
    EXPECT_EQ(model(fx, 3).getStartValue(), 0.35f);
    EXPECT_EQ(model(fx, 3).getNumPoints(), 0);
}

TEST_F(EnvelopePageTest, GridLabelsFollowTheEnvelopeSpeed) {
    // A speed in bars, its grid length at four beats a bar, and the first four line labels. The
    // lines fall every half beat at 1 bar, every beat at 2 and every quarter beat at 0.5. Whole
    // beats are numbered and the lines between them carry a note fraction.
    struct Case {
        double bars;
        float gridBeats;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {1.0, 4.0f, {"1/8", "1", "1/8", "2"}},
        {2.0, 8.0f, {"1", "2", "3", "4"}},
        {0.5, 2.0f, {"1/16", "1/8", "3/16", "1"}},
    };
    CEnvelopeDisplay* view = display(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        // The parameter holds an index into the note list, not a length. Set on this thread, the
        // change reaches the grid before the next line reads it.
        param(Prismatic::kEnv1Speed)->setValue(float(noteIndexOf(c.bars)));
        EXPECT_FLOAT_EQ(view->getGridBeats(), c.gridBeats);
        Velum::EnvelopeGridLine lines[64];
        ASSERT_GE(view->timeGridLines(view->getCurveArea(), lines, 64), 4);
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(lines[i].label, c.labels[size_t(i)].c_str()) << "line " << i + 1;
    }
    EXPECT_FLOAT_EQ(view->getVisibleTime(), 1000.0f * fx.getTempo() / 128.0f) << "the zoom stays fixed";
    // Asking for another zoom has no effect on this view; the visible time still follows from the
    // tempo, 1000 ms at 128.
    view->setVisibleTime(50.0f);
    EXPECT_FLOAT_EQ(view->getVisibleTime(), 1000.0f * fx.getTempo() / 128.0f);

    // From another thread the change waits for the GUI thread's next draw.
    const int twoBars = noteIndexOf(2.0);
    std::thread host([&] { param(Prismatic::kEnv1Speed)->setValue(float(twoBars)); });
    // Joining first makes the next check sound: the new speed has certainly been set, yet the grid
    // keeps the 2 beats of the last case until the frame draws.
    host.join();
    EXPECT_FLOAT_EQ(view->getGridBeats(), 2.0f);
    Velum::CBitmap* target = new Velum::CBitmap();
    target->setSize(700, 466);
    frame->draw(target->getDrawContext());
    target->forget();
    EXPECT_FLOAT_EQ(view->getGridBeats(), 8.0f);
}

TEST_F(EnvelopePageTest, RightClicksOnPointsOfShortEnvelopesAndLeftClicksOnEmptySpaceDoNothing) {
    CEnvelopeDisplay* view = display(0);
    const CRect& area = view->getCurveArea();
    setModel(view, 1.0f, {{1000, 0.0f, 0.0f}});
    ASSERT_EQ(view->getPoints().size(), 2u);
    // The view stores its points relative to the curve area, so the area's corner is added to get
    // a place to click.
    const CPoint end(area.left + view->getPoints()[1].x, area.top + view->getPoints()[1].y);
    EXPECT_EQ(press(view, end.x, end.y, Velum::kRButton), Velum::kMouseEventHandled);
    // Holds only as long as this test opens no menu itself, because the list has been filling
    // since the fixture's reset.
    EXPECT_TRUE(qor_platform::trackedMenus().empty()) << "no point menu";
    EXPECT_EQ(model(fx, 0).getNumPoints(), 1);
    // The start point keeps its menu away too.
    setModel(view, 1.0f, {{500, 0.5f, 0.0f}, {500, 0.0f, 0.0f}});
    const CPoint start(area.left + view->getPoints()[0].x, area.top + view->getPoints()[0].y);
    EXPECT_EQ(press(view, start.x, start.y, Velum::kRButton), Velum::kMouseEventHandled);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
    // A left click on empty space adds nothing.
    press(view, area.left + 20, area.bottom - 2, Velum::kLButton);
    release(view, area.left + 20, area.bottom - 2);
    EXPECT_EQ(model(fx, 0).getNumPoints(), 2);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
}

TEST_F(EnvelopePageTest, ChunkLoadMessageRebuildsAndPlayPositionsFollowTheModelWhileShown) {
    CEnvelopeDisplay* view = display(0);
    setModel(view, start_, shape_);
    model(fx, 0).insertPoint(-1, EnvelopePoint(100, 0.5f, 0.0f));
    EXPECT_EQ(view->notify(nullptr, Prismatic::kNotifyEnvelopeChanged), 0);
    // The model was changed behind the view's back, so only the message can bring the count to 5:
    // the start, the three points of the shape and the new one.
    EXPECT_EQ(view->getPoints().size(), shape_.size() + 2);
    EXPECT_EQ(view->notify(nullptr, "NotifyEnvelopeChanged"), 0) << "compared by identity";

    // The rate comes before the position because positions are in samples: 44100 * 0.3 is 13230
    // samples, or 0.3 s. The expected segment and fraction are then read back from the model
    // rather than written out here.
    model(fx, 0).setSampleRate(44100.0f);
    model(fx, 0).setPosition(44100.0 * 0.3);
    int index = -1;
    float fraction = -1.0f;
    model(fx, 0).getPosition(&index, &fraction);
    page->updatePlayPositions();
    EXPECT_EQ(view->getPlaySegment(), index);
    EXPECT_FLOAT_EQ(view->getPlayFraction(), fraction);
    // Hidden pages keep their positions.
    const int32_t hidden = display(1)->getPlaySegment();
    model(fx, 1).setPosition(44100.0 * 0.3);
    page->updatePlayPositions();
    EXPECT_EQ(display(1)->getPlaySegment(), hidden);
}

}  // namespace
}  // namespace prismatic_test
