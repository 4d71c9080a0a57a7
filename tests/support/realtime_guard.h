// The real-time guard: counts what a thread marked as the audio thread does that
// an audio thread must not, so that a test can prove a path never allocates,
// waits or touches files.
//
// Link the object library `qor_realtime_guard` into the test program, once (it
// holds the allocation counter of allocation_counter.h, so no source of that
// program includes that header). It replaces, for the whole process, the calls
// below with ones that count on a marked thread and then call the real function
// (the C library's, or the sanitizer runtime's that stands in front of it);
// calls made inside shared libraries the program loads, modules among them, are
// counted too. Any source of the program may include this header.
//
//   allocation        malloc, calloc, realloc, the aligned allocators, operator new
//   mutex lock        pthread_mutex_lock, _timedlock, _clocklock (not _trylock)
//   rwlock lock       pthread_rwlock_rdlock, _wrlock and their timed and clock forms
//   condition wait    pthread_cond_wait, _timedwait, _clockwait
//   join              pthread_join, pthread_timedjoin_np, pthread_clockjoin_np
//   sleep             nanosleep, clock_nanosleep, usleep, sleep
//   yield             sched_yield
//   file open         open, open64, openat, openat64, creat, creat64, fopen, fopen64, freopen, freopen64
//   file read         read, readv, pread, pread64, preadv, fread, fread_unlocked, fgets
//   file write        write, writev, pwrite, pwrite64, pwritev, fwrite, fwrite_unlocked, fputs, puts,
//                     fprintf, vfprintf, printf, vprintf
//   critical section  EnterCriticalSection of the Win32 stand-in (so CCriticalSection::enter), every
//                     call, whether it had to wait or not; TryEnterCriticalSection is not counted
//
// A call counts once, under its own kind; what it does inside the C library
// counts only where that goes through the functions above (fopen's allocation,
// say). Calls of unmarked threads are never counted.
//
//     qor_test::AudioThreadScope audio;          // on the thread that runs the blocks
//     ... process ...
//     EXPECT_EQ(audio.counts().total(), 0) << audio.counts().describe();
#pragma once
#include <string>

namespace qor_test {

enum class RealtimeCall {
    kAllocation,
    kMutexLock,
    kRwLock,
    kConditionWait,
    kJoin,
    kSleep,
    kYield,
    kFileOpen,
    kFileRead,
    kFileWrite,
    kCriticalSection,
};
inline constexpr int kRealtimeCallKinds = 11;

// "allocation", "mutex lock" and so on, as in the table above.
const char* realtimeCallName(RealtimeCall kind);

// Counts per kind.
struct RealtimeCounts {
    long calls[kRealtimeCallKinds] = {};

    long operator[](RealtimeCall kind) const { return calls[static_cast<int>(kind)]; }
    long total() const;
    // "allocation 2, file open 1"; "none" when nothing was counted. It allocates:
    // call it off the marked thread or after the mark.
    std::string describe() const;
};

// Marks the calling thread as an audio thread; marks nest, and the thread is
// marked until each one has been ended by unmarkAudioThread.
void markAudioThread();
void unmarkAudioThread();
bool isAudioThreadMarked();

// What the calling thread did while marked since its last reset (or its start).
RealtimeCounts audioThreadCounts();
void resetAudioThreadCounts();

// What every thread did while marked since the last reset of these (or the
// program's start), the calling thread's included.
RealtimeCounts allAudioThreadCounts();
void resetAllAudioThreadCounts();

// Resets the calling thread's counts and marks it for the scope's life.
class AudioThreadScope {
public:
    AudioThreadScope() {
        resetAudioThreadCounts();
        markAudioThread();
    }
    ~AudioThreadScope() { unmarkAudioThread(); }
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    // The calling thread's counts: read them on the marked thread.
    RealtimeCounts counts() const { return audioThreadCounts(); }
};

}  // namespace qor_test
