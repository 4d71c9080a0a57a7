// Breakpoint envelope: a list of points (segment time, end level, bend), played
// segment by segment at a sample rate, optionally looping. Both the envelope
// editor view (GUI thread) and effect engines (audio thread) use it; the play
// position and the node list are guarded by the envelope's recursive lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/EnvelopePoint.h"

// One list element per point, allocated zero-filled with the C runtime.
struct EnvelopeNode {
    EnvelopeNode* prev;  // for the first node of a looping list, the last; else null
    EnvelopeNode* next;  // for the last node of a looping list, the first; else null
    EnvelopePoint point;
    float segmentStart;  // level the segment starts from
    float segmentRange;  // point value - segmentStart
    float segmentCurve;
    double increment;  // phase advance per sample; above 1 for a segment shorter than a sample
};

namespace DSP {

// A point list built ahead of CNPointEnvelope::swapPoints, so that nothing is
// allocated while the swap holds locks. Whatever it holds is freed with it.
class EnvelopePointList {
public:
    EnvelopePointList() = default;
    ~EnvelopePointList();
    EnvelopePointList(const EnvelopePointList&) = delete;
    EnvelopePointList& operator=(const EnvelopePointList&) = delete;

    // Appends a copy of the point; false when memory is short.
    bool append(const EnvelopePoint& point);
    // The start value the swap sets as well.
    void setStartValue(float value) {
        startValue_ = value;
        hasStartValue_ = true;
    }
    int count() const { return count_; }

private:
    friend class CNPointEnvelope;
    EnvelopeNode* head_ = nullptr;
    EnvelopeNode* tail_ = nullptr;
    int count_ = 0;
    float startValue_ = 0.0f;
    bool hasStartValue_ = false;
};

// Bend of a segment at x in [0, 1]: k < 0 rises fast at the start, k > 0 at the
// end, k = 0 is the straight line. Single precision.
float segmentShape(float k, float x);

class CNPointEnvelope {
public:
    // Text operations write at most this many characters, the terminator included.
    static constexpr int kTextCapacity = 64;

    CNPointEnvelope();
    // Copies the settings and every point (not the play position) into a list of
    // its own, all read under the source's lock.
    CNPointEnvelope(const CNPointEnvelope& other);
    CNPointEnvelope& operator=(const CNPointEnvelope&) = delete;
    virtual ~CNPointEnvelope();

    // Bounds take effect at the next edit or updateAllPoints.
    virtual void setRanges(float valueMin, float valueMax, float timeMinMs, float timeMaxMs, float curveMin,
                           float curveMax);
    virtual void setSampleRate(float hz);
    virtual void setLoop(bool on);
    // Advances by `samples` (one when samples <= 1) and returns one value for the block.
    virtual float getNextValue(int samples);
    // Inserts before the index-th point (which gives up the new point's time),
    // or appends for any other index. Nothing changes when memory is short.
    virtual void insertPoint(int index, const EnvelopePoint& point);
    // The following point (unless it is the first) takes over the removed time.
    virtual void removePoint(int index);
    // Clamps one point and recomputes its segment; its index is not renumbered.
    virtual void updatePoint(int index);
    // Renumbers, clamps and recomputes every point.
    virtual void updateAllPoints();
    virtual void removeAllPoints();
    // Every point replaced at once under the lock, as removeAllPoints and the
    // points appended in order would leave it; a reader sees the old points or
    // the new ones. The old points leave with `list`.
    void swapPoints(EnvelopePointList& list);
    // Play position in samples from the start; a negative position counts back from the end.
    virtual void setPosition(double samples);
    virtual void setStartValue(float value, bool update);
    // The current point's index and the phase inside its segment; -1 and -1 before playing.
    virtual void getPosition(int* index, float* fraction);
    // For the audio thread: the calls above made only when the lock is free at
    // once, without entering it a second time; false, with nothing done, while
    // another thread holds it. The first two play the list itself, as this
    // class plays it.
    bool tryNextValue(int samples, float* value);
    bool trySetPosition(double samples);
    bool tryGetPosition(int* index, float* fraction);
    bool tryRescaleTimes(float a, float b);
    // Texts go into a caller buffer of kTextCapacity characters.
    virtual void formatValue(const EnvelopePoint* point, char* text);
    virtual void formatValueText(float value, char* text);
    virtual void formatCurve(const EnvelopePoint* point, char* text);
    virtual void formatTime(const EnvelopePoint* point, float offsetMs, char* text);
    // Every time becomes time / (a / b).
    virtual void rescaleTimes(float a, float b);
    virtual double getLengthInSamples();

    // The index-th point or node; null outside the list. Edits made through the
    // pointer take effect with updatePoint or updateAllPoints.
    EnvelopePoint* getPoint(int index);
    EnvelopeNode* getNode(int index);

    // Maps between the bounds and [0, 1]; a zero-width range maps to 0.
    float normalizeValue(float x) const;
    float normalizeCurve(float x) const;
    float denormalizeValue(float x) const;
    float denormalizeCurve(float x) const;

    // The node list's lock. Node pointers from getPoint and getNode stay valid
    // while it is held and getListGeneration is unchanged.
    CCriticalSection* getListLock() { return &lock; }
    // Counts node lists: bumped under the lock whenever a node is added or freed.
    uint32_t getListGeneration() const { return listGeneration; }

    int getNumPoints() const { return numPoints; }
    float getStartValue() const { return startValue; }
    bool getLoop() const { return loop; }
    float getSampleRate() const { return sampleRate; }
    int getDisplayFlags() const { return displayFlags; }
    void setDisplayFlags(int flags) { displayFlags = flags; }

protected:
    // The calls of the same names for a caller that holds the lock; they take
    // it no more. A subclass that reads its position otherwise says so in
    // getPositionHeld.
    float nextValueHeld(int samples);
    void setPositionHeld(double samples);
    virtual void getPositionHeld(int* index, float* fraction);
    void rescaleTimesHeld(float a, float b);
    double lengthHeld() const;
    // One sample's output at the current phase; `current` must be set.
    float output() const;
    // Advances one sample.
    void advance();
    // getNextValue(1) for a caller that holds the lock.
    float nextSample();
    // n calls of nextSample() into out.
    void nextSamples(float* out, int n);
    // Clamps a node's point and recomputes its segment members.
    void recompute(EnvelopeNode* node);
    void linkEnds();
    void freeNodes();
    float heldValue() const;

    int32_t displayFlags = 0;
    int32_t numPoints = 0;
    uint32_t listGeneration = 0;
    float startValue = 0.0f;
    double phase = 0.0;
    EnvelopeNode* current = nullptr;
    EnvelopeNode* head = nullptr;
    EnvelopeNode* tail = nullptr;
    bool loop = true;
    // Written by a subclass on the audio thread, read by the editor.
    std::atomic<int32_t> passCount{0};
    float sampleRate = 44100.0f;
    float valueMin = 0.0f;
    float valueMax = 1.0f;
    float timeMinMs = 0.0f;
    float timeMaxMs = 8000.0f;
    float curveMin = -10.0f;
    float curveMax = 10.0f;
    CCriticalSection lock;
};

}  // namespace DSP
