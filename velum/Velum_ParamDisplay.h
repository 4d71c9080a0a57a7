// A value display bound to a parameter: its formatted value, the unit optionally on a second line.
#pragma once
#include <cstdint>
#include <mutex>

#include "velum/CParamDisplay.h"
#include "velum/Velum_Label.h"

namespace Velum {

class Velum_ParamDisplay : public CParamDisplay {
public:
    Velum_ParamDisplay(const CRect& size, CBitmap* background, int32_t style);
    explicit Velum_ParamDisplay(const Velum_Label::CInfo& info);
    Velum_ParamDisplay(const Velum_ParamDisplay& other);
    ~Velum_ParamDisplay() override;

    void draw(CDrawContext* context) override;
    void setParameter(ParameterProperty* parameter) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_ParamDisplay"; }

    virtual void setTwoLine(bool twoLine) { twoLine_ = twoLine; }
    virtual void setShowUnit(bool showUnit) { showUnit_ = showUnit; }
    void setShowDecimals(bool showDecimals) { showDecimals_ = showDecimals; }

    // A copy of the value text, taken under the text's lock.
    void copyValueText(char* buffer, int32_t capacity) const;

protected:
    // Listeners write the text on host threads while drawing reads it.
    mutable std::mutex textLock_;
    char valueText_[kTextSize] = {};
    bool showDecimals_ = true;
    bool twoLine_ = false;
    bool showUnit_ = true;
};

}  // namespace Velum
