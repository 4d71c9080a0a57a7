// A text label built from a record; bound to a parameter it shows the parameter's name.
#pragma once
#include <cstdint>

#include "velum/CParamDisplay.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

class Velum_Label : public CTextLabel {
public:
    class CInfo : public CTextInfoBase {
    public:
        CView* createObject() override;

        const char* text = nullptr;
    };

    explicit Velum_Label(const CInfo& info);
    Velum_Label(const CRect& size, const char* text, CBitmap* background, int32_t style, ParameterProperty* parameter);
    Velum_Label(const Velum_Label& other);
    ~Velum_Label() override;

    void setParameter(ParameterProperty* parameter) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_Label"; }
};

}  // namespace Velum
