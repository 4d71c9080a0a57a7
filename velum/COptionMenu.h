// Option menus: a display of the current entry that pops up a native menu of its entries.
#pragma once
#include <cstdint>
#include <vector>

#include <windows.h>

#include "velum/CBaseObject.h"
#include "velum/CParamDisplay.h"

namespace Velum {

class CBitmap;
class COptionMenu;

enum : int32_t {
    kMenuItemDisabled = 1,
    kMenuItemUnselectable = 2,
    kMenuItemChecked = 4,
    kMenuItemSeparator = 8,
};

enum : int32_t {
    kCheckStyle = 0x1,
    kPopupAtTopStyle = 0x200,
    kCheckOnlyCurrentStyle = 0x400,
};

class CMenuItem : public CBaseObject {
public:
    CMenuItem(const char* title, int32_t flags = 0, const char* key = nullptr, int32_t keyModifiers = 0,
              CBitmap* icon = nullptr);
    CMenuItem(const char* title, COptionMenu* subMenu, CBitmap* icon = nullptr, int32_t tag = 0);
    // The copy shares the sub-menu and icon (one more reference each).
    CMenuItem(const CMenuItem& other);
    ~CMenuItem() override;

    virtual void setTitle(const char* title);
    virtual void setSubmenu(COptionMenu* menu);
    virtual void setKey(const char* key, int32_t modifiers = 0);
    virtual void setEnabled(bool enabled = true);
    virtual void setChecked(bool checked = true);
    virtual void setUnselectable(bool unselectable = true);
    virtual void setSeparator(bool separator = true);
    virtual void setIcon(CBitmap* icon);

    const char* getTitle() const { return title_; }
    const char* getKey() const { return key_; }
    COptionMenu* getSubmenu() const { return subMenu_; }
    CBitmap* getIcon() const { return icon_; }
    int32_t getFlags() const { return flags_; }
    int32_t getKeyModifiers() const { return keyModifiers_; }
    bool isEnabled() const { return !(flags_ & kMenuItemDisabled); }
    bool isChecked() const { return (flags_ & kMenuItemChecked) != 0; }
    bool isSeparator() const { return (flags_ & kMenuItemSeparator) != 0; }
    bool isUnselectable() const { return (flags_ & kMenuItemUnselectable) != 0; }
    int32_t getTag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }

private:
    void setFlag(int32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

    char* title_ = nullptr;
    char* key_ = nullptr;
    COptionMenu* subMenu_ = nullptr;
    CBitmap* icon_ = nullptr;
    int32_t flags_ = 0;
    int32_t keyModifiers_ = 0;
    int32_t tag_ = 0;
};

struct OptionMenuResult {
    COptionMenu* menu = nullptr;
    int32_t index = 0;
};

class IOSOptionMenu : public CBaseObject {
public:
    virtual void popup(OptionMenuResult& result, COptionMenu* menu) = 0;
};

class COptionMenu : public CParamDisplay {
public:
    using Items = std::vector<CMenuItem*>;

    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* secondBackground = nullptr, int32_t style = 0);
    // One entry per title ("-" a separator, null an untitled entry), bound to the parameter.
    COptionMenu(const CRect& size, ParameterProperty* parameter, const char* const* titles, int32_t count);
    COptionMenu(const COptionMenu& other);
    ~COptionMenu() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "COptionMenu"; }
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Appended operations in slot order.
    virtual CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = 0);
    virtual CMenuItem* addSubMenu(COptionMenu* subMenu, const char* title);
    virtual CMenuItem* insertItem(CMenuItem* item, int32_t index = -1);
    virtual CMenuItem* addSeparator();
    virtual CMenuItem* getCurrent() const;
    virtual int32_t getCurrentIndex(bool countSeparators = false) const;
    virtual CMenuItem* getEntry(int32_t index) const;
    virtual const Items& getItems() const { return entries_; }
    virtual int32_t getEntryCount() const { return int32_t(entries_.size()); }
    virtual bool setCurrent(int32_t index, bool countSeparators = true);
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntries();
    virtual bool checkEntry(int32_t index, bool checked);
    virtual bool checkOnlyEntry(int32_t index);
    virtual bool isEntryChecked(int32_t index) const;
    virtual void setItemsPerColumn(int32_t count) { itemsPerColumn_ = count; }
    virtual int32_t getItemsPerColumn() const { return itemsPerColumn_; }
    virtual void setNumbering(int32_t numbering);
    virtual bool popup();

    // The last chosen (sub-)menu and its value as an index; (null, -1) without a choice.
    COptionMenu* getLastItemMenu(int32_t& index) const;
    COptionMenu* getSubMenu(int32_t index) const;
    int32_t getNumbering() const { return numbering_; }
    int32_t getLastButtons() const { return lastButtons_; }
    CBitmap* getSecondBackground() const { return secondBackground_; }

protected:
    Items entries_;
    int32_t currentIndex_ = -1;
    CBitmap* secondBackground_ = nullptr;
    int32_t lastButtons_ = 8;
    int32_t itemsPerColumn_ = -1;
    int32_t chosenIndex_ = -1;
    int32_t numbering_ = 0;
    COptionMenu* lastChosenMenu_ = nullptr;
    const char* const* titles_ = nullptr;
    int32_t titleCount_ = 0;
};

// The native pop-up of an option menu on the frame's window.
class COptionMenu_WIN32 : public IOSOptionMenu {
public:
    explicit COptionMenu_WIN32(HWND owner) : owner_(owner) {}
    void popup(OptionMenuResult& result, COptionMenu* menu) override;

    // A native menu of the entries; the plain entries of a menu take the ids from
    // counter on by position, sub-menus follow depth first.
    static HMENU buildPopupMenu(COptionMenu* menu, int32_t& counter);
    // The (sub-)menu that owns an id at or beyond the menu's own entry count.
    static bool findMenuForId(COptionMenu* menu, int32_t id, int32_t& counter, OptionMenuResult& result);

private:
    HWND owner_;
};

}  // namespace Velum
