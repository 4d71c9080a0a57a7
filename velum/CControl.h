// Base of the toolkit's value-carrying widgets and the interface of their owners.
#pragma once
#include <cstdint>
#include <cstring>

#include "velum/CView.h"

namespace Velum {

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    // A click with modifier buttons; non-zero consumes it before the control sees it.
    virtual int32_t controlModifierClicked(CControl*, CMouseButtons) { return 0; }
    virtual void controlBeginEdit(CControl*) {}
    virtual void controlEndEdit(CControl*) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr)
        : CView(size), listener_(listener), tag_(tag) {
        setBackground(background);
    }

    void draw(CDrawContext* context) override = 0;
    CView* newCopy() const override = 0;
    bool isTypeOf(const char* className) const override {
        return std::strcmp(className, "CControl") == 0 || CView::isTypeOf(className);
    }

    virtual CControlListener* getListener() const { return listener_; }
    virtual void setListener(CControlListener* listener) { listener_ = listener; }
    int32_t getTag() const { return tag_; }

protected:
    CControlListener* listener_;
    int32_t tag_;
};

}  // namespace Velum
