// Settings-store blobs for chunk tests: one entry's bytes out of a blob, and
// a blob made of named entries.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "halyard/CSettingStore.h"

namespace qor_test {

using Bytes = std::vector<uint8_t>;

// The entry's data; empty when the blob lacks it.
inline Bytes entryOf(const Bytes& blob, const char* name) {
    CSettingStore store;
    EXPECT_TRUE(store.parse(blob.data(), int32_t(blob.size())));
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(name, &data, &length);
    return data ? Bytes(data, data + length) : Bytes();
}

inline Bytes blobOf(const std::vector<std::pair<const char*, Bytes>>& entries) {
    CSettingStore store;
    for (const auto& e : entries) store.addData(e.first, e.second.data(), int32_t(e.second.size()));
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return Bytes(blob, blob + size);
}

}  // namespace qor_test
