/*
 * Places a strip knob through the editor, then creates one value text bound to the same parameter,
 * styles it and adds it to the editor. When the knob can't be made, both returned pointers are
 * null and no text is created.
 */
#include "effects/shared/DialWithTextEdit.h"

#include "velum/CBitmap.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace Velum {

namespace {
constexpr int32_t kNormalDialFrames = 65;
}

DialWithTextEdit addDialWithTextEdit(CFXGenericEditor& editor, int32_t dialX, int32_t dialY, int32_t textX,
                                     int32_t textY, Halyard::ParameterProperty* parameter, bool detent, bool beatTime,
                                     ValueTextMaker makeText) {
    DialWithTextEdit made;
    CView* dial = editor.addStripKnob(dialX, dialY, parameter, detent, editor.normalDialImage(), kNormalDialFrames);
    if (!dial) return made;
    made.dial = static_cast<Velum_AnimKnob*>(dial);
    const CRect textRect(textX, textY, textX + 60, textY + 14);
    // beatTime wins over makeText: with both given, makeText isn't called.
    if (beatTime)
        made.text = new Velum_BeatTimeEdit(textRect, nullptr, 0, "", parameter);
    else if (makeText)
        made.text = makeText(textRect, parameter);
    else
        made.text = new Velum_TextEdit(textRect, 0, "", nullptr, 0, parameter);
    CFXGenericEditor::styleValueText(made.text);
    editor.addView(made.text);
    return made;
}

}  // namespace Velum
