// Windows on an X server for the window stand-in: one connection per module, opened
// when a window is made on a host's X window and closed when the last one goes.
// Only the thread that opened the connection reaches the server; a call from any
// other thread does nothing, answers failure and is counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor_x11 {

using WindowId = unsigned long;

// State bits of input events, as the server reports them.
enum : unsigned {
    kShiftMask = 1u << 0,
    kControlMask = 1u << 2,
    kAltMask = 1u << 3,
    kButton1Mask = 1u << 8,   // left
    kButton2Mask = 1u << 9,   // middle
    kButton3Mask = 1u << 10,  // right
};

// Headless windows everywhere, asked for by a caller or by QOR_HEADLESS in the environment.
void setHeadless(bool headless);
bool headless();
// Opens the connection to $DISPLAY when none is open; false when headless, without a
// display or when the server does not answer.
bool connect();
bool connected();
// Closes the connection when it holds no window any more.
void releaseIfUnused();
// The connection's descriptor; -1 when not connected.
int connectionFd();
// True when the server knows a window of that id.
bool isWindow(WindowId id);
// True when the window and all its ancestors are mapped.
bool isViewable(WindowId id);

enum class WindowKind { kChild, kPopup, kTopLevel };
// A window of the given size inside parent (the root for 0); 0 on failure.
WindowId createWindow(WindowId parent, int x, int y, int width, int height, WindowKind kind);
void destroyWindow(WindowId window);
void showWindow(WindowId window, bool shown);
void moveResizeWindow(WindowId window, int x, int y, int width, int height);
// The window's top-left corner on the screen.
bool screenPosition(WindowId window, int& x, int& y);
// The pointer on the screen and the state bits of buttons and modifiers.
bool queryPointer(int& x, int& y, unsigned& state);
// Cursor shapes of the cursor font; 0 gives the window its parent's cursor again.
void setCursor(WindowId window, unsigned shape);
// Gives the keyboard to one of the layer's windows (a text field being edited);
// the focus it takes from a window of another client is remembered.
void setFocus(WindowId window);
// Gives the keyboard back to the remembered focus when a window of the layer holds it.
void releaseFocus();
// A key event the layer's window does not use, sent on to another client's window
// (a host's parent window) as if typed there; it travels up to the first ancestor
// that takes keys.
void sendKey(WindowId target, const struct Event& e);
// Takes pointer and keyboard for a pop-up, reporting all their events to that window (it
// must be viewable); false when the server refuses the pointer. The server ends the grab
// when the window stops being viewable.
bool grabInput(WindowId window);
void releaseInput();
void screenSize(int& width, int& height);
// Windows can take files dragged onto them.
void acceptDrops(WindowId window);

// A block of pixels (blue, green, red, alpha bytes; top row first) that goes to windows,
// through shared memory when the server offers it. A shared surface made for frames holds
// two buffers, so that a frame is drawn while the server still reads the last one.
struct Surface;
Surface* createSurface(int width, int height, bool frames = false);
void destroySurface(Surface* surface);
uint8_t* surfacePixels(Surface* surface);
int surfaceStride(Surface* surface);
// Starts a frame that draws the rectangle again and answers the pixels to draw into: with two
// buffers the other one, once the server has read it, holding the last frame outside the
// rectangle; otherwise the surface's pixels. A frame's puts come after it.
uint8_t* beginFrame(Surface* surface, int x, int y, int width, int height);
// Sends the rectangle (clipped to the surface) to the same place of the window.
void present(WindowId window, Surface* surface, int x, int y, int width, int height);
void flush();
// Waits until the server has handled every request.
void sync();

struct Stats {
    uint64_t pixelsSent = 0;
    uint64_t puts = 0;
    uint64_t offThreadCalls = 0;
    bool sharedMemory = false;
};
Stats stats();
void resetStats();

struct Event {
    enum Type {
        kNone,
        kButtonPress,
        kButtonRelease,
        kMotion,
        kEnter,
        kLeave,
        kKeyPress,
        kKeyRelease,
        kFocusIn,
        kFocusOut,
        kExpose,
        kDragEnter,
        kDragOver,
        kDragLeave,
        kDrop,
    };
    Type type = kNone;
    WindowId window = 0;
    int x = 0, y = 0;                // in the window; expose: the area's corner
    int rootX = 0, rootY = 0;        // on the screen
    int width = 0, height = 0;       // expose area
    unsigned state = 0;              // buttons and modifiers before the event
    unsigned button = 0;             // 1 left, 2 middle, 3 right, 4-7 wheel
    int virtualKey = 0;              // keys: the Windows virtual-key code, 0 for none
    unsigned keycode = 0;            // keys: the server's key code
    std::string text;                // keys: the characters typed, UTF-8
    bool inferior = false;           // enter, leave, focus: to or from a child window
    unsigned long time = 0;          // server milliseconds
    std::vector<std::string> files;  // drags: the paths of the files offered
};
// The next event for a window of the layer, waiting at most timeoutMs (0: none waits).
// Drags are answered here: a drag that offers files is taken by the whole window, and it
// is reported once the file list has come.
bool nextEvent(Event& out, int timeoutMs);
}  // namespace qor_x11
