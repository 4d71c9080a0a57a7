/*
 * Shows one frame in a Win32 child window and turns window messages into calls on that frame.
 * Windows enters through windowProc, which finds the object in the window's user data and passes
 * the message to handle between the editor's enterHandler and leaveHandler. Mouse positions are
 * converted to frame coordinates before the frame sees them, and areas to repaint are converted
 * the other way. Painting has two halves: drawFrame lets the views draw, while WM_PAINT copies the
 * frame's offscreen bitmap to the window. Live objects share one OLE initialisation and one text
 * painter.
 */
#include "velum/CFrameWin32.h"

#include <cmath>
#include <cstdlib>

#include "velum/CDragContainer.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/canvas/AggCanvas.h"
#include "velum/COptionMenu.h"
#include "velum/CVelumineEditor.h"
#include "velum/CWin32Bitmap.h"
#include "velum/Velum_TextEditWin32.h"

namespace Velum {

namespace {

// Text that the window layer draws itself on an X server (pop-up menus, edit fields), in
// the toolkit's face through the canvas.
class CanvasTextPainter : public qor_platform::NativeTextPainter {
public:
    double textWidth(const char* text, double size) override {
        // Measuring has no target image, so one local pixel stands in. Both entry points bind
        // their own buffer first, so neither relies on the buffer of the call before.
        uint8_t pixel[4] = {};
        canvas_.bindPixels(pixel, 1, 1, 4);
        return selectFont(size) ? canvas_.getTextWidth(text) : 0.0;
    }
    void drawText(BYTE* pixels, int width, int height, int stride, const RECT& box, int align, double size,
                  const char* text, COLORREF color) override {
        if (!pixels || width <= 0 || height <= 0) return;
        canvas_.bindPixels(pixels, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
        if (!selectFont(size)) return;
        // A COLORREF keeps red in the low byte: 0x00FF8000 gives r 0, g 128, b 255.
        const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
        canvas_.setFillColor(r, g, b, 255);
        canvas_.setLineColor(r, g, b, 255);
        // The anchor must agree with the alignment set next: a box from 10 to 50 anchors at 10 for
        // align 0, at 50 for align 2 and at 30 otherwise. The canvas numbers right as 1 and centre
        // as 2, the reverse of align.
        const double x = align == 0 ? box.left : align == 2 ? box.right : (box.left + box.right) * 0.5;
        canvas_.setTextAlignment(align == 0 ? 0 : align == 2 ? 1 : 2, 2);
        canvas_.drawText(x, (box.top + box.bottom) * 0.5, text, false, 0, 0);
    }

private:
    bool selectFont(double size) {
        CFontDesc* font = getDefaultFontDesc();
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        if (font) font->getFontData(bytes, count);
        if (!bytes || count <= 0) return false;
        // The size is the only key of this cache; the initial -1 makes the first real size load
        // the font. Without font data the method fails earlier, so widths come out as 0 and
        // nothing is drawn.
        if (size != size_) {
            canvas_.setFont(font->getFaceName(), bytes, count, size, font->getCacheType(), 0.0);
            size_ = size;
        }
        return true;
    }
    CAggCanvas canvas_;
    double size_ = -1.0;
};

CanvasTextPainter gTextPainter;

}  // namespace

// Counts live CFrameWin32 objects. OLE is initialised per thread and the counter is a plain
// integer, so frames must be created and destroyed on one thread.
static int32_t gWindowCount = 0;
static OSVERSIONINFOW gVersion;

uint8_t translateVirtualKey(WPARAM key) {
    // Digits and function keys are mapped by distance from the first key, which needs both code
    // sets to run in sequence: VK_NUMPAD0 + 3 becomes VKEY_NUMPAD0 + 3.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<uint8_t>(VKEY_NUMPAD0 + (key - VK_NUMPAD0));
    if (key >= VK_F1 && key <= VK_F12) return static_cast<uint8_t>(VKEY_F1 + (key - VK_F1));
    switch (key) {
    case VK_BACK: return VKEY_BACK;
    case VK_TAB: return VKEY_TAB;
    case VK_CLEAR: return VKEY_CLEAR;
    case VK_RETURN: return VKEY_RETURN;
    case VK_PAUSE: return VKEY_PAUSE;
    case VK_ESCAPE: return VKEY_ESCAPE;
    case VK_SPACE: return VKEY_SPACE;
    case VK_END: return VKEY_END;
    case VK_HOME: return VKEY_HOME;
    case VK_LEFT: return VKEY_LEFT;
    case VK_UP: return VKEY_UP;
    case VK_RIGHT: return VKEY_RIGHT;
    case VK_DOWN: return VKEY_DOWN;
    case VK_PRIOR: return VKEY_PAGEUP;
    case VK_NEXT: return VKEY_PAGEDOWN;
    case VK_SELECT: return VKEY_SELECT;
    case VK_PRINT: return VKEY_PRINT;
    case VK_SNAPSHOT: return VKEY_SNAPSHOT;
    case VK_INSERT: return VKEY_INSERT;
    case VK_DELETE: return VKEY_DELETE;
    case VK_HELP: return VKEY_HELP;
    case VK_MULTIPLY: return VKEY_MULTIPLY;
    case VK_ADD: return VKEY_ADD;
    case VK_SEPARATOR: return VKEY_SEPARATOR;
    case VK_SUBTRACT: return VKEY_SUBTRACT;
    case VK_DECIMAL: return VKEY_DECIMAL;
    case VK_DIVIDE: return VKEY_DIVIDE;
    case VK_NUMLOCK: return VKEY_NUMLOCK;
    case VK_SCROLL: return VKEY_SCROLL;
    case VK_SHIFT: return VKEY_SHIFT;
    case VK_CONTROL: return VKEY_CONTROL;
    case VK_MENU: return VKEY_ALT;
    case 0x39: return VKEY_EQUALS;
    default: return 0;
    }
}

CFrameWin32* CFrameWin32::create(CFrame* frame, const CRect& rect, HWND parent) {
    return new CFrameWin32(frame, rect, parent);
}

CFrameWin32::CFrameWin32(CFrame* frame, const CRect& rect, HWND parent)
    : frame_(frame), parentWindow_(parent), currentRect_(rect), initialRect_(rect) {
    // OLE has to be up before RegisterDragDrop below can succeed.
    if (gWindowCount++ == 0) OleInitialize(nullptr);
    qor_platform::setNativeTextPainter(&gTextPainter);
    std::srand(GetTickCount());
    // The object's address in the name keeps the classes of frames living at the same time apart.
    // The name stays in a member because the destructor needs it to unregister the class.
    wsprintfW(className_, u"VelumGuiWin%i-%p", std::rand(), static_cast<void*>(this));

    WNDCLASSW windowClass = {};
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &CFrameWin32::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className_;
    RegisterClassW(&windowClass);

    buttonsSwapped_ = GetSystemMetrics(SM_SWAPBUTTON) > 0;
    gVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&gVersion);
    // Version 6 and later get composited painting. If the version query fails, the zeroed
    // structure leaves the style at 0.
    const DWORD exStyle = gVersion.dwMajorVersion >= 6 ? WS_EX_COMPOSITED : 0;

    // An editor rectangle replaces currentRect_ only; initialRect_ keeps the one passed in.
    // WM_PAINT hands both to the blit.
    if (frame_ && frame_->getEditor()) {
        CRect* editorRect = nullptr;
        if (frame_->getEditor()->getRect(&editorRect) && editorRect) currentRect_ = *editorRect;
    }
    window_ = CreateWindowExW(exStyle, className_, u"Window", WS_CHILD | WS_VISIBLE, 0, 0,
                              static_cast<int>(currentRect_.right - currentRect_.left),
                              static_cast<int>(currentRect_.bottom - currentRect_.top), parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_) {
        // Messages sent during CreateWindowExW find no object yet and take the short path in
        // windowProc. From here on they reach handle.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        RegisterDragDrop(window_, new CDropTarget(this));
    }
}

CFrameWin32::~CFrameWin32() {
    if (window_) {
        // The order matters: the drop target is revoked while the window still exists, and the
        // user data is cleared so that messages sent by DestroyWindow no longer reach this
        // half-destroyed object. OLE is closed after the revoke, and the class is unregistered
        // last because Windows refuses that while a window of the class exists.
        RevokeDragDrop(window_);
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (--gWindowCount == 0) OleUninitialize();
    UnregisterClassW(className_, GetModuleHandleW(nullptr));
}

// Platform services.

int32_t CFrameWin32::getPosition(CPoint& out) {
    RECT r = {};
    GetWindowRect(window_, &r);
    out = CPoint(r.left, r.top);
    return 1;
}

int32_t CFrameWin32::setSize(const CRect& size) {
    // SWP_NOMOVE makes Windows ignore left and top, so only the size changes. SWP_NOREDRAW
    // suppresses repainting, hence the explicit invalidRect afterwards.
    SetWindowPos(window_, nullptr, static_cast<int>(size.left), static_cast<int>(size.top),
                 static_cast<int>(size.right - size.left), static_cast<int>(size.bottom - size.top),
                 SWP_DEFERERASE | SWP_NOCOPYBITS | SWP_NOREDRAW | SWP_NOMOVE);
    invalidRect(size);
    return 1;
}

int32_t CFrameWin32::getSize(CRect& out) {
    RECT r = {};
    GetWindowRect(window_, &r);
    // The screen corner is mapped into the window's own client coordinates. This child has no
    // border, so a 400 by 300 window gives (0, 0, 400, 300).
    POINT corner = {r.left, r.top};
    MapWindowPoints(nullptr, window_, &corner, 1);
    out = CRect(corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top));
    return 1;
}

int32_t CFrameWin32::getCurrentMouseLocation(CPoint& out) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    // Without a window the raw screen position is handed out and the 0 marks it as such. Otherwise
    // a cursor at (530, 240) over a window at (500, 200) becomes (30, 40) before the frame
    // conversion.
    if (!window_) {
        out = CPoint(cursor.x, cursor.y);
        return 0;
    }
    RECT r = {};
    GetWindowRect(window_, &r);
    out = CPoint(cursor.x - r.left, cursor.y - r.top);
    if (frame_) frame_->windowToFramePoint(out);
    return 1;
}

int32_t CFrameWin32::getCurrentMouseButtons(CMouseButtons& out) {
    out = 0;
    // GetAsyncKeyState reports the physical buttons, so a swapped mouse must be undone here;
    // button flags in window messages are already swapped by Windows. A negative result means the
    // key is down.
    if (GetAsyncKeyState(VK_LBUTTON) < 0) out |= buttonsSwapped_ ? kRButton : kLButton;
    if (GetAsyncKeyState(VK_MBUTTON) < 0) out |= kMButton;
    if (GetAsyncKeyState(VK_RBUTTON) < 0) out |= buttonsSwapped_ ? kLButton : kRButton;
    if (GetAsyncKeyState(VK_SHIFT) < 0) out |= kShift;
    if (GetAsyncKeyState(VK_CONTROL) < 0) out |= kControl;
    if (GetAsyncKeyState(VK_MENU) < 0) out |= kAlt;
    return 1;
}

int32_t CFrameWin32::setCursor(int32_t type) {
    LPCWSTR id = IDC_ARROW;
    switch (type) {
    case 1: id = IDC_WAIT; break;
    case 2: id = IDC_SIZEWE; break;
    case 3: id = IDC_SIZENS; break;
    case 4: id = IDC_SIZEALL; break;
    case 5: id = IDC_SIZENESW; break;
    case 6: id = IDC_SIZENWSE; break;
    case 8: id = IDC_NO; break;
    case 9: id = IDC_HAND; break;
    default: break;
    }
    SetCursor(LoadCursorW(nullptr, id));
    return 1;
}

int32_t CFrameWin32::invalidRect(const CRect& rect) {
    CRect r(rect);
    if (frame_) frame_->frameToWindowRect(r);
    // Left and top lose their fraction while right and bottom round up, so partly covered pixels
    // are included: 10.4 to 20.2 becomes 10 to 21.
    const RECT area = {static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(std::ceil(r.right)),
                       static_cast<LONG>(std::ceil(r.bottom))};
    InvalidateRect(window_, &area, TRUE);
    return 1;
}

// The native text field and pop-up menu of a frame's views, on this window.
IOSTextEdit* CFrameWin32::createTextEdit(CFrame*, ITextEditCallback* callback) {
    return callback ? new Velum_TextEditWin32(window_, callback) : nullptr;
}
IOSOptionMenu* CFrameWin32::createOptionMenu(CFrame*) { return new COptionMenu_WIN32(window_); }

void CFrameWin32::drawFrame() {
    auto* context = new CDrawContext(frame_, nullptr, window_);
    if (frame_) frame_->draw(context);
    // Gives up this method's reference once the views have drawn.
    context->forget();
}

// Messages.

static CMouseButtons buttonsOf(WPARAM wParam) {
    CMouseButtons buttons = 0;
    if (wParam & MK_LBUTTON) buttons |= kLButton;
    if (wParam & MK_RBUTTON) buttons |= kRButton;
    if (wParam & MK_MBUTTON) buttons |= kMButton;
    if (wParam & MK_SHIFT) buttons |= kShift;
    if (wParam & MK_CONTROL) buttons |= kControl;
    if (wParam & MK_XBUTTON1) buttons |= kButton4;
    if (wParam & MK_XBUTTON2) buttons |= kButton5;
    // Mouse messages carry Shift and Control in wParam but not Alt, so Alt is asked for
    // separately.
    if (GetKeyState(VK_MENU) < 0) buttons |= kAlt;
    return buttons;
}

CPoint CFrameWin32::framePoint(LPARAM lParam) const {
    // The signed macros matter during capture: a pointer dragged past the left edge reports a
    // negative x, which a plain LOWORD would turn into a large positive one.
    CPoint p(static_cast<double>(GET_X_LPARAM(lParam)), static_cast<double>(GET_Y_LPARAM(lParam)));
    frame_->windowToFramePoint(p);
    return p;
}

LRESULT CALLBACK CFrameWin32::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CFrameWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) {
        if (message == WM_ERASEBKGND || message == WM_MOUSEWHEEL) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    CFrame* frame = self->frame_;
    CVelumineEditor* editor = frame ? frame->getEditor() : nullptr;
    if (!frame || !editor) return 0;
    // A close that arrives while this handler runs (a modal loop inside it) is carried out
    // when the outermost handler returns; neither self nor the frame is used after that.
    editor->enterHandler();
    const LRESULT answer = self->handle(window, message, wParam, lParam);
    editor->leaveHandler();
    return answer;
}

LRESULT CFrameWin32::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // BeginPaint and EndPaint run even without a bitmap, because they validate the update
        // region; otherwise Windows would keep sending WM_PAINT. No view draws here.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (CWin32Bitmap* bitmap = frame_->getOffscreenBitmap()) bitmap->blit(dc, &currentRect_, &initialRect_);
        EndPaint(window, &paint);
        return 0;
    }
    // Claims the background as erased, so Windows does not clear the window before the blit and
    // cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK: {
        if (GetFocus() != window) SetFocus(window);
        CMouseButtons buttons = buttonsOf(wParam);
        // The CS_DBLCLKS class style makes Windows send a double-click message in place of the
        // second press. It must therefore go through onMouseDown too, marked by the extra flag.
        if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ||
            message == WM_XBUTTONDBLCLK)
            buttons |= kDoubleClick;
        CPoint where = framePoint(lParam);
        // Capture keeps moves and the release coming when the pointer leaves the window. A view
        // that answers that it needs no further events, as CKnob does when checkDefaultValue takes
        // the click, gets no capture.
        if (frame_->onMouseDown(where, buttons) == kMouseEventHandled) SetCapture(window);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
        CPoint where = framePoint(lParam);
        frame_->onMouseUp(where, buttonsOf(wParam));
        ReleaseCapture();
        return 0;
    }
    case WM_MOUSEMOVE: {
        const CMouseButtons buttons = buttonsOf(wParam);
        // TrackMouseEvent reports one leave and then stops. The flag avoids a new request on each
        // move, and WM_MOUSELEAVE clears it so that the next entry asks again.
        if (!trackingLeave_) {
            trackingLeave_ = true;
            TRACKMOUSEEVENT track = {sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        CPoint where = framePoint(lParam);
        frame_->onMouseMoved(where, buttons);
        return 0;
    }
    case WM_MOUSELEAVE: {
        CPoint where;
        // WM_MOUSELEAVE carries neither position nor buttons, so both are polled.
        getCurrentMouseLocation(where);
        CMouseButtons buttons = 0;
        getCurrentMouseButtons(buttons);
        frame_->onMouseExited(where, buttons);
        trackingLeave_ = false;
        return 0;
    }
    case WM_MOUSEWHEEL: {
        CMouseButtons buttons = 0;
        if (GetKeyState(VK_SHIFT) < 0) buttons |= kShift;
        if (GetKeyState(VK_CONTROL) < 0) buttons |= kControl;
        if (GetKeyState(VK_MENU) < 0) buttons |= kAlt;
        RECT r = {};
        GetWindowRect(window, &r);
        // Wheel messages give screen coordinates, unlike the other mouse messages, so the window
        // corner is subtracted instead of using framePoint.
        CPoint where(static_cast<double>(GET_X_LPARAM(lParam) - r.left),
                     static_cast<double>(GET_Y_LPARAM(lParam) - r.top));
        frame_->windowToFramePoint(where);
        // Windows counts 120 per notch: one notch gives 1.0, and a fine wheel sending 30 gives
        // 0.25.
        const float distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0f;
        frame_->onWheel(where, distance, buttons);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: return handleKey(window, message, wParam, lParam);
    case WM_CTLCOLOREDIT: {
        LRESULT brush = 0;
        HWND field = reinterpret_cast<HWND>(lParam);
        // An edit field asks its parent for colours. A field the text edit class does not
        // recognise gets the system default.
        if (Velum_TextEditWin32::handleColorMessage(field, reinterpret_cast<HDC>(wParam), brush)) return brush;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CFrameWin32::handleKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const uint8_t code = translateVirtualKey(wParam);
    if (code != 0) {
        CKeyCode key;
        key.character = 0;
        key.virt = code;
        key.modifier = 0;
        if (GetAsyncKeyState(VK_SHIFT) < 0) key.modifier |= MODIFIER_SHIFT;
        if (GetAsyncKeyState(VK_CONTROL) < 0) key.modifier |= MODIFIER_CONTROL;
        if (GetAsyncKeyState(VK_MENU) < 0) key.modifier |= MODIFIER_ALTERNATE;
        const int32_t answer = message == WM_KEYDOWN ? frame_->onKeyDown(key) : frame_->onKeyUp(key);
        // Only a positive answer consumes the key; 0 and -1 both fall through to the host, as do
        // keys with no toolkit code.
        if (answer > 0) return 0;
    }
    // Keys the editor does not take go to the host's main window (never back to this one).
    HWND root = GetAncestor(window, GA_ROOT);
    if (root && root != window) PostMessageW(root, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace Velum
