// Scripted pop-up menus.
#include "win32/menu.h"

#include "window_internal.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// For a pop-up item, id holds the submenu's handle as a number and sub the same handle typed; for
// other items sub is null.
struct Item {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
    HMENU sub;
};

struct Menu {
    std::vector<Item> items;
};

struct State {
    std::recursive_mutex lock;
    std::map<HMENU, std::unique_ptr<Menu>> menus;
    uintptr_t next = 0x5000;
    // Used up from the front, one for each headless menu that is tracked.
    std::deque<std::pair<bool, UINT>> answers;  // (chosen, id)
    std::vector<qor_platform::TrackedMenu> tracked;
};

State& state() {
    static State s;
    return s;
}

// The caller holds the lock; the pointer is good only until the menu is destroyed.
Menu* find(HMENU handle) {
    auto it = state().menus.find(handle);
    return it == state().menus.end() ? nullptr : it->second.get();
}

// Copies the menu with its submenus, so the result no longer depends on live handles. A submenu
// that has been destroyed leaves an item without children. The depth limit ends the recursion when
// menus contain each other, which AppendMenuW does not rule out.
std::vector<qor_platform::MenuItemRecord> snapshot(const Menu& menu, int depth) {
    std::vector<qor_platform::MenuItemRecord> out;
    for (const Item& item : menu.items) {
        qor_platform::MenuItemRecord r;
        r.flags = item.flags;
        r.id = item.id;
        r.text = item.text;
        Menu* sub = item.sub ? find(item.sub) : nullptr;
        if (sub && depth < 64) r.items = snapshot(*sub, depth + 1);
        out.push_back(std::move(r));
    }
    return out;
}

// Searches depth first. A pop-up item is never a match itself, because its id is a submenu handle;
// only its children are looked at.
bool selectable(const std::vector<qor_platform::MenuItemRecord>& items, UINT id) {
    for (const auto& r : items) {
        if (r.flags & MF_POPUP) {
            if (selectable(r.items, id)) return true;
        } else if (!(r.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && r.id == id) {
            return true;
        }
    }
    return false;
}

void destroy(HMENU handle, int depth) {
    auto it = state().menus.find(handle);
    if (it == state().menus.end()) return;
    // The menu leaves the table before its children are visited. If A holds B and B holds A, the
    // second visit to A finds nothing and the recursion ends.
    std::unique_ptr<Menu> menu = std::move(it->second);
    state().menus.erase(it);
    if (depth < 64)
        for (const Item& item : menu->items)
            if (item.sub) destroy(item.sub, depth + 1);
}

}  // namespace

HMENU CreatePopupMenu() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    HMENU handle = reinterpret_cast<HMENU>(s.next);
    s.next += 0x10;
    s.menus[handle] = std::make_unique<Menu>();
    return handle;
}

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR id, LPCWSTR text) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Menu* menu = find(handle);
    if (!menu) return FALSE;
    HMENU sub = nullptr;
    if (flags & MF_POPUP) {
        sub = reinterpret_cast<HMENU>(id);
        // The submenu must already exist. Only a menu put directly into itself is refused here.
        if (!find(sub) || sub == handle) return FALSE;
    }
    menu->items.push_back(
        {flags, id, (text && !(flags & MF_SEPARATOR)) ? std::u16string(text) : std::u16string(), sub});
    return TRUE;
}

BOOL DestroyMenu(HMENU handle) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!find(handle)) return FALSE;
    destroy(handle, 0);
    return TRUE;
}

BOOL IsMenu(HMENU handle) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return find(handle) ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    State& s = state();
    std::pair<bool, UINT> answer{false, 0};
    qor_platform::TrackedMenu tracked;
    // A menu of a window on an X server is shown there; the script answers headless ones.
    const bool native = qor_window::isNativeWindow(owner);
    {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        Menu* menu = find(handle);
        if (!menu) return FALSE;
        tracked.flags = flags;
        tracked.x = x;
        tracked.y = y;
        tracked.owner = owner;
        tracked.items = snapshot(*menu, 0);
        s.tracked.push_back(tracked);
        // Only a headless menu uses up a scripted answer. With none waiting, the answer stays
        // {false, 0} and the menu counts as dismissed.
        if (!native && !s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
    }
    // The lock is released by now, so the menu table stays usable while the native menu runs. From
    // here on only the snapshot is read, which stays whole even if the menu is destroyed
    // meanwhile.
    if (native) {
        const long long chosen = qor_window::runNativeMenu(tracked.items, qor_platform::nativeWindowId(owner), x, y);
        // A negative result means no choice and must be caught before the cast, which would turn
        // -1 into a huge id.
        answer = {chosen >= 0, static_cast<UINT>(chosen >= 0 ? chosen : 0)};
    }
    // An id that is absent, grayed or disabled in the snapshot posts nothing. The call still
    // returns TRUE, as it does after a dismissal.
    if (answer.first && owner && selectable(tracked.items, answer.second))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(answer.second, 0), 0);
    return TRUE;
}

namespace qor_platform {

void scriptMenuChoice(UINT id) {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    state().answers.emplace_back(true, id);
}

void scriptMenuDismiss() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    state().answers.emplace_back(false, 0);
}

std::vector<TrackedMenu> trackedMenus() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    return state().tracked;
}

size_t liveMenuCount() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    return state().menus.size();
}

// Forgets scripted answers and recorded calls only; live menus and the handle counter stay as they
// are.
void resetMenus() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    state().answers.clear();
    state().tracked.clear();
}

}  // namespace qor_platform
