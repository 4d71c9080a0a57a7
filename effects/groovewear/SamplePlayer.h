// One recorded noise converted to the engine's rate and played in a loop.
// The conversion may be made aside on another thread (convert) and taken up by
// the audio thread (use); prepare does both at once.
#pragma once
#include <cstdint>
#include <memory>

#include "dsp/FXBase.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/groovewear/WavSample.h"
#include "dsp/CNChannelBuffer.h"

namespace libFX {

// A recording at one rate: length + 32 frames per channel, loop in its frames.
struct SampleRecording {
    float rate = 0.0f;
    double ratio = 0.0;  // rate over the recording's own rate
    Halyard::CNChannelBuffer buffer;
    int32_t length = 0;
    bool hasLoop = false;
    int32_t loopBegin = -1;
    int32_t loopEnd = -1;
};

class SamplePlayer {
public:
    static constexpr int32_t kChunkFrames = 2048;
    static constexpr int32_t kTailFrames = 32;

    SamplePlayer();
    ~SamplePlayer() = default;

    // Converts the sample at `rate` into `into` with this player's converter.
    // A player without a sample, a sample without data or rate, or a rate of 0
    // leaves `into` empty (length 0), which plays nothing.
    void convert(float rate, SampleRecording& into);
    // Plays `recording` from now on (not owned; null plays nothing). Its loop
    // replaces a former one; the position is scaled by its ratio.
    void use(const SampleRecording* recording);
    // Converts at the player's rate into the player's own storage and uses it.
    void prepare();

    // out := in + gain x recording, advancing; in and out may be the same.
    void addTo(const StereoBuffers& in, StereoBuffers& out, int frames, float gain);
    // out := recording, advancing.
    void copyTo(StereoBuffers& out, int frames);

    bool looping() const { return loopEnabled && loopBegin >= 0 && loopEnd >= 0; }
    const SampleRecording* recording() const { return m_recording; }

    float rate = 0.0f;
    ISample* sample = nullptr;
    int32_t length = 0;
    bool playing = false;
    int32_t position = 0;
    bool loopEnabled = true;
    int32_t loopBegin = -1;
    int32_t loopEnd = -1;

private:
    // The frame to read now, or -1 when the player stops here.
    int32_t frameAt();
    void advance(bool loops);

    const SampleRecording* m_recording = nullptr;
    SampleRecording m_own;
    // Made by the first conversion: players fed recordings made elsewhere need none.
    std::unique_ptr<CSampleRateConvertBank> m_converter;
};

}  // namespace libFX
