// The Curvebend editor view: for now the generic editor alone, with the two
// refresh calls the effect makes.
#pragma once

#include "insertfx/CFXGenericEditor.h"

namespace Curvebend {
class CFXCurvebend;
}

namespace Velum {

class CFXCurvebendEditor : public CFXGenericEditor {
public:
    explicit CFXCurvebendEditor(Curvebend::CFXCurvebend* effect);

    // After a chunk or default preset: the curve views read the curves anew.
    void refreshDisplay() {}
    // Audio thread, after each processed block while open: the scope redraws.
    void refreshScope() {}

    Curvebend::CFXCurvebend* getCurvebend() const { return effect_; }

private:
    Curvebend::CFXCurvebend* effect_;
};

}  // namespace Velum
