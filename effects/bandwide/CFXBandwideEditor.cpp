#include "effects/bandwide/CFXBandwideEditor.h"

#include <cstring>

#include "effects/bandwide/CFXBandwide.h"

namespace Bandwide {

CFXBandwideEditor::CFXBandwideEditor(CFXBandwide* effect) : CFXGenericEditor(effect) {}

bool CFXBandwideEditor::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CFXBandwideEditor") == 0) || CFXGenericEditor::isTypeOf(className);
}

}  // namespace Bandwide
