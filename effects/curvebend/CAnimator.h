// Eased two-state animations of views on the shared toolkit timer: each
// animation moves one target between a layout A and a layout B and runs
// back from wherever it ended.
#pragma once
#include <cstdint>

#include "velum/CTimerObject.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CAnimator;

// An animation id from four characters, as the owner names its animations.
constexpr int32_t animationId(const char (&c)[5]) {
    return int32_t(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint32_t(uint8_t(c[3])));
}

class CAnimationObject {
public:
    virtual ~CAnimationObject() = default;
    virtual void animSetPosition(const CPoint&) {}
    virtual void animSetWidth(float) {}
    virtual void animSetHeight(float) {}
    virtual void animSetAlpha(float) {}
    virtual void animSetEnabled(bool) {}
    virtual void animSetText(const char*) {}
    virtual void animUpdate() {}
};

class CAnimationClient {
public:
    virtual ~CAnimationClient() = default;
    virtual void animationStarted(CAnimator*) {}
    virtual void animationTick(CAnimator*) {}
    virtual void animationFinished(CAnimator*) {}
};

struct AnimationState {
    static constexpr int32_t kTextSize = 33;
    double x;
    double y;
    float width;
    float height;
    float alpha;
    bool enabled;
    char text[kTextSize];

    void setText(const char* value);
};

enum AnimationKind : int32_t {
    kAnimPosition = 0x01,
    kAnimWidth = 0x02,
    kAnimHeight = 0x04,
    kAnimAlpha = 0x08,
    kAnimEnabled = 0x10,
    kAnimText = 0x20,
    kAnimAll = 0x3F,
};

struct AnimationRecord {
    CAnimationObject* target;
    int32_t id;
    AnimationState stateA;
    AnimationState stateB;
    int32_t kinds;
    float duration;
    float delay;
    float curve;
    bool reverse;
    bool active;
    float progress;
    float countdown;
    float startDelay;
};

class CAnimator : public CTimerObject {
public:
    static constexpr int32_t kMaxAnimations = 64;

    CAnimator(float intervalMs, CAnimationClient* client);
    ~CAnimator() override;
    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    // Null for a null target, a duration under 1 ms or a full table. The
    // caller fills both states (and the kinds when explicitKinds is set).
    AnimationRecord* addAnimation(CAnimationObject* target, int32_t id, float durationMs, float curve, float delayMs,
                                  bool explicitKinds);
    // Runs every animation toward its other state; running ones turn around.
    void start();
    // Every target at once in state B (true) or A, no run.
    void jumpTo(bool stateB);
    void timerFired(int32_t elapsedMs) override;

    bool isActive(int32_t id) const;
    bool isAnyActive() const;
    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }
    int32_t getCount() const { return count_; }
    float getTotalLength() const { return totalLength_; }
    AnimationRecord* find(int32_t id);

    // The eased fraction at progress t of a run with curve k; a reverse run
    // mirrors the forward one in time.
    static float ease(float t, float curve, bool reverse);

private:
    void finishRun(AnimationRecord& record);
    static void apply(AnimationRecord& record, float e);

    CAnimationClient* client_;
    float interval_;
    AnimationRecord animations_[kMaxAnimations];
    int32_t count_ = 0;
    float totalLength_ = 0.0f;
    bool running_ = false;
    bool finished_ = true;
};

}  // namespace Velum
