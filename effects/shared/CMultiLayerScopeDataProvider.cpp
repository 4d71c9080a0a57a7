/*
 * Condenses the samples of several layers into minimum and maximum pairs and keeps the newest in
 * rings for a drawing thread. pushSamples gathers until a point is full, commitPoint queues it in
 * m_held, and storeHeld empties that queue into the rings when m_lock is free. m_lock guards the
 * rings and the write position, while the gathering state belongs to the pushing thread. Setters
 * that replace rings take m_settingsLock first and m_lock inside it, an order to keep.
 */
#include "effects/shared/CMultiLayerScopeDataProvider.h"

#include <algorithm>
#include <new>

#include "ipps.h"

namespace Velum {

namespace {

// Minimum and maximum of n samples from offset; (0, 0) without a buffer.
void minMaxOf(const float* buffer, int32_t offset, int32_t n, float& lo, float& hi) {
    lo = hi = 0.0f;
    if (buffer) ippsMinMax_32f(buffer + offset, n, &lo, &hi);
}

void gather(const ScopeLayerSource* s, int32_t offset, int32_t n, float& lo, float& hi) {
    lo = hi = 0.0f;
    if (!s) return;
    if (s->kind == ScopeLayerSource::kOneBuffer) {
        minMaxOf(s->first, offset, n, lo, hi);
    } else if (s->kind == ScopeLayerSource::kTwoBuffers) {
        if (s->channelSelect == ScopeLayerSource::kFirstOnly) {
            minMaxOf(s->first, offset, n, lo, hi);
        } else if (s->channelSelect == ScopeLayerSource::kSecondOnly) {
            minMaxOf(s->second, offset, n, lo, hi);
        } else {
            float lo2, hi2;
            minMaxOf(s->first, offset, n, lo, hi);
            // A missing second buffer counts as (0, 0): a first buffer spanning 0.2 to 0.5 then
            // gives 0 to 0.5.
            minMaxOf(s->second, offset, n, lo2, hi2);
            lo = std::min(lo, lo2);
            hi = std::max(hi, hi2);
        }
    }
}

}  // namespace

CMultiLayerScopeDataProvider::CMultiLayerScopeDataProvider() {
    m_lock.create();
    m_settingsLock.create();
    updateSamplesPerPoint();
}

CMultiLayerScopeDataProvider::~CMultiLayerScopeDataProvider() {
    for (Layer& l : m_layers) delete[] l.ring;
    m_settingsLock.destroy();
    m_lock.destroy();
}

void CMultiLayerScopeDataProvider::updateSamplesPerPoint() {
    const float spp = m_timeWindow * m_sampleRate * 0.001f / float(m_pointCount);
    // With 200 ms, 44100 Hz and 200 points this is 44.1. A result that is not a number fails the
    // comparison and becomes 1 as well.
    m_samplesPerPoint.store(spp >= 1.0f ? spp : 1.0f, std::memory_order_relaxed);
}

void CMultiLayerScopeDataProvider::replaceRings(int32_t points, int32_t layers) {
    // Made before the lock, swapped under it, released after it.
    ScopePoint* fresh[kMaxLayers] = {};
    for (int32_t i = 0; i < layers; ++i) {
        fresh[i] = new (std::nothrow) ScopePoint[size_t(points)]();
        if (!fresh[i]) {
            for (ScopePoint* r : fresh) delete[] r;
            return;
        }
    }
    m_lock.enter();
    // After the swap fresh holds the old rings, and the slots from layers up hold null, which
    // copyLayerPoints and storeHeld test for.
    for (int32_t i = 0; i < kMaxLayers; ++i) std::swap(m_layers[i].ring, fresh[i]);
    m_pointCount = points;
    m_layerCount.store(layers, std::memory_order_relaxed);
    m_writePosition = 0;
    m_lock.leave();
    for (ScopePoint* r : fresh) delete[] r;
}

void CMultiLayerScopeDataProvider::setPointCount(int32_t points) {
    CScopedLock guard(&m_settingsLock);
    replaceRings(std::max(points, 1), getLayerCount());
    updateSamplesPerPoint();
}

void CMultiLayerScopeDataProvider::setLayerCount(int32_t layers) {
    CScopedLock guard(&m_settingsLock);
    replaceRings(m_pointCount, std::clamp(layers, 0, kMaxLayers));
}

void CMultiLayerScopeDataProvider::setTimeWindow(float ms) {
    CScopedLock guard(&m_settingsLock);
    m_timeWindow = ms;
    updateSamplesPerPoint();
}

void CMultiLayerScopeDataProvider::setSampleRate(float hz) {
    CScopedLock guard(&m_settingsLock);
    m_sampleRate = hz;
    updateSamplesPerPoint();
}

void CMultiLayerScopeDataProvider::resetAccumulator() {
    // Only a flag, because the counters belong to the pushing thread, which clears them at its
    // next block.
    m_restart.store(true, std::memory_order_relaxed);
    CScopedLock guard(&m_lock);
    m_writePosition = 0;
}

bool CMultiLayerScopeDataProvider::copyLayerPoints(int32_t layer, ScopePoint* out, int32_t count) {
    if (layer < 0 || layer >= kMaxLayers || !out || !m_layers[layer].ring) return true;
    const ScopePoint* ring = m_layers[layer].ring;
    const int32_t n = std::min(count, m_pointCount);
    // The write position is the next slot to be overwritten, hence the oldest point: with 4 points
    // and position 1 the order is 1, 2, 3, 0. A count below the ring size copies the oldest ones.
    int32_t at = m_writePosition;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = ring[at];
        if (++at >= m_pointCount) at = 0;
    }
    return true;
}

void CMultiLayerScopeDataProvider::pushSamples(ScopeLayerSource* const* sources, int32_t count) {
    if (m_restart.exchange(false, std::memory_order_relaxed)) {
        m_sampleCounter = 0;
        m_heldCount = 0;
    }
    const int32_t layers = getLayerCount();
    for (int32_t offset = 0; offset < count;) {
        const float spp = getSamplesPerPoint();
        // At 44.1 samples per point the first chunk is 44; the remaining 0.1 truncates to 0 and is
        // raised to 1, so the point closes at 45 samples. The lower bound also keeps the loop
        // moving when the samples per point drop below the counter.
        int32_t chunk = int32_t(spp - float(m_sampleCounter));
        chunk = std::clamp(chunk, 1, count - offset);
        for (int32_t i = 0; i < layers; ++i) {
            float lo, hi;
            gather(sources ? sources[i] : nullptr, offset, chunk, lo, hi);
            Layer& l = m_layers[i];
            if (m_sampleCounter == 0) {
                l.min = lo;
                l.max = hi;
            } else {
                l.min = std::min(l.min, lo);
                l.max = std::max(l.max, hi);
            }
        }
        if (float(m_sampleCounter + chunk) >= spp) {
            m_sampleCounter = 0;
            commitPoint();
        } else {
            m_sampleCounter += chunk;
        }
        offset += chunk;
    }
}

void CMultiLayerScopeDataProvider::commitPoint() {
    // Once all 64 places are taken, the newest point overwrites the last one, so a long wait costs
    // points and not memory or time.
    const int32_t slot = std::min(m_heldCount, kHeldPoints - 1);
    for (int32_t i = 0; i < kMaxLayers; ++i) m_held[slot][i] = {m_layers[i].min, m_layers[i].max};
    m_heldCount = slot + 1;
    if (!m_lock.tryEnter()) return;
    storeHeld();
    m_lock.leave();
}

// Caller holds m_lock, so the layer count, the rings and m_pointCount belong together throughout
// the loop.
void CMultiLayerScopeDataProvider::storeHeld() {
    const int32_t layers = getLayerCount();
    for (int32_t k = 0; k < m_heldCount; ++k) {
        for (int32_t i = 0; i < layers; ++i)
            if (m_layers[i].ring) m_layers[i].ring[m_writePosition] = m_held[k][i];
        if (++m_writePosition >= m_pointCount) m_writePosition = 0;
    }
    m_heldCount = 0;
}

}  // namespace Velum
