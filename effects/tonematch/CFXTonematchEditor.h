// The Tonematch editor view. For now the generic editor: its displays do not
// exist yet, so the curve and button calls of the effect do nothing.
#pragma once
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"

namespace Tonematch {

class CFXTonematch;

class CFXTonematchEditor : public Velum::CFXGenericEditor {
public:
    explicit CFXTonematchEditor(CFXTonematch* effect);

    // Also on the audio thread: a curve of 16384 readable floats for a slot.
    void setCurve(const float*, int32_t) {}
    void clearCurve(int32_t) {}
    // -1: the display buttons do not exist.
    int32_t getDisplayButtonStates() const { return -1; }
    void setDisplayButtonStates(int32_t) {}

    // GUI thread: passes on what the effect left for the editor.
    void idle() override;

    CFXTonematch* getTonematch() const { return effect_; }

private:
    CFXTonematch* effect_;
};

}  // namespace Tonematch
