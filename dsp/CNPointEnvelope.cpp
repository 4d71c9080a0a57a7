/*
 * Plays a breakpoint envelope as a linked list of segments and keeps the list consistent while it
 * is edited. Edits clamp the points and derive each segment's start, range and per-sample
 * increment; playback then needs just a current node and a phase from 0 to 1 that the increment
 * moves along. With loop on the list is circular, so walks stop on coming back to the head or
 * after the point count. Methods ending in Held expect the lock to be taken already, while the try
 * calls give up instead of waiting. Without a current node the output rests at a held level until
 * a position is set.
 */
#include "dsp/CNPointEnvelope.h"

#include <utility>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DSP {

namespace {
// NaN fails both tests and comes back unchanged.
template <class T, class B>
T clampTo(T x, B lo, B hi) {
    if (x < lo) return static_cast<T>(lo);
    if (x > hi) return static_cast<T>(hi);
    return x;
}

// (x - lo) / (hi - lo) over the clamped x; 0 for a zero-width range.
float normalize(float x, float lo, float hi) {
    const float width = hi - lo;
    if (width == 0.0f) return 0.0f;
    return (clampTo(x, lo, hi) - lo) / width;
}

void printPercent(char* text, float percent) { std::snprintf(text, CNPointEnvelope::kTextCapacity, "%.2f%%", percent); }

// Inline here so that a table rendered sample by sample is not a call per step.
inline float shapeAt(float k, float x) {
    // Splitting by sign keeps both denominators at 1 or above for x in [0, 1]. At x = 0.5, k = -1
    // gives 2 * 0.5 / 1.5 = 0.667 and k = 1 gives 1 - 2 * 0.5 / 1.5 = 0.333.
    if (k < 0.0f) return (1.0f - k) * x / (1.0f - k * x);
    return 1.0f - (k + 1.0f) * (1.0f - x) / (k * (1.0f - x) + 1.0f);
}

// output and advance on a node and phase that may be locals.
inline float outputAt(const EnvelopeNode* node, double phase) {
    return shapeAt(node->segmentCurve, static_cast<float>(phase)) * node->segmentRange + node->segmentStart;
}

// One sample's step. Phase 0.95 with increment 0.1 reaches 1.05, so play moves to the next node at
// phase 0.05. At the end of a list that does not loop, node becomes null.
inline void advanceFrom(EnvelopeNode*& node, double& phase) {
    phase += node->increment;
    if (phase >= 1.0) {
        node = node->next;
        // At most one segment shorter than a sample is passed over per step.
        if (node && node->increment > 1.0) node = node->next;
        // A very short segment can push the phase past 2, so the whole part is removed rather than
        // 1: 4.5 leaves 0.5.
        phase -= std::trunc(phase);
    }
}
}  // namespace

float segmentShape(float k, float x) { return shapeAt(k, x); }

CNPointEnvelope::CNPointEnvelope() { lock.create(); }

// Settings go first because insertPoint clamps against the ranges and derives increments from the
// rate. The copy has no current node, so it puts out its held value until a position is set.
CNPointEnvelope::CNPointEnvelope(const CNPointEnvelope& other) {
    lock.create();
    auto& source = const_cast<CNPointEnvelope&>(other);
    CScopedLock guard(&source.lock);
    displayFlags = other.displayFlags;
    startValue = other.startValue;
    loop = other.loop;
    sampleRate = other.sampleRate;
    valueMin = other.valueMin;
    valueMax = other.valueMax;
    timeMinMs = other.timeMinMs;
    timeMaxMs = other.timeMaxMs;
    curveMin = other.curveMin;
    curveMax = other.curveMax;
    EnvelopeNode* n = other.head;
    // The count bounds the walk, as a looping source has no null end; index -1 appends.
    for (int i = 0; n && i < other.numPoints; ++i, n = n->next) CNPointEnvelope::insertPoint(-1, n->point);
}

CNPointEnvelope::~CNPointEnvelope() {
    lock.enter();
    freeNodes();
    // Left explicitly, because the lock must be free before it is destroyed.
    lock.leave();
    lock.destroy();
}

void CNPointEnvelope::freeNodes() {
    EnvelopeNode* n = head;
    while (n) {
        EnvelopeNode* next = n->next;
        std::free(n);
        // In a looping list the last node leads back to the head, which ends the walk.
        n = next == head ? nullptr : next;
    }
    head = tail = current = nullptr;
    numPoints = 0;
    ++listGeneration;
}

// Has to run after a change of loop, head or tail. A single looping node ends up linked to itself,
// a case removePoint allows for.
void CNPointEnvelope::linkEnds() {
    if (!head) return;
    head->prev = loop ? tail : nullptr;
    tail->next = loop ? head : nullptr;
}

void CNPointEnvelope::setRanges(float vMin, float vMax, float tMin, float tMax, float cMin, float cMax) {
    valueMin = vMin;
    valueMax = vMax;
    timeMinMs = tMin;
    timeMaxMs = tMax;
    curveMin = cMin;
    curveMax = cMax;
}

// Times are kept in milliseconds and the phase is a fraction of a segment, so play keeps its
// relative place when the increments change.
void CNPointEnvelope::setSampleRate(float hz) {
    CScopedLock guard(&lock);
    sampleRate = hz;
    updateAllPoints();
}

void CNPointEnvelope::setLoop(bool on) {
    CScopedLock guard(&lock);
    loop = on;
    linkEnds();
}

float CNPointEnvelope::output() const { return outputAt(current, phase); }

void CNPointEnvelope::advance() { advanceFrom(current, phase); }

// The level before play starts and after a list without loop has ended: the last point's value, or
// the start value when there are no points.
float CNPointEnvelope::heldValue() const { return tail ? tail->point.value : startValue; }

float CNPointEnvelope::nextSample() {
    if (!current) return heldValue();
    const float v = output();
    advance();
    return v;
}

void CNPointEnvelope::nextSamples(float* out, int n) {
    // nextSample's steps on the play state held in locals, which the stores
    // to out would otherwise make the loop reload.
    EnvelopeNode* node = current;
    double p = phase;
    for (int i = 0; i < n; ++i) {
        if (!node) {
            out[i] = heldValue();
            continue;
        }
        out[i] = outputAt(node, p);
        advanceFrom(node, p);
    }
    // The play state must be written back, or the next block would repeat this one.
    current = node;
    phase = p;
}

float CNPointEnvelope::getNextValue(int samples) {
    CScopedLock guard(&lock);
    return nextValueHeld(samples);
}

float CNPointEnvelope::nextValueHeld(int samples) {
    if (!current) return heldValue();
    const float first = output();
    advance();
    if (samples <= 1 || !current) return first;
    const double p1 = phase;
    const double inc = current->increment;
    // True when the block began at phase 0, or when its first step entered a new segment by no
    // more than one increment. The first value is then returned, so the level at the segment
    // boundary is not lost.
    const bool startsSegment = p1 <= inc;
    float last = first;
    const double end = p1 + static_cast<double>(samples - 2) * inc;
    if (end <= 1.0) {
        // The rest of the block stays inside this segment: evaluate its last sample only.
        phase = end;
        last = output();
        advance();
    } else {
        // The block crosses into another segment, so the remaining samples are stepped singly; the
        // list may end on the way.
        for (int i = 0; i < samples - 1; ++i) {
            if (current) {
                last = output();
                advance();
            } else {
                last = heldValue();
            }
        }
    }
    return startsSegment ? first : last;
}

void CNPointEnvelope::insertPoint(int index, const EnvelopePoint& point) {
    // Allocated before the lock is taken, so a failure leaves the list untouched. The zero fill
    // supplies the null links relied on below.
    auto* node = static_cast<EnvelopeNode*>(std::calloc(1, sizeof(EnvelopeNode)));
    if (!node) return;
    node->point = point;
    CScopedLock guard(&lock);
    if (index >= 0 && index < numPoints) {
        EnvelopeNode* at = getNode(index);
        node->next = at;
        if (at == head) {
            head = node;
        } else {
            node->prev = at->prev;
            at->prev->next = node;
        }
        at->prev = node;
        // Times count from the previous point: inserting 50 ms before a point of 200 ms leaves
        // that point 150 ms. A negative remainder is clamped by updateAllPoints below.
        at->point.timeMs -= point.timeMs;  // later points keep their absolute times
    } else {
        node->prev = tail;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    if (loop) linkEnds();
    ++numPoints;
    ++listGeneration;
    updateAllPoints();
}

void CNPointEnvelope::removePoint(int index) {
    if (index < 0 || index >= numPoints) return;
    CScopedLock guard(&lock);
    EnvelopeNode* node = getNode(index);
    if (!node) return;
    // A lone looping node is its own neighbour; treating that as none lets the list become empty.
    EnvelopeNode* prev = node->prev == node ? nullptr : node->prev;
    EnvelopeNode* next = node->next == node ? nullptr : node->next;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    // When the tail of a looping list goes, the next node is the head, whose time must not grow.
    if (next && next != head) next->point.timeMs += node->point.timeMs;
    if (node == head) head = next;
    if (node == tail) tail = prev;
    if (!head || !tail) head = tail = nullptr;
    // Play goes on in the following segment at the same phase, or at the held value if there is
    // none.
    if (current == node) current = next;
    std::free(node);
    --numPoints;
    ++listGeneration;
    updateAllPoints();
}

// Clamping comes first because the range is taken from the clamped value. The head starts from
// startValue even when looping, not from the last point. At 44100 Hz a 10 ms segment lasts 441
// samples, so its increment is 1 / 441; a time of 0 gets 1.1, above 1, which lets advanceFrom pass
// over it.
void CNPointEnvelope::recompute(EnvelopeNode* node) {
    EnvelopePoint& p = node->point;
    p.timeMs = clampTo(p.timeMs, static_cast<double>(timeMinMs), static_cast<double>(timeMaxMs));
    p.value = clampTo(p.value, valueMin, valueMax);
    p.curve = clampTo(p.curve, curveMin, curveMax);
    node->segmentStart = (node == head || !node->prev) ? startValue : node->prev->point.value;
    node->segmentRange = p.value - node->segmentStart;
    node->segmentCurve = p.curve;
    node->increment = p.timeMs > 0.0 ? 1.0 / (static_cast<double>(sampleRate) * 0.001 * p.timeMs) : 1.1;
}

void CNPointEnvelope::updatePoint(int index) {
    CScopedLock guard(&lock);
    if (EnvelopeNode* n = getNode(index)) recompute(n);
}

// Runs front to back, since each segment starts from its predecessor's already clamped value.
void CNPointEnvelope::updateAllPoints() {
    CScopedLock guard(&lock);
    EnvelopeNode* n = head;
    for (int i = 0; n && i < numPoints; ++i, n = n->next) {
        n->point.index = i;
        recompute(n);
    }
}

void CNPointEnvelope::removeAllPoints() {
    CScopedLock guard(&lock);
    freeNodes();
}

EnvelopePointList::~EnvelopePointList() {
    for (EnvelopeNode* n = head_; n;) {
        EnvelopeNode* next = n->next;
        std::free(n);
        n = next;
    }
}

bool EnvelopePointList::append(const EnvelopePoint& point) {
    auto* node = static_cast<EnvelopeNode*>(std::calloc(1, sizeof(EnvelopeNode)));
    if (!node) return false;
    node->point = point;
    node->prev = tail_;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
    return true;
}

void CNPointEnvelope::swapPoints(EnvelopePointList& list) {
    CScopedLock guard(&lock);
    // The old list leaves open-ended, as the list's destructor walks it.
    if (head) {
        head->prev = nullptr;
        tail->next = nullptr;
    }
    std::swap(head, list.head_);
    std::swap(tail, list.tail_);
    std::swap(numPoints, list.count_);
    // The old current node now belongs to the other list and may be freed with it.
    current = nullptr;
    ++listGeneration;
    if (list.hasStartValue_) startValue = list.startValue_;
    linkEnds();
    updateAllPoints();
}

void CNPointEnvelope::setPosition(double samples) {
    CScopedLock guard(&lock);
    setPositionHeld(samples);
}

void CNPointEnvelope::setPositionHeld(double samples) {
    if (samples == 0.0) {
        current = head;
        phase = 0.0;
        return;
    }
    const double total = lengthHeld();
    // Positions wrap by the total length even without loop: with a total of 1000, 2300 becomes 300
    // and -250 becomes 750.
    double pos = samples > 0.0 ? std::fmod(samples, total) : total - std::fmod(-samples, total);
    EnvelopeNode* n = head;
    bool wholeSample = false;  // some segment of the lap lasts at least one sample
    while (n) {
        // Segments count in whole samples here, so one shorter than a sample has length 0 and is
        // skipped. The dropped fractions can carry a position beyond the last segment; a looping
        // list then starts another lap, otherwise play ends.
        const double len = std::trunc(1.0 / n->increment);
        if (len > 0.0 && !(pos > len)) {
            current = n;
            phase = pos / len;
            return;
        }
        wholeSample = wholeSample || len > 0.0;
        pos -= len;
        n = n->next;
        if (n == head && !wholeSample) {
            // Every segment is shorter than a sample: nothing to land in.
            current = head;
            phase = 0.0;
            return;
        }
    }
    current = nullptr;
}

void CNPointEnvelope::setStartValue(float value, bool update) {
    CScopedLock guard(&lock);
    startValue = value;
    if (update) updateAllPoints();
}

void CNPointEnvelope::getPosition(int* index, float* fraction) {
    CScopedLock guard(&lock);
    getPositionHeld(index, fraction);
}

void CNPointEnvelope::getPositionHeld(int* index, float* fraction) {
    if (current) {
        *index = current->point.index;
        *fraction = static_cast<float>(phase);
    } else {
        *index = -1;
        *fraction = -1.0f;
    }
}

bool CNPointEnvelope::tryNextValue(int samples, float* value) {
    const CScopedTryLock guard(lock);
    if (!guard.owns()) return false;
    *value = nextValueHeld(samples);
    return true;
}

bool CNPointEnvelope::trySetPosition(double samples) {
    const CScopedTryLock guard(lock);
    if (!guard.owns()) return false;
    setPositionHeld(samples);
    return true;
}

bool CNPointEnvelope::tryGetPosition(int* index, float* fraction) {
    const CScopedTryLock guard(lock);
    if (!guard.owns()) return false;
    getPositionHeld(index, fraction);
    return true;
}

bool CNPointEnvelope::tryRescaleTimes(float a, float b) {
    const CScopedTryLock guard(lock);
    if (!guard.owns()) return false;
    rescaleTimesHeld(a, b);
    return true;
}

void CNPointEnvelope::formatValue(const EnvelopePoint* point, char* text) {
    formatValueText(point ? point->value : startValue, text);
}

void CNPointEnvelope::formatValueText(float value, char* text) { printPercent(text, value * 100.0f); }

// Percent of the limit on the curve's own side, with its sign: -5 against a minimum of -10 gives
// -50.00%. A zero limit prints 0 instead of dividing by it.
void CNPointEnvelope::formatCurve(const EnvelopePoint* point, char* text) {
    const float curve = point ? point->curve : 0.0f;
    const float bound = curve >= 0.0f ? curveMax : curveMin;
    float percent = 0.0f;
    if (curveMax != curveMin && bound != 0.0f)
        percent = curve >= 0.0f ? curve / curveMax * 100.0f : curve / curveMin * -100.0f;
    printPercent(text, percent);
}

void CNPointEnvelope::formatTime(const EnvelopePoint* point, float offsetMs, char* text) {
    const double ms = static_cast<double>(offsetMs) + (point ? point->timeMs : 0.0);
    std::snprintf(text, kTextCapacity, "%.2f ms", ms);
}

void CNPointEnvelope::rescaleTimes(float a, float b) {
    CScopedLock guard(&lock);
    rescaleTimesHeld(a, b);
}

// With a = 120 and b = 60, q is 2 and 100 ms becomes 50 ms. Clamping makes this irreversible at
// the limits: under a maximum of 8000 ms, 6000 doubled is held at 8000, and halving gives 4000.
void CNPointEnvelope::rescaleTimesHeld(float a, float b) {
    const float q = a / b;
    EnvelopeNode* n = head;
    for (int i = 0; n && i < numPoints; ++i, n = n->next) {
        n->point.timeMs = n->point.timeMs / q;
        recompute(n);
    }
}

double CNPointEnvelope::getLengthInSamples() {
    CScopedLock guard(&lock);
    return lengthHeld();
}

// Length of one lap, fractions included. A zero-time point still adds 1 / 1.1, about 0.91 samples.
double CNPointEnvelope::lengthHeld() const {
    double total = 0.0;
    EnvelopeNode* n = head;
    while (n) {
        if (n->increment != 0.0) total += 1.0 / n->increment;
        n = n->next;
        if (n == head) break;
    }
    return total;
}

// Walks from the head without taking the lock, so the caller should hold it while using the node.
EnvelopeNode* CNPointEnvelope::getNode(int index) {
    if (index < 0 || index >= numPoints) return nullptr;
    EnvelopeNode* n = head;
    for (int i = 0; n && i < index; ++i) n = n->next;
    return n;
}

EnvelopePoint* CNPointEnvelope::getPoint(int index) {
    EnvelopeNode* n = getNode(index);
    return n ? &n->point : nullptr;
}

float CNPointEnvelope::normalizeValue(float x) const { return normalize(x, valueMin, valueMax); }

float CNPointEnvelope::normalizeCurve(float x) const { return normalize(x, curveMin, curveMax); }

// Inputs outside [0, 1] land on the nearer bound.
float CNPointEnvelope::denormalizeValue(float x) const {
    return valueMin + (valueMax - valueMin) * clampTo(x, 0.0f, 1.0f);
}

float CNPointEnvelope::denormalizeCurve(float x) const {
    return curveMin + (curveMax - curveMin) * clampTo(x, 0.0f, 1.0f);
}

}  // namespace DSP
