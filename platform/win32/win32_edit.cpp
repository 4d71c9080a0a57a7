// The "EDIT" window class.
#include "win32/edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "win32/files.h"
#include "win32/user.h"
#include "window_internal.h"

namespace {

// Every new field starts with this cap on its UTF-16 units, until EM_LIMITTEXT sets another.
constexpr int kDefaultLimit = 30000;
// The highest cap a field can have. EM_LIMITTEXT with zero asks for it, and it still fits the int
// that holds the limit.
constexpr int kNoLimit = 0x7FFFFFFE;

// Recursive because a handler that holds it sends messages to the parent window, and the parent
// may send some back to the same field on the same thread.
std::recursive_mutex gLock;
std::map<HWND, qor_platform::EditState> gEdits;

// Finds the field's state or makes it with the default limit on first use, so no particular
// message has to come first. Callers hold gLock. The reference stays good while other windows come
// and go in the map, but not once WM_DESTROY erases this one.
qor_platform::EditState& stateOf(HWND window) {
    auto it = gEdits.find(window);
    if (it == gEdits.end()) {
        it = gEdits.emplace(window, qor_platform::EditState()).first;
        it->second.limit = kDefaultLimit;
    }
    return it->second;
}

// Puts the units in place of the selected text and leaves the caret behind them. With "hello", a
// selection from 1 to 3 and "X", three units are kept, the text becomes "hXlo" and the caret
// stands at 2. Text that would pass the limit is refused whole, not cut to fit.
void replaceSelection(qor_platform::EditState& e, const std::u16string& units) {
    // The selection may run backwards, since EM_SETSEL stores its two ends as given.
    const int start = std::min(e.selectionStart, e.selectionEnd);
    const int end = std::max(e.selectionStart, e.selectionEnd);
    const size_t kept = e.text.size() - size_t(end - start);
    if (kept + units.size() > size_t(e.limit)) return;
    e.text.replace(size_t(start), size_t(end - start), units);
    e.selectionStart = e.selectionEnd = start + int(units.size());
}

// A field on an X server is drawn here: its background and text in the colours its parent
// gives, the selection, and the caret while it has the focus.
void paintNative(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (HWND parent = GetParent(window))
        SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window));
    // Black on white, unless the context holds other colours. They are read after the parent has
    // answered, since it sets them while handling the message above.
    COLORREF ink = 0, back = 0xFFFFFF;
    qor_platform::memoryDCColors(dc, &ink, &back);
    int width = 0, height = 0;
    BYTE* pixels = qor_platform::memoryDCBits(dc, &width, &height);
    const qor_platform::EditState& e = stateOf(window);
    if (pixels) {
        const int stride = width * 4;
        qor_window::fillBox(pixels, stride, width, height, RECT{0, 0, width, height}, back);
        LOGFONTW font{};
        // A font height may be negative, which in a LOGFONT means character height, so only its
        // size counts. No font record, or a height of zero, gives 12.
        const double size = qor_platform::fontRecord(e.font, &font) && font.lfHeight != 0
                                ? std::abs(static_cast<double>(font.lfHeight))
                                : 12.0;
        qor_platform::NativeTextPainter* painter = qor_platform::nativeTextPainter();
        // Measures the first so many units of the text. The selection's edges and the caret are
        // placed with it, so they agree with the drawn text.
        auto widthOf = [&](size_t units) {
            if (!painter || units == 0) return 0.0;
            const std::string text = qor_platform::utf8FromWide(e.text.substr(0, units).c_str());
            return painter->textWidth(text.c_str(), size);
        };
        const double total = widthOf(e.text.size());
        const DWORD align = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & (ES_CENTER | ES_RIGHT);
        const double left = e.leftMargin + 1.0, right = width - e.rightMargin - 1.0;
        // With a width of 100, no margins and text 20 wide, left is 1 and right is 99:
        // right-aligned text starts at 79, centred text at 40. Both style bits together match
        // neither test and give left alignment.
        const double x0 = align == ES_RIGHT ? right - total : align == ES_CENTER ? (left + right - total) / 2 : left;
        const bool focused = GetFocus() == window;
        const size_t a = size_t(std::min(e.selectionStart, e.selectionEnd));
        const size_t b = size_t(std::max(e.selectionStart, e.selectionEnd));
        // Filled before the text is drawn, or it would cover the selected letters.
        if (focused && a != b) {
            const RECT selected{LONG(x0 + widthOf(a)), 2, LONG(std::ceil(x0 + widthOf(b))), height - 2};
            qor_window::fillBox(pixels, stride, width, height, selected, RGB(0xA8, 0xC8, 0xF0));
        }
        if (painter) {
            const std::string text = qor_platform::utf8FromWide(e.text.c_str());
            const RECT box{LONG(x0), 0, LONG(std::ceil(x0 + total)) + 1, height};
            painter->drawText(pixels, width, height, stride, box, 0, size, text.c_str(), ink);
        }
        // An empty selection is the caret, shown as a bar one pixel wide.
        if (focused && a == b) {
            const LONG x = LONG(x0 + widthOf(size_t(e.selectionEnd)));
            qor_window::fillBox(pixels, stride, width, height, RECT{x, 2, x + 1, height - 2}, ink);
        }
    }
    EndPaint(window, &paint);
}

// Messages after which a field on an X server shows itself again.
bool changesLook(UINT message) {
    switch (message) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case EM_SETSEL:
    case WM_SETFONT:
    case WM_SETFOCUS: return true;
    default: return false;
    }
}

LRESULT editMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class's window procedure. It paints native windows itself and hands the rest to editMessage,
// then asks for a repaint once the state has changed and editMessage has released the lock.
LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool native = qor_window::isNativeWindow(window);
    if (native && message == WM_PAINT) {
        std::lock_guard<std::recursive_mutex> g(gLock);
        paintNative(window);
        return 0;
    }
    const LRESULT answer = editMessage(window, message, wParam, lParam);
    if (native && changesLook(message)) InvalidateRect(window, nullptr, FALSE);
    return answer;
}

LRESULT editMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    // Handled before stateOf is called, which would make the entry again.
    if (message == WM_DESTROY) {
        gEdits.erase(window);
        return 0;
    }
    if (message == WM_PAINT) {
        qor_platform::paintEdit(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    qor_platform::EditState& e = stateOf(window);
    const int length = int(e.text.size());
    switch (message) {
    case WM_CREATE: return 0;
    case WM_SETTEXT:
        e.text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        e.selectionStart = e.selectionEnd = 0;
        return TRUE;
    case WM_GETTEXTLENGTH: return LRESULT(e.text.size());
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        // wParam counts the terminator too: room for 4 with "hello" copies "hel" and returns 3.
        const size_t n = std::min(e.text.size(), size_t(wParam) - 1);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::memcpy(out, e.text.data(), n * sizeof(WCHAR));
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_CHAR:
        if (wParam == VK_BACK) {
            // With nothing selected, Backspace first selects the unit before the caret, so the
            // same replacement serves both cases. At position 0 there is nothing to take.
            if (e.selectionStart == e.selectionEnd && e.selectionStart > 0) --e.selectionStart;
            replaceSelection(e, u"");
        } else if (wParam >= 0x20) {
            replaceSelection(e, std::u16string(1, char16_t(wParam)));
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
            e.selectionStart = e.selectionEnd = std::max(0, std::min(e.selectionStart, e.selectionEnd) - 1);
            break;
        case VK_RIGHT:
            e.selectionStart = e.selectionEnd = std::min(length, std::max(e.selectionStart, e.selectionEnd) + 1);
            break;
        case VK_HOME: e.selectionStart = e.selectionEnd = 0; break;
        case VK_END: e.selectionStart = e.selectionEnd = length; break;
        case VK_DELETE:
            if (e.selectionStart == e.selectionEnd && e.selectionEnd < length) ++e.selectionEnd;
            replaceSelection(e, u"");
            break;
        default: break;
        }
        return 0;
    case EM_SETSEL: {
        // Cut to 32 bits so that -1 is seen as negative whether the sender widened it with sign or
        // with zeros.
        int start = int(static_cast<int32_t>(wParam));
        int end = int(static_cast<int32_t>(lParam));
        if (start < 0) {
            e.selectionStart = e.selectionEnd = std::max(e.selectionStart, e.selectionEnd);
            return 0;
        }
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (end < 0 || end > length) end = length;
        e.selectionStart = std::min(start, length);
        e.selectionEnd = end;
        return 0;
    }
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(e.selectionStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(e.selectionEnd);
        // The packed answer has 16 bits for each end; the pointers above receive the full values.
        return MAKELPARAM(e.selectionStart, e.selectionEnd);
    // Capped before the cast, so a huge wParam can't turn into a negative limit.
    case EM_LIMITTEXT: e.limit = wParam ? int(std::min<WPARAM>(wParam, kNoLimit)) : kNoLimit; return 0;
    case EM_GETLIMITTEXT: return e.limit;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN) e.leftMargin = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN) e.rightMargin = HIWORD(lParam);
        return 0;
    case EM_GETMARGINS: return MAKELPARAM(e.leftMargin, e.rightMargin);
    case WM_SETFONT: e.font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e.font);
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The class is there as on the system, before any window asks for it.
const bool gRegistered = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = editProc;
    c.lpszClassName = u"EDIT";
    return RegisterClassW(&c) != 0;
}();

}  // namespace

int GetWindowTextLengthW(HWND window) { return int(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)); }

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    // Leaves an empty string even if the window doesn't answer the message.
    text[0] = 0;
    return int(SendMessageW(window, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(text)));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) return FALSE;
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

namespace qor_platform {

// Copies the state out under the lock. It looks the window up without stateOf, so asking about a
// window that has no state doesn't create one. With a null out it only tells whether there is
// state.
bool editState(HWND window, EditState* out) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    auto it = gEdits.find(window);
    if (it == gEdits.end()) return false;
    if (out) *out = it->second;
    return true;
}

// Types through WM_CHAR, so the limit and the selection apply as they do for keys. A character
// outside the basic plane goes as two messages.
void typeText(HWND window, const std::u16string& units) {
    for (char16_t unit : units) SendMessageW(window, WM_CHAR, WPARAM(unit), 1);
}

// Asks the parent for its edit colours and returns the brush it answers with, or null when there
// is no parent.
HBRUSH paintEdit(HWND window) {
    HWND parent = GetParent(window);
    if (!parent) return nullptr;
    // Any non-null context will do: the colour calls are recorded, not drawn.
    HDC dc = reinterpret_cast<HDC>(window);
    return reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
}

}  // namespace qor_platform
