// Cost of an uncontended lock round trip against the standard mutex.
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "CORE/CoreThreads.h"
#include "ratio.h"

namespace {

// The C library skips the atomics of a mutex while a process has never had a
// second thread; hosts always have several, so both locks are measured so.
const bool kThreaded = [] {
    std::thread([] {}).join();
    return true;
}();

void BM_StdMutexLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdMutexLockUnlock);

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
    CCriticalSection lock;
    lock.create();
    for (auto _ : state) {
        lock.enter();
        benchmark::ClobberMemory();
        lock.leave();
    }
    lock.destroy();
}
BENCHMARK(BM_CriticalSectionEnterLeave);

QOR_RATIO("BM_CriticalSectionEnterLeave", "BM_StdMutexLockUnlock", 1.5);

}  // namespace
