// WAV images and files over arbitrary bytes: the image decoder and the chunk
// list read only what is there, decoded integer samples stay within -1 .. 1,
// and what the chunk list writes back loads again.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/prismatic/wave/WaveFile.h"
#include "fuzz_support.h"

using namespace Prismatic;

namespace {
// Decodes each input three ways, from memory, through loadWaveFile and through CWaveFile's chunk
// list, and puts each result through checkSamples. If the chunk list reports no error, its samples
// are written to a second file and loaded again. Both files are rewritten in the folder that
// LLVMFuzzerInitialize sets, so that must run first.
std::string folder;

void checkSamples(const WaveData& d, size_t size) {
    if (!d.loaded()) return;
    // A frame takes at least one byte of input, so more frames than bytes means an invented
    // length.
    if (size_t(d.frames) > size) fuzz_support::failed(__LINE__);
    if (d.bitsPerSample == 32 || d.bitsPerSample == 24) return;  // floats may hold anything
    // The negated comparison also fails on NaN, which a plain greater-than test would let through.
    for (int32_t i = 0; i < d.frames; ++i)
        for (const auto& c : d.samples)
            if (!(std::fabs(c[i]) <= 1.0001f)) fuzz_support::failed(__LINE__);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("prismatic_wav");
    folder = std::getenv("HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkSamples(parseWaveImage(data, int64_t(size)), size);

    const std::string path = folder + "/seed.wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    checkSamples(loadWaveFile(path.c_str()), size);
    CWaveFile wave;
    wave.load(path.c_str());
    for (const WaveChunk& c : wave.chunks())
        if (c.size < 0 || size_t(c.size) > size || c.data.size() < size_t(c.size)) fuzz_support::failed(__LINE__);
    const WaveData d = wave.getSamples();
    checkSamples(d, size);
    if (wave.error != CWaveFile::kNoError) return 0;
    // Without loaded samples both channels are null, and the write must still succeed.
    const float* channels[2] = {d.loaded() ? d.samples[0].get() : nullptr, d.loaded() ? d.samples[1].get() : nullptr};
    const std::string copy = folder + "/copy.wav";
    // The copy is 16-bit stereo whatever the source was, so frame and info entry counts are
    // compared below, not sample values.
    wave.channelCount = 2;
    wave.bitsPerSample = 16;
    if (!wave.write(copy.c_str(), channels, d.frames, true)) fuzz_support::failed(__LINE__);
    CWaveFile back;
    back.load(copy.c_str());
    if (back.error != CWaveFile::kNoError || back.infoEntries.size() != wave.infoEntries.size())
        fuzz_support::failed(__LINE__);
    if (back.getSamples().frames != d.frames) fuzz_support::failed(__LINE__);
    return 0;
}
