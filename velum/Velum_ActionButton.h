// Two-image button, toggle or momentary, with an optional fading highlight.
#pragma once
#include <cstdint>

#include "velum/CControl.h"

namespace Velum {

// Keeps an on/off state, a highlight level and an image rectangle beside what it inherits from
// CControl, and joins in mouse, value, edit and parameter handling by overriding the base class
// hooks. It can be built around a ParameterProperty or around a listener and tag, with one
// constructor for each.
class Velum_ActionButton : public CControl {
public:
    enum : int32_t { kMomentary = 0, kToggle = 1 };

    Velum_ActionButton(const CRect& size, ParameterProperty* parameter, CBitmap* background, int32_t imageHeight,
                       bool fade, float fadeSpeed);
    Velum_ActionButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                       int32_t imageHeight, bool fade, float fadeSpeed);
    Velum_ActionButton(const Velum_ActionButton& other);
    ~Velum_ActionButton() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void setValue(float value) override;
    using CControl::beginEdit;
    using CControl::endEdit;
    // Declaring these names here would hide other base overloads of beginEdit and endEdit; the
    // using lines above keep them callable on a button.
    void beginEdit() override;
    void endEdit() override;
    void setParameter(ParameterProperty* parameter) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_ActionButton"; }

    virtual void setImageOffset(const CPoint& offset);
    // Stores the mode and nothing else: state_ and level_ stay as they are and no redraw is
    // requested.
    void setMode(int32_t mode) { mode_ = mode; }

    bool getState() const { return state_; }
    float getLevel() const { return level_; }
    int32_t getImageHeight() const { return imageHeight_; }
    const CRect& getImageRect() const { return imageRect_; }

private:
    void computeImageRect();
    void bindParameter(ParameterProperty* parameter);

    CRect imageRect_;
    bool state_ = false;
    int32_t mode_ = kToggle;
    // Has no initializer, like fade_ and fadeSpeed_ below, so each constructor, the copy
    // constructor included, has to set all three.
    int32_t imageHeight_;
    float level_ = 255.0f;
    uint32_t lastTick_ = 0;
    bool fade_;
    float fadeSpeed_;
    CPoint imageOffset_;
};

}  // namespace Velum
