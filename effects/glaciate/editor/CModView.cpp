/*
 * Fills one envelope's strip of dials from a fixed table and turns mouse gestures on them into
 * parameter changes. The constructor fills parallel arrays for label, parameter, ring area and
 * text area, and one dial index runs through them all. findDial turns a pointer position into that
 * index, and the mouse handlers keep it in hovered_ and dragged_. The handlers mark the strip
 * dirty; draw paints the dials and clears the mark.
 */
#include "effects/glaciate/editor/CModView.h"

#include <cmath>

#include "effects/glaciate/CFXGlaciate.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {

struct Dial {
    int32_t parameter;
    int32_t label;
};
using enum CModView::Label;
namespace G = Glaciate;

// Targets of each envelope in dial order; parameter -1 ends a list.
const Dial kDials[Glaciate::kEnvelopeCount][5] = {
    {{G::kTimeEnvSpeed, kSpeed}, {-1, 0}},
    {{G::kPitchEnvGrainPitch, kPitch}, {-1, 0}},
    {{G::kMisc1Volume, kVolume},
     {G::kMisc1GrainOverlap, kOverlap},
     {G::kMisc1GrainSize, kGrainSize},
     {G::kMisc1SpecMix, kSpecMix},
     {G::kMisc1SpecHold, kSpecHold}},
    {{G::kMisc2Volume, kVolume},
     {G::kMisc2GrainOverlap, kOverlap},
     {G::kMisc2GrainSize, kGrainSize},
     {G::kMisc2SpecMix, kSpecMix},
     {G::kMisc2SpecHold, kSpecHold}},
    {{G::kMisc3Volume, kVolume},
     {G::kMisc3Highpass, kHighpass},
     {G::kMisc3Lowpass, kLowpass},
     {G::kMisc3SpecMix, kSpecMix},
     {G::kMisc3Reducer, kRobotize}},
    {{G::kMisc4Volume, kVolume},
     {G::kMisc4Highpass, kHighpass},
     {G::kMisc4Lowpass, kLowpass},
     {G::kMisc4SpecMix, kSpecMix},
     {G::kMisc4Reducer, kRobotize}},
};

}  // namespace

// Indexed by Label, so the order here must follow the enum.
const char* const CModView::kLabels[kLabelCount] = {"Speed",     "Grain Size", "Overlap", "Pitch",  "Spec. Mix",
                                                    "Spec. Hld", "Highpass",   "Lowpass", "Volume", "Robotize"};

CModView::CModView(const CRect& rect, Glaciate::CFXGlaciate* effect, int32_t envelope)
    : CView(rect), effect_(effect), envelope_(envelope) {
    if (envelope >= 0 && envelope < Glaciate::kEnvelopeCount) {
        for (const Dial& d : kDials[envelope]) {
            // Full lists of five have no -1 entry; there the loop ends with the array.
            if (d.parameter < 0) break;
            labelIndex_[dialCount_] = d.label;
            // A missing parameter still takes a slot, so code that uses parameters_ has to test
            // for null.
            parameters_[dialCount_] = effect_ ? effect_->getParameter(d.parameter) : nullptr;
            ++dialCount_;
        }
    }
    const double x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
    const double h = y1 - y0;
    const double a = (x1 - x0) / 5;
    // The strip is five slots wide and a lone dial goes into the last: from 0 to 500 with height
    // 40, x starts at 400, the ring area runs from 400.5 to 439.5 and the text from there to 500.
    double x = dialCount_ == 1 ? x1 - a : x0;
    for (int32_t i = 0; i < dialCount_; ++i) {
        dialRects_[i] =
            CRect(std::floor(x) + 0.5, std::floor(y0) + 0.5, std::floor(x + h) - 0.5, std::floor(y0 + h) - 0.5);
        textRects_[i] = CRect(dialRects_[i].right, y0, x + a, y1);
        x += a;
    }
}

int32_t CModView::findDial(const CPoint& where) const {
    for (int32_t i = 0; i < dialCount_; ++i)
        if (holdsPoint(dialRects_[i], where)) return i;
    return kNone;
}

void CModView::draw(CDrawContext* context) {
    drawDials(context);
    setDirty(false);
}

void showParameterReadout(CFrame* frame, Halyard::ParameterProperty* parameter) {
    if (!frame) return;
    if (!parameter) {
        frame->setReadoutText("");
        return;
    }
    char text[Halyard::kDisplayTextSize];
    parameter->formatValue(parameter->getValue(), text, Halyard::kFormatUnit | Halyard::kFormatName);
    frame->setReadoutText(text);
}

void CModView::showReadout() { showParameterReadout(getFrame(), hovered_ >= 0 ? parameters_[hovered_] : nullptr); }

CMouseEventResult CModView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    hovered_ = dragged_ = findDial(where);
    if (Halyard::ParameterProperty* p = dragged_ >= 0 ? parameters_[dragged_] : nullptr) {
        if (buttons & kMButton) {
            p->resetToDefault();
            // Ends the drag at once, so moves with the button still down cannot overwrite the
            // default from an old start point.
            dragged_ = kNone;
        } else {
            dragStartY_ = float(where.y);
            dragStartValue_ = p->getNormalizedValue();
        }
    }
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CModView::onMouseMoved(CPoint& where, const CMouseButtons&) {
    Halyard::ParameterProperty* p = dragged_ >= 0 ? parameters_[dragged_] : nullptr;
    // A drag is measured from the press, not from the last move: starting at y 100 with 0.5, y 60
    // gives 0.5 + 40 * 0.0075 = 0.8. hovered_ stays on the dragged dial meanwhile.
    if (dragged_ < 0)
        hovered_ = findDial(where);
    else if (p)
        p->setNormalized(dragStartValue_ + (dragStartY_ - float(where.y)) * kDragScale);
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CModView::onMouseUp(CPoint&, const CMouseButtons&) {
    hovered_ = dragged_ = kNone;
    showParameterReadout(getFrame(), nullptr);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CModView::onMouseExited(CPoint&, const CMouseButtons&) {
    // A drag goes on outside the strip, so its dial keeps the read-out until release.
    if (dragged_ < 0) hovered_ = kNone;
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

}  // namespace Velum
