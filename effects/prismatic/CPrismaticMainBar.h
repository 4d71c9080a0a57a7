// The editor's main bar (four curve buttons, the envelope and LFO page buttons,
// the glow of the curves' morph weights), the morph-mix button and the recorder
// button.
#pragma once
#include <cstdint>

#include "velum/Velum_ActionButton.h"
#include "velum/Velum_ButtonBar.h"

namespace Prismatic {

// Process-wide images of the Prismatic editors; empty while no editor holds them.
extern Velum::CBitmap* gDialFilmstripImage;            // "DialFilmstrip.png", 128 frames
extern Velum::CBitmap* gButtonbarDisplayImage;         // "ButtonbarDisplay.png", 25-pixel rows
extern Velum::CBitmap* gButtonRecordImage;             // "ButtonRecord.png"
extern Velum::CBitmap* gButtonOnOffSymbolImage;        // "ButtonOnOffSymbol.png"
extern Velum::CBitmap* gButtonbarDisplayOverlayImage;  // "ButtonbarDisplayOverlay.png"
extern Velum::CBitmap* gButtonXYControllerImage;       // "ButtonXYController.png"

struct MainBarButton {
    bool on;
    int32_t fade;            // 0..255, 255 fully lit
    Velum::CRect hit;        // relative to the bar's top-left corner
    Velum::CPoint offImage;  // source offsets in the background image
    Velum::CPoint onImage;
};

class CPrismaticMainBar : public Velum::Velum_ButtonBar {
public:
    static constexpr int32_t kButtons = 6;
    static constexpr int32_t kCurveButtons = 4;
    static constexpr int32_t kEnvelopeButton = 4;
    static constexpr int32_t kLFOButton = 5;
    static constexpr int32_t kFadeStep = 50;
    static constexpr int32_t kMaxGlow = 128;

    explicit CPrismaticMainBar(const CInfo& info);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // What a click on button k (0..5) does, the listener told; out of range does nothing.
    void press(int32_t k);
    MainBarButton& button(int32_t k) { return buttons_[k]; }
    const MainBarButton& button(int32_t k) const { return buttons_[k]; }
    bool isOn(int32_t k) const { return buttons_[k].on; }
    void setOn(int32_t k, bool on) { buttons_[k].on = on; }
    // 0..128 per curve.
    void setGlow(int32_t curve, int32_t level) { glow_[curve] = level; }
    int32_t getGlow(int32_t curve) const { return glow_[curve]; }

private:
    int32_t glow_[kCurveButtons] = {};
    MainBarButton buttons_[kButtons];
};

// The morph-mix button: its own cross-fade with a sinking face, and its read-out.
class CSimpleButton : public Velum::Velum_ActionButton {
public:
    using Velum_ActionButton::Velum_ActionButton;
    void draw(Velum::CDrawContext* context) override;
    void updateReadout() override;
    int32_t getFadeLevel() const { return fade_; }

private:
    int32_t fade_ = 0;
};

class CPrismaticRecordButton : public Velum::Velum_ActionButton {
public:
    using Velum_ActionButton::Velum_ActionButton;
    void updateReadout() override;
};

}  // namespace Prismatic
