/*
 * Keeps named values as separate heap records already laid out in blob form, so writing a blob
 * means copying records end to end and deflating them. The typed add methods end in addEntry,
 * which builds a zeroed record and returns its data area; lookups by name go through findLast.
 * parse rebuilds its records through addEntry too, so loaded and added entries share one layout.
 * Both serialize and parse drop the previous blob first, which ends the validity of pointers
 * handed out earlier.
 */
#include "halyard/CSettingStore.h"

#include <cstring>
#include <limits>
#include <new>

#include <zlib.h>

#include "CORE/CoreTrace.h"
#include "halyard/LittleEndian.h"

using Halyard::readLEInt32;
using Halyard::writeLEInt32;

namespace {

const char kBlobHeaderText[] = "ID_STORED_SETTING";
constexpr int32_t kMaxNameLength = CSettingStore::kNameFieldSize - 1;
// Room for zlib to grow a small payload; when a big incompressible one grows past it, compress2
// fails and serialize stores the bytes plain.
constexpr size_t kCompressSlack = 128;

// zlib cannot inflate more than about 1032 bytes from one stored byte; a raw
// size above that bound cannot be genuine and is refused before allocating.
bool rawSizePlausible(int64_t stored, int64_t raw) { return raw <= 1032 * stored + 64; }

}  // namespace

int32_t CSettingStore::Entry::size() const { return readLEInt32(bytes.get() + 8); }
int32_t CSettingStore::Entry::dataLength() const { return readLEInt32(bytes.get() + 16); }

CSettingStore::CSettingStore() : m_entryTag("CSET") {}

CSettingStore::~CSettingStore() = default;

uint8_t* CSettingStore::addEntry(const char* name, int32_t length) {
    // Keeps 84 + length + 1 within int32_t, the type the entry size is stored in; the extra byte
    // stays zero and ends text data.
    if (length < 0 || length > std::numeric_limits<int32_t>::max() - kEntryHeaderSize - 1) return nullptr;
    Entry entry;
    entry.bytes.reset(new (std::nothrow) uint8_t[size_t(kEntryHeaderSize) + size_t(length) + 1]);
    if (!entry.bytes) return nullptr;
    uint8_t* p = entry.bytes.get();
    std::memset(p, 0, size_t(kEntryHeaderSize) + size_t(length) + 1);
    std::memcpy(p, m_entryTag, 4);
    writeLEInt32(p + 8, kEntryHeaderSize + length);
    writeLEInt32(p + 12, kNameFieldSize);
    writeLEInt32(p + 16, length);
    if (name) std::memcpy(p + 20, name, strnlen(name, kMaxNameLength));
    try {
        m_entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Each record is its own heap block, so this pointer survives later growth of the vector and
    // ends with clear or parse.
    return m_entries.back().data();
}

void CSettingStore::addData(const char* name, const void* bytes, int32_t length) {
    if (!bytes && length > 0) return;
    uint8_t* data = addEntry(name, length);
    if (data && length > 0) std::memcpy(data, bytes, size_t(length));
}

void CSettingStore::addString(const char* name, const char* text) {
    if (!text) return;
    size_t length = std::strlen(text);
    if (length >= size_t(std::numeric_limits<int32_t>::max())) return;
    // The terminator counts as data: "abc" is stored as 4 bytes and an empty text as 1, so
    // hasEntry answers true for it.
    addData(name, text, int32_t(length + 1));
}

void CSettingStore::addInt(const char* name, int32_t value) {
    if (uint8_t* data = addEntry(name, 4)) writeLEInt32(data, value);
}

void CSettingStore::addFloat(const char* name, float value) {
    if (uint8_t* data = addEntry(name, 4)) Halyard::writeLEFloat(data, value);
}

// Scans on after a match, so the newest duplicate wins. Comparing 63 characters mirrors the cut in
// addEntry: a longer search name still finds its shortened entry.
const CSettingStore::Entry* CSettingStore::findLast(const char* name) const {
    if (!name) return nullptr;
    const Entry* found = nullptr;
    for (const Entry& e : m_entries)
        if (std::strncmp(e.name(), name, kMaxNameLength) == 0) found = &e;
    return found;
}

void CSettingStore::findData(const char* name, const uint8_t** data, int32_t* length) const {
    const Entry* e = findLast(name);
    if (data) *data = e ? e->data() : nullptr;
    if (length) *length = e ? e->dataLength() : 0;
}

const char* CSettingStore::findString(const char* name) const {
    const Entry* e = findLast(name);
    return e ? reinterpret_cast<const char*>(e->data()) : nullptr;
}

int32_t CSettingStore::getInt(const char* name) const {
    const Entry* e = findLast(name);
    return (e && e->dataLength() >= 4) ? readLEInt32(e->data()) : 0;
}

float CSettingStore::getFloat(const char* name) const {
    const Entry* e = findLast(name);
    return (e && e->dataLength() >= 4) ? Halyard::readLEFloat(e->data()) : 0.0f;
}

bool CSettingStore::hasEntry(const char* name) const {
    const Entry* e = findLast(name);
    // An entry with zero data bytes counts as absent, even when an earlier one of the same name
    // has data.
    return e && e->dataLength() > 0;
}

void CSettingStore::freeBlob() { m_blob.reset(); }

void CSettingStore::clear() {
    freeBlob();
    m_entries.clear();
}

void CSettingStore::serialize(const uint8_t** blob, int32_t* size) {
    freeBlob();
    if (blob) *blob = nullptr;
    if (size) *size = 0;

    int64_t raw = 0;
    for (const Entry& e : m_entries) raw += e.size();
    // The bound keeps header, payload and slack together within int32_t. One integer entry gives
    // raw = 84 + 4 = 88 and a capacity of 52 + 88 + 128 = 268.
    if (raw == 0 || raw > int64_t(std::numeric_limits<int32_t>::max()) - kHeaderSize - int64_t(kCompressSlack)) return;

    const size_t capacity = size_t(kHeaderSize) + size_t(raw) + kCompressSlack;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[capacity]);
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size_t(raw)]);
    if (!out || !work) return;
    std::memset(out.get(), 0, capacity);
    std::memcpy(out.get(), kBlobHeaderText, sizeof(kBlobHeaderText));
    writeLEInt32(out.get() + 32, int32_t(raw) + kHeaderSize);
    writeLEInt32(out.get() + 36, int32_t(raw));
    writeLEInt32(out.get() + 40, int32_t(raw));
    writeLEInt32(out.get() + 44, 1);
    writeLEInt32(out.get() + 48, int32_t(m_entries.size()));

    uint8_t* w = work.get();
    for (const Entry& e : m_entries) {
        std::memcpy(w, e.bytes.get(), size_t(e.size()));
        w += e.size();
    }

    uLongf stored = uLongf(raw) + kCompressSlack;
    if (compress2(out.get() + kHeaderSize, &stored, work.get(), uLong(raw), 9) == Z_OK) {
        // Compression changes only the total and the stored size; the raw size at 40 must stay,
        // since parse allocates by it and compares the unpacked length with it.
        writeLEInt32(out.get() + 32, int32_t(stored) + kHeaderSize);
        writeLEInt32(out.get() + 36, int32_t(stored));
    } else {
        // Total and stored size still hold the plain values from above, so only the flag changes;
        // parse demands stored == raw of a plain payload.
        writeLEInt32(out.get() + 44, 0);
        std::memcpy(out.get() + kHeaderSize, work.get(), size_t(raw));
    }

    m_blob = std::move(out);
    if (blob) *blob = m_blob.get();
    if (size) *size = readLEInt32(m_blob.get() + 32);
}

bool CSettingStore::parse(const void* data, int32_t length) {
    // Clearing comes before any check, so a refused header leaves an empty store; data must
    // therefore not point into this store's own last blob.
    clear();
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (!in || length < kHeaderSize) return false;

    const int64_t stored = readLEInt32(in + 36);
    const int64_t raw = readLEInt32(in + 40);
    const bool compressed = readLEInt32(in + 44) != 0;
    const int64_t count = readLEInt32(in + 48);
    if (stored < 0 || raw < 0 || count < 0 || kHeaderSize + stored > length) return false;

    const uint8_t* payload = in + kHeaderSize;
    std::unique_ptr<uint8_t[]> unpacked;
    if (compressed) {
        if (!rawSizePlausible(stored, raw)) return false;
        unpacked.reset(new (std::nothrow) uint8_t[size_t(raw) + 1]);
        if (!unpacked) {
            Core::trace("allocation failed", "%lld bytes to unpack a setting store", static_cast<long long>(raw));
            return false;
        }
        uLongf got = uLongf(raw);
        if (uncompress(unpacked.get(), &got, payload, uLong(stored)) != Z_OK || int64_t(got) != raw) return false;
        payload = unpacked.get();
    } else if (stored != raw) {
        return false;
    }

    int64_t offset = 0;
    int64_t taken = 0;
    while (taken < count && offset < raw) {
        const int64_t remaining = raw - offset;
        if (remaining < kEntryHeaderSize) break;
        const uint8_t* src = payload + offset;
        const int64_t entrySize = readLEInt32(src + 8);
        const int64_t dataLength = readLEInt32(src + 16);
        // The entry size sets the step and may exceed 84 + data length: with size 100 and 4 data
        // bytes the record is rebuilt as 88 bytes while offset moves on by 100.
        if (entrySize < kEntryHeaderSize || entrySize > remaining || dataLength < 0 ||
            dataLength > entrySize - kEntryHeaderSize)
            break;
        // Stored in its own normalised record: size 84 + data length, the name
        // terminated inside its field, a zero byte after the data.
        uint8_t* copy = addEntry(nullptr, int32_t(dataLength));
        if (!copy) break;
        uint8_t* record = copy - kEntryHeaderSize;
        // Copying 63 bytes keeps the zero that addEntry left in the last name byte.
        std::memcpy(record + 20, src + 20, kMaxNameLength);
        std::memcpy(copy, src + kEntryHeaderSize, size_t(dataLength));
        offset += entrySize;
        ++taken;
    }
    // Leftover payload fails just as missing entries do; count 0 with an empty plain payload
    // passes.
    return taken == count && offset == raw;
}

void CSettingStore::getEntryData(int32_t index, const uint8_t** data, int32_t* length) const {
    const bool inside = index >= 0 && index < getEntryCount();
    if (data) *data = inside ? m_entries[size_t(index)].data() : nullptr;
    if (length) *length = inside ? m_entries[size_t(index)].dataLength() : 0;
}
