// Locks, worker threads, the start-up hand-over event and the relaxed value
// shared between threads without a lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <windows.h>

// A value one thread sets and another reads, with no ordering beyond itself.
template <typename T>
class Relaxed {
public:
    Relaxed(T v = T()) : value(v) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    // Answers the value stored, as std::atomic does.
    T operator=(T v) {
        value.store(v, std::memory_order_relaxed);
        return v;
    }
    // Returns the value and leaves `replacement` in its place.
    T exchange(T replacement) { return value.exchange(replacement, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// The threads inside a section at a time, so a callback can tell whether its
// own thread is in one (a change it caused itself). Never waits or allocates;
// a thread past the first kSlots at once is not marked.
template <int kSlots>
class CThreadMarksOf {
public:
    class Scope {
    public:
        explicit Scope(CThreadMarksOf& marks) : m_marks(marks), m_marked(marks.mark()) {}
        ~Scope() {
            if (m_marked) m_marks.unmark();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CThreadMarksOf& m_marks;
        bool m_marked;
    };

    bool mark() {
        const std::thread::id self = std::this_thread::get_id();
        for (std::atomic<std::thread::id>& slot : m_slots) {
            std::thread::id none;
            if (slot.compare_exchange_strong(none, self, std::memory_order_relaxed)) return true;
        }
        return false;
    }
    // Leaves one mark of the calling thread.
    void unmark() {
        const std::thread::id self = std::this_thread::get_id();
        for (std::atomic<std::thread::id>& slot : m_slots) {
            std::thread::id mine = self;
            if (slot.compare_exchange_strong(mine, std::thread::id(), std::memory_order_relaxed)) return;
        }
    }
    bool isMarked() const {
        const std::thread::id self = std::this_thread::get_id();
        for (const std::atomic<std::thread::id>& slot : m_slots)
            if (slot.load(std::memory_order_relaxed) == self) return true;
        return false;
    }

private:
    std::atomic<std::thread::id> m_slots[kSlots] = {};
};
using CThreadMarks = CThreadMarksOf<8>;

// The lock handle of the system: a recursive critical section on the heap.
// Owners embed it by value, create it once and destroy it once.
class CCriticalSection {
public:
    void create();
    // Takes the lock without waiting; true when it was taken.
    bool tryEnter();
    // Spins up to 1024 times, then blocks.
    void enter();
    void leave();
    void destroy();

    CRITICAL_SECTION* section = nullptr;
};

// Enters a lock for the lifetime of the guard; a null lock does nothing.
class CScopedLock {
public:
    explicit CScopedLock(CCriticalSection* lock);
    ~CScopedLock() { unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    // Leaves the lock once; a later unlock or the destructor does nothing.
    void unlock();

private:
    CCriticalSection* m_lock;
    bool m_owns;
};

// Takes a lock without waiting for the lifetime of the guard, when it is free;
// owns() tells whether it was taken.
class CScopedTryLock {
public:
    explicit CScopedTryLock(CCriticalSection& lock) : m_lock(lock), m_owns(lock.tryEnter()) {}
    ~CScopedTryLock() {
        if (m_owns) m_lock.leave();
    }
    CScopedTryLock(const CScopedTryLock&) = delete;
    CScopedTryLock& operator=(const CScopedTryLock&) = delete;
    bool owns() const { return m_owns; }

private:
    CCriticalSection& m_lock;
    bool m_owns;
};

// Lets readers on any thread pass without waiting while a writer that has
// replaced what they read waits until no reader can still hold the old one.
// Readers take a pass around each read; a writer publishes the new value,
// then calls waitForReaders before it frees or reuses the old one. Passes the
// writer's own thread holds on this gate are not waited for.
class CReaderGate {
public:
    class Pass {
    public:
        explicit Pass(CReaderGate& gate) : m_gate(gate), m_slot(gate.enter()) {}
        ~Pass() { m_gate.leave(m_slot); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        CReaderGate& m_gate;
        int m_slot;
    };

    CReaderGate() = default;
    CReaderGate(const CReaderGate&) = delete;
    CReaderGate& operator=(const CReaderGate&) = delete;

    // Never blocks and allocates nothing; answers the slot to leave. Inline:
    // notifications pass here on the audio thread.
    int enter() {
        for (;;) {
            const uint32_t epoch = m_epoch.load(std::memory_order_seq_cst);
            const int slot = int(epoch & 1u);
            m_readers[slot].fetch_add(1, std::memory_order_seq_cst);
            // A writer that moved on meanwhile may already have counted this slot out.
            if (m_epoch.load(std::memory_order_seq_cst) == epoch) {
                if (t_heldCount < kHeldPasses) t_held[t_heldCount] = HeldPass{this, slot};
                ++t_heldCount;
                return slot;
            }
            m_readers[slot].fetch_sub(1, std::memory_order_seq_cst);
        }
    }
    void leave(int slot) {
        if (t_heldCount > 0) --t_heldCount;
        m_readers[slot].fetch_sub(1, std::memory_order_seq_cst);
    }
    // Returns once every pass taken before the call has been left.
    void waitForReaders();

private:
    // The passes this thread holds, innermost last, so that a writer does not
    // wait for itself. Deeper nesting than this is not tracked.
    struct HeldPass {
        const CReaderGate* gate;
        int slot;
    };
    static constexpr int kHeldPasses = 16;
    static inline thread_local HeldPass t_held[kHeldPasses];
    static inline thread_local int t_heldCount = 0;

    std::atomic<uint32_t> m_epoch{0};
    std::atomic<int32_t> m_readers[2] = {};
    std::mutex m_writer;
};

// A worker thread, allocated with new, that runs a function object. With bit 0
// of the flags it deletes itself when the body has returned, and its starter
// must not touch it after construction.
class CThread {
public:
    static constexpr int32_t kDeleteWhenDone = 1;

    // Starts the thread at once, at below-normal priority. The handle is
    // stored before the body runs.
    CThread(std::function<void()> body, int32_t flags);
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Waits until the thread has ended; from the thread itself returns at once.
    void join();
    bool isOtherThread() const;
    // Releases the handle and both bodies; with bit 0 set also frees the object.
    void destroy(unsigned flags);

    HANDLE getHandle() const { return m_thread; }

private:
    static DWORD WINAPI entry(LPVOID object);
    void release();

    HANDLE m_thread = nullptr;
    std::function<void()> m_body;
    std::function<void(void*)> m_argumentBody;
    void* m_argument = nullptr;
    int32_t m_flags = 0;
    std::mutex m_startGate;
};

// CreateThread running at once; a non-zero priority is set on the new
// thread. Returns null when no thread could be created.
HANDLE startThread(LPTHREAD_START_ROUTINE routine, void* argument, int32_t priority);
void closeHandleIfSet(HANDLE handle);
DWORD waitForHandle(HANDLE handle);
// Blocks for that many milliseconds; 0 or less returns at once.
void sleepMs(int32_t milliseconds);

namespace Core {
namespace Threads {

// A named event with a signalled flag: a starter waits on it until the new
// thread has taken over its start-up data. Once set, every wait returns at once.
class ThreadEvent {
public:
    ThreadEvent();
    virtual ~ThreadEvent();
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;

    void set();
    void wait();

    void setAutoReset(bool autoReset) { m_autoReset.store(autoReset, std::memory_order_relaxed); }
    bool isSignalled() const { return m_signalled.load(std::memory_order_relaxed); }

private:
    struct Block {
        HANDLE created;
        HANDLE opened;
        WCHAR name[260];
    };

    Block* m_block;
    std::atomic<bool> m_signalled{false};
    std::atomic<bool> m_autoReset{false};
};

}  // namespace Threads
}  // namespace Core
