/*
 * Lays one or two float channels out in a single page mapping, each starting on its own page, and
 * publishes the pointers once the mapping has succeeded.
 */
#include "effects/glaciate/engine/ChannelStorage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Glaciate {

bool ZeroPageChannels::replace(unsigned length, unsigned count) {
    if (count < 1 || count > kMaxChannels || length < 1 || length > unsigned(INT32_MAX)) return false;
    const size_t page = ZeroPages::pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 1025 floats take 4100 bytes and so get a
    // stride of 8192.
    const size_t stride = (size_t(length) * sizeof(float) + page - 1) / page * page;
    if (!m_pages.map(stride * count)) return false;
    for (unsigned c = 0; c < kMaxChannels; ++c)
        m_table[c] = c < count ? reinterpret_cast<float*>(static_cast<char*>(m_pages.data()) + c * stride) : nullptr;
    channels = m_table;
    channelCount = count;
    frames = int32_t(length);
    return true;
}

void ZeroPageChannels::clearFront(int32_t n) {
    n = std::min(n, frames);
    if (!channels || n <= 0) return;
    for (unsigned c = 0; c < channelCount; ++c) std::memset(channels[c], 0, size_t(n) * sizeof(float));
}

}  // namespace Glaciate
