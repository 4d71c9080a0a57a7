/*
 * Converts a recorded noise to the engine's rate and plays it, looped or once, from a position
 * that carries over between blocks. convert fills a recording without touching the playback state,
 * and use then points the player at it; prepare runs both on the player's own storage. For each
 * frame of a block, frameAt gives the index to read or stops the player, and advance moves on. A
 * recording handed to use has to outlive its playing.
 */
#include "effects/groovewear/SamplePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/CopyStereoChannels.h"

namespace libFX {

namespace {
constexpr float kSilentGain = 1e-19f;
// Longest recording a player converts to: beyond it the player stays silent.
constexpr double kMaxLength = double(1 << 27);

// A converted frame index, held within 0..length.
int32_t scaledBound(int32_t frames, double ratio, int32_t length) {
    // A negative or not-a-number product becomes 0, and a bound past the data is held at its end.
    // CracklesNoise1 is listed with 213711 frames and a loop end of 243046, so at ratio 1 the end
    // becomes 213711.
    const double v = std::trunc(double(frames) * ratio);
    return v > 0.0 ? int32_t(std::min(v, double(length))) : 0;
}
}  // namespace

SamplePlayer::SamplePlayer() = default;

// Empties into first, so each early return leaves a recording that plays nothing. The converter is
// kept and reused, so two conversions on one player must not overlap.
void SamplePlayer::convert(float toRate, SampleRecording& into) {
    into.buffer.release();
    into.rate = toRate;
    into.ratio = 0.0;
    into.length = 0;
    into.hasLoop = false;
    into.loopBegin = into.loopEnd = -1;
    if (!sample || !(toRate > 0.0f)) return;
    // An empty sample (its pack entry missing) has no rate and no data.
    const float fromRate = sample->getSampleRate();
    float* const* channels = sample->getChannelData();
    const int32_t frames = sample->getFrameCount();
    if (!(fromRate > 0.0f) || !channels || !channels[0] || !channels[1] || frames <= 0) return;

    if (!m_converter) m_converter = std::make_unique<CSampleRateConvertBank>(2);
    CSampleRateConvertBank& bank = *m_converter;
    bank.setOutputRate(toRate);
    bank.setInputRate(fromRate);
    bank.setMaxBlockSize(kChunkFrames);
    bank.reset();
    // From 44100 to 88200 the ratio is 2, so 219595 frames become 439190.
    const double ratio = double(toRate / fromRate);
    const double length = std::trunc(double(frames) * ratio);
    // The negated test also refuses an infinite or not-a-number length, before the cast to
    // unsigned.
    if (!(length <= kMaxLength)) return;
    into.buffer.resize(unsigned(length) + kTailFrames, 2);
    if (!into.buffer.channels) return;
    into.length = int32_t(length);
    into.ratio = ratio;

    const int32_t capacity = into.buffer.frames;
    int32_t written = 0;
    for (int32_t read = 0; read < frames; read += kChunkFrames) {
        const int32_t chunk = std::min(kChunkFrames, frames - read);
        const float* inputs[2] = {channels[0] + read, channels[1] + read};
        const int32_t produced = bank.convertIn(inputs, chunk);
        // Never past the end of the player's buffer.
        const int32_t n = std::min(produced, capacity - written);
        if (n > 0) {
            std::memcpy(into.buffer.channels[0] + written, bank.buffer.channels[0], sizeof(float) * size_t(n));
            std::memcpy(into.buffer.channels[1] + written, bank.buffer.channels[1], sizeof(float) * size_t(n));
            written += n;
        }
    }

    const SampleLoop loop = sample->getLoop();
    if (loop.begin >= 0 && loop.begin != loop.end) {
        into.hasLoop = true;
        into.loopBegin = scaledBound(loop.begin, ratio, into.length);
        into.loopEnd = scaledBound(loop.end, ratio, into.length);
    }
}

void SamplePlayer::use(const SampleRecording* r) {
    // A recording without frames or storage counts as none, so the block functions need to test
    // this pointer alone.
    m_recording = r && r->length > 0 && r->buffer.channels ? r : nullptr;
    if (!r) return;
    rate = r->rate;
    length = m_recording ? r->length : 0;
    if (!m_recording) return;
    if (r->hasLoop) {
        loopBegin = r->loopBegin;
        loopEnd = r->loopEnd;
    }
    // The position is read as a frame of the source: 1000 at ratio 2 becomes 2000. The clamp keeps
    // the cast within int32_t.
    const double scaled = std::trunc(double(position) * r->ratio);
    position = int32_t(std::clamp(scaled, 0.0, double(INT32_MAX)));
}

// Rebuilds m_own, which may be the recording now playing, so it must not run alongside addTo or
// copyTo.
void SamplePlayer::prepare() {
    if (!sample || rate == 0.0f) return;
    convert(rate, m_own);
    use(&m_own);
}

int32_t SamplePlayer::frameAt() {
    // A position past the data (after a rate change) is the recording's end.
    if (position >= 0 && position < length) return position;
    if (looping()) {
        position = std::min(loopBegin, length);
        return position;
    }
    playing = false;
    position = 0;
    return -1;
}

// loopEnd is exclusive: in a loop of 100 to 200, frame 199 is followed by 100. Frames before
// loopBegin are heard once, as a lead-in.
void SamplePlayer::advance(bool loops) {
    const int32_t p = position + 1;
    if (loops) {
        position = p >= loopEnd ? loopBegin : p;
    } else if (p >= length) {
        playing = false;
        position = 0;
    } else {
        position = p;
    }
}

void SamplePlayer::addTo(const StereoBuffers& in, StereoBuffers& out, int frames, float gain) {
    if (!in.left || !in.right || !out.left || !out.right || frames <= 0) return;
    // The negated test treats a not-a-number gain as silent too. A silent player does not advance,
    // so it resumes at the same frame when the gain returns.
    if (!playing || !(gain >= kSilentGain) || !m_recording) {
        copyStereoChannels(out, in, frames);
        return;
    }
    const bool loops = looping();
    const float* left = m_recording->buffer.channels[0];
    const float* right = m_recording->buffer.channels[1];
    int i = 0;
    for (; i < frames && playing; ++i) {
        const int32_t k = frameAt();
        if (k < 0) break;
        out.left[i] = left[k] * gain + in.left[i];
        out.right[i] = right[k] * gain + in.right[i];
        advance(loops);
    }
    // Reached when the player stops inside the block: the rest of in still has to get to out.
    if (i < frames) {
        const StereoBuffers restIn{in.left + i, in.right + i}, restOut{out.left + i, out.right + i};
        copyStereoChannels(restOut, restIn, frames - i);
    }
}

void SamplePlayer::copyTo(StereoBuffers& out, int frames) {
    if (!out.left || !out.right || frames <= 0) return;
    int i = 0;
    if (playing && m_recording) {
        const bool loops = looping();
        const float* left = m_recording->buffer.channels[0];
        const float* right = m_recording->buffer.channels[1];
        for (; i < frames && playing; ++i) {
            const int32_t k = frameAt();
            if (k < 0) break;
            out.left[i] = left[k];
            out.right[i] = right[k];
            advance(loops);
        }
    }
    // Fills out to its end with zeros, so the caller never reads old samples after a stop or
    // without a recording.
    if (i < frames) {
        std::memset(out.left + i, 0, sizeof(float) * size_t(frames - i));
        std::memset(out.right + i, 0, sizeof(float) * size_t(frames - i));
    }
}

}  // namespace libFX
