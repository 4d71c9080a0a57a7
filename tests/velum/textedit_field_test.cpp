// The Win32 in-place field over the "EDIT" stand-in, driven by a fake text edit.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "frame_fixtures.h"
#include "velum/Velum_TextEditWin32.h"

namespace {

using Velum::CColor;
using Velum::CKeyCode;
using Velum::CPoint;
using Velum::CRect;
using Velum::Velum_TextEditWin32;

// Checks the Win32 in-place text field: its geometry, font, styles, text limits, key handling and
// colours. The fake plays the owning text edit: the field asks it for rectangle, text, font and
// colours, and reports keys and its end back into a string log. The fixture supplies a host window
// and checks that GDI objects are released. A test sets the fake's values first and then
// constructs the field, because the new window already shows them.
class FakeEdit : public Velum::ITextEditCallback {
public:
    void getBackColor(CColor& out) const override { out = back; }
    void getFontColor(CColor& out) const override { out = font; }
    double getFontSize() const override { return fontSize; }
    int32_t getHoriAlign() const override { return align; }
    const char* getText() const override { return text.c_str(); }
    void getTextRect(CRect& out) const override { out = rect; }
    void getVisibleRect(CRect& out) const override { out = rect; }
    void getTextInset(CPoint& out) const override { out = inset; }
    // Only logs and leaves the field open, so a test can go on sending messages to the same window
    // after a commit.
    void textEditFinished(bool commit) override { log.push_back(commit ? "finished commit" : "finished cancel"); }
    bool textEditKeyDown(const CKeyCode& key) override {
        log.push_back("key " + std::to_string(key.virt) + " modifier " + std::to_string(key.modifier));
        return true;
    }
    // Scales the rectangle in place about the origin, which lets a test play a zoomed frame by
    // setting one number.
    void frameToWindowRect(CRect& r) const override {
        r.left *= scale;
        r.top *= scale;
        r.right *= scale;
        r.bottom *= scale;
    }

    CColor back{10, 20, 30, 255};
    CColor font{200, 100, 50, 255};
    double fontSize = 9;
    int32_t align = 1;
    std::string text = "0.50";
    CRect rect{10, 10, 60, 30};
    CPoint inset{0, 0};
    double scale = 1.0;
    std::vector<std::string> log;
};

RECT windowRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

class TextFieldTest : public ::testing::Test {
protected:
    // Key state and recorded window calls are global, so a Shift key left down by an earlier test
    // would change the modifiers seen here.
    void SetUp() override {
        qor_platform::clearKeyState();
        qor_platform::clearWindowCalls();
        gdiBefore = qor_platform::liveGdiObjectCount();
    }
    // A field is a local of the test body and is gone before this runs, so a count that differs
    // from the one taken in SetUp means an object was not released.
    void TearDown() override { EXPECT_EQ(qor_platform::liveGdiObjectCount(), gdiBefore) << "font and brush deleted"; }

    velum_test::HostWindow host;
    FakeEdit fake;
    int gdiBefore = 0;
};

TEST_F(TextFieldTest, GeometryFontAndSetup) {
    struct Case {
        double height;
        double fontSize;
        CPoint inset;
        double scale;
        LONG top, bottom, fontHeight;
    };
    const Case cases[] = {
        {20, 9, {0, 0}, 1.0, 14, 26, 9},  // centred: top and bottom move in by 4
        {8, 9, {0, 0}, 1.0, 10, 18, 8},   // the font gets the full height
        {20, 9, {2, 1}, 2.0, 28, 52, 9},  // inset to 11..29, centred to 14..26, scaled by 2
    };
    // Each pass builds and destroys its own field, since the geometry is read from the fake during
    // construction.
    for (const Case& c : cases) {
        fake.rect = CRect(10, 10, 60, 10 + c.height);
        fake.fontSize = c.fontSize;
        fake.inset = c.inset;
        fake.scale = c.scale;
        Velum_TextEditWin32 field(host.handle, &fake);
        ASSERT_TRUE(field.getWindow());
        EXPECT_EQ(GetParent(field.getWindow()), host.handle);
        const RECT r = windowRect(field.getWindow());
        // GetWindowRect answers screen coordinates; subtracting the host's origin makes the
        // expected numbers independent of where the host stands.
        const RECT hostRect = windowRect(host.handle);
        EXPECT_EQ(r.top - hostRect.top, c.top) << c.height;
        EXPECT_EQ(r.bottom - hostRect.top, c.bottom) << c.height;
        // The inset is added before scaling: the third case gives (10 + 2) * 2 = 24.
        EXPECT_EQ(r.left - hostRect.left, LONG((10 + c.inset.x) * c.scale));

        qor_platform::EditState state;
        ASSERT_TRUE(qor_platform::editState(field.getWindow(), &state));
        LOGFONTW font;
        ASSERT_TRUE(qor_platform::fontRecord(state.font, &font));
        // A negative lfHeight asks Win32 for a character height instead of a cell height. The
        // third case still expects 9 at scale 2, so the zoom moves the window but does not enlarge
        // the font.
        EXPECT_EQ(font.lfHeight, -c.fontHeight);
        EXPECT_EQ(font.lfWidth, 0);
        EXPECT_EQ(font.lfWeight, 400);
        EXPECT_EQ(font.lfOutPrecision, 1);
        EXPECT_EQ(font.lfClipPrecision, 2);
        EXPECT_EQ(font.lfQuality, 0);
        EXPECT_EQ(font.lfPitchAndFamily, 0x22);
        EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");
        EXPECT_EQ(state.text, u"0.50");
        EXPECT_EQ(state.selectionStart, 0);
        EXPECT_EQ(state.selectionEnd, 4) << "the whole text selected";
        EXPECT_EQ(state.limit, 255);
        EXPECT_EQ(state.leftMargin, 0);
        EXPECT_EQ(state.rightMargin, 0);
        EXPECT_EQ(GetFocus(), field.getWindow());
        EXPECT_EQ(SendMessageW(field.getWindow(), WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTALLKEYS));
    }
}

TEST_F(TextFieldTest, AlignmentStyles) {
    // An alignment outside 0..2, here 7, falls back to centred.
    const std::pair<int32_t, DWORD> cases[] = {{0, ES_LEFT}, {1, ES_CENTER}, {2, ES_RIGHT}, {7, ES_CENTER}};
    for (const auto& [align, style] : cases) {
        fake.align = align;
        Velum_TextEditWin32 field(host.handle, &fake);
        const auto s = DWORD(GetWindowLongPtrW(field.getWindow(), GWL_STYLE));
        // ES_LEFT, ES_CENTER and ES_RIGHT are 0, 1 and 2, so the low two style bits hold the
        // alignment.
        EXPECT_EQ(s & 3u, style) << align;
        EXPECT_EQ(s & (WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL);
    }
}

TEST_F(TextFieldTest, TypingIsLimitedAndTextCutsAt1023) {
    Velum_TextEditWin32 field(host.handle, &fake);
    // The field opens with its whole text selected, so the typed characters replace "0.50" and the
    // result is 255 sevens with nothing in front.
    qor_platform::typeText(field.getWindow(), std::u16string(300, u'7'));
    EXPECT_EQ(GetWindowTextLengthW(field.getWindow()), 255);
    EXPECT_EQ(std::string(field.getText()), std::string(255, '7'));

    // The limit of 255 binds typing only; text set by the program may be longer and is cut at 1023
    // characters.
    EXPECT_TRUE(field.setText(std::string(1100, 'x').c_str()));
    EXPECT_EQ(GetWindowTextLengthW(field.getWindow()), 1023);

    // Lone surrogates and a pair come back as UTF-8.
    EXPECT_TRUE(field.setText(""));
    // The literal is split because a "b" right after the escape would be read as one more hex
    // digit.
    qor_platform::typeText(field.getWindow(), std::u16string(u"a\xD800"
                                                             u"b\U0001F3B5"));
    EXPECT_EQ(std::string(field.getText()),
              "a\xEF\xBF\xBD"
              "b\xF0\x9F\x8E\xB5");
    EXPECT_FALSE(field.reserved());
}

TEST_F(TextFieldTest, ReturnTabAndFocusLossReachTheCallback) {
    Velum_TextEditWin32 field(host.handle, &fake);
    HWND w = field.getWindow();
    // Tab does not end the field: it goes to the callback as key 2, with the Shift state at the
    // time of the message as modifier 1.
    SendMessageW(w, WM_KEYDOWN, VK_TAB, 0);
    qor_platform::setKeyDown(VK_SHIFT, true);
    SendMessageW(w, WM_KEYDOWN, VK_TAB, 0);
    SendMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    SetFocus(host.handle);
    const std::vector<std::string> expected = {"key 2 modifier 0", "key 2 modifier 1", "finished commit",
                                               "finished cancel"};
    // Comparing the whole list also fixes the order and catches extra reports: Return, Escape and
    // the focus change together leave one commit and one cancel.
    EXPECT_EQ(fake.log, expected);
}

TEST_F(TextFieldTest, KeyTable) {
    struct Case {
        uint8_t virt;
        int32_t answer;
        UINT windowsKey;
    };
    // Keys that map to a Windows key answer 1, the others answer -1 and map to 0. Key 2, the Tab
    // of the test above, is among the unmapped ones.
    const Case cases[] = {{3, 1, VK_CLEAR}, {4, 1, VK_RETURN}, {6, 1, VK_ESCAPE}, {11, 1, VK_LEFT},
                          {12, 1, VK_UP},   {13, 1, VK_RIGHT}, {14, 1, VK_DOWN},  {15, 1, VK_PRIOR},
                          {16, 1, VK_NEXT}, {2, -1, 0},        {1, -1, 0},        {30, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(Velum::textEditWindowsKey(c.virt), c.windowsKey) << int(c.virt);

    Velum_TextEditWin32 field(host.handle, &fake);
    for (const Case& c : cases) {
        CKeyCode key;
        key.virt = c.virt;
        EXPECT_EQ(field.onKeyDown(key), c.answer) << int(c.virt);
        EXPECT_EQ(field.onKeyUp(key), c.answer) << int(c.virt);
    }
    EXPECT_EQ(fake.log, std::vector<std::string>{"finished commit"}) << "only the Return key down commits";
}

TEST_F(TextFieldTest, FailedWindowAnswersEmpty) {
    // The value 7 is not a real window, so no child can be created under it. The constructor still
    // completes and leaves a null window that the other methods have to cope with.
    Velum_TextEditWin32 field(reinterpret_cast<HWND>(uintptr_t(0x7)), &fake);
    EXPECT_EQ(field.getWindow(), nullptr);
    EXPECT_STREQ(field.getText(), "");
    EXPECT_FALSE(field.setText("x"));
    CKeyCode key;
    key.virt = 4;
    // The answer follows the key table even without a window: Return is still 1 and Tab still -1.
    EXPECT_EQ(field.onKeyDown(key), 1);
    key.virt = 2;
    EXPECT_EQ(field.onKeyDown(key), -1);
}

TEST_F(TextFieldTest, ColoursFromTheCallback) {
    fake.font = CColor(200, 100, 50, 255);
    Velum_TextEditWin32 field(host.handle, &fake);
    COLORREF brushColour = 0;
    ASSERT_TRUE(qor_platform::brushColor(field.getBackBrush(), &brushColour));
    EXPECT_EQ(brushColour, RGB(10, 20, 30));
    // A made-up handle is enough, because the calls are only recorded and their arguments read
    // back below.
    HDC dc = reinterpret_cast<HDC>(uintptr_t(0x99));
    LRESULT answer = 0;
    ASSERT_TRUE(Velum_TextEditWin32::handleColorMessage(field.getWindow(), dc, answer));
    // Win32 paints an edit control's background with the brush returned from the colour message,
    // so the answer has to be the field's own brush.
    EXPECT_EQ(answer, reinterpret_cast<LRESULT>(field.getBackBrush()));
    EXPECT_EQ(qor_platform::lastWindowCall("SetTextColor")->a, RGB(200, 100, 50));
    EXPECT_EQ(qor_platform::lastWindowCall("SetBkColor")->a, RGB(10, 20, 30));
    EXPECT_FALSE(Velum_TextEditWin32::handleColorMessage(host.handle, dc, answer)) << "not a field";
}

}  // namespace
