// A dial on the shared "NormalDial.png" strip with its value text under it, both
// added to an editor and handed back, so that an editor can enable, rebind or
// restyle them later; the plain text may be an editor's own class.
#pragma once
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"

namespace Velum {

class Velum_AnimKnob;
class Velum_TextEdit;

// Makes the plain value text bound to the parameter, at that rectangle.
using ValueTextMaker = Velum_TextEdit* (*)(const CRect& size, Halyard::ParameterProperty* parameter);

struct DialWithTextEdit {
    Velum_AnimKnob* dial = nullptr;
    Velum_TextEdit* text = nullptr;
};

// As CFXGenericEditor::addParameterKnob: the dial with its top-left corner at
// (dialX, dialY), detent at the middle when asked, stepped for a display type 13;
// then the 60 x 14 text at (textX, textY), a Velum_BeatTimeEdit with beatTime, else
// made by makeText (a Velum_TextEdit when null), styled as the knobs' value texts.
// Nothing without a parameter or dial strip.
DialWithTextEdit addDialWithTextEdit(CFXGenericEditor& editor, int32_t dialX, int32_t dialY, int32_t textX,
                                     int32_t textY, Halyard::ParameterProperty* parameter, bool detent, bool beatTime,
                                     ValueTextMaker makeText = nullptr);

}  // namespace Velum
