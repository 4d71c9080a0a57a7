/*
 * Hands events from several posting threads to one reader through a ring whose cells carry
 * sequence numbers. A cell numbered p is free for position p, p + 1 means filled, and pop passes
 * it on as p + kCapacity for the next lap. The reader calls collect first, since smallestDelay
 * looks only at the pending list.
 */
#include "effects/glaciate/engine/EngineEventQueue.h"

namespace Glaciate {

EngineEventQueue::EngineEventQueue() {
    for (size_t i = 0; i < kCapacity; ++i) cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool EngineEventQueue::post(const EngineEvent& event) {
    size_t pos = enqueuePos.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells[pos % kCapacity];
        const size_t seq = cell.sequence.load(std::memory_order_acquire);
        const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
        if (diff == 0) {
            // Winning the exchange reserves the cell for this thread; a failed one reloads pos and
            // the loop tries again.
            if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.event = event;
                cell.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // full
        } else {
            pos = enqueuePos.load(std::memory_order_relaxed);
        }
    }
}

bool EngineEventQueue::pop(EngineEvent& out) {
    Cell& cell = cells[dequeuePos % kCapacity];
    const size_t seq = cell.sequence.load(std::memory_order_acquire);
    if (seq != dequeuePos + 1) return false;  // empty, or a post still being written
    out = cell.event;
    cell.sequence.store(dequeuePos + kCapacity, std::memory_order_release);
    ++dequeuePos;
    return true;
}

// The count is tested before pop, so with a full pending list events stay in the ring.
void EngineEventQueue::collect() {
    while (pendingCount < kCapacity && pop(pending[pendingCount])) ++pendingCount;
}

int32_t EngineEventQueue::smallestDelay(int32_t none) const {
    int32_t best = none;
    for (int i = 0; i < pendingCount; ++i)
        if (pending[i].delay < best) best = pending[i].delay;
    return best;
}

void EngineEventQueue::clear() {
    EngineEvent dropped;
    while (pop(dropped)) {
    }
    pendingCount = 0;
}

}  // namespace Glaciate
