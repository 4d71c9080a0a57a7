// Drawing of the panel's dials and buttons, written against the context operations they use.
#pragma once
#include <cmath>

#include "insertfx/EditorDrawing.h"
#include "velum/CFontDesc.h"

namespace Prismatic {

template <class Context>
void CLFODisplayDial::drawDial(Context* context) {
    const Velum::CRect ring(m_knob.left + 6.0, m_knob.top + 6.0, m_knob.right - 6.0, m_knob.bottom - 6.0);
    if (m_bipolar)
        Velum::drawBipolarValueRing(context, ring, getValue(), 6.0f, 4.0f);
    else
        Velum::drawValueRing(context, ring, getValue(), 6.0f, 4.0f);
    context->setFontColor(Velum::CColor(161, 163, 193, 200));
    context->setFont(Velum::getDefaultFontDesc(), 9.0, 1);
    context->drawString(m_label, m_labelRect, true, 1);
    context->setFont(Velum::getDefaultFontDesc(), 9.0, 0);
    context->drawString(formatValueText(), m_valueRect, true, 1);
}

template <class Context>
void CLFODisplayButton::drawButton(Context* context) {
    const Velum::CRect r = Velum::onPixelCentres(size_);
    Velum::drawTabButton(context, r, m_text, getState(), false, getEnabled() ? 1 : 0);
}

}  // namespace Prismatic
