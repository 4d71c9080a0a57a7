/*
 * Wraps the construction of two controls and the setup of an editor's own parameter, so that their
 * sizes, offsets and fade speed are the same wherever they are used; nothing here keeps state
 * between calls.
 */
#include "effects/shared/EditorControls.h"

#include "velum/Velum_ActionButton.h"
#include "velum/Velum_MiniDial.h"

namespace Velum {

namespace {
constexpr int32_t kOnOffStateHeight = 29;
constexpr double kOnOffInset = 8.0;
constexpr float kOnOffFadeSpeed = 1.0f;
}  // namespace

Velum_ActionButton* newOnOffButton(const CRect& rect, Halyard::ParameterProperty* parameter, CBitmap* strip) {
    auto* button = new Velum_ActionButton(rect, parameter, strip, kOnOffStateHeight, true, kOnOffFadeSpeed);
    // A 40 x 29 button at the origin takes the mouse in 8..32 across and 8..21 down. A side of 16
    // or less would leave no area.
    button->setMouseableArea(
        CRect(rect.left + kOnOffInset, rect.top + kOnOffInset, rect.right - kOnOffInset, rect.bottom - kOnOffInset));
    return button;
}

Velum_MiniDial* newZoomDial(const CRect& rect, Halyard::ParameterProperty& zoom, const char* caption, int32_t tag,
                            const CColor& textColor) {
    Velum_MiniDial::CInfo info;
    info.rect = rect;
    info.parameter = &zoom;
    info.boxOffsetX = 38.0;
    info.boxOffsetY = 4.0;
    info.textColor = textColor;
    info.label = caption;
    // The cast isn't checked; it relies on this CInfo creating a Velum_MiniDial.
    auto* dial = static_cast<Velum_MiniDial*>(info.createObject());
    dial->setTag(tag);
    return dial;
}

void setUpEditorParameter(Halyard::ParameterProperty& parameter, int32_t code, const char* id, const char* name,
                          float skew, float value) {
    parameter.parameterCode = code;
    parameter.setId(id);
    parameter.setName(name);
    parameter.setSkew(skew);
    parameter.setValue(value);
}

}  // namespace Velum
