// Spectral freeze: re-synthesises overlapping stereo frames with per-bin peak
// hold, phases advanced at each bin's measured frequency, phase locking around
// peaks and a random-phase smear. Two real signals share each complex transform.
#pragma once
#include <cstdint>
#include <memory>

#include "dsp/FFTWrapper.h"

namespace Glaciate {

struct VocoderWindows;

class PhaseVocoder {
public:
    PhaseVocoder(int frameSize, int overlap);
    ~PhaseVocoder();
    PhaseVocoder(const PhaseVocoder&) = delete;
    PhaseVocoder& operator=(const PhaseVocoder&) = delete;

    // (Re)allocates the arrays, zeroing those that carry from frame to frame,
    // and takes the windows. When memory is short the previous arrays stay and
    // the result is false.
    bool allocate();
    bool isReady() const { return block != nullptr && fft.isReady(); }
    // Hold and smear amount 0..1.
    void setHold(float amount);
    float getHoldFactor() const { return holdFactor; }

    // One frame: inL/inR hold frameSize samples (values below 1e-11 are zeroed
    // in place); outL/outR receive hop samples.
    void processFrame(float* inL, float* inR, float* outL, float* outR, bool lockPhases, bool narrowLocking,
                      bool followInput);

    // Nothing but silent frames has come since the arrays were zeroed.
    bool onlySilenceSoFar() const { return isReady() && onlySilence; }
    // processFrame of a frame of zeros while onlySilenceSoFar(): the smear's
    // draws are passed over and outL/outR receive hop zeros. False, nothing
    // done, after other frames.
    bool silentFrame(float* outL, float* outR);

    int getFrameSize() const { return frameSize; }
    int getHop() const { return hop; }
    const float* getWindow() const { return window; }
    // Vocoders of one frame size and hop share one window while any lives.
    const VocoderWindows* sharedWindow() const { return windows.get(); }

private:
    // Splits the transform of a + i b (in transRe/transIm) into the spectra of a and b.
    void separate(float* aRe, float* aIm, float* bRe, float* bIm);
    // Packs the spectra of a and b into transRe/transIm for the inverse transform.
    void pack(const float* aRe, const float* aIm, const float* bRe, const float* bIm);
    void hold(const float* magnitude, float* held) const;
    void lockNarrow(const float* m);
    void lockRegions(const float* m);

    int frameSize;
    int hop;
    int half;
    float* block = nullptr;  // one allocation holding every array below
    float* mono = nullptr;
    float* analysisPhase = nullptr;
    float* phaseA = nullptr;
    float* phaseB = nullptr;
    float* synthesisPhase = nullptr;
    float* increment = nullptr;
    float* monoMagnitude = nullptr;
    float* leftMagnitude = nullptr;
    float* rightMagnitude = nullptr;
    float* heldMono = nullptr;
    float* heldLeft = nullptr;
    float* heldRight = nullptr;
    std::shared_ptr<const VocoderWindows> windows;  // shared by the vocoders of one size and hop
    const float* window = nullptr;
    const float* negatedWindow = nullptr;
    float* leftRe = nullptr;
    float* leftIm = nullptr;
    float* rightRe = nullptr;
    float* rightIm = nullptr;
    float* transRe = nullptr;
    float* transIm = nullptr;
    float* random1 = nullptr;
    float* random2 = nullptr;
    float* overlapAdd[2] = {};
    FFTWrapper fft;
    float holdFactor = 1.0f;
    // No frame but silent ones since the arrays were zeroed: a silent frame
    // then leaves them as they are and gives silence.
    bool onlySilence = true;
};

}  // namespace Glaciate
