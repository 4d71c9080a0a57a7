// Freeze and retrigger events posted from host, editor and audio threads and
// walked by the audio thread. Posting is lock-free into a fixed ring of
// sequence-numbered cells; the audio thread moves what was posted, in posting
// order, into its own fixed list, from which fired events are removed. Nothing
// allocates after construction and nobody waits for anybody.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Glaciate {

struct EngineEvent {
    int32_t type = 0;   // 1 freeze on, 2 freeze off, 3 retrigger
    int32_t delay = 0;  // samples
    bool force = false;
};

class EngineEventQueue {
public:
    static constexpr int kCapacity = 64;

    EngineEventQueue();

    // Any thread. False when the queue is full (the event is dropped).
    bool post(const EngineEvent& event);

    // Audio thread only: takes in everything posted so far.
    void collect();
    // Audio thread only: smallest pending delay, or `none` without pending events.
    int32_t smallestDelay(int32_t none) const;
    // Audio thread only: subtracts `frames` from every pending delay and calls
    // fire(event) for each whose delay is now 0 or less, in posting order,
    // removing it.
    template <typename Fire>
    void advance(int32_t frames, Fire&& fire) {
        int kept = 0;
        for (int i = 0; i < pendingCount; ++i) {
            EngineEvent e = pending[i];
            e.delay -= frames;
            if (e.delay <= 0)
                fire(e);
            else
                pending[kept++] = e;
        }
        pendingCount = kept;
    }
    int pendingSize() const { return pendingCount; }
    // Audio thread only: drops every event.
    void clear();

private:
    struct Cell {
        std::atomic<size_t> sequence;
        EngineEvent event;
    };
    bool pop(EngineEvent& out);

    Cell cells[kCapacity];
    std::atomic<size_t> enqueuePos{0};
    size_t dequeuePos = 0;
    EngineEvent pending[kCapacity];
    int pendingCount = 0;
};

}  // namespace Glaciate
