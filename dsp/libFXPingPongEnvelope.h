// Tempo-synchronised envelope: whenever its points change, one cycle of the
// breakpoint envelope (1000 ms of point time) is rendered into a 2048-entry
// table, which the audio code then reads at a position derived from the host's
// sample position, the tempo and a length in beats. In ping-pong mode every
// second cycle reads the table backward.
#pragma once
#include <atomic>

#include "dsp/CNPointEnvelope.h"

namespace libFX {

class libFXPingPongEnvelope : public DSP::CNPointEnvelope {
public:
    static constexpr int kTableSize = 2048;
    static constexpr int kTableEntries = 2064;  // entries from kTableSize on stay 0
    static constexpr float kRenderRate = 2048.0f;

    libFXPingPongEnvelope();

    void setRanges(float valueMin, float valueMax, float timeMinMs, float timeMaxMs, float curveMin,
                   float curveMax) override;
    // The points play at kRenderRate; hz is the host rate the reading follows.
    void setSampleRate(float hz) override;
    // Stores the flag only: after its first pass an open envelope holds.
    void setLoop(bool on) override;
    // Renders first when needed and no other thread holds the lock; the argument is ignored.
    float getNextValue(int samples) override;
    void insertPoint(int index, const EnvelopePoint& point) override;
    void removePoint(int index) override;
    void updatePoint(int index) override;
    void updateAllPoints() override;
    void removeAllPoints() override;
    // x is the host sample position.
    void setPosition(double x) override;
    void setStartValue(float value, bool update) override;
    void formatValueText(float value, char* text) override;
    // Point times shown in real milliseconds at the current cycle rate.
    void formatTime(const EnvelopePoint* point, float offsetMs, char* text) override;
    // Marks the table for rendering; the times are not changed.
    void rescaleTimes(float a, float b) override;
    double getLengthInSamples() override;

    // One linear rise from 0 to 1 over the whole cycle: a single point of
    // 1000 ms, value 1, curve 0 and flags 1. Memory short: nothing changes.
    void setDefaultShape();
    void setEnabled(bool on);
    void setLengthInBeats(float beats);
    void setTempo(float bpm);
    // x in [0, 1] of a cycle.
    void setPhaseOffset(float x);
    // The start offset of the drawn envelopes, -1..1 of a cycle; not a number reads as 0.
    void setOffset(float offset);
    // Samples from x to the end of its cycle; 0 at a cycle start or without a usable cycle length.
    int samplesToNextStep(double x);
    // Renders when enabled, dirty or not.
    void renderTable();

    float readForward();
    float readBackward();

    bool isReadingBackward() const { return reader == &libFXPingPongEnvelope::readBackward; }
    int getPassCount() const { return passCount.load(std::memory_order_relaxed); }
    bool isDirty() const { return dirty.load(std::memory_order_relaxed); }

    float table[kTableEntries] = {};
    // Set by every edit on the GUI thread, cleared by the render on the audio thread.
    std::atomic<bool> dirty{true};
    float (libFXPingPongEnvelope::*reader)() = &libFXPingPongEnvelope::readForward;
    // Written on the audio thread, read by the editor (getPosition).
    std::atomic<float> readPos{0.0f};
    float cycleRate = 1.0f;
    float invBeats = 1.0f;
    float beatsPerSecond = 1.0f;
    bool pingPong = false;  // written by the owning effect
    float hostRate = 44100.0f;
    float cycleSamplesAt1Hz = 44100.0f;
    bool enabled = true;
    bool bipolarDisplay = false;
    float lastValue = 0.0f;
    float phaseOffset = 0.0f;
    int32_t phaseOffsetEntries = 0;

    // Writes only while the read position lies inside a point's segment of the first pass.
    void getPositionHeld(int* index, float* fraction) override;

private:
    void render();
    // The default shape's table, rendered once for all envelopes, when the
    // list would render the same; false, with nothing done, otherwise.
    bool takeDefaultCycle();
    void markDirty() { dirty.store(true, std::memory_order_relaxed); }
    // Host samples of one cycle.
    float cycleSamples() const { return cycleSamplesAt1Hz / cycleRate; }
    // The read point with the phase offset, wrapped into [0, kTableSize).
    float readPoint() const;
    void setRead(float pos, int32_t passes) {
        readPos.store(pos, std::memory_order_relaxed);
        passCount.store(passes, std::memory_order_relaxed);
    }
    bool inFirstPassOrLooping() const { return loop || passCount.load(std::memory_order_relaxed) <= 0; }
};

}  // namespace libFX
