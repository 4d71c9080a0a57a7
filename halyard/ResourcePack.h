// Resource packs: named entries compiled into a module.
//
// "RESOURCE2" pack, integers 32-bit little-endian:
//   header (20 bytes)   "RESOURCE2\0", two zero bytes, directory offset, 8192
//   directory block     reserved, block length (20 + stored directory),
//                       raw length (count x 268), packed length, count,
//                       then the zlib stream of the entry records
//   data area           at directory offset + block length: each entry's zlib
//                       stream, or its bytes under the two-byte scramble
//
// A damaged pack (lengths that disagree, entries outside the pack, names
// without a terminator, inflated sizes no zlib stream can reach) is refused as
// a whole: the reader then holds no entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One directory record (268 bytes in the pack).
struct ResourcePackEntry {
    char name[256];      // zero-terminated
    int32_t size;        // length once extracted
    int32_t packedSize;  // zlib stream length; 0 or less for a stored entry
    int32_t offset;      // from the start of the data area
};
static_assert(sizeof(ResourcePackEntry) == 268, "a directory record is 268 bytes");

constexpr size_t kResourcePackHeaderSize = 20;
constexpr size_t kResourcePackBlockHeaderSize = 20;
constexpr size_t kResourcePackEntrySize = 268;
constexpr int32_t kResourcePackHeaderValue = 8192;
extern const char kResourcePackMagic[10];  // "RESOURCE2"

// The scramble of stored entries: byte i is combined with pattern[i % 2]. The
// same call undoes it.
void scrambleStoredBytes(uint8_t* bytes, size_t count);
// The legacy pack's payload scramble: the two-byte pattern, then the byte order
// of every whole 32-bit word reversed. unscrambleLegacyPayload undoes it.
void scrambleLegacyPayload(uint8_t* bytes, size_t count);
void unscrambleLegacyPayload(uint8_t* bytes, size_t count);

// Largest size a zlib stream of the given length can inflate to (with a margin).
int64_t maxInflatedSize(int64_t packedLength);

// Reader of one "RESOURCE2" pack, read in place: only the directory is copied.
class CResourcePack {
public:
    CResourcePack(const void* pack, int32_t size);
    ~CResourcePack();
    CResourcePack(const CResourcePack&) = delete;
    CResourcePack& operator=(const CResourcePack&) = delete;

    // True when the directory was read (the pack is usable).
    bool isValid() const { return data != nullptr; }
    // A new buffer with the entry's bytes, owned by the reader until release();
    // null with size 0 when the entry is missing or does not inflate, null with
    // size untouched when the pack could not be read. Names match exactly.
    void* extract(const char* name, uint32_t* size);
    // As extract, the buffer the caller's to free with std::free.
    void* take(const char* name, uint32_t* size);
    void release(void* bytes);
    int32_t getCount() const { return static_cast<int32_t>(entries.size()); }
    const ResourcePackEntry* getEntry(int32_t index) const;

private:
    bool readDirectory();

    std::vector<ResourcePackEntry> entries;
    const uint8_t* data = nullptr;
    const uint8_t* pack;
    int32_t packSize;
    std::vector<uint8_t*> handedOut;
};

// One entry of a legacy pack; the bytes point into the reader's payload.
struct LegacyResourceEntry {
    char name[256];
    const uint8_t* bytes;
    int32_t size;
};

// Source of a legacy pack for loadFromSource.
class ILegacyPackSource {
public:
    virtual const void* getPack(uint64_t key, int32_t* length) = 0;

protected:
    ~ILegacyPackSource() = default;
};

// Reader of the older "resource" pack format:
//   0 tag "resource" and zeros (10 bytes), 12 payload offset, 16 a value of at
//   most 4096, 20 compressed flag, 24 payload length, 28 unpacked length;
//   the unscrambled, unpacked payload is a run of chunks: "Rcnk\0", name (259
//   bytes), header length, a value of at most 4096, data length, 4 unread
//   bytes, then the data at chunk offset 280.
class CLegacyResourcePack {
public:
    CLegacyResourcePack();
    ~CLegacyResourcePack() { unload(); }
    CLegacyResourcePack(const CLegacyResourcePack&) = delete;
    CLegacyResourcePack& operator=(const CLegacyResourcePack&) = delete;

    // Loads a writable copy of a pack (unscrambled in place): 2 when the header
    // is refused, else 0 (without entries when the payload is unusable).
    int32_t load(void* pack, int32_t size);
    int32_t loadFromSource(ILegacyPackSource* source, uint64_t key);
    // Replaces the entries with the chunks of an unpacked payload (borrowed).
    void parseChunks(const uint8_t* bytes, int32_t length);
    // Size of the first entry whose name matches within 255 characters; 0 and
    // null when there is none.
    int32_t find(const char* name, const uint8_t** bytes) const;
    const LegacyResourceEntry* getEntry(int32_t index) const;
    int32_t getCount() const { return count; }
    void unload();
    void reset();

private:
    char tag[10];
    std::vector<LegacyResourceEntry> entries;
    uint8_t* payload = nullptr;
    int32_t count = 0;
};

// The process-wide table of 128 bytes; refill sets each byte to rand() % 255.
uint8_t* getRandomTable(bool refill);

// One lock for the process-wide readers below, taken again by the thread that
// holds it: whoever opens a pack holds it until the pack is closed, so that an
// effect reading its data and an editor loading images never switch packs
// under each other.
void lockResourcePacks();
void unlockResourcePacks();

class ResourcePackSession {
public:
    ResourcePackSession() { lockResourcePacks(); }
    ~ResourcePackSession() { unlockResourcePacks(); }
    ResourcePackSession(const ResourcePackSession&) = delete;
    ResourcePackSession& operator=(const ResourcePackSession&) = delete;
};

// Opens a pack in memory: "RESOURCE" and any digit go to the "RESOURCE2"
// reader, anything else to the legacy reader. True when the pack was taken
// (a usable directory, or a legacy pack with entries).
bool openResourcePack(const void* pack, int32_t size);
// The entry's bytes: from the "RESOURCE2" reader a fresh buffer to hand back
// with releaseResource, from the legacy reader a pointer into its payload. A
// null name, or no pack open, gives null and leaves size untouched.
void* getResource(const char* name, uint32_t* size);
// The entry's bytes as getResource finds them, in a buffer the caller frees with std::free.
void* takeResource(const char* name, uint32_t* size);
void releaseResource(void* bytes);
// Closes both readers and frees every buffer still handed out.
void closeResourcePacks();
// Entries of the open reader; -1 when none is open.
int32_t getResourceCount();
// The record of an entry (it begins with the zero-terminated name); null outside the count.
const void* getResourceEntry(int32_t index);
