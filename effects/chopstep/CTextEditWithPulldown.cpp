/*
 * Splits a text edit into a ten-unit arrow strip and the remaining text area, and lets a left
 * press on the arrow pick the bound parameter's value from a popup. The menu is refilled on such a
 * press, so the index of the chosen entry is itself the value written. Other presses go to the
 * base text edit. Mouse moves and exits keep the highlight flag, which drawing reads for the
 * arrow's opacity.
 */
#include "effects/chopstep/CTextEditWithPulldown.h"

#include <cstring>

#include "halyard/ParameterNumbers.h"
#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Chopstep {

using namespace Velum;

CTextEditWithPulldown::CTextEditWithPulldown(const CRect& rect, int32_t tag, const char* text,
                                             Halyard::ParameterProperty* parameter, bool arrowLeft)
    : Velum_TextEdit(rect, tag, text, nullptr, 0, parameter), menu_(new COptionMenu(rect, nullptr, 0)) {
    textRect_ = rect;
    // A control spanning 100 to 160 gets its text in 100..150 and the arrow in 150..160, or with a
    // left arrow 110..160 and 100..110.
    if (arrowLeft) {
        arrowRect_ = CRect(rect.left, rect.top + 2, rect.left + 10, rect.top + 12);
        textRect_.left += 10;
    } else {
        arrowRect_ = CRect(rect.right - 10, rect.top + 2, rect.right, rect.top + 12);
        textRect_.right -= 10;
    }
}

// The copy makes its own menu: each destructor forgets the one it holds, so a shared pointer would
// be released twice.
CTextEditWithPulldown::CTextEditWithPulldown(const CTextEditWithPulldown& other)
    : Velum_TextEdit(other),
      arrowRect_(other.arrowRect_),
      textRect_(other.textRect_),
      menu_(new COptionMenu(other.size_, nullptr, 0)) {}

CTextEditWithPulldown::~CTextEditWithPulldown() { menu_->forget(); }

bool CTextEditWithPulldown::isTypeOf(const char* className) const {
    return std::strcmp(className, "CTextEditWithPulldown") == 0 || Velum_TextEdit::isTypeOf(className);
}

CView* CTextEditWithPulldown::newCopy() const { return new CTextEditWithPulldown(*this); }

void CTextEditWithPulldown::fillMenu() {
    menu_->removeAllEntries();
    Halyard::ParameterProperty* p = getParameter();
    if (!p) return;
    const int32_t last = Halyard::truncateToInt32(p->getMax());
    for (int32_t v = 0; v <= last; ++v) {
        char title[Halyard::kDisplayTextSize];
        p->formatValue(float(v), title, 0);
        menu_->addEntry(title);
    }
    // 24 values, 0 to 23, give 8 rows in each of the three columns.
    menu_->setItemsPerColumn((last + 1) / kColumns);
}

CMouseEventResult CTextEditWithPulldown::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & kLButton) || !arrowRect_.pointInside(where)) return Velum_TextEdit::onMouseDown(where, buttons);
    fillMenu();
    if (frame_) {
        // The menu hangs on the frame, so the control's box is first moved into the frame's
        // coordinates.
        CRect box = size_;
        CFrame::offsetRectToAncestor(frame_, this, box);
        menu_->setFrame(frame_);
        menu_->setViewSize(box, false);
        // Stays -1 unless the menu reports an item, and a negative index leaves the parameter
        // alone.
        int32_t index = -1;
        Halyard::ParameterProperty* p = getParameter();
        if (menu_->popup() && menu_->getLastItemMenu(index) && p && index >= 0) p->setValue(float(index));
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CTextEditWithPulldown::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    highlighted_ = arrowRect_.pointInside(where);
    setDirty(true);
    return Velum_TextEdit::onMouseMoved(where, buttons);
}

CMouseEventResult CTextEditWithPulldown::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    highlighted_ = false;
    setDirty(true);
    return Velum_TextEdit::onMouseExited(where, buttons);
}

void CTextEditWithPulldown::draw(CDrawContext* context) {
    char text[kTextSize];
    copyText(text);
    context->setFont(font_, fontSize_, textFace_ == 1 ? 1 : 0);
    context->setFontColor(fontColor_);
    context->drawString(text, textRect_, true, horiAlign_);

    const CRect area(arrowRect_.left, arrowRect_.top + 2, arrowRect_.right - 2, arrowRect_.bottom);
    const CPoint triangle[3] = {CPoint(area.left, area.top), CPoint(area.right, area.top),
                                CPoint((area.left + area.right) * 0.5, area.bottom - 0.15 * area.getHeight())};
    CColor fill = fontColor_;
    // Away from the arrow an alpha of 255 drops to 89.
    if (!highlighted_) fill.alpha = uint8_t(0.35f * float(fill.alpha));
    context->setFillColor(fill);
    context->drawPolygon(triangle, 3, kDrawFilled, true, false);
    CControl::setDirty(false);
}

}  // namespace Chopstep
