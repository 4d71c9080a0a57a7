// The host program's WAV reader over arbitrary bytes: a file it accepts has
// 1 to 64 equally long channels that fit in the input, and it never reads past it.
#include <cstdint>
#include <string>

#include "wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vst2host::Audio audio;
    std::string error;
    if (!vst2host::parseWav(data, size, audio, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (audio.channels.empty() || audio.channels.size() > 64 || audio.sampleRate <= 0.0) __builtin_trap();
    for (const auto& c : audio.channels)
        if (c.size() != audio.frames()) __builtin_trap();
    if (audio.frames() * audio.channels.size() * 2 > size) __builtin_trap();
    return 0;
}
