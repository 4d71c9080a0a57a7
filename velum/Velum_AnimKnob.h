// The editors' rotary knob: a film-strip knob bound to a parameter, dragged vertically,
// easing toward outside changes and cross-fading neighbouring strip images.
#pragma once
#include <cstdint>
#include <vector>

#include "velum/CKnob.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"
#include "velum/canvas/AggCanvas.h"

namespace Velum {

// Separates the control's value from drawnValue_, the position on screen, and keeps the composed
// picture with a record of what it was made from. The two public constructors start from different
// defaults: one copies its settings from a CInfo, the other relies on the member initializers
// below, which leave animation off and the round hit area on.
class Velum_AnimKnob : public CAnimKnob {
public:
    // Gathers the settings before the knob exists; createObject builds the knob from them and
    // remembers it in createdObject. The drag range is not among them and starts at 200 pixels.
    class CInfo : public Velum_ObjectConstructorInfoBase, public CMultiBMPControlInfo {
    public:
        CView* createObject() override;

        bool detentOn = false;
        float detentHalfWidth = 0.05f;
        float detentCenter = 0.5f;
        float fineFactor = 10.0f;
        // In view units; 0 asks for half the knob's width.
        float hitRadius = 0.0f;
        bool circularHitArea = false;
        bool springBack = false;
        bool stepped = false;
        int32_t stepCount = 10;
        bool animate = true;
        // Watched beside the main parameter: its plain value is stored in auxValue_ and does not
        // move the knob.
        ParameterProperty* auxParameter = nullptr;
    };

    explicit Velum_AnimKnob(const CInfo& info);
    Velum_AnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                   double heightOfOneImage, CBitmap* strip, const CPoint& offset, ParameterProperty* parameter);
    Velum_AnimKnob(const Velum_AnimKnob& other);
    ~Velum_AnimKnob() override;

    void draw(CDrawContext* context) override;
    void setVisible(bool visible) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    bool hitTest(const CPoint& where, const CMouseButtons& buttons = -1) override;
    using CKnob::onWheel;
    // The using line above keeps the other CKnob overloads of onWheel visible, which this override
    // would hide.
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_AnimKnob"; }
    void setValue(float value) override;
    void setParameter(ParameterProperty* parameter) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    virtual void setDetentCenter(float center) { detentCenter_ = center; }
    virtual void setDetentWidth(float halfWidth) { detentHalfWidth_ = halfWidth; }
    virtual void setDetent(bool on) { detentOn_ = on; }
    virtual void setDragRange(float pixels) { dragRange_ = pixels; }
    float getDragRange() const { return dragRange_; }
    virtual void setAttachedObject(CBaseObject* object);
    // Resizes the view and replaces the pixel buffer in one step, since the buffer is sized from
    // the view.
    virtual void setViewSizeAndBuffer(const CRect& rect);
    virtual void setStepped(bool stepped);
    virtual void setStepCount(int32_t count);
    // A positive result raises the value. Being virtual, it lets a subclass drag along another
    // direction without touching the mouse handling.
    virtual double getDragDelta(const CPoint& start, const CPoint& point) const;

    float getDrawnValue() const { return drawnValue_; }
    float getAuxValue() const { return auxValue_; }
    int32_t getHitRadius() const { return hitRadius_; }
    bool isAnimated() const { return animate_; }
    void setAnimate(bool animate) { animate_ = animate; }
    // Two steps are the minimum because conversions divide by stepCount_ - 1, which would be 0 for
    // one step. A smaller count makes the knob behave as continuous.
    bool isSteppedKnob() const { return stepped_ && stepCount_ >= 2; }
    int32_t getStepCount() const { return stepCount_; }
    // Holds what draw last composed; after a resize it is blank until the next draw.
    const CanvasImage& getKnobImage() const { return knobImage_; }

private:
    void bindParameter(ParameterProperty* parameter);
    void allocateBuffer();

    float detentCenter_ = 0.5f;
    float detentHalfWidth_ = 0.03f;
    bool detentOn_ = false;
    CPoint dragStart_;
    CPoint dragLast_;
    float pressOldValue_ = 0.0f;
    float dragStartValue_ = 0.0f;
    float dragRange_ = 200.0f;
    float currentRange_ = 0.0f;
    float valuePerPixel_ = 0.0f;
    int32_t dragButtons_ = 0;
    bool dragLinear_ = false;
    int32_t hitRadius_ = 0;
    bool circularHitArea_ = true;
    bool springBack_ = false;
    bool dragging_ = false;
    CBaseObject* attachedObject_ = nullptr;
    ParameterProperty* auxParameter_ = nullptr;
    float auxValue_ = 0.0f;
    // Storage behind knobImage_, which points into it; resizing this vector alone would leave the
    // image pointing at freed memory.
    std::vector<uint8_t> knobPixels_;
    CanvasImage knobImage_;
    CAggCanvas* knobCanvas_ = nullptr;
    float drawnValue_ = 0.0f;
    // The value, strip and frames the knob image was last composed from (-1: none yet).
    float composedValue_ = -1.0f;
    // Only compared with the current background and never dereferenced, so no reference is held.
    const CBitmap* composedFrom_ = nullptr;
    int32_t composedFrames_ = 0;
    double composedFrameHeight_ = 0.0;
    bool stepped_ = false;
    int32_t stepCount_ = 0;
    bool animate_ = false;
};

}  // namespace Velum
