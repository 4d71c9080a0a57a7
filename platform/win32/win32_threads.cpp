#include <windows.h>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// ---- thread IDs ----

std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

DWORD currentThreadId() {
    if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    return tThreadId;
}

const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// ---- critical sections ----

long futex(uint32_t* word, int op, uint32_t value) { return syscall(SYS_futex, word, op, value, nullptr, nullptr, 0); }

bool tryTake(uint32_t* word) {
    uint32_t expected = 0;
    return __atomic_compare_exchange_n(word, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

void becomeOwner(LPCRITICAL_SECTION section, DWORD me) {
    __atomic_store_n(&section->owner, me, __ATOMIC_RELAXED);
    section->recursion = 1;
}

// ---- kernel objects ----

// A thread is joinable until one wait joins it; a thread whose handle was
// closed unwaited runs on and is joined once it has finished (by the next
// thread call, at exit, or by the unload hook).
struct ThreadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;  // the routine has returned
    bool joining = false;
    bool joined = false;
    DWORD id = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    DWORD_PTR affinity = 0;
    pthread_t thread{};
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
};

struct EventState {
    ~EventState();
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
    std::u16string name;
};

struct HandleObject {
    std::shared_ptr<ThreadState> thread;
    std::shared_ptr<EventState> event;
};

struct Objects {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::unique_ptr<HandleObject>> handles;
    std::map<std::u16string, std::weak_ptr<EventState>> namedEvents;
    std::vector<std::shared_ptr<ThreadState>> unjoined;  // every thread not yet joined
};

std::atomic<bool> gObjectsMade{false};

Objects& objects() {
    static Objects* all = (gObjectsMade = true, new Objects);  // lives until exit, also for late closes
    return *all;
}

// Joins a thread, once: a second caller waits for the first one's join.
// With `block` it waits for the routine to return and the thread to end;
// without, it joins only a thread that has already ended. False when not
// joined, and always for the calling thread itself.
bool joinThread(ThreadState& t, bool block) {
    std::unique_lock<std::mutex> lock(t.mutex);
    if (pthread_equal(t.thread, pthread_self())) return false;
    if (!block && (!t.finished || t.joining)) return t.joined;
    t.ended.wait(lock, [&t] { return t.finished; });
    if (t.joining) {
        t.ended.wait(lock, [&t] { return t.joined; });
        return true;
    }
    if (t.joined) return true;
    t.joining = true;
    lock.unlock();
    const bool ended = block ? pthread_join(t.thread, nullptr) == 0 : pthread_tryjoin_np(t.thread, nullptr) == 0;
    lock.lock();
    t.joining = false;
    t.joined = ended;
    t.ended.notify_all();
    return ended;
}

void forget(const std::shared_ptr<ThreadState>& state) {
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::erase(all.unjoined, state);
}

// Joins the threads not yet joined: with `block` every one, waiting for it to
// end; without, those that have ended. Answers how many were joined.
int joinUnjoined(bool block) {
    // At exit or unload with no thread ever made, nothing is allocated.
    if (!gObjectsMade.load()) return 0;
    std::vector<std::shared_ptr<ThreadState>> due;
    {
        Objects& all = objects();
        std::lock_guard<std::mutex> lock(all.mutex);
        due = all.unjoined;
    }
    int joined = 0;
    for (const auto& state : due) {
        if (!joinThread(*state, block)) continue;
        forget(state);
        ++joined;
    }
    return joined;
}

// Threads that finished unwaited are joined when the program or module goes.
struct ReapAtExit {
    ~ReapAtExit() { joinUnjoined(false); }
} gReapAtExit;

// Drops the name of an event whose last handle is gone, unless a new event
// has taken the name since.
EventState::~EventState() {
    if (name.empty()) return;
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto it = all.namedEvents.find(name);
    if (it != all.namedEvents.end() && it->second.expired()) all.namedEvents.erase(it);
}

HANDLE addHandle(std::unique_ptr<HandleObject> object) {
    HANDLE handle = object.get();
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.handles.emplace(handle, std::move(object));
    return handle;
}

// A copy of the object behind a handle of this area; empty when it is none.
HandleObject lookUp(HANDLE handle) {
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto it = all.handles.find(handle);
    return it == all.handles.end() ? HandleObject{} : *it->second;
}

std::shared_ptr<ThreadState> threadOf(HANDLE handle) {
    std::shared_ptr<ThreadState> state = lookUp(handle).thread;
    if (!state) SetLastError(ERROR_INVALID_HANDLE);
    return state;
}

void* threadEntry(void* argument) {
    std::shared_ptr<ThreadState>* owned = static_cast<std::shared_ptr<ThreadState>*>(argument);
    std::shared_ptr<ThreadState> state = std::move(*owned);
    delete owned;
    tThreadId = state->id;
    state->routine(state->parameter);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finished = true;
    state->ended.notify_all();
    return nullptr;
}

DWORD_PTR processorMask() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    const int bits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    if (count <= 0) return 1;
    return count >= bits ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << count) - 1;
}

template <typename Predicate>
DWORD waitUntil(std::mutex& mutex, std::condition_variable& cv, DWORD milliseconds, Predicate ready) {
    std::unique_lock<std::mutex> lock(mutex);
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return WAIT_OBJECT_0;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace

// Defined only by a test program's real-time guard, which counts the enters of
// the thread it watches; elsewhere the address is null and an enter costs one
// load more. A weak import, so that a module exports nothing for it.
extern "C" __attribute__((weak, visibility("default"))) void qor_platform_critical_section_entered();

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    *section = CRITICAL_SECTION{};
    section->spinCount = spinCount & 0x00FFFFFFu;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    if (qor_platform_critical_section_entered) qor_platform_critical_section_entered();
    const DWORD me = currentThreadId();
    if (__atomic_load_n(&section->owner, __ATOMIC_RELAXED) == me) {
        ++section->recursion;
        return;
    }
    if (tryTake(&section->lockWord)) {
        becomeOwner(section, me);
        return;
    }
    for (DWORD i = 0; i < section->spinCount; ++i) {
        if (__atomic_load_n(&section->lockWord, __ATOMIC_RELAXED) == 0 && tryTake(&section->lockWord)) {
            becomeOwner(section, me);
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // Mark the lock as having sleepers and sleep until it is free.
    while (__atomic_exchange_n(&section->lockWord, 2u, __ATOMIC_ACQUIRE) != 0)
        futex(&section->lockWord, FUTEX_WAIT_PRIVATE, 2u);
    becomeOwner(section, me);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    const DWORD me = currentThreadId();
    if (__atomic_load_n(&section->owner, __ATOMIC_RELAXED) == me) {
        ++section->recursion;
        return TRUE;
    }
    if (!tryTake(&section->lockWord)) return FALSE;
    becomeOwner(section, me);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (--section->recursion > 0) return;
    __atomic_store_n(&section->owner, 0u, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&section->lockWord, 0u, __ATOMIC_RELEASE) == 2u)
        futex(&section->lockWord, FUTEX_WAKE_PRIVATE, 1u);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) { *section = CRITICAL_SECTION{}; }

HANDLE CreateThread(_SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD,
                    LPDWORD threadId) {
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    state->routine = routine;
    state->parameter = parameter;
    state->affinity = processorMask();

    joinUnjoined(false);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize >= static_cast<SIZE_T>(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attributes, stackSize);
    // The handle is registered first: the routine may close it or wait on it at once.
    HANDLE handle = addHandle(std::unique_ptr<HandleObject>(new HandleObject{state, nullptr}));
    {
        Objects& all = objects();
        std::lock_guard<std::mutex> objectsLock(all.mutex);
        all.unjoined.push_back(state);
    }
    auto* handOver = new std::shared_ptr<ThreadState>(state);
    std::unique_lock<std::mutex> lock(state->mutex);
    const int failed = pthread_create(&state->thread, &attributes, threadEntry, handOver);
    pthread_attr_destroy(&attributes);
    lock.unlock();
    if (failed) {
        delete handOver;
        {
            std::lock_guard<std::mutex> stateLock(state->mutex);
            state->finished = state->joined = true;
        }
        forget(state);
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = state->id;
    return handle;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread == kCurrentThreadPseudoHandle) return TRUE;
    std::shared_ptr<ThreadState> state = threadOf(thread);
    if (!state) return FALSE;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    if (thread == kCurrentThreadPseudoHandle) return THREAD_PRIORITY_NORMAL;
    std::shared_ptr<ThreadState> state = threadOf(thread);
    if (!state) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->priority;
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    const DWORD_PTR usable = mask & processorMask();
    if (!usable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < static_cast<int>(sizeof(DWORD_PTR) * 8) && cpu < CPU_SETSIZE; ++cpu) {
        if (usable & (static_cast<DWORD_PTR>(1) << cpu)) CPU_SET(cpu, &set);
    }
    if (thread == kCurrentThreadPseudoHandle)
        return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0 ? processorMask() : 0;
    std::shared_ptr<ThreadState> state = threadOf(thread);
    if (!state) return 0;
    // While the lock is held and the thread has not finished, it is alive.
    std::lock_guard<std::mutex> lock(state->mutex);
    const DWORD_PTR previous = state->affinity;
    if (!state->finished && pthread_setaffinity_np(state->thread, sizeof set, &set) != 0) return 0;
    state->affinity = usable;
    return previous;
}

DWORD GetCurrentThreadId() { return currentThreadId(); }

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

DWORD GetThreadId(HANDLE thread) {
    if (thread == kCurrentThreadPseudoHandle) return currentThreadId();
    std::shared_ptr<ThreadState> state = threadOf(thread);
    return state ? state->id : 0;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    HandleObject object = lookUp(handle);
    if (object.thread) {
        ThreadState& t = *object.thread;
        const DWORD result = waitUntil(t.mutex, t.ended, milliseconds, [&t] { return t.finished; });
        // Ended means gone: the thread's last steps (thread-local destructors) are over too.
        if (result == WAIT_OBJECT_0 && joinThread(t, true)) forget(object.thread);
        return result;
    }
    if (object.event) {
        EventState& e = *object.event;
        const DWORD result = waitUntil(e.mutex, e.changed, milliseconds, [&e] { return e.signalled; });
        if (result == WAIT_OBJECT_0 && !e.manualReset) {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.signalled = false;
        }
        return result;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) return TRUE;
    std::unique_ptr<HandleObject> closed;
    {
        Objects& all = objects();
        std::lock_guard<std::mutex> lock(all.mutex);
        auto it = all.handles.find(handle);
        if (it != all.handles.end()) {
            closed = std::move(it->second);
            all.handles.erase(it);
        }
    }
    if (closed) {
        if (closed->thread) joinUnjoined(false);
        return TRUE;
    }
    if (handle && handle != INVALID_HANDLE_VALUE && qor_platform::closeFileAreaHandle(handle)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HANDLE CreateEventW(_SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    auto fresh = [&] {
        auto state = std::make_shared<EventState>();
        state->manualReset = manualReset != FALSE;
        state->signalled = initialState != FALSE;
        return state;
    };
    Objects& all = objects();
    std::shared_ptr<EventState> state;
    bool existed = false;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        if (name && *name) {
            std::weak_ptr<EventState>& slot = all.namedEvents[std::u16string(name)];
            state = slot.lock();
            existed = state != nullptr;
            if (!state) {
                state = fresh();
                state->name = name;
                slot = state;
            }
        }
    }
    if (!state) state = fresh();
    HANDLE handle = addHandle(std::unique_ptr<HandleObject>(new HandleObject{nullptr, state}));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<EventState> state;
    {
        Objects& all = objects();
        std::lock_guard<std::mutex> lock(all.mutex);
        auto it = all.namedEvents.find(std::u16string(name));
        if (it != all.namedEvents.end()) state = it->second.lock();
    }
    if (!state) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return addHandle(std::unique_ptr<HandleObject>(new HandleObject{nullptr, state}));
}

BOOL SetEvent(HANDLE event) {
    std::shared_ptr<EventState> state = lookUp(event).event;
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->signalled = true;
    state->changed.notify_all();
    return TRUE;
}

namespace qor_platform {

int joinThreads() { return joinUnjoined(true); }

}  // namespace qor_platform
