// Bookkeeping allocator for 16-byte-aligned blocks with guard zones, ids and
// deferred release while references are held. Not locked: callers serialise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// alignment < 2: plain malloc (free it with free); not a power of two: null;
// otherwise aligned, the raw block's address kept just below the result.
void* alignedMalloc(size_t bytes, size_t alignment);
// Frees a block of alignedMalloc with an alignment of 2 or more; null ignored.
void alignedFree(void* p);

struct BlockEntry {
    int32_t id = 0;
    int32_t refCount = 0;
    void* data = nullptr;  // block + 32
    int32_t size = 0;
    void* block = nullptr;
    int32_t blockBytes = 0;  // size + 64
    bool freePending = false;
};

class AlignedBlockRegistry {
public:
    AlignedBlockRegistry() = default;
    ~AlignedBlockRegistry() { clear(); }
    AlignedBlockRegistry(const AlignedBlockRegistry&) = delete;
    AlignedBlockRegistry& operator=(const AlignedBlockRegistry&) = delete;

    // size bytes with 32 guard bytes on either side; null on failure.
    void* allocate(int size);
    // Frees the block now, or once its last reference goes.
    void release(void* data);
    void addRef(void* data);
    void releaseRef(void* data);
    bool isReferenced(void* data);
    BlockEntry* findEntry(void* data);
    int indexOfData(void* data);
    int indexOfBlock(void* block);
    // Frees every block and drops the entries.
    void clear();

    const std::vector<BlockEntry>& getEntries() const { return entries; }

private:
    void freeEntry(BlockEntry& e);

    std::vector<BlockEntry> entries;
    int32_t lastId = 0;
};

// The module's two registries; empty at load, cleared at unload.
extern AlignedBlockRegistry gAlignedBlockRegistry;
extern AlignedBlockRegistry gAlignedBlockRegistrySecondary;
