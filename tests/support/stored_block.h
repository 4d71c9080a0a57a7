// The "PP_DATA" parameter block of an effect chunk stored as a settings store,
// and the IDs its records carry, for tests of stored chunks and presets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"

namespace qor_test {

// The block's bytes; empty when the chunk is no store or holds no block.
inline std::vector<uint8_t> parameterBlockOf(const std::vector<uint8_t>& chunk) {
    CSettingStore store;
    if (chunk.empty() || !store.parse(chunk.data(), int32_t(chunk.size()))) return {};
    const uint8_t* block = nullptr;
    int32_t length = 0;
    store.findData("PP_DATA", &block, &length);
    return block && length > 0 ? std::vector<uint8_t>(block, block + length) : std::vector<uint8_t>();
}

// The stored IDs in record order; empty when the block does not load.
inline std::vector<std::string> storedIds(const std::vector<uint8_t>& block) {
    struct Recorder : Halyard::CPropertyManager::IIDConverter {
        std::vector<std::string> ids;
        const char* convertId(const char* stored) override {
            ids.push_back(stored);
            return "";
        }
    } recorder;
    Halyard::CPropertyManager probe;
    if (!probe.loadChunk(block.data(), int32_t(block.size()), &recorder)) return {};
    return recorder.ids;
}

}  // namespace qor_test
