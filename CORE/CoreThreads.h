// Locks, worker threads and the start-up hand-over event.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include <windows.h>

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

    // Never blocks and allocates nothing; answers the slot to leave.
    int enter();
    void leave(int slot);
    // Returns once every pass taken before the call has been left.
    void waitForReaders();

private:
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

} // namespace Threads
} // namespace Core
