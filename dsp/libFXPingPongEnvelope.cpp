/*
 * Renders the point list into a table and plays that table at the host's position. Edits only mark
 * the table dirty; getNextValue() renders it again when it can take the list's lock, and otherwise
 * plays the old one. setPosition() turns a host sample position into a table position, a pass
 * count and a reading direction, which getNextValue() then uses, so it has to run before each
 * value that should move on. Rendering goes through the base class at a fixed rate, while the host
 * rate, tempo and beats affect the reading alone.
 */
#include "dsp/libFXPingPongEnvelope.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace libFX {

namespace {
// A cycle length the reading can use: finite, at least one sample and countable in an int.
bool usableCycle(float s) { return std::isfinite(s) && s >= 1.0f && s < 2147483648.0f; }

template <class T>
bool sameBits(const T& a, const T& b) {
    // Compares representations rather than values: 0 and -0 differ, and a NaN equals one with the
    // same bits. A match therefore means the render gets the very same inputs.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A one-point list renders from its node's segment, its level and whether the
// node follows itself, nothing else: the default shape rendered as render()
// does it, with the segment it was rendered from and the play state it leaves.
struct DefaultCycle {
    float table[libFXPingPongEnvelope::kTableSize] = {};
    float segmentStart = 0.0f, segmentRange = 0.0f, segmentCurve = 0.0f, value = 0.0f;
    double increment = 0.0;
    bool looped = false;
    bool endsAtNode = false;
    double endPhase = 0.0;
    bool usable = false;
};

// The function's static is built once, by the first caller, and is read-only afterwards. A
// throwaway envelope plays the default point through the base class, giving the table a normal
// render would give.
const DefaultCycle& defaultCycle() {
    struct Player : DSP::CNPointEnvelope {
        void play(DefaultCycle& c) {
            CNPointEnvelope::setSampleRate(libFXPingPongEnvelope::kRenderRate);
            insertPoint(0, EnvelopePoint(1000.0, 1.0f, 0.0f, 1));
            setStartValue(0.0f, true);
            // Leaving here keeps usable false, so every envelope renders for itself.
            if (numPoints != 1 || !head || head != tail) return;
            setPositionHeld(0.0);
            nextSamples(c.table, libFXPingPongEnvelope::kTableSize);
            c.segmentStart = head->segmentStart;
            c.segmentRange = head->segmentRange;
            c.segmentCurve = head->segmentCurve;
            c.value = head->point.value;
            c.increment = head->increment;
            c.looped = head->next == head;
            c.endsAtNode = current == head;
            c.endPhase = phase;
            // Node pointers of this temporary list mean nothing in another one, so the play state
            // is kept as flags. It can be carried over only if next is the node itself or null,
            // and current likewise.
            c.usable = (c.looped || !head->next) && (c.endsAtNode || !current);
        }
    };
    static const DefaultCycle made = [] {
        DefaultCycle c;
        Player().play(c);
        return c;
    }();
    return made;
}
}  // namespace

libFXPingPongEnvelope::libFXPingPongEnvelope() {
    // Made here, off the audio thread, before any render asks for it.
    defaultCycle();
    removeAllPoints();
    insertPoint(0, EnvelopePoint(1000.0, 1.0f, 0.0f, 1));
    setStartValue(0.0f, true);
    // 1000 ms of points at 2048 Hz make 2048 samples, exactly one table. The base version is
    // called because the override would also store a host rate.
    CNPointEnvelope::setSampleRate(kRenderRate);
}

void libFXPingPongEnvelope::setRanges(float vMin, float vMax, float tMin, float tMax, float cMin, float cMax) {
    CNPointEnvelope::setRanges(vMin, vMax, tMin, tMax, cMin, cMax);
    markDirty();
}

void libFXPingPongEnvelope::setSampleRate(float hz) {
    CNPointEnvelope::setSampleRate(kRenderRate);
    hostRate = hz;
    markDirty();
}

void libFXPingPongEnvelope::setLoop(bool on) { loop = on; }

void libFXPingPongEnvelope::render() {
    // Never waits for an edit: while the list is busy the last table stays and
    // the next block tries again.
    const CScopedTryLock guard(lock);
    if (!guard.owns()) return;
    if (!takeDefaultCycle()) {
        setPositionHeld(0.0);
        nextSamples(table, kTableSize);
    }
    // An empty list has no tail and holds at 0 after its pass.
    lastValue = tail ? tail->point.value : 0.0f;
    // The table length cancels the render rate, leaving the host rate: at 48000 Hz this is 48000
    // samples, one second. Since it is computed here, a new host rate reaches the reading with the
    // next render.
    cycleSamplesAt1Hz = static_cast<float>(getLengthInSamples() * (hostRate * (1.0f / kRenderRate)));
    // Cleared while the guard is still held; a mark set after this causes another render.
    dirty.store(false, std::memory_order_relaxed);
}

// The caller must hold the list's lock, as render() does. All comparisons come before the first
// write, so a false answer leaves table and play state alone for the normal render.
bool libFXPingPongEnvelope::takeDefaultCycle() {
    const DefaultCycle& d = defaultCycle();
    if (!d.usable || numPoints != 1 || !head || head != tail) return false;
    const EnvelopeNode& n = *head;
    const bool looped = n.next == head;
    if (looped != d.looped || (!looped && n.next)) return false;
    if (!sameBits(n.segmentStart, d.segmentStart) || !sameBits(n.segmentRange, d.segmentRange) ||
        !sameBits(n.segmentCurve, d.segmentCurve) || !sameBits(n.increment, d.increment) ||
        !sameBits(n.point.value, d.value))
        return false;
    std::memcpy(table, d.table, sizeof d.table);
    // Leaves the play position where rendering the samples would have left it, with this list's
    // own node in place of the temporary one.
    current = d.endsAtNode ? head : nullptr;
    phase = d.endPhase;
    return true;
}

void libFXPingPongEnvelope::renderTable() {
    if (enabled) render();
}

float libFXPingPongEnvelope::getNextValue(int) {
    if (enabled && dirty.load(std::memory_order_relaxed)) render();
    if (inFirstPassOrLooping()) return (this->*reader)();
    // After the first pass a ping-pong envelope has come back to its start, so it holds the first
    // entry; a forward one holds the last point's value.
    return pingPong ? table[0] : lastValue;
}

void libFXPingPongEnvelope::insertPoint(int index, const EnvelopePoint& point) {
    CNPointEnvelope::insertPoint(index, point);
    markDirty();
}

void libFXPingPongEnvelope::removePoint(int index) {
    CNPointEnvelope::removePoint(index);
    markDirty();
}

void libFXPingPongEnvelope::updatePoint(int index) {
    CNPointEnvelope::updatePoint(index);
    markDirty();
}

void libFXPingPongEnvelope::updateAllPoints() {
    CNPointEnvelope::updateAllPoints();
    markDirty();
}

void libFXPingPongEnvelope::removeAllPoints() {
    CNPointEnvelope::removeAllPoints();
    markDirty();
}

void libFXPingPongEnvelope::setStartValue(float value, bool update) {
    startValue = value;
    if (update) updateAllPoints();
    markDirty();
}

void libFXPingPongEnvelope::rescaleTimes(float, float) { markDirty(); }

double libFXPingPongEnvelope::getLengthInSamples() { return kTableSize; }

float libFXPingPongEnvelope::readPoint() const {
    // An offset of 0.5 is 1023 entries, so a read position of 1500 gives 2523, wrapped to 475.
    float a = static_cast<float>(phaseOffsetEntries) + readPos.load(std::memory_order_relaxed);
    // A read point of exactly kTableSize is the start of the next cycle: entry 0.
    if (a >= kTableSize)
        a -= kTableSize;
    else if (a < 0.0f)
        a += kTableSize;
    // Offsets outside one cycle (or not a number) must still index the table.
    if (!(a >= 0.0f && a < kTableSize)) {
        // Also catches rounding: a tiny negative sum plus 2048 can round to 2048 itself, which
        // fmod turns into 0.
        a = std::fmod(a, static_cast<float>(kTableSize));
        if (a < 0.0f) a += kTableSize;
        if (!(a >= 0.0f && a < kTableSize)) a = 0.0f;
    }
    return a;
}

float libFXPingPongEnvelope::readForward() {
    const float a = readPoint();
    const int i = static_cast<int>(a);
    const float f = a - static_cast<float>(i);
    // The last entry blends with itself, not with entry 0 or the zeros behind the table; a rise
    // would otherwise drop just before its end. At 2047.5 the result is table[2047].
    const int j = i + 1 >= kTableSize ? kTableSize - 1 : i + 1;
    return (1.0f - f) * table[i] + f * table[j];
}

float libFXPingPongEnvelope::readBackward() {
    const float a = readPoint();
    const int i = static_cast<int>(a);
    const float f = a - static_cast<float>(i);
    const int j = i - 1 < 0 ? 0 : i - 1;
    return (1.0f - f) * table[i] + f * table[j];
}

// At 48000 Hz and 2 cycles a second a cycle is 24000 samples. Position 30000 is a quarter into the
// second cycle: forward mode reads entry 512 with pass count 1. Ping-pong reads backward from 2048
// - 512 = 1536, and its pass count is 0 because 1.25 cycles are only 0.625 of a pass.
void libFXPingPongEnvelope::setPosition(double x) {
    // The table is read at readPos; the list's own play position serves the render only.
    const float s = cycleSamples();
    if (!usableCycle(s)) {
        setRead(0.0f, 0);
        return;
    }
    float p = static_cast<float>(std::fmod(x, double(s)) / double(s)) * static_cast<float>(kTableSize);
    // fmod keeps the sign of x, so positions before 0 are counted back from the cycle's end: -512
    // becomes 1536.
    if (p < 0.0f) p = kTableSize - std::fmod(-p, static_cast<float>(kTableSize));
    double cycles = x / double(s);
    float pos = p;
    if (pingPong) {
        if (std::fmod(x, 2.0 * double(s)) >= double(s)) {
            reader = &libFXPingPongEnvelope::readBackward;
            pos = kTableSize - p;
        } else {
            reader = &libFXPingPongEnvelope::readForward;
        }
        cycles *= 0.5;  // a pass is a forward and a backward cycle
    }
    cycles = std::trunc(cycles);
    // Clamped first, because converting a double outside the int range is undefined.
    setRead(pos, cycles >= double(INT_MAX)   ? INT_MAX
                 : cycles <= double(INT_MIN) ? INT_MIN
                                             : static_cast<int32_t>(cycles));
}

int libFXPingPongEnvelope::samplesToNextStep(double x) {
    const float s = cycleSamples();
    if (!usableCycle(s)) return 0;
    double c =
        static_cast<double>(static_cast<float>(std::fmod(x, double(s)) / double(s)) * static_cast<float>(kTableSize));
    if (c < 0.0) c = kTableSize - std::fmod(-c, double(kTableSize));
    // With a cycle of 24000 samples, position 30000 gives entry 512 and 24000 - 6000 = 18000
    // samples left.
    const int left = static_cast<int>(std::trunc(double(s) - c * (1.0 / kTableSize) * double(s)));
    // At a cycle start the whole length is left, and the remainder makes that 0. usableCycle()
    // ensures a divisor of at least 1 and values that fit an int.
    return left % static_cast<int>(std::trunc(s));
}

void libFXPingPongEnvelope::getPositionHeld(int* index, float* fraction) {
    if (!inFirstPassOrLooping()) return;
    // The table position as point time: entry 512 of 2048 is 250 ms. The phase offset is not
    // included.
    const float t = readPos.load(std::memory_order_relaxed) * (1.0f / kTableSize) *
                    (std::trunc(cycleSamplesAt1Hz) / hostRate * 1000.0f);
    double acc = 0.0;
    for (int i = 0;; ++i) {
        const EnvelopePoint* p = getPoint(i);
        if (!p) return;
        const double end = acc + p->timeMs;
        // Half-open segments give a shared boundary to the later point, and a point of zero length
        // never matches, so the division below has a nonzero divisor.
        if (acc <= t && t < end) {
            *index = i;
            *fraction = static_cast<float>((t - acc) / p->timeMs);
            return;
        }
        acc = end;
    }
}

void libFXPingPongEnvelope::formatValueText(float value, char* text) {
    // Bipolar display puts 0.5 at 0%: 0.75 shows as 50.00% and 0 as -100.00%.
    if (bipolarDisplay)
        std::snprintf(text, kTextCapacity, "%.2f%%", (double(value) - 0.5) * 2.0 * 100.0);
    else
        CNPointEnvelope::formatValueText(value, text);
}

void libFXPingPongEnvelope::formatTime(const EnvelopePoint* point, float offsetMs, char* text) {
    const double ms = static_cast<double>(offsetMs) + (point ? point->timeMs : 0.0);
    // Point times belong to a one-second cycle: 500 ms at 2 cycles a second is shown as 250 ms.
    std::snprintf(text, kTextCapacity, "%.2f ms", static_cast<double>(static_cast<float>(ms / cycleRate)));
}

void libFXPingPongEnvelope::setDefaultShape() {
    DSP::EnvelopePointList list;
    // The list is built aside, so a failed append returns before the envelope has been touched.
    if (!list.append(EnvelopePoint(1000.0, 1.0f, 0.0f, 1))) return;
    list.setStartValue(0.0f);
    swapPoints(list);
    markDirty();
}

void libFXPingPongEnvelope::setEnabled(bool on) {
    enabled = on;
    // No render runs while disabled, so the table may be out of date by now.
    if (on) markDirty();
}

void libFXPingPongEnvelope::setLengthInBeats(float beats) {
    invBeats = 1.0f / beats;
    // Cycles per second: 4 beats at 120 bpm give 0.25 * 2 = 0.5, a two-second cycle. Both setters
    // keep their own factor, so they may be called in either order.
    cycleRate = invBeats * beatsPerSecond;
}

void libFXPingPongEnvelope::setTempo(float bpm) {
    beatsPerSecond = bpm / 60.0f;
    cycleRate = invBeats * beatsPerSecond;
}

void libFXPingPongEnvelope::setPhaseOffset(float x) {
    phaseOffset = x;
    // An offset of 1 lands on the last entry, 2047, rather than wrapping round to entry 0.
    const float entries = std::trunc(x * static_cast<float>(kTableSize - 1));
    // Out-of-range offsets are wrapped by the readers; keep the conversion defined.
    phaseOffsetEntries = std::isfinite(entries) && std::fabs(entries) < 1e9f ? static_cast<int32_t>(entries) : 0;
}

void libFXPingPongEnvelope::setOffset(float offset) { setPhaseOffset(std::isfinite(offset) ? offset : 0.0f); }

}  // namespace libFX
