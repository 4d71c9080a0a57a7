#include "effects/curvebend/CFXCurvebendEditor.h"

#include "effects/curvebend/CFXCurvebend.h"

namespace Velum {

CFXCurvebendEditor::CFXCurvebendEditor(Curvebend::CFXCurvebend* effect) : CFXGenericEditor(effect), effect_(effect) {}

}  // namespace Velum
