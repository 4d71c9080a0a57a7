// The Tonelift editor view; for now the generic effect editor.
#pragma once
#include "insertfx/CFXGenericEditor.h"

namespace Tonelift {

class CFXTonelift;

class CFXToneliftEditor : public Velum::CFXGenericEditor {
public:
    explicit CFXToneliftEditor(CFXTonelift* effect);

    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CFXToneliftEditor"; }
};

}  // namespace Tonelift
