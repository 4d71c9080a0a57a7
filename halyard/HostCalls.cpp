/*
 * Records which parameter each thread is setting for the host: mark claims a free slot by thread
 * id, isEcho considers only the calling thread's slots, and unmark frees the slot again.
 */
#include "halyard/HostCalls.h"

#include <cmath>

namespace Halyard {

int HostSetting::mark(const ParameterProperty* parameter, float normalized) {
    const std::thread::id self = std::this_thread::get_id();
    for (int i = 0; i < kSlots; ++i) {
        // Made anew on each pass, because a failed exchange writes the slot's owner into it.
        std::thread::id none;
        if (m_slots[i].thread.compare_exchange_strong(none, self, std::memory_order_relaxed)) {
            m_slots[i].parameter.store(parameter, std::memory_order_relaxed);
            m_slots[i].normalized.store(normalized, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

void HostSetting::unmark(int slot) {
    if (slot < 0) return;
    m_slots[slot].parameter.store(nullptr, std::memory_order_relaxed);
    m_slots[slot].thread.store(std::thread::id(), std::memory_order_relaxed);
}

bool HostSetting::isEcho(ParameterProperty* parameter) const {
    const std::thread::id self = std::this_thread::get_id();
    // With 0.5 asked for, a parameter holding 0.5000005 is an echo and one holding 0.51 is not.
    for (const Slot& slot : m_slots)
        if (slot.thread.load(std::memory_order_relaxed) == self &&
            slot.parameter.load(std::memory_order_relaxed) == parameter)
            return std::fabs(parameter->getNormalizedValue() - slot.normalized.load(std::memory_order_relaxed)) <=
                   kSameValue;
    return false;
}

}  // namespace Halyard
