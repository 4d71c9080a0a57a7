// The Hallspace editor view.
#pragma once
#include "halyard/IPluginParameter.h"
#include "insertfx/CFXGenericEditor.h"

namespace Hallspace {

class CFXHallspace;

class CFXHallspaceEditor : public Velum::CFXGenericEditor, public Halyard::ParameterChangeListener {
public:
    explicit CFXHallspaceEditor(CFXHallspace* effect);
    ~CFXHallspaceEditor() override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
};

}  // namespace Hallspace
