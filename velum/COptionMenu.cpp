/*
 * Keeps a list of reference-counted entries, shows the current one as text and lets the user
 * choose another from a native menu. A mouse press runs popup(), which asks the frame for a native
 * builder; the builder numbers the entries, tracks the menu and turns the chosen id back into a
 * menu and an index. That result then goes to the chosen menu's value, its parameter and its
 * listener, in that order. Numbering and lookup walk the sub-menus in the same depth-first order,
 * so a change to one walk needs the same change in the other.
 */
#include "velum/COptionMenu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/CoreTextConversion.h"
#include "halyard/ParameterProperty.h"
#include "velum/CBitmap.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"

namespace Velum {

namespace {

// Null stays null, so an untitled entry remains distinct from one with an empty title. The caller
// owns the array and frees it with delete[].
char* copyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The new object is retained before the old one is released, so assigning the object already in
// the slot cannot destroy it midway. Null empties the slot. The slot must hold null or a counted
// pointer on entry, which the constructors get from the members' null initialisers.
template <typename T>
void replaceReference(T*& slot, T* value) {
    if (value) value->remember();
    if (slot) slot->forget();
    slot = value;
}

}  // namespace

// Entries.

CMenuItem::CMenuItem(const char* title, int32_t flags, const char* key, int32_t keyModifiers, CBitmap* icon)
    : title_(copyText(title)), key_(copyText(key)), flags_(flags), keyModifiers_(keyModifiers) {
    setIcon(icon);
}

CMenuItem::CMenuItem(const char* title, COptionMenu* subMenu, CBitmap* icon, int32_t tag)
    : title_(copyText(title)), tag_(tag) {
    setSubmenu(subMenu);
    setIcon(icon);
}

// Title and key are duplicated because each destructor deletes its own arrays; sharing the
// pointers would free them twice.
CMenuItem::CMenuItem(const CMenuItem& other)
    : CBaseObject(other),
      title_(copyText(other.title_)),
      key_(copyText(other.key_)),
      flags_(other.flags_),
      keyModifiers_(other.keyModifiers_),
      tag_(other.tag_) {
    setSubmenu(other.subMenu_);
    setIcon(other.icon_);
}

CMenuItem::~CMenuItem() {
    if (icon_) icon_->forget();
    if (subMenu_) subMenu_->forget();
    delete[] title_;
    delete[] key_;
}

void CMenuItem::setTitle(const char* title) {
    // Copying before deleting lets the argument point into the present title, as in
    // setTitle(getTitle()).
    char* copy = copyText(title);
    delete[] title_;
    title_ = copy;
}

void CMenuItem::setSubmenu(COptionMenu* menu) { replaceReference(subMenu_, menu); }

void CMenuItem::setKey(const char* key, int32_t modifiers) {
    char* copy = copyText(key);
    delete[] key_;
    key_ = copy;
    keyModifiers_ = modifiers;
}

void CMenuItem::setEnabled(bool enabled) { setFlag(kMenuItemDisabled, !enabled); }
void CMenuItem::setChecked(bool checked) { setFlag(kMenuItemChecked, checked); }
void CMenuItem::setUnselectable(bool unselectable) { setFlag(kMenuItemUnselectable, unselectable); }
void CMenuItem::setSeparator(bool separator) { setFlag(kMenuItemSeparator, separator); }
void CMenuItem::setIcon(CBitmap* icon) { replaceReference(icon_, icon); }

// Menus.

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* secondBackground, int32_t style)
    : CParamDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    replaceReference(secondBackground_, secondBackground);
}

COptionMenu::COptionMenu(const CRect& size, ParameterProperty* parameter, const char* const* titles, int32_t count)
    : CParamDisplay(size, nullptr, 0), titles_(titles), titleCount_(count) {
    // A null titles array yields an empty menu whatever the count. Each entry copies its text,
    // while titles_ keeps the caller's own array pointer.
    for (int32_t i = 0; titles && i < count; ++i) {
        if (titles[i] && std::strcmp(titles[i], "-") == 0)
            addSeparator();
        else
            insertItem(new CMenuItem(titles[i], 0), -1);
    }
    parameter_ = parameter;
    // Registration comes after the entries are in place, so a parameterChanged triggered by it
    // finds a list to select from; setValue ignores indices beyond the list.
    if (parameter) parameter->addListener(this, true);
}

COptionMenu::COptionMenu(const COptionMenu& other) : CParamDisplay(other), itemsPerColumn_(other.itemsPerColumn_) {
    lastButtons_ = 0;
    replaceReference(secondBackground_, other.secondBackground_);
    entries_.reserve(other.entries_.size());
    for (CMenuItem* item : other.entries_) {
        // The copy holds the same entry objects and not duplicates, so checking or retitling an
        // entry through one menu shows in the other. The extra reference balances the forget() in
        // each destructor.
        item->remember();
        entries_.push_back(item);
    }
}

COptionMenu::~COptionMenu() {
    // Unsubscribing comes first, because a parameter report would run setValue, which reads the
    // entries released below.
    if (parameter_) parameter_->removeListener(this);
    for (CMenuItem* item : entries_) item->forget();
    entries_.clear();
    if (secondBackground_) secondBackground_->forget();
}

bool COptionMenu::isTypeOf(const char* className) const {
    return std::strcmp(className, "COptionMenu") == 0 || CParamDisplay::isTypeOf(className);
}

CView* COptionMenu::newCopy() const { return new COptionMenu(*this); }

void COptionMenu::draw(CDrawContext* context) {
    // Before any selection the index is -1, which getEntry maps to the first entry, so a new menu
    // shows its first title.
    CMenuItem* entry = getEntry(currentIndex_);
    const char* title = entry && entry->getTitle() ? entry->getTitle() : "";
    const bool focused = frame_ && frame_->getFocusView() == this;
    drawText(context, title, focused ? secondBackground_ : nullptr);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CMouseButtons& buttons) {
    lastButtons_ = buttons;
    if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    if (secondBackground_) setDirty(true);
    popup();
    // popup() returns only after the native menu has closed, so the press is already complete and
    // no move or release is needed.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::setValue(float value) {
    // The 0.02 absorbs rounding in values that arrive as floats: 2.99 becomes 3.01 and selects
    // entry 3, while 2.97 becomes 2.99 and selects entry 2. A result outside the list is dropped,
    // leaving both the index and the control's value as they were.
    const double i = std::floor(double(value) + 0.02);
    if (i < 0.0 || i >= double(getEntryCount())) return;
    currentIndex_ = int32_t(i);
    if (style_ & kCheckOnlyCurrentStyle) checkOnlyEntry(currentIndex_);
    CControl::setValue(value);
    setDirty(true);
}

void COptionMenu::parameterChanged(Halyard::IPluginParameter* changed) {
    // The cast brings both pointers to the same interface base, so the comparison is of like
    // addresses. A report from another parameter leaves the value alone but still causes a redraw.
    if (changed && parameter_ && changed == static_cast<Halyard::IPluginParameter*>(parameter_))
        setValue(parameter_->getValue());
    setDirty(true);
    if (frame_) frame_->setDirty(true);
}

CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, int32_t flags) {
    // A dash title takes the separator path, which appends at the end and uses neither index nor
    // flags.
    if (title && std::strcmp(title, "-") == 0) return addSeparator();
    return insertItem(new CMenuItem(title, flags), index);
}

CMenuItem* COptionMenu::addSubMenu(COptionMenu* subMenu, const char* title) {
    return insertItem(new CMenuItem(title, subMenu), -1);
}

CMenuItem* COptionMenu::insertItem(CMenuItem* item, int32_t index) {
    if (!item) return nullptr;
    // The list takes over the caller's reference without adding one. With four entries, -1 or 4
    // and above appends, 2 inserts before the third entry, and any other negative index such as -3
    // inserts at the front.
    if (index == -1 || index >= getEntryCount())
        entries_.push_back(item);
    else
        entries_.insert(entries_.begin() + (index < 0 ? 0 : index), item);
    return item;
}

CMenuItem* COptionMenu::addSeparator() { return insertItem(new CMenuItem("", kMenuItemSeparator), -1); }

CMenuItem* COptionMenu::getCurrent() const { return getEntry(currentIndex_); }

int32_t COptionMenu::getCurrentIndex(bool countSeparators) const {
    if (countSeparators) return currentIndex_;
    // Separators up to and including the current position are subtracted. For the entries A,
    // separator, B with B current, the full index 2 becomes 1. With no selection the loop does not
    // run and -1 is returned.
    int32_t separators = 0;
    for (int32_t i = 0; i <= currentIndex_ && i < getEntryCount(); ++i)
        if (entries_[size_t(i)]->isSeparator()) ++separators;
    return currentIndex_ - separators;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    // Negative indices fall back to the first entry and only those past the end give null, unlike
    // removeEntry and checkEntry, which reject negatives.
    if (entries_.empty() || index >= getEntryCount()) return nullptr;
    return entries_[size_t(index <= 0 ? 0 : index)];
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparators) {
    int32_t full = -1;
    if (countSeparators) {
        full = index;
    } else {
        // Translates an index that skips separators into a list position: for A, separator, B,
        // index 1 becomes position 2. A negative index never matches, so full stays -1 and the
        // call fails below.
        int32_t seen = -1;
        for (int32_t i = 0; i < getEntryCount() && full < 0; ++i) {
            if (entries_[size_t(i)]->isSeparator()) continue;
            if (++seen == index) full = i;
        }
    }
    if (full < 0 || full >= getEntryCount() || entries_[size_t(full)]->isSeparator()) return false;
    currentIndex_ = full;
    CMenuItem* entry = entries_[size_t(full)];
    // In this style, selecting an entry toggles its mark, so choosing it twice clears it again.
    if (style_ & kCheckStyle) entry->setChecked(!entry->isChecked());
    setDirty(true);
    return true;
}

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= getEntryCount()) return false;
    CMenuItem* item = entries_[size_t(index)];
    // The pointer leaves the list before its reference is dropped, so the list never holds an
    // entry that may already be destroyed.
    entries_.erase(entries_.begin() + index);
    item->forget();
    return true;
}

bool COptionMenu::removeAllEntries() {
    for (CMenuItem* item : entries_) item->forget();
    entries_.clear();
    return true;
}

bool COptionMenu::checkEntry(int32_t index, bool checked) {
    if (index < 0 || index >= getEntryCount()) return false;
    entries_[size_t(index)]->setChecked(checked);
    return true;
}

bool COptionMenu::checkOnlyEntry(int32_t index) {
    // An index outside the list, such as -1, clears every mark.
    for (int32_t i = 0; i < getEntryCount(); ++i) entries_[size_t(i)]->setChecked(i == index);
    return true;
}

bool COptionMenu::isEntryChecked(int32_t index) const {
    if (index < 0 || index >= getEntryCount()) return false;
    return entries_[size_t(index)]->isChecked();
}

void COptionMenu::setNumbering(int32_t numbering) {
    if (numbering >= 0 && numbering <= 4) numbering_ = numbering;
}

COptionMenu* COptionMenu::getSubMenu(int32_t index) const {
    if (index < 0 || index >= getEntryCount()) return nullptr;
    return entries_[size_t(index)]->getSubmenu();
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const {
    if (!lastChosenMenu_) {
        index = -1;
        return nullptr;
    }
    index = int32_t(lastChosenMenu_->getValue());
    return lastChosenMenu_;
}

bool COptionMenu::popup() {
    if (!frame_) return false;
    // The previous choice is cleared before the menu opens, so a dismissed menu makes
    // getLastItemMenu report no choice.
    lastChosenMenu_ = nullptr;
    chosenIndex_ = -1;
    IOSOptionMenu* builder = frame_->createOptionMenu();
    if (!builder) return false;
    OptionMenuResult result;
    builder->popup(result, this);
    const bool chosen = result.menu != nullptr;
    if (chosen) {
        beginEdit();
        lastChosenMenu_ = result.menu;
        chosenIndex_ = result.index;
        // The chosen menu may be a sub-menu, so value, parameter and listener are taken from it,
        // while the edit gesture belongs to this menu. The value is set first, so a listener that
        // reads the menu sees the new choice.
        result.menu->setValue(float(result.index));
        setDirty(true);
        if (ParameterProperty* p = result.menu->getParameter()) p->setValue(float(result.index));
        if (CControlListener* l = result.menu->getListener()) l->valueChanged(result.menu);
        endEdit();
    }
    builder->forget();
    return chosen;
}

// Native pop-up.

HMENU COptionMenu_WIN32::buildPopupMenu(COptionMenu* menu, int32_t& counter) {
    HMENU handle = CreatePopupMenu();
    if (!handle) return nullptr;
    const int32_t base = counter;
    const int32_t n = menu->getEntryCount();
    // The whole block of ids is reserved before any recursion. If the root has 3 entries, its
    // first sub-menu 2 and a menu nested in that 4, they get ids 0-2, 3-4 and 5-8, and the root's
    // next sub-menu starts at 9.
    counter += n;
    const int32_t perColumn = menu->getItemsPerColumn();
    const bool showChecks = (menu->getStyle() & (kCheckStyle | kCheckOnlyCurrentStyle)) != 0;
    for (int32_t i = 0; i < n; ++i) {
        CMenuItem* item = menu->getItems()[size_t(i)];
        if (item->isSeparator()) {
            AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const char* title = item->getTitle() ? item->getTitle() : "";
        // Positions count every entry, separators included.
        static const char* const formats[] = {nullptr, nullptr, "%1d %s", "%02d %s", "%03d %s"};
        const int32_t numbering = menu->getNumbering();
        char* numbered = nullptr;
        if (numbering >= 2 && numbering <= 4) {
            // Sixteen extra bytes cover the longest int (11 characters), the space and the
            // terminator. With numbering 3, the third entry reads "03 " followed by its title.
            const size_t size = std::strlen(title) + 16;
            numbered = new char[size];
            std::snprintf(numbered, size, formats[numbering], int(i + 1), title);
        }
        WCHAR* wide = utf8ToWide(numbered ? numbered : title);
        delete[] numbered;

        UINT flags = MF_STRING;
        // With 10 items per column, a new column starts at positions 10 and 20. The default of -1
        // turns columns off, as do menus of 255 or more entries.
        if (n < 255 && perColumn > 0 && i > 0 && i % perColumn == 0) flags |= MF_MENUBARBREAK;
        if (item->getFlags() & kMenuItemDisabled) flags |= MF_GRAYED;
        // MF_DISABLED blocks the choice without greying the text, whereas a disabled entry is
        // greyed as well.
        if (item->getFlags() & kMenuItemUnselectable) flags |= MF_DISABLED;
        if (showChecks && item->isChecked()) flags |= MF_CHECKED;
        if (COptionMenu* sub = item->getSubmenu()) {
            HMENU subHandle = buildPopupMenu(sub, counter);
            if (subHandle) AppendMenuW(handle, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), wide);
        } else {
            AppendMenuW(handle, flags, UINT_PTR(base + i), wide);
        }
        // AppendMenuW copies the string, so the converted text can be released straight away.
        if (wide) freeConvertedText(wide);
    }
    return handle;
}

bool COptionMenu_WIN32::findMenuForId(COptionMenu* menu, int32_t id, int32_t& counter, OptionMenuResult& result) {
    for (CMenuItem* item : menu->getItems()) {
        COptionMenu* sub = item->getSubmenu();
        if (!sub) continue;
        const int32_t n = sub->getEntryCount();
        // On entry counter must be the first id after the parent's own block. A sub-menu starting
        // at 3 with 2 entries owns ids 3 and 4, so id 4 gives index 1. If nothing matches, result
        // is left untouched.
        if (id >= counter && id < counter + n) {
            result.menu = sub;
            result.index = id - counter;
            return true;
        }
        counter += n;
        if (findMenuForId(sub, id, counter, result)) return true;
    }
    return false;
}

void COptionMenu_WIN32::popup(OptionMenuResult& result, COptionMenu* menu) {
    result = OptionMenuResult();
    if (!menu) return;
    CFrame* frame = menu->getFrame();
    CPoint origin(0, 0);
    menu->localToFrame(origin);
    CRect rect = menu->getViewSize();
    rect.offset(origin.x, origin.y);
    if (frame && frame->getEditor()) {
        CRect scaled;
        frame->getEditor()->frameToWindowRect(rect, scaled);
        rect = scaled;
    }
    const int h = (menu->getStyle() & kPopupAtTopStyle) ? 0 : int(menu->getViewSize().getHeight());
    double fx = 0, fy = 0;
    if (frame) frame->getPosition(fx, fy);
    const int x = int(fx + rect.left);
    const int y = int(fy + rect.top) + h;

    int32_t counter = 0;
    HMENU handle = buildPopupMenu(menu, counter);
    if (!handle) return;
    MSG message = {};
    // Without TPM_RETURNCMD the choice is posted to the owner as WM_COMMAND, and it is taken off
    // the queue here before the window procedure can see it. A dismissed menu posts nothing, so
    // result stays empty. A high word of zero marks a command that came from a menu.
    if (TrackPopupMenu(handle, TPM_LEFTBUTTON, x, y, 0, owner_, nullptr) &&
        PeekMessageW(&message, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE) && HIWORD(message.wParam) == 0) {
        const int32_t id = LOWORD(message.wParam);
        if (id < menu->getEntryCount()) {
            result.menu = menu;
            result.index = id;
        } else {
            counter = menu->getEntryCount();
            findMenuForId(menu, id, counter, result);
        }
    }
    // This also destroys the attached sub-menus, so their handles need no separate cleanup.
    DestroyMenu(handle);
}

}  // namespace Velum
