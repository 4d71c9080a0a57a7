// Drawing of the envelope control strip, written against the context operations it uses.
#pragma once
#include <algorithm>

#include "halyard/ParameterProperty.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CFontDesc.h"

namespace Prismatic {

namespace bottom_menu {
constexpr Velum::CColor kTextColour(161, 163, 193, 130);
constexpr Velum::CColor kRaiseColour(0, 155, 0, 40);
constexpr Velum::CColor kLowerColour(155, 0, 0, 40);
}  // namespace bottom_menu

inline void CEnvelopeBottomMenu::valueText(const EnvelopeBottomEntry& entry, char* text, int32_t size) {
    text[0] = 0;
    if (entry.parameter)
        entry.parameter->formatValue(entry.parameter->getValue(), text, Halyard::kFormatUnit | Halyard::kFormatNoDecimals,
                                     size);
}

template <class Context>
void CEnvelopeBottomMenu::drawEntries(Context* context) {
    char text[Halyard::kDisplayTextSize];
    for (const EnvelopeBottomEntry& e : m_entries) {
        const bool hovered = &e == m_hovered;
        const Velum::CRect button = Velum::onPixelCentres(e.control);
        switch (e.kind) {
        case EnvelopeBottomEntry::kEnableKind:
            Velum::drawTabButton(context, button, "Enabled", e.parameter && e.parameter->getBoolValue(), hovered, 1);
            break;
        case EnvelopeBottomEntry::kSpeedKind:
            valueText(e, text, int32_t(sizeof(text)));
            Velum::drawTabButton(context, button, text, m_speedMenuOpen, hovered, 1);
            break;
        case EnvelopeBottomEntry::kOffsetKind: {
            valueText(e, text, int32_t(sizeof(text)));
            Velum::drawTabButton(context, button, text, false, hovered, 1);
            const Velum::CRect& c = e.control;
            const double w = c.getWidth();
            context->drawString(e.text, Velum::CRect(c.left + 4.0 - w, c.top, c.left + 4.0, c.bottom), true, 1);
            const float v = e.parameter ? e.parameter->getValue() : 0.0f;
            if (v > 0.0f || v < 0.0f) {
                Velum::CRect bar = v > 0.0f ? Velum::CRect(c.left, c.top, c.left + v * w, c.bottom)
                                     : Velum::CRect(c.right + v * w, c.top, c.right, c.bottom);
                // inset by 2; never narrower than 1 pixel
                bar = Velum::CRect(bar.left + 2.0, bar.top + 2.0, std::max(bar.right - 2.0, bar.left + 3.0),
                                   bar.bottom - 2.0);
                context->setFillColor(v > 0.0f ? bottom_menu::kRaiseColour : bottom_menu::kLowerColour);
                context->drawRoundRect(bar, 2.0f, Velum::kDrawFilled);
            }
            break;
        }
        default:
            valueText(e, text, int32_t(sizeof(text)));
            Velum::drawBipolarValueRing(context, e.control, e.parameter ? e.parameter->getNormalizedValue() : 0.5f,
                                        6.0f, 4.0f);
            context->setFont(Velum::getDefaultFontDesc(), 9.0, 0);
            context->setFontColor(bottom_menu::kTextColour);
            context->drawString(e.text, e.label, true, 1);
            context->drawString(text, e.value, true, 1);
            break;
        }
    }
}

}  // namespace Prismatic
