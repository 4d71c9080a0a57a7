// Controls several editors build alike: the on/off button of the "OnOff_Button.png"
// strip and the small zoom dial of a scope.
#pragma once
#include <cstdint>

#include "halyard/ParameterProperty.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CBitmap;
class Velum_ActionButton;
class Velum_MiniDial;

// A fading toggle over rect from a strip of states 29 high, whose mouse area
// leaves 8 pixels on every side; the caller adds it.
Velum_ActionButton* newOnOffButton(const CRect& rect, Halyard::ParameterProperty* parameter, CBitmap* strip);

// A labelled mini dial over rect bound to an editor's own zoom parameter, its box
// 38 px right of and 4 px below the label's origin; the caller adds it.
Velum_MiniDial* newZoomDial(const CRect& rect, Halyard::ParameterProperty& zoom, const char* caption, int32_t tag,
                            const CColor& textColor);

// An editor's own parameter, not the effect's: its code, ID, name, skew and value.
void setUpEditorParameter(Halyard::ParameterProperty& parameter, int32_t code, const char* id, const char* name,
                          float skew, float value);

}  // namespace Velum
