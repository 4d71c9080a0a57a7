// Pop-up menus of the Win32 stand-in. Windows are headless: TrackPopupMenu keeps a
// copy of the menu it was given and takes its outcome from a per-process script,
// either an item id, posted to the owner as WM_COMMAND as a click would, or a dismissal.
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"
#include "win32/window.h"

#ifndef WM_COMMAND
#define WM_COMMAND 0x0111u
#endif

#define MF_STRING 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_SEPARATOR 0x00000800u

#define TPM_LEFTBUTTON 0x0000u

HMENU CreatePopupMenu();
// With MF_POPUP the id is the sub-menu's handle; the sub-menu is then owned by this menu.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// Destroys the menu and the sub-menus it owns.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// Runs the (scripted) modal loop; FALSE for an unknown menu. A scripted id that names no
// enabled plain item of the menu tree is a dismissal.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

namespace qor_platform {

struct MenuItemRecord {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::u16string text;
    std::vector<MenuItemRecord> items;  // the sub-menu's items with MF_POPUP
};

struct TrackedMenu {
    UINT flags = 0;
    int x = 0;
    int y = 0;
    HWND owner = nullptr;
    std::vector<MenuItemRecord> items;
};

void scriptMenuChoice(UINT id);
void scriptMenuDismiss();
// Every TrackPopupMenu call since the last reset, oldest first.
std::vector<TrackedMenu> trackedMenus();
// Menus created and not yet destroyed.
size_t liveMenuCount();
void resetMenus();

}  // namespace qor_platform
