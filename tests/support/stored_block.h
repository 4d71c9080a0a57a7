// The "PP_DATA" parameter block of an effect chunk stored as a settings store,
// the IDs its records carry, and damaged copies of both, for tests of stored
// chunks and presets.
#pragma once
#include <cstdint>
#include <functional>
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

// The block with its records stored raw and the last one cut off, the header
// still counting it; empty when the block does not load or holds no record.
inline std::vector<uint8_t> cutByOneRecord(const std::vector<uint8_t>& block) {
    Halyard::CPropertyManager probe;
    probe.setCompression(false);
    for (const std::string& id : storedIds(block))
        probe.addParameter(Halyard::ParameterDescriptor{id, id, id, -1.0e30f, 1.0e30f, 0, 0, true, 0, 0, 0});
    if (probe.getParameterCount() == 0 || !probe.loadChunk(block.data(), int32_t(block.size()))) return {};
    const uint8_t* raw = nullptr;
    const int32_t length = probe.saveChunk(&raw);
    return std::vector<uint8_t>(raw, raw + length - Halyard::CPropertyManager::kRecordSize);
}

// The store blob again with its entries in order, `change` given the name and
// data of each one named `name` to alter; empty when the blob is no store.
inline std::vector<uint8_t> withEntryChanged(const std::vector<uint8_t>& blob, const char* name,
                                             const std::function<void(std::string&, std::vector<uint8_t>&)>& change) {
    CSettingStore in, out;
    if (blob.empty() || !in.parse(blob.data(), int32_t(blob.size()))) return {};
    for (int32_t i = 0; i < in.getEntryCount(); ++i) {
        std::string entry = in.getEntryName(i);
        const uint8_t* data = nullptr;
        int32_t length = 0;
        in.getEntryData(i, &data, &length);
        std::vector<uint8_t> bytes(data, data + length);
        if (entry == name) change(entry, bytes);
        out.addData(entry.c_str(), bytes.data(), int32_t(bytes.size()));
    }
    const uint8_t* serialized = nullptr;
    int32_t size = 0;
    out.serialize(&serialized, &size);
    return std::vector<uint8_t>(serialized, serialized + size);
}

}  // namespace qor_test
