// The module's entry: the effect's own images, its factory presets and the demo.
#pragma once
#include <cstdint>

#include "modules/kit/ModuleEntry.h"

namespace Tonelift {

constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 424;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Tonelift
