/*
 * Runs two toggles inside one control and paints their transitions. A click flips a public flag,
 * records which half was hit and then calls the listener, which can tell the halves apart through
 * getLastPart although both share one tag. Each draw moves the opacities one step towards the
 * flags and leaves the view dirty until they settle, so repainting itself drives the fade.
 */
#include "effects/bandwide/CSoloMuteControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/bandwide/CFXBandwide.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Velum {

CSoloMuteControl::CSoloMuteControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* soloImage,
                                   CBitmap* muteImage, bool muteState, bool soloState, Bandwide::CFXBandwide* effect)
    : CControl(size, listener, tag, nullptr),
      soloOn(soloState),
      muteOn(muteState),
      effect_(effect),
      soloImage_(soloImage),
      muteImage_(muteImage),
      muteAlpha_(muteState ? 255 : 0),
      soloAlpha_(soloState ? 255 : 0) {
    // With a left edge of 0 and a width of 58, h is 29: the images cover 0 to 29 and 26 to 55,
    // overlapping by 3, and the hit areas are inset by 3 on each side, to 3 to 26 and 29 to 52. A
    // press in the gap between them toggles nothing.
    const double L = size.left, T = size.top, B = size.bottom;
    const double h = std::floor(size.getWidth() * 0.5);
    muteImageRect_ = CRect(L, T, L + h, B);
    soloImageRect_ = CRect(L + h - 3, T, L + 2 * h - 3, B);
    muteHit_ = CRect(L + 3, T + 3, L + h - 3, B - 3);
    soloHit_ = CRect(L + h, T + 3, L + 2 * h - 6, B - 3);
}

void CSoloMuteControl::draw(CDrawContext* context) {
    const auto fading = [this] { return (soloAlpha_ > 0 && soloAlpha_ < 255) || (muteAlpha_ > 0 && muteAlpha_ < 255); };
    // Taken before the step. When an opacity goes from 240 to 255 the fade has ended, but the off
    // frame was still painted faintly in this pass, so one more draw is needed without it.
    const bool animating = fading();
    if (muteImage_ && (!muteOn || muteAlpha_ < 255))
        muteImage_->drawAlphaBlend(context, muteImageRect_, CPoint(0, 0), uint8_t(255 - muteAlpha_));
    if (soloImage_ && !(soloOn && soloAlpha_ >= 255))
        soloImage_->drawAlphaBlend(context, soloImageRect_, CPoint(0, 0), uint8_t(255 - soloAlpha_));
    soloAlpha_ = std::clamp(soloAlpha_ + (soloOn ? kFadeStep : -kFadeStep), 0, 255);
    muteAlpha_ = std::clamp(muteAlpha_ + (muteOn ? kFadeStep : -kFadeStep), 0, 255);
    // The on frame is the lower half of the image, the off frame the upper half.
    const CPoint onFrame(0, muteImage_ ? muteImage_->getHeight() * 0.5 : 0.0);
    if (muteImage_ && muteAlpha_ > 0) muteImage_->drawAlphaBlend(context, muteImageRect_, onFrame, uint8_t(muteAlpha_));
    if (soloImage_ && soloAlpha_ > 0) soloImage_->drawAlphaBlend(context, soloImageRect_, onFrame, uint8_t(soloAlpha_));
    setDirty(animating || fading());
    if (!getEnabled()) {
        context->setFillColor(CColor(0, 0, 0, 128));
        context->drawRect(CRect(size_.left + 3, size_.top + 3, size_.right - 6, size_.bottom - 6), kDrawFilled);
    }
}

void CSoloMuteControl::offerClearAll() {
    if (!effect_ || !frame_) return;
    CFrame* frame = frame_;
    CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0);
    menu->setFrame(frame);
    if (CMenuItem* item = menu->addEntry("Unmute/Unsolo All")) item->setTag(kClearAllTag);
    if (menu->popup()) {
        // The chosen entry belongs to the menu and must be read before forget() gives the menu up.
        const CMenuItem* chosen = menu->getCurrent();
        if (chosen && chosen->getTag() == kClearAllTag) effect_->clearSoloMute();
    }
    frame->setFocusView(nullptr);
    menu->forget();
}

CMouseEventResult CSoloMuteControl::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    lastPart_ = kPartNone;
    if (buttons & kRButton) {
        offerClearAll();
        return kMouseEventHandled;
    }
    if (inside(soloHit_, where)) {
        lastPart_ = kPartSolo;
        // While the control is disabled a click resolves to off, and the listener is still called.
        soloOn = getEnabled() && !soloOn;
    } else if (inside(muteHit_, where)) {
        lastPart_ = kPartMute;
        muteOn = getEnabled() && !muteOn;
    } else {
        return kMouseEventHandled;
    }
    setDirty(true);
    // The flag and lastPart_ must be set by now, because the listener can read both during this
    // call.
    if (listener_) listener_->valueChanged(this);
    return onMouseMoved(where, 0);
}

CMouseEventResult CSoloMuteControl::onMouseMoved(CPoint& where, const CMouseButtons&) {
    if (frame_)
        frame_->setReadoutText(inside(soloHit_, where) ? "Solo Band" : inside(muteHit_, where) ? "Mute Band" : "");
    return kMouseEventHandled;
}

bool CSoloMuteControl::isTypeOf(const char* className) const {
    // Falling back to the base class lets a query for an ancestor's name succeed too.
    return std::strcmp(className, "CSoloMuteControl") == 0 || CControl::isTypeOf(className);
}

}  // namespace Velum
