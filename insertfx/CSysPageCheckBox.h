// An option of an effect's own on the system page: a caption and beside it a
// box, drawn filled while the option is on and outlined while it is off. A press
// in the box turns the option over; leaving the view clears the read-out.
#pragma once
#include <cstdint>

#include "insertfx/EditorDrawing.h"
#include "velum/CView.h"

namespace Velum {

class CSysPageCheckBox : public CView {
public:
    // onStyle: how the box is drawn while the option is on.
    CSysPageCheckBox(const CRect& size, const char* caption, const CRect& captionRect, const CRect& box,
                     int32_t onStyle);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;

    template <class Context>
    void paint(Context& context);

protected:
    // Whether the box shows the option on.
    virtual bool isShownOn() const = 0;
    // A press in the box: turns the option over, false when there was none to turn.
    virtual bool toggle() = 0;

    const CRect& captionRect() const { return captionRect_; }
    const CRect& boxRect() const { return box_; }

private:
    const char* caption_;
    CRect captionRect_;
    CRect box_;
    int32_t onStyle_;
};

template <class Context>
void CSysPageCheckBox::paint(Context& context) {
    context.setFont(getDefaultFontDesc(), 11.0, 1);
    context.setFontColor(kPageTextColor);
    context.drawString(caption_, captionRect_, true, 0);
    context.setFrameColor(kPageButtonFrameColor);
    context.setFillColor(kPageButtonFrameColor);
    context.drawRect(onPixelCentres(box_), isShownOn() ? onStyle_ : kDrawStroked);
}

}  // namespace Velum
