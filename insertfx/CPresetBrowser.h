// The preset browser of the editor's header: previous, next and menu arrows
// over the preset interface, and the preset menu.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "insertfx/CPresetInterface.h"
#include "velum/CControl.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

class CBitmap;
class CFrame;
class COptionMenu;

class CPresetBrowser : public CControl {
public:
    // Action tags of the menu.
    enum : int32_t {
        kActionSave = 0,
        kActionSaveAs = 1,
        kActionDelete = 2,
        kActionRename = 3,
        kActionGoToFolder = 4,
        kActionRestoreFactory = 5,
        kActionDefaultSettings = 6,
    };
    static constexpr int32_t kMaxMenuPositions = 255;
    static constexpr int32_t kEntriesPerColumn = 32;

    class CInfo : public Velum_ObjectConstructorInfoBase {
    public:
        CView* createObject() override;

        CFrame* frame = nullptr;
        IPresetBrowserInterface* presetInterface = nullptr;
        ParameterProperty* presetNameParameter = nullptr;
        CBitmap* previousImage = nullptr;
        CBitmap* nextImage = nullptr;
        CBitmap* menuImage = nullptr;
        double arrowOffsetX = 0.0;
        double arrowOffsetY = 0.0;
        CView* renameView = nullptr;
    };

    explicit CPresetBrowser(const CInfo& info);
    CPresetBrowser(const CPresetBrowser& other);
    ~CPresetBrowser() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    int32_t notify(IMessageResponder* sender, const char* message) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CPresetBrowser"; }
    CView* newCopy() const override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The rename view calls this when the editing that "Rename Preset" opened
    // ends, changed or not, after it has set the parameter's text; an edit that
    // ended unchanged then renames nothing at any later name change.
    void renameEditEnded();
    bool isRenamePending() const { return renamePending_; }

    // Steps through the presets in menu order: sub-folder presets first.
    void step(bool forward);
    // Builds the menu, pops it up and carries out the choice.
    void openMenu();
    COptionMenu* getMainMenu() const { return mainMenu_; }
    int32_t getActionCount() const { return actionCount_; }
    const CRect& getPreviousRect() const { return previousRect_; }
    const CRect& getNextRect() const { return nextRect_; }
    const CRect& getMenuRect() const { return menuRect_; }

private:
    struct SubMenu {
        std::string name;
        COptionMenu* menu = nullptr;
        std::vector<int32_t> presets;  // sub-menu position -> preset index
        bool holdsCurrent = false;
    };

    void buildMenu();
    void releaseSubMenus();
    void runChoice();
    void runAction(int32_t tag);
    void loadChosen(int32_t index);
    // Name text to the interface, the parameter and the read-out.
    void showName(const char* name);
    void setParameterText(const char* text);
    void savePreset(const char* name, bool withFolder);
    void saveAs();
    void showSaveError(const std::string& target);

    CInfo info_;
    COptionMenu* mainMenu_ = nullptr;
    std::vector<SubMenu> subMenus_;
    std::vector<int32_t> mainMap_;  // main position (no separators) -> preset index
    int32_t actionCount_ = 0;
    CRect previousRect_, nextRect_, menuRect_;
    bool previousPressed_ = false, nextPressed_ = false, menuPressed_ = false;
    bool renamePending_ = false;
};

}  // namespace Velum
