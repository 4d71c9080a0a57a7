// What keeps a binding's calls to its host on the threads the host allows:
// the parameter each thread is setting for the host, so that the binding
// drops only its echo of that one and reports every change the plug-in makes
// beside it (or to it), and the host calls a thread that may not make them
// leaves for the binding's UI-thread pump.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "halyard/ParameterProperty.h"

namespace Halyard {

// The parameter a host call is setting, and the normalised value it asks for,
// per thread. Never waits or allocates; a thread past the first kSlots at
// once is not marked.
class HostSetting {
public:
    class Scope {
    public:
        Scope(HostSetting& marks, ParameterProperty* parameter, float normalized)
            : m_marks(marks), m_slot(marks.mark(parameter, normalized)) {}
        ~Scope() { m_marks.unmark(m_slot); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HostSetting& m_marks;
        int m_slot;
    };

    // Whether a change of the parameter is the host's own: the calling thread
    // is setting it for the host, and it holds the value asked for (after the
    // plain value's round trip). A value the plug-in moved it to instead is no echo.
    bool isEcho(ParameterProperty* parameter) const;

    // Normalised values this close are the same value.
    static constexpr float kSameValue = 1e-6f;

private:
    static constexpr int kSlots = 8;
    // The slot taken; -1 when every slot is in use.
    int mark(const ParameterProperty* parameter, float normalized);
    void unmark(int slot);

    struct Slot {
        std::atomic<std::thread::id> thread{};
        std::atomic<const ParameterProperty*> parameter{nullptr};
        std::atomic<float> normalized{0.0f};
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

}  // namespace Halyard
