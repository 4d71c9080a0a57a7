// Base of the toolkit's value-carrying widgets and the interface of their owners.
#pragma once
#include <cstdint>
#include <cstring>

#include "halyard/IPluginParameter.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

using Halyard::ParameterProperty;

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

class CControl : public CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kReadoutSize = 128;

    CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);
    CControl(const CControl& other);
    ~CControl() override;

    void draw(CDrawContext* context) override = 0;
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override = 0;

    // Appended operations in slot order.
    virtual void reserved() {}
    virtual void setValue(float value);
    virtual float getValue() const;
    virtual void setMin(float value);
    virtual float getMin() const;
    virtual void setMax(float value);
    virtual float getMax() const;
    virtual void setOldValue(float value);
    virtual float getOldValue() const;
    virtual void setDefaultValue(float value);
    virtual float getDefaultValue() const;
    virtual void bounceValue();
    virtual bool checkDefaultValue(CMouseButtons buttons);
    virtual void setTag(int32_t tag);
    virtual int32_t getTag() const;
    virtual void beginEdit(ParameterProperty* parameter);
    virtual void beginEdit();
    virtual void endEdit(ParameterProperty* parameter);
    virtual void endEdit();
    virtual void performEdit(ParameterProperty* parameter);
    virtual void performEdit();
    virtual CControlListener* getListener() const;
    virtual void setListener(CControlListener* listener);
    virtual void setBackOffset(const CPoint& offset);
    virtual void copyBackOffset();
    virtual void setWheelInc(float inc);
    virtual float getWheelInc() const;
    virtual void setParameter(ParameterProperty* parameter);
    virtual ParameterProperty* getParameter() const;
    virtual void setUserPointer(void* pointer);
    virtual void updateReadout();
    virtual void setVisibilityParameter(ParameterProperty* parameter);

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    const char* getReadoutText() const { return readoutText_; }
    void* getUserPointer() const { return userPointer_; }
    const CPoint& getBackOffset() const { return backOffset_; }
    ParameterProperty* getVisibilityParameter() const { return visibilityParameter_; }
    ParameterProperty* getEnableParameter() const { return enableParameter_; }
    // Filled by the widget constructors from their construction records.
    void setEnableParameter(ParameterProperty* parameter);

protected:
    CControlListener* listener_;
    int32_t tag_;
    float oldValue_ = 0.0f;
    float defaultValue_ = 0.5f;
    double value_ = 0.0;
    float min_ = 0.0f;
    float max_ = 1.0f;
    float wheelInc_ = 0.1f;
    CPoint backOffset_;
    char readoutText_[kReadoutSize] = {};
    void* userPointer_ = nullptr;
    ParameterProperty* visibilityParameter_ = nullptr;
    ParameterProperty* enableParameter_ = nullptr;
    ParameterProperty* parameter_ = nullptr;
};

// A drag position x with a detent zone of halfWidth around centre: inside the zone the
// centre, outside it x moved toward the zone, so both sides stay continuous.
inline float applyDetent(float x, float centre, float halfWidth) {
    if (x >= centre - halfWidth && x <= centre + halfWidth) return centre;
    return x < centre ? x + halfWidth : x - halfWidth;
}

// Copies text into a buffer of capacity bytes, cut at capacity - 1 and terminated.
void copyTextBounded(char* buffer, int32_t capacity, const char* text);

// The read-out line of a parameter: its user-data text for a text parameter,
// else name, value and unit; cut to capacity - 1 characters.
void formatReadoutText(ParameterProperty* parameter, char* buffer, int32_t capacity);

}  // namespace Velum
