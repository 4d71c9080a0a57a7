// Text edits: stored text, value drags, default clicks and the in-place edit through
// the frame window and the "EDIT" stand-in.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "halyard/ParameterText.h"
#include "velum/CDrawContext.h"
#include "velum/CTextEdit.h"
#include "velum/canvas/AggCanvas.h"
#include "velum/Velum_TextEditWin32.h"

namespace {

using control_test::ControlFrame;
using control_test::Log;
using Velum::CPoint;
using Velum::CRect;
using Velum::CTextEdit;
using Velum::Velum_TextEdit;

// Logs the typed texts it is given, then parses them as usual.
class TypedParameter : public Velum::ParameterProperty {
public:
    // Keeps a reference, so the log has to outlive the parameter. The in-place fixture ensures
    // this by declaring the frame that holds the log first.
    explicit TypedParameter(Log& log) : log_(log) {}
    void setFromText(const char* text) override {
        // Logged before the base class parses, so this entry comes ahead of the writes that
        // parsing causes.
        log_.push_back(std::string("fromText ") + text);
        ParameterProperty::setFromText(text);
    }

private:
    Log& log_;
};

// Builds the edit through its creation record. The result belongs to the caller, who either calls
// forget or adds it to a frame and lets removeView with true release it.
Velum_TextEdit* makeEdit(Velum::ParameterProperty* p, bool drag = true) {
    Velum_TextEdit::CInfo info;
    info.size = CRect(10, 10, 60, 30);
    info.parameter = p;
    info.mouseEnabled = true;
    info.dragAllowed = drag;
    return static_cast<Velum_TextEdit*>(info.createObject());
}

TEST(TextEditText, StoredTextAndMaxLength) {
    CTextEdit edit(CRect(0, 0, 40, 16), nullptr, 0);
    edit.setText(std::string(300, 'q').c_str());
    EXPECT_EQ(std::string(edit.getText()), std::string(255, 'q'));
    edit.setText(nullptr);
    EXPECT_STREQ(edit.getText(), "");
    // The converter runs inside setText and writes into a 256-byte buffer, which matches the 255
    // characters kept above plus the terminator.
    edit.setEditConvert([](const char* in, char* out) { std::snprintf(out, 256, "<%s>", in); });
    edit.setText("a");
    EXPECT_STREQ(edit.getText(), "<a>");

    // The setter caps at 254, one less than the 255 characters setText keeps: both 300 and 255 are
    // stored as 254.
    const std::pair<int32_t, int32_t> lengths[] = {{300, 254}, {255, 254}, {254, 254}, {100, 100}};
    for (const auto& [given, stored] : lengths) {
        edit.setMaxLength(given);
        EXPECT_EQ(edit.getMaxLength(), stored) << given;
    }
    auto* copy = static_cast<CTextEdit*>(edit.newCopy());
    // The copy does not take over the 100 set last on its source. It starts at 255, a value the
    // setter itself would lower to 254.
    EXPECT_EQ(copy->getMaxLength(), 255);
    EXPECT_STREQ(copy->getText(), "<<a>>") << "the copy's text passes the edit convert";
    copy->forget();

    // The creation record goes through the same cap as the setter, so 400 becomes 254.
    for (const auto& [given, stored] : {std::pair{254, 254}, std::pair{400, 254}, std::pair{120, 120}}) {
        Velum_TextEdit::CInfo info;
        info.maxLength = given;
        Velum_TextEdit* e = static_cast<Velum_TextEdit*>(info.createObject());
        EXPECT_EQ(info.createdObject, e);
        EXPECT_EQ(e->getMaxLength(), stored) << given;
        EXPECT_FALSE(e->getMouseEnabled()) << "the record's mouse flag is off by default";
        CRect area;
        // With the mouse switched off the area comes back with edges at -1 instead of the view's
        // own rectangle.
        e->getMouseableArea(area);
        EXPECT_EQ(area.left, -1);
        EXPECT_EQ(area.bottom, -1);
        e->forget();
    }
}

TEST(TextEditText, ValueTextBoundedAndTextParameter) {
    Velum::ParameterProperty p;
    p.setName("Gain");
    p.setDisplayType(1);
    p.setValue(0.25f);
    Velum_TextEdit* edit = makeEdit(&p);
    char expected[256];
    // The expected text comes from the same formatter the edit relies on, so this checks the flags
    // the edit passes and not the number format itself.
    Halyard::formatParameterText(&p, expected, true, true, true, 256);
    EXPECT_STREQ(edit->getText(), expected);
    EXPECT_FLOAT_EQ(edit->getValue(), 0.25f);
    edit->forget();

    char text[400] = {};
    // Fills 399 of the 400 zeroed bytes, so the last one still terminates the string.
    std::memset(text, 'w', 399);
    Velum::ParameterProperty words;
    words.setDisplayType(11);
    // For display type 11 the text is read from this pointer. The buffer is declared first and
    // outlives the edit; the record's maximum of 20 then cuts the 399 characters.
    words.userData = text;
    Velum_TextEdit::CInfo info;
    info.parameter = &words;
    info.maxLength = 20;
    auto* wordEdit = static_cast<Velum_TextEdit*>(info.createObject());
    EXPECT_EQ(std::string(wordEdit->getText()), std::string(20, 'w'));
    wordEdit->forget();
}

TEST(TextEditText, UnitLeavesTheValueTextOnASecondLine) {
    Velum::ParameterProperty p;
    p.setDisplayType(1);
    p.setValue(0.4f);
    char withUnit[256], withoutUnit[256];
    Halyard::formatParameterText(&p, withUnit, true, true, true, 256);
    Halyard::formatParameterText(&p, withoutUnit, true, false, true, 256);
    // If both forms were equal, the cases below could not tell whether the unit had been left out.
    ASSERT_STRNE(withUnit, withoutUnit);
    struct Case {
        bool showUnit, twoLine;
        const char* expected;
    };
    // The unit appears in the value text only when it is shown and the edit has a single line;
    // with two lines the first holds the bare value.
    for (const Case& c :
         {Case{true, false, withUnit}, Case{true, true, withoutUnit}, Case{false, false, withoutUnit}}) {
        Velum_TextEdit::CInfo info;
        info.parameter = &p;
        info.showUnit = c.showUnit;
        info.twoLine = c.twoLine;
        auto* edit = static_cast<Velum_TextEdit*>(info.createObject());
        EXPECT_STREQ(edit->getText(), c.expected) << c.showUnit << c.twoLine;
        edit->forget();
    }
}

TEST(TextEditText, PlainEditOpensOnlyOnItsClicks) {
    ControlFrame f;
    struct Case {
        int32_t style;
        Velum::CMouseButtons buttons;
        bool focusedBefore;
        Velum::CMouseEventResult answer;
    };
    // A plain edit opens on a single left click, but not on a right click and not while it already
    // has the focus. The double-click style refuses a single click and opens only when the
    // double-click flag is set.
    const Case cases[] = {
        {0, Velum::kLButton, false, Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents},
        {0, Velum::kRButton, false, Velum::kMouseEventNotHandled},
        {0, Velum::kLButton, true, Velum::kMouseEventNotHandled},
        {Velum::kTextEditDoubleClickStyle, Velum::kLButton, false, Velum::kMouseEventNotHandled},
        {Velum::kTextEditDoubleClickStyle, Velum::kLButton | Velum::kDoubleClick, false,
         Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents},
    };
    for (const Case& c : cases) {
        auto* edit = new CTextEdit(CRect(0, 0, 40, 16), nullptr, c.style);
        f.frame->addView(edit);
        // Set for each case, because an edit that already has the focus lets the click pass.
        f.frame->setFocusView(c.focusedBefore ? edit : nullptr);
        CPoint where(5, 5);
        EXPECT_EQ(edit->onMouseDown(where, c.buttons), c.answer) << c.style << " " << c.buttons;
        const bool opened = c.answer == Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        if (opened) {
            EXPECT_EQ(f.frame->getFocusView(), edit);
        }
        // The focus is taken away while the edit still exists, which also ends an edit the click
        // has opened; only then is the view released.
        f.frame->setFocusView(nullptr);
        f.frame->removeView(edit, true);
    }
}

// Shares one frame and one log among the drag tests. The add method clears the log after the view
// is in place, so a test sees only what its own mouse events cause.
class TextEditDrag : public ::testing::Test {
protected:
    Velum_TextEdit* add(Velum::ParameterProperty& p) {
        Velum_TextEdit* edit = makeEdit(&p);
        f.frame->addView(edit);
        f.log.clear();
        return edit;
    }
    ControlFrame f;
};

TEST_F(TextEditDrag, HundredPixelsUpByButtons) {
    struct Case {
        Velum::CMouseButtons buttons;
        float moved;
    };
    // A plain left drag moves the normalized value by 0.005 a pixel, so 100 pixels give 0.5. Shift
    // or the right button is ten times finer and gives 0.05.
    const Case cases[] = {{Velum::kLButton, 0.5f}, {Velum::kLButton | Velum::kShift, 0.05f}, {Velum::kRButton, 0.05f}};
    for (const Case& c : cases) {
        auto& p = f.param("drag");
        p.setNormalized(0.2f);
        Velum_TextEdit* edit = add(p);
        // Window y grows downwards, so going from 50 to -50 is 100 pixels up and raises the value.
        // The end point lies outside the view, and the drag still follows it.
        CPoint down(20, 50), up(20, -50);
        EXPECT_EQ(edit->onMouseDown(down, c.buttons), Velum::kMouseEventHandled);
        EXPECT_TRUE(edit->isDragging());
        EXPECT_EQ(edit->onMouseMoved(up, c.buttons), Velum::kMouseEventHandled);
        EXPECT_NEAR(p.getNormalizedValue(), 0.2f + c.moved, 1e-6) << c.buttons;
        edit->onMouseUp(up, c.buttons);
        EXPECT_FALSE(edit->isDragging());
        // The number of writes in the middle is left open; only the focus, the begin and the
        // closing end have fixed places.
        ASSERT_GE(f.log.size(), 3u);
        EXPECT_EQ(f.log.front(), "frame focus");
        EXPECT_EQ(f.log[1], "host begin drag");
        EXPECT_EQ(f.log.back(), "host end drag");
        f.frame->removeView(edit, true);
    }
}

TEST_F(TextEditDrag, ShiftMidDragContinuesWithoutAJump) {
    auto& p = f.param("drag");
    p.setNormalized(0.2f);
    Velum_TextEdit* edit = add(p);
    CPoint where(20, 100);
    edit->onMouseDown(where, Velum::kLButton);
    where.y = 60;  // 40 px at the coarse scale
    edit->onMouseMoved(where, Velum::kLButton);
    EXPECT_NEAR(p.getNormalizedValue(), 0.4f, 1e-6);
    where.y = 40;  // shift pressed: the value is where the coarse scale would put it
    edit->onMouseMoved(where, Velum::kLButton | Velum::kShift);
    // 60 pixels from the start at 0.005 give 0.2 + 0.3 = 0.5. This move also becomes the new
    // starting point; measuring the whole way at the fine scale would drop the value to 0.23.
    EXPECT_NEAR(p.getNormalizedValue(), 0.5f, 1e-6);
    where.y = 20;  // then 20 px more at the fine scale
    edit->onMouseMoved(where, Velum::kLButton | Velum::kShift);
    // From the new start at 0.5, 20 pixels at 0.0005 add 0.01.
    EXPECT_NEAR(p.getNormalizedValue(), 0.51f, 1e-6);
    edit->onMouseUp(where, Velum::kLButton);
}

TEST_F(TextEditDrag, IntegerParametersGetWholeSteps) {
    // The plain number is the parameter's own value and the control number its place in the range.
    // For 1..5, half way is step 2 of 4, so plain is 1 + 2 = 3 and control is 2 / 4 = 0.5.
    struct Case {
        float minimum, maximum;
        int pixels;
        float plain, control;
    };
    const Case cases[] = {
        {1, 5, 100, 3, 0.5f},     // n = 4, k = 2
        {-12, 12, 104, 0, 0.5f},  // 0.52: n = 24, k = 12
        {0, 0, 100, 0, 0.0f},     // an empty range drags without dividing by zero
    };
    for (const Case& c : cases) {
        auto& p = f.param("steps", 0.0f, 13);
        p.setMin(c.minimum);
        p.setMax(c.maximum);
        // Starting at the minimum makes the dragged distance alone decide the result: 104 pixels
        // are 0.52, and 0.52 * 24 = 12.48 lands on step 12.
        p.setValue(c.minimum);
        Velum_TextEdit* edit = add(p);
        CPoint where(20, 200);
        edit->onMouseDown(where, Velum::kLButton);
        where.y -= c.pixels;
        edit->onMouseMoved(where, Velum::kLButton);
        EXPECT_FLOAT_EQ(p.getValue(), c.plain) << c.minimum << ".." << c.maximum;
        // A range of 0..0 has no meaningful place within it, so there only the parameter's own
        // value is compared.
        if (c.maximum > c.minimum) {
            EXPECT_FLOAT_EQ(edit->getValue(), c.control);
        }
        edit->onMouseUp(where, Velum::kLButton);
        f.frame->removeView(edit, true);
    }
}

TEST_F(TextEditDrag, DefaultClickReportsBeginPerformEnd) {
    // A middle click and a control-click with the left button are the two gestures that restore
    // the default.
    for (Velum::CMouseButtons buttons :
         {Velum::CMouseButtons(Velum::kMButton), Velum::CMouseButtons(Velum::kControl | Velum::kLButton)}) {
        auto& p = f.param("def", 0.75f);
        // Moves the value away from its default of 0.75, so that the reset can be seen.
        p.setNormalized(0.1f);
        Velum_TextEdit* edit = add(p);
        CPoint where(20, 20);
        EXPECT_EQ(edit->onMouseDown(where, buttons), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_FLOAT_EQ(p.getNormalizedValue(), 0.75f);
        EXPECT_FALSE(edit->isDragging());
        // The order matters to a host: the write and its report have to lie between begin and end
        // to count as one gesture.
        const Log expected = {"frame focus", "host begin def", "write def 0.750000", "host perform def 0.750000",
                              "host end def"};
        EXPECT_EQ(f.log, expected) << buttons;
        f.frame->removeView(edit, true);
    }
    auto& q = f.param("still");
    Velum_TextEdit* fixed = makeEdit(&q, false);
    f.frame->addView(fixed);
    CPoint where(20, 20);
    EXPECT_EQ(fixed->onMouseDown(where, Velum::kMButton), Velum::kMouseEventNotHandled) << "drag disabled";
}

// Uses its own parameter instead of one from the frame fixture so that typed texts are logged too.
// Parameter writes, the edit's listener and the host reports all end up in the same log.
class TextEditInPlace : public ::testing::Test {
protected:
    void SetUp() override {
        p.setId("typed");
        p.setName("typed");
        p.setDisplayType(1);
        p.setValue(0.5f);
        p.addListener(&f.writes, false);
        edit = makeEdit(&p);
        edit->setListener(&f.listener);
        f.frame->addView(edit);
    }
    // The views go before the parameter they listen to.
    void TearDown() override { f.frame->removeAll(true); }

    // Opens the field with a double click and answers its window, or null when there is none. The
    // log is cleared last, so the tests see only what happens after opening.
    HWND open() {
        CPoint where(20, 20);
        EXPECT_EQ(edit->onMouseDown(where, Velum::kLButton | Velum::kDoubleClick),
                  Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_TRUE(edit->isEditing());
        EXPECT_EQ(f.frame->getFocusView(), edit);
        auto* field = static_cast<Velum::Velum_TextEditWin32*>(edit->getOpenEditor());
        f.log.clear();
        return field ? field->getWindow() : nullptr;
    }

    ControlFrame f;
    TypedParameter p{f.log};
    Velum_TextEdit* edit = nullptr;
};

TEST_F(TextEditInPlace, ReturnAppliesTheTypedText) {
    HWND field = open();
    ASSERT_TRUE(field);
    EXPECT_EQ(GetParent(field), f.frame->getPlatformFrame()->getWindowHandle());
    // The typed text replaces the selected old text, so the parameter receives exactly "0.3".
    qor_platform::typeText(field, u"0.3");
    SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(IsWindow(field)) << "the field closes on Return";
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
    ASSERT_GE(f.log.size(), 4u);
    EXPECT_EQ(f.log[0], "host begin typed");
    EXPECT_EQ(f.log[1], "fromText 0.3");
    EXPECT_EQ(f.log.back(), "host end typed");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    const auto isValueChanged = [](const std::string& s) { return s.rfind("valueChanged", 0) == 0; };
    // The new value also travels back from the parameter to the edit; that must not produce a
    // second notification.
    EXPECT_EQ(std::count_if(f.log.begin(), f.log.end(), isValueChanged), 1);
    // The parameter parses the text; a twin given the same text agrees.
    Velum::ParameterProperty twin;
    twin.setDisplayType(1);
    twin.setFromText("0.3");
    EXPECT_FLOAT_EQ(p.getValue(), twin.getValue());
    // Shows that the text really changed the value, which the comparison with the twin alone would
    // not.
    EXPECT_NE(p.getValue(), 0.5f);
}

TEST_F(TextEditInPlace, LeavingDiscardsTheTextButReportsTheGesture) {
    HWND field = open();
    ASSERT_TRUE(field);
    qor_platform::typeText(field, u"0.9");
    SetFocus(f.frame->getPlatformFrame()->getWindowHandle());  // a click elsewhere
    EXPECT_FALSE(IsWindow(field));
    // Typed text opens a gesture even when it is dropped, so begin and end come as a pair, with no
    // parse or write between them.
    EXPECT_EQ(f.log, Log({"host begin typed", "host end typed"}));
    EXPECT_FLOAT_EQ(p.getValue(), 0.5f);
}

TEST_F(TextEditInPlace, ReturnWithoutTypingReportsNothing) {
    HWND field = open();
    ASSERT_TRUE(field);
    SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(IsWindow(field));
    // Without a change to the text there is no gesture at all, not even an empty begin and end
    // pair.
    EXPECT_TRUE(f.log.empty());
}

TEST_F(TextEditInPlace, FieldAsksTheEditForColoursAndKeys) {
    // The field's text colour has no alpha, so the colour is scaled beforehand: 200, 100 and 50
    // times 128 / 255 give 100, 50 and 25.
    edit->setFontColor(Velum::CColor(200, 100, 50, 128));
    edit->setBackColor(Velum::CColor(1, 2, 3, 255));
    HWND field = open();
    ASSERT_TRUE(field);
    HBRUSH brush = qor_platform::paintEdit(field);
    COLORREF colour = 0;
    ASSERT_TRUE(qor_platform::brushColor(brush, &colour));
    EXPECT_EQ(colour, RGB(1, 2, 3));
    EXPECT_EQ(qor_platform::lastWindowCall("SetTextColor")->a, RGB(100, 50, 25)) << "alpha 128 halves the colour";
    EXPECT_EQ(qor_platform::lastWindowCall("SetBkColor")->a, RGB(1, 2, 3));

    // Keys through the frame reach the field; Tab goes back to the frame, which moves on.
    Velum::CKeyCode key;
    key.virt = Velum::VKEY_RIGHT;
    // The answer 1 means the field took the key, as the frame passes it to the open edit.
    EXPECT_EQ(f.frame->onKeyDown(key), 1);
    qor_platform::setKeyDown(VK_SHIFT, true);
    SendMessageW(field, WM_KEYDOWN, VK_TAB, 0);
    // Releases Shift again, because the key state is global and would otherwise reach later tests.
    qor_platform::clearKeyState();
    EXPECT_FALSE(IsWindow(field)) << "Tab left the field without applying it";
    EXPECT_TRUE(f.log.empty());
}

TEST_F(TextEditInPlace, DestroyingTheEditClosesItsField) {
    HWND field = open();
    ASSERT_TRUE(field);
    qor_platform::typeText(field, u"0.1");
    // The edit pointer dangles from here on; TearDown goes through the frame and does not touch
    // it.
    f.frame->removeView(edit, true);
    EXPECT_FALSE(IsWindow(field));
    EXPECT_FLOAT_EQ(p.getValue(), 0.5f);
    // The edit has to take itself off the parameter's list when it is destroyed, or the next write
    // would call a deleted view.
    EXPECT_EQ(p.getListenerCount(), 1) << "only the write logger listens";
}

}  // namespace

TEST(TextEditText, DrawsInItsFontColourWhateverFillIsLeftOver) {
    using Velum::CColor;
    using Velum::CDrawContext;
    // Starts fully zeroed, so a coloured pixel counted below was drawn by the edit. The canvas
    // draws straight into this buffer, which therefore has to outlive it.
    std::vector<uint8_t> pixels(size_t(60) * 14 * 4, 0);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 60, 14, 60 * 4);
    CDrawContext context{CDrawContext::NoTarget{}};
    context.setCanvas(&canvas);
    context.setClipRect(CRect(0, 0, 60, 14));
    // Leaves a green fill in the context before drawing; glyphs filled without setting the font
    // colour first would come out green.
    context.setFillColor(CColor{0, 255, 0, 255});
    Velum_TextEdit edit(CRect(0, 0, 60, 14), 0, "888", nullptr, 0, nullptr);
    edit.setFontColor(CColor{255, 0, 0, 255});
    edit.draw(&context);
    int red = 0, green = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Pixels are stored blue, green, red, alpha. The thresholds skip the faint edge pixels of
        // smoothed glyphs.
        red += pixels[i + 2] > 128 && pixels[i + 1] < 64;
        green += pixels[i + 1] > 128;
    }
    // Without this check an edit that draws nothing would pass, since it leaves no green either.
    EXPECT_GT(red, 10);
    EXPECT_EQ(green, 0);
}
