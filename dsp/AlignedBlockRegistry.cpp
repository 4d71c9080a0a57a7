/*
 * Hands out 16-byte-aligned blocks and tracks them until they are freed. allocate records each
 * block in entries; release and the reference methods find it again by a linear search on the data
 * pointer and ignore one they do not know. A freed entry is blanked but keeps its place, so
 * indices hold and the table grows until clear, which frees blocks whatever their reference
 * counts.
 */
#include "dsp/AlignedBlockRegistry.h"

#include <climits>
#include <cstdlib>
#include <cstring>

AlignedBlockRegistry gAlignedBlockRegistry;
AlignedBlockRegistry gAlignedBlockRegistrySecondary;

void* alignedMalloc(size_t bytes, size_t alignment) {
    if (alignment < 2) return std::malloc(bytes);
    if (alignment & (alignment - 1)) return nullptr;
    // Guards the sum below, which could otherwise wrap to a small size and yield a block that is
    // too short.
    if (bytes > SIZE_MAX - alignment - 8) return nullptr;
    char* raw = static_cast<char*>(std::malloc(alignment + bytes + 8));
    if (!raw) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + 8;
    // Rounds up to a multiple of alignment: raw 0x1000 gives start 0x1008 and aligned 0x1010.
    // Starting 8 bytes past raw leaves room for the saved pointer below p.
    const uintptr_t aligned = (start + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    char* p = raw + (aligned - reinterpret_cast<uintptr_t>(raw));
    std::memcpy(p - 8, &raw, sizeof raw);
    return p;
}

void alignedFree(void* p) {
    if (!p) return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof raw);
    std::free(raw);
}

void* AlignedBlockRegistry::allocate(int size) {
    if (size < 0 || size > INT_MAX - 64) return nullptr;
    // Advances before the allocation, so a failed one still uses up an id.
    ++lastId;
    char* block = static_cast<char*>(alignedMalloc(static_cast<size_t>(size) + 64, 16));
    if (!block) return nullptr;
    BlockEntry e;
    e.id = lastId;
    e.data = block + 32;
    e.size = size;
    e.block = block;
    e.blockBytes = size + 64;
    entries.push_back(e);
    return e.data;
}

void AlignedBlockRegistry::freeEntry(BlockEntry& e) {
    alignedFree(e.block);
    e = BlockEntry{};
}

void AlignedBlockRegistry::release(void* data) {
    BlockEntry* e = findEntry(data);
    if (!e) return;
    if (e->refCount > 0)
        e->freePending = true;
    else
        freeEntry(*e);
}

void AlignedBlockRegistry::addRef(void* data) {
    if (BlockEntry* e = findEntry(data)) ++e->refCount;
}

void AlignedBlockRegistry::releaseRef(void* data) {
    BlockEntry* e = findEntry(data);
    if (!e) return;
    if (--e->refCount < 1 && e->freePending) freeEntry(*e);
}

bool AlignedBlockRegistry::isReferenced(void* data) {
    const BlockEntry* e = findEntry(data);
    return e && e->refCount > 0;
}

BlockEntry* AlignedBlockRegistry::findEntry(void* data) {
    const int i = indexOfData(data);
    return i < 0 ? nullptr : &entries[static_cast<size_t>(i)];
}

int AlignedBlockRegistry::indexOfData(void* data) {
    // Blanked entries hold a null data pointer, so a null argument must not reach the search.
    if (!data) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].data == data) return static_cast<int>(i);
    return -1;
}

int AlignedBlockRegistry::indexOfBlock(void* block) {
    if (!block) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].block == block) return static_cast<int>(i);
    return -1;
}

void AlignedBlockRegistry::clear() {
    for (BlockEntry& e : entries)
        if (e.block) freeEntry(e);
    std::vector<BlockEntry>().swap(entries);
}
