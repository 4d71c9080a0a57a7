/*
 * Places a native EDIT control over a toolkit text field and reports the end of the edit through
 * the callback. The constructor works out the rectangle, creates the control and replaces its
 * window procedure; GWLP_USERDATA then leads from the window back to the object. That procedure
 * catches Return, Tab and loss of focus and passes other messages to the control's own procedure.
 * Text crosses the boundary as UTF-8 on the toolkit side and UTF-16 on the Windows side. The
 * destructor detaches the object before it destroys the window, because destruction itself sends
 * messages.
 */
#include "velum/Velum_TextEditWin32.h"

#include <algorithm>
#include <memory>

#include "CORE/CoreTextConversion.h"

namespace Velum {

namespace {

COLORREF colorRef(const CColor& c) { return RGB(c.red, c.green, c.blue); }

bool isHighSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Owns a converted string for one scope. A null input converts as an empty string, but text itself
// can be null, which setText checks before writing to it.
struct ConvertedWide {
    WCHAR* text;
    explicit ConvertedWide(const char* utf8) : text(utf8ToWide(utf8 ? utf8 : "")) {}
    ~ConvertedWide() {
        if (text) freeConvertedText(text);
    }
    ConvertedWide(const ConvertedWide&) = delete;
    ConvertedWide& operator=(const ConvertedWide&) = delete;
};

}  // namespace

// With limit 1023, a pair occupying units 1022 and 1023 would be cut in half, so 1022 units are
// kept. Reading text[n] at the limit stays inside the string, because the units before it were all
// non-zero.
size_t wideUnitsToKeep(const WCHAR* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    if (n == limit && n > 0 && isHighSurrogate(text[n - 1]) && isLowSurrogate(text[n])) --n;
    return n;
}

// Tab has no entry here, so sendKey answers -1 for it.
UINT textEditWindowsKey(uint8_t virt) {
    switch (virt) {
    case VKEY_CLEAR: return VK_CLEAR;
    case VKEY_RETURN: return VK_RETURN;
    case VKEY_ESCAPE: return VK_ESCAPE;
    case VKEY_LEFT: return VK_LEFT;
    case VKEY_UP: return VK_UP;
    case VKEY_RIGHT: return VK_RIGHT;
    case VKEY_DOWN: return VK_DOWN;
    case VKEY_PAGEUP: return VK_PRIOR;
    case VKEY_PAGEDOWN: return VK_NEXT;
    default: return 0;
    }
}

Velum_TextEditWin32::Velum_TextEditWin32(HWND parent, ITextEditCallback* callback) : callback_(callback) {
    CRect rect;
    callback->getTextRect(rect);
    const int32_t align = callback->getHoriAlign();
    CPoint inset;
    callback->getTextInset(inset);
    rect.left += inset.x;
    rect.top += inset.y;
    rect.right -= inset.x;
    rect.bottom -= inset.y;

    const double h = rect.getHeight();
    const double fontHeight = std::min(callback->getFontSize(), h);
    // Centres a strip of font height plus 3 in the field: height 20 with font 12 takes 2.5 off
    // each side and leaves 15. With height 13 the inset is -1, so the strip grows to 15.
    if (fontHeight < h) {
        const double in = (h - 3.0 - fontHeight) / 2.0;
        rect.top += in;
        rect.bottom -= in;
    }
    callback->frameToWindowRect(rect);

    ConvertedWide text(callback->getText());
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    const DWORD exStyle = GetVersionExW(&version) && version.dwMajorVersion >= 6 ? WS_EX_COMPOSITED : 0;
    const DWORD alignStyle = align == 0 ? ES_LEFT : (align == 2 ? ES_RIGHT : ES_CENTER);
    window_ = CreateWindowExW(exStyle, u"EDIT", text.text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | alignStyle,
                              int(rect.left), int(rect.top), int(rect.getWidth()), int(rect.getHeight()), parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);

    LOGFONTW font = {};
    // A negative height asks GDI for the character height rather than the cell height, which would
    // include internal leading.
    font.lfHeight = -LONG(fontHeight);
    font.lfWeight = FW_NORMAL;
    font.lfOutPrecision = OUT_STRING_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // Six units: five letters and the terminator.
    std::copy_n(u"Arial", 6, font.lfFaceName);
    font_ = CreateFontIndirectW(&font);

    if (window_) {
        // The object pointer goes in before the procedure is replaced, since textEditWindowProc
        // sends messages to DefWindowProcW while the pointer is null.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previousProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&textEditWindowProc)));
        SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SendMessageW(window_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        SendMessageW(window_, EM_SETSEL, 0, -1);
        // This limit holds for typing and pasting; SetWindowTextW is not bound by it, so setText
        // applies its own.
        SendMessageW(window_, EM_LIMITTEXT, kTypedLimit, 0);
        SetFocus(window_);
    }
    CColor back;
    callback->getBackColor(back);
    backBrush_ = CreateSolidBrush(colorRef(back));
}

Velum_TextEditWin32::~Velum_TextEditWin32() {
    // The parent may already have destroyed its child window, hence the IsWindow test.
    if (window_ && IsWindow(window_)) {
        // The field's own procedure sees its destruction; this object is gone for it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        // With its own procedure back in place, the control receives the destruction messages and
        // can release its internal state.
        if (previousProc_) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        DestroyWindow(window_);
    }
    if (font_) DeleteObject(font_);
    if (backBrush_) DeleteObject(backBrush_);
}

// The returned pointer refers to textCache_ and holds only until the next call or the end of this
// object.
const char* Velum_TextEditWin32::getText() {
    textCache_.clear();
    if (!window_) return "";
    const int length = GetWindowTextLengthW(window_);
    if (length <= 0) return "";
    std::unique_ptr<WCHAR[]> wide(new WCHAR[size_t(length) + 1]());
    GetWindowTextW(window_, wide.get(), length + 1);
    // The allocating form: any number of units, three bytes each at most.
    if (char* utf8 = wideToUtf8(wide.get())) {
        textCache_ = utf8;
        freeConvertedText(utf8);
    }
    return textCache_.c_str();
}

bool Velum_TextEditWin32::setText(const char* text) {
    if (!window_) return false;
    ConvertedWide wide(text);
    if (!wide.text) return false;
    wide.text[wideUnitsToKeep(wide.text, kSetTextLimit)] = 0;
    return SetWindowTextW(window_, wide.text) != FALSE;
}

// Answers 1 for a key in the table, even without a window, and -1 otherwise. SendMessageW returns
// after the key is handled, and Return can delete this object meanwhile, so no member is used
// after it.
int32_t Velum_TextEditWin32::sendKey(UINT message, const CKeyCode& key) {
    const UINT windowsKey = textEditWindowsKey(key.virt);
    if (!windowsKey) return -1;
    if (window_) SendMessageW(window_, message, windowsKey, 0);
    return 1;
}

int32_t Velum_TextEditWin32::onKeyDown(const CKeyCode& key) { return sendKey(WM_KEYDOWN, key); }
int32_t Velum_TextEditWin32::onKeyUp(const CKeyCode& key) { return sendKey(WM_KEYUP, key); }

bool Velum_TextEditWin32::handleColorMessage(HWND field, HDC dc, LRESULT& answer) {
    // The procedure is compared first because another control's user data would not be a pointer
    // to this class.
    if (!field || GetWindowLongPtrW(field, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&textEditWindowProc))
        return false;
    auto* self = reinterpret_cast<Velum_TextEditWin32*>(GetWindowLongPtrW(field, GWLP_USERDATA));
    if (!self) return false;
    CColor color;
    self->callback_->getFontColor(color);
    SetTextColor(dc, colorRef(color));
    self->callback_->getBackColor(color);
    SetBkColor(dc, colorRef(color));
    // The brush stays owned by the text edit; the receiver of the answer must not delete it.
    answer = reinterpret_cast<LRESULT>(self->backBrush_);
    return true;
}

// Return and Tab may end the edit, which deletes this object and destroys the window
// while its procedure runs: after the callback nothing of either is touched.
LRESULT CALLBACK Velum_TextEditWin32::textEditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Velum_TextEditWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    ITextEditCallback* callback = self->callback_;
    // Copied to locals while the object is known to exist, as a callback may delete it.
    WNDPROC previous = self->previousProc_;
    switch (message) {
    // Asks a surrounding dialog loop to leave all keys, Return and Tab included, to the field.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            callback->textEditFinished(true);
            return 0;
        }
        if (wParam == VK_TAB) {
            CKeyCode key;
            key.virt = VKEY_TAB;
            key.modifier = GetKeyState(VK_SHIFT) < 0 ? MODIFIER_SHIFT : 0;
            if (callback->textEditKeyDown(key)) return 0;
            // An unhandled Tab continues to the control only if the window still exists and still
            // points to the same object; the destructor clears that pointer.
            if (!IsWindow(window) || GetWindowLongPtrW(window, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(self))
                return 0;
        }
        break;
    case WM_KILLFOCUS: callback->textEditFinished(false); return 0;
    default: break;
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace Velum
