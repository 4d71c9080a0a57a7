// The Groovewear editor view: for now the generic editor alone.
#pragma once

#include "insertfx/CFXGenericEditor.h"

namespace Groovewear {
class CFXVinylSimulator;
}

namespace Velum {

class CFXVinylSimulatorEditor : public CFXGenericEditor {
public:
    explicit CFXVinylSimulatorEditor(Groovewear::CFXVinylSimulator* effect);

    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CFXVinylSimulatorEditor"; }

    Groovewear::CFXVinylSimulator* getVinylSimulator() const { return effect_; }

private:
    Groovewear::CFXVinylSimulator* effect_;
};

}  // namespace Velum
