// The Bandwide editor view: the band-count and slope menus, the mix knob, the
// band display, the side and mid level dials with their read-outs and one solo
// and mute control per band; only the controls of the bands in use are enabled.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/bandwide/BandwideParameters.h"
#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CSysPage.h"
#include "velum/COptionMenu.h"
#include "velum/CTextEdit.h"

namespace Velum {
class CMBDisplay;
class CSoloMuteControl;
class Velum_AnimKnob;
}  // namespace Velum

namespace Bandwide {

class CFXBandwide;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gMiniDialImage;  // "MiniDial.png", 65 frames of 15 px
extern Velum::CBitmap* gSoloImage;      // "Solo.png", off frame above the on frame
extern Velum::CBitmap* gMuteImage;      // "Mute.png", likewise

constexpr uint8_t kDisabledTextAlpha = 85;

// A text in a control's font, dimmed while the control is disabled.
template <class Context>
void drawDimmableText(Context& context, Velum::CFontDesc* font, double size, int32_t face, Velum::CColor color,
                      bool enabled, const char* text, const Velum::CRect& rect, int32_t align) {
    context.setFont(font, size, face == 1 ? 1 : 0);
    if (!enabled) color.alpha = kDisabledTextAlpha;
    context.setFontColor(color);
    context.drawString(text, rect, true, align);
}

// A level read-out whose text dims to alpha 85 while it is disabled.
class CBandwideTextEdit : public Velum::Velum_TextEdit {
public:
    using Velum_TextEdit::Velum_TextEdit;
    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void paint(Context& context) {
        char text[kTextSize];
        copyText(text);
        drawDimmableText(context, font_, getFontSize(), textFace_, fontColor_, getEnabled(), text, size_,
                         getHoriAlign());
    }
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    Velum::CView* newCopy() const override { return new CBandwideTextEdit(*this); }
    const char* getClassName() const override { return "CBandwideTextEdit"; }
};

// An option menu whose current title dims to alpha 85 while it is disabled.
class CBandwideOptionMenu : public Velum::COptionMenu {
public:
    using COptionMenu::COptionMenu;
    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void paint(Context& context) {
        const Velum::CMenuItem* entry = getEntry(getCurrentIndex());
        drawDimmableText(context, font_, fontSize_, textFace_, fontColor_, getEnabled(),
                         entry && entry->getTitle() ? entry->getTitle() : "", size_, horiAlign_);
    }
    Velum::CView* newCopy() const override { return new CBandwideOptionMenu(*this); }
    const char* getClassName() const override { return "CBandwideOptionMenu"; }
};

class CFXBandwideEditor : public Velum::CEffectEditor<CFXBandwideEditor>,
                          public Velum::CControlListener,
                          public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXBandwideEditor";
    static constexpr int32_t kBandMenuTag = Velum::viewTag("BAND");
    static constexpr int32_t kSoloMuteTag = Velum::viewTag("MS00");  // band k: kSoloMuteTag + k

    explicit CFXBandwideEditor(CFXBandwide* effect);
    ~CFXBandwideEditor() override;

    void draw(Velum::CDrawContext* context) override;
    void drawRect(Velum::CDrawContext* context, const Velum::CRect& updateRect) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CView* newCopy() const override;
    void idle() override;

    void valueChanged(Velum::CControl* control) override;
    // Any thread: BandCount changes the enabling.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Any thread; off the GUI thread each only leaves a request that the GUI
    // thread carries out before it next draws or takes the mouse.
    void refreshSoloMute();
    void updateBandControls();

    void addDialWithTextEdit(Velum::Velum_AnimKnob** dialOut, CBandwideTextEdit** textOut, int32_t dialX, int32_t dialY,
                             int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter, bool detent,
                             bool beatTime);

    Velum::CMBDisplay* getBandDisplay() const { return bandDisplay_; }
    CBandwideOptionMenu* getSlopeMenu() const { return slopeMenu_; }
    Velum::COptionMenu* getBandMenu() const { return bandMenu_; }
    Velum::CSoloMuteControl* getSoloMuteControl(int32_t band) const { return soloMuteControls_[band]; }
    Velum::Velum_AnimKnob* getSideDial(int32_t band) const { return sideDials_[band]; }
    Velum::Velum_AnimKnob* getMidDial(int32_t band) const { return midDials_[band]; }
    CBandwideTextEdit* getSideText(int32_t band) const { return sideTexts_[band]; }
    CBandwideTextEdit* getMidText(int32_t band) const { return midTexts_[band]; }

private:
    enum Pending : uint32_t { kPendingEnabling = 1, kPendingSoloMute = 2 };
    void buildControls();
    void applyEnabling();
    void applySoloMute();
    void request(uint32_t what);
    void applyPending();

    CFXBandwide* effect_;
    CBandwideTextEdit* sideTexts_[kBands] = {};
    CBandwideTextEdit* midTexts_[kBands] = {};
    Velum::Velum_AnimKnob* sideDials_[kBands] = {};
    Velum::Velum_AnimKnob* midDials_[kBands] = {};
    Velum::CSoloMuteControl* soloMuteControls_[kBands] = {};
    Halyard::ParameterProperty* bandCountParameter_ = nullptr;
    Velum::CMBDisplay* bandDisplay_ = nullptr;
    CBandwideOptionMenu* slopeMenu_ = nullptr;
    Velum::COptionMenu* bandMenu_ = nullptr;
    std::atomic<uint32_t> pending_{0};
};

}  // namespace Bandwide
