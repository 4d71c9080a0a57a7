// A band's two-part button: the left half mutes the band, the right half solos
// it, each half cross-fading between its off and on frames; a right click offers
// to clear every solo and mute.
#pragma once
#include <cstdint>

#include "insertfx/CSysPage.h"
#include "velum/CControl.h"

namespace Bandwide {
class CFXBandwide;
}

namespace Velum {

class CSoloMuteControl : public CControl {
public:
    enum Part : int32_t { kPartNone = 0, kPartSolo = 1, kPartMute = 2 };
    // Opacity change per draw. A full fade takes 13 draws: twelve steps of 20 reach 240, and the
    // last is clamped to 255.
    static constexpr int32_t kFadeStep = 20;
    static constexpr int32_t kClearAllTag = viewTag("UALL");

    CSoloMuteControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* soloImage, CBitmap* muteImage,
                     bool muteOn, bool soloOn, Bandwide::CFXBandwide* effect);
    // Copies the effect and image pointers as they are, so both controls share those objects; the
    // fade position is copied too.
    CSoloMuteControl(const CSoloMuteControl& other) = default;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CSoloMuteControl(*this); }
    const char* getClassName() const override { return "CSoloMuteControl"; }

    // These flags are the targets of the fade. Setting one does not repaint anything by itself, so
    // the view must also be marked dirty, as onMouseDown does.
    bool soloOn = false;
    bool muteOn = false;

    int32_t getLastPart() const { return lastPart_; }
    int32_t getSoloAlpha() const { return soloAlpha_; }
    int32_t getMuteAlpha() const { return muteAlpha_; }
    const CRect& getSoloHitRect() const { return soloHit_; }
    const CRect& getMuteHitRect() const { return muteHit_; }

private:
    // Points on the edges count as inside.
    static bool inside(const CRect& r, const CPoint& p) {
        return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
    }
    void offerClearAll();

    Bandwide::CFXBandwide* effect_;
    CBitmap* soloImage_;
    CBitmap* muteImage_;
    // Computed once in the constructor from the size passed to it.
    CRect muteImageRect_, soloImageRect_, muteHit_, soloHit_;
    int32_t lastPart_ = kPartNone;
    // 0 shows the off frame alone and 255 the on frame alone; values between blend the two.
    int32_t muteAlpha_;
    int32_t soloAlpha_;
};

}  // namespace Velum
