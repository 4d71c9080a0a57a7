#include "effects/tonelift/CFXToneliftEditor.h"

#include <cstring>

#include "effects/tonelift/CFXTonelift.h"

namespace Tonelift {

CFXToneliftEditor::CFXToneliftEditor(CFXTonelift* effect) : CFXGenericEditor(effect) {}

bool CFXToneliftEditor::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CFXToneliftEditor") == 0) ||
           CFXGenericEditor::isTypeOf(className);
}

}  // namespace Tonelift
