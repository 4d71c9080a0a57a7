#include "halyard/AudioHandOver.h"

namespace Halyard {

bool CAudioHandOver::postParameter(int32_t index) {
    if (index < 0 || index >= kParameterCapacity) return false;
    m_parameters[index / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_acq_rel);
    // Raised after the bit, so a take that clears the flag finds the bit.
    m_anyParameter.store(true, std::memory_order_release);
    return true;
}

}  // namespace Halyard
