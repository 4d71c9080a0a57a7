/*
 * Draws the editor's meters and controls and turns mouse moves on the slider into parameter
 * values. Parameter changes reach the views as listeners, which cache the value and mark the view
 * dirty. Meter blocks arrive on the audio thread, where the slider and the LED ring reduce a block
 * to a few relaxed values that draw reads later. The meters jump in one direction and return with
 * a growing speed, scaled by block length and sample rate. Views that register as listeners or
 * timer clients in their constructor undo it in their destructor.
 */
#include "effects/punchband/PunchbandViews.h"

#include <algorithm>
#include <cmath>

#include "CORE/CoreSampleVector.h"
#include "effects/punchband/CFXPunchband.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Punchband {

using Velum::CColor;
using Velum::CDrawContext;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

// The low alpha lets whatever lies behind the grey show through.
constexpr CColor kDisplayGrey{161, 163, 193, 120};
constexpr CColor kScopeDark{40, 40, 40, 255};
// Matches the detector, which triggers at a transient amount t > 1 - 0.65 * sense. With d = (t -
// 0.35) / 0.65 that is the same as d > 1 - sense, so the slider can compare the meter with its own
// position.
constexpr float kTriggerLevel = 0.35f;

// A null pointer or an empty block counts as silence.
float blockPeak(const float* values, int32_t n) {
    float peak = 0.0f;
    if (values && n > 0) ::getPeakLevel(values, n, &peak);
    return peak;
}

// Falls back to 44100 so that meterStep never divides by zero or by a value that is not finite.
float usableRate(float rate) { return rate > 0.0f && std::isfinite(rate) ? rate : 44100.0f; }

CRect inset(const CRect& r, double l, double t, double rr, double b) {
    return CRect(r.left + l, r.top + t, r.right - rr, r.bottom - b);
}

// A missing image gives a rectangle of zero size at the offset, so the layout still works without
// it.
CRect imageAt(const CRect& view, const CPoint& offset, const Velum::CBitmap* image) {
    const double w = image ? image->getWidth() : 0.0, h = image ? image->getHeight() : 0.0;
    return CRect(view.left + offset.x, view.top + offset.y, view.left + offset.x + w, view.top + offset.y + h);
}

}  // namespace

// ---- display

const Velum::ScopeLayerStyle CPunchbandDisplay::kStyles[3] = {
    {kDisplayGrey, kScopeDark, kDisplayGrey, {161, 163, 193, 30}, kDisplayGrey, 0.4f, 2},
    {{255, 0, 0, 50}, kScopeDark, {255, 50, 0, 255}, {255, 0, 0, 150}, {255, 0, 0, 255}, 0.75f, 1},
    {{0, 255, 0, 50}, kScopeDark, {50, 255, 0, 255}, {0, 255, 0, 150}, {0, 255, 0, 255}, 0.75f, 1},
};

// The renderers keep the address of the effect's histories and get one point per pixel of width.
// The whole view as first rectangle, with one scope, is a valid layout even when there is no split
// parameter.
CPunchbandDisplay::CPunchbandDisplay(const CRect& size, Halyard::ParameterProperty* split, CFXPunchband* effect)
    : CView(size), m_split(split) {
    m_lowerHalf = CRect(size.left, size.top + size.getHeight() * 0.5, size.right, size.bottom);
    const int32_t points = static_cast<int32_t>(size.getWidth());
    if (effect)
        for (int b = 0; b < 2; ++b) m_renderers[b].attach(&effect->history(b), points, kStyles);
    m_rects[0] = size;
    deliverChangesOnOwnThread(this);
    if (m_split) m_split->addListener(this, true);
}

CPunchbandDisplay::~CPunchbandDisplay() {
    if (m_split) m_split->removeListener(this);
}

// Chooses the layout from the split: 22050 shows one scope over the whole view, 2000 shows two
// halves.
void CPunchbandDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    const float v = static_cast<Halyard::ParameterProperty*>(parameter)->getValue();
    if (v >= kOneBandSplit) {
        m_rects[0] = size_;
        m_scopes = 1;
    } else {
        // The upper scope is the lower one made a pixel taller and moved to the top, so the two
        // overlap by one pixel. In a view 200 high they cover 0 to 101 and 100 to 200.
        CRect upper = m_lowerHalf;
        upper.bottom += 1.0;
        upper.moveTo(size_.getTopLeft());
        m_rects[0] = upper;
        m_rects[1] = m_lowerHalf;
        m_scopes = 2;
    }
    setDirty(true);
}

void CPunchbandDisplay::draw(CDrawContext* context) {
    // Read once, so the loop keeps its count if the layout changes meanwhile.
    const int32_t scopes = m_scopes;
    for (int32_t k = 0; k < scopes; ++k) {
        const CRect& r = m_rects[k];
        context->setFrameColor(kFrameColor);
        context->drawRect(Velum::onPixelCentres(r), Velum::kDrawStroked);
        m_renderers[k].draw(context, r);
    }
    setDirty(false);
}

// ---- sensitivity slider

CPunchbandSenseSlider::CPunchbandSenseSlider(const CInfo& info) : CView(info.size), m_info(info) {
    m_barRect = imageAt(size_, info.barOffset, info.bar);
    m_triggerRect = imageAt(size_, info.triggerOffset, info.trigger);
    m_handleRect = imageAt(size_, info.handleOffset, info.handle);
    // The part of the handle image that can be grabbed. A 40 by 39 image leaves an area of 21 by
    // 12.
    m_baseHandleArea = inset(m_handleRect, 8, 18, 11, 9);
    m_handleArea = m_baseHandleArea;
    deliverChangesOnOwnThread(this);
    if (m_info.parameter) m_info.parameter->addListener(this, true);
    Velum::registerTimerClient(this, 10, false);
}

CPunchbandSenseSlider::~CPunchbandSenseSlider() {
    Velum::unregisterTimerClient(this);
    if (m_info.parameter) m_info.parameter->removeListener(this);
}

CRect CPunchbandSenseSlider::handleRect() const {
    CRect r = m_handleRect;
    r.offset(handleShift(), 0);
    return r;
}

// The handle runs backwards: sense 1 puts it at the left end, sense 0 a full travel to the right.
// The area is shifted from its base position, so repeated changes do not add up.
void CPunchbandSenseSlider::parameterChanged(Halyard::IPluginParameter* parameter) {
    m_sense = static_cast<Halyard::ParameterProperty*>(parameter)->getValue();
    m_handleArea = m_baseHandleArea;
    m_handleArea.offset(handleShift(), 0);
    setDirty(true);
}

// Updates bar, peak dots and trigger light from one block. For 480 frames at 48000 the step s is
// 0.0001, so after a hit the bar falls by 0.0001, then 0.0002025, and so on, faster with each
// block.
void CPunchbandSenseSlider::meterBlock(const float* transient, int32_t n, float sampleRate) {
    const float s = meterStep(n, usableRate(sampleRate));
    // Stretches 0.35 to 1 over the whole bar: a peak of 0.675 gives 0.5, and anything up to 0.35
    // gives 0.
    const float d = std::max(0.0f, blockPeak(transient, n) - kTriggerLevel) / (1.0f - kTriggerLevel);
    if (d > m_level) {
        m_level = d;
        m_levelSpeed = 0.0f;
    } else {
        m_levelSpeed = s + 1.025f * m_levelSpeed;
        m_level = std::max(0.0f, m_level - m_levelSpeed);
    }
    if (d > m_peak) {
        m_peak = d;
        m_peakSpeed = 0.0f;
        // A dot is a slice 4 pixels wide starting at 5 + 4 * index. The highest index, 84, ends at
        // 345, inside a bar 346 wide.
        const int32_t index = static_cast<int32_t>(84.0f * d);
        int32_t slot = -1;
        // A dot already at this place is lit again, so one place does not use up two slots.
        for (int32_t k = 0; k < kDots && slot < 0; ++k)
            if (m_dotIndex[k] == index) slot = k;
        if (slot < 0) {
            // Otherwise the dimmest dot is replaced. If all ten are at full brightness none is
            // below 1, slot stays -1 and the new peak gets no dot.
            float lowest = 1.0f;
            for (int32_t k = 0; k < kDots; ++k)
                if (m_dotBrightness[k] < lowest) {
                    lowest = m_dotBrightness[k];
                    slot = k;
                }
        }
        if (slot >= 0) {
            m_dotIndex[slot] = index;
            m_dotBrightness[slot] = 1.0f;
        }
    } else {
        // The peak's speed more than doubles per block (s, 3s, 7s), so it soon drops low enough
        // for the next hit to set a new dot.
        m_peakSpeed = s + 2.0f * m_peakSpeed;
        m_peak = std::max(0.0f, m_peak - m_peakSpeed);
        // Dots fade by frames, not by time: 480 frames take off 0.024, and a full dot is dark
        // after 20000 frames. They hold their brightness in a block that raises the peak.
        for (auto& b : m_dotBrightness) b = std::clamp(b - 5e-5f * float(n), 0.0f, 1.0f);
    }
    if (d > 1.0f - m_sense) {
        m_flash = 1.0f;
        m_flashSpeed = 0.0f;
    } else {
        m_flashSpeed = s + 1.025f * m_flashSpeed;
        m_flash = std::max(0.0f, m_flash - m_flashSpeed);
    }
    // The speeds keep growing after their meters reach 0, so without a ceiling long silence would
    // drive them towards infinity.
    m_levelSpeed = std::clamp<float>(m_levelSpeed, 0.0f, 1.0f);
    m_flashSpeed = std::clamp<float>(m_flashSpeed, 0.0f, 1.0f);
    setDirty(true);
}

void CPunchbandSenseSlider::draw(CDrawContext* context) {
    if (Velum::CBitmap* bar = m_info.bar) {
        CRect lit = m_barRect;
        // At least 6 pixels stay lit at level 0, and the bar never draws past its own right edge.
        lit.right = std::min(lit.right, lit.left + 6.0 + double(m_level) * m_info.travel);
        bar->drawAlphaBlend(context, lit, CPoint(0, 0), 102);
        for (int32_t k = 0; k < kDots; ++k) {
            const float b = m_dotBrightness[k];
            if (!(b > 0.0f)) continue;
            const double x = 5.0 + 4.0 * m_dotIndex[k];
            const CRect slice(m_barRect.left + x, m_barRect.top, m_barRect.left + x + 4.0, m_barRect.bottom);
            bar->drawAlphaBlend(context, slice, CPoint(x, 0), static_cast<uint8_t>(255.0f * b));
        }
    }
    if (m_info.trigger)
        m_info.trigger->drawAlphaBlend(context, m_triggerRect, CPoint(0, 0),
                                       static_cast<uint8_t>(255.0f * std::clamp<float>(m_flash, 0.0f, 1.0f)));
    Velum::CBitmap* handle = getEnabled() ? m_info.handle : m_info.greyedHandle;
    if (handle) handle->drawTransparent(context, handleRect(), CPoint(0, 0));
    setDirty(false);
}

// Shows the value while the handle is dragged or hovered over and clears the text otherwise.
void CPunchbandSenseSlider::updateReadout() {
    if (!frame_ || !m_info.parameter) return;
    if (m_dragging || m_hovering) {
        char text[Halyard::kDisplayTextSize] = {};
        m_info.parameter->formatValue(m_sense, text, 3);
        frame_->setReadoutText(text);
    } else {
        frame_->setReadoutText("");
    }
}

CMouseEventResult CPunchbandSenseSlider::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!m_info.parameter) return Velum::kMouseEventNotHandled;
    if (buttons & Velum::kMButton) {
        m_info.parameter->resetToDefault();
        return Velum::kMouseEventHandled;
    }
    if (!(buttons & Velum::kLButton)) return Velum::kMouseEventNotHandled;
    if (m_handleArea.pointInside(where)) {
        // Grabbing the handle starts from the present value, so it does not jump under the
        // pointer.
        m_dragging = true;
        m_dragValue = m_sense;
    } else if (where.y >= m_handleArea.top && where.y < m_handleArea.bottom) {
        m_dragging = true;
        // A click beside the handle, in its row, moves it there. With the base area starting at 8
        // and a travel of 335, x = 182.5 gives 1 - 167.5 / 335 = 0.5.
        m_dragValue = static_cast<float>(1.0 - ((where.x - 7.0) - m_baseHandleArea.left) / m_info.travel);
    } else {
        m_dragging = false;
    }
    m_dragX = where.x;
    updateReadout();
    // The drag distance is still 0 here, so this call applies the start value at once.
    onMouseMoved(where, buttons);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CPunchbandSenseSlider::onMouseMoved(CPoint& where, const CMouseButtons&) {
    m_hovering = m_handleArea.pointInside(where);
    if (m_dragging && m_info.parameter) {
        // Measured from where the button went down, so rounding does not build up. Moving 67
        // pixels left adds 0.2.
        m_info.parameter->setValue(static_cast<float>((m_dragX - where.x) / m_info.travel) + m_dragValue);
        setDirty(true);
    }
    updateReadout();
    return Velum::kMouseEventHandled;
}

CMouseEventResult CPunchbandSenseSlider::onMouseUp(CPoint&, const CMouseButtons&) {
    m_dragging = false;
    updateReadout();
    return Velum::kMouseEventHandled;
}

// ---- LED ring

CLEDGainRing::CLEDGainRing(const CRect& size, Velum::CBitmap* strip, Velum::CBitmap* greyedStrip, int32_t frames,
                           Halyard::ParameterProperty* boost, bool sustainMode)
    : CView(size),
      m_boost(boost),
      m_strip(strip),
      m_greyed(greyedStrip),
      m_frames(std::max(1, frames)),
      m_sustainMode(sustainMode) {
    // A strip 3575 high with 65 frames gives 55 per frame; no strip gives 0.
    m_frameHeight = strip ? strip->getHeight() / m_frames : 0.0;
    if (m_boost) m_boost->addListener(this, true);
    Velum::registerTimerClient(this, 10, false);
}

CLEDGainRing::~CLEDGainRing() {
    Velum::unregisterTimerClient(this);
    if (m_boost) m_boost->removeListener(this);
}

void CLEDGainRing::parameterChanged(Halyard::IPluginParameter* parameter) {
    m_boostValue = static_cast<Halyard::ParameterProperty*>(parameter)->getValue();
    setDirty(true);
}

void CLEDGainRing::meterBlock(const float* envelope, int32_t n, float sampleRate) {
    if (!envelope) return;
    const float s = meterStep(n, usableRate(sampleRate));
    const float p = blockPeak(envelope, n);
    float level = m_level, speed = m_speed;
    // The attack ring rises at once and falls with growing speed. The sustain ring does the
    // reverse: it drops at once and climbs, never past the block's peak.
    if (!m_sustainMode) {
        if (p >= level) {
            level = p;
            speed = 0.0f;
        } else {
            speed = s + 1.05f * speed;
            level = std::max(0.0f, level - speed);
        }
    } else {
        if (p < level) {
            level = p;
            speed = 0.0f;
        } else {
            speed = s + 1.09f * speed;
            level = std::min(level + speed, p);
        }
    }
    // Worked out in locals and stored once, so a draw on another thread does not catch a
    // half-finished level.
    m_level = level;
    m_speed = std::clamp(speed, 0.0f, 1.0f);
    setDirty(true);
}

// The middle frame means no gain change. With 65 frames, level 1 and boost 1 show frame 64, boost
// -1 shows frame 0, and level 0.5 with boost 0.5 shows frame 40.
int32_t CLEDGainRing::frame() const {
    const float middle = float(m_frames / 2);
    return std::clamp(static_cast<int32_t>(middle + m_level * middle * m_boostValue), 0, m_frames - 1);
}

void CLEDGainRing::draw(CDrawContext* context) {
    Velum::CBitmap* strip = getEnabled() ? m_strip : m_greyed;
    if (strip) strip->drawTransparent(context, size_, CPoint(0, frame() * m_frameHeight));
    setDirty(false);
}

// ---- button and text

CRect CPunchbandActionButton::overlayRect() const { return m_overlaySet ? m_overlay : inset(size_, 2, 2, 5, 4); }

// The shade goes on after the button itself, so it darkens the finished image.
void CPunchbandActionButton::draw(CDrawContext* context) {
    Velum_ActionButton::draw(context);
    if (getEnabled()) return;
    context->setFillColor(kDisabledShade);
    context->drawRect(overlayRect(), Velum::kDrawFilled);
}

void CPunchbandTextEdit::draw(CDrawContext* context) {
    char text[kTextSize];
    copyText(text);
    context->setFont(font_, fontSize_, textFace_ == 1 ? 1 : 0);
    // A copy is dimmed, so the stored colour is intact when the control is enabled again.
    CColor colour = fontColor_;
    if (!getEnabled()) colour.alpha = kDisabledAlpha;
    context->setFontColor(colour);
    context->drawString(text, size_, true, horiAlign_);
    CControl::setDirty(false);
}

}  // namespace Punchband
