/*
 * Holds a table of calls that allocate, lock, wait, join, sleep, yield or use files, each labelled
 * with its RealtimeCall kind. A row has a step that prepares, a step that makes the call and
 * returns how many times it made it, and a step that cleans up. The steps pass blocks,
 * descriptors, threads and held locks to one another through the globals here, so a row's steps
 * belong in that order on one thread, and two rows must not overlap. Cleaning up returns the
 * shared locks and handles to a state from which another row can start.
 */
#include "probe_calls.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

#include "CORE/CoreThreads.h"

namespace realtime_probe {
namespace {

using qor_test::RealtimeCall;

// What a row allocates escapes here, so that it is not folded away.
void* volatile g_block = nullptr;
// Set by a preparing step or by the open rows themselves, and closed by closeFd.
int g_fd = -1;
FILE* g_file = nullptr;
// Big enough for one short transfer. With fgets on /dev/zero, which has no newline, the call stops
// after 63 bytes and adds the terminator.
char g_bytes[64];
// Shared by the mutex rows and the condition rows. A row that left it locked would make the next
// pthread_mutex_lock on it hang.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_rwlock_t g_rwlock = PTHREAD_RWLOCK_INITIALIZER;
pthread_cond_t g_condition = PTHREAD_COND_INITIALIZER;
// Guarded by g_mutex; it tells a real signal from a spurious wake-up.
bool g_signalled = false;
pthread_t g_thread{};
std::thread g_stdThread;
std::mutex g_stdMutex;
CRITICAL_SECTION g_section{};
CCriticalSection g_coreSection;

// Returns the block so that a row can allocate, store and report in one expression; the row's last
// step frees it from g_block.
void* keep(void* block) {
    g_block = block;
    return block;
}

void nothing() {}
void freeBlock() { std::free(g_block); }
// The cast restores the type that the operator new row allocated, which delete needs.
void deleteBlock() { delete static_cast<int*>(g_block); }
void closeFd() { close(g_fd); }
void closeFile() { std::fclose(g_file); }
// /dev/zero supplies as many bytes as are asked for, so a read neither blocks nor meets the end of
// the file.
void openZeroFd() { g_fd = open("/dev/zero", O_RDONLY); }
// /dev/null discards what is written, so the write rows leave nothing behind.
void openNullFd() { g_fd = open("/dev/null", O_WRONLY); }
void openZeroFile() { g_file = std::fopen("/dev/zero", "rb"); }
void openNullFile() { g_file = std::fopen("/dev/null", "wb"); }
void unlockMutex() { pthread_mutex_unlock(&g_mutex); }
// The timed condition waits require their caller to hold the mutex already.
void lockMutex() { pthread_mutex_lock(&g_mutex); }
void unlockRwlock() { pthread_rwlock_unlock(&g_rwlock); }
void* returnAtOnce(void*) { return nullptr; }
// The join is the call under test, so it also does the cleaning up, and g_thread can then be
// reused.
void startThread() { pthread_create(&g_thread, nullptr, returnAtOnce, nullptr); }
// Assigning over a std::thread that is still joinable ends the program, so the row's join has to
// come before another start.
void startStdThread() {
    g_stdThread = std::thread([] {});
}
void leaveSection() { LeaveCriticalSection(&g_section); }
void makeCoreSection() { g_coreSection.create(); }
// Leaves before destroying, as the section must not be destroyed while it is held.
void leaveCoreSection() {
    g_coreSection.leave();
    g_coreSection.destroy();
}

// Signals once the waiter has let the mutex go inside its wait.
void startSignaller() {
    // Cleared before the thread exists, so that the waiting loop finds it false and waits at least
    // once.
    g_signalled = false;
    // Stays locked when this function returns. The new thread blocks on it until pthread_cond_wait
    // releases it, so the signal cannot come before the wait.
    pthread_mutex_lock(&g_mutex);
    pthread_create(
        &g_thread, nullptr,
        [](void*) -> void* {
            pthread_mutex_lock(&g_mutex);
            g_signalled = true;
            pthread_cond_signal(&g_condition);
            pthread_mutex_unlock(&g_mutex);
            return nullptr;
        },
        nullptr);
}
void joinSignaller() {
    // The wait returned with the mutex held again, so it is released here before the thread is
    // joined.
    pthread_mutex_unlock(&g_mutex);
    pthread_join(g_thread, nullptr);
}

// An absolute deadline at the clock's zero, so it has already passed and a timed wait that nobody
// signals returns at once instead of hanging.
timespec past() { return timespec{0, 0}; }

// One call made; what it answered does not matter here.
int once(bool) { return 1; }

}  // namespace

// The fields are the name, the kind, a flag, then the preparing, calling and cleaning steps. The
// flag is false for the four calls that try for a lock and return without waiting, and true for
// the rest, the timed ones included. Rows that free, unlock or close afterwards rely on their call
// having succeeded.
const Row kRows[] = {
    {"malloc", RealtimeCall::kAllocation, true, nothing, [] { return once(keep(std::malloc(24))); }, freeBlock},
    {"calloc", RealtimeCall::kAllocation, true, nothing, [] { return once(keep(std::calloc(3, 8))); }, freeBlock},
    {"realloc", RealtimeCall::kAllocation, true, nothing, [] { return once(keep(std::realloc(nullptr, 24))); },
     freeBlock},
    {"aligned_alloc", RealtimeCall::kAllocation, true, nothing, [] { return once(keep(std::aligned_alloc(64, 64))); },
     freeBlock},
    {"posix_memalign", RealtimeCall::kAllocation, true, nothing,
     [] {
         // Null from the start, so a failed call leaves keep and freeBlock with a null pointer,
         // which free accepts.
         void* block = nullptr;
         const int failed = posix_memalign(&block, 64, 64);
         keep(block);
         return once(failed == 0);
     },
     freeBlock},
    {"operator new", RealtimeCall::kAllocation, true, nothing, [] { return once(keep(new int(7))); }, deleteBlock},

    {"pthread_mutex_lock", RealtimeCall::kMutexLock, true, nothing,
     [] { return once(pthread_mutex_lock(&g_mutex) == 0); }, unlockMutex},
    {"pthread_mutex_timedlock", RealtimeCall::kMutexLock, true, nothing,
     [] {
         // A free mutex is taken whatever the deadline, so the past time does not make this fail
         // and unlockMutex has a lock to release.
         const timespec at = past();
         return once(pthread_mutex_timedlock(&g_mutex, &at) == 0);
     },
     unlockMutex},
    {"std::mutex::lock", RealtimeCall::kMutexLock, true, nothing, [] { return once((g_stdMutex.lock(), true)); },
     [] { g_stdMutex.unlock(); }},
    {"pthread_mutex_trylock", RealtimeCall::kMutexLock, false, nothing,
     [] { return once(pthread_mutex_trylock(&g_mutex) == 0); }, unlockMutex},

    {"pthread_rwlock_rdlock", RealtimeCall::kRwLock, true, nothing,
     [] { return once(pthread_rwlock_rdlock(&g_rwlock) == 0); }, unlockRwlock},
    {"pthread_rwlock_wrlock", RealtimeCall::kRwLock, true, nothing,
     [] { return once(pthread_rwlock_wrlock(&g_rwlock) == 0); }, unlockRwlock},
    {"pthread_rwlock_tryrdlock", RealtimeCall::kRwLock, false, nothing,
     [] { return once(pthread_rwlock_tryrdlock(&g_rwlock) == 0); }, unlockRwlock},

    {"pthread_cond_wait", RealtimeCall::kConditionWait, true, startSignaller,
     [] {
         // Reports the real number of waits: 1 when the signal ends the first, 2 if one spurious
         // wake-up comes before it. The flag is tested with the mutex held, which startSignaller
         // left locked.
         int waits = 0;
         for (; !g_signalled; ++waits) pthread_cond_wait(&g_condition, &g_mutex);
         return waits;
     },
     joinSignaller},
    {"pthread_cond_timedwait", RealtimeCall::kConditionWait, true, lockMutex,
     [] {
         // Times out at once, but takes the mutex again before returning, so unlockMutex is still
         // due.
         const timespec at = past();
         return once(pthread_cond_timedwait(&g_condition, &g_mutex, &at));
     },
     unlockMutex},
    {"pthread_cond_clockwait", RealtimeCall::kConditionWait, true, lockMutex,
     [] {
         // The zero time is just as far past on the monotonic clock, which counts up from an
         // earlier starting point.
         const timespec at = past();
         return once(pthread_cond_clockwait(&g_condition, &g_mutex, CLOCK_MONOTONIC, &at));
     },
     unlockMutex},

    {"pthread_join", RealtimeCall::kJoin, true, startThread, [] { return once(pthread_join(g_thread, nullptr)); },
     nothing},
    {"std::thread::join", RealtimeCall::kJoin, true, startStdThread, [] { return once((g_stdThread.join(), true)); },
     nothing},

    {"nanosleep", RealtimeCall::kSleep, true, nothing,
     [] {
         // One nanosecond, to make a real sleep call while delaying the run as little as possible.
         const timespec d{0, 1};
         return once(nanosleep(&d, nullptr));
     },
     nothing},
    {"clock_nanosleep", RealtimeCall::kSleep, true, nothing,
     [] {
         // With flags 0 the time is a duration; as an absolute time it would already be past and
         // nothing would be slept.
         const timespec d{0, 1};
         return once(clock_nanosleep(CLOCK_MONOTONIC, 0, &d, nullptr));
     },
     nothing},
    {"usleep", RealtimeCall::kSleep, true, nothing, [] { return once(usleep(1)); }, nothing},
    {"sleep", RealtimeCall::kSleep, true, nothing, [] { return once(sleep(0)); }, nothing},
    {"std::this_thread::sleep_for", RealtimeCall::kSleep, true, nothing,
     [] { return once((std::this_thread::sleep_for(std::chrono::nanoseconds(1)), true)); }, nothing},
    {"Sleep", RealtimeCall::kSleep, true, nothing, [] { return once((Sleep(1), true)); }, nothing},

    {"sched_yield", RealtimeCall::kYield, true, nothing, [] { return once(sched_yield()); }, nothing},
    {"std::this_thread::yield", RealtimeCall::kYield, true, nothing,
     [] { return once((std::this_thread::yield(), true)); }, nothing},

    {"open", RealtimeCall::kFileOpen, true, nothing, [] { return once((g_fd = open("/dev/null", O_RDONLY)) >= 0); },
     closeFd},
    {"openat", RealtimeCall::kFileOpen, true, nothing,
     [] { return once((g_fd = openat(AT_FDCWD, "/dev/null", O_RDONLY)) >= 0); }, closeFd},
    {"fopen", RealtimeCall::kFileOpen, true, nothing, [] { return once(g_file = std::fopen("/dev/null", "rb")); },
     closeFile},
    {"std::ifstream", RealtimeCall::kFileOpen, true, nothing,
     [] {
         // The constructor opens the file and the destructor closes it within this step, so no
         // cleaning step is needed.
         std::ifstream file("/dev/null");
         return once(file.is_open());
     },
     nothing},

    {"read", RealtimeCall::kFileRead, true, openZeroFd, [] { return once(read(g_fd, g_bytes, sizeof g_bytes)); },
     closeFd},
    {"pread", RealtimeCall::kFileRead, true, openZeroFd, [] { return once(pread(g_fd, g_bytes, sizeof g_bytes, 0)); },
     closeFd},
    {"fread", RealtimeCall::kFileRead, true, openZeroFile,
     [] { return once(std::fread(g_bytes, 1, sizeof g_bytes, g_file)); }, closeFile},
    {"fgets", RealtimeCall::kFileRead, true, openZeroFile,
     [] { return once(std::fgets(g_bytes, sizeof g_bytes, g_file)); }, closeFile},

    {"write", RealtimeCall::kFileWrite, true, openNullFd, [] { return once(write(g_fd, g_bytes, sizeof g_bytes)); },
     closeFd},
    {"pwrite", RealtimeCall::kFileWrite, true, openNullFd,
     [] { return once(pwrite(g_fd, g_bytes, sizeof g_bytes, 0)); }, closeFd},
    {"fwrite", RealtimeCall::kFileWrite, true, openNullFile,
     [] { return once(std::fwrite(g_bytes, 1, sizeof g_bytes, g_file)); }, closeFile},
    {"fprintf", RealtimeCall::kFileWrite, true, openNullFile,
     [] { return once(std::fprintf(g_file, "%d %s\n", 1, "two")); }, closeFile},
    {"fputs", RealtimeCall::kFileWrite, true, openNullFile, [] { return once(std::fputs("line\n", g_file)); },
     closeFile},

    {"EnterCriticalSection", RealtimeCall::kCriticalSection, true, nothing,
     [] { return once((EnterCriticalSection(&g_section), true)); }, leaveSection},
    {"TryEnterCriticalSection", RealtimeCall::kCriticalSection, false, nothing,
     [] { return once(TryEnterCriticalSection(&g_section)); }, leaveSection},
    {"CCriticalSection::enter", RealtimeCall::kCriticalSection, true, makeCoreSection,
     [] { return once((g_coreSection.enter(), true)); }, leaveCoreSection},
    {"CCriticalSection::tryEnter", RealtimeCall::kCriticalSection, false, makeCoreSection,
     [] { return once(g_coreSection.tryEnter()); }, leaveCoreSection},
};
// Taken from the table itself, so adding or removing a row needs no change here.
const int kRowCount = int(sizeof kRows / sizeof kRows[0]);

}  // namespace realtime_probe
