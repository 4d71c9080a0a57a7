// What keeps a binding's calls to its host on the threads the host allows:
// the parameter each thread is setting for the host, so that the binding
// drops only its echo of that one and reports every change the plug-in makes
// beside it, and the host calls a thread that may not make them leaves for
// the binding's UI-thread pump.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

namespace Halyard {

// The parameter a host call is setting, per thread. Never waits or allocates;
// a thread past the first kSlots at once is not marked.
class HostSetting {
public:
    class Scope {
    public:
        Scope(HostSetting& marks, const void* parameter) : m_marks(marks), m_slot(marks.mark(parameter)) {}
        ~Scope() { m_marks.unmark(m_slot); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HostSetting& m_marks;
        int m_slot;
    };

    // Whether the calling thread is setting that parameter for its host.
    bool isSetting(const void* parameter) const;

private:
    static constexpr int kSlots = 8;
    // The slot taken; -1 when every slot is in use.
    int mark(const void* parameter);
    void unmark(int slot);

    struct Slot {
        std::atomic<std::thread::id> thread{};
        std::atomic<const void*> parameter{nullptr};
    };
    Slot m_slots[kSlots];
};

// Host calls left for the UI-thread pump: flags any thread raises without
// waiting or allocating, taken whole by the pump, so that a change found many
// times before the pump runs is told once.
class DeferredHostCalls {
public:
    void post(uint32_t calls) { m_calls.fetch_or(calls, std::memory_order_release); }
    uint32_t take() { return m_calls.exchange(0, std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_calls{0};
};

} // namespace Halyard
