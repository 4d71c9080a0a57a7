// What the Prismatic module's hooks answer, at load time and for every instance.
#pragma once
#include <cstdint>

namespace Prismatic {

inline constexpr const char* kPluginName = "QOR Prismatic";
inline constexpr int32_t kPluginUniqueId = 0x51726D74;  // 'Qrmt'
inline constexpr bool kHasSidechainInput = false;

}  // namespace Prismatic
