// Ordered named entries (bytes, texts, 32-bit integers and floats) written into
// one self-describing blob and read back from it.
//
// Blob: "ID_STORED_SETTING" zero-filled to 32 bytes, then total size, stored
// payload size, raw payload size, compressed flag and entry count (32-bit
// little-endian each), then the entries back to back (zlib when flagged).
// Entry: "CSET", reserved 0, entry size (84 + data length), name field size 64,
// data length, 64-byte NUL-terminated name, data.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CSettingStore {
public:
    static constexpr int32_t kHeaderSize = 52;
    static constexpr int32_t kEntryHeaderSize = 84;
    static constexpr int32_t kNameFieldSize = 64;

    CSettingStore();
    virtual ~CSettingStore();
    CSettingStore(const CSettingStore&) = delete;
    CSettingStore& operator=(const CSettingStore&) = delete;

    // Appends an entry of length zero bytes and returns where its data go;
    // null when memory runs out or the length is negative (nothing appended).
    uint8_t* addEntry(const char* name, int32_t length);
    void addData(const char* name, const void* bytes, int32_t length);
    void addString(const char* name, const char* text);
    void addInt(const char* name, int32_t value);
    void addFloat(const char* name, float value);

    // The last entry of that name: its data and data length; (null, 0) when none.
    void findData(const char* name, const uint8_t** data, int32_t* length) const;
    const char* findString(const char* name) const;
    int32_t getInt(const char* name) const;
    float getFloat(const char* name) const;
    bool hasEntry(const char* name) const;

    void clear();

    // Builds the blob, which stays owned by the store until the next serialize,
    // parse, clear or the destructor. No entries: (null, 0).
    void serialize(const uint8_t** blob, int32_t* size);

    // Replaces the content by the entries of a blob. Answers true when the whole
    // blob was read: header, payload and every counted entry. On a fault the
    // store keeps the entries read before it (empty when the header or payload
    // is refused).
    bool parse(const void* data, int32_t length);

    int32_t getEntryCount() const { return int32_t(m_entries.size()); }
    // Name of the i-th entry in blob order; null outside 0..count - 1.
    const char* getEntryName(int32_t i) const {
        return i >= 0 && i < getEntryCount() ? m_entries[size_t(i)].name() : nullptr;
    }
    // Data of the i-th entry and its length; (null, 0) outside 0..count - 1.
    void getEntryData(int32_t i, const uint8_t** data, int32_t* length) const;

private:
    // One heap block per entry, laid out as in the blob, with a zero byte after
    // the data so that a text read from it ends inside the entry.
    struct Entry {
        std::unique_ptr<uint8_t[]> bytes;
        int32_t size() const;
        const char* name() const { return reinterpret_cast<const char*>(bytes.get() + 20); }
        int32_t dataLength() const;
        uint8_t* data() const { return bytes.get() + kEntryHeaderSize; }
    };

    const Entry* findLast(const char* name) const;
    void freeBlob();

    const char* m_entryTag;
    std::vector<Entry> m_entries;
    std::unique_ptr<uint8_t[]> m_blob;
};
