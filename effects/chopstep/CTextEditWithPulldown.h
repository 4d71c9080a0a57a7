// A value text with a small arrow that pops up a menu of the bound
// parameter's value texts, in three columns.
#pragma once
#include <cstdint>

#include "velum/CTextEdit.h"

namespace Velum {
class COptionMenu;
}

namespace Chopstep {

class CTextEditWithPulldown : public Velum::Velum_TextEdit {
public:
    static constexpr int32_t kColumns = 3;

    CTextEditWithPulldown(const Velum::CRect& rect, int32_t tag, const char* text,
                          Halyard::ParameterProperty* parameter, bool arrowLeft);
    ~CTextEditWithPulldown() override;
    CTextEditWithPulldown& operator=(const CTextEditWithPulldown&) = delete;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override { return "CTextEditWithPulldown"; }

    // The menu filled with the values 0 .. maximum of the parameter.
    void fillMenu();

    const Velum::CRect& getArrowRect() const { return arrowRect_; }
    const Velum::CRect& getTextArea() const { return textRect_; }
    bool isArrowHighlighted() const { return highlighted_; }
    Velum::COptionMenu* getMenu() const { return menu_; }

private:
    CTextEditWithPulldown(const CTextEditWithPulldown& other);

    Velum::CRect arrowRect_;
    Velum::CRect textRect_;
    bool highlighted_ = false;
    Velum::COptionMenu* menu_;
};

}  // namespace Chopstep
