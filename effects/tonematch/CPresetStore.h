// A small named-entry container: a 44-byte header named "ppst", then a payload
// (zlib-compressed when that works) of entries, each behind a 40-byte header
// tagged "ZCnk". A preset name travels as the entry "PresetName".
//
// Header (little-endian): name (20 bytes, zero-padded), reserved 0, header
// size 44, 4096, compressed flag, stored payload size, uncompressed size.
// Entry: "ZCnk" and a zero byte, name (20 bytes), 3 reserved, entry header
// size 40, 4096, data size, data.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tonematch {

struct PresetStoreEntry {
    char name[21];  // 20 characters and a terminator
    const uint8_t* data;
    int32_t size;
};

class CPresetStore {
public:
    static constexpr int32_t kHeaderSize = 44;
    static constexpr int32_t kEntryHeaderSize = 40;
    static constexpr int32_t kNameSize = 20;
    static constexpr int32_t kPresetNameLength = 40;
    static constexpr int32_t kRefused = 2;

    CPresetStore();
    CPresetStore(const CPresetStore&) = delete;
    CPresetStore& operator=(const CPresetStore&) = delete;

    void clear();
    // Appends "PresetName" when a name is set, then builds the container, which
    // stays the store's. Without a payload nothing is built: null and 0.
    int32_t build(const uint8_t** container);
    // 0, or kRefused for a container this reader does not take (the store is
    // then empty); a payload that does not inflate leaves no entries.
    int32_t read(const void* container, int64_t size);

    // Null and 0 when missing.
    const uint8_t* findEntry(const char* name, int32_t* size) const;
    // The entry's data up to its first zero byte or its end; empty when missing.
    std::string getEntryText(const char* name) const;

    // At most 40 characters are kept.
    void setPresetName(const char* name);
    const std::string& getPresetName() const { return m_presetName; }
    void setCompress(bool on) { m_compress = on; }
    int32_t getEntryCount() const { return int32_t(m_entries.size()); }
    const std::vector<PresetStoreEntry>& getEntries() const { return m_entries; }

private:
    void appendEntry(const char* name, const void* data, int32_t size);
    void indexEntries();

    char m_containerName[kNameSize];
    std::string m_presetName;
    std::vector<uint8_t> m_container;
    std::vector<PresetStoreEntry> m_entries;
    std::vector<uint8_t> m_payload;
    bool m_compress = true;
};

}  // namespace Tonematch
