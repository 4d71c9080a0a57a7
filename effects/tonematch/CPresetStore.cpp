/*
 * Packs named entries into a single container, a fixed header followed by an optionally
 * zlib-compressed payload, and unpacks it again. appendEntry() grows the payload, build() wraps
 * it, and read() checks a container, restores its payload and indexes it. The index points into
 * m_payload instead of holding copies, so pointers from findEntry() end with the next append,
 * read() or clear(), and also with a build() that adds the preset name.
 */
#include "effects/tonematch/CPresetStore.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "halyard/LittleEndian.h"

namespace Tonematch {

namespace {

using Halyard::readLEInt32;
using Halyard::writeLEInt32;

constexpr char kContainerName[] = "ppst";
constexpr char kEntryTag[5] = {'Z', 'C', 'n', 'k', 0};
constexpr char kPresetNameEntry[] = "PresetName";
constexpr int32_t kFieldLimit = 4096;
// zlib expands at most about 1032 : 1.
constexpr int64_t kInflateRatio = 1032;
constexpr int64_t kInflateSlack = 64;

// Succeeds only if the stream fills out exactly, so the caller must size it from the header first.
bool inflateInto(const uint8_t* source, int64_t sourceSize, std::vector<uint8_t>& out) {
    uLongf length = uLongf(out.size());
    if (out.empty()) return true;
    return uncompress(out.data(), &length, source, uLong(sourceSize)) == Z_OK && length == out.size();
}

}  // namespace

CPresetStore::CPresetStore() {
    std::memset(m_containerName, 0, sizeof m_containerName);
    std::memcpy(m_containerName, kContainerName, sizeof kContainerName - 1);
}

// Swapping with an empty temporary gives the memory back, where vector::clear() would keep the
// capacity. The preset name stays.
void CPresetStore::clear() {
    std::vector<uint8_t>().swap(m_payload);
    std::vector<uint8_t>().swap(m_container);
    std::vector<PresetStoreEntry>().swap(m_entries);
}

void CPresetStore::setPresetName(const char* name) {
    m_presetName = name ? std::string(name, strnlen(name, kPresetNameLength)) : std::string();
}

// size must not be negative, and data must not point into m_payload, since the resize may move
// that buffer. The new bytes start as zero, which pads a short name.
void CPresetStore::appendEntry(const char* name, const void* data, int32_t size) {
    const size_t at = m_payload.size();
    m_payload.resize(at + size_t(kEntryHeaderSize) + size_t(size), 0);
    uint8_t* p = m_payload.data() + at;
    std::memcpy(p, kEntryTag, sizeof kEntryTag);
    std::memcpy(p + 5, name, strnlen(name, kNameSize));
    writeLEInt32(p + 28, kEntryHeaderSize);
    writeLEInt32(p + 32, kFieldLimit);
    writeLEInt32(p + 36, size);
    if (size > 0) std::memcpy(p + kEntryHeaderSize, data, size_t(size));
    // The resize may have moved the payload, so the whole index is rebuilt.
    indexEntries();
}

// The container belongs to the store and lasts until the next build(), read() or clear(). An empty
// payload gives null and 0.
int32_t CPresetStore::build(const uint8_t** container) {
    if (container) *container = nullptr;
    if (m_payload.empty()) return 0;
    if (!m_presetName.empty()) appendEntry(kPresetNameEntry, m_presetName.c_str(), int32_t(m_presetName.size() + 1));
    const int64_t raw = int64_t(m_payload.size());
    m_container.assign(size_t(kHeaderSize + raw + 12), 0);
    uint8_t* header = m_container.data();
    std::memcpy(header, m_containerName, kNameSize);
    writeLEInt32(header + 24, kHeaderSize);
    writeLEInt32(header + 28, kFieldLimit);
    writeLEInt32(header + 40, int32_t(raw));
    uLongf stored = uLongf(raw + 12);
    // The output may take up at most raw + 12 bytes. If zlib needs more, it reports an error and
    // the payload is stored uncompressed instead.
    bool compressed = m_compress && compress2(header + kHeaderSize, &stored, m_payload.data(), uLong(raw), 9) == Z_OK;
    if (!compressed) {
        std::memcpy(header + kHeaderSize, m_payload.data(), size_t(raw));
        stored = uLongf(raw);
    }
    writeLEInt32(header + 32, compressed ? 1 : 0);
    writeLEInt32(header + 36, int32_t(stored));
    // Cuts off the part of the buffer that compression left unused.
    m_container.resize(size_t(kHeaderSize) + stored);
    if (container) *container = m_container.data();
    return int32_t(m_container.size());
}

int32_t CPresetStore::read(const void* container, int64_t size) {
    clear();
    const auto* bytes = static_cast<const uint8_t*>(container);
    if (!bytes || size < kHeaderSize || std::memcmp(bytes, m_containerName, kNameSize) != 0) return kRefused;
    const int64_t headerSize = readLEInt32(bytes + 24);
    const bool compressed = readLEInt32(bytes + 32) != 0;
    const int64_t stored = readLEInt32(bytes + 36);
    const int64_t raw = readLEInt32(bytes + 40);
    // The sizes are checked before any memory is taken. raw must be reachable by inflating: 10
    // stored bytes allow at most 10384.
    if (headerSize != kHeaderSize || readLEInt32(bytes + 28) > kFieldLimit || stored < 0 || raw < 0 ||
        size < headerSize + stored || raw > kInflateRatio * stored + kInflateSlack)
        return kRefused;
    const uint8_t* payload = bytes + headerSize;
    if (compressed) {
        m_payload.resize(size_t(raw));
        if (!inflateInto(payload, stored, m_payload)) {
            std::vector<uint8_t>().swap(m_payload);
            return 0;
        }
    } else {
        if (stored > raw) return kRefused;
        m_payload.assign(payload, payload + stored);
    }
    indexEntries();
    const auto named = std::find_if(m_entries.begin(), m_entries.end(), [](const PresetStoreEntry& e) {
        return std::strcmp(e.name, kPresetNameEntry) == 0;
    });
    if (named != m_entries.end()) {
        const auto* text = reinterpret_cast<const char*>(named->data);
        const size_t length = strnlen(text, size_t(named->size));
        // A name that is too long is ignored, and the earlier preset name remains.
        if (length <= size_t(kPresetNameLength)) m_presetName.assign(text, length);
    }
    return 0;
}

// Stops at the first header that fails a check and keeps the entries before it. The sizes are
// added as 64-bit values, so their sum cannot overflow, and each step is at least one header long,
// so the walk ends.
void CPresetStore::indexEntries() {
    m_entries.clear();
    const uint8_t* p = m_payload.data();
    int64_t left = int64_t(m_payload.size());
    while (left >= kEntryHeaderSize && std::memcmp(p, kEntryTag, sizeof kEntryTag) == 0) {
        const int64_t headerSize = readLEInt32(p + 28);
        const int64_t dataSize = readLEInt32(p + 36);
        if (headerSize < kEntryHeaderSize || readLEInt32(p + 32) > kFieldLimit || dataSize < 0 ||
            headerSize + dataSize > left)
            break;
        PresetStoreEntry entry{};
        std::memcpy(entry.name, p + 5, kNameSize);
        entry.data = p + kEntryHeaderSize;
        entry.size = int32_t(dataSize);
        m_entries.push_back(entry);
        p += headerSize + dataSize;
        left -= headerSize + dataSize;
    }
}

// Of several entries with one name the first is found. size is set to 0 when there is no match.
const uint8_t* CPresetStore::findEntry(const char* name, int32_t* size) const {
    if (size) *size = 0;
    if (!name) return nullptr;
    for (const PresetStoreEntry& e : m_entries) {
        if (std::strncmp(e.name, name, kNameSize) != 0) continue;
        if (size) *size = e.size;
        return e.data;
    }
    return nullptr;
}

std::string CPresetStore::getEntryText(const char* name) const {
    int32_t size = 0;
    const auto* text = reinterpret_cast<const char*>(findEntry(name, &size));
    // The text ends at the first zero byte or at the entry's size, so an entry without a
    // terminator is not read past its end.
    return text ? std::string(text, strnlen(text, size_t(size))) : std::string();
}

}  // namespace Tonematch
