// Pop-up menus on an X server: override-redirect windows drawn here (items, separators,
// check marks, sub-menus, the item under the pointer), run with the pointer and the
// keyboard grabbed by the owner's window until an item is chosen, the menu is dismissed
// or the owner's window or a menu window goes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "win32/files.h"
#include "window_internal.h"
#include "x11/display.h"

namespace qor_window {

namespace {

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;
// The item text starts at this offset in draw(), and layout() adds the same amount to the width,
// so the two must go on using one value.
constexpr int kCheckColumn = 22;
constexpr int kArrowColumn = 22;
constexpr int kMinimumWidth = 80;
constexpr double kTextSize = 12.0;
constexpr COLORREF kBackground = RGB(0xF2, 0xF2, 0xF2);
constexpr COLORREF kBorder = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kHover = RGB(0x30, 0x70, 0xC0);
constexpr COLORREF kText = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kHoverText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGrey = RGB(0x90, 0x90, 0x90);
constexpr COLORREF kSeparator = RGB(0xC8, 0xC8, 0xC8);

using Items = std::vector<qor_platform::MenuItemRecord>;

bool isSeparator(const qor_platform::MenuItemRecord& item) { return (item.flags & MF_SEPARATOR) != 0; }
// A separator counts as not enabled, so one test here keeps separators and greyed items from being
// highlighted, chosen or stopped at by the arrow keys.
bool isEnabled(const qor_platform::MenuItemRecord& item) {
    return !isSeparator(item) && !(item.flags & (MF_GRAYED | MF_DISABLED));
}
bool opensMenu(const qor_platform::MenuItemRecord& item) { return (item.flags & MF_POPUP) != 0; }

// One open menu. It owns its window and surface but has no destructor: close() must be called on
// exactly one copy. The items stay the caller's and must outlive the level. x and y are screen
// coordinates, while the boxes are relative to the window.
struct Level {
    const Items* items = nullptr;
    unsigned long window = 0;
    qor_x11::Surface* surface = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<RECT> boxes;  // per item, in the level's window
    // The index of the item under the pointer or picked with the arrow keys, -1 for none.
    int hover = -1;
    int opener = -1;  // the item whose sub-menu is the next level
};

// Items in columns: an item with MF_MENUBARBREAK starts a new one.
void layout(Level& level) {
    qor_platform::NativeTextPainter* painter = qor_platform::nativeTextPainter();
    const Items& items = *level.items;
    std::vector<std::pair<size_t, size_t>> columns;
    size_t start = 0;
    // The loop runs one past the last item so that the last column is closed too. Five items with
    // a break on item 3 give the ranges [0,3) and [3,5). A break on item 0 is not looked at, so
    // the first column is never empty.
    for (size_t i = 1; i <= items.size(); ++i)
        if (i == items.size() || (items[i].flags & MF_MENUBARBREAK)) {
            columns.emplace_back(start, i);
            start = i;
        }
    // x here and y below start at 1 to leave room for the one-pixel border that draw() paints.
    int x = 1, height = 0;
    level.boxes.assign(items.size(), RECT{0, 0, 0, 0});
    for (const auto& [first, end] : columns) {
        int width = kMinimumWidth;
        for (size_t i = first; i < end; ++i) {
            const std::string text = qor_platform::utf8FromWide(items[i].text.c_str());
            const double w = painter && !isSeparator(items[i]) ? painter->textWidth(text.c_str(), kTextSize) : 0.0;
            // With text 50.2 wide this is 22 + 51 + 22 = 95; with text 10 wide it is 54, and the
            // minimum of 80 stands. Without a painter the text counts as 0, so the boxes still
            // come out usable.
            width = std::max(width, kCheckColumn + static_cast<int>(std::ceil(w)) + kArrowColumn);
        }
        int y = 1;
        for (size_t i = first; i < end; ++i) {
            const int h = isSeparator(items[i]) ? kSeparatorHeight : kItemHeight;
            // Neighbouring boxes share an edge. Right and bottom are exclusive, as hit() expects,
            // so no point belongs to two items.
            level.boxes[i] = RECT{x, y, x + width, y + h};
            y += h;
        }
        height = std::max(height, y);
        x += width;
    }
    // The added pixel is the right or bottom border. Two items and a separator in one narrow
    // column end at y = 1 + 20 + 7 + 20 = 48, which gives a window 82 wide and 49 high.
    level.width = std::max(x + 1, kMinimumWidth);
    level.height = std::max(height + 1, kItemHeight);
}

void drawCheck(BYTE* pixels, int stride, int w, int h, const RECT& box, COLORREF color) {
    // Two strokes, two pixels thick.
    const int cx = box.left + kCheckColumn / 2 - 4, cy = (box.top + box.bottom) / 2;
    // The short stroke runs down to the right, and its last square is the one where the long
    // stroke starts upwards, so the two join. For a box with left 1, top 1 and bottom 21, that
    // square is x 11 to 13, y 13 to 15.
    for (int i = 0; i <= 3; ++i) fillBox(pixels, stride, w, h, RECT{cx + i, cy + i - 1, cx + i + 2, cy + i + 1}, color);
    for (int i = 0; i <= 6; ++i)
        fillBox(pixels, stride, w, h, RECT{cx + 3 + i, cy + 2 - i, cx + 5 + i, cy + 4 - i}, color);
}

void drawArrow(BYTE* pixels, int stride, int w, int h, const RECT& box, COLORREF color) {
    const int tip = box.right - 8, cy = (box.top + box.bottom) / 2;
    for (int i = 0; i < 4; ++i) fillBox(pixels, stride, w, h, RECT{tip - 4, cy - 4 + i, tip - i, cy - 3 + i}, color);
    for (int i = 0; i < 4; ++i) fillBox(pixels, stride, w, h, RECT{tip - 4, cy + i, tip - 3 + i, cy + 1 + i}, color);
}

// Repaints the whole level from its current hover and opener, so callers change those fields first
// and then call this.
void draw(Level& level) {
    BYTE* pixels = qor_x11::surfacePixels(level.surface);
    const int stride = qor_x11::surfaceStride(level.surface), w = level.width, h = level.height;
    if (!pixels) return;
    // The border is what remains of this full fill after the background is laid one pixel further
    // in.
    fillBox(pixels, stride, w, h, RECT{0, 0, w, h}, kBorder);
    fillBox(pixels, stride, w, h, RECT{1, 1, w - 1, h - 1}, kBackground);
    qor_platform::NativeTextPainter* painter = qor_platform::nativeTextPainter();
    const Items& items = *level.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT& box = level.boxes[i];
        if (isSeparator(items[i])) {
            const int mid = (box.top + box.bottom) / 2;
            fillBox(pixels, stride, w, h, RECT{box.left + 4, mid, box.right - 4, mid + 1}, kSeparator);
            continue;
        }
        // The opener stays highlighted while the pointer is in its sub-menu, which shows the path
        // to the open level.
        const bool hovered = static_cast<int>(i) == level.hover || static_cast<int>(i) == level.opener;
        if (hovered && isEnabled(items[i])) fillBox(pixels, stride, w, h, box, kHover);
        // Being disabled wins over being hovered: such an item keeps grey ink and gets no
        // highlight behind it.
        const COLORREF ink = !isEnabled(items[i]) ? kGrey : hovered ? kHoverText : kText;
        if (items[i].flags & MF_CHECKED) drawCheck(pixels, stride, w, h, box, ink);
        if (opensMenu(items[i])) drawArrow(pixels, stride, w, h, box, ink);
        if (painter) {
            const std::string text = qor_platform::utf8FromWide(items[i].text.c_str());
            const RECT textBox{box.left + kCheckColumn, box.top, box.right - kArrowColumn, box.bottom};
            painter->drawText(pixels, w, h, stride, textBox, 0, kTextSize, text.c_str(), ink);
        }
    }
    qor_x11::present(level.window, level.surface, 0, 0, w, h);
    qor_x11::flush();
}

// The level's window, laid out and unmapped.
bool create(Level& level, const Items& items, int x, int y) {
    level.items = &items;
    layout(level);
    int screenWidth = 0, screenHeight = 0;
    qor_x11::screenSize(screenWidth, screenHeight);
    // Shifts the menu back onto the screen: at x 1850 with a width of 120 on a 1920 pixel screen
    // it opens at 1800. The outer max comes last, so a menu larger than the screen keeps its top
    // left corner visible.
    level.x = std::max(0, std::min(x, screenWidth - level.width));
    level.y = std::max(0, std::min(y, screenHeight - level.height));
    level.window = qor_x11::createWindow(0, level.x, level.y, level.width, level.height, qor_x11::WindowKind::kPopup);
    level.surface = level.window ? qor_x11::createSurface(level.width, level.height) : nullptr;
    // A null surface covers both failures, as no surface is asked for when the window could not be
    // made.
    if (!level.surface) {
        if (level.window) qor_x11::destroyWindow(level.window);
        level.window = 0;
        return false;
    }
    return true;
}

// The window is mapped before drawing because X discards what is drawn into an unmapped window.
void show(Level& level) {
    qor_x11::showWindow(level.window, true);
    draw(level);
}

void close(Level& level) {
    qor_x11::destroySurface(level.surface);
    if (level.window) qor_x11::destroyWindow(level.window);
    level = Level{};
}

// The level and item under a screen point; false outside every level.
bool hit(const std::vector<Level>& levels, int rootX, int rootY, size_t& levelIndex, int& item) {
    for (size_t l = levels.size(); l-- > 0;) {
        const Level& level = levels[l];
        const int x = rootX - level.x, y = rootY - level.y;
        if (x < 0 || y < 0 || x >= level.width || y >= level.height) continue;
        levelIndex = l;
        item = -1;
        for (size_t i = 0; i < level.boxes.size(); ++i) {
            const RECT& b = level.boxes[i];
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) item = static_cast<int>(i);
        }
        return true;
    }
    return false;
}

// Runs one menu from opening to result. levels_[0] is the menu itself, and each later level is the
// sub-menu of the item named by the opener of the level before it. Events change this stack and
// the flags below; run() loops until done_ is set or a window goes.
class Session {
public:
    long long run(const Items& items, qor_x11::WindowId owner, int x, int y) {
        // openSub() stops at 16 levels, so the vector never reallocates and references to a level
        // survive the opening of a deeper one.
        levels_.reserve(16);
        levels_.emplace_back();
        if (!create(levels_[0], items, x, y)) return -1;
        // Input is taken before the menu shows: nothing meant for it can come first and
        // go to another window.
        if (!qor_x11::grabInput(owner)) {
            closeFrom(0);
            return -1;
        }
        show(levels_[0]);
        auto nextCheck = std::chrono::steady_clock::now() + kCheckInterval;
        while (!done_) {
            qor_x11::Event e;
            if (qor_x11::nextEvent(e, 100)) handle(e);
            // The check goes by the clock and not by idle time, so a steady stream of events
            // cannot put it off.
            if (std::chrono::steady_clock::now() < nextCheck) continue;
            // The grab ends with the owner's window; a menu window may be destroyed under us.
            if (!stillShown(owner)) break;
            nextCheck = std::chrono::steady_clock::now() + kCheckInterval;
        }
        // Both ways out of the loop meet here. chosen_ is still -1 unless an item was picked.
        qor_x11::releaseInput();
        closeFrom(0);
        return chosen_;
    }

private:
    static constexpr std::chrono::milliseconds kCheckInterval{100};

    bool stillShown(qor_x11::WindowId owner) const {
        if (!qor_x11::isViewable(owner)) return false;
        for (const Level& level : levels_)
            if (!qor_x11::isViewable(level.window)) return false;
        return true;
    }

    // Closes from the deepest level down to the given index. The level left at the end has no
    // sub-menu any more, so its opener is cleared. An index equal to the number of levels closes
    // nothing.
    void closeFrom(size_t index) {
        while (levels_.size() > index) {
            close(levels_.back());
            levels_.pop_back();
        }
        if (!levels_.empty()) levels_.back().opener = -1;
    }

    void setHover(size_t l, int item) {
        Level& level = levels_[l];
        // Motion events arrive for every small move, and only a change of item needs a repaint.
        if (level.hover == item) return;
        level.hover = item;
        draw(level);
    }

    // A sub-menu opens beside its item; the levels deeper than the item's close.
    void openSub(size_t l, int item) {
        // Without this test each move within the opening item would close its sub-menu and build
        // it again.
        if (levels_[l].opener == item && levels_.size() > l + 1) return;
        // This makes level l the deepest one, so the push_back below puts the new level right
        // after its parent.
        closeFrom(l + 1);
        const qor_platform::MenuItemRecord& record = (*levels_[l].items)[static_cast<size_t>(item)];
        if (!opensMenu(record) || !isEnabled(record) || record.items.empty() || levels_.size() >= 16) return;
        const RECT& box = levels_[l].boxes[static_cast<size_t>(item)];
        Level next;
        // The 1 taken off makes up for the sub-menu's border: with the parent at y 100 and the
        // item's top at 21, the sub-menu opens at 120 and its first item starts at 121, level with
        // its opener.
        if (!create(next, record.items, levels_[l].x + box.right, levels_[l].y + box.top - 1)) return;
        show(next);
        levels_[l].opener = item;
        draw(levels_[l]);
        // The copy in the vector takes over the window and surface; next must not be closed here.
        levels_.push_back(next);
    }

    void choose(size_t l, int item) {
        // Reached with -1 on a release over the border, or on Return with nothing highlighted. The
        // menu then stays open, as it does for a disabled item.
        if (item < 0) return;
        const qor_platform::MenuItemRecord& record = (*levels_[l].items)[static_cast<size_t>(item)];
        if (!isEnabled(record)) return;
        if (opensMenu(record)) {
            openSub(l, item);
            return;
        }
        chosen_ = static_cast<long long>(record.id);
        done_ = true;
    }

    // Up and down over the items that can be chosen, in the deepest level.
    void step(int direction) {
        const size_t l = levels_.size() - 1;
        const Items& items = *levels_[l].items;
        const int n = static_cast<int>(items.size());
        int i = levels_[l].hover;
        for (int k = 0; k < n; ++k) {
            // With nothing highlighted, down starts at the first item and up at the last. Adding n
            // keeps the remainder from going negative: up from item 0 of 5 gives (0 - 1 + 5) % 5 =
            // 4. The loop makes at most n tries, so a menu without enabled items ends it too.
            i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
            if (isEnabled(items[static_cast<size_t>(i)])) {
                setHover(l, i);
                return;
            }
        }
    }

    void handle(const qor_x11::Event& e) {
        using E = qor_x11::Event;
        size_t l = 0;
        int item = -1;
        switch (e.type) {
        case E::kExpose:
            for (Level& level : levels_)
                if (level.window == e.window) draw(level);
            // Exposures of the program's other windows also arrive in this loop; they are recorded
            // as areas to update.
            if (Window* w = findNative(e.window)) addUpdate(w, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
            break;
        case E::kMotion:
            // Outside every level the highlight and the open sub-menus stay as they are, so the
            // pointer may leave the menu and come back.
            if (!hit(levels_, e.rootX, e.rootY, l, item)) break;
            armed_ = true;
            setHover(l, item);
            if (item >= 0 && opensMenu((*levels_[l].items)[static_cast<size_t>(item)]))
                openSub(l, item);
            else if (item >= 0)
                closeFrom(l + 1);
            break;
        case E::kButtonPress:
            if (!hit(levels_, e.rootX, e.rootY, l, item)) {
                done_ = true;  // a press outside dismisses
                break;
            }
            armed_ = true;
            break;
        case E::kButtonRelease:
            // The release of the press that opened the menu chooses nothing.
            if (armed_ && hit(levels_, e.rootX, e.rootY, l, item)) choose(l, item);
            break;
        case E::kKeyPress:
            switch (e.virtualKey) {
            case VK_ESCAPE:
                // Escape goes back one level at a time and ends the menu only at the first one.
                // Left does the same but never closes the first level.
                if (levels_.size() > 1)
                    closeFrom(levels_.size() - 1);
                else
                    done_ = true;
                break;
            case VK_DOWN: step(1); break;
            case VK_UP: step(-1); break;
            case VK_LEFT:
                if (levels_.size() > 1) closeFrom(levels_.size() - 1);
                break;
            case VK_RIGHT:
                if (levels_.back().hover >= 0) openSub(levels_.size() - 1, levels_.back().hover);
                break;
            case VK_RETURN:
            case VK_SPACE: choose(levels_.size() - 1, levels_.back().hover); break;
            default: break;
            }
            break;
        default: break;
        }
    }

    std::vector<Level> levels_;
    bool done_ = false;
    // Set by the first motion or press inside a level; until then a button release is ignored.
    bool armed_ = false;
    long long chosen_ = -1;
};

}  // namespace

// Blocks until the menu has ended and returns the chosen item's id, or -1. The records are used in
// place, so they must not change during the call.
long long runNativeMenu(const Items& items, unsigned long owner, int x, int y) {
    if (items.empty() || !owner) return -1;
    Session session;
    return session.run(items, owner, x, y);
}

}  // namespace qor_window
