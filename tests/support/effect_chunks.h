// Effect chunks for chunk tests: a parameters-only chunk that stores rows
// under the IDs a test gives, and a load as a host chunk or as a preset.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "halyard/CPropertyManager.h"
#include "halyard/ParameterChunk.h"
#include "settings_blobs.h"

namespace qor_test {

// Rows shaped like `shape` (range widened to hold any value given), one per
// (ID, value), in the block of a chunk.
inline Bytes parameterChunkStoring(Halyard::ParameterDescriptor shape,
                                   const std::vector<std::pair<std::string, float>>& rows) {
    Halyard::CPropertyManager manager;
    shape.minimum = -1.0e6f;
    shape.maximum = 1.0e6f;
    for (const auto& [id, v] : rows) {
        shape.id = id;
        manager.addParameter(shape)->setValue(v);
    }
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveChunk(&block);
    return blobOf({{Halyard::kParameterChunkEntry, Bytes(block, block + length)}});
}

// readChunk between the preset-load marks when `preset` is set.
template <class Effect>
bool loadChunk(Effect& fx, const Bytes& blob, bool preset) {
    if (preset) fx.beginPresetLoad();
    const bool taken = fx.readChunk(blob.empty() ? nullptr : blob.data(), int32_t(blob.size()));
    if (preset) fx.endPresetLoad();
    return taken;
}

}  // namespace qor_test
