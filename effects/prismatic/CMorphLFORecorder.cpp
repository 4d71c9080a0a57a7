/*
 * Collects time-stamped pad positions between startRecording and stopRecording, then resamples
 * them into the fixed-size path handed to the effect. A timer, registered only while recording,
 * ends a recording that receives no more points. The point list is changed under the lock, which
 * stopRecording also holds while it builds the path.
 */
#include "effects/prismatic/CMorphLFORecorder.h"

#include <algorithm>
#include <windows.h>

#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "velum/CControl.h"
#include "velum/CFrame.h"

namespace Prismatic {

namespace {

constexpr int32_t kLastEntry = kMorphPathPoints - 1;

// The entry of relative time t of a recording lasting d > 0 ms, held to 0..4095.
int32_t entryAt(int64_t t, int64_t d) {
    const double e = double(t) / double(d) * double(kLastEntry);
    // The negated test catches NaN as well as values at or below 0; the result is cut, so t = 250
    // of d = 1000 gives 1023.75 and entry 1023.
    if (!(e > 0.0)) return 0;
    return e < double(kLastEntry) ? int32_t(e) : kLastEntry;
}

}  // namespace

bool buildMorphPath(const RecordedPoint* points, size_t count, MorphPoint* path) {
    if (!points || !path || count < 2) return false;
    MorphPoint work[kMorphPathPoints + 2] = {};
    // Full 64-bit times: tick counts pass 2^32 ms after about 49.7 days.
    const uint64_t t0 = points[0].time;
    const int64_t duration = int64_t(points[count - 1].time - t0);
    if (duration > 0) {
        for (size_t i = 0; i + 1 < count; ++i) {
            const RecordedPoint& p = points[i];
            const RecordedPoint& q = points[i + 1];
            // Two points with the same time span no entries, so the later one simply starts the
            // next segment.
            if (p.time == q.time) continue;
            const int32_t a = entryAt(int64_t(p.time - t0), duration);
            const int32_t b = entryAt(int64_t(q.time - t0), duration);
            // Entry b is left to the segment that starts there. With points at 0, 250 and 1000 ms
            // the first segment fills 0..1022 and the second begins at 1023; points too close to
            // differ in entry write nothing.
            for (int32_t j = 0; a < b && j < b - a; ++j) {
                const float f = float(j) / float(b - a);
                work[a + j] = {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
            }
        }
    }
    std::copy(work, work + kMorphPathPoints, path);
    return true;
}

CMorphLFORecorder::CMorphLFORecorder(CFXPrismatic1* effect) : m_effect(effect) { m_lock.create(); }

CMorphLFORecorder::~CMorphLFORecorder() {
    Velum::unregisterTimerClient(this);
    m_lock.destroy();
}

void CMorphLFORecorder::startRecording(Velum::CControl* button) {
    {
        CScopedLock guard(&m_lock);
        m_points.clear();
        m_recording = true;
        m_lastActivity = GetTickCount64();
        m_button = button;
    }
    Velum::registerTimerClient(this, kTimerInterval, false);
}

void CMorphLFORecorder::addPoint(float x, float y) {
    if (!m_recording) return;
    CScopedLock guard(&m_lock);
    m_lastActivity = GetTickCount64();
    m_points.push_back({x, y, m_lastActivity});
}

void CMorphLFORecorder::stopRecording(const Velum::CView* sender) {
    if (!m_recording) return;
    if (m_button && m_button != sender) {
        m_button->setValue(0.0f);
        if (Velum::CFrame* frame = m_button->getFrame()) frame->notify(nullptr, kOnMorphRecord);
    }
    CScopedLock guard(&m_lock);
    Velum::unregisterTimerClient(this);
    m_recording = false;
    MorphPoint path[kMorphPathPoints];
    if (m_effect && buildMorphPath(m_points.data(), m_points.size(), path)) m_effect->setMorphPath(path);
}

void CMorphLFORecorder::timerFired(int32_t) {
    // Exactly 10000 ms still counts as active.
    if (GetTickCount64() - m_lastActivity <= kIdleTimeout) return;
    CScopedLock guard(&m_lock);
    // stopRecording takes the same lock again, so the lock must allow re-entry by the thread that
    // holds it.
    if (m_recording) stopRecording(nullptr);
}

}  // namespace Prismatic
