/*
 * Checks aligned allocation and a registry that hands out guarded blocks, finds them by pointer
 * and puts off freeing while they are referenced. The tests use a registry of their own, apart
 * from the last, which reads the two global ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/AlignedBlockRegistry.h"

namespace {

// An alignment that is not a power of two, such as 12 or 3, gives null. An alignment of 1 gives a
// block that goes back through std::free and not alignedFree, so the caller must remember which
// alignment was asked for.
TEST(AlignedMalloc, AlignsAndRefusesOddAlignments) {
    for (size_t alignment : {2u, 16u, 64u, 4096u}) {
        void* p = alignedMalloc(100, alignment);
        ASSERT_NE(p, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        std::memset(p, 0xAB, 100);  // the whole area is usable
        alignedFree(p);
    }
    EXPECT_EQ(alignedMalloc(64, 12), nullptr);
    EXPECT_EQ(alignedMalloc(64, 3), nullptr);
    void* plain = alignedMalloc(64, 1);  // a C-runtime block
    ASSERT_NE(plain, nullptr);
    std::free(plain);
    alignedFree(nullptr);
}

TEST(AlignedBlockRegistry, AllocatesWithGuardsAndIds) {
    AlignedBlockRegistry r;
    void* a = r.allocate(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    const BlockEntry* e = r.findEntry(a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, 1);
    // 100 requested bytes plus 32 in front and 32 behind make 164.
    EXPECT_EQ(e->blockBytes, 164);
    EXPECT_EQ(e->size, 100);
    EXPECT_EQ(static_cast<char*>(e->data) - static_cast<char*>(e->block), 32);
    std::memset(static_cast<char*>(a) - 32, 0, 164);  // guards belong to the block
    void* b = r.allocate(8);
    EXPECT_EQ(r.findEntry(b)->id, 2);
    EXPECT_EQ(r.indexOfData(b), 1);
    // Searching by block needs the start of the block, 32 bytes before the data pointer; the data
    // pointer itself is not found.
    EXPECT_EQ(r.indexOfBlock(static_cast<char*>(b) - 32), 1);
    EXPECT_EQ(r.indexOfBlock(b), -1);
}

// Releasing a referenced block only marks it, and dropping the last reference then frees it.
// Emptied slots are kept so that the indices of other blocks do not shift: b stays at 1 after a is
// gone.
TEST(AlignedBlockRegistry, ReleaseWaitsForReferences) {
    AlignedBlockRegistry r;
    void* a = r.allocate(40);
    void* b = r.allocate(40);
    r.addRef(a);
    EXPECT_TRUE(r.isReferenced(a));
    r.release(a);  // held: only marked
    ASSERT_NE(r.findEntry(a), nullptr);
    EXPECT_TRUE(r.findEntry(a)->freePending);
    r.releaseRef(a);  // last reference: freed now
    EXPECT_EQ(r.indexOfData(a), -1);
    EXPECT_FALSE(r.isReferenced(a));
    EXPECT_EQ(r.getEntries().size(), 2u);  // the slot stays, emptied
    EXPECT_EQ(r.getEntries()[0].block, nullptr);
    EXPECT_EQ(r.indexOfData(b), 1);

    r.release(b);  // no reference: at once
    EXPECT_EQ(r.indexOfData(b), -1);
    EXPECT_EQ(r.allocate(4) != nullptr, true);
    EXPECT_EQ(r.getEntries().back().id, 3);  // ids are not reused

    int outside = 0;
    // Null and a pointer the registry never gave out are both ignored by the changing calls and
    // not found by the lookups.
    for (void* p : {static_cast<void*>(nullptr), static_cast<void*>(&outside)}) {
        r.release(p);
        r.addRef(p);
        r.releaseRef(p);
        EXPECT_FALSE(r.isReferenced(p));
        EXPECT_EQ(r.findEntry(p), nullptr);
        EXPECT_EQ(r.indexOfData(p), -1);
    }
}

TEST(AlignedBlockRegistry, ClearFreesEverything) {
    AlignedBlockRegistry r;
    void* a = r.allocate(10);
    r.addRef(a);
    r.allocate(20);
    // Clearing also frees a block that is still referenced, so pointers held elsewhere are dead
    // afterwards.
    r.clear();  // the leak checker proves both blocks are gone
    EXPECT_TRUE(r.getEntries().empty());
    EXPECT_EQ(r.indexOfData(a), -1);
    // A registry going out of scope clears itself, as the module's two do at unload.
    AlignedBlockRegistry scoped;
    scoped.allocate(30);
}

// This holds only while no other test in the same process leaves blocks in the global registries.
TEST(AlignedBlockRegistry, ModuleInstancesStartEmpty) {
    EXPECT_TRUE(gAlignedBlockRegistry.getEntries().empty());
    EXPECT_TRUE(gAlignedBlockRegistrySecondary.getEntries().empty());
}

}  // namespace
