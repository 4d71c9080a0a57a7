// The "EDIT" window class of the Win32 stand-in: a single-line field that keeps its
// text, selection, limit, margins and font, types WM_CHAR units, and asks its parent
// for colours with WM_CTLCOLOREDIT when it paints. Window text calls go through the
// WM_SETTEXT / WM_GETTEXT messages, so subclassed windows see them too.
#pragma once
#include <string>

#include "win32/gdi_objects.h"
#include "win32/types.h"
#include "win32/window.h"

#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_GETDLGCODE 0x0087u
#define WM_CHAR 0x0102u

#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_AUTOHSCROLL 0x0080u

#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETMARGINS 0x00D3u
#define EM_GETMARGINS 0x00D4u
#define EM_GETLIMITTEXT 0x00D5u
#define EC_LEFTMARGIN 0x0001u
#define EC_RIGHTMARGIN 0x0002u

#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_WANTCHARS 0x0080u

int GetWindowTextLengthW(HWND window);
// Copies at most maxCount - 1 units and a terminator; answers the units copied.
int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace qor_platform {

struct EditState {
    std::u16string text;
    int selectionStart = 0;
    int selectionEnd = 0;
    int limit = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    HFONT font = nullptr;
};

// The state of a live EDIT window; false for another window.
bool editState(HWND window, EditState* out);
// Types each unit as WM_CHAR through the window's current procedure (8 is a backspace).
void typeText(HWND window, const std::u16string& units);
// Paints the field as the system would: WM_CTLCOLOREDIT to the parent with a device
// context and the field; answers the brush the parent gave.
HBRUSH paintEdit(HWND window);

}  // namespace qor_platform
