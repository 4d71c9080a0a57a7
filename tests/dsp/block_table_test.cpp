/*
 * Checks the memory layout that BlockTable::init produces: one block holding a count and a step
 * word, option bytes between offsets 8 and 12, then 8-byte entries. The tests read raw bytes as
 * well as accessors, so a change of layout has to keep both views in step. Resetting of fields, a
 * second init and release are covered too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dsp/BlockTable.h"

namespace {
TEST(BlockTableTest, InitLaysOutHeaderAndZeroEntries) {
    BlockTable t;
    // Values that init must overwrite.
    t.mode = 2;
    t.origin = 5.0;
    t.stepLength = 3.0;
    EXPECT_EQ(t.init(256), &t);
    ASSERT_NE(t.block, nullptr);
    // 12 bytes before the entries plus 256 * 8 make 2060.
    EXPECT_EQ(BlockTable::blockBytes(256), 2060u);
    uint32_t count = 0, steps = 0;
    std::memcpy(&count, t.block + 0, 4);
    std::memcpy(&steps, t.block + 4, 4);
    EXPECT_EQ(count, 256u);
    EXPECT_EQ(steps, 16u);
    EXPECT_EQ(t.count(), 256u);
    EXPECT_EQ(t.stepsPerCycle(), 16u);
    for (size_t i = 8; i < 2060; ++i) ASSERT_EQ(t.block[i], 0) << i;
    EXPECT_EQ(t.stepLength, 1000.0);
    EXPECT_EQ(t.mode, 0);
    EXPECT_EQ(t.origin, 0.0);
    t.free();
    EXPECT_EQ(t.block, nullptr);
    t.free();  // nothing left to release
}

// The owner's option bytes sit between the header and the first entry.
TEST(BlockTableTest, OptionBytesDoNotOverlapEntries) {
    BlockTable t;
    t.init(4);
    t.block[BlockTable::kLoopOffset] = 1;
    t.block[BlockTable::kPingPongOffset] = 1;
    BlockTable::Entry* e = t.entry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e) - t.block, 12);
    EXPECT_EQ(e->word, 0);
    EXPECT_EQ(e->level, 0.0f);
    t.entry(3)->level = 0.75f;
    // The last of four entries ends at 12 + 4 * 8 = 44.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t.entry(3)) + 8 - t.block, 44);
    EXPECT_EQ(t.entry(4), nullptr);
    EXPECT_EQ(t.count(), 4u);
    EXPECT_EQ(t.stepsPerCycle(), 16u);
    // A second init replaces the block.
    t.init(2);
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(t.block[BlockTable::kLoopOffset], 0);
    t.free();
    EXPECT_EQ(t.entry(0), nullptr);
    EXPECT_EQ(t.count(), 0u);
}
}  // namespace
