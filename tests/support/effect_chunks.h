// Effect chunks for chunk tests: a parameters-only chunk that stores rows
// under the IDs a test gives, and a load as a host chunk or as a preset.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "halyard/CPropertyManager.h"
#include "halyard/ParameterChunk.h"
#include "halyard/ParameterProperty.h"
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

// setChunk between the preset-load marks when `preset` is set; answers how
// often each parameter told a listener meanwhile.
template <class Effect>
std::vector<int> heardDuringLoad(Effect& fx, const Bytes& blob, bool preset) {
    struct Counter : Halyard::ParameterChangeListener {
        int heard = 0;
        void parameterChanged(Halyard::IPluginParameter*) override { ++heard; }
    };
    std::vector<Counter> counters(size_t(fx.getParameterCount()));
    for (size_t i = 0; i < counters.size(); ++i) fx.getParameter(int32_t(i))->addListener(&counters[i], false);
    if (preset) fx.beginPresetLoad();
    EXPECT_TRUE(fx.setChunk(blob.data(), int32_t(blob.size())));
    if (preset) fx.endPresetLoad();
    std::vector<int> heard;
    for (size_t i = 0; i < counters.size(); ++i) {
        fx.getParameter(int32_t(i))->removeListener(&counters[i]);
        heard.push_back(counters[i].heard);
    }
    return heard;
}

// How often listeners heard a load: of the parameter the chunk moved, of the
// one moved on the effect before, and the least and the most of every other.
struct HeardOfLoad {
    int changed, kept, least, most;
    bool operator==(const HeardOfLoad&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HeardOfLoad& h) {
    return out << "{" << h.changed << ", " << h.kept << ", " << h.least << ", " << h.most << "}";
}

// What listeners hear of a host chunk and of a preset load.
struct HeardOfLoads {
    HeardOfLoad host, preset;
    bool operator==(const HeardOfLoads&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HeardOfLoads& h) {
    return out << "host " << h.host << ", preset " << h.preset;
}

// The chunk of an effect made by `make` with `changed` at 0.3 (normalised),
// loaded as each into another with `kept` at 0.8.
template <class Make>
HeardOfLoads heardOfLoads(Make make, int32_t changed, int32_t kept) {
    auto source = make();
    source->getParameter(changed)->setNormalized(0.3f);
    const void* data = nullptr;
    uint32_t size = 0;
    source->getChunk(&data, &size);
    const Bytes chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    HeardOfLoads both{};
    for (bool preset : {false, true}) {
        auto fx = make();
        fx->getParameter(kept)->setNormalized(0.8f);
        const std::vector<int> heard = heardDuringLoad(*fx, chunk, preset);
        HeardOfLoad& h = preset ? both.preset : both.host;
        h = {heard[size_t(changed)], heard[size_t(kept)], std::numeric_limits<int>::max(), 0};
        for (size_t i = 0; i < heard.size(); ++i)
            if (int32_t(i) != changed && int32_t(i) != kept) {
                h.least = std::min(h.least, heard[i]);
                h.most = std::max(h.most, heard[i]);
            }
    }
    return both;
}

}  // namespace qor_test
