/*
 * Draws a captioned option box and leaves the option's state to the derived class, asking for a
 * redraw only when a press changed it.
 */
#include "insertfx/CSysPageCheckBox.h"

#include "velum/CFrame.h"

namespace Velum {

// Only the caption's pointer is kept, so its text must outlive the view.
CSysPageCheckBox::CSysPageCheckBox(const CRect& size, const char* caption, const CRect& captionRect, const CRect& box,
                                   int32_t onStyle)
    : CView(size), caption_(caption), captionRect_(captionRect), box_(box), onStyle_(onStyle) {}

void CSysPageCheckBox::draw(CDrawContext* context) {
    if (context) paint(*context);
    setDirty(false);
}

CMouseEventResult CSysPageCheckBox::onMouseDown(CPoint& where, const CMouseButtons&) {
    if (box_.pointInside(where) && toggle()) setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSysPageCheckBox::onMouseExited(CPoint&, const CMouseButtons&) {
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

}  // namespace Velum
