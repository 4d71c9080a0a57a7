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

// Waits up to five seconds for a flag another thread sets; true when it did.
inline bool waitForFlag(const std::atomic<bool>& flag) {
    for (int wait = 0; wait < 5000 && !flag.load(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

}  // namespace qor_test
