// Headless windows of the Win32 stand-in. Windows live on the thread that uses
// them, and only the tables they share are locked (State::tables); window
// procedures are called with no lock held.
#include <windows.h>

#include "window_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor_window {

// Handles run 0x1000, 0x1010, 0x1020 and so on and are not reused, so mayBeNativeWindow can tell
// an issued one by range and remainder alone, even after its window is gone.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 0x10;

// The lambda runs once, on the first call, and sets nextHandle before any caller sees the state.
State& state() {
    static State& s = []() -> State& {
        static State made;
        made.nextHandle = kFirstHandle;
        return made;
    }();
    return s;
}

// The lock covers the lookup alone. The pointer is used after it is released, so it holds only
// until the window's own thread destroys the window. Since the mutex is not recursive, a caller
// already holding tables must not come here.
Window* find(HWND handle) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.tables);
    auto it = s.windows.find(handle);
    return it == s.windows.end() ? nullptr : it->second.get();
}

Window* findNative(unsigned long native) {
    // Headless windows keep native at 0, so without this test a zero id would match the first of
    // them.
    if (!native) return nullptr;
    std::lock_guard<std::mutex> lock(state().tables);
    for (auto& entry : state().windows)
        if (entry.second->native == native) return entry.second.get();
    return nullptr;
}

// A long-running host keeps calling: the oldest half of the record goes when it is full.
constexpr size_t kMaxCalls = 100000;

// Takes the tables lock itself, so callers must not hold it. The name is kept as a pointer and has
// to outlive the record; the callers here pass string literals.
void record(const char* name, HWND window, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
    std::lock_guard<std::mutex> lock(state().tables);
    std::vector<qor_platform::WindowCall>& calls = state().calls;
    // At 100000 entries the first 50000 go, and the new call makes 50001. This shifts the entries,
    // so a pointer from lastWindowCall does not survive it.
    if (calls.size() >= kMaxCalls) calls.erase(calls.begin(), calls.begin() + kMaxCalls / 2);
    calls.push_back(qor_platform::WindowCall{name, window, a, b, c, d});
}

// A null name gives the empty key. RegisterClassW refuses that key, so creating a window with a
// null class name fails at the class lookup.
std::u16string classKey(LPCWSTR name) {
    std::u16string key;
    if (!name) return key;
    for (const WCHAR* p = name; *p; ++p) key += *p;
    return key;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    // Each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair gives two.
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Positions are relative to the parent, so a headless window's origin is the sum up the chain: a
// child at (10, 5) in a window at (100, 50) is at (110, 55) on the screen.
void screenOrigin(const Window* w, int& x, int& y) {
    x = 0;
    y = 0;
    if (nativeScreenOrigin(w, x, y)) return;
    for (; w; w = w->parent) {
        x += w->x;
        y += w->y;
    }
}

void resizeDC(Window* w) {
    if (w->native) {
        resizeNative(w);
        return;
    }
    // A memory DC is made for one size, so a resize replaces it. An HDC obtained from BeginPaint
    // must not be kept across a size change.
    if (w->dc) qor_platform::deleteMemoryDC(w->dc);
    w->dc = qor_platform::createMemoryDC(w->width, w->height);
}

// Clips the rectangle to the window before adding it: in a 100 by 50 window, (-10, -10, 30, 20)
// becomes (0, 0, 30, 20). What is empty after clipping leaves the pending area as it was.
void addUpdate(Window* w, const RECT& r) {
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w->width),
           std::min<LONG>(r.bottom, w->height)};
    if (c.right <= c.left || c.bottom <= c.top) return;
    if (w->native) {
        // A few separate parts; past that, one that holds them all.
        std::vector<RECT>& parts = w->nativeUpdates;
        // With 16 parts stored, the next one is merged with them into a single rectangle, so the
        // list cannot grow past 16.
        if (parts.size() >= 16) {
            RECT all = c;
            for (const RECT& p : parts) {
                all.left = std::min(all.left, p.left);
                all.top = std::min(all.top, p.top);
                all.right = std::max(all.right, p.right);
                all.bottom = std::max(all.bottom, p.bottom);
            }
            parts.assign(1, all);
        } else {
            parts.push_back(c);
        }
    }
    // While hasUpdate is false, update still holds an old rectangle and has to be overwritten, not
    // joined. After that it grows as a bounding box: (0, 0, 10, 10) and (50, 50, 60, 60) give (0,
    // 0, 60, 60).
    if (!w->hasUpdate) {
        w->update = c;
        w->hasUpdate = true;
        return;
    }
    w->update.left = std::min(w->update.left, c.left);
    w->update.top = std::min(w->update.top, c.top);
    w->update.right = std::max(w->update.right, c.right);
    w->update.bottom = std::max(w->update.bottom, c.bottom);
}

// A handle that may name a native host window: not one this layer handed out (a
// destroyed window's handle is stale, not foreign) and not in the low 64 KiB that
// no native window system uses for its ids.
bool mayBeNativeWindow(HWND handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    uintptr_t next = 0;
    {
        std::lock_guard<std::mutex> lock(state().tables);
        next = state().nextHandle;
    }
    // The range test alone is not enough: after 3840 windows the next handle is 0x10000, and from
    // there a stale handle would pass for a native id.
    const bool issuedHere = value >= kFirstHandle && value < next && (value - kFirstHandle) % kHandleStep == 0;
    return !issuedHere && value >= 0x10000;
}

// Must run on the thread that is to own the window, as that id is stored for posted messages. The
// window has no class or procedure yet; it enters the table last, once its size, drawing surface
// and parent link are set.
HWND newWindow(Window* parent, int x, int y, int width, int height, unsigned long nativeParent) {
    auto w = std::make_unique<Window>();
    {
        std::lock_guard<std::mutex> lock(state().tables);
        w->handle = reinterpret_cast<HWND>(state().nextHandle);
        state().nextHandle += kHandleStep;
    }
    w->thread = GetCurrentThreadId();
    w->parent = parent;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    // When there is no native parent, or attachNative declines, the window gets a memory DC and
    // stays headless.
    if (!nativeParent || !attachNative(w.get(), nativeParent)) resizeDC(w.get());
    // The whole window starts out needing paint; one with no width or height gets no pending area.
    addUpdate(w.get(), RECT{0, 0, width, height});
    HWND handle = w->handle;
    // The child list holds plain pointers, while the table owns the windows. DestroyWindow
    // therefore has to take a window out of this list before freeing it.
    if (parent) parent->children.push_back(w.get());
    std::lock_guard<std::mutex> lock(state().tables);
    state().windows[handle] = std::move(w);
    return handle;
}

}  // namespace qor_window

using namespace qor_window;

// Answers 0 for a missing name or procedure, an empty name or one already registered. The key is a
// copy of the name, so lookups do not need the caller's string, though the stored WNDCLASSW still
// holds its pointer.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    const std::u16string key = classKey(windowClass->lpszClassName);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.tables);
    if (key.empty() || s.classes.count(key)) return 0;
    s.classes[key] = *windowClass;
    return static_cast<ATOM>(s.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    const std::u16string key = classKey(className);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.tables);
    // A class stays registered while a window of any thread still uses it.
    for (const auto& entry : s.windows)
        if (entry.second->className == key) return FALSE;
    return s.classes.erase(key) ? TRUE : FALSE;
}

// Finds the class procedure, settles the parent, makes the window and fills in its class,
// procedure and styles before the first message, so WM_CREATE already sees them. An unknown class
// or a refused parent returns null before anything is made.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
    const std::u16string key = classKey(className);
    WNDPROC classProc = nullptr;
    {
        std::lock_guard<std::mutex> lock(state().tables);
        auto cls = state().classes.find(key);
        if (cls == state().classes.end()) return nullptr;
        classProc = cls->second.lpfnWndProc;
    }
    Window* parentWindow = nullptr;
    HWND foreign = nullptr;
    if (parent) {
        parentWindow = find(parent);
        // A child on a native host window (an X11 window id, say) stays headless and
        // only remembers that parent; an unknown owner of a top-level window fails.
        if (!parentWindow) {
            // With WS_CHILD, a parent such as 0x2400007 is accepted if this layer did not issue
            // it, while the handle of a destroyed window is refused.
            if (!(style & WS_CHILD) || !mayBeNativeWindow(parent)) return nullptr;
            foreign = parent;
        }
    } else if (style & WS_CHILD) {
        return nullptr;
    }
    // Under a window on an X server, or a host's X window, the window is a real one too.
    const unsigned long nativeParent =
        parentWindow ? parentWindow->native : static_cast<unsigned long>(reinterpret_cast<uintptr_t>(foreign));
    // Negative sizes become 0. For a top-level window or one under a headless parent, nativeParent
    // is 0 and the window is headless too.
    HWND handle = newWindow(parentWindow, x, y, std::max(width, 0), std::max(height, 0), nativeParent);
    Window* w = find(handle);
    w->foreignParent = foreign;
    {
        // Read by UnregisterClassW on any thread.
        std::lock_guard<std::mutex> lock(state().tables);
        w->className = key;
    }
    w->classNameUtf8 = toUtf8(key);
    w->proc = classProc;
    w->style = style;
    w->exStyle = exStyle;
    showNative(w);
    // The procedure may destroy its window during WM_CREATE, so the handle is looked up again
    // before the text is sent.
    w->proc(handle, WM_CREATE, 0, 0);
    // The window text, as the creation's default handling would store it.
    if (windowName && windowName[0] && find(handle))
        w->proc(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(windowName));
    return handle;
}

// Children go first, from the last to the first. Each nested call removes its window from this
// list, which is what ends the loop. With children A and B, B is gone first, then A, and only then
// does the parent get WM_DESTROY.
BOOL DestroyWindow(HWND handle) {
    Window* w = find(handle);
    if (!w) return FALSE;
    while (!w->children.empty()) DestroyWindow(w->children.back()->handle);
    // The handle still resolves here, so the procedure can read its user data and free what hangs
    // on it.
    if (w->proc) w->proc(handle, WM_DESTROY, 0, 0);
    // Cleared after WM_DESTROY, so focus or capture taken by that handler is dropped as well. No
    // WM_KILLFOCUS is sent.
    if (state().focus == handle) state().focus = nullptr;
    if (state().capture == handle) state().capture = nullptr;
    if (w->parent) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
    // Messages still queued for this handle would otherwise be dispatched to a window that no
    // longer exists.
    qor_platform::dropWindowMessages(w->thread, handle);
    if (state().pointerWindow == handle) state().pointerWindow = nullptr;
    detachNative(w);
    if (w->dc) qor_platform::deleteMemoryDC(w->dc);
    // Declared outside the locked block so that the Window is freed after the lock is released.
    std::unique_ptr<Window> gone;
    {
        std::lock_guard<std::mutex> lock(state().tables);
        auto it = state().windows.find(handle);
        gone = std::move(it->second);
        state().windows.erase(it);
    }
    return TRUE;
}

BOOL IsWindow(HWND window) { return find(window) ? TRUE : FALSE; }

// Any command other than SW_HIDE makes the window visible. The answer is the visibility before the
// call, not success.
BOOL ShowWindow(HWND window, int command) {
    Window* w = find(window);
    if (!w) return FALSE;
    record("ShowWindow", window, command);
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (command == SW_HIDE)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    showNative(w);
    return wasVisible;
}

// Only the procedure and the user data can be changed. The old procedure is returned so that a
// subclassing one can pass messages on to it, and a null procedure is refused, leaving the current
// one in place.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    Window* w = find(window);
    if (!w) return 0;
    if (index == GWLP_WNDPROC) {
        if (!value) return 0;
        const LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    }
    if (index != GWLP_USERDATA) return 0;
    const LONG_PTR old = w->userData;
    w->userData = value;
    return old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    Window* w = find(window);
    if (!w) return 0;
    switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    default: return 0;
    }
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_PAINT) {
        // Validates the update area, as the default handling does.
        PAINTSTRUCT paint;
        // BeginPaint clears hasUpdate. Without it a window that ignores WM_PAINT would be asked
        // again by every UpdateWindow.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
    }
    // A key left to the default handling is not taken: the layer hands it on to the host.
    if (message == WM_KEYDOWN || message == WM_KEYUP) return 1;
    return 0;
}

// Runs the procedure at once on the calling thread, whichever thread owns the window. A window
// without a procedure answers 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(window);
    if (!w) return FALSE;
    // The message goes to the queue of the window's own thread, not the caller's.
    return qor_platform::postWindowMessage(w->thread, window, message, wParam, lParam);
}

HWND GetParent(HWND window) {
    Window* w = find(window);
    if (!w) return nullptr;
    return w->parent ? w->parent->handle : w->foreignParent;
}

HWND GetAncestor(HWND window, UINT flags) {
    Window* w = find(window);
    if (!w) return nullptr;
    // Unlike GetParent, this leaves out a foreign parent; GA_ROOT likewise ends at the topmost
    // window of this layer.
    if (flags == GA_PARENT) return w->parent ? w->parent->handle : nullptr;
    if (flags == GA_ROOT) {
        while (w->parent) w = w->parent;
        return w->handle;
    }
    return nullptr;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    Window* w = find(window);
    if (!w || !rect) return FALSE;
    int x, y;
    screenOrigin(w, x, y);
    *rect = RECT{x, y, x + w->width, y + w->height};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    Window* w = find(window);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = find(window);
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE) && (x != w->x || y != w->y)) {
        w->x = x;
        w->y = y;
        moveNative(w);
    }
    if (!(flags & SWP_NOSIZE) && (cx != w->width || cy != w->height)) {
        w->width = std::max(cx, 0);
        w->height = std::max(cy, 0);
        resizeDC(w);
        // The pending area was clipped to the old size, so the whole new area replaces it. With
        // SWP_NOREDRAW nothing is left pending.
        w->hasUpdate = false;
        if (!(flags & SWP_NOREDRAW)) addUpdate(w, RECT{0, 0, w->width, w->height});
    }
    return TRUE;
}

// A null window stands for the screen, with origin (0, 0). Both handles are checked before any
// point changes. From a window at (110, 55) to one at (100, 50), the point (3, 4) becomes (13, 9).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    int fx = 0, fy = 0, tx = 0, ty = 0;
    if (from) {
        Window* w = find(from);
        if (!w) return 0;
        screenOrigin(w, fx, fy);
    }
    if (to) {
        Window* w = find(to);
        if (!w) return 0;
        screenOrigin(w, tx, ty);
    }
    for (UINT i = 0; i < count; ++i) {
        points[i].x += fx - tx;
        points[i].y += fy - ty;
    }
    const int dx = fx - tx, dy = fy - ty;
    // The shift is packed with y in the high half and x in the low: (10, 5) gives 327690. The
    // masks keep a negative x from spilling into the y half.
    return static_cast<int>((static_cast<unsigned>(dy & 0xFFFF) << 16) | static_cast<unsigned>(dx & 0xFFFF));
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* w = find(window);
    if (!w || !paint) return nullptr;
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = w->dc;
    paint->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    // Cleared before the caller draws, so an area invalidated during the paint stays pending for
    // the next one. From here on the painted rectangle exists only in rcPaint, which is why that
    // is what beginNativePaint receives.
    w->hasUpdate = false;
    beginNativePaint(w, paint->rcPaint);
    return w->dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
    Window* w = find(window);
    if (!w) return FALSE;
    endNativePaint(w);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Window* w = find(window);
    if (!w) return FALSE;
    const RECT r = rect ? *rect : RECT{0, 0, w->width, w->height};
    // The record keeps the rectangle as asked for; addUpdate clips it afterwards. No painting
    // happens here: UpdateWindow or paintWindows sends WM_PAINT later.
    record("InvalidateRect", window, r.left, r.top, r.right, r.bottom);
    (void)erase;
    addUpdate(w, r);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    Window* w = find(window);
    if (!w) return FALSE;
    if (w->hasUpdate) SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

HWND GetFocus() { return state().focus; }

HWND SetFocus(HWND window) {
    if (window && !find(window)) return nullptr;
    HWND old = state().focus;
    // Setting the same focus again sends no messages.
    if (old == window) return old;
    // Set before the messages go out, so a handler that calls GetFocus sees the new window.
    // SendMessageW looks each handle up afresh, so a window destroyed by the first handler is
    // simply skipped.
    state().focus = window;
    focusNative(find(window));
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND SetCapture(HWND window) {
    record("SetCapture", window);
    HWND old = state().capture;
    // A null or unknown handle ends the current capture.
    state().capture = find(window) ? window : nullptr;
    return old;
}

BOOL ReleaseCapture() {
    // Recorded before the reset, so the entry names the window that had the capture.
    record("ReleaseCapture", state().capture);
    state().capture = nullptr;
    return TRUE;
}

HWND GetCapture() { return state().capture; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT event) {
    if (!event || event->cbSize != sizeof(TRACKMOUSEEVENT) || !find(event->hwndTrack)) return FALSE;
    if (event->dwFlags & TME_LEAVE) find(event->hwndTrack)->trackLeave = true;
    record("TrackMouseEvent", event->hwndTrack, event->cbSize, event->dwFlags, event->dwHoverTime);
    return TRUE;
}

SHORT GetKeyState(int key) {
    auto it = state().keys.find(key);
    // A held key gives 0x8001, negative as a SHORT, so both a sign test and a low-bit test see it.
    // A key not in the map counts as up.
    return it != state().keys.end() && it->second ? static_cast<SHORT>(0x8000 | 1) : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    // The position from setCursorPos counts only when nativeCursor has none to give.
    if (!nativeCursor(*point)) *point = state().cursor;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    // The shared system cursors answer their own resource number as the handle.
    return reinterpret_cast<HCURSOR>(reinterpret_cast<ULONG_PTR>(name));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    // Only the shared system icons (a resource number, no module) are known here.
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    // A value above 0xFFFF is a pointer to a name, not a resource number.
    if (instance || id == 0 || id > 0xFFFF) return nullptr;
    return reinterpret_cast<HICON>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    record("SetCursor", nullptr, static_cast<long long>(reinterpret_cast<ULONG_PTR>(cursor)));
    HCURSOR old = state().cursorShape;
    state().cursorShape = cursor;
    cursorNative(cursor);
    return old;
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    // The output never exceeds 1024 units, as the real call limits it.
    constexpr int kLimit = 1024;
    va_list args;
    va_start(args, format);
    int n = 0;
    auto put = [&](WCHAR c) {
        // Stops at 1023 units to leave room for the closing zero. Further output is dropped, but
        // the format is still read to its end.
        if (n < kLimit - 1) buffer[n++] = c;
    };
    auto putAscii = [&](const char* s) {
        // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of
        // sign-extending it.
        for (; *s; ++s) put(static_cast<WCHAR>(static_cast<unsigned char>(*s)));
    };
    for (const WCHAR* p = format; *p; ++p) {
        if (*p != u'%') {
            put(*p);
            continue;
        }
        // An optional '0' flag and field width, as in "%08X".
        bool zeroPad = false;
        int width = 0;
        if (p[1] == u'0') {
            zeroPad = true;
            ++p;
        }
        while (p[1] >= u'0' && p[1] <= u'9') {
            // The bound keeps a long run of digits from overflowing: the width can reach 2549 at
            // most, and the remaining digits are still skipped.
            if (width < 255) width = width * 10 + static_cast<int>(p[1] - u'0');
            ++p;
        }
        // Zeros go between the sign and the digits: -42 with "%05d" gives "-0042", with "%5d" two
        // spaces and "-42". A number wider than the field is not cut.
        auto putNumber = [&](const char* digits) {
            const bool negative = digits[0] == '-';
            const int pad = width - static_cast<int>(std::strlen(digits));
            if (zeroPad && negative) put(u'-');
            for (int i = 0; i < pad; ++i) put(zeroPad ? u'0' : u' ');
            putAscii(zeroPad && negative ? digits + 1 : digits);
        };
        char text[64];
        switch (*++p) {
        case u'i':
        case u'd':
            std::snprintf(text, sizeof text, "%d", va_arg(args, int));
            putNumber(text);
            break;
        case u'u':
            std::snprintf(text, sizeof text, "%u", va_arg(args, unsigned));
            putNumber(text);
            break;
        case u'x':
            std::snprintf(text, sizeof text, "%x", va_arg(args, unsigned));
            putNumber(text);
            break;
        case u'X':
            std::snprintf(text, sizeof text, "%X", va_arg(args, unsigned));
            putNumber(text);
            break;
        case u'p':
            std::snprintf(text, sizeof text, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
            putAscii(text);
            break;
        case u's':
            // A null string prints nothing, but its argument is still consumed, so the later ones
            // stay in step.
            for (const WCHAR* s = va_arg(args, const WCHAR*); s && *s; ++s) put(*s);
            break;
        case u'S':
            if (const char* s = va_arg(args, const char*)) putAscii(s);
            break;
        case u'%': put(u'%'); break;
        // The format ended inside a specifier. Stepping back lets the loop's own increment land on
        // the terminator instead of running past it.
        case 0: --p; break;
        // An unknown letter is printed after its '%' without the width, and takes no argument:
        // "%5q" gives "%q".
        default: put(u'%'); put(*p);
        }
    }
    va_end(args);
    buffer[n] = 0;
    return n;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    record("SetTextColor", nullptr, color);
    qor_platform::setMemoryDCColor(hdc, true, color);
    return color;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    record("SetBkColor", nullptr, color);
    qor_platform::setMemoryDCColor(hdc, false, color);
    return color;
}
