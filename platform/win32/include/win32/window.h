// Windows of the Win32 stand-in, headless (versions and metrics come from the system area): classes, child windows,
// user data, window procedures, sent and posted messages, painting into a memory device context per window, focus,
// capture, mouse tracking, key and cursor state from a script. A test API in qor_platform injects input and reads
// pixels.
#pragma once
#include "win32/gdi.h"
#include "win32/module.h"
#include "win32/system.h"
#include "win32/types.h"

#ifndef WM_NULL
#define WM_NULL 0x0000u
#endif
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_ERASEBKGND 0x0014u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_XBUTTONDOWN 0x020Bu
#define WM_XBUTTONUP 0x020Cu
#define WM_XBUTTONDBLCLK 0x020Du
#define WM_MOUSEHWHEEL 0x020Eu
#define WM_MOUSELEAVE 0x02A3u

#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u
#define MK_XBUTTON1 0x0020u
#define MK_XBUTTON2 0x0040u

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_GLOBALCLASS 0x4000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_EX_COMPOSITED 0x02000000u
#define GWLP_USERDATA (-21)
#define GWLP_WNDPROC (-4)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GA_PARENT 1
#define GA_ROOT 2
#define SM_SWAPBUTTON 23
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_DEFERERASE 0x2000u
#define TME_LEAVE 0x00000002u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(HIWORD(wp)))
#define MAKELPARAM(l, h) \
    (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(l, h))))
#define WHEEL_DELTA 120

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DECLARE_QOR_HANDLE(HBRUSH);
typedef WORD ATOM;
typedef DWORD COLORREF;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

#ifndef QOR_WIN32_POINT_DEFINED
#define QOR_WIN32_POINT_DEFINED
#if !__has_include("win32/user.h")
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;
#else
#include "win32/user.h"
#endif
#endif

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
static_assert(sizeof(TRACKMOUSEEVENT) == 24, "TRACKMOUSEEVENT keeps the x64 layout");

ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// Answers whether the window was visible before; SW_HIDE clears WS_VISIBLE, the others set it.
BOOL ShowWindow(HWND window, int command);
// GWLP_USERDATA and GWLP_WNDPROC can be set; GWL_STYLE and GWL_EXSTYLE also read.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread; the message pump delivers it.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetAncestor(HWND window, UINT flags);
HWND GetParent(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// The rectangle joins the window's update area; null means the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);

HWND GetFocus();
// Sends WM_KILLFOCUS to the window losing the focus, then WM_SETFOCUS to the new one.
HWND SetFocus(HWND window);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT event);
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
BOOL GetCursorPos(LPPOINT point);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Shared system icons answer their resource number as a stable handle; named icons, null.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// Handles %i, %d, %u, %x, %X, %p, %s (wide), %S (narrow) and %%, with an optional
// '0' flag and field width on the numbers (e.g. %08X).
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
// Recorded as window calls ("SetTextColor", "SetBkColor") with the colour in a.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);

namespace qor_platform {

// Windows made inside a host's X11 window (and their children) are real X windows; without
// a display, or with QOR_HEADLESS set or headless asked for here, they stay headless. On
// the thread that made them the pump reads the server's events into window messages, runs
// due timers and posted messages, and sends what was painted; it does nothing elsewhere.
void pumpNativeWindows();
// The X connection's descriptor on that thread while real windows exist; -1 otherwise.
int nativeEventDescriptor();
int nativeWindowCount();
// The window's X window id; 0 for a headless window.
unsigned long nativeWindowId(HWND window);
void setHeadlessWindows(bool headless);

// Text in what the layer itself draws on an X server (pop-up menus, edit fields); the
// toolkit supplies it. Without one those show no text.
class NativeTextPainter {
public:
    virtual ~NativeTextPainter() = default;
    // Width in pixels of the text at the size.
    virtual double textWidth(const char* utf8, double size) = 0;
    // Draws one line into BGRA pixels (top row first), centred on the box's height and
    // placed by align: 0 left, 1 centre, 2 right.
    virtual void drawText(BYTE* pixels, int width, int height, int stride, const RECT& box, int align, double size,
                          const char* utf8, COLORREF color) = 0;
};
void setNativeTextPainter(NativeTextPainter* painter);
NativeTextPainter* nativeTextPainter();

// A top-level host window at a screen position, with a memory device context of its size.
HWND createHostWindow(int x, int y, int width, int height);
// Key and button state: pressed keys read negative from GetKeyState and GetAsyncKeyState.
void setKeyDown(int key, bool down);
void clearKeyState();
void setCursorPos(int x, int y);
// Sends WM_PAINT to every window with a pending update area, children after parents.
void paintWindows();
// The window's painted pixels (blue, green, red, alpha; top row first); null when unknown.
const BYTE* windowPixels(HWND window, int* width, int* height);
// The update area of the window accumulated since the last paint; false when none.
bool pendingUpdate(HWND window, RECT* out);
// Records of the calls the layer saw.
struct WindowCall {
    const char* name;  // "InvalidateRect", "SetCapture", "ReleaseCapture", "TrackMouseEvent", "SetCursor",
                       // "ShowWindow" (command in a)
    HWND window;
    long long a, b, c, d;
};
int windowCallCount(const char* name);
const WindowCall* lastWindowCall(const char* name);
void clearWindowCalls();
// Window messages posted to this thread and not yet delivered; deliverPosted dispatches
// them in order, as the pump would.
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
int postedMessageCount();
const PostedMessage* postedMessage(int index);
void deliverPosted();
void clearPosted();
// The class name a window was created with (UTF-8).
const char* windowClassName(HWND window);
int liveWindowCount();
// A child created on a parent handle the layer does not own (a host's native window)
// records that handle here and reads as parentless; null otherwise.
HWND foreignParent(HWND window);

}  // namespace qor_platform
