// State block of a stereo delay-line transposer: two read taps half a window
// apart move through long delay lines at a speed set by the transposition
// ratio, crossfaded with cos^2 weights. The owning engines run the per-sample
// step on these members; this block holds them and keeps the derived ones in
// step with the settings.
#pragma once

#include <cstdint>

#include "dsp/ZeroPages.h"
#include "dsp/quill/EllipticSubBandFilter.h"

class CTransposeDelay {
public:
    static constexpr int kLineCount = 4;
    static constexpr int32_t kBufferLength = 262144;

    CTransposeDelay() : CTransposeDelay(nullptr) {}
    // On the mapping of `clearLines` in place of a fresh one where it holds
    // linesBytes() of zeros; clearLines is left with none.
    explicit CTransposeDelay(ZeroPages* clearLines);
    ~CTransposeDelay();
    CTransposeDelay(const CTransposeDelay&) = delete;
    CTransposeDelay& operator=(const CTransposeDelay&) = delete;

    // New sample rate: window, delay step and filter targets derived again.
    void update(double hz);
    void setSemitones(double semitones);
    // Accepted when ms >= 1, different from the current request and short
    // enough for the lines with ten samples to spare.
    void setWindowLength(double ms);
    // Clears the lines and filters and takes the requested window at once.
    void reset();
    // reset() on lines already clear: the filters and the window only.
    void resetKeepingLines();
    // The four lines (left and right delay, left and right dry), each
    // bufferLength long, exchanged with those on `spare`, which must be as
    // large; the lines taken are clear.
    void exchangeLines(ZeroPages& spare);
    // The lines go to `to` in place of its mapping and the block is left with
    // none: only its destruction may follow.
    void handOverLines(ZeroPages& to);
    // The bytes of the four lines together.
    size_t linesBytes() const { return kLineCount * size_t(bufferLength) * sizeof(double); }
    // windowSamples, halfWindow and invWindow from windowMs.
    void updateWindow();
    // A line read `delay` samples behind the write index, linearly toward the
    // older neighbour; position 0 mirrors the line's last position.
    double tapValue(const double* line, double delay) const {
        const int e = static_cast<int>(delay);
        int i = e < writePos ? writePos - e : writePos - e + bufferLength - 1;
        if (i >= bufferLength) i = 1;
        const double v = line[i];
        return v + (line[i - 1] - v) * (delay - e);
    }

    int32_t bufferLength;
    double* delayLeft;
    double* delayRight;
    double* dryLeft;
    double* dryRight;
    int32_t writePos;
    double delayA;
    double delayB;
    double invWindow;
    int32_t windowSamples;
    int32_t halfWindow;
    double delayStep;
    double semitones;
    double cents;
    double sampleRate;
    double targetWindowMs;
    double windowMs;
    double feedback;
    double dryGain;
    double mix;
    double directionSign;
    bool reverse;
    bool antiAlias;
    // Set by whoever writes the lines; a clear skips lines still all zeros,
    // whose pages then cost no memory.
    bool linesWritten = false;
    quill::EllipticSubBandFilter filterLeft;
    quill::EllipticSubBandFilter filterRight;

private:
    double ratio() const;
    void deriveFromRatio();
    void clearLines();
    void pointIntoLines();

    ZeroPages lines;  // the four lines one after another
};
