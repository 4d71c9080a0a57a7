// Rotary knob over a circular sweep, and the film-strip knob built on it.
#pragma once
#include <cstdint>

#include "velum/CControl.h"

namespace Velum {

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset);
    CKnob(const CKnob& other);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    using CControl::onWheel;
    // The using-declaration just above keeps the other onWheel overloads of CControl visible.
    // Without it this override would hide them from callers holding a CKnob.
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    int32_t onKeyDown(CKeyCode& key) override;
    bool isTypeOf(const char* className) const override;
    // CAnimKnob overrides this together with isTypeOf and getClassName. A further subclass needs
    // all three, or it will be copied and identified as its parent.
    CView* newCopy() const override;
    const char* getClassName() const override { return "CKnob"; }

    virtual void setStartAngle(float angle);
    virtual float getStartAngle() const;
    virtual void setRangeAngle(float angle);
    virtual float getRangeAngle() const;
    // The result comes back through the reference argument, so the caller's point is overwritten
    // while the knob stays unchanged.
    virtual void valueToPoint(CPoint& point) const;
    virtual float valueFromPoint(CPoint& point) const;
    virtual int32_t getInsetValue() const;
    virtual void setInsetValue(int32_t inset);
    virtual CColor getColorShadowHandle() const;
    virtual void setColorShadowHandle(CColor color);
    virtual CColor getColorHandle() const;
    virtual void setColorHandle(CColor color);
    virtual CBitmap* getHandleBitmap() const;
    virtual void setHandleBitmap(CBitmap* bitmap);
    virtual void setZoomFactor(float factor);
    virtual float getZoomFactor() const;
    // Virtual and separate from draw, so a subclass can replace the handle alone.
    virtual void drawHandle(CDrawContext* context);

protected:
    void compute();
    // A wheel or key step: bounce, then one gesture around the listener's report.
    void reportStep();

    CPoint offset_;
    CColor handleColor_;
    CColor shadowHandleColor_;
    CBitmap* handleBitmap_ = nullptr;
    int32_t inset_ = 3;
    float startAngle_ = 0.0f;
    float rangeAngle_ = 1.0f;
    float halfDeadZone_ = 0.0f;
    // Starts at zero, like halfDeadZone_, valueAtZero_ and radius_, so none of the four holds
    // usable geometry until it has been assigned.
    float valuePerRadian_ = 0.0f;
    float valueAtZero_ = 0.0f;
    float radius_ = 0.0f;
    float zoomFactor_ = 10.0f;

    // State of one mouse gesture, kept apart from the knob's lasting settings. It has to survive
    // between separate mouse callbacks, which is why it is a member and not a local.
    struct Drag {
        CPoint first;
        CPoint last;
        float previousValue = 0.0f;
        float startValue = 0.0f;
        float pixelRange = 0.0f;
        float valuePerPixel = 0.0f;
        int32_t buttons = 0;
        bool linear = false;
    } drag_;
};

class IMultiBitmapControl {
public:
    virtual ~IMultiBitmapControl() = default;
    // Pure virtual, so a control must supply this setter before it can be instantiated. The
    // matching getter already has a body that returns the stored height.
    virtual void setHeightOfOneImage(const double& height) = 0;
    virtual double getHeightOfOneImage() const { return heightOfOneImage_; }
    virtual void reservedMultiBitmap() {}
    int32_t getNumberOfImages() const { return subPixmaps_; }

protected:
    double heightOfOneImage_ = 0.0;
    int32_t subPixmaps_ = 0;
};

// With two polymorphic bases, a CKnob pointer and an IMultiBitmapControl pointer to the same
// object generally differ in address. Convert between them with static_cast or dynamic_cast, never
// with a reinterpreting cast.
class CAnimKnob : public CKnob, public IMultiBitmapControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* strip, const CPoint& offset);
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps, double heightOfOneImage,
              CBitmap* strip, const CPoint& offset);
    CAnimKnob(const CAnimKnob& other);

    void draw(CDrawContext* context) override;
    bool isDirty() const override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CAnimKnob"; }
    void setHeightOfOneImage(const double& height) override;

    // Source offset of the strip image that shows value v.
    double stripOffset(double v) const;

protected:
    CPoint lastHandlePoint_;
};

}  // namespace Velum
