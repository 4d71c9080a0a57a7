#include "effects/glaciate/engine/FreezingBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Glaciate {

namespace {
constexpr double kHalfPi = 1.57079632679489661923;
// The largest grain the effect's table allows; longer ones clear the rest at once.
constexpr int kLongestGrain = 4096;
// How far behind the read point the spectral reader starts its frame.
constexpr int kFrameLead = 2048;
}  // namespace

libFXFreezingBuffer::libFXFreezingBuffer(CCriticalSection* engineLock, int frames) : lock(engineLock) {
    if (frames < 1 || frames > INT32_MAX - kSpareFrames) frames = kDefaultLength;
    if (ring.replace(unsigned(frames + kSpareFrames), 2))
        ringLength = frames;
    else if (frames != kDefaultLength && ring.replace(kDefaultLength + kSpareFrames, 2))
        ringLength = kDefaultLength;
}

double libFXFreezingBuffer::windowExponent(float overlap) {
    const double o = 1.0 - overlap;
    return 10.0 * o * o + 2.0;
}

void libFXFreezingBuffer::rewind() {
    grainSize = grainSizeTarget;
    readPosition = 0.0;
    frameStart = -frameLength;
    frameCounter = 0;
    grainPhase = grainLength = grainSizeTarget;
    halfGrain = grainLength / 2.0;
    inverseGrain = 1.0 / grainLength;
    grainGlide = false;
}

void libFXFreezingBuffer::clearAndRewind() {
    writeIndex = 0;
    // What was written since the last clear; the part a rewind left for clearing ahead lies inside it.
    ring.clearFront(written);
    written = 0;
    clearFront = clearEnd = 0;
    rewind();
}

void libFXFreezingBuffer::clearFrames(ZeroPageChannels& b, int from, int to) {
    for (unsigned c = 0; c < b.channelCount; ++c) std::fill(b.channels[c] + from, b.channels[c] + to, 0.0f);
}

void libFXFreezingBuffer::rewindClearingAhead() {
    writeIndex = 0;
    rewind();
    if (!ring.channels) return;
    // Both readers stay behind the read point: the grains by up to a frame and
    // half a grain, the spectral frame by up to a frame and its lead.
    const int behind = frameLength + kFrameLead + kLongestGrain + kSpareFrames;
    if (behind >= ringLength / 2) {
        clearAndRewind();
        return;
    }
    clearEnd = ringLength - behind;
    // Past what was written the ring holds zeros already.
    clearFrames(ring, clearEnd, std::clamp(int(written), clearEnd, int(ring.frames)));
    clearFront = 0;
}

void libFXFreezingBuffer::clearAhead(int n) {
    // Reads wrap to what is cleared only while the grains and the frame stay as
    // short as the tail assumes and the read point moves forward by at most 2.
    const double h = rateSwitch ? rate : 1.0;
    const bool bounded = frameLength + kFrameLead + kLongestGrain + kSpareFrames <= ringLength - clearEnd &&
                         grainLength <= kLongestGrain && grainSizeTarget <= kLongestGrain &&
                         grainSize <= kLongestGrain && h >= 0.0 && h <= 2.0 && readPosition >= 0.0;
    int64_t to = clearEnd;
    if (bounded) {
        // Past the write index and the read point with all this call's frames, and
        // at least two frames a frame, so that the clear ends before the ring wraps.
        const int64_t reach = std::max<int64_t>(writeIndex, int64_t(readPosition)) + 2 * int64_t(n) + 2;
        to = std::min<int64_t>(clearEnd, std::max<int64_t>(reach, clearFront + 2 * int64_t(n)));
    }
    // Past what was written the ring holds zeros already.
    clearFrames(ring, clearFront, std::clamp(int(written), int(clearFront), int(to)));
    clearFront = int32_t(to);
}

bool libFXFreezingBuffer::setRecordLength(int frames) {
    CScopedLock guard(lock);
    if (frames > 0) {
        if (frames > INT32_MAX - kSpareFrames) return false;
        if (frames != ringLength || !ring.channels) {
            if (!ring.replace(static_cast<unsigned>(frames + kSpareFrames), 2)) return false;
            ringLength = frames;
            written = 0;
        }
    }
    clearAndRewind();
    return true;
}

int libFXFreezingBuffer::readOffset() const {
    int offset = static_cast<int>(readPosition) - writeIndex;
    if (offset > 0) offset -= ringLength;
    return offset;
}

// Linear interpolation between the samples at int(d) - 1 and int(d), d already
// inside the ring.
inline double libFXFreezingBuffer::grainSample(const float* channel, double d) const {
    int i = static_cast<int>(d);
    if (i >= ringLength) i -= ringLength;
    const int j = i == 0 ? ringLength - 1 : i - 1;
    const double a = channel[i];
    return a + (static_cast<double>(channel[j]) - a) * (1.0 - d + i);
}

void libFXFreezingBuffer::processGrains(const float* inL, const float* inR, float* outL, float* outR, int n) {
    if (n <= 0 || !ring.channels || ringLength < 1) return;
    float* const left = ring.channels[0];
    float* const right = ring.channels[1];
    const double len = ringLength;
    const double h = rateSwitch ? rate : 1.0;
    if (restart.exchange(false)) readPosition = writeIndex;
    if (clearFront < clearEnd) clearAhead(n);
    if (h == 1.0) readPosition = std::trunc(readPosition);
    // The loop writes frames writeIndex .. writeIndex + n - 1, wrapping to 0 past the end.
    written = int32_t(std::max<int64_t>(written, std::min<int64_t>(ringLength, int64_t(writeIndex) + n)));
    const double exponent = windowExponent(overlap);
    const bool squareWindow = exponent == 2.0;
    const bool standing = h == 1.0 && pitchRatioD == 1.0;

    auto wrap = [len](double d) {
        if (d < 0.0) {
            d += len;
            if (d < 0.0) d = std::fmod(d, len) + len;  // rings shorter than a frame
        }
        return d;
    };
    // Windows of the last phase of each grain: standing grains reuse them.
    double key1 = NAN, win1 = 0.0, key2 = NAN, win2 = 0.0;
    auto window = [&](double phase, double& key, double& w) {
        if (phase != key) {
            key = phase;
            w = std::cos(kHalfPi * (2.0 * phase - grainLength) / grainLength);
            w = std::clamp(w, 0.0, 1.0);
            w = squareWindow ? w * w : std::pow(w, exponent);
        }
        return w;
    };

    // Where every sample the grains read lies past what was written, each reads
    // +0 and gives +0: the ring is not read (nor its pages faulted in).
    auto run = [&]<bool kUnwritten>() {
        for (int k = 0; k < n; ++k) {
            left[writeIndex] = inL[k];
            right[writeIndex] = inR[k];
            const double c = readPosition - frameLength - halfGrain;

            const double w1 = window(grainPhase, key1, win1);
            const double phase2 = grainPhase > halfGrain ? grainPhase - halfGrain : grainPhase + halfGrain;
            const double w2 = window(phase2, key2, win2);
            double sumL, sumR;
            if constexpr (kUnwritten) {
                sumL = sumR = 0.0 * w1 + 0.0 * w2;
            } else {
                const double d1 = wrap(grainPhase + c);
                sumL = grainSample(left, d1) * w1;
                sumR = grainSample(right, d1) * w1;
                const double d2 = wrap(phase2 + c);
                sumL += grainSample(left, d2) * w2;
                sumR += grainSample(right, d2) * w2;
            }
            outL[k] = static_cast<float>(sumL);
            outR[k] = static_cast<float>(sumR);

            double next = grainPhase - h + pitchRatioD;
            if (standing) {
                next = 0.0;
            } else if (next < 0.0) {
                next += grainLength;
            } else if (next >= grainLength) {
                next -= grainLength;
            }
            grainPhase = next;

            if (grainGlide) {
                if (grainSizeTarget - grainSize > 1.0f) {
                    grainSize += (grainSizeTarget - grainSize) * 0.001f;
                } else {
                    grainSize = grainSizeTarget;
                    grainGlide = false;
                }
                grainLength = grainSize;
                halfGrain = grainLength / 2.0;
                inverseGrain = 1.0 / grainLength;
                key1 = key2 = NAN;
            }

            if (++writeIndex >= ringLength) writeIndex = 0;
            readPosition += h;
            if (readPosition >= len) readPosition = std::fmod(readPosition, len);
        }
    };
    if (readsOnlyUnwritten(n, h))
        run.template operator()<true>();
    else
        run.template operator()<false>();
}

bool libFXFreezingBuffer::readsOnlyUnwritten(int n, double h) const {
    // Grain lengths stay within the current, the target and the gliding size;
    // with every one of them 16 or more and the phase step at most 16, the
    // phases stay within [0, longest + 16] and the second grain's within half
    // a grain more.
    const double longest = std::max({grainLength, double(grainSize), double(grainSizeTarget)});
    const double shortest = std::min({grainLength, double(grainSize), double(grainSizeTarget)});
    const double span = 2.0 * n;  // the read point's reach over the call
    if (!(written < ringLength && shortest >= 16.0 && longest <= kLongestGrain && h >= 0.0 && h <= 2.0 &&
          pitchRatioD >= 0.0 && pitchRatioD <= 16.0 && grainPhase >= 0.0 && grainPhase <= longest &&
          readPosition >= 0.0 && readPosition + span < ringLength))
        return false;
    // Reads at int(d) and the sample before it; two samples to spare.
    const double lo = readPosition - frameLength - 0.5 * longest - 2.0;
    const double hi = readPosition + span - frameLength + 1.5 * longest + 18.0;
    if (hi - lo >= ringLength) return false;
    // Below the origin the reads wrap to the ring's end, above it they stay put.
    if (hi < 0.0) return lo + ringLength >= written;
    return lo >= written && hi < ringLength;
}

template <class F>
void libFXFreezingBuffer::walkFrame(int32_t& start, int32_t& counter, int n, F&& f) const {
    int k = 0;
    while (k < n) {
        // The first frame after a rewind starts before the ring's origin:
        // negative positions read from its end.
        int64_t pos = (static_cast<int64_t>(start) + counter) % ringLength;
        if (pos < 0) pos += ringLength;
        // A run ends at the ring's end, the frame's end or the request's end.
        const int run =
            static_cast<int>(std::min<int64_t>({ringLength - pos, int64_t(frameLength - counter), int64_t(n - k)}));
        // Past what was written the ring holds zeros: they are not read (nor faulted in).
        const int stored = static_cast<int>(std::clamp<int64_t>(int64_t(written) - pos, 0, run));
        f(k, int(pos), run, stored);
        k += run;
        counter += run;
        if (counter >= frameLength) {
            counter = 0;
            double next = std::fmod(readPosition - 2048.0 - frameLength, static_cast<double>(ringLength));
            if (next < 0.0) next += ringLength;
            start = static_cast<int32_t>(next);
        }
    }
}

void libFXFreezingBuffer::readFrame(float* outL, float* outR, int n) {
    if (!ring.channels || ringLength < 1) return;
    const float* const left = ring.channels[0];
    const float* const right = ring.channels[1];
    walkFrame(frameStart, frameCounter, n, [&](int k, int pos, int run, int stored) {
        std::copy_n(left + pos, stored, outL + k);
        std::copy_n(right + pos, stored, outR + k);
        std::fill_n(outL + k + stored, run - stored, 0.0f);
        std::fill_n(outR + k + stored, run - stored, 0.0f);
    });
}

bool libFXFreezingBuffer::skipUnwrittenFrame(int n) {
    if (!ring.channels || ringLength < 1) return false;
    int32_t start = frameStart, counter = frameCounter;
    bool unwritten = true;
    walkFrame(start, counter, n, [&](int, int, int, int stored) { unwritten = unwritten && stored == 0; });
    if (!unwritten) return false;
    frameStart = start;
    frameCounter = counter;
    return true;
}

}  // namespace Glaciate
