/*
 * Draws the stock text field and button and, while the control is disabled, lays a translucent
 * black rounded rectangle over it.
 */
#include "effects/blurwarp/CFXBlurwarpControls.h"

#include <cmath>

#include "velum/CDrawContext.h"

namespace Blurwarp {

namespace {
constexpr Velum::CColor kVeilColor{0, 0, 0, 120};

void drawVeil(Velum::CDrawContext* context, const Velum::CRect& rect, float radius) {
    context->setLineWidth(0);
    context->setFillColor(kVeilColor);
    context->drawRoundRect(rect, radius, Velum::kDrawFilled);
}
}  // namespace

void CFXBlurwarpTextEdit::draw(Velum::CDrawContext* context) {
    Velum_TextEdit::draw(context);
    if (context && !getEnabled()) drawVeil(context, size_, 2.0f);
}

// The floor drops fractions first, then each edge moves half a pixel inwards. A button from x 203
// to 232 with an inset of 1 gets a veil from 204.5 to 230.5.
CFXBlurwarpActionButton::CFXBlurwarpActionButton(const Velum::CRect& r, Velum::ParameterProperty* parameter,
                                                 Velum::CBitmap* background, int32_t imageHeight, bool fade,
                                                 float fadeSpeed, const Velum::CPoint& inset)
    : Velum_ActionButton(r, parameter, background, imageHeight, fade, fadeSpeed),
      veil_(std::floor(r.left + inset.x) + 0.5, std::floor(r.top + inset.y) + 0.5, std::floor(r.right - inset.x) - 0.5,
            std::floor(r.bottom - inset.y) - 0.5) {}

void CFXBlurwarpActionButton::draw(Velum::CDrawContext* context) {
    Velum_ActionButton::draw(context);
    if (context && !getEnabled()) drawVeil(context, veil_, 4.0f);
}

}  // namespace Blurwarp
