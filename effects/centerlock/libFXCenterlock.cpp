/*
 * Runs a stereo block through a pair of crossovers and builds the output from a shared low band
 * and a scaled high band. Setters may be called at any time: they only leave targets or posted
 * values behind. process adopts the newest work buffers, takes up the posted rate, slope and
 * reset, then cuts the block into pieces that fit the buffers. Each piece is copied into the low
 * channels, split in place, and mixed sample by sample while mix and level glide towards their
 * targets.
 */
#include "effects/centerlock/libFXCenterlock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "effects/centerlock/CenterlockParameters.h"
#include "dsp/CopyStereoChannels.h"

namespace Centerlock {

namespace {

// These are indices into WorkBuffers::channel, whose storage holds exactly five channels, so a
// further entry needs a larger allocation there.
enum Channel { kLowLeft, kLowRight, kHighLeft, kHighRight, kMono };

inline bool usableRate(float hz) { return std::isfinite(hz) && hz >= 1.0f && hz <= 1.0e7f; }

}  // namespace

libFXCenterlock::libFXCenterlock() {
    m_split.active = true;
    m_split.mono = false;
    setMaxBlockSize(maxBlockSize);
}

int libFXCenterlock::bufferFrames() const {
    const WorkBuffers* b = m_buffers.current();
    return b ? b->frames : 0;
}

void libFXCenterlock::setParameter(int index, float value) {
    // The glides feed their own result back, so a NaN target would stay in m_mix or m_level for
    // good.
    if (!std::isfinite(value)) return;
    switch (index) {
    case 0: m_mixTarget = value; break;
    case 1: m_splitFreqTarget = value <= 10.0f ? 10.0f : std::min(value, 22050.0f); break;
    case 2: m_pendingSlope = slopeIndex(value); break;
    case 3: m_listenMono = value > 0.5f; break;
    case 4: m_levelTarget = value; break;
    default: break;
    }
}

void libFXCenterlock::setSampleRate(float hz) {
    if (!usableRate(hz)) return;
    sampleRate = hz;
    m_pendingRate = hz;
}

void libFXCenterlock::reset() { m_pendingReset.store(true, std::memory_order_release); }

void libFXCenterlock::setMaxBlockSize(int frames) {
    if (frames < 1) return;
    // Allocation happens on the calling thread, and maxBlockSize changes only once it has
    // succeeded.
    WorkBuffers* fresh = nullptr;
    try {
        fresh = new WorkBuffers(frames);
    } catch (const std::exception&) {
        return;
    }
    maxBlockSize = frames;
    m_buffers.offer(fresh);
}

// Each exchange empties its slot, so a value is applied once and the last of several posts wins.
// Reset comes last, so its setFrequency call follows any new rate and slope.
void libFXCenterlock::applyMailbox() {
    if (const float rate = m_pendingRate.exchange(0.0f); rate > 0.0f) {
        m_rate = rate;
        m_split.left.setSampleRate(rate);
        m_split.right.setSampleRate(rate);
    }
    if (const int32_t slope = m_pendingSlope.exchange(-1); slope >= 0) {
        for (CrossoverSplit* s : {&m_split.left, &m_split.right}) {
            s->setSlope(kSlopeTable[slope]);
            s->reset();
        }
    }
    if (m_pendingReset.exchange(false, std::memory_order_acq_rel)) {
        m_splitFreq = m_splitFreqTarget;
        m_level = m_levelTarget;
        m_mix = m_mixTarget;
        silentFrames = 0;
        // -100 is more than 5 away from any frequency in 10 .. 22050, so the first chunk of the
        // next glide always sets the filters.
        m_appliedFreq = kUnapplied;
        for (CrossoverSplit* s : {&m_split.left, &m_split.right}) {
            s->setFrequency(m_splitFreq);
            s->reset();
        }
    }
}

void libFXCenterlock::splitFrames(WorkBuffers& b, int from, int to) {
    float *lowL = b.channel(kLowLeft), *lowR = b.channel(kLowRight);
    float *highL = b.channel(kHighLeft), *highR = b.channel(kHighRight), *mono = b.channel(kMono);
    for (int i = from; i < to; ++i) {
        crossover_frame::splitKeepingDouble(m_split.left, lowL[i], lowL[i], highL[i]);
        crossover_frame::splitKeepingDouble(m_split.right, lowR[i], lowR[i], highR[i]);
        mono[i] = (lowL[i] + lowR[i]) * 0.5f;
    }
}

void libFXCenterlock::runPiece(WorkBuffers& b, const StereoBuffers& in, StereoBuffers& out, int at, int frames) {
    float *lowL = b.channel(kLowLeft), *lowR = b.channel(kLowRight);
    float *highL = b.channel(kHighLeft), *highR = b.channel(kHighRight), *mono = b.channel(kMono);
    // The low channels carry the input into the split, which writes over it.
    std::copy_n(in.left + at, frames, lowL);
    std::copy_n(in.right + at, frames, lowR);

    const float target = m_splitFreqTarget;
    // The glide rests once it is within 1 Hz of the target. Until then it advances once per chunk
    // of about 1 ms, 44 frames at 44100 Hz.
    if (std::fabs(m_splitFreq - target) > 1.0f) {
        const int chunk = std::max(1, static_cast<int>(double(m_rate) * 0.001));
        for (int from = 0; from < frames; from += chunk) {
            m_splitFreq = static_cast<float>(double(m_splitFreq) + 1e-19 +
                                             (double(target) - double(m_splitFreq)) * kFrequencyGlide);
            const int32_t whole = static_cast<int32_t>(m_splitFreq);
            // Filters are set again only after a move of more than 5 whole Hz. Gliding from 205.48
            // to 1000 with 205 applied, 210.92 is skipped (difference 5) and 216.33 is applied as
            // 216.
            if (std::abs(m_appliedFreq - whole) > 5) {
                m_split.left.setFrequency(m_splitFreq);
                m_split.right.setFrequency(m_splitFreq);
                m_appliedFreq = whole;
            }
            splitFrames(b, from, std::min(frames, from + chunk));
        }
    } else {
        splitFrames(b, 0, frames);
    }

    if (m_mix > 0.999f) m_mix = 1.0f;
    const float mixTarget = m_mixTarget, levelTarget = m_levelTarget;
    const bool listen = m_listenMono;
    float* outL = out.left + at;
    float* outR = out.right + at;
    for (int i = 0; i < frames; ++i) {
        // The mix keeps gliding while Listen Mono is on, whereas the level below stands still.
        m_mix = static_cast<float>(double(m_mix) + 1e-19 + (double(mixTarget) - double(m_mix)) * kMixGlide);
        if (listen) {
            outL[i] = outR[i] = mono[i];
            continue;
        }
        m_level = static_cast<float>(double(m_level) + (double(levelTarget) - double(m_level)) * kLevelGlide);
        const float midHigh = (highL[i] + highR[i]) * 0.5f;
        // At level 1 mid plus side gives back highL; at level 0 both outputs get the same highs.
        const float sideHigh = static_cast<float>(double(m_level) * 0.5 * (double(highL[i]) - double(highR[i])));
        const float dryL = lowL[i] + highL[i], dryR = lowR[i] + highR[i];
        // Dry is the recombined split, not the input, so both sides of the blend have passed the
        // same filters. With lows 0.6 and 0.2, highs 0.1 and 0.3, level 1 and mix 1, left goes
        // from 0.7 to 0.5 and right from 0.5 to 0.7.
        outL[i] = dryL + m_mix * (mono[i] + midHigh + sideHigh - dryL);
        outR[i] = dryR + m_mix * (mono[i] + midHigh - sideHigh - dryR);
    }
}

void libFXCenterlock::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    WorkBuffers* b = m_buffers.adopt();
    // Runs before the frame count is tested, so even an empty call takes up posted changes.
    applyMailbox();
    if (frames <= 0) return;
    if (!b) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // Blocks longer than the buffers run in pieces of their length.
    for (int at = 0; at < frames; at += b->frames) runPiece(*b, in, out, at, std::min(b->frames, frames - at));
}

}  // namespace Centerlock
