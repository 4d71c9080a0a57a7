/*
 * Covers a buffer of per-channel float arrays: resizing, clearing, copying in and out, and its
 * lock. The tests fill channels with a known value and look at which samples an operation changed.
 * Requests that exceed the buffer in frames or channels are cut to what exists, and a resize
 * discards the old contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/CNChannelBuffer.h"

namespace {
using Halyard::CNChannelBuffer;

void fill(CNChannelBuffer& b, float v) {
    for (uint64_t c = 0; c < b.channelCount; ++c)
        for (int i = 0; i < b.frames; ++i) b.channels[c][i] = v;
}

TEST(ChannelBuffer, ResizeMakesFreshZeroedAlignedChannels) {
    CNChannelBuffer b;
    EXPECT_EQ(b.channels, nullptr);
    EXPECT_EQ(b.channelCount, 0u);
    EXPECT_EQ(b.frames, 0);
    b.resize(100, 3);
    ASSERT_NE(b.channels, nullptr);
    EXPECT_EQ(b.channelCount, 3u);
    EXPECT_EQ(b.frames, 100);
    fill(b, 1.0f);
    b.resize(50, 2);  // nothing of the old contents survives
    for (uint64_t c = 0; c < 2; ++c) {
        // Every channel pointer, not just the first, has to fall on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.channels[c]) % 64, 0u);
        for (int i = 0; i < 50; ++i) ASSERT_EQ(b.channels[c][i], 0.0f);
    }
    b.resize(64, 0);  // no table, only the length
    EXPECT_EQ(b.channels, nullptr);
    EXPECT_EQ(b.channelCount, 0u);
    EXPECT_EQ(b.frames, 64);
    // Both calls must cope with a buffer that has no channel table.
    b.clear();
    b.release();
    EXPECT_EQ(b.frames, 0);
}

TEST(ChannelBuffer, ClearAndClearRange) {
    CNChannelBuffer b;
    b.resize(40, 2);
    fill(b, 1.0f);
    // Start 30 and count 100 are cut at frame 40, so frames 30 to 39 are cleared.
    b.clearRange(30, 100);  // only the last 10
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(b.channels[0][i], i < 30 ? 1.0f : 0.0f) << i;
        ASSERT_EQ(b.channels[1][i], i < 30 ? 1.0f : 0.0f) << i;
    }
    fill(b, 1.0f);
    // The second argument is a count, not an end: frames 5, 6 and 7 are cleared.
    b.clearRange(5, 3);
    EXPECT_EQ(b.channels[1][4], 1.0f);
    EXPECT_EQ(b.channels[1][5], 0.0f);
    EXPECT_EQ(b.channels[1][7], 0.0f);
    EXPECT_EQ(b.channels[1][8], 1.0f);
    b.clearFirst(1000);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(b.channels[0][i], 0.0f);
    fill(b, 2.0f);
    b.clear();
    for (int i = 0; i < 40; ++i) ASSERT_EQ(b.channels[1][i], 0.0f);
}

TEST(ChannelBuffer, WriteAndReadUseTheSmallerChannelCount) {
    CNChannelBuffer b;
    b.resize(4, 2);
    std::vector<float> s0{1, 2, 3, 4}, s1{5, 6, 7, 8}, s2{9, 9, 9, 9};
    // Three outside channels meet two inside: the third source is ignored, and on reading the
    // third destination keeps its -1.
    const float* src[3] = {s0.data(), s1.data(), s2.data()};
    b.write(src, 3, 4);
    EXPECT_EQ(std::vector<float>(b.channels[0], b.channels[0] + 4), s0);
    EXPECT_EQ(std::vector<float>(b.channels[1], b.channels[1] + 4), s1);

    std::vector<float> d0(4, 0.0f), d1(4, 0.0f), d2(4, -1.0f);
    float* dst[3] = {d0.data(), d1.data(), d2.data()};
    // Three of the four frames are asked for, so the last sample of d0 and d1 stays 0.
    b.read(dst, 3, 3);
    EXPECT_EQ(d0, (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(d1, (std::vector<float>{5, 6, 7, 0}));
    EXPECT_EQ(d2, (std::vector<float>(4, -1.0f)));

    // A count past the channel length stops at the end of the channel.
    std::vector<float> longer(10, 4.0f), out(10, 0.0f);
    const float* one[1] = {longer.data()};
    float* back[1] = {out.data()};
    b.write(one, 1, 10);
    b.read(back, 1, 10);
    EXPECT_EQ(out, (std::vector<float>{4, 4, 4, 4, 0, 0, 0, 0, 0, 0}));
}

TEST(ChannelBuffer, LockIsCreatedWithTheBuffer) {
    CNChannelBuffer b;
    ASSERT_NE(b.lock.section, nullptr);
    // Two entries need two leaves before the lock is free for another thread.
    b.lock.enter();
    EXPECT_TRUE(b.lock.tryEnter());  // recursive for its holder
    b.lock.leave();
    b.lock.leave();
}

}  // namespace
