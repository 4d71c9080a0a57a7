// The Bandwide editor view. For now it is the generic effect editor; the two
// hooks the effect calls after solo, mute or chunk changes do nothing yet.
#pragma once
#include "insertfx/CFXGenericEditor.h"

namespace Bandwide {

class CFXBandwide;

class CFXBandwideEditor : public Velum::CFXGenericEditor {
public:
    explicit CFXBandwideEditor(CFXBandwide* effect);

    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CFXBandwideEditor"; }

    // The solo and mute buttons from the effect's flags.
    void refreshSoloMute() {}
    // The controls of the bands in use enabled, the others disabled.
    void updateBandControls() {}
};

}  // namespace Bandwide
