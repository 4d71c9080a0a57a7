// The strip of modulation-amount dials along the bottom of an envelope page: one ring
// dial per target of the envelope, dragged vertically, reset with the middle button.
#pragma once
#include <cstdint>

#include "halyard/ParameterProperty.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CFontDesc.h"
#include "velum/CView.h"

namespace Glaciate {
class CFXGlaciate;
}  // namespace Glaciate

namespace Velum {

// Writes the parameter's text with name and unit to the frame's read-out line, "" for
// no parameter; nothing without a frame. Shared with the envelope side panel.
void showParameterReadout(CFrame* frame, Halyard::ParameterProperty* parameter);
// Edges count as inside.
inline bool holdsPoint(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

class CModView : public CView {
public:
    enum Label : int32_t {
        kSpeed,
        kGrainSize,
        kOverlap,
        kPitch,
        kSpecMix,
        kSpecHold,
        kHighpass,
        kLowpass,
        kVolume,
        kRobotize
    };
    static constexpr int32_t kMaxDials = 10;
    static constexpr int32_t kLabelCount = 10;
    static constexpr int32_t kNone = -1;
    // Normalised value per pixel of vertical travel.
    static constexpr float kDragScale = 0.0075f;
    static const char* const kLabels[kLabelCount];

    // envelope: 0 Time, 1 Pitch, 2..5 Misc 1..4.
    CModView(const CRect& rect, Glaciate::CFXGlaciate* effect, int32_t envelope);
    CModView(const CModView&) = delete;
    CModView& operator=(const CModView&) = delete;

    void draw(CDrawContext* context) override;
    // The dials on any context with the drawing operations used here; draw uses CDrawContext.
    template <class Context>
    void drawDials(Context* context);
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;

    // The dial whose ring area holds the point (edges included), else kNone.
    int32_t findDial(const CPoint& where) const;

    int32_t getEnvelope() const { return envelope_; }
    int32_t getDialCount() const { return dialCount_; }
    int32_t getLabelIndex(int32_t dial) const { return labelIndex_[dial]; }
    const CRect& getDialRect(int32_t dial) const { return dialRects_[dial]; }
    const CRect& getTextRect(int32_t dial) const { return textRects_[dial]; }
    Halyard::ParameterProperty* getDialParameter(int32_t dial) const { return parameters_[dial]; }
    int32_t getHovered() const { return hovered_; }
    int32_t getDragged() const { return dragged_; }

private:
    void showReadout();

    Glaciate::CFXGlaciate* effect_;
    int32_t envelope_;
    int32_t labelIndex_[kMaxDials] = {};
    uint8_t dialCount_ = 0;
    CRect dialRects_[kMaxDials];
    CRect textRects_[kMaxDials];
    int32_t hovered_ = kNone;
    int32_t dragged_ = kNone;
    float dragStartY_ = 0.0f;
    float dragStartValue_ = 0.0f;
    Halyard::ParameterProperty* parameters_[kMaxDials] = {};
};

template <class Context>
void CModView::drawDials(Context* context) {
    constexpr double kRingInset = 8.0;
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(CColor(161, 163, 193, 200));
    char text[Halyard::kDisplayTextSize];
    for (int32_t i = 0; i < dialCount_; ++i) {
        Halyard::ParameterProperty* p = parameters_[i];
        if (!p) continue;
        const float v = p->getNormalizedValue();
        const CRect& area = dialRects_[i];
        const CRect ring(area.left + kRingInset, area.top + kRingInset, area.right - kRingInset,
                         area.bottom - kRingInset);
        if (labelIndex_[i] == kSpeed || labelIndex_[i] == kPitch)
            drawValueRing(context, ring, v, 6.0f, 4.0f);
        else
            drawBipolarValueRing(context, ring, v, 6.0f, 4.0f);

        const CRect& t = textRects_[i];
        const double hh = t.getHeight() / 2;
        context->drawString(kLabels[labelIndex_[i]], CRect(t.left, t.top + 4, t.right, t.bottom - hh), true, 1);
        p->formatValue(p->getValue(), text, Halyard::kFormatUnit);
        context->drawString(text, CRect(t.left, t.top + hh, t.right, t.bottom - 4), true, 1);
    }
}

}  // namespace Velum
