// Copies one stereo block: the source's left channel to the destination's left
// channel and right to right. A pair is anything with `left` and `right` float
// pointers. Fewer than one frame, or a null channel, copies nothing for that channel;
// a channel copied onto itself is left as it is.
#pragma once
#include <cstring>

template <class DestinationPair, class SourcePair>
inline void copyStereoChannels(const DestinationPair& destination, const SourcePair& source, int frames) {
    if (frames < 1) return;
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (destination.left && source.left && destination.left != source.left)
        std::memmove(destination.left, source.left, bytes);
    if (destination.right && source.right && destination.right != source.right)
        std::memmove(destination.right, source.right, bytes);
}
