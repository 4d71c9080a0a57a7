// Takes whole frames of samples from a stream that collects them.
#pragma once
#include <cstdint>

namespace Velum {

class CDataStreamCallback {
public:
    // stream is the delivering stream; samples holds count values, valid during the call.
    virtual void onStreamData(void* stream, const float* samples, int32_t count) = 0;

protected:
    ~CDataStreamCallback() = default;
};

}  // namespace Velum
