// The WAVE reader over arbitrary bytes: it reads only what it holds, every
// decoded frame and the padding around it are in place and finite, and a
// player converting and looping the result stays within its recording.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/groovewear/SamplePlayer.h"
#include "effects/groovewear/WavSample.h"
#include "fuzz_support.h"

using fuzz_support::failed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 64 MiB, or 67108864 bytes, are skipped, which also keeps the size within
    // int32_t for the stream's constructor.
    if (size > (64u << 20)) return 0;
    // The heap copy is exactly as long as the input, so a read past its end leaves the allocation.
    // An empty input still gets one byte to point at.
    auto* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    auto* stream = new libFX::wavStream(copy, int32_t(size));
    libFX::CWavSample sample;
    sample.load(stream);
    stream->release();

    const int32_t frames = sample.getFrameCount();
    float* const* channels = sample.getChannelData();
    if (frames < 0) failed(__LINE__);
    if (channels[0]) {
        if (!channels[1]) failed(__LINE__);
        // Valid indexes start at minus kSamplePadding, so each channel pointer stands past its
        // leading padding. Frames need only be finite; padding must be exactly zero.
        for (int c = 0; c < 2; ++c)
            for (int32_t i = -libFX::ISample::kSamplePadding; i < frames + libFX::ISample::kSamplePadding; ++i) {
                const float v = channels[c][i];
                if (!std::isfinite(v)) failed(__LINE__);
                if ((i < 0 || i >= frames) && v != 0.0f) failed(__LINE__);
            }
    } else if (frames != 0) {
        failed(__LINE__);
    }
    const libFX::SampleLoop loop = sample.getLoop();
    if (loop.valid && (loop.begin < 0 || loop.end < loop.begin)) failed(__LINE__);

    for (float rate : {48000.0f, 22050.0f}) {
        libFX::SamplePlayer player;
        player.sample = &sample;
        player.rate = rate;
        player.prepare();
        player.playing = true;
        std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
        StereoBuffers io{l.data(), r.data()};
        // Three blocks of 2048 make 6144 output frames, so the position is also checked as it
        // carries over from block to block. A position equal to length is still accepted.
        for (int k = 0; k < 3; ++k) {
            player.addTo(io, io, 2048, 0.5f);
            if (player.position < 0 || player.position > player.length) failed(__LINE__);
        }
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    }
    return 0;
}
