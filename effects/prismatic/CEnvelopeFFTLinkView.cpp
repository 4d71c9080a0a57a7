/*
 * Toggles a modulator's curve links from a strip of buttons. The flags live outside the view and
 * are read again at each draw, so a click flips the flag and marks the view dirty. The last mouse
 * position is kept so that drawing can tell which button is hovered.
 */
#include "effects/prismatic/CEnvelopeFFTLinkView.h"

#include <cstdio>

#include "insertfx/EditorDrawing.h"

namespace Prismatic {

using Velum::CPoint;

CEnvelopeFFTLinkView::CEnvelopeFFTLinkView(const Velum::CRect& size, int32_t id, Relaxed<bool>* links)
    : CView(size), m_id(id), m_links(links) {}

void CEnvelopeFFTLinkView::setButton(int32_t index, const Velum::CRect& rect, const char* text) {
    if (index < 0 || index >= kButtons) return;
    m_buttons[index].rect = rect;
    // Longer text is cut to 15 characters plus the terminator; null gives an empty label.
    std::snprintf(m_buttons[index].text, kTextSize, "%s", text ? text : "");
}

bool CEnvelopeFFTLinkView::inside(int32_t index, const CPoint& p) const {
    const Velum::CRect& r = m_buttons[index].rect;
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void CEnvelopeFFTLinkView::draw(Velum::CDrawContext* context) {
    if (context) drawButtons(context);
    setDirty(false);
}

Velum::CMouseEventResult CEnvelopeFFTLinkView::onMouseDown(CPoint& where, const Velum::CMouseButtons&) {
    // Edges count as inside, so of two buttons sharing an edge the lower index wins; the break
    // limits a click to one link.
    for (int32_t j = 0; j < kButtons; ++j) {
        if (!inside(j, where)) continue;
        if (m_links) m_links[j] = !bool(m_links[j]);
        break;
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopeFFTLinkView::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    m_mouse = where;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopeFFTLinkView::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    // Moves the stored point off buttons placed at non-negative coordinates, which ends the hover.
    m_mouse = CPoint(-1, -1);
    setDirty(true);
    return Velum::kMouseEventNotImplemented;
}

int32_t CEnvelopeFFTLinkView::notify(Velum::IMessageResponder*, const char*) {
    if (isVisibleInParent()) setDirty(true);
    return 0;
}

}  // namespace Prismatic
