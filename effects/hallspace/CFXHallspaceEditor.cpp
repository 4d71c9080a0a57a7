#include "effects/hallspace/CFXHallspaceEditor.h"

#include "effects/hallspace/CFXHallspace.h"

namespace Hallspace {

CFXHallspaceEditor::CFXHallspaceEditor(CFXHallspace* effect) : CFXGenericEditor(effect) {}
CFXHallspaceEditor::~CFXHallspaceEditor() = default;
void CFXHallspaceEditor::parameterChanged(Halyard::IPluginParameter*) {}

}  // namespace Hallspace
