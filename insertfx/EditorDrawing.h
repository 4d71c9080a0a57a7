// Drawn tab buttons and value rings shared by the effect editors. The helpers are
// written against the drawing-context operations they use, so a test can hand them
// a recording context; CDrawContext is instantiated once in EditorDrawing.cpp.
#pragma once

#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/VelumTypes.h"

namespace Velum {

constexpr CColor kRingBackgroundColor{161, 163, 193, 60};
constexpr CColor kRingValueColor{161, 163, 193, 200};
constexpr CColor kBrightButtonColor{161, 163, 193, 120};
constexpr CColor kDimButtonColor{161, 163, 193, 20};
constexpr CColor kSelectedButtonTextColor{34, 37, 59, 255};

// Colours of the system page.
constexpr CColor kPageTextColor{161, 163, 193, 200};
constexpr CColor kPageCreditsColor{161, 163, 193, 130};
constexpr CColor kPageLineColor{161, 163, 193, 60};
constexpr CColor kPageButtonFrameColor{161, 163, 193, 120};
constexpr CColor kPageBarFillColor{161, 163, 193, 130};

// The rectangle grown by d on every side.
inline CRect grownRect(const CRect& r, double d) { return CRect(r.left - d, r.top - d, r.right + d, r.bottom + d); }

template <class Context>
void drawTabButton(Context* context, const CRect& rect, const char* text, bool selected, bool highlighted,
                   int32_t style) {
    const CColor base = style == 1 ? kBrightButtonColor : kDimButtonColor;
    context->setFrameColor(base);
    context->setFillColor(selected ? base : kDimButtonColor);
    context->setFontColor(selected ? kSelectedButtonTextColor : base);
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setLineWidth(0.5);
    context->drawRoundRect(rect, 2.0f, selected || highlighted ? kDrawFilledAndStroked : kDrawStroked);
    context->drawString(text, rect, true, 1);
}

// Background ring open at the bottom; returns the ring rectangle.
template <class Context>
CRect drawRingBackground(Context* context, const CRect& rect, float ringWidth) {
    const CRect ring = grownRect(rect, 3.0);
    context->setFrameColor(kRingBackgroundColor);
    context->setLineWidth(ringWidth);
    context->drawArc(ring, 125.0f, 290.0f, kDrawStroked);
    return ring;
}

template <class Context>
void drawValueRing(Context* context, const CRect& rect, float value, float ringWidth, float valueWidth) {
    const CRect ring = drawRingBackground(context, rect, ringWidth);
    float sweep = 290.0f * value;
    if (sweep < 0.0f) sweep += 360.0f;
    context->setLineWidth(valueWidth);
    context->setFrameColor(kRingValueColor);
    context->drawArc(ring, 125.0f, sweep, kDrawStroked);
}

template <class Context>
void drawBipolarValueRing(Context* context, const CRect& rect, float value, float ringWidth, float valueWidth) {
    const CRect ring = drawRingBackground(context, rect, ringWidth);
    float start = -90.0f;
    float sweep = (2.0f * value - 1.0f) * 145.0f;
    if (sweep == 0.0f) {  // a centred value still marks the top
        start = -90.5f;
        sweep = 0.5f;
    }
    context->setLineWidth(valueWidth);
    context->setFrameColor(kRingValueColor);
    context->drawArc(ring, start, sweep, kDrawStroked);
}

extern template void drawTabButton<CDrawContext>(CDrawContext*, const CRect&, const char*, bool, bool, int32_t);
extern template CRect drawRingBackground<CDrawContext>(CDrawContext*, const CRect&, float);
extern template void drawValueRing<CDrawContext>(CDrawContext*, const CRect&, float, float, float);
extern template void drawBipolarValueRing<CDrawContext>(CDrawContext*, const CRect&, float, float, float);

}  // namespace Velum
