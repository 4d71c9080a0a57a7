/*
 * Checks a queue that passes timed events from posting threads to one consuming thread. Posts go
 * into a ring of fixed capacity, collect moves them into a pending list, and advance takes the
 * elapsed frames off each pending delay and hands out the events that have come due. Events must
 * therefore be collected before they can age or fire. The tests cover firing order, what happens
 * when ring and list are both full, and several producers posting at once.
 */
#include "effects/glaciate/engine/EngineEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

using Glaciate::EngineEvent;
using Glaciate::EngineEventQueue;

namespace {

EngineEvent event(int type, int delay) {
    EngineEvent e;
    e.type = type;
    e.delay = delay;
    return e;
}

TEST(EngineEventQueue, FiresInPostingOrderAndKeepsTheRest) {
    EngineEventQueue q;
    ASSERT_TRUE(q.post(event(1, 10)));
    ASSERT_TRUE(q.post(event(2, 30)));
    ASSERT_TRUE(q.post(event(3, 5)));
    q.collect();
    EXPECT_EQ(q.smallestDelay(1000), 5);
    std::vector<int> fired;
    // Delays 10 and 5 both fall within the 10 frames. They fire in the order they were posted, not
    // by delay, and the third event keeps 30 - 10 = 20 frames.
    q.advance(10, [&](const EngineEvent& e) { fired.push_back(e.type); });
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
    EXPECT_EQ(q.pendingSize(), 1);
    EXPECT_EQ(q.smallestDelay(1000), 20);
    q.clear();
    EXPECT_EQ(q.smallestDelay(1000), 1000);
}

TEST(EngineEventQueue, FullRingRefusesUntilTheAudioSideTakesIn) {
    EngineEventQueue q;
    for (int i = 0; i < EngineEventQueue::kCapacity; ++i) ASSERT_TRUE(q.post(event(3, i + 1)));
    EXPECT_FALSE(q.post(event(3, 1)));
    q.collect();
    EXPECT_EQ(q.pendingSize(), EngineEventQueue::kCapacity);
    // The emptied ring accepts a full load again while the list is still full, so twice kCapacity
    // events are now held.
    for (int i = 0; i < EngineEventQueue::kCapacity; ++i) ASSERT_TRUE(q.post(event(3, 1000)));
    EXPECT_FALSE(q.post(event(3, 1)));
    q.collect();  // the list is full: the ring keeps its events, in order
    int fired = 0;
    // The callback sees the delay after the frames were taken off, so adding kCapacity back gives
    // the posted value: 1 for the first event, 2 for the second, and so on.
    q.advance(EngineEventQueue::kCapacity,
              [&](const EngineEvent& e) { EXPECT_EQ(e.delay + EngineEventQueue::kCapacity, ++fired); });
    EXPECT_EQ(fired, EngineEventQueue::kCapacity);
    q.collect();
    EXPECT_EQ(q.pendingSize(), EngineEventQueue::kCapacity);
    // Still the full 1000: events waiting in the ring did not age during the advance above.
    EXPECT_EQ(q.smallestDelay(INT32_MAX), 1000);
}

// Producers post numbered events; the consumer sees each producer's events in
// its posting order and loses none that were accepted.
TEST(EngineEventQueue, ConcurrentPostersKeepTheirOrder) {
    EngineEventQueue q;
    constexpr int kProducers = 3, kEach = 3000;
    std::atomic<int> accepted{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // The index moves on only when a post is accepted, so a refused event is tried again
            // under the same number and the numbering has no gaps.
            for (int i = 0; i < kEach;) {
                if (q.post(event(p, i + 1))) {
                    ++i;
                    accepted.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    int last[kProducers] = {0, 0, 0};
    int seen = 0;
    while (seen < kProducers * kEach) {
        q.collect();
        // The delay doubles as a sequence number from 1 to 3000. Advancing by 1 << 30 makes
        // everything collected come due at once, and adding it back restores the number. Only this
        // thread touches last and seen, so they need no lock.
        q.advance(1 << 30, [&](const EngineEvent& e) {
            const int number = e.delay + (1 << 30);
            EXPECT_EQ(number, last[e.type] + 1);
            last[e.type] = number;
            ++seen;
        });
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(accepted.load(), kProducers * kEach);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(last[p], kEach);
}

}  // namespace
