/*
 * Draws the bar's buttons as cross-fades and turns clicks into button states. A click goes from
 * onMouseDown() to press(), which changes the on flags, asks for a repaint and tells the listener;
 * draw() then moves each fade one step towards its flag and keeps the view dirty until the fades
 * rest. Fades advance per draw, not per unit of time, so the repaint rate sets their speed. The
 * morph-mix button runs a fade of its own on the same pattern.
 */
#include "effects/prismatic/CPrismaticMainBar.h"

#include <algorithm>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CPoint;
using Velum::CRect;

Velum::CBitmap* gDialFilmstripImage = nullptr;
Velum::CBitmap* gButtonbarDisplayImage = nullptr;
Velum::CBitmap* gButtonRecordImage = nullptr;
Velum::CBitmap* gButtonOnOffSymbolImage = nullptr;
Velum::CBitmap* gButtonbarDisplayOverlayImage = nullptr;
Velum::CBitmap* gButtonXYControllerImage = nullptr;

namespace {

constexpr int32_t kNormalMode = 3;
constexpr int32_t kAdditiveMode = 4;
constexpr double kRowHeight = 25.0;

uint8_t alphaOf(int32_t level) { return uint8_t(std::clamp(level, 0, 255)); }

}  // namespace

CPrismaticMainBar::CPrismaticMainBar(const CInfo& info) : Velum_ButtonBar(info) {
    for (int32_t k = 0; k < kButtons; ++k) {
        const double x = 5.0 + 40.0 * k;
        MainBarButton& b = buttons_[k];
        b.on = k == 0;
        b.fade = k == 0 ? 255 : 0;
        b.hit = CRect(x, 5, x + 39, 21);
        // Row k of the background shows button k lit, so row 0 serves as the unlit picture of all
        // but button 0, whose unlit face comes from row 1 (y = 30).
        b.offImage = k == 0 ? CPoint(5, 30) : CPoint(x, 5);
        b.onImage = k == 0 ? CPoint(5, 5) : CPoint(x, 5 + kRowHeight * k);
    }
}

void CPrismaticMainBar::draw(Velum::CDrawContext* context) {
    bool again = false;
    for (MainBarButton& b : buttons_) {
        const int32_t f = b.fade;
        CRect dest = b.hit;
        dest.offset(size_.left, size_.top);
        if (f > 0) {
            const double lit = double(f) / 255.0;
            dest.bottom -= 4.0 * lit * lit;
        }
        if (background_) background_->drawAlphaBlend(context, dest, b.offImage, alphaOf(255 - f));
        // False exactly when this step reaches the end: a lit button goes 0, 50, .. 200, 250, 255,
        // and the draw that starts at 250 asks for no further one.
        again = again || (b.on ? f < 255 - kFadeStep : f > kFadeStep);
        b.fade = std::clamp(f + (b.on ? kFadeStep : -kFadeStep), 0, 255);
        if (b.fade > 0 && background_) background_->drawAlphaBlend(context, dest, b.onImage, alphaOf(b.fade));
    }

    const CRect& area = mouseableArea_;
    const double s = (1.0 + area.right - area.left) / double(buttonCount_);
    CRect g(area.left, area.top, area.left + s - 2.0, area.bottom);
    CPoint source(5, 5);
    context->setDrawMode(kAdditiveMode);
    for (int32_t k = 0; k < kCurveButtons; ++k) {
        if (glow_[k] > 0 && gButtonbarDisplayOverlayImage)
            gButtonbarDisplayOverlayImage->drawAlphaBlend(context, g, source, alphaOf(glow_[k]));
        g.offset(s, 0);
        source.x += s;
    }
    // Put back so that drawing after the bar on this context is not additive.
    context->setDrawMode(kNormalMode);
    setDirty(again);
}

Velum::CMouseEventResult CPrismaticMainBar::onMouseDown(CPoint& where, const Velum::CMouseButtons&) {
    const CPoint p(where.x - size_.left, where.y - size_.top);
    for (int32_t k = 0; k < kButtons; ++k) {
        const CRect& r = buttons_[k].hit;
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
            press(k);
            break;
        }
    }
    return Velum::kMouseEventHandled;
}

void CPrismaticMainBar::press(int32_t k) {
    if (k < 0 || k >= kButtons) return;
    if (k < kCurveButtons) {
        for (int32_t c = 0; c < kCurveButtons; ++c) buttons_[c].on = c == k;
    } else {
        const int32_t other = k == kEnvelopeButton ? kLFOButton : kEnvelopeButton;
        // These two may both be off, but never both on after a click; a click on a lit one puts it
        // out, whereas a lit curve button stays lit.
        buttons_[k].on = !buttons_[k].on;
        if (buttons_[k].on) buttons_[other].on = false;
    }
    setDirty(true);
    if (listener_) listener_->valueChanged(this);
}

void CSimpleButton::draw(Velum::CDrawContext* context) {
    // Lights up in 7 draws and goes dark in 13.
    fade_ = std::clamp(fade_ + (getState() ? 40 : -20), 0, 255);
    CRect dest = size_;
    dest.bottom -= 7.0 * double(fade_) / 255.0;
    if (background_) {
        background_->drawAlphaBlend(context, dest, CPoint(0, 0), alphaOf(255 - fade_));
        if (fade_ > 0) background_->drawAlphaBlend(context, dest, CPoint(0, getImageHeight()), alphaOf(fade_));
    }
    setDirty(fade_ > 0 && fade_ < 255);
}

void CSimpleButton::updateReadout() {
    if (frame_) frame_->setReadoutText(getState() ? "Disable Morph Mix" : "Enable Morph Mix");
}

void CPrismaticRecordButton::updateReadout() {
    if (frame_) frame_->setReadoutText(getState() ? "stop record" : "start record");
}

}  // namespace Prismatic
