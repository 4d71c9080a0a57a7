// Hand-overs between threads that never wait for each other.
#pragma once
#include <atomic>
#include <cstdint>

namespace Core {

// Storage that a host or GUI thread builds aside and the audio thread takes up
// by pointer at the top of a block. What the audio thread lets go is freed by
// the next offer or by the destructor, never on the audio thread.

template <typename T>
class AdoptedStorage {
public:
    AdoptedStorage() = default;
    AdoptedStorage(const AdoptedStorage&) = delete;
    AdoptedStorage& operator=(const AdoptedStorage&) = delete;
    // No block runs any more.
    ~AdoptedStorage() {
        delete m_current;
        delete m_offered.load(std::memory_order_acquire);
        for (auto& r : m_retired) delete r.load(std::memory_order_acquire);
    }

    // Any thread but the audio thread, one at a time: frees what the audio
    // thread let go, then offers `fresh` in place of an offer not yet taken.
    void offer(T* fresh) {
        collect();
        delete m_offered.exchange(fresh, std::memory_order_acq_rel);
    }

    // Any thread but the audio thread, one at a time: takes back the offer
    // the audio thread has not taken, or null; the caller then owns it.
    T* withdraw() { return m_offered.exchange(nullptr, std::memory_order_acq_rel); }

    // Any thread but the audio thread, one at a time: frees what the audio
    // thread let go.
    void collect() {
        for (auto& r : m_retired) delete r.exchange(nullptr, std::memory_order_acq_rel);
    }

    // Audio thread: takes an offer when there is one and answers the storage
    // in use; the storage it replaces goes to a free slot for the next offer
    // to free. With both slots taken the offer waits for a later block.
    T* adopt() {
        if (!m_offered.load(std::memory_order_relaxed)) return m_current;
        std::atomic<T*>* slot = nullptr;
        for (auto& r : m_retired)
            if (!r.load(std::memory_order_acquire)) slot = &r;
        if (!slot) return m_current;
        T* fresh = m_offered.exchange(nullptr, std::memory_order_acq_rel);
        if (!fresh) return m_current;
        // Only this thread fills the slots, so the one found empty still is.
        if (m_current) slot->store(m_current, std::memory_order_release);
        m_current = fresh;
        return m_current;
    }

    // The storage the audio thread uses; read on that thread only.
    T* current() const { return m_current; }

private:
    T* m_current = nullptr;
    std::atomic<T*> m_offered{nullptr};
    std::atomic<T*> m_retired[2] = {};
};

// The newest value one side writes again and again, for the other side to take
// up when it looks: three copies, so that neither side waits and the reader
// always gets a whole value. Writers of one buffer take turns (one thread, or a
// lock they share); one thread reads.
template <typename T>
class TripleBuffer {
public:
    TripleBuffer() = default;
    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer: the copy to fill, then publish it.
    T& back() { return m_slots[m_back]; }
    void publish() { m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & ~kFresh; }

    // Reader: makes the newest published copy the front one; false when none
    // came since the last take.
    bool take() {
        if (!(m_middle.load(std::memory_order_relaxed) & kFresh)) return false;
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & ~kFresh;
        return true;
    }
    const T& front() const { return m_slots[m_front]; }

private:
    static constexpr int32_t kFresh = 4;
    T m_slots[3]{};
    int32_t m_back = 1;
    std::atomic<int32_t> m_middle{2};
    int32_t m_front = 0;
};

}  // namespace Core
