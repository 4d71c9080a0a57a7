#include "dsp/SampleRateConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "CORE/CoreSampleVector.h"
#include "dsp/FXBase.h"

namespace libFX {

namespace {
inline void recursion(const float* in, float* out, int n, float b0, float b1, float b2, float a1,
                      float a2, float& s1, float& s2) {
    for (int j = 0; j < n; ++j) {
        const float w = in[j] + a1 * s1 + a2 * s2;
        const float y = b0 * w + b1 * s1 + b2 * s2;
        s2 = s1;
        s1 = w;
        out[j] = y;
    }
}

inline void flushTiny(float& s) {
    if (s > -1e-19f && s < 1e-19f) s = 0.0f;
}
}  // namespace

void CBiQuad_32::setSampleRate(float hz) { samplePeriod = 1.0f / hz; }

void CBiQuad_32::beginCoefficientChange() {
    if (changePending != 1) {
        oldB0 = b0;
        oldB1 = b1;
        oldB2 = b2;
        oldA1 = a1;
        oldA2 = a2;
        oldState1 = state1;
        oldState2 = state2;
    }
    changePending = 1;
}

float CBiQuad_32::warp(float cutoff) const {
    const float f = std::min(0.499f / samplePeriod, cutoff);
    return std::tan(f * 3.14159274f * samplePeriod);
}

void CBiQuad_32::setLowPass(float cutoff, float damping) {
    beginCoefficientChange();
    const float k = warp(cutoff);
    const float d = (damping + k) * k + 1.0f;
    b0 = b2 = k * k / d;
    b1 = 2.0f * k * k / d;
    a1 = -2.0f * (k * k - 1.0f) / d;
    a2 = -((k - damping) * k + 1.0f) / d;
}

void CBiQuad_32::setHighPass(float cutoff, float damping) {
    beginCoefficientChange();
    const float k = warp(cutoff);
    const float d = (damping + k) * k + 1.0f;
    b0 = b2 = 1.0f / d;
    b1 = -2.0f / d;
    a1 = -2.0f * (k * k - 1.0f) / d;
    a2 = -((k - damping) * k + 1.0f) / d;
}

void CBiQuad_32::setHighShelf(float corner, float gainDb) {
    beginCoefficientChange();
    const float k = warp(corner);
    const float v = std::pow(10.0f, std::fabs(gainDb) / 20.0f);
    const float r = 1.41421354f;
    const float k2 = k * k;
    const float root2v = std::sqrt(2.0f * v);
    if (gainDb >= 0.0f) {
        const float d = 1.0f + r * k + k2;
        b0 = (v + root2v * k + k2) / d;
        b1 = 2.0f * (k2 - v) / d;
        b2 = (v - root2v * k + k2) / d;
        a1 = -2.0f * (k2 - 1.0f) / d;
        a2 = -(1.0f - r * k + k2) / d;
    } else {
        const float e = v + root2v * k + k2;
        b0 = (1.0f + r * k + k2) / e;
        b1 = 2.0f * (k2 - 1.0f) / e;
        b2 = (1.0f - r * k + k2) / e;
        const float s = std::sqrt(2.0f / v) * k;
        const float q = k2 / v;
        a1 = -2.0f * (q - 1.0f) / (1.0f + s + q);
        a2 = -(1.0f - s + q) / (1.0f + s + q);
    }
}

void CBiQuad_32::setCoefficients(float nb0, float nb1, float nb2, float na1, float na2) {
    beginCoefficientChange();
    b0 = nb0;
    b1 = nb1;
    b2 = nb2;
    a1 = na1;
    a2 = na2;
}

void CBiQuad_32::reset() {
    state1 = state2 = oldState1 = oldState2 = 0.0f;
    std::fill(std::begin(fadeBuffer), std::end(fadeBuffer), 0.0f);
}

void CBiQuad_32::process(const float* in, float* out, int n) {
    if (changePending == 0) {
        recursion(in, out, n, b0, b1, b2, a1, a2, state1, state2);
    } else {
        const int m = std::min(n, 40);
        if (m > 0) recursion(in, fadeBuffer, m, oldB0, oldB1, oldB2, oldA1, oldA2, oldState1, oldState2);
        recursion(in, out, n, b0, b1, b2, a1, a2, state1, state2);
        const int head = std::min(n, 10);
        for (int j = 0; j < head; ++j) out[j] = fadeBuffer[j];
        const int blend = m - 10;
        for (int j = 0; j < blend; ++j) {
            const float wOld = static_cast<float>(blend - j) / static_cast<float>(blend);
            const float wNew = static_cast<float>(j) / static_cast<float>(blend);
            out[10 + j] = fadeBuffer[10 + j] * wOld + out[10 + j] * wNew;
        }
        changePending = 0;
    }
    flushTiny(state1);
    flushTiny(oldState1);
}

CSampleRateConvert_32::CSampleRateConvert_32() : filter(new CBiQuad_32) {
    filter->reset();
    clearBuffers();
    updateFilter();
}

CSampleRateConvert_32::~CSampleRateConvert_32() {
    delete filter;
    releaseBuffers();
}

void CSampleRateConvert_32::releaseBuffers() {
    freeFloatBuffer(historyStore);
    freeFloatBuffer(ring);
    historyStore = history = ring = nullptr;
    writePos = readPos = ringEnd = nullptr;
}

void CSampleRateConvert_32::updateFilter() {
    float base;
    if (inRate < outRate) {
        filter->setSampleRate(outRate);
        base = inRate;
    } else {
        filter->setSampleRate(inRate);
        base = outRate;
    }
    filter->setLowPass(0.5f * base, 0.8f);
    ratio = static_cast<double>(inRate) / static_cast<double>(outRate);
    position = 2.0;
}

void CSampleRateConvert_32::setInputRate(float hz) {
    ready = false;
    inRate = hz;
    updateFilter();
}

void CSampleRateConvert_32::setOutputRate(float hz) {
    ready = false;
    outRate = hz;
    updateFilter();
}

bool CSampleRateConvert_32::setupBuffers(int maxIn, int maxOut) {
    ready = false;
    releaseBuffers();
    // Counts the arrays cannot hold are refused like a failed allocation.
    constexpr int kLimit = 1 << 28;
    const float half = outRate / 12000.0f + 0.5f;
    if (!(half >= 0.0f && half < static_cast<float>(kLimit)) || maxIn < 0 || maxIn > kLimit ||
        maxOut < 0 || maxOut > kLimit)
        return false;
    const int c = static_cast<int>(half);
    ringLength = maxOut + 2 * c + 2;
    historyLength = maxIn + 10;
    maxOutFrames = maxOut;
    prefill = c + 1;
    ring = allocZeroedFloats(ringLength);
    historyStore = allocZeroedFloats(historyLength + 1);
    if (!ring || !historyStore) {
        releaseBuffers();
        return false;
    }
    history = historyStore + 1;
    ringEnd = ring + ringLength;
    readPos = ring;
    writePos = ring + prefill;
    filter->reset();
    return true;
}

void CSampleRateConvert_32::clearBuffers() {
    if (ring) {
        clearFloats(ring, ringLength);
        readPos = ring;
        writePos = ring + prefill;
    }
    if (historyStore) clearFloats(historyStore, historyLength + 1);
}

void CSampleRateConvert_32::reset() {
    filter->reset();
    clearBuffers();
}

template <typename Put>
int CSampleRateConvert_32::convert(const float* in, int frames, Put put) {
    // An empty block yields nothing and changes nothing; a restarted reader
    // with a ratio below 0.5 would otherwise get a negative count.
    if (frames < 1) return 0;
    if (inRate < outRate)
        vectorOpA(in, history + 4, frames);
    else
        filter->process(in, history + 4, frames);
    const double p0 = position;
    const int count = static_cast<int>((frames + 1.0 - p0) / ratio + 1.0);
    for (int j = 0; j < count; ++j) {
        const int i = static_cast<int>(position);
        const float t = static_cast<float>(position) - static_cast<float>(i);
        const float x0 = history[i - 1], x1 = history[i], x2 = history[i + 1], x3 = history[i + 2];
        put(x1 + t * ((x2 - x0) * 0.5f +
                      t * ((((x1 - x2) * 3.0f - x0 + x3) * t - (5.0f * x1 + x3)) * 0.5f + (x0 + x2 + x2))));
        position += ratio;
    }
    position = (p0 - frames) + count * ratio;
    for (int k = 0; k < 4; ++k) history[k] = history[frames + k];
    return count;
}

int CSampleRateConvert_32::process(const float* in, float* out, int frames) {
    if (copies()) {
        vectorOpA(in, out, frames);
        return frames;
    }
    int j = 0;
    return convert(in, frames, [&](float y) { out[j++] = y; });
}

void CSampleRateConvert_32::processFixed(const float* in, float* out, int inFrames, int outFrames) {
    if (copies()) {
        vectorOpA(in, out, outFrames);
        return;
    }
    convert(in, inFrames, [&](float y) {
        *writePos = y;
        if (++writePos >= ringEnd) writePos = ring;
    });
    for (int j = 0; j < outFrames; ++j) {
        out[j] = *readPos;
        if (++readPos >= ringEnd) readPos = ring;
    }
}

}  // namespace libFX
