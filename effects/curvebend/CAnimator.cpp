/*
 * Moves a fixed table of targets between two layouts, driven by the toolkit timer. The owner adds
 * records and fills their states, then start arms them all, and each timerFired call advances the
 * active ones and applies the eased mix to their targets. A finished run flips its record's
 * direction, so the next start goes back the other way. The client hears of the end on the tick
 * after the last run finishes, which is also when the timer is released.
 */
#include "effects/curvebend/CAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velum {

void AnimationState::setText(const char* value) {
    // Holds up to 32 characters; longer text is cut, and null becomes an empty string.
    std::strncpy(text, value ? value : "", kTextSize - 1);
    text[kTextSize - 1] = 0;
}

CAnimator::CAnimator(float intervalMs, CAnimationClient* client) : client_(client), interval_(intervalMs) {
    std::memset(static_cast<void*>(animations_), 0, sizeof animations_);
}

CAnimator::~CAnimator() { unregisterTimerClient(this); }

AnimationRecord* CAnimator::addAnimation(CAnimationObject* target, int32_t id, float durationMs, float curve,
                                         float delayMs, bool explicitKinds) {
    // The negated comparison also turns away a NaN duration. The returned pointer leads into the
    // fixed table, so later additions do not move it.
    if (!target || !(durationMs >= 1.0f) || count_ >= kMaxAnimations) return nullptr;
    AnimationRecord& r = animations_[count_++];
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.target = target;
    r.id = id;
    r.kinds = explicitKinds ? 0 : kAnimAll;
    r.duration = durationMs;
    r.curve = curve;
    r.delay = delayMs;
    r.startDelay = delayMs;
    totalLength_ = std::max(totalLength_, durationMs + delayMs);
    return &r;
}

// A positive curve starts slowly forward and fast in reverse. With curve 1 at t 0.5, forward gives
// 1 - 2 * 0.5 / 1.5 = 0.333 and reverse gives 0.667 of the way back, the same place on the path.
// Curve 0 is linear.
float CAnimator::ease(float t, float curve, bool reverse) {
    const float k = reverse ? -curve : curve;
    if (k < 0.0f) {
        const float a = -k;
        return (1.0f + a) * t / (1.0f + a * t);
    }
    return 1.0f - (1.0f + k) * (1.0f - t) / (1.0f + k * (1.0f - t));
}

namespace {
double between(double from, double to, float e) {
    const double v = from + (to - from) * double(e);
    return std::clamp(v, std::min(from, to), std::max(from, to));
}
}  // namespace

// The fraction counts from the start of the current run, so reverse swaps the two ends. Enabled
// switches past one half, text only at the very end.
void CAnimator::apply(AnimationRecord& r, float e) {
    const AnimationState& from = r.reverse ? r.stateB : r.stateA;
    const AnimationState& to = r.reverse ? r.stateA : r.stateB;
    CAnimationObject* t = r.target;
    if (r.kinds & kAnimPosition) t->animSetPosition(CPoint(between(from.x, to.x, e), between(from.y, to.y, e)));
    if (r.kinds & kAnimWidth) t->animSetWidth(float(between(from.width, to.width, e)));
    if (r.kinds & kAnimHeight) t->animSetHeight(float(between(from.height, to.height, e)));
    if (r.kinds & kAnimAlpha) t->animSetAlpha(float(between(from.alpha, to.alpha, e)));
    if (r.kinds & kAnimEnabled) t->animSetEnabled(between(from.enabled ? 1.0 : 0.0, to.enabled ? 1.0 : 0.0, e) > 0.5);
    if (r.kinds & kAnimText) t->animSetText(std::floor(e) < 1.0f ? from.text : to.text);
    t->animUpdate();
}

// The way back mirrors the delays as well: in a total of 300 ms, a record with delay 50 and
// duration 100 waits 300 - 50 - 100 = 150 ms in reverse.
void CAnimator::finishRun(AnimationRecord& r) {
    r.active = false;
    r.progress = 0.0f;
    r.reverse = !r.reverse;
    r.startDelay = r.reverse ? totalLength_ - r.delay - r.duration : r.delay;
}

void CAnimator::start() {
    unregisterTimerClient(this);
    if (!running_) {
        if (client_) client_->animationStarted(this);
        running_ = true;
        finished_ = false;
    }
    for (int32_t i = 0; i < count_; ++i) {
        AnimationRecord& r = animations_[i];
        // A record still in flight is flipped first, so it sets off in the opposite direction.
        if (r.active) finishRun(r);
        r.active = true;
        r.countdown = r.startDelay;
    }
    registerTimerClient(this, std::max(1, int32_t(interval_)), true);
}

void CAnimator::jumpTo(bool stateB) {
    for (int32_t i = 0; i < count_; ++i) {
        AnimationRecord& r = animations_[i];
        // Applied as the end of a forward run (B) or of a reverse run (A).
        r.reverse = !stateB;
        apply(r, 1.0f);
        r.active = false;
        r.progress = 0.0f;
        // apply needed the direction that ends in the wanted state; the next start must leave that
        // state.
        r.reverse = stateB;
        r.startDelay = stateB ? totalLength_ - r.delay - r.duration : r.delay;
    }
}

void CAnimator::timerFired(int32_t elapsedMs) {
    if (!isAnyActive()) {
        if (!finished_) {
            if (client_) client_->animationFinished(this);
            running_ = false;
            finished_ = true;
        }
        unregisterTimerClient(this);
        return;
    }
    if (client_) client_->animationTick(this);
    const float elapsed = float(std::max(0, elapsedMs));
    for (int32_t i = 0; i < count_; ++i) {
        AnimationRecord& r = animations_[i];
        if (!r.active) continue;
        r.countdown -= elapsed;
        if (r.countdown > 0.0f) continue;
        // Progress stays linear in time and is eased only when applied: 20 ms of a 200 ms run add
        // 0.1.
        const float t = r.progress + elapsed / r.duration;
        // A step beyond the end lands exactly on the end state.
        apply(r, t >= 1.0f ? 1.0f : ease(t, r.curve, r.reverse));
        if (t >= 1.0f)
            finishRun(r);
        else
            r.progress = t;
    }
}

bool CAnimator::isActive(int32_t id) const {
    for (int32_t i = 0; i < count_; ++i)
        if (animations_[i].id == id) return animations_[i].active;
    return false;
}

bool CAnimator::isAnyActive() const {
    for (int32_t i = 0; i < count_; ++i)
        if (animations_[i].active) return true;
    return false;
}

AnimationRecord* CAnimator::find(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
        if (animations_[i].id == id) return &animations_[i];
    return nullptr;
}

}  // namespace Velum
