// The window table shared by the headless windows and their X11 counterparts.
#pragma once
#include <windows.h>

#include "win32/menu.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor_x11 {
struct Surface;
}

namespace qor_window {

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    std::u16string className;
    std::string classNameUtf8;
    WNDPROC proc = nullptr;
    Window* parent = nullptr;
    HWND foreignParent = nullptr;  // a host's native parent the layer does not own
    std::vector<Window*> children;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0, exStyle = 0;
    LONG_PTR userData = 0;
    HDC dc = nullptr;
    bool hasUpdate = false;
    RECT update{0, 0, 0, 0};
    // On an X server: the window, the pixels its device context draws into and the
    // parts to send at the next paint.
    unsigned long native = 0;
    qor_x11::Surface* surface = nullptr;
    std::vector<RECT> nativeUpdates;
    bool trackLeave = false;
};

struct State {
    // Instances are made and destroyed on several threads at once, each with the
    // windows of its own thread: this lock keeps the tables they share (the
    // classes, the windows by handle, the next handle and the call record); a
    // window itself belongs to its thread.
    std::mutex tables;
    std::map<std::u16string, WNDCLASSW> classes;
    std::map<HWND, std::unique_ptr<Window>> windows;
    uintptr_t nextHandle = 0;
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::map<int, bool> keys;
    POINT cursor{0, 0};
    HCURSOR cursorShape = nullptr;
    std::vector<qor_platform::WindowCall> calls;
    std::vector<qor_platform::PostedMessage> postedView;
    int nativeCount = 0;
    HWND pointerWindow = nullptr;  // the native window the pointer was last seen in
    bool dragCursorSet = false;    // a drag reports where the pointer is
    POINT dragCursor{0, 0};
};

State& state();
Window* find(HWND handle);
Window* findNative(unsigned long native);
void addUpdate(Window* w, const RECT& r);
// A new window of the layer; inside nativeParent on an X server when one is given.
HWND newWindow(Window* parent, int x, int y, int width, int height, unsigned long nativeParent = 0);

// X11 counterparts (win32_native.cpp). attachNative makes the window a real one inside
// nativeParent and answers whether it did; the others do nothing for headless windows.
bool attachNative(Window* w, unsigned long nativeParent);
void detachNative(Window* w);
void resizeNative(Window* w);
void moveNative(Window* w);
void showNative(Window* w);
bool nativeScreenOrigin(const Window* w, int& x, int& y);
bool nativeCursor(POINT& out);
// The keyboard follows the focus to a text field and back to the host from anything else (w may be null).
void focusNative(Window* w);
void cursorNative(HCURSOR cursor);
void dropTargetRegistered(HWND window);
// The update area goes to the server when the paint ends.
// Starts a paint of the rectangle (empty when nothing is to be drawn).
void beginNativePaint(Window* w, const RECT& paint);
void endNativePaint(Window* w);
// The thread that owns the windows on the server.
bool isNativeThread();
// While windows are on the server on this thread, dialogs go to the desktop's dialog
// program (zenity or kdialog).
bool desktopDialogsApply();
// Whether the desktop has a dialog program to ask the user with.
bool desktopDialogToolFound();
// A message box through that program; without one the text goes to standard error and
// the fallback answers.
int desktopMessageBox(const std::string& caption, const std::string& text, UINT style, int fallback);
enum class DesktopDialog { kOpen, kSave, kFolder };
// The chosen path; false for a cancel, a failure or when no program is there. Filters are
// (name, patterns separated by spaces).
bool desktopFileDialog(DesktopDialog kind, const std::string& title, const std::string& start,
                       const std::vector<std::pair<std::string, std::string>>& filters, std::string& path);
// A window of the layer on the server, on the thread that owns them.
bool isNativeWindow(HWND window);
// Runs a pop-up menu of these items at the screen point until a choice, a dismissal or
// the loss of the owner's X window; the chosen id, or -1.
long long runNativeMenu(const std::vector<qor_platform::MenuItemRecord>& items, unsigned long owner, int x, int y);
// Fills and strokes on BGRA pixels for what the layer draws itself.
void fillBox(BYTE* pixels, int stride, int width, int height, const RECT& box, COLORREF color);
// After a timer's procedure: the server's events and the paints, as the pump would.
void serviceAfterTimer();

}  // namespace qor_window
