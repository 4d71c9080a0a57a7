#include "effects/groovewear/CFXVinylSimulatorEditor.h"

#include <cstring>

#include "effects/groovewear/CFXVinylSimulator.h"

namespace Velum {

CFXVinylSimulatorEditor::CFXVinylSimulatorEditor(Groovewear::CFXVinylSimulator* effect)
    : CFXGenericEditor(effect), effect_(effect) {}

bool CFXVinylSimulatorEditor::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFXVinylSimulatorEditor") == 0 || CFXGenericEditor::isTypeOf(className);
}

}  // namespace Velum
