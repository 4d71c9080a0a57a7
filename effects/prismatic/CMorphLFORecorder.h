// Records the morph pad's drag with its timing and, when it stops, resamples the
// movement by time onto the morph LFO's 4096-point path. GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CORE/CoreThreads.h"
#include "effects/prismatic/PrismaticModulation.h"
#include "velum/CTimerObject.h"

namespace Velum {
class CControl;
class CView;
}  // namespace Velum

namespace Prismatic {

class CFXPrismatic1;

struct RecordedPoint {
    float x, y;
    uint64_t time;  // tick count in ms
};

// The path of a recording of n points: the time from the first to the last point
// spread over entries 0..4095, each segment filling up to the next point's entry;
// what no segment reaches is (0, 0). False, path untouched, for fewer than two points.
bool buildMorphPath(const RecordedPoint* points, size_t count, MorphPoint* path);

class CMorphLFORecorder : public Velum::CTimerObject {
public:
    static constexpr int32_t kTimerInterval = 25;
    static constexpr uint64_t kIdleTimeout = 10000;

    explicit CMorphLFORecorder(CFXPrismatic1* effect);
    ~CMorphLFORecorder() override;
    CMorphLFORecorder(const CMorphLFORecorder&) = delete;
    CMorphLFORecorder& operator=(const CMorphLFORecorder&) = delete;

    // Drops earlier points and restarts the idle time; the button is borrowed.
    void startRecording(Velum::CControl* button);
    void addPoint(float x, float y);
    // A stop from anyone but the record button turns the button off and sends
    // its frame "onMorphRecord". Two points or more become the effect's path.
    void stopRecording(const Velum::CView* sender);
    // Stops after more than 10 s without a point.
    void timerFired(int32_t elapsedMs) override;

    bool isRecording() const { return m_recording; }
    // Held while the points are read.
    CCriticalSection& getLock() { return m_lock; }
    const std::vector<RecordedPoint>& getPoints() const { return m_points; }

private:
    CFXPrismatic1* m_effect;
    uint64_t m_lastActivity = 0;
    std::vector<RecordedPoint> m_points;
    Relaxed<bool> m_recording{false};
    CCriticalSection m_lock;
    Velum::CControl* m_button = nullptr;
};

}  // namespace Prismatic
