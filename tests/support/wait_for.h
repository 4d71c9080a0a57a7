// Waiting in a test for work another thread does.
#pragma once
#include <atomic>
#include <chrono>
#include <thread>

namespace qor_test {

// Waits up to `ms` milliseconds (five seconds by default) for a count another
// thread raises to grow by `more`; true when it did.
inline bool waitForMore(const std::atomic<long>& count, long more, int ms = 5000) {
    const long before = count.load();
    for (int wait = 0; wait < ms && count.load() < before + more; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return count.load() >= before + more;
}

// Waits for `done` to hold, asking it before each of up to `ms` sleeps of a
// millisecond (five seconds by default): the bound is counted in sleeps, so a
// loaded machine stretches it. True when it held.
template <class Done>
bool waitUntil(Done&& done, int ms = 5000) {
    for (int wait = 0; wait < ms; ++wait) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits up to five seconds for a flag another thread sets; true when it did.
inline bool waitForFlag(const std::atomic<bool>& flag) {
    return waitUntil([&] { return flag.load(); });
}

}  // namespace qor_test
