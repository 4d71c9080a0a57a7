// The data side of a scope: audio condensed into (minimum, maximum) points,
// a ring of the newest points per layer. The audio thread gathers and
// stores; a drawing thread copies the rings between tryLock and unlock.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"

namespace Velum {

struct ScopePoint {
    float min;
    float max;
};

// What one layer takes from a block.
struct ScopeLayerSource {
    enum : int32_t { kOneBuffer = 1, kTwoBuffers = 2 };
    enum : int32_t { kFirstOnly = 1, kSecondOnly = 2, kBoth = 4 };
    int32_t kind;           // kOneBuffer, kTwoBuffers; any other value gives (0, 0)
    int32_t channelSelect;  // kTwoBuffers only: kFirstOnly, kSecondOnly, anything else both
    float* first;
    float* second;
};

class IScopeDataProvider {
public:
    virtual int32_t getLayerCount() = 0;
    virtual bool tryLock() = 0;
    virtual void unlock() = 0;
    virtual void lock() = 0;
    virtual void setPointCount(int32_t points) = 0;
    // Caller holds the lock. Oldest point first; always true.
    virtual bool copyLayerPoints(int32_t layer, ScopePoint* out, int32_t count) = 0;
    virtual ~IScopeDataProvider() = default;
    virtual void resetAccumulator() = 0;
    virtual void setTimeWindow(float ms) = 0;
    virtual void setSampleRate(float hz) = 0;
    virtual void setLayerCount(int32_t layers) = 0;
    // One source per layer.
    virtual void pushSamples(ScopeLayerSource* const* sources, int32_t count) = 0;
    virtual void commitPoint() = 0;
};

class CMultiLayerScopeDataProvider : public IScopeDataProvider {
public:
    static constexpr int32_t kMaxLayers = 10;
    // Finished points held while a drawing thread has the lock.
    static constexpr int32_t kHeldPoints = 64;

    CMultiLayerScopeDataProvider();
    ~CMultiLayerScopeDataProvider() override;
    CMultiLayerScopeDataProvider(const CMultiLayerScopeDataProvider&) = delete;
    CMultiLayerScopeDataProvider& operator=(const CMultiLayerScopeDataProvider&) = delete;

    int32_t getLayerCount() override { return m_layerCount.load(std::memory_order_relaxed); }
    bool tryLock() override { return m_lock.tryEnter(); }
    void unlock() override { m_lock.leave(); }
    void lock() override { m_lock.enter(); }
    // Held at 1 or more; new cleared rings, write position 0.
    void setPointCount(int32_t points) override;
    bool copyLayerPoints(int32_t layer, ScopePoint* out, int32_t count) override;
    // Restarts the gathering and the write position; the rings keep their points.
    void resetAccumulator() override;
    void setTimeWindow(float ms) override;
    void setSampleRate(float hz) override;
    // Held within 0 .. kMaxLayers; new cleared rings, write position 0.
    void setLayerCount(int32_t layers) override;
    // Audio thread; allocates nothing and never waits for the lock.
    void pushSamples(ScopeLayerSource* const* sources, int32_t count) override;
    // Stores the gathered point of every layer; while the lock is busy the
    // point waits and goes in, in order, with the next one.
    void commitPoint() override;

    float getSamplesPerPoint() const { return m_samplesPerPoint.load(std::memory_order_relaxed); }
    int32_t getPointCount() const { return m_pointCount; }
    // Samples gathered into the point under construction.
    int32_t getSampleCounter() const { return m_restart.load(std::memory_order_relaxed) ? 0 : m_sampleCounter; }
    // Caller holds the lock.
    int32_t getWritePosition() const { return m_writePosition; }

private:
    struct Layer {
        ScopePoint* ring = nullptr;
        float min = 0.0f;
        float max = 0.0f;
    };

    // Replaces every ring with a cleared one of the current count for the
    // first `layers` slots; nothing changes when memory is short.
    void replaceRings(int32_t points, int32_t layers);
    void updateSamplesPerPoint();
    void storeHeld();

    float m_timeWindow = 200.0f;
    float m_sampleRate = 44100.0f;
    std::atomic<float> m_samplesPerPoint{44.1f};
    int32_t m_sampleCounter = 0;
    int32_t m_pointCount = 200;
    std::atomic<int32_t> m_layerCount{0};
    int32_t m_writePosition = 0;
    CCriticalSection m_lock;
    // Settings changes from other threads, serialised among themselves.
    CCriticalSection m_settingsLock;
    std::atomic<bool> m_restart{false};
    Layer m_layers[kMaxLayers];
    ScopePoint m_held[kHeldPoints][kMaxLayers] = {};
    int32_t m_heldCount = 0;
};

}  // namespace Velum
