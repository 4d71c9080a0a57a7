/*
 * Shows two parameters as two handles on one track, with a filled strip between them. Parameter
 * callbacks only store target values; each draw moves the shown values towards them and keeps the
 * view dirty until they arrive. Drawing also stores the handle rects, which the mouse code uses
 * for hit tests and for keeping the handles apart. A drag writes to the parameter and then copies
 * the targets, so the dragged handle follows without easing.
 */
#include "velum/CDualSlider.h"

#include <algorithm>
#include <cmath>

#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

CDualSlider::CDualSlider(const CRect& rect, const CRect& fillArea, const CRect& handleTrack, int32_t segmentWidth,
                         int32_t leftMargin, int32_t rightMargin, ParameterProperty* a, ParameterProperty* b,
                         CBitmap* fillImage, CBitmap* handleImage)
    : CControl(rect, nullptr, 0, nullptr),
      a_(a),
      b_(b),
      handleImage_(handleImage),
      track_(handleTrack),
      fillImage_(fillImage),
      fillArea_(fillArea),
      segmentWidth_(segmentWidth),
      leftMargin_(leftMargin),
      rightMargin_(rightMargin) {
    if (a_) a_->addListener(this, true);
    if (b_) b_->addListener(this, true);
    // Copied after the listeners are added, so a value delivered during registration is shown at
    // once, without easing.
    shownA_ = targetA_;
    shownB_ = targetB_;
    usableWidth_ = int32_t(fillArea_.getWidth() - leftMargin_ - rightMargin_);
    // Only whole segments count: a usable width of 100 with segments of 7 gives 14.
    segmentCount_ = segmentWidth_ > 0 ? usableWidth_ / segmentWidth_ : 0;
    const double w = handleImage_ ? handleImage_->getWidth() : 0.0;
    const double h = handleImage_ ? handleImage_->getHeight() : 0.0;
    handleBox_ = CRect(std::min(0.0, w), std::min(0.0, h), std::max(0.0, w), std::max(0.0, h));
    handleA_ = handleRectAt(shownA_);
    handleB_ = handleRectAt(shownB_);
}

CDualSlider::CDualSlider(const CDualSlider& other)
    : CControl(other),
      a_(other.a_),
      b_(other.b_),
      shownA_(other.shownA_),
      shownB_(other.shownB_),
      targetA_(other.targetA_),
      targetB_(other.targetB_),
      handleImage_(other.handleImage_),
      track_(other.track_),
      handleBox_(other.handleBox_),
      handleA_(other.handleA_),
      handleB_(other.handleB_),
      fillImage_(other.fillImage_),
      fillArea_(other.fillArea_),
      segmentWidth_(other.segmentWidth_),
      leftMargin_(other.leftMargin_),
      rightMargin_(other.rightMargin_),
      segmentCount_(other.segmentCount_),
      usableWidth_(other.usableWidth_) {}

CDualSlider::~CDualSlider() {
    if (a_) a_->removeListener(this);
    if (b_) b_->removeListener(this);
}

// Two separate tests, so both targets are updated if a_ and b_ are the same parameter. The shown
// values are left for draw to move.
void CDualSlider::parameterChanged(Halyard::IPluginParameter* changed) {
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(a_)) targetA_ = a_->getNormalizedValue();
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(b_)) targetB_ = b_->getNormalizedValue();
    setDirty(true);
}

// Centres the handle on the value: a track from 10 to 110 and a handle 20 wide at 0.5 give 50 to
// 70.
CRect CDualSlider::handleRectAt(float value) const {
    const float left = float(track_.left + value * (track_.right - track_.left) - handleBox_.getWidth() / 2);
    return CRect(handleBox_.left + left, track_.top + handleBox_.top, left + handleBox_.right,
                 track_.top + handleBox_.bottom);
}

// Returns a part-lit segment at a, the full run between, and a part-lit segment at b, with
// inclusive right edges. For 10 segments of 10, left margin 5 and fill area at 0, a = 0.25 and b =
// 0.75 give 25 to 34 at alpha 128, 35 to 74 at 255, and 75 to 84 at 127.
CDualSlider::Strip CDualSlider::stripFor(float a, float b) const {
    const float n = float(segmentCount_);
    const int32_t s = segmentWidth_, l = leftMargin_;
    const int32_t x = int32_t(fillArea_.left);
    const float an = a * n, bn = b * n;
    const int32_t u = int32_t(std::trunc(an));
    const int32_t va = 255 - int32_t(std::trunc((an - std::trunc(an)) * 255.0f));
    const int32_t o = int32_t(std::trunc(bn));
    int32_t vb = int32_t(std::trunc((bn - std::trunc(bn)) * 255.0f));
    // On an exact segment boundary the fraction is 0, which would hide the last part; at b = 1
    // that part carries the right margin.
    if (vb == 0) vb = 255;
    // In the first segment the part starts at the fill area's edge, so the left margin is painted
    // with it.
    const int32_t w = u != 0 ? u * s + l : 0;
    const int32_t ea = u * s + l + s - 1 + x;
    const int32_t d = l + o * s + x;
    int32_t eb = s - 1 + l + o * s + x;
    if (o == segmentCount_) eb += rightMargin_;
    return {u, o, {{w + x, ea, va}, {ea + 1, d - 1, 255}, {d, eb, vb}}};
}

void CDualSlider::draw(CDrawContext* context) {
    // Each draw halves the distance: from 0 to 1 the values are 0.5, 0.75 and so on, until the
    // tenth draw is within 0.001 and snaps to the target. Both values snap together.
    const float na = shownA_ + 1e-19f - (shownA_ - targetA_) * 0.5f;
    const float nb = shownB_ + 1e-19f - (shownB_ - targetB_) * 0.5f;
    const bool moving = std::fabs(na - targetA_) > 0.001f || std::fabs(nb - targetB_) > 0.001f;
    shownA_ = moving ? na : targetA_;
    shownB_ = moving ? nb : targetB_;
    context->setDrawMode(4);
    if (fillImage_) {
        const Strip strip = stripFor(shownA_, shownB_);
        for (const StripPart& part : strip.parts) {
            // A part of negative width (A above B after an outside change) draws nothing.
            if (part.right < part.left) continue;
            const CRect dest(part.left, fillArea_.top, part.right + 1, fillArea_.bottom);
            fillImage_->drawAlphaBlend(context, dest, CPoint(part.left - fillArea_.left, 0),
                                       uint8_t(std::clamp(part.alpha, 0, 255)));
        }
    }
    context->setDrawMode(3);
    handleA_ = handleRectAt(shownA_);
    handleB_ = handleRectAt(shownB_);
    if (handleImage_) {
        handleImage_->draw(context, handleA_, CPoint(0, 0));
        handleImage_->draw(context, handleB_, CPoint(0, 0));
    }
    if (moving)
        setDirty(true);
    else
        setDirty(false);
}

namespace {
bool insideInclusive(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}
}  // namespace

// A is tested first, so it wins where the handles overlap.
CMouseEventResult CDualSlider::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (insideInclusive(handleA_, where))
        dragged_ = a_;
    else if (insideInclusive(handleB_, where))
        dragged_ = b_;
    else
        return kMouseEventNotHandled;
    downPoint_ = where;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CDualSlider::onMouseMoved(CPoint& where, const CMouseButtons&) {
    if (!dragged_) return kMouseEventNotHandled;
    const double span = track_.right - track_.left;
    const double left = double(float(float((where.x - track_.left) / span) * span - handleBox_.getWidth() / 2)) +
                        track_.left + handleBox_.left;
    CRect candidate(left, track_.top + handleBox_.top, left + handleBox_.right, track_.top + handleBox_.bottom);
    // Keeps the handles 15 units apart. With handles 30 wide on a track from 0 to 100 and B
    // centred at 60, A's right edge stops at 60, so its centre stops at 45 and its value at 0.45.
    const CRect limits = dragged_ == a_ ? CRect(track_.left - 15, handleB_.top, handleB_.right - 15, handleB_.bottom)
                                        : CRect(handleA_.left + 15, handleA_.top, track_.right + 15, handleA_.bottom);
    candidate.offsetToFitInside(limits);
    const float value = float((candidate.getCenter().x - track_.left) / span);
    // A press without movement only updates the readout; otherwise a handle gripped off its centre
    // would jump to the mouse.
    if (!(where == downPoint_)) {
        dragged_->setNormalized(value);
        shownA_ = targetA_;
        shownB_ = targetB_;
    }
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult CDualSlider::onMouseUp(CPoint&, const CMouseButtons&) {
    dragged_ = nullptr;
    return kMouseEventHandled;
}

void CDualSlider::updateReadout() {
    if (!frame_) return;
    char text[kPairTextSize];
    // Starts as an empty string, so the readout gets terminated text even if the formatter writes
    // nothing.
    text[0] = 0;
    Halyard::formatParameterPairText(a_, b_, text, kPairTextSize);
    frame_->setReadoutText(text);
}

bool CDualSlider::isTypeOf(const char* className) const {
    return std::strcmp(className, "CDualSlider") == 0 || CControl::isTypeOf(className);
}

CView* CDualSlider::newCopy() const { return new CDualSlider(*this); }

}  // namespace Velum
