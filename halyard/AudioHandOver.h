// What other threads hand an effect's audio thread: the parameters whose change
// must reach the DSP's own objects. Posting never waits and allocates nothing;
// the audio thread takes everything at the top of its next block. While a state
// load holds the hand-over nothing is taken, so that the load reaches one block whole.
#pragma once
#include <atomic>
#include <cstdint>

namespace Halyard {

class CAudioHandOver {
public:
    static constexpr int32_t kParameterCapacity = 1024;

    // Any thread. False for an index outside 0 .. kParameterCapacity - 1.
    bool postParameter(int32_t index);
    // Any thread; holds nest.
    void hold() { m_holds.fetch_add(1, std::memory_order_acq_rel); }
    void release() { m_holds.fetch_sub(1, std::memory_order_acq_rel); }
    bool isHeld() const { return m_holds.load(std::memory_order_acquire) > 0; }

    // The audio thread: apply (index) for each posted index, lowest first.
    // Nothing while held.
    template <class Apply>
    void take(Apply&& apply);

private:
    static constexpr int32_t kWords = kParameterCapacity / 64;
    std::atomic<uint64_t> m_parameters[kWords] = {};
    std::atomic<bool> m_anyParameter{false};
    std::atomic<int32_t> m_holds{0};
};

template <class Apply>
void CAudioHandOver::take(Apply&& apply) {
    if (isHeld() || !m_anyParameter.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t w = 0; w < kWords; ++w) {
        uint64_t bits = m_parameters[w].exchange(0, std::memory_order_acq_rel);
        while (bits) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            apply(w * 64 + bit);
        }
    }
}

}  // namespace Halyard
