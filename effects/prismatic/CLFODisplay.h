// The LFO page of the Prismatic editor: per LFO a switch, the shape preview,
// ring dials for Shape, Phase Offset, Offset and Speed, the Sync button with
// its triplet and dotted buttons, seven target dials and the curve links.
#pragma once
#include <cstdint>

#include "velum/CViewContainer.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"

namespace Prismatic {

class CFXPrismatic1;
class CLFOShapeDisplay;
class CEnvelopeFFTLinkView;

// A knob drawn as a value ring with its label and value text beside it.
class CLFODisplayDial : public Velum::Velum_AnimKnob {
public:
    static constexpr int32_t kTextSize = 64;

    CLFODisplayDial(const Velum::CRect& size, const Velum::CPoint& knobSize, Halyard::ParameterProperty* parameter,
                    const char* label);

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawDial(Context* context);
    // A left press only takes the knob itself; other buttons the whole dial.
    bool hitTest(const Velum::CPoint& where, const Velum::CMouseButtons& buttons = -1) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    void setBipolar(bool bipolar) { m_bipolar = bipolar; }
    // A right click lists the parameter's values in a menu.
    void setPopupMenu(bool on) { m_popupMenu = on; }
    const Velum::CRect& getKnobRect() const { return m_knob; }
    const Velum::CRect& getLabelRect() const { return m_labelRect; }
    const Velum::CRect& getValueRect() const { return m_valueRect; }
    // The bound parameter's text as the dial shows it.
    const char* formatValueText();

private:
    void popupValueMenu();

    bool m_bipolar = true;
    Velum::CRect m_knob;
    Velum::CRect m_labelRect;
    char m_label[kTextSize] = {};
    Velum::CRect m_valueRect;
    char m_value[kTextSize] = {};
    bool m_popupMenu = false;
};

// The Speed dial: with Sync on it steps through the note values and takes twice the drag.
class CLFODisplaySpeedDial : public CLFODisplayDial {
public:
    static constexpr float kSyncedRange = 400.0f;
    static constexpr float kFreeRange = 200.0f;

    CLFODisplaySpeedDial(const Velum::CRect& size, const Velum::CPoint& knobSize, Halyard::ParameterProperty* speed,
                         const char* label);
    ~CLFODisplaySpeedDial() override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void bounceValue() override;
    bool isSynced() const { return m_synced; }

private:
    Halyard::ParameterProperty* m_sync;
    bool m_synced = false;
};

// A toggle drawn as a tab button with a short text.
class CLFODisplayButton : public Velum::Velum_ActionButton {
public:
    CLFODisplayButton(const Velum::CRect& size, Halyard::ParameterProperty* parameter, const char* text);
    CLFODisplayButton(const Velum::CRect& size, Velum::CControlListener* listener, int32_t tag, const char* text);
    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawButton(Context* context);
    const char* getText() const { return m_text; }

private:
    char m_text[16] = {};
};

// The Sync switch; switching keeps the LFO near the rate it had.
class CLFODisplaySyncButton : public CLFODisplayButton {
public:
    CLFODisplaySyncButton(const Velum::CRect& size, CFXPrismatic1* effect, int32_t lfo,
                          Velum::CControlListener* listener, int32_t tag);
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    // The listener hears every change of Sync, so the T and D buttons follow automation and presets.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

private:
    void convertSpeed(bool synced);

    CFXPrismatic1* m_effect;
    int32_t m_lfo;
    Halyard::ParameterProperty* m_speed;
};

// "T" or "D": lit while the LFO's sync modifier is its own; the two of one LFO
// act as radio buttons that can both be off.
class CLFODisplayButtonWithNotify : public CLFODisplayButton {
public:
    CLFODisplayButtonWithNotify(const Velum::CRect& size, CFXPrismatic1* effect, int32_t lfo, int32_t modifier,
                                const char* text, Velum::CControlListener* listener);
    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    bool isLit() const;

private:
    void followEffect();

    CFXPrismatic1* m_effect;
    int32_t m_lfo;
    int32_t m_modifier;
};

class CLFODisplay : public Velum::CViewContainer, public Velum::CControlListener {
public:
    static constexpr int32_t kSyncTag = 0x53796E63;  // 'Sync', plus the LFO index
    static constexpr int32_t kTargetDials = 7;

    struct LFOControls {
        CLFOShapeDisplay* preview;
        CLFODisplayDial* shape;
        CLFODisplayDial* phase;
        CLFODisplayDial* offset;
        CLFODisplaySpeedDial* speed;
        CLFODisplaySyncButton* sync;
        CLFODisplayButtonWithNotify* triplet;
        CLFODisplayButtonWithNotify* dotted;
        CLFODisplayButton* enable;
        CLFODisplayDial* targets[kTargetDials];
        CEnvelopeFFTLinkView* links;
    };

    CLFODisplay(const Velum::CRect& size, CFXPrismatic1* effect);
    void valueChanged(Velum::CControl* control) override;
    const LFOControls& getControls(int32_t lfo) const { return m_controls[lfo]; }

private:
    void build(int32_t lfo);

    CFXPrismatic1* m_effect;
    LFOControls m_controls[2] = {};
    // T of LFO 1, T of LFO 2, D of LFO 1, D of LFO 2.
    CLFODisplayButtonWithNotify* m_modifierButtons[4] = {};
};

}  // namespace Prismatic

#include "effects/prismatic/CLFODisplay.inl"
