// The Centerlock editor view: the big Mix dial, the split frequency and stereo
// level dials, the slope menu and the Listen Mono button.
#pragma once
#include "insertfx/CFXGenericEditor.h"

namespace Velum {
class COptionMenu;
class Velum_ActionButton;
}  // namespace Velum

namespace Centerlock {

class CFXCenterlock;

// Module-wide, shared by the editors of every instance.
extern Velum::CBitmap* gOnOffButtonImage;  // "OnOff_Button.png", states 29 pixels high

class CFXCenterlockEditor : public Velum::CEffectEditor<CFXCenterlockEditor> {
public:
    static constexpr const char* kClassName = "CFXCenterlockEditor";
    static constexpr int32_t kButtonStateHeight = 29;

    explicit CFXCenterlockEditor(CFXCenterlock* effect);
    ~CFXCenterlockEditor() override;

    // The same controls over the same effect, with this editor's size and preset name.
    CView* newCopy() const override;

    Velum::COptionMenu* getSlopeMenu() const { return m_slopeMenu; }
    Velum::Velum_ActionButton* getListenButton() const { return m_listenButton; }

private:
    CFXCenterlock* m_centerlock;
    Velum::COptionMenu* m_slopeMenu = nullptr;
    Velum::Velum_ActionButton* m_listenButton = nullptr;
};

}  // namespace Centerlock
