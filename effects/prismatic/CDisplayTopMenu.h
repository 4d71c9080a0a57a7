// The strip above the curve editors: the active curve's edit style, reset,
// randomise and the random amount, plus two undrawn areas (the combine toggle
// and a second amount).
#pragma once
#include <cstdint>

#include "effects/prismatic/ICurveEditHost.h"
#include "velum/CView.h"

namespace Velum {
class COptionMenu;
}

namespace Prismatic {

// What the strip asks of the panel it sits on.
class ICurveEditorPanel {
public:
    virtual ~ICurveEditorPanel() = default;
    // Shows the one editor of the active curve that its edit mode selects.
    virtual void applyEditorVisibility() = 0;
    // Both editors of the effect's active curve re-read it.
    virtual void refreshActiveCurve() = 0;
};

class CDisplayTopMenu : public Velum::CView {
public:
    enum Button : int32_t { kStyle, kReset, kSecondAmount, kCombine, kRandomAmount, kRandom, kButtonCount };
    static constexpr int32_t kTags[kButtonCount] = {0x5354594C /* 'STYL' */, 0x52534554 /* 'RSET' */,
                                                    0x434F564C /* 'COVL' */, 0x434F4D42 /* 'COMB' */,
                                                    0x5241564C /* 'RAVL' */, 0x52414E44 /* 'RAND' */};
    static constexpr int32_t kNoButton = -1;

    CDisplayTopMenu(const Velum::CRect& size, ICurveEditHost* effect, ICurveEditorPanel* container);

    // The hidden menu the style button pops up (owned by the container).
    void setStyleMenu(Velum::COptionMenu* menu) { styleMenu_ = menu; }
    void setActiveCurve(int curve) { activeCurve_ = curve; }
    int getActiveCurve() const { return activeCurve_; }
    // The tag under a point in view coordinates, kNoButton when none.
    int32_t tagAt(const Velum::CPoint& where) const;
    const Velum::CRect& getButtonRect(Button b) const { return rects_[b]; }
    int32_t getPressedTag() const { return pressed_; }
    int32_t getHoverTag() const { return hover_; }
    // The amount text of the last draw.
    const char* getAmountText() const { return text_; }

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

private:
    void popUpStyleMenu();
    bool isAmountTag(int32_t tag) const { return tag == kTags[kSecondAmount] || tag == kTags[kRandomAmount]; }

    ICurveEditHost* effect_;
    Velum::COptionMenu* styleMenu_ = nullptr;
    ICurveEditorPanel* container_;
    Velum::CRect rects_[kButtonCount];
    int32_t hover_ = 0;
    int32_t pressed_ = 0;
    CurveEditState* state_;
    int activeCurve_ = 0;
    float dragStart_ = 0.0f;
    Velum::CPoint pressPoint_;
    float* dragTarget_ = nullptr;
    char text_[64] = {};
};

}  // namespace Prismatic
