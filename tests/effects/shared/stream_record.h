// A stream record over a ring and a frame buffer of the test's own.
#pragma once
#include <vector>

#include "effects/shared/AnalyserStream.h"

namespace fx_shared_test {

inline void attachStream(Velum::AnalyserStream& stream, std::vector<float>& ring, std::vector<float>& frame,
                         int32_t frameLength, int32_t samplesPerDelivery, int32_t copyMode,
                         Velum::CDataStreamCallback* callback) {
    stream.clear();
    stream.ringStart = stream.writePosition = ring.data();
    stream.ringEnd = ring.data() + ring.size();
    stream.frameBuffer = frame.data();
    stream.frameLength = frameLength;
    stream.samplesPerDelivery = samplesPerDelivery;
    stream.copyMode = copyMode;
    stream.callback = callback;
}

}  // namespace fx_shared_test
