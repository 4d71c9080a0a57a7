// Base of the construction records editors fill and turn into widgets.
#pragma once
#include <cstdint>

#include "velum/VelumTypes.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CBitmap;
class CView;

// Records live on the stack of the code that fills them: no virtual destructor.
class Velum_ObjectConstructorInfoBase {
public:
    static constexpr int32_t kMarker = 110;

    Velum_ObjectConstructorInfoBase() = default;
    virtual CView* createObject() = 0;

    // Tells a filled record from stray memory.
    int32_t marker = kMarker;
    CRect size;
    int32_t tag = 0;
    CView* createdObject = nullptr;
    Halyard::ParameterProperty* parameter = nullptr;
    Halyard::ParameterProperty* visibilityParameter = nullptr;
    Halyard::ParameterProperty* enableParameter = nullptr;

protected:
    ~Velum_ObjectConstructorInfoBase() = default;
};

class CFontDesc;

// The text part of the label and value-edit records: font, colours and layout.
class CTextInfoBase : public Velum_ObjectConstructorInfoBase {
public:
    CTextInfoBase();

    CBitmap* background = nullptr;
    bool mouseEnabled = false;
    int32_t style = 0;
    CColor fontColor;
    CColor backColor;
    bool transparent = true;
    CFontDesc* font;
    int32_t horiAlign = 1;
    int32_t fontSize = 9;
    bool showUnit = true;
    bool twoLine = false;
    bool showDecimals = true;
    int32_t maxLength = 200;
    int32_t editFontSize = 9;

protected:
    ~CTextInfoBase() = default;
};

// The film-strip part of a record.
struct CMultiBMPControlInfo {
    int32_t subPixmaps = 0;
    double heightOfOneImage = 0.0;
    CBitmap* bitmap = nullptr;
    CPoint offset;
};

}  // namespace Velum
