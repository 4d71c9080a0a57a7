/*
 * Reads named resources from packed memory in two formats, told apart by their first bytes.
 * CResourcePack checks its directory once and unpacks an entry when it is asked for, while
 * CLegacyResourcePack unpacks the whole payload at load and hands out pointers into it. The
 * functions at the end keep process-wide readers and prefer the newer format. Lengths and offsets
 * from a pack are checked against its size before they are used. Who frees a buffer, and how long
 * it lives, depends on the reader and on whether it was extracted or taken.
 */
#include "halyard/ResourcePack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "halyard/LittleEndian.h"

const char kResourcePackMagic[10] = "RESOURCE2";

namespace {

const uint8_t kScramblePattern[2] = {0x4B, 0xD3};
const char kLegacyTag[10] = "resource";
const char kChunkTag[5] = "Rcnk";
constexpr size_t kLegacyHeaderSize = 32;
constexpr size_t kChunkHeaderSize = 280;
constexpr size_t kChunkNameOffset = 5;
constexpr size_t kChunkNameField = 259;
constexpr int32_t kLegacyValueLimit = 4096;

int32_t le32(const uint8_t* p) { return Halyard::readLEInt32(p); }

// Reverses the bytes in each group of four: 1 2 3 4 becomes 4 3 2 1. Up to three bytes at the end
// stay as they are, and a second pass restores the original.
void reverseWords(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 4 <= count; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}

}  // namespace

// An exclusive-or with a repeating pattern, so the same call both scrambles and restores.
void scrambleStoredBytes(uint8_t* bytes, size_t count) {
    // Eight bytes at a time from an even offset, where the pattern starts over.
    uint8_t pattern[8];
    for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = kScramblePattern[i & 1];
    uint64_t mask;
    std::memcpy(&mask, pattern, sizeof mask);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        word ^= mask;
        std::memcpy(bytes + i, &word, sizeof word);
    }
    // The remainder starts at a multiple of eight, so i & 1 continues the pattern in step.
    for (; i < count; ++i) bytes[i] ^= kScramblePattern[i & 1];
}

void scrambleLegacyPayload(uint8_t* bytes, size_t count) {
    scrambleStoredBytes(bytes, count);
    reverseWords(bytes, count);
}

void unscrambleLegacyPayload(uint8_t* bytes, size_t count) {
    // The steps must run in the opposite order to scrambleLegacyPayload. Reversal moves a byte
    // from an even to an odd offset, where the other pattern byte would apply.
    reverseWords(bytes, count);
    scrambleStoredBytes(bytes, count);
}

// Deflate cannot expand data by more than about 1032 to 1, so a larger claim is refused before
// memory is allocated for it. Ten packed bytes allow 10384. The 64-bit type keeps the product from
// overflowing.
int64_t maxInflatedSize(int64_t packedLength) { return packedLength * 1032 + 64; }

// ---- "RESOURCE2" ----

CResourcePack::CResourcePack(const void* packBytes, int32_t size)
    : pack(static_cast<const uint8_t*>(packBytes)), packSize(size) {
    // The pack is not copied, so its bytes must outlive the reader. A failure part-way may leave
    // some entries filled; they are dropped, and the null data pointer makes extract refuse.
    if (!readDirectory()) {
        entries.clear();
        data = nullptr;
    }
}

CResourcePack::~CResourcePack() {
    // Buffers from extract end with the reader. Those from take are no longer in this list and
    // survive it.
    for (uint8_t* b : handedOut) std::free(b);
}

bool CResourcePack::readDirectory() {
    const int64_t total = packSize;
    if (!pack || total < static_cast<int64_t>(kResourcePackHeaderSize) || std::memcmp(pack, kResourcePackMagic, 8) != 0)
        return false;
    // The header holds the offset of the directory block. That block has its own header, then the
    // compressed records, and the data area starts where the block ends. Sums are made in 64 bits
    // so that large 32-bit fields cannot wrap past the checks.
    const int64_t dirOffset = le32(pack + 12);
    if (dirOffset < 0 || dirOffset + static_cast<int64_t>(kResourcePackBlockHeaderSize) > total) return false;
    const uint8_t* block = pack + dirOffset;
    const int64_t blockLength = le32(block + 4);
    const int64_t rawLength = le32(block + 8);
    const int64_t packedLength = le32(block + 12);
    const int64_t count = le32(block + 16);
    if (count < 0 || rawLength != count * static_cast<int64_t>(kResourcePackEntrySize)) return false;
    if (packedLength <= 0 || blockLength < static_cast<int64_t>(kResourcePackBlockHeaderSize) + packedLength)
        return false;
    if (dirOffset + blockLength > total) return false;
    if (rawLength > maxInflatedSize(packedLength)) return false;

    // The 100 spare bytes let a directory slightly longer than stated inflate, so that the exact
    // length test can reject it. They also keep the array non-empty for a count of 0.
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[static_cast<size_t>(rawLength) + 100]);
    if (!raw) return false;
    uLongf inflated = static_cast<uLongf>(rawLength + 100);
    if (uncompress(raw.get(), &inflated, block + kResourcePackBlockHeaderSize, static_cast<uLong>(packedLength)) !=
            Z_OK ||
        static_cast<int64_t>(inflated) != rawLength)
        return false;

    const uint8_t* area = block + blockLength;
    const int64_t areaLength = total - (dirOffset + blockLength);
    entries.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = raw.get() + i * static_cast<int64_t>(kResourcePackEntrySize);
        ResourcePackEntry& e = entries[static_cast<size_t>(i)];
        std::memcpy(e.name, record, sizeof e.name);
        // Names are later compared with strcmp, which needs a terminator inside the field.
        if (!std::memchr(e.name, 0, sizeof e.name)) return false;
        e.size = le32(record + 256);
        e.packedSize = le32(record + 260);
        e.offset = le32(record + 264);
        // A packedSize of 0 or less marks an entry stored without compression, which takes up size
        // bytes. Offsets count from the data area and not from the start of the pack.
        const int64_t stored = e.packedSize > 0 ? e.packedSize : e.size;
        if (e.size < 0 || e.offset < 0 || static_cast<int64_t>(e.offset) + stored > areaLength) return false;
        if (e.packedSize > 0 && e.size > maxInflatedSize(e.packedSize)) return false;
    }
    // Set last, once each record has passed its checks.
    data = area;
    return true;
}

// Returns a new buffer on each call, even for the same name, and keeps it in handedOut until
// release or destruction. With duplicate names the first entry wins.
void* CResourcePack::extract(const char* name, uint32_t* size) {
    if (!data || !name) return nullptr;
    const ResourcePackEntry* found = nullptr;
    for (const ResourcePackEntry& e : entries)
        if (std::strcmp(e.name, name) == 0) {
            found = &e;
            break;
        }
    if (size) *size = 0;
    if (!found) return nullptr;
    // The spare bytes make an empty entry return a real buffer, so null still means failure.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(found->size) + 20));
    if (!buffer) return nullptr;
    uint32_t length = 0;
    if (found->packedSize <= 0) {
        std::memcpy(buffer, data + found->offset, static_cast<size_t>(found->size));
        // Uncompressed entries are stored scrambled, compressed ones are not. The work is done on
        // the copy because the pack is read-only.
        scrambleStoredBytes(buffer, static_cast<size_t>(found->size));
        length = static_cast<uint32_t>(found->size);
    } else {
        uLongf capacity = static_cast<uLongf>(found->size) + 20;
        if (uncompress(buffer, &capacity, data + found->offset, static_cast<uLong>(found->packedSize)) != Z_OK) {
            std::free(buffer);
            return nullptr;
        }
        // Reports the bytes actually inflated, which can differ from the directory's size.
        length = static_cast<uint32_t>(capacity);
    }
    handedOut.push_back(buffer);
    if (size) *size = length;
    return buffer;
}

// Like extract, but the caller becomes the owner and must free the buffer with std::free.
void* CResourcePack::take(const char* name, uint32_t* size) {
    void* bytes = extract(name, size);
    if (bytes) handedOut.pop_back();  // extract hands each buffer out last
    return bytes;
}

void CResourcePack::release(void* bytes) {
    // The pointer is looked up before it is freed, so null, foreign or already released pointers
    // are ignored.
    auto it = std::find(handedOut.begin(), handedOut.end(), static_cast<uint8_t*>(bytes));
    if (it == handedOut.end()) return;
    std::free(*it);
    handedOut.erase(it);
}

const ResourcePackEntry* CResourcePack::getEntry(int32_t index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return &entries[static_cast<size_t>(index)];
}

// ---- legacy packs ----

uint8_t* getRandomTable(bool refill) {
    // One table shared by the process: a refill changes the bytes behind pointers returned
    // earlier. The remainder by 255 gives values from 0 to 254.
    static uint8_t table[128];
    if (refill)
        for (uint8_t& b : table) b = static_cast<uint8_t>(std::rand() % 255);
    return table;
}

CLegacyResourcePack::CLegacyResourcePack() { reset(); }

void CLegacyResourcePack::unload() {
    // Entries point into payload, so they are dropped along with it.
    entries.clear();
    std::free(payload);
    payload = nullptr;
    count = 0;
    getRandomTable(true);
}

void CLegacyResourcePack::reset() {
    unload();
    std::memset(tag, 0, sizeof tag);
    // load compares a pack with this tag, terminator included. It is lower case, unlike the newer
    // format's magic.
    std::memcpy(tag, kLegacyTag, sizeof kLegacyTag);
}

// Returns 2 for a bad header and 0 otherwise, even when nothing could be unpacked, so callers must
// also check the count. The caller's bytes are unscrambled in place: they must be writable and
// cannot be loaded a second time.
int32_t CLegacyResourcePack::load(void* packBytes, int32_t size) {
    unload();
    uint8_t* p = static_cast<uint8_t*>(packBytes);
    if (!p || size < static_cast<int32_t>(kLegacyHeaderSize) || std::memcmp(p, tag, std::strlen(tag) + 1) != 0)
        return 2;
    const int64_t payloadOffset = le32(p + 12);
    const int32_t value = le32(p + 16);
    const int32_t compressed = le32(p + 20);
    const int64_t payloadLength = le32(p + 24);
    // An uncompressed payload unpacks to no more than itself.
    const int64_t unpackedLength = compressed ? le32(p + 28) : std::min<int64_t>(le32(p + 28), le32(p + 24));
    if (payloadOffset < 0 || payloadLength < 0 || payloadOffset + payloadLength > size || value > kLegacyValueLimit)
        return 2;
    if (unpackedLength <= 0 || (compressed && unpackedLength > maxInflatedSize(payloadLength))) return 0;
    payload = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(unpackedLength), 1));
    if (!payload) return 0;
    uint8_t* source = p + payloadOffset;
    unscrambleLegacyPayload(source, static_cast<size_t>(payloadLength));
    int64_t length = unpackedLength;
    if (compressed) {
        uLongf inflated = static_cast<uLongf>(unpackedLength);
        if (uncompress(payload, &inflated, source, static_cast<uLong>(payloadLength)) != Z_OK) {
            std::free(payload);
            payload = nullptr;
            return 0;
        }
        // Parsing must stop at the inflated length, which may be shorter than the stated one.
        length = static_cast<int64_t>(inflated);
    } else {
        length = std::min(payloadLength, unpackedLength);
        std::memcpy(payload, source, static_cast<size_t>(length));
    }
    parseChunks(payload, static_cast<int32_t>(length));
    return 0;
}

int32_t CLegacyResourcePack::loadFromSource(ILegacyPackSource* source, uint64_t key) {
    if (!source) return 2;
    int32_t length = 0;
    const void* pack = source->getPack(key, &length);
    if (!pack || length <= 0) return 2;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (!copy) return 2;
    // load changes its input, so the source's own bytes are left alone.
    std::memcpy(copy.get(), pack, static_cast<size_t>(length));
    return load(copy.get(), length);
}

void CLegacyResourcePack::parseChunks(const uint8_t* bytes, int32_t length) {
    entries.clear();
    count = 0;
    int64_t at = 0;
    // Walks chunk by chunk and stops at the first one that is malformed, keeping those before it.
    // A header of 280 bytes with 100 bytes of data puts the next chunk 380 bytes on. The minimum
    // header length also makes sure that the loop advances.
    while (bytes && length - at >= static_cast<int64_t>(kChunkHeaderSize)) {
        const uint8_t* chunk = bytes + at;
        const int64_t remaining = length - at;
        if (std::memcmp(chunk, kChunkTag, sizeof kChunkTag) != 0) break;
        const int64_t headerLength = le32(chunk + 264);
        const int32_t value = le32(chunk + 268);
        const int64_t dataLength = le32(chunk + 272);
        // The data lies at offset 280, so a shorter header cannot hold it.
        if (headerLength < static_cast<int64_t>(kChunkHeaderSize) || dataLength < 0 ||
            headerLength + dataLength > remaining || value > kLegacyValueLimit)
            break;
        LegacyResourceEntry e{};
        const char* name = reinterpret_cast<const char*>(chunk + kChunkNameOffset);
        // Keeps at most 255 characters, leaving room for the terminator when the name fills its
        // field.
        size_t n = 0;
        while (n < kChunkNameField && n < 255 && name[n]) ++n;
        std::memcpy(e.name, name, n);
        e.name[n] = 0;
        // Points into the payload without a copy, so it is valid until the next load, reset or
        // unload.
        e.bytes = chunk + kChunkHeaderSize;
        e.size = static_cast<int32_t>(dataLength);
        entries.push_back(e);
        at += headerLength + dataLength;
    }
    count = static_cast<int32_t>(entries.size());
}

// A size of 0 can mean a missing or an empty resource; bytes is null just for the missing one.
int32_t CLegacyResourcePack::find(const char* name, const uint8_t** bytes) const {
    if (bytes) *bytes = nullptr;
    if (!name) return 0;
    for (const LegacyResourceEntry& e : entries)
        if (std::strncmp(e.name, name, 255) == 0) {
            if (bytes) *bytes = e.bytes;
            return e.size;
        }
    return 0;
}

const LegacyResourceEntry* CLegacyResourcePack::getEntry(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return &entries[static_cast<size_t>(index)];
}

// ---- process-wide readers ----

namespace {

struct Readers {
    CResourcePack* current = nullptr;
    // Readers replaced by a later open; their buffers stay valid until close.
    std::vector<CResourcePack*> retired;
    CLegacyResourcePack* legacy = nullptr;
};

Readers& readers() {
    static Readers r;
    return r;
}

std::recursive_mutex& readersLock() {
    // Recursive, so a thread that holds the lock may take it again. The functions below do not
    // lock by themselves: threads that share the readers must hold it around the call and while
    // they use reader-owned bytes.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

void lockResourcePacks() { readersLock().lock(); }

void unlockResourcePacks() { readersLock().unlock(); }

bool openResourcePack(const void* pack, int32_t size) {
    Readers& r = readers();
    const uint8_t* bytes = static_cast<const uint8_t*>(pack);
    if (bytes && size >= 8 && std::memcmp(bytes, kResourcePackMagic, 8) == 0) {
        CResourcePack* reader = new (std::nothrow) CResourcePack(pack, size);
        if (!reader) return false;
        // The replaced reader is kept because callers may still hold buffers it owns.
        if (r.current) r.retired.push_back(r.current);
        // The new reader takes over even when its directory is invalid. Lookups then fail and do
        // not fall back to the earlier pack.
        r.current = reader;
        return reader->isValid();
    }
    if (!r.legacy) r.legacy = new (std::nothrow) CLegacyResourcePack;
    if (!r.legacy) return false;
    // Drops the previous legacy pack before the new one is checked, so pointers into it end here
    // even if loading fails.
    r.legacy->reset();
    if (!bytes || size <= 0) return false;
    // load needs writable bytes. The payload is unpacked into its own memory, so this copy can go
    // afterwards.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!copy) return false;
    std::memcpy(copy.get(), bytes, static_cast<size_t>(size));
    return r.legacy->load(copy.get(), size) == 0 && r.legacy->getCount() > 0;
}

void* getResource(const char* name, uint32_t* size) {
    Readers& r = readers();
    if (!name) return nullptr;
    if (r.current) {
        if (!r.current->isValid()) {
            if (size) *size = 0;
            return nullptr;
        }
        return r.current->extract(name, size);
    }
    if (r.legacy) {
        const uint8_t* bytes = nullptr;
        int32_t n = r.legacy->find(name, &bytes);
        if (size) *size = static_cast<uint32_t>(n);
        // These bytes belong to the legacy reader, and the caller must not free them.
        return const_cast<uint8_t*>(bytes);
    }
    return nullptr;
}

void* takeResource(const char* name, uint32_t* size) {
    Readers& r = readers();
    if (r.current) return name && r.current->isValid() ? r.current->take(name, size) : getResource(name, size);
    // The legacy reader's bytes lie in its payload: a copy.
    uint32_t count = 0;
    const void* bytes = getResource(name, &count);
    // At least one byte is requested so that an empty resource still gives a pointer to free.
    void* copy = bytes ? std::malloc(count ? count : 1) : nullptr;
    if (!copy) return nullptr;
    std::memcpy(copy, bytes, count);
    if (size) *size = count;
    return copy;
}

void releaseResource(void* bytes) {
    Readers& r = readers();
    // Searches the current reader alone. Buffers of retired readers stay until closeResourcePacks,
    // and legacy pointers need no release.
    if (r.current && bytes) r.current->release(bytes);
}

void closeResourcePacks() {
    Readers& r = readers();
    delete r.current;
    r.current = nullptr;
    for (CResourcePack* old : r.retired) delete old;
    r.retired.clear();
    if (r.legacy) r.legacy->unload();
    delete r.legacy;
    r.legacy = nullptr;
}

int32_t getResourceCount() {
    Readers& r = readers();
    if (r.current) return r.current->getCount();
    if (r.legacy) return r.legacy->getCount();
    // Tells having no reader, -1, from an open pack without entries, 0.
    return -1;
}

// The result is a ResourcePackEntry or a LegacyResourceEntry depending on which reader is active,
// so the caller must know the format before casting.
const void* getResourceEntry(int32_t index) {
    Readers& r = readers();
    if (r.current) return r.current->getEntry(index);
    if (r.legacy) return r.legacy->getEntry(index);
    return nullptr;
}
