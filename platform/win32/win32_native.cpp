// Real windows on an X server behind the headless ones: a window made inside a host's X
// window (or inside such a window) gets an X window of its own, its device context draws
// into pixels that go to the server when a paint ends, and the server's events come back
// as window messages. Everything runs on the thread that made the first of them.
#include <windows.h>

#include <cstring>

#include "window_internal.h"
#include "x11/display.h"

namespace qor_window {

namespace {

// Set when the first native window is attached and cleared with the last, so a later first window
// may belong to another thread.
DWORD gNativeThread = 0;
// Above zero while service runs. A message handler that pumps again then returns at once instead
// of reading events in the middle of another one.
thread_local int gPumpDepth = 0;

// The last button press that can still become the first half of a double click; a null window
// means there is none.
struct Click {
    HWND window = nullptr;
    unsigned button = 0;
    unsigned long time = 0;
    int x = 0, y = 0;
};
Click gLastClick;

// Files dragged in from another program, offered as CF_HDROP.
class FileDrop final : public IDataObject {
public:
    // The count starts at 1, and that reference belongs to the creator, which gives it up in
    // endDrag.
    explicit FileDrop(std::vector<std::string> files) : files_(std::move(files)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // These pointers borrow from files_ and are needed only until makeDropFiles returns.
        std::vector<const char*> paths;
        for (const std::string& f : files_) paths.push_back(f.c_str());
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = qor_platform::makeDropFiles(paths.data(), static_cast<int>(paths.size()));
        // With no release object, the receiver owns the global handle and frees it, as
        // ReleaseStgMedium does.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_FAIL; }
    HRESULT QueryGetData(FORMATETC* format) override {
        // tymed is a set of bits, so a request that also allows other media is accepted.
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_FAIL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_FAIL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_FAIL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_FAIL; }
    HRESULT DUnadvise(DWORD) override { return E_FAIL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

private:
    // Private, so the object cannot live on the stack or be deleted directly; Release is the way
    // it ends.
    ~FileDrop() = default;
    ULONG refs_ = 1;
    std::vector<std::string> files_;
};

FileDrop* gDragData = nullptr;
HWND gDragWindow = nullptr;

bool onNativeThread() { return state().nativeCount > 0 && GetCurrentThreadId() == gNativeThread; }

// X numbers the middle button 2 and the right one 3, so the masks cross over here.
WPARAM mouseKeys(unsigned s) {
    WPARAM keys = 0;
    if (s & qor_x11::kButton1Mask) keys |= MK_LBUTTON;
    if (s & qor_x11::kButton3Mask) keys |= MK_RBUTTON;
    if (s & qor_x11::kButton2Mask) keys |= MK_MBUTTON;
    if (s & qor_x11::kShiftMask) keys |= MK_SHIFT;
    if (s & qor_x11::kControlMask) keys |= MK_CONTROL;
    return keys;
}

unsigned buttonMask(unsigned button) {
    switch (button) {
    case 1: return qor_x11::kButton1Mask;
    case 2: return qor_x11::kButton2Mask;
    case 3: return qor_x11::kButton3Mask;
    default: return 0;
    }
}

// What GetKeyState and GetAsyncKeyState answer follows the server's reports.
void setKeyStates(unsigned s) {
    std::map<int, bool>& keys = state().keys;
    keys[VK_LBUTTON] = (s & qor_x11::kButton1Mask) != 0;
    keys[VK_MBUTTON] = (s & qor_x11::kButton2Mask) != 0;
    keys[VK_RBUTTON] = (s & qor_x11::kButton3Mask) != 0;
    keys[VK_SHIFT] = (s & qor_x11::kShiftMask) != 0;
    keys[VK_CONTROL] = (s & qor_x11::kControlMask) != 0;
    keys[VK_MENU] = (s & qor_x11::kAltMask) != 0;
}

bool isModifierKey(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

// A text field: it takes every key while it has the focus.
bool takesText(const Window* w) { return w && w->className == u"EDIT"; }

// Mouse messages go to the window holding the capture, in its own coordinates.
HWND mouseTarget(HWND window, const qor_x11::Event& e, int& x, int& y) {
    // The event's own coordinates are the default. For a captured window elsewhere they are worked
    // out from the screen position: a pointer at (300, 200) and a window at (250, 180) give (50,
    // 20). If the server cannot tell the window's position, the event's coordinates stay.
    x = e.x;
    y = e.y;
    Window* captured = find(state().capture);
    if (!captured || !captured->native || captured->handle == window) return window;
    int cx = 0, cy = 0;
    if (qor_x11::screenPosition(captured->native, cx, cy)) {
        x = e.rootX - cx;
        y = e.rootY - cy;
    }
    return captured->handle;
}

void sendButton(Window* w, const qor_x11::Event& e, bool down) {
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT doubles[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
    static const UINT ups[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    // X reports the buttons as they were before this event, whereas the message must show them
    // afterwards. A press therefore adds its own bit and a release removes it.
    const unsigned after = down ? (e.state | buttonMask(e.button)) : (e.state & ~buttonMask(e.button));
    setKeyStates(after);
    int x = 0, y = 0;
    HWND target = mouseTarget(w->handle, e, x, y);
    // The tables run left, middle, right, so the button must be 1 to 3; deliver lets no other
    // number through.
    UINT message = (down ? downs : ups)[e.button - 1];
    if (down) {
        bool doubles_ok = false;
        {
            // The lock covers only the class lookup and is gone before the message is sent, since
            // the window procedure may need the tables itself.
            std::lock_guard<std::mutex> lock(state().tables);
            auto cls = state().classes.find(w->className);
            doubles_ok = cls != state().classes.end() && (cls->second.style & CS_DBLCLKS);
        }
        const Click& last = gLastClick;
        // A second press counts as a double click when the class asks for them, window and button
        // are the same, at most 500 ms have passed and the pointer moved no more than 2 pixels on
        // either axis.
        const bool isDouble = doubles_ok && last.window == w->handle && last.button == e.button &&
                              e.time - last.time <= 500 && std::abs(e.x - last.x) <= 2 && std::abs(e.y - last.y) <= 2;
        if (isDouble) {
            message = doubles[e.button - 1];
            // Cleared, so a third quick press starts a new pair instead of making a second double
            // click.
            gLastClick = Click{};
        } else {
            gLastClick = Click{w->handle, e.button, e.time, e.x, e.y};
        }
    }
    SendMessageW(target, message, mouseKeys(after), MAKELPARAM(x, y));
}

void sendWheel(Window* w, const qor_x11::Event& e) {
    setKeyStates(e.state);
    // X reports wheel steps as button presses: 4 and 5 are up and down, 6 and 7 left and right. Up
    // and right give a positive delta.
    const bool vertical = e.button <= 5;
    const int delta = (e.button == 4 || e.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
    // Wheel messages carry screen coordinates, unlike the other mouse messages, hence the root
    // position.
    SendMessageW(w->handle, vertical ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL,
                 MAKEWPARAM(static_cast<WORD>(mouseKeys(e.state)), static_cast<WORD>(static_cast<short>(delta))),
                 MAKELPARAM(e.rootX, e.rootY));
}

// The host's window the layer's window lies in; 0 for a window of its own.
unsigned long hostWindowOf(Window* w) {
    while (w && w->parent) w = w->parent;
    return w ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w->foreignParent)) : 0;
}

void sendKey(Window* w, const qor_x11::Event& e, bool down) {
    setKeyStates(e.state);
    // The server's state predates this key, so pressing Shift arrives without the Shift bit; the
    // key's own state is put right here.
    if (isModifierKey(e.virtualKey)) state().keys[e.virtualKey] = down;
    // Keys go to the focus window when it is one of these.
    Window* focus = find(state().focus);
    HWND target = focus && focus->native ? focus->handle : w->handle;
    const bool field = takesText(find(target));
    // Starts as not handled, so a key without a virtual code goes to the host unless a text field
    // has the focus.
    LRESULT answer = 1;
    if (e.virtualKey) answer = SendMessageW(target, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(e.virtualKey), 1);
    // A key nobody here takes (the window's procedure left it to the default)
    // is the host's: it goes on to the host's window.
    if (!field && answer != 0) {
        qor_x11::sendKey(hostWindowOf(w), e);
        return;
    }
    // Characters follow a press only. The window is looked up again because the key message may
    // have destroyed it.
    if (!down || !find(target)) return;
    // Backspace is sent as a fixed character, whatever text came with the event.
    if (e.virtualKey == VK_BACK) {
        SendMessageW(target, WM_CHAR, VK_BACK, 1);
        return;
    }
    std::u16string units;
    for (size_t i = 0; i < e.text.size();) {
        const unsigned char c = static_cast<unsigned char>(e.text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte; the loop then adds six bits for each further
        // byte. For C3 A9, n is 2, the mask is 0x1F, C3 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        unsigned long code = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < e.text.size(); ++k) code = (code << 6) | (e.text[i + k] & 0x3F);
        i += static_cast<size_t>(n);
        // Code points beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives
        // 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    for (char16_t unit : units) {
        // Each character may lead its handler to destroy the window, so it is checked before every
        // send.
        if (!find(target)) break;
        SendMessageW(target, WM_CHAR, unit, 1);
    }
}

IDropTarget* dropTargetFor(Window* w) {
    for (; w; w = w->parent)
        if (IDropTarget* target = qor_platform::registeredDropTarget(w->handle)) return target;
    return nullptr;
}

// Drops this code's reference only; a target that called AddRef keeps the data alive for itself.
void endDrag() {
    if (gDragData) gDragData->Release();
    gDragData = nullptr;
    gDragWindow = nullptr;
}

void sendDrag(Window* w, const qor_x11::Event& e) {
    IDropTarget* target = dropTargetFor(w);
    State& st = state();
    // While the target is being called, nativeCursor answers with the drag position instead of
    // asking the server.
    st.dragCursorSet = true;
    st.dragCursor = POINT{e.rootX, e.rootY};
    const POINTL at{e.rootX, e.rootY};
    DWORD effect = DROPEFFECT_COPY;
    switch (e.type) {
    case qor_x11::Event::kDragEnter:
        // Clears what an earlier drag may have left if it never reported a leave or a drop.
        endDrag();
        gDragData = new FileDrop(e.files);
        gDragWindow = w->handle;
        if (target) target->DragEnter(gDragData, 0, at, &effect);
        break;
    case qor_x11::Event::kDragOver:
        // Without a preceding enter there is no data, and the target is not called.
        if (target && gDragData) target->DragOver(0, at, &effect);
        break;
    case qor_x11::Event::kDragLeave:
        if (target && gDragData) target->DragLeave();
        endDrag();
        break;
    case qor_x11::Event::kDrop:
        if (target && gDragData) target->Drop(gDragData, 0, at, &effect);
        endDrag();
        break;
    default: break;
    }
    st.dragCursorSet = false;
}

void deliver(const qor_x11::Event& e) {
    Window* w = findNative(e.window);
    // Events can still arrive for a window that is already gone; they are dropped.
    if (!w) return;
    State& st = state();
    using E = qor_x11::Event;
    switch (e.type) {
    case E::kButtonPress:
        st.pointerWindow = w->handle;
        // Wheel buttons act on the press alone; their releases match no case below.
        if (e.button >= 4 && e.button <= 7)
            sendWheel(w, e);
        else if (e.button >= 1 && e.button <= 3)
            sendButton(w, e, true);
        break;
    case E::kButtonRelease:
        if (e.button >= 1 && e.button <= 3) sendButton(w, e, false);
        break;
    case E::kMotion: {
        st.pointerWindow = w->handle;
        setKeyStates(e.state);
        int x = 0, y = 0;
        HWND target = mouseTarget(w->handle, e, x, y);
        SendMessageW(target, WM_MOUSEMOVE, mouseKeys(e.state), MAKELPARAM(x, y));
        break;
    }
    case E::kEnter: st.pointerWindow = w->handle; break;
    case E::kLeave:
        // Moving into a child window does not count as leaving. The request is cleared before the
        // message is sent, so the handler can ask for tracking again.
        if (!e.inferior && w->trackLeave && st.capture != w->handle) {
            w->trackLeave = false;
            SendMessageW(w->handle, WM_MOUSELEAVE, 0, 0);
        }
        break;
    case E::kKeyPress:
    case E::kKeyRelease: sendKey(w, e, e.type == E::kKeyPress); break;
    case E::kFocusOut:
        // The host (or another program) took the keyboard from the focus window.
        if (!e.inferior && st.focus == w->handle) SetFocus(nullptr);
        break;
    // Only marks the area as needing paint; the drawing waits for paintAll, which lets several
    // exposures share one paint.
    case E::kExpose: addUpdate(w, RECT{e.x, e.y, e.x + e.width, e.y + e.height}); break;
    case E::kDragEnter:
    case E::kDragOver:
    case E::kDragLeave:
    case E::kDrop: sendDrag(w, e); break;
    default: break;
    }
}

void readEvents() {
    qor_x11::Event e;
    // Bounded, so a flood of events cannot hold the host's thread.
    for (int i = 0; i < 1024 && qor_x11::nextEvent(e, 0); ++i) deliver(e);
}

void paintAll() {
    // Handles are collected under the lock and painted without it, because a paint procedure may
    // use the window tables.
    std::vector<HWND> order;
    {
        std::lock_guard<std::mutex> lock(state().tables);
        for (auto& entry : state().windows)
            if (entry.second->native && entry.second->hasUpdate) order.push_back(entry.first);
    }
    for (HWND handle : order) {
        Window* w = find(handle);
        // An earlier paint in this round may have destroyed this window or already painted it.
        if (!w || !w->hasUpdate) continue;
        if (w->proc) {
            w->proc(handle, WM_PAINT, 0, 0);
        } else {
            PAINTSTRUCT paint;
            BeginPaint(handle, &paint);
            EndPaint(handle, &paint);
        }
    }
    qor_x11::flush();
}

// Runs one round on the native thread. Painting comes last, so that changes made by events, timers
// and posted messages show up in the same round.
void service(bool runMessages) {
    if (!onNativeThread() || gPumpDepth > 0) return;
    ++gPumpDepth;
    readEvents();
    if (runMessages) {
        MSG m;
        // Limited like the event loop, so timers that keep firing cannot hold the thread.
        for (int i = 0; i < 64 && PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++i) DispatchMessageW(&m);
        qor_platform::deliverPosted();
    }
    paintAll();
    --gPumpDepth;
}

unsigned cursorShape(HCURSOR cursor) {
    // Shapes of the X cursor font.
    switch (reinterpret_cast<ULONG_PTR>(cursor)) {
    case 32514: return 150;  // watch
    case 32644: return 108;  // horizontal double arrow
    case 32645: return 116;  // vertical double arrow
    case 32646: return 52;   // fleur
    case 32643: return 12;   // bottom-left corner
    case 32642: return 14;   // bottom-right corner
    case 32648: return 24;   // circle
    case 32649: return 60;   // hand
    default: return 68;      // left pointer
    }
}

}  // namespace

bool attachNative(Window* w, unsigned long nativeParent) {
    State& st = state();
    // While native windows exist, a window made on another thread is refused.
    if (st.nativeCount > 0 && GetCurrentThreadId() != gNativeThread) return false;
    if (!qor_x11::connect()) return false;
    // A host's window must be one the server knows; the layer's own are.
    if (!findNative(nativeParent) && !qor_x11::isWindow(nativeParent)) {
        qor_x11::releaseIfUnused();
        return false;
    }
    const unsigned long id =
        qor_x11::createWindow(nativeParent, w->x, w->y, w->width, w->height, qor_x11::WindowKind::kChild);
    qor_x11::Surface* surface =
        id ? qor_x11::createSurface(std::max(w->width, 1), std::max(w->height, 1), true) : nullptr;
    // The memory DC gets the pixels and the width but no stride, so rows must be packed at four
    // bytes a pixel: a width of 100 needs exactly 400.
    if (!surface || qor_x11::surfaceStride(surface) != std::max(w->width, 1) * 4) {
        qor_x11::destroySurface(surface);
        if (id) qor_x11::destroyWindow(id);
        qor_x11::releaseIfUnused();
        return false;
    }
    // The window is touched only after everything has succeeded, so a failed attempt leaves its
    // fields as they were.
    w->native = id;
    w->surface = surface;
    // A window without area still has a surface of at least 1 by 1, but no device context until it
    // gets a size.
    w->dc = w->width > 0 && w->height > 0
                ? qor_platform::createMemoryDCOver(qor_x11::surfacePixels(surface), w->width, w->height)
                : nullptr;
    if (st.nativeCount++ == 0) gNativeThread = GetCurrentThreadId();
    return true;
}

void detachNative(Window* w) {
    if (!w->native) return;
    if (gDragWindow == w->handle) endDrag();
    // The device context draws into the surface's pixels, so it has to go first.
    if (w->dc) qor_platform::deleteMemoryDC(w->dc);
    w->dc = nullptr;
    qor_x11::destroySurface(w->surface);
    qor_x11::destroyWindow(w->native);
    w->surface = nullptr;
    w->native = 0;
    w->nativeUpdates.clear();
    if (--state().nativeCount == 0) gNativeThread = 0;
    qor_x11::releaseIfUnused();
}

// The surface cannot grow in place, so it is replaced along with the device context over it. The
// caller must pass a native window, as this is not tested here.
void resizeNative(Window* w) {
    if (w->dc) qor_platform::deleteMemoryDC(w->dc);
    w->dc = nullptr;
    qor_x11::destroySurface(w->surface);
    w->surface = qor_x11::createSurface(std::max(w->width, 1), std::max(w->height, 1), true);
    if (w->surface && w->width > 0 && w->height > 0)
        w->dc = qor_platform::createMemoryDCOver(qor_x11::surfacePixels(w->surface), w->width, w->height);
    // These rectangles were meant for the old surface and could lie outside the new one.
    w->nativeUpdates.clear();
    qor_x11::moveResizeWindow(w->native, w->x, w->y, w->width, w->height);
}

void moveNative(Window* w) {
    if (w->native) qor_x11::moveResizeWindow(w->native, w->x, w->y, w->width, w->height);
}

void showNative(Window* w) {
    if (w->native) qor_x11::showWindow(w->native, (w->style & WS_VISIBLE) != 0);
}

bool nativeScreenOrigin(const Window* w, int& x, int& y) {
    // The thread is tested before the server is asked, so a call from another thread just gets
    // false.
    return w && w->native && onNativeThread() && qor_x11::screenPosition(w->native, x, y);
}

bool nativeCursor(POINT& out) {
    State& st = state();
    if (st.dragCursorSet) {
        out = st.dragCursor;
        return true;
    }
    int x = 0, y = 0;
    unsigned mask = 0;
    if (!onNativeThread() || !qor_x11::queryPointer(x, y, mask)) return false;
    out = POINT{x, y};
    return true;
}

void focusNative(Window* w) {
    if (!onNativeThread()) return;
    // Only a text field takes the keyboard from the host; focus elsewhere gives it back.
    if (w && w->native && takesText(w))
        qor_x11::setFocus(w->native);
    else
        qor_x11::releaseFocus();
}

void cursorNative(HCURSOR cursor) {
    if (!onNativeThread()) return;
    // The capturing window decides the cursor if it is native; otherwise the window the pointer
    // was last seen in does.
    Window* w = find(state().capture);
    if (!w || !w->native) w = find(state().pointerWindow);
    if (w && w->native) qor_x11::setCursor(w->native, cursorShape(cursor));
}

void dropTargetRegistered(HWND window) {
    Window* w = find(window);
    if (w && w->native) qor_x11::acceptDrops(w->native);
}

void beginNativePaint(Window* w, const RECT& paint) {
    if (!w->native || !w->dc) return;
    const RECT& r = paint;
    // The pixels to draw into are fetched anew for each paint, so the device context must be
    // pointed at them before any drawing.
    qor_platform::setMemoryDCPixels(w->dc,
                                    qor_x11::beginFrame(w->surface, r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Limits drawing to the update area; endNativePaint lifts the limit again.
    qor_platform::setMemoryDCClip(w->dc, &w->update);
}

void endNativePaint(Window* w) {
    if (!w->native) return;
    if (w->dc) qor_platform::setMemoryDCClip(w->dc, nullptr);
    // Only the rectangles recorded for this paint are sent. They are cleared afterwards, so the
    // next paint does not send them again.
    for (const RECT& r : w->nativeUpdates)
        qor_x11::present(w->native, w->surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
    w->nativeUpdates.clear();
    qor_x11::flush();
}

// Reads events and paints, but dispatches no timers or posted messages.
void serviceAfterTimer() { service(false); }

bool isNativeThread() { return onNativeThread(); }

bool isNativeWindow(HWND window) {
    Window* w = find(window);
    return w && w->native && onNativeThread();
}

void fillBox(BYTE* pixels, int stride, int width, int height, const RECT& box, COLORREF color) {
    // Clamps the box to the image; right and bottom are exclusive. Columns -5 to 20 in a width of
    // 10 become 0 to 10, and a box wholly outside leaves the loops empty.
    const int left = std::max<int>(box.left, 0), right = std::min<int>(box.right, width);
    const int top = std::max<int>(box.top, 0), bottom = std::min<int>(box.bottom, height);
    // A COLORREF has red in its lowest byte, while the pixels start with blue: 0x00112233 is
    // written as 11 22 33 FF.
    const BYTE bgra[4] = {BYTE((color >> 16) & 0xFF), BYTE((color >> 8) & 0xFF), BYTE(color & 0xFF), 255};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) std::memcpy(pixels + static_cast<size_t>(y) * stride + x * 4, bgra, 4);
}

}  // namespace qor_window

namespace qor_platform {

void pumpNativeWindows() { qor_window::service(true); }

// Gives -1 on other threads and when there are no native windows, so a caller must test it before
// waiting on it.
int nativeEventDescriptor() { return qor_window::onNativeThread() ? qor_x11::connectionFd() : -1; }

int nativeWindowCount() { return qor_window::state().nativeCount; }

// Returns 0 both for an unknown handle and for a headless window.
unsigned long nativeWindowId(HWND window) {
    qor_window::Window* w = qor_window::find(window);
    return w ? w->native : 0;
}

void setHeadlessWindows(bool headless) { qor_x11::setHeadless(headless); }

namespace {
NativeTextPainter* gPainter = nullptr;
}  // namespace

// Only the pointer is stored, so the painter must stay alive until another one or null replaces
// it.
void setNativeTextPainter(NativeTextPainter* painter) { gPainter = painter; }
NativeTextPainter* nativeTextPainter() { return gPainter; }

}  // namespace qor_platform
