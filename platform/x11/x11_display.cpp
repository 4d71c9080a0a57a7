// The connection, windows, cursors, focus and grabs.
#include "x11_state.h"

#include <cstdlib>
#include <cstring>

#include <X11/cursorfont.h>

namespace qor_x11 {

namespace {

// Xlib has a single error handler for the whole process, so errors of other displays are passed on
// to the handler that was there before. For this connection the code is only stored, for trapped()
// to pick up; Xlib's default handler would end the process.
int onError(Display* display, XErrorEvent* error) {
    Connection& c = connection();
    if (display == c.display) {
        c.lastError = error->error_code;
        return 0;
    }
    return c.previousHandler ? c.previousHandler(display, error) : 0;
}

// Surfaces hold blue, green, red, alpha bytes, so a visual with other channel masks would show
// wrong colours. connect() refuses such a screen.
bool standardVisual(Display* display, int screen) {
    Visual* v = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    return (depth == 24 || depth == 32) && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

}  // namespace

Connection& connection() {
    static Connection c;
    return c;
}

// The way to the server for the functions here: a null answer means the caller does nothing. A
// missing connection is not counted, only a call from another thread; the counter is atomic
// because those threads raise it.
Display* guard() {
    Connection& c = connection();
    if (!c.display) return nullptr;
    if (std::this_thread::get_id() != c.owner) {
        c.offThreadCalls.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return c.display;
}

// Errors arrive some time after the request that caused them. XSync waits until the server has
// handled everything sent, so lastError is complete when it is read. It covers all requests since
// the last reset, not just the latest one, and costs a round trip.
bool trapped(Display* display) {
    XSync(display, False);
    Connection& c = connection();
    const bool failed = c.lastError != 0;
    c.lastError = 0;
    return failed;
}

void setHeadless(bool on) { connection().forcedHeadless.store(on, std::memory_order_relaxed); }

// Unset, empty and "0" leave windows on; any other value, even "false", means headless.
bool headless() {
    const char* env = std::getenv("QOR_HEADLESS");
    return connection().forcedHeadless.load(std::memory_order_relaxed) || (env && *env && std::strcmp(env, "0") != 0);
}

bool connected() { return guard() != nullptr; }

bool connect() {
    Connection& c = connection();
    // An open connection is kept as it is; from a thread that does not own it the answer is false.
    if (c.display) return guard() != nullptr;
    const char* name = std::getenv("DISPLAY");
    if (headless() || !name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    // Checked before anything is stored in the Connection, so a refused screen leaves it
    // unconnected.
    if (!standardVisual(display, screen)) {
        XCloseDisplay(display);
        return false;
    }
    c.display = display;
    c.owner = std::this_thread::get_id();
    c.screen = screen;
    c.root = RootWindow(display, screen);
    c.visual = DefaultVisual(display, screen);
    c.depth = DefaultDepth(display, screen);
    c.colormap = DefaultColormap(display, screen);
    c.gc = XCreateGC(display, c.root, 0, nullptr);
    // onError compares with c.display, which therefore has to be set by now. internAtoms also
    // reads the display from c.
    c.previousHandler = XSetErrorHandler(&onError);
    c.lastError = 0;
    internAtoms(c);
    probeSharedMemory(c);
    return true;
}

void releaseIfUnused() {
    Connection& c = connection();
    // Surfaces hold the connection as windows do, so it closes only when both are gone.
    if (!guard() || !c.windows.empty() || c.surfaces > 0) return;
    for (auto& [shape, cursor] : c.cursors) XFreeCursor(c.display, cursor);
    c.cursors.clear();
    XFreeGC(c.display, c.gc);
    // Done while onError is in place and c.display is set, so late errors of the last requests are
    // still taken here and do not reach the previous handler.
    XSync(c.display, False);
    XCloseDisplay(c.display);
    // Another handler may have been put in meanwhile: only ours is taken back.
    XErrorHandler current = XSetErrorHandler(c.previousHandler);
    // The current handler can only be learnt by setting another one, hence the swap and, if it was
    // not ours, the swap back. Should that handler still pass errors on to onError, the null
    // previousHandler makes it answer 0.
    if (current != &onError) XSetErrorHandler(current);
    c.previousHandler = nullptr;
    c.display = nullptr;
    c.gc = nullptr;
    c.drag = DragState{};
    c.pending.clear();
}

int connectionFd() {
    Display* d = guard();
    return d ? ConnectionNumber(d) : -1;
}

namespace {

bool attributesOf(WindowId id, XWindowAttributes& attributes) {
    Display* d = guard();
    if (!d || id == 0) return false;
    // Clears errors left by earlier requests, so that the second call reports only on this query.
    // An id that no longer exists raises BadWindow, which becomes a plain false.
    trapped(d);
    const Status status = XGetWindowAttributes(d, static_cast<Window>(id), &attributes);
    return !trapped(d) && status != 0;
}

}  // namespace

bool isWindow(WindowId id) {
    XWindowAttributes attributes;
    return attributesOf(id, attributes);
}

bool isViewable(WindowId id) {
    XWindowAttributes attributes;
    return attributesOf(id, attributes) && attributes.map_state == IsViewable;
}

WindowId createWindow(WindowId parent, int x, int y, int width, int height, WindowKind kind) {
    Display* d = guard();
    if (!d) return 0;
    Connection& c = connection();
    XSetWindowAttributes a{};
    // Without a background the server does not paint exposed areas first, which would flicker
    // before the pixels arrive.
    a.background_pixmap = None;
    // Border and colormap are given explicitly because the parent may be a host's window of
    // another depth or visual; inheriting them from it would make the server refuse the window
    // with BadMatch.
    a.border_pixel = 0;
    a.colormap = c.colormap;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                   LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask;
    // Override-redirect keeps the window manager from placing or decorating a pop-up. kChild and
    // kTopLevel are made alike; only the parent tells them apart.
    if (kind == WindowKind::kPopup) {
        a.override_redirect = True;
        a.save_under = True;
        mask |= CWOverrideRedirect | CWSaveUnder;
    }
    const Window under = parent ? static_cast<Window>(parent) : c.root;
    // X refuses a size of zero, and a negative one would turn huge as unsigned: 0 and -5 both
    // become 1.
    const Window w =
        XCreateWindow(d, under, x, y, static_cast<unsigned>(width > 0 ? width : 1),
                      static_cast<unsigned>(height > 0 ? height : 1), 0, c.depth, InputOutput, c.visual, mask, &a);
    // XCreateWindow picks the id on the client side and returns before the server has answered, so
    // only the round trip in trapped() shows whether the window exists.
    if (trapped(d) || !w) return 0;
    c.windows.insert(w);
    return w;
}

void destroyWindow(WindowId window) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !c.windows.count(static_cast<Window>(window))) return;
    // A window that goes with the keyboard (a text field) gives it back.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // Has to come before the erase: releaseFocus acts only when the focused window is still in
    // c.windows.
    if (focus == static_cast<Window>(window)) releaseFocus();
    c.windows.erase(static_cast<Window>(window));
    if (c.drag.target == window) c.drag = DragState{};
    XDestroyWindow(d, static_cast<Window>(window));
    XSync(d, False);
    // When the host destroyed its window first, this child went with it and the call above raised
    // BadWindow; that error is dropped here.
    c.lastError = 0;
}

void showWindow(WindowId window, bool shown) {
    Display* d = guard();
    if (!d || !connection().windows.count(static_cast<Window>(window))) return;
    if (shown)
        XMapRaised(d, static_cast<Window>(window));
    else
        XUnmapWindow(d, static_cast<Window>(window));
}

void moveResizeWindow(WindowId window, int x, int y, int width, int height) {
    Display* d = guard();
    if (!d || !connection().windows.count(static_cast<Window>(window))) return;
    XMoveResizeWindow(d, static_cast<Window>(window), x, y, static_cast<unsigned>(width > 0 ? width : 1),
                      static_cast<unsigned>(height > 0 ? height : 1));
}

bool screenPosition(WindowId window, int& x, int& y) {
    Display* d = guard();
    if (!d) return false;
    Window child = 0;
    x = y = 0;
    return XTranslateCoordinates(d, static_cast<Window>(window), connection().root, 0, 0, &x, &y, &child) != 0 &&
           !trapped(d);
}

bool queryPointer(int& x, int& y, unsigned& state) {
    Display* d = guard();
    if (!d) return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    return XQueryPointer(d, connection().root, &root, &child, &x, &y, &wx, &wy, &state) != 0;
}

void setCursor(WindowId window, unsigned shape) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !c.windows.count(static_cast<Window>(window))) return;
    if (shape == 0) {
        XUndefineCursor(d, static_cast<Window>(window));
        return;
    }
    auto it = c.cursors.find(shape);
    // Each shape is created once and shared by all windows until releaseIfUnused frees the
    // cursors.
    if (it == c.cursors.end()) it = c.cursors.emplace(shape, XCreateFontCursor(d, shape)).first;
    XDefineCursor(d, static_cast<Window>(window), it->second);
}

void setFocus(WindowId window) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !c.windows.count(static_cast<Window>(window))) return;
    XWindowAttributes attributes;
    // The server answers BadMatch when a window that is not viewable is given the focus.
    if (!XGetWindowAttributes(d, static_cast<Window>(window), &attributes) || attributes.map_state != IsViewable)
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // None (0) and PointerRoot (1) are not windows. A window of the layer is not remembered
    // either, so going from one text field to the next keeps the host's window as the one to
    // return to.
    if (focus > PointerRoot && !c.windows.count(focus)) c.focusBefore = focus;
    XSetInputFocus(d, static_cast<Window>(window), RevertToParent, CurrentTime);
}

void releaseFocus() {
    Display* d = guard();
    Connection& c = connection();
    if (!d) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // When the user has already moved to another client, its focus is left alone.
    if (!c.windows.count(focus)) return;
    // The window taken from, when it still exists; the pointer's window otherwise.
    XWindowAttributes attributes;
    const bool back = c.focusBefore && XGetWindowAttributes(d, c.focusBefore, &attributes) && !trapped(d) &&
                      attributes.map_state == IsViewable;
    XSetInputFocus(d, back ? c.focusBefore : PointerRoot, RevertToPointerRoot, CurrentTime);
    c.focusBefore = 0;
    // The remembered window can vanish between the check and the call; that error is collected
    // here.
    trapped(d);
}

void sendKey(WindowId target, const Event& e) {
    Display* d = guard();
    Connection& c = connection();
    // A key sent to one of the layer's own windows would come back through nextEvent, so only
    // foreign targets are taken.
    if (!d || !target || c.windows.count(static_cast<Window>(target))) return;
    XKeyEvent key{};
    key.type = e.type == Event::kKeyPress ? KeyPress : KeyRelease;
    key.display = d;
    key.window = static_cast<Window>(target);
    key.root = c.root;
    key.subwindow = None;
    key.time = e.time;
    key.x_root = e.rootX;
    key.y_root = e.rootY;
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(d, c.root, key.window, e.rootX, e.rootY, &x, &y, &child)) {
        key.x = x;
        key.y = y;
    }
    key.state = e.state;
    key.keycode = e.keycode;
    key.same_screen = True;
    XEvent event{};
    event.xkey = key;
    XSendEvent(d, key.window, True, key.type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(d);
    trapped(d);
}

bool grabInput(WindowId window) {
    Display* d = guard();
    if (!d) return false;
    const unsigned events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    if (XGrabPointer(d, static_cast<Window>(window), False, events, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) != GrabSuccess)
        return false;
    // Only the pointer decides the result; a refused keyboard still leaves the grab standing.
    XGrabKeyboard(d, static_cast<Window>(window), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    return true;
}

void releaseInput() {
    Display* d = guard();
    if (!d) return;
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
    XFlush(d);
}

void screenSize(int& width, int& height) {
    Display* d = guard();
    width = height = 0;
    if (!d) return;
    width = DisplayWidth(d, connection().screen);
    height = DisplayHeight(d, connection().screen);
}

void flush() {
    Display* d = guard();
    if (!d) return;
    Connection& c = connection();
    // A shared image must not change before the server has read it.
    if (c.unsyncedSharedPuts) {
        // The server reads a shared image from the memory itself, so sending the request is not
        // enough and the call waits. Ordinary puts carry their pixels in the request, and XFlush
        // will do.
        XSync(d, False);
        c.unsyncedSharedPuts = false;
    } else {
        XFlush(d);
    }
}

void sync() {
    if (Display* d = guard()) {
        XSync(d, False);
        connection().unsyncedSharedPuts = false;
    }
}

// Does not pass through guard(), so reading the counters works without a connection and does not
// itself count as an off-thread call.
Stats stats() {
    Connection& c = connection();
    Stats s;
    s.pixelsSent = c.pixelsSent.load(std::memory_order_relaxed);
    s.puts = c.puts.load(std::memory_order_relaxed);
    s.offThreadCalls = c.offThreadCalls.load(std::memory_order_relaxed);
    s.sharedMemory = c.sharedMemory;
    return s;
}

void resetStats() {
    Connection& c = connection();
    c.pixelsSent.store(0, std::memory_order_relaxed);
    c.puts.store(0, std::memory_order_relaxed);
    c.offThreadCalls.store(0, std::memory_order_relaxed);
}

}  // namespace qor_x11
