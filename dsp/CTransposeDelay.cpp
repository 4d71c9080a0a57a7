/*
 * Holds the settings and delay lines of a stereo transposer and rederives the window, delay step
 * and filter targets when a setting changes. The four lines share one mapping, and the line
 * pointers are set anew whenever that mapping is exchanged. A new window length is first stored as
 * a request and takes effect on a reset.
 */
#include "dsp/CTransposeDelay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

CTransposeDelay::CTransposeDelay(ZeroPages* clearLines)
    : bufferLength(kBufferLength),
      delayLeft(nullptr),
      delayRight(nullptr),
      dryLeft(nullptr),
      dryRight(nullptr),
      writePos(1),
      delayA(882.0),
      delayB(441.0),
      invWindow(1.0 / 882.0),
      windowSamples(882),
      halfWindow(441),
      delayStep(1.0 - std::pow(2.0, 7.0 / 12.0)),
      semitones(7.0),
      cents(0.0),
      sampleRate(44100.0),
      targetWindowMs(20.0),
      windowMs(20.0),
      feedback(0.0),
      dryGain(0.0),
      mix(1.0),
      directionSign(1.0),
      reverse(false),
      antiAlias(false) {
    // Fresh zero pages: a line costs memory only as far as it was written.
    if (clearLines && clearLines->size() >= linesBytes())
        lines.swap(*clearLines);
    else if (!lines.map(linesBytes()))
        throw std::bad_alloc();
    pointIntoLines();

    windowMs = 20.0;
    targetWindowMs = 20.0;
    updateWindow();
    deriveFromRatio();
    delayA = windowSamples;
    delayB = 0.5 * windowSamples;
    // The lines are still marked unwritten here, so this reset does not touch their zero pages.
    reset();
    filterLeft.setTargetSubDivision(1.0);
    filterRight.setTargetSubDivision(1.0);
}

CTransposeDelay::~CTransposeDelay() = default;

double CTransposeDelay::ratio() const { return std::pow(2.0, (semitones + 0.01 * cents) / 12.0); }

// A delay changing by 1 - r per sample is read at r times the writing speed: 12 semitones give r =
// 2 and step -1, -12 give r = 0.5 and step 0.5. The filter target rises above 1 for upward shifts
// only.
void CTransposeDelay::deriveFromRatio() {
    const double r = ratio();
    delayStep = 1.0 - r;
    const double target = r > 1.0 ? r : 1.0;
    filterLeft.setTargetSubDivision(target);
    filterRight.setTargetSubDivision(target);
}

void CTransposeDelay::clearLines() {
    if (!linesWritten) return;
    linesWritten = false;
    std::fill(delayLeft, delayLeft + bufferLength, 0.0);
    std::fill(delayRight, delayRight + bufferLength, 0.0);
    std::fill(dryLeft, dryLeft + bufferLength, 0.0);
    std::fill(dryRight, dryRight + bufferLength, 0.0);
}

void CTransposeDelay::updateWindow() {
    // The window must stay inside the lines whatever the rate it was requested
    // at, and at least two samples long: held to an even value in
    // [2, bufferLength - 10].
    const double longest = static_cast<double>((bufferLength - 10) & ~1);
    double samples = std::trunc(0.001 * windowMs * sampleRate);
    if (!(samples <= longest)) samples = longest;  // NaN too
    if (samples < 2.0) samples = 2.0;
    // Converted after the clamping, so the value fits an int32_t. Rounding up to even keeps half a
    // window whole: 15 ms at 44100 Hz is 661 samples, held as 662.
    int32_t n = static_cast<int32_t>(samples);
    if (n % 2) ++n;
    if (n > longest) n -= 2;
    windowSamples = n;
    halfWindow = windowSamples / 2;
    invWindow = 1.0 / windowSamples;
}

void CTransposeDelay::update(double hz) {
    sampleRate = hz;
    updateWindow();
    deriveFromRatio();
}

void CTransposeDelay::setSemitones(double value) {
    semitones = value;
    deriveFromRatio();
}

// Stores the request alone; a refused length, NaN included, leaves the previous one standing. At
// 44100 Hz the limit is about 5944 ms.
void CTransposeDelay::setWindowLength(double ms) {
    if (ms >= 1.0 && ms != targetWindowMs && bufferLength - 10 > 0.001 * ms * sampleRate) targetWindowMs = ms;
}

void CTransposeDelay::reset() {
    clearLines();
    resetKeepingLines();
}

void CTransposeDelay::pointIntoLines() {
    double* const first = static_cast<double*>(lines.data());
    delayLeft = first;
    delayRight = first + bufferLength;
    dryLeft = first + 2 * size_t(bufferLength);
    dryRight = first + 3 * size_t(bufferLength);
}

// An unfit spare changes nothing. Otherwise the caller gets the old lines back with whatever was
// written in them.
void CTransposeDelay::exchangeLines(ZeroPages& spare) {
    if (!spare.data() || spare.size() < linesBytes()) return;
    lines.swap(spare);
    pointIntoLines();
    linesWritten = false;
}

void CTransposeDelay::handOverLines(ZeroPages& to) {
    // Released before the swap, so that this block ends up with an empty mapping.
    to.release();
    to.swap(lines);
    delayLeft = delayRight = dryLeft = dryRight = nullptr;
    linesWritten = false;
}

void CTransposeDelay::resetKeepingLines() {
    filterLeft.reset();
    filterRight.reset();
    // The request must be taken over before updateWindow, which reads windowMs; the first delay
    // then starts a full window back.
    windowMs = targetWindowMs;
    updateWindow();
    delayA = windowSamples;
}
