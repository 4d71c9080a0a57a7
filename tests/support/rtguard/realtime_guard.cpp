// The real-time guard's counts and the calls it stands in front of. Each
// replacement counts on a marked thread, then calls the definition next in the
// lookup order after the program: the C library's, or a sanitizer runtime's
// interceptor, which calls the C library's in turn. The program exports the
// replacements (exports.list), so that shared libraries it loads reach them too.
#include "realtime_guard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "allocation_counter.h"

namespace qor_test {
namespace {

// Depth of nested marks on this thread; above zero means its calls are counted. constinit matters
// because the replacements can be called before any constructor has run: the value is ready
// without run-time initialisation.
constinit thread_local int t_marks = 0;
// Counts for this thread alone. No other thread touches them, so plain longs do.
constinit thread_local long t_counts[kRealtimeCallKinds] = {};
// The sum over all marked threads. Relaxed order is enough, because each counter stands for itself
// and no other data is published through it.
constinit std::atomic<long> g_counts[kRealtimeCallKinds] = {};

// Called by each replacement before it forwards, so a call that then fails or blocks for long is
// counted all the same. It takes no lock and allocates nothing, so it cannot trigger itself on a
// marked thread. The kind indexes both arrays unchecked and must therefore be below
// kRealtimeCallKinds.
void seen(RealtimeCall kind) {
    if (t_marks <= 0) return;
    const int k = static_cast<int>(kind);
    ++t_counts[k];
    g_counts[k].fetch_add(1, std::memory_order_relaxed);
}

// Adapter without arguments, so that it can be installed in allocationSeen. seen() tests the mark
// again, so a hook reached on an unmarked thread counts nothing.
void allocationOfMarkedThread() { seen(RealtimeCall::kAllocation); }

// The definition after the program's, looked up once. Every one is looked up
// at start-up, so that no lookup happens on a marked thread.
struct Next {
    // The symbol to look up; QOR_NEXT makes it from the function's own name.
    const char* name;
    // Null until the first lookup. Atomic, since two threads may both find it null and store at
    // once.
    std::atomic<void*> address{nullptr};

    // Usually one load. The lookup branch serves the constructor below and calls that arrive
    // before that constructor has run. Two threads racing here find the same address, so storing
    // it twice does no harm, and relaxed order is enough for a pointer to code that is already
    // loaded.
    void* get() {
        void* a = address.load(std::memory_order_relaxed);
        if (!a) {
            // RTLD_NEXT starts the search after the object that holds this code. An ordinary
            // lookup by name would find the program's own replacement, which would then call
            // itself without end.
            a = dlsym(RTLD_NEXT, name);
            if (!a) {
                static const char kMissing[] = "realtime guard: a replaced function has no definition after it\n";
                (void)!::write(2, kMissing, sizeof kMissing - 1);
                // Without an address there is nothing to forward to, and a null returned from here
                // would be called as a function. As lookUpEveryNext asks for each listed name, a
                // missing definition ends the program at start-up, not at the first use.
                std::abort();
            }
            address.store(a, std::memory_order_relaxed);
        }
        return a;
    }
};

// clang-format off
#define QOR_GUARDED_CALLS(X) \
    X(pthread_mutex_lock) \
    X(pthread_mutex_timedlock) \
    X(pthread_mutex_clocklock) \
    X(pthread_rwlock_rdlock) \
    X(pthread_rwlock_wrlock) \
    X(pthread_rwlock_timedrdlock) \
    X(pthread_rwlock_timedwrlock) \
    X(pthread_rwlock_clockrdlock) \
    X(pthread_rwlock_clockwrlock) \
    X(pthread_cond_wait) \
    X(pthread_cond_timedwait) \
    X(pthread_cond_clockwait) \
    X(pthread_join) \
    X(pthread_timedjoin_np) \
    X(pthread_clockjoin_np) \
    X(nanosleep) \
    X(clock_nanosleep) \
    X(usleep) \
    X(sleep) \
    X(sched_yield) \
    X(open) \
    X(open64) \
    X(openat) \
    X(openat64) \
    X(creat) \
    X(creat64) \
    X(fopen) \
    X(fopen64) \
    X(freopen) \
    X(freopen64) \
    X(read) \
    X(readv) \
    X(pread) \
    X(pread64) \
    X(preadv) \
    X(fread) \
    X(fread_unlocked) \
    X(fgets) \
    X(write) \
    X(writev) \
    X(pwrite) \
    X(pwrite64) \
    X(pwritev) \
    X(fwrite) \
    X(fwrite_unlocked) \
    X(fputs) \
    X(puts) \
    X(vfprintf) \
    X(vprintf)
// clang-format on

#define QOR_NEXT(fn) constinit Next next_##fn{#fn};
// Makes one object per listed name, for example next_read holding "read" and a null address. A
// replacement can only forward through QOR_NEXT_OF if its name is in the list; fprintf and printf
// are absent because they forward through vfprintf and vprintf.
QOR_GUARDED_CALLS(QOR_NEXT)
#undef QOR_NEXT

__attribute__((constructor)) void lookUpEveryNext() {
// The returned address is dropped here; the call is made for its side effect of filling the cache.
#define QOR_LOOK_UP(fn) next_##fn.get();
    QOR_GUARDED_CALLS(QOR_LOOK_UP)
#undef QOR_LOOK_UP
}

// The mode argument, where the flags say that there is one.
mode_t modeOf(int flags, va_list arguments) {
    // O_TMPFILE is made of several bits on Linux and contains O_DIRECTORY, so all its bits are
    // compared. With O_RDONLY | O_DIRECTORY the mask leaves just O_DIRECTORY, which differs from
    // O_TMPFILE, and the result is 0. A plain non-zero test would read an argument the caller
    // never passed, which is undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

// Turns a kind into the words describe() prints; a value outside the enum's range gives "unknown".
const char* realtimeCallName(RealtimeCall kind) {
    // Indexed by the enum's value, so the order must follow RealtimeCall. Too many names fail to
    // compile, but too few leave null pointers at the end.
    static const char* const kNames[kRealtimeCallKinds] = {
        "allocation", "mutex lock", "rwlock lock", "condition wait",  "join", "sleep", "yield",
        "file open",  "file read",  "file write",  "critical section"};
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kRealtimeCallKinds ? kNames[k] : "unknown";
}

// Adds the counts of every kind, so zero means that no guarded call was counted.
long RealtimeCounts::total() const {
    long sum = 0;
    for (long n : calls) sum += n;
    return sum;
}

// Lists the kinds with a count, in enum order: two allocations and one file write give "allocation
// 2, file write 1". With nothing counted it gives "none".
std::string RealtimeCounts::describe() const {
    std::string text;
    for (int k = 0; k < kRealtimeCallKinds; ++k) {
        if (!calls[k]) continue;
        // The text is still empty at the first kind found, so the comma comes only between
        // entries.
        if (!text.empty()) text += ", ";
        text += realtimeCallName(static_cast<RealtimeCall>(k));
        text += ' ';
        text += std::to_string(calls[k]);
    }
    return text.empty() ? "none" : text;
}

// Marks nest: each call needs its own unmarkAudioThread on the same thread. Counts from earlier
// marks stay and are added to until they are reset.
void markAudioThread() {
    ++t_marks;
    allocationSeen = &allocationOfMarkedThread;
}

// Only the unmark that brings the depth to zero takes the allocation hook away: after two marks,
// one unmark leaves the depth at 1 and counting goes on. An unmark without a mark changes nothing,
// so the depth cannot go negative. The counts stay readable afterwards.
void unmarkAudioThread() {
    if (t_marks > 0 && --t_marks == 0) allocationSeen = nullptr;
}

bool isAudioThreadMarked() { return t_marks > 0; }

// Copies the calling thread's own counts, so it has to run on the thread being checked; any other
// thread would get its own numbers.
RealtimeCounts audioThreadCounts() {
    RealtimeCounts counts;
    for (int k = 0; k < kRealtimeCallKinds; ++k) counts.calls[k] = t_counts[k];
    return counts;
}

// Clears this thread's counts and leaves the sums in g_counts as they are.
void resetAudioThreadCounts() {
    for (long& n : t_counts) n = 0;
}

// Loads the counters one by one. While marked threads still run, the result may mix earlier and
// later moments; for exact numbers let them finish first.
RealtimeCounts allAudioThreadCounts() {
    RealtimeCounts counts;
    for (int k = 0; k < kRealtimeCallKinds; ++k) counts.calls[k] = g_counts[k].load(std::memory_order_relaxed);
    return counts;
}

// Clears the sums only. Each thread's own counts remain, so afterwards a thread's count can exceed
// the sum.
void resetAllAudioThreadCounts() {
    for (std::atomic<long>& n : g_counts) n.store(0, std::memory_order_relaxed);
}

}  // namespace qor_test

using qor_test::RealtimeCall;
using qor_test::seen;

// The Win32 stand-in's critical sections call this on every enter where it is defined.
extern "C" __attribute__((visibility("default"))) void qor_platform_critical_section_entered() {
    // A notification, not a replacement: it counts and returns, with no next definition to call.
    seen(RealtimeCall::kCriticalSection);
}

// The call counted, then made to the definition after the program's.
#define QOR_NEXT_OF(fn) reinterpret_cast<decltype(&::fn)>(qor_test::next_##fn.get())
// Forms a replacement's whole body. QOR_COUNTED(kFileRead, read, fd, to, n) counts a file read,
// then returns what the next read gives for the same arguments. The pointer type comes from the
// system header's declaration through decltype, so arguments and result are checked against it.
#define QOR_COUNTED(kind, fn, ...)           \
    {                                        \
        seen(RealtimeCall::kind);            \
        return QOR_NEXT_OF(fn)(__VA_ARGS__); \
    }

// clang-format off
extern "C" {

// Each replacement repeats the system header's signature, noexcept included, because a differing
// redeclaration would not compile. The try variants of the locks are not in the list and go
// uncounted.
int pthread_mutex_lock(pthread_mutex_t* m) noexcept QOR_COUNTED(kMutexLock, pthread_mutex_lock, m)
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) noexcept
    QOR_COUNTED(kMutexLock, pthread_mutex_timedlock, m, t)
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const timespec* t) noexcept
    QOR_COUNTED(kMutexLock, pthread_mutex_clocklock, m, c, t)

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept QOR_COUNTED(kRwLock, pthread_rwlock_rdlock, l)
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept QOR_COUNTED(kRwLock, pthread_rwlock_wrlock, l)
int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* t) noexcept
    QOR_COUNTED(kRwLock, pthread_rwlock_timedrdlock, l, t)
int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* t) noexcept
    QOR_COUNTED(kRwLock, pthread_rwlock_timedwrlock, l, t)
int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
    QOR_COUNTED(kRwLock, pthread_rwlock_clockrdlock, l, c, t)
int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
    QOR_COUNTED(kRwLock, pthread_rwlock_clockwrlock, l, c, t)

int pthread_cond_wait(pthread_cond_t* v, pthread_mutex_t* m) QOR_COUNTED(kConditionWait, pthread_cond_wait, v, m)
int pthread_cond_timedwait(pthread_cond_t* v, pthread_mutex_t* m, const timespec* t)
    QOR_COUNTED(kConditionWait, pthread_cond_timedwait, v, m, t)
int pthread_cond_clockwait(pthread_cond_t* v, pthread_mutex_t* m, clockid_t c, const timespec* t)
    QOR_COUNTED(kConditionWait, pthread_cond_clockwait, v, m, c, t)

int pthread_join(pthread_t t, void** r) QOR_COUNTED(kJoin, pthread_join, t, r)
int pthread_timedjoin_np(pthread_t t, void** r, const timespec* a) QOR_COUNTED(kJoin, pthread_timedjoin_np, t, r, a)
int pthread_clockjoin_np(pthread_t t, void** r, clockid_t c, const timespec* a)
    QOR_COUNTED(kJoin, pthread_clockjoin_np, t, r, c, a)

int nanosleep(const timespec* d, timespec* left) QOR_COUNTED(kSleep, nanosleep, d, left)
int clock_nanosleep(clockid_t c, int flags, const timespec* d, timespec* left)
    QOR_COUNTED(kSleep, clock_nanosleep, c, flags, d, left)
int usleep(useconds_t u) QOR_COUNTED(kSleep, usleep, u)
unsigned int sleep(unsigned int s) QOR_COUNTED(kSleep, sleep, s)
int sched_yield() noexcept QOR_COUNTED(kYield, sched_yield)

// The opens whose mode comes only where the flags call for one.
#define QOR_OPEN_WITH_MODE(fn, ...)                                       \
    {                                                                     \
        va_list arguments;                                                \
        va_start(arguments, flags);                                       \
        const mode_t mode = qor_test::modeOf(flags, arguments);           \
        va_end(arguments);                                                \
        QOR_COUNTED(kFileOpen, fn, __VA_ARGS__, flags, mode)             \
    }

int open(const char* path, int flags, ...) QOR_OPEN_WITH_MODE(open, path)
int open64(const char* path, int flags, ...) QOR_OPEN_WITH_MODE(open64, path)
int openat(int dir, const char* path, int flags, ...) QOR_OPEN_WITH_MODE(openat, dir, path)
int openat64(int dir, const char* path, int flags, ...) QOR_OPEN_WITH_MODE(openat64, dir, path)
int creat(const char* path, mode_t mode) QOR_COUNTED(kFileOpen, creat, path, mode)
int creat64(const char* path, mode_t mode) QOR_COUNTED(kFileOpen, creat64, path, mode)
FILE* fopen(const char* path, const char* mode) QOR_COUNTED(kFileOpen, fopen, path, mode)
FILE* fopen64(const char* path, const char* mode) QOR_COUNTED(kFileOpen, fopen64, path, mode)
FILE* freopen(const char* path, const char* mode, FILE* f) QOR_COUNTED(kFileOpen, freopen, path, mode, f)
FILE* freopen64(const char* path, const char* mode, FILE* f) QOR_COUNTED(kFileOpen, freopen64, path, mode, f)

ssize_t read(int fd, void* to, size_t n) QOR_COUNTED(kFileRead, read, fd, to, n)
ssize_t readv(int fd, const iovec* v, int n) QOR_COUNTED(kFileRead, readv, fd, v, n)
ssize_t pread(int fd, void* to, size_t n, off_t at) QOR_COUNTED(kFileRead, pread, fd, to, n, at)
ssize_t pread64(int fd, void* to, size_t n, off64_t at) QOR_COUNTED(kFileRead, pread64, fd, to, n, at)
ssize_t preadv(int fd, const iovec* v, int n, off_t at) QOR_COUNTED(kFileRead, preadv, fd, v, n, at)
size_t fread(void* to, size_t size, size_t n, FILE* f) QOR_COUNTED(kFileRead, fread, to, size, n, f)
size_t fread_unlocked(void* to, size_t size, size_t n, FILE* f) QOR_COUNTED(kFileRead, fread_unlocked, to, size, n, f)
char* fgets(char* to, int n, FILE* f) QOR_COUNTED(kFileRead, fgets, to, n, f)

ssize_t write(int fd, const void* from, size_t n) QOR_COUNTED(kFileWrite, write, fd, from, n)
ssize_t writev(int fd, const iovec* v, int n) QOR_COUNTED(kFileWrite, writev, fd, v, n)
ssize_t pwrite(int fd, const void* from, size_t n, off_t at) QOR_COUNTED(kFileWrite, pwrite, fd, from, n, at)
ssize_t pwrite64(int fd, const void* from, size_t n, off64_t at) QOR_COUNTED(kFileWrite, pwrite64, fd, from, n, at)
ssize_t pwritev(int fd, const iovec* v, int n, off_t at) QOR_COUNTED(kFileWrite, pwritev, fd, v, n, at)
size_t fwrite(const void* from, size_t size, size_t n, FILE* f) QOR_COUNTED(kFileWrite, fwrite, from, size, n, f)
size_t fwrite_unlocked(const void* from, size_t size, size_t n, FILE* f)
    QOR_COUNTED(kFileWrite, fwrite_unlocked, from, size, n, f)
int fputs(const char* s, FILE* f) QOR_COUNTED(kFileWrite, fputs, s, f)
int puts(const char* s) QOR_COUNTED(kFileWrite, puts, s)
int vfprintf(FILE* f, const char* format, va_list arguments) QOR_COUNTED(kFileWrite, vfprintf, f, format, arguments)
int vprintf(const char* format, va_list arguments) QOR_COUNTED(kFileWrite, vprintf, format, arguments)

int fprintf(FILE* f, const char* format, ...) {
    // Variable arguments cannot be handed on to another variadic function, so they travel as a
    // va_list to the function that takes one.
    va_list arguments;
    va_start(arguments, format);
    seen(RealtimeCall::kFileWrite);
    // Calls the next vfprintf directly. Going through the replacement above would count one
    // fprintf as two file writes.
    const int written = QOR_NEXT_OF(vfprintf)(f, format, arguments);
    va_end(arguments);
    return written;
}

// Works as fprintf does, through the next vprintf, and so also counts once.
int printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    seen(RealtimeCall::kFileWrite);
    const int written = QOR_NEXT_OF(vprintf)(format, arguments);
    // The list has to stay open until the call is done, which is why the result is held in a
    // variable before this line.
    va_end(arguments);
    return written;
}

}  // extern "C"
// clang-format on
