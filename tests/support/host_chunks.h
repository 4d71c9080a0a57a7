// The host chunk of a plug-in object, copied out of the object's own buffer.
#pragma once
#include <cstdint>
#include <vector>

#include "halyard/CKeystone_HalyardPlugin.h"

namespace qor_test {

inline std::vector<uint8_t> hostChunkOf(CKeystone_HalyardPlugin& plugin) {
    const void* data = nullptr;
    const int32_t size = plugin.getChunk(&data);
    const auto* p = static_cast<const uint8_t*>(data);
    return size > 0 && p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

}  // namespace qor_test
